#!/bin/bash
# Starts the node's own Docker engine in the foreground (the container's main process).
#
# Environment: ORVIK_REGISTRY_FORWARD="PORT TARGET_HOST:TARGET_PORT" makes 127.0.0.1:PORT inside
# the node reach the registry; ORVIK_INSECURE_REGISTRY adds a plain-HTTP registry address.
set -eu

# Without privileges the container sees the host's cgroup hierarchies read-only; mounted again
# from inside its own cgroup namespace they are writable, or the inner containers fail to start.
if [ ! -f /sys/fs/cgroup/cgroup.controllers ]; then
  for dir in /sys/fs/cgroup/*; do
    if [ ! -d "$dir" ] || [ -L "$dir" ]; then continue; fi
    name=${dir##*/}
    case $name in
      unified) continue ;;
      systemd) options=none,name=systemd ;;
      *) options=$name ;;
    esac
    if mountpoint -q "$dir"; then
      umount "$dir" 2>/dev/null || umount -l "$dir"
    fi
    mount -t cgroup -o "$options" cgroup "$dir"
  done
fi

if [ -n "${ORVIK_REGISTRY_FORWARD:-}" ]; then
  read -r port target <<<"$ORVIK_REGISTRY_FORWARD"
  socat "TCP-LISTEN:$port,bind=127.0.0.1,fork,reuseaddr" "TCP:$target" &
fi

args=(--host unix:///var/run/docker.sock)
[ -n "${ORVIK_INSECURE_REGISTRY:-}" ] && args+=(--insecure-registry "$ORVIK_INSECURE_REGISTRY")
# Registry traffic goes to a closed port (an accidental pull fails at once and never leaves the
# machine), except to the registry on the node's loopback.
export HTTP_PROXY=http://127.0.0.1:9 HTTPS_PROXY=http://127.0.0.1:9 NO_PROXY=localhost,127.0.0.1
export http_proxy=$HTTP_PROXY https_proxy=$HTTPS_PROXY no_proxy=$NO_PROXY
# A container restarted on its old volume: the pidfile of the daemon that was killed with it.
rm -f /var/run/docker.pid
exec dockerd "${args[@]}"
