#!/bin/bash
# The Debian package on a fresh Debian: scripts/deb.sh packages the built executable, a new
# container of the tier's base image installs it with apt, and then `orvik --version`, the manual
# page, the bash completion of `orvik ` and the removal are checked inside it.
#
# The base image is a minimal Debian and the container gets no mirror (the tier sends no traffic
# out), so the package goes in with --no-install-recommends: its Depends (libc6) are in the base
# image; the Recommends (libcurl4, libssl3, docker.io) would need the mirror. man-db is not part of
# the minimal image either: the page is checked as the file the package lists, and read with
# zcat.
# The commands quoted in single quotes run in the container's shell, which expands them.
# shellcheck disable=SC2016 source=tests/integration/lib.sh
source "$(dirname "$0")/lib.sh"

BASE_IMAGE=orvik-standin/debian:bookworm
docker image inspect "$BASE_IMAGE" >/dev/null 2>&1 || { _fail "no image $BASE_IMAGE"; exit 1; }
ARCH=$(dpkg --print-architecture)

case_ "the package builds"
DEB_OUT="$IT_ROOT/deb"
TOOL_DIR=$(dirname "$ORVIK")
# The manual page tool of the same build (the build's lock where builds share a machine), and a
# copy of the executable, so a build running meanwhile cannot change what is packaged.
if [ -e /tmp/orvik-build.lock ]; then LOCK=(flock /tmp/orvik-build.lock); else LOCK=(); fi
"${LOCK[@]}" cmake --build "$TOOL_DIR" --target orvik-manpage -j2 >"$IT_ROOT/tool.log" 2>&1 ||
  { _fail "cannot build orvik-manpage: $(tail -n 20 "$IT_ROOT/tool.log")"; exit 1; }
cp "$ORVIK" "$IT_ROOT/orvik"
bash "$IT_SOURCE_DIR/scripts/deb.sh" --binary "$IT_ROOT/orvik" \
  --manpage-tool "$TOOL_DIR/orvik-manpage" --out "$DEB_OUT" --no-lintian >"$IT_ROOT/deb.log" 2>&1
STATUS=$?
OUT=$(cat "$IT_ROOT/deb.log")
expect_status 0
VERSION=$("$IT_ROOT/orvik" --version | sed -n 's/^Version "\([^"]*\)".*/\1/p')
DEB_NAME="orvik_${VERSION}_${ARCH}.deb"
expect_file "$DEB_OUT/$DEB_NAME"
[ -f "$DEB_OUT/$DEB_NAME" ] || exit 1

# One container for the whole scenario, removed also when the scenario fails.
CONTAINER=$(it_unique_name orvik-deb-)
remove_container() { docker rm -f "$CONTAINER" >/dev/null 2>&1; }
trap 'remove_container; it_cleanup' EXIT
docker run -d --name "$CONTAINER" --network none \
  -v "$DEB_OUT:/pkg:ro" --entrypoint sleep "$BASE_IMAGE" 600 >/dev/null ||
  { _fail "cannot start a container of $BASE_IMAGE"; exit 1; }
in_container() {
  OUT=$(docker exec "$CONTAINER" "$@" 2>&1)
  STATUS=$?
  printf '$ %s\n%s\n' "$*" "$OUT" >>"$IT_LOG"
}

case_ "apt installs the package"
in_container env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
  "/pkg/$DEB_NAME"
expect_status 0
in_container dpkg-query -W -f '${Status} ${Version}' orvik
expect_eq "$OUT" "install ok installed $VERSION" "package status"

case_ "the installed executable runs"
in_container orvik --version
expect_status 0
expect_out_has "Version \"$VERSION\""
in_container sh -c 'command -v orvik'
expect_eq "$OUT" /usr/bin/orvik "orvik on PATH"

case_ "the manual page is installed and names every command"
in_container sh -c 'dpkg -L orvik | grep /man/'
expect_out_has /usr/share/man/man1/orvik.1.gz
in_container sh -c 'zcat /usr/share/man/man1/orvik.1.gz'
expect_status 0
expect_out_has ".TH ORVIK 1"
expect_out_has ".B orvik upgrade [version]"
expect_out_has "ORVIK_RELEASE_PUBLIC_KEY"

case_ "bash completes the commands"
in_container bash -c 'source /usr/share/bash-completion/completions/orvik
  complete -p orvik
  COMP_WORDS=(orvik "") COMP_CWORD=1 COMP_LINE="orvik " COMP_POINT=6
  __orvik_complete
  printf "%s\n" "${COMPREPLY[@]}"'
expect_status 0
expect_out_has "complete -F __orvik_complete orvik"
expect_out_has "upgrade"
expect_out_has "completion"
in_container ls /usr/share/zsh/vendor-completions/_orvik /usr/share/fish/vendor_completions.d/orvik.fish
expect_status 0

case_ "removing the package removes the executable"
in_container env DEBIAN_FRONTEND=noninteractive apt-get remove -y orvik
expect_status 0
in_container sh -c 'test -e /usr/bin/orvik || echo gone'
expect_eq "$OUT" gone "/usr/bin/orvik after removal"
in_container sh -c 'dpkg-query -W -f "\${Status}" orvik 2>&1'
expect_lacks "$OUT" "install ok installed" "package status after removal"

it_done
