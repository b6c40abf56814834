#!/bin/bash
# Builds a release executable and lays out dist/ as the update server that `orvik upgrade` reads:
#   dist/orvik-linux-ARCH                     the executable, for a package or a download
#   dist/versions.json                        every published version, newest first
#   dist/dist/VERSION/orvik-linux-ARCH        the asset `upgrade` fetches
#   dist/dist/VERSION/SHA256SUMS              `sha256sum` lines for every asset of VERSION
#   dist/dist/VERSION/SHA256SUMS.sig          Ed25519 signature of SHA256SUMS by RELEASE_KEY
#
# Usage: scripts/release.sh [--arch amd64|arm64] [--binary PATH] [--force-version] [--dist DIR]
#                           VERSION
#   --binary PATH    publish PATH (which must report VERSION) instead of building
#   --force-version  publish it even when it reports another version (tests serve one build
#                    under several versions)
#   RELEASE_KEY    PEM Ed25519 private key; without it the sums are written unsigned
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
ARCH=amd64
BINARY=""
FORCE_VERSION=0
DIST="$ROOT/dist"
JOBS=${JOBS:-2}

die() {
  echo "release: $*" >&2
  exit 1
}

while [ $# -gt 0 ]; do
  case "$1" in
    --arch) ARCH=${2:?--arch needs a value}; shift 2 ;;
    --binary) BINARY=${2:?--binary needs a value}; shift 2 ;;
    --dist) DIST=${2:?--dist needs a value}; shift 2 ;;
    --force-version) FORCE_VERSION=1; shift ;;
    -*) die "unknown option $1" ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] || die "usage: scripts/release.sh [--arch amd64|arm64] [--binary PATH]" \
  "[--force-version] [--dist DIR] VERSION"
VERSION=$1
# The version becomes a folder name on the server and a C++ text: digits and dots, with an
# optional suffix of letters, digits, dots, "-" and "+".
[[ "$VERSION" =~ ^[0-9]+\.[0-9]+\.[0-9]+([-+][0-9A-Za-z.+-]+)?$ ]] ||
  die "VERSION must look like 1.2.3 (got \"$VERSION\")"
case "$ARCH" in
  amd64 | arm64) ;;
  *) die "unknown architecture $ARCH (amd64 or arm64)" ;;
esac
ASSET="orvik-linux-$ARCH"

# The shared build lock of a machine where several builds run at once; absent elsewhere.
locked() {
  if [ -e /tmp/orvik-build.lock ]; then
    flock /tmp/orvik-build.lock "$@"
  else
    "$@"
  fi
}

# How the built executable runs here: natively, or for arm64 under qemu-user with the cross
# libraries.
RUNNER=()
if [ "$ARCH" = arm64 ] && [ "$(uname -m)" != aarch64 ]; then
  RUNNER=("$(command -v qemu-aarch64 || echo qemu-aarch64)" -L /usr/aarch64-linux-gnu)
fi
run_built() { "${RUNNER[@]}" "$@"; }

# The release does real work before it is published: it creates a sample project (no engine
# needed) and verifies it, in a folder and an environment of its own.
check_sample_project() {
  local work status=0
  work=$(mktemp -d)
  mkdir -p "$work/home" "$work/bin"
  local -a clean=(env -i "HOME=$work/home" "XDG_CONFIG_HOME=$work/home/.config"
    "PATH=$work/bin" "TMPDIR=$work")
  (
    cd "$work" &&
      "${clean[@]}" "${RUNNER[@]}" "$BINARY" new shop --local --name "Release Check" \
        --port 8123 --admin-password release-check >/dev/null &&
      "${clean[@]}" "${RUNNER[@]}" "$BINARY" verify shop
  ) || status=$?
  rm -rf "$work"
  [ "$status" -eq 0 ] || die "$BINARY failed to create and verify a sample project"
}

