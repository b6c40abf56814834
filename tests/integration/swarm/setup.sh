#!/bin/bash
# Builds what the Swarm scenarios need on top of the tier's setup (../setup.sh, run first): the
# image of the extra engine nodes, which also serves as the local registry. Idempotent: rebuilt
# only when its inputs or the base image changed. Exit status 0 when the image is ready.
set -u -o pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
context=$(cd "$here/../images/swarm-node" && pwd)
build_dir=${ORVIK_BUILD_DIR:-$(cd "$here/../../.." && pwd)/build}
state=$build_dir/integration
label=org.orvik.standin
base_image=orvik-standin/debian:bookworm
node_image=${ORVIK_SWARM_NODE_IMAGE:-orvik-standin/swarm-node:1}
mkdir -p "$state"

say() { echo "swarm setup: $*"; }
image_label() {
  docker image inspect -f "{{index .Config.Labels \"$2\"}}" "$1" 2>/dev/null | sed 's/^<no value>$//'
}
image_id() { docker image inspect -f '{{.Id}}' "$1" 2>/dev/null; }

# Where the tier is not ready the scenarios say so themselves (skipped or failed, with the reason).
if [ "$(cut -f1 "$state/status" 2>/dev/null)" != ready ]; then
  say "the integration setup is not ready; nothing to build"
  exit 0
fi
base_id=$(image_id "$base_image") || { say "no $base_image: run tests/integration/setup.sh first"; exit 1; }
hash=$( (echo "$base_id"; cd "$context" && find . -type f -print0 | LC_ALL=C sort -z |
  xargs -0 sha256sum) | sha256sum | cut -c1-16)
if docker image inspect "$node_image" >/dev/null 2>&1 && [ "$(image_label "$node_image" "$label")" != 1 ]; then
  say "$node_image exists and was not built by this setup; remove or rename it"
  exit 1
fi
if [ "$(image_label "$node_image" "$label.hash")" = "$hash" ]; then
  say "$node_image is up to date"
  exit 0
fi
say "building $node_image"
old=$(image_id "$node_image")
log=$state/build-swarm-node.log
DOCKER_BUILDKIT=0 docker build --label "$label=1" --label "$label.hash=$hash" -t "$node_image" \
  "$context" >"$log" 2>&1 || { say "building $node_image failed: $(tail -n 5 "$log")"; exit 1; }
[ -n "$old" ] && [ "$old" != "$(image_id "$node_image")" ] && docker rmi "$old" >/dev/null 2>&1
say "$node_image ready"
