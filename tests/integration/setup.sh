#!/bin/bash
# Prepares what the integration scenarios run against: a Docker engine, `docker compose`, a Debian
# base image built locally and the stand-in images under the names the generated compose file
# uses. Idempotent (a second run rebuilds only what changed) and meant to run as root.
#
# The outcome goes to $ORVIK_BUILD_DIR/integration/status (default build/): "ready", "skip" with
# the reason when no engine can run here (the scenarios then report themselves skipped), or
# "fail" with the reason (the scenarios then fail with it). The exit status says the same.
#
# Safety on a machine that uses Docker for real work: only images labelled as ours are ever
# replaced or removed. Under the fixed names of the compose file ("mariadb:11.8", "redis:alpine",
# "axllent/mailpit") a real image is simply used; the project image has a name of the tier's own.
set -u -o pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build_dir=${ORVIK_BUILD_DIR:-$source_dir/build}
state=$build_dir/integration
mkdir -p "$state"
status_file=$state/status

# Registry traffic of an engine started here goes to this closed port, so an accidental pull fails
# at once and never leaves the machine.
dead_proxy=http://127.0.0.1:9
engine_log=${ORVIK_DOCKERD_LOG:-/var/log/orvik-integration-dockerd.log}
docker_pidfile=${ORVIK_DOCKERD_PIDFILE:-/var/run/docker.pid}

label=org.orvik.standin
base_image=orvik-standin/debian:bookworm
project_image=orvik-standin/erpnext:1.0.0

started=$SECONDS
say() { echo "integration setup: $*"; }

skip() {
  echo "SKIPPED: $*"
  printf 'skip\t%s\n' "$*" >"$status_file"
  exit 0
}

fail() {
  echo "integration setup: FAILED: $*" >&2
  printf 'fail\t%s\n' "$*" >"$status_file"
  exit 1
}

# Later scenarios must not run on the outcome of an earlier setup if this one stops half-way.
printf 'fail\t%s\n' "setup did not finish" >"$status_file"

is_root() { [ "$(id -u)" -eq 0 ]; }

# install PACKAGE...: installs the Debian packages that are missing (root only).
install_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed' ||
      missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  is_root || return 1
  say "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >"$state/apt.log" 2>&1 ||
    { apt-get update -qq >>"$state/apt.log" 2>&1 &&
      apt-get install -y -qq --no-install-recommends "${missing[@]}" >>"$state/apt.log" 2>&1; }
}

engine_answers() { timeout 20 docker info >/dev/null 2>&1; }

# A pidfile left by a daemon that died (or is a zombie) makes a new daemon refuse to start.
clear_stale_pidfile() {
  local pidfile=$docker_pidfile pid stat
  [ -f "$pidfile" ] || return 0
  pid=$(cat "$pidfile" 2>/dev/null)
  stat=$(ps -o stat= -p "$pid" 2>/dev/null)
  if [ -z "$pid" ] || [ -z "$stat" ] || [[ $stat == Z* ]]; then
    say "removing the stale pidfile of daemon ${pid:-?}"
    rm -f "$pidfile"
  fi
}

start_engine() {
  command -v dockerd >/dev/null 2>&1 || install_packages docker.io ||
    skip "no Docker engine answers and docker.io cannot be installed (see $state/apt.log)"
  command -v docker >/dev/null 2>&1 || skip "the docker client is missing"
  is_root || skip "no Docker engine answers, and only root can start one"
  clear_stale_pidfile
  local daemon="" waiting_for=""
  if [ -f "$docker_pidfile" ]; then
    waiting_for=$(cat "$docker_pidfile")
    say "a Docker daemon (pid $waiting_for) is running but does not answer yet; waiting"
  else
    say "starting dockerd (log: $engine_log)"
    HTTP_PROXY=$dead_proxy HTTPS_PROXY=$dead_proxy http_proxy=$dead_proxy \
      https_proxy=$dead_proxy NO_PROXY=localhost,127.0.0.1 no_proxy=localhost,127.0.0.1 \
      setsid dockerd --pidfile "$docker_pidfile" </dev/null >>"$engine_log" 2>&1 &
    daemon=$!
  fi
  local grace=5
  for _ in $(seq 60); do
    engine_answers && return 0
    # A daemon that has died will not answer; a few seconds more in case it handed over.
    if [ -n "$daemon" ] && ! kill -0 "$daemon" 2>/dev/null; then
      grace=$((grace - 1))
      [ "$grace" -gt 0 ] || break
    fi
    sleep 1
  done
  if [ -n "$waiting_for" ]; then
    skip "the Docker daemon (pid $waiting_for) does not answer"
  fi
  skip "the Docker engine did not start: $(tail -n 1 "$engine_log" 2>/dev/null || echo 'no log')"
}