build() {
  local dir="$ROOT/build-release-$ARCH"
  local -a cross=()
  if [ "$ARCH" = arm64 ] && [ "$(uname -m)" != aarch64 ]; then
    # Debian's cross compiler and the :arm64 builds of the library packages (multiarch).
    cross=(-DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=aarch64
      -DCMAKE_CXX_COMPILER=aarch64-linux-gnu-g++
      -DCMAKE_LIBRARY_ARCHITECTURE=aarch64-linux-gnu
      -DCMAKE_FIND_ROOT_PATH=/usr/aarch64-linux-gnu
      -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER
      -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=BOTH
      -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=BOTH
      -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=BOTH)
    export PKG_CONFIG_LIBDIR=/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig
    # libyaml-cpp-dev is not co-installable for two architectures (installing the arm64 one
    # removes the native one), so its arm64 build is unpacked into the build folder instead.
    local yaml="$dir/libyaml-cpp-dev-arm64"
    if [ ! -f "$yaml/usr/lib/aarch64-linux-gnu/libyaml-cpp.a" ]; then
      mkdir -p "$dir/debs"
      (cd "$dir/debs" && apt-get download -q libyaml-cpp-dev:arm64) ||
        die "cannot fetch libyaml-cpp-dev:arm64 from the package mirror"
      local debs=("$dir"/debs/libyaml-cpp-dev_*_arm64.deb)
      rm -rf "$yaml"
      dpkg-deb -x "${debs[0]}" "$yaml"
      # Its CMake files name the shared library too, which the installed runtime package holds.
      ln -sf /usr/lib/aarch64-linux-gnu/libyaml-cpp.so.0.7.0 "$yaml/usr/lib/aarch64-linux-gnu/"
    fi
    cross+=("-Dyaml-cpp_DIR=$yaml/usr/lib/aarch64-linux-gnu/cmake/yaml-cpp"
      "-DORVIK_YAML_CPP_STATIC=$yaml/usr/lib/aarch64-linux-gnu/libyaml-cpp.a")
  fi
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DORVIK_TESTS=OFF \
    "-DORVIK_VERSION=$VERSION" "${cross[@]}" >/dev/null
  locked cmake --build "$dir" --target orvik -j"$JOBS"
  BINARY="$dir/orvik"
}

if [ -z "$BINARY" ]; then
  build
fi
[ -x "$BINARY" ] || die "$BINARY is not an executable"
BINARY=$(realpath "$BINARY")
reported=$(run_built "$BINARY" --version) || die "$BINARY --version failed"
if [[ "$reported" != *"\"$VERSION\""* ]] && [ "$FORCE_VERSION" -eq 0 ]; then
  die "$BINARY reports \"$reported\", not $VERSION"
fi

check_sample_project

RELEASE_DIR="$DIST/dist/$VERSION"
mkdir -p "$RELEASE_DIR"
install -m 0755 "$BINARY" "$DIST/$ASSET"
install -m 0755 "$BINARY" "$RELEASE_DIR/$ASSET"

# The sums cover every asset of the release (amd64 and arm64 are built one after the other), so
# both are rewritten, and a signature of an older sums file never stays beside new sums.
(
  cd "$RELEASE_DIR"
  rm -f SHA256SUMS.sig
  sha256sum orvik-linux-* >SHA256SUMS.new
  mv SHA256SUMS.new SHA256SUMS
)
if [ -n "${RELEASE_KEY:-}" ]; then
  [ -r "$RELEASE_KEY" ] || die "RELEASE_KEY $RELEASE_KEY cannot be read"
  openssl pkeyutl -sign -rawin -inkey "$RELEASE_KEY" -in "$RELEASE_DIR/SHA256SUMS" \
    -out "$RELEASE_DIR/SHA256SUMS.sig"
  # A key that does not match the tool's public key is caught here rather than by users.
  openssl pkey -in "$RELEASE_KEY" -pubout -out "$RELEASE_DIR/.release.pub"
  openssl pkeyutl -verify -rawin -pubin -inkey "$RELEASE_DIR/.release.pub" \
    -in "$RELEASE_DIR/SHA256SUMS" -sigfile "$RELEASE_DIR/SHA256SUMS.sig" >/dev/null
  rm -f "$RELEASE_DIR/.release.pub"
else
  echo "release: warning: RELEASE_KEY not given; $RELEASE_DIR/SHA256SUMS is not signed, and" \
    "\`orvik upgrade\` refuses a release with sums but no signature" >&2
fi

# versions.json: the versions already published plus this one, newest first, each once.
versions=$(
  {
    if [ -f "$DIST/versions.json" ]; then grep -o '"[^"]*"' "$DIST/versions.json" | tr -d '"'; fi
    echo "$VERSION"
  } | sort -u -V -r
)
{
  printf '['
  sep=""
  while IFS= read -r v; do
    printf '%s"%s"' "$sep" "$v"
    sep=", "
  done <<<"$versions"
  printf ']\n'
} >"$DIST/versions.json.new"
mv "$DIST/versions.json.new" "$DIST/versions.json"

echo "release: $VERSION ($ASSET, $(stat -c %s "$BINARY") bytes) in $DIST"