# Compose: the plug-in when it works, else our shim over Compose 1.29. Either way the scenarios
# use a DOCKER_CONFIG of their own, so the CLI finds the same plug-in whatever HOME they set.
prepare_compose() {
  local config=$state/docker-config plugin=""
  rm -rf "$config"
  mkdir -p "$config/cli-plugins"
  if docker compose version >/dev/null 2>&1; then
    local dir
    for dir in "${DOCKER_CONFIG:-$HOME/.docker}/cli-plugins" /usr/local/lib/docker/cli-plugins \
      /usr/local/libexec/docker/cli-plugins /usr/lib/docker/cli-plugins \
      /usr/libexec/docker/cli-plugins; do
      if [ -x "$dir/docker-compose" ]; then
        plugin=$dir/docker-compose
        break
      fi
    done
  fi
  if [ -n "$plugin" ]; then
    say "using the Compose plug-in $plugin"
    ln -s "$plugin" "$config/cli-plugins/docker-compose"
  else
    command -v docker-compose >/dev/null 2>&1 || install_packages docker-compose ||
      fail "no Compose: neither the plug-in nor docker-compose (see $state/apt.log)"
    say "using Compose $(docker-compose version --short 2>/dev/null) through the plug-in shim"
    cp "$here/compose-shim/docker-compose" "$config/cli-plugins/docker-compose"
    chmod 755 "$config/cli-plugins/docker-compose"
  fi
  DOCKER_CONFIG=$config docker compose version >/dev/null 2>&1 ||
    fail "docker compose does not answer with $config"
}

# image_label IMAGE KEY: the label's value ("" when unset), or nothing at all when IMAGE is missing.
image_label() {
  docker image inspect -f "{{index .Config.Labels \"$2\"}}" "$1" 2>/dev/null | sed 's/^<no value>$//'
}
image_exists() { docker image inspect "$1" >/dev/null 2>&1; }
is_ours() { [ "$(image_label "$1" "$label")" = 1 ]; }
image_id() { docker image inspect -f '{{.Id}}' "$1" 2>/dev/null; }

# tree_hash DIR: a hash of the names, modes and contents of every file below DIR.
tree_hash() {
  (cd "$1" && find . -type f -print0 | LC_ALL=C sort -z |
    xargs -0 -r stat -c '%n %a' && find . -type f -print0 | LC_ALL=C sort -z |
    xargs -0 -r sha256sum) | sha256sum | cut -c1-16
}

# drop_old_image ID NAME: removes an earlier build of ours once NAME points at a new one.
drop_old_image() {
  local old=$1 name=$2
  [ -n "$old" ] && [ "$old" != "$(image_id "$name")" ] && docker rmi "$old" >/dev/null 2>&1
  return 0
}

# Lines "deb URI SUITE COMPONENTS" for this machine's bookworm sources (one-line and deb822 files).
debian_sources() {
  python3 - <<'PY'
import glob
lines = []
def add(uri, suite, components):
    if suite.startswith("bookworm"):
        lines.append(f"deb {uri} {suite} {' '.join(components)}")
for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
    try:
        for raw in open(path):
            words = raw.split("#", 1)[0].split()
            if words[:1] == ["deb"]:
                words = [w for w in words[1:] if not w.startswith("[")]
                if len(words) >= 3:
                    add(words[0], words[1], words[2:])
    except OSError:
        pass
for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
    for stanza in open(path).read().split("\n\n"):
        fields = {}
        for raw in stanza.splitlines():
            if raw.startswith("#") or ":" not in raw:
                continue
            key, value = raw.split(":", 1)
            fields[key.strip().lower()] = value.split()
        if "deb" not in fields.get("types", []) or fields.get("enabled", ["yes"]) == ["no"]:
            continue
        for uri in fields.get("uris", []):
            for suite in fields.get("suites", []):
                add(uri, suite, fields.get("components", ["main"]))
print("\n".join(dict.fromkeys(lines)) or "deb http://deb.debian.org/debian bookworm main")
PY
}

build_base_image() {
  local sources hash old
  sources=$(debian_sources)
  hash=$(printf 'minbase bookworm\n%s\n' "$sources" | sha256sum | cut -c1-16)
  if image_exists "$base_image" && ! is_ours "$base_image"; then
    fail "$base_image exists and was not built by this setup; remove or rename it"
  fi
  if [ "$(image_label "$base_image" "$label.hash")" = "$hash" ]; then
    say "$base_image is up to date"
    return
  fi
  command -v mmdebstrap >/dev/null 2>&1 || install_packages mmdebstrap ||
    fail "mmdebstrap is missing and cannot be installed (see $state/apt.log)"
  say "building $base_image with mmdebstrap from: $(echo "$sources" | tr '\n' ';')"
  old=$(image_id "$base_image")
  local -a mirrors
  mapfile -t mirrors <<<"$sources"
  # Imported without a name first: a cut-off stream must not leave a named, labelled image.
  local id
  id=$(mmdebstrap --quiet --variant=minbase bookworm - "${mirrors[@]}" 2>"$state/mmdebstrap.log" |
    docker import -c 'CMD ["bash"]' -c "LABEL $label=1" -c "LABEL $label.hash=$hash" - 2>&1)
  local status=$?
  if [ $status -ne 0 ]; then
    [[ $id == sha256:* ]] && docker rmi "$id" >/dev/null 2>&1
    fail "the base image could not be built: $(tail -n 3 "$state/mmdebstrap.log") $id"
  fi
  docker tag "$id" "$base_image" || fail "cannot tag the base image $id"
  drop_old_image "$old" "$base_image"
}

# build_standin NAME DIR [FIXED] [DOCKERFILE]: builds DIR as NAME when its inputs changed. FIXED
# names belong to the compose file: a real image under such a name is used as it is.
build_standin() {
  local name=$1 dir=$2 fixed=${3:-} dockerfile=${4:-Dockerfile} hash old log
  if image_exists "$name" && ! is_ours "$name"; then
    if [ -n "$fixed" ]; then
      say "using the existing image $name (not a stand-in)"
      return
    fi
    fail "$name exists and was not built by this setup; remove or rename it"
  fi
  hash=$( (image_id "$base_image"; tree_hash "$dir") | sha256sum | cut -c1-16)
  if [ "$(image_label "$name" "$label.hash")" = "$hash" ]; then
    say "$name is up to date"
    return
  fi
  say "building $name"
  old=$(image_id "$name")
  log=$state/build-$(echo "$name" | tr '/:' '__').log
  DOCKER_BUILDKIT=0 docker build --label "$label=1" --label "$label.hash=$hash" \
    -f "$dir/$dockerfile" -t "$name" "$dir" >"$log" 2>&1 ||
    fail "building $name failed: $(tail -n 5 "$log")"
  drop_old_image "$old" "$name"
}

# The project image's context: the carried files as the tool writes them, plus our stand-ins.
# Sets project_context_dir.
project_context() {
  local context=$state/project-context
  project_context_dir=$context
  rm -rf "$context"
  mkdir -p "$context"
  if [ -x "$build_dir/embedded_tool" ]; then
    "$build_dir/embedded_tool" context "$context" ||
      fail "embedded_tool could not write the build context"
  else
    say "no $build_dir/embedded_tool: taking the carried files from the source tree"
    cp -a "$source_dir/resources/docker/." "$context/"
  fi
  # The carried Dockerfile builds the real image; the stand-in has its own.
  rm -f "$context/Dockerfile"
  mkdir -p "$context/standin"
  cp -a "$here/images/project/." "$context/standin/"
  mv "$context/standin/Dockerfile" "$context/Dockerfile.standin"
}

main() {
  if ! command -v docker >/dev/null 2>&1; then
    install_packages docker.io || skip "docker is not installed and cannot be installed here"
  fi
  engine_answers || start_engine
  install_packages curl || fail "curl is missing and cannot be installed (see $state/apt.log)"
  prepare_compose
  build_base_image
  build_standin mariadb:11.8 "$here/images/mariadb" fixed
  build_standin redis:alpine "$here/images/redis" fixed
  build_standin axllent/mailpit "$here/images/mailcatcher" fixed
  project_context
  build_standin "$project_image" "$project_context_dir" "" Dockerfile.standin
  # Earlier builds of ours that a running container still held when they were replaced.
  docker image prune -f --filter "label=$label=1" >/dev/null 2>&1
  printf 'ready\t%s\n' "$project_image" >"$status_file"
  say "ready in $((SECONDS - started)) s"
}

main "$@"
