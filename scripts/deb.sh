#!/bin/bash
# Builds the Debian package orvik_VERSION_ARCH.deb from a release executable:
#   /usr/bin/orvik                                         the executable
#   /usr/share/bash-completion/completions/orvik           `orvik completion bash`
#   /usr/share/zsh/vendor-completions/_orvik               `orvik completion zsh`
#   /usr/share/fish/vendor_completions.d/orvik.fish        `orvik completion fish`
#   /usr/share/man/man1/orvik.1.gz                         the command tree as a manual page
#   /usr/share/doc/orvik/copyright, changelog.Debian.gz
# then runs lintian on it (errors fail the build; warnings are printed).
#
# Usage: scripts/deb.sh [--binary PATH] [--manpage-tool PATH] [--out DIR]
#   --binary        the executable (default dist/orvik-linux-ARCH of `make release`)
#   --manpage-tool  a built orvik-manpage (default: built in build-release-ARCH, else build/)
#   --out           where the package goes (default dist/)
#   --no-lintian    skip the lintian check (a test that checks the package by installing it)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
ARCH=$(dpkg --print-architecture)
BINARY="$ROOT/dist/orvik-linux-$ARCH"
MANPAGE_TOOL=""
OUT="$ROOT/dist"
LINTIAN=1
MAINTAINER="Corvane Technology <orvik@corvane.dev>"
HOMEPAGE="https://corvane.dev/orvik"

die() {
  echo "deb: $*" >&2
  exit 1
}

while [ $# -gt 0 ]; do
  case "$1" in
    --binary) BINARY=${2:?--binary needs a value}; shift 2 ;;
    --manpage-tool) MANPAGE_TOOL=${2:?--manpage-tool needs a value}; shift 2 ;;
    --out) OUT=${2:?--out needs a value}; shift 2 ;;
    --no-lintian) LINTIAN=0; shift ;;
    *) die "unknown argument $1" ;;
  esac
done
[ -x "$BINARY" ] || die "$BINARY is missing: run \`make release VERSION=...\` first"

# The version is the one the executable reports: Version "1.3.1", ...
VERSION=$("$BINARY" --version | sed -n 's/^Version "\([^"]*\)".*/\1/p')
[ -n "$VERSION" ] || die "$BINARY does not report a version"

locked() {
  if [ -e /tmp/orvik-build.lock ]; then flock /tmp/orvik-build.lock "$@"; else "$@"; fi
}
if [ -z "$MANPAGE_TOOL" ]; then
  dir="$ROOT/build-release-$ARCH"
  [ -f "$dir/CMakeCache.txt" ] || dir="$ROOT/build"
  [ -f "$dir/CMakeCache.txt" ] || die "no configured build folder for the manual page tool"
  locked cmake --build "$dir" --target orvik-manpage -j"${JOBS:-2}" >/dev/null
  MANPAGE_TOOL="$dir/orvik-manpage"
fi

umask 022
STAGE=$(mktemp -d "${TMPDIR:-/tmp}/orvik-deb.XXXXXX")
trap 'rm -rf "$STAGE"' EXIT
PKG="$STAGE/orvik"
DOC="$PKG/usr/share/doc/orvik"
mkdir -p "$PKG/DEBIAN" "$PKG/usr/bin" "$DOC" "$PKG/usr/share/man/man1" \
  "$PKG/usr/share/bash-completion/completions" "$PKG/usr/share/zsh/vendor-completions" \
  "$PKG/usr/share/fish/vendor_completions.d"

install -m 0755 "$BINARY" "$PKG/usr/bin/orvik"
# Packaged programs carry no symbol tables (lintian: unstripped-binary-or-object).
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$PKG/usr/bin/orvik"
"$PKG/usr/bin/orvik" completion bash >"$PKG/usr/share/bash-completion/completions/orvik"
"$PKG/usr/bin/orvik" completion zsh >"$PKG/usr/share/zsh/vendor-completions/_orvik"
"$PKG/usr/bin/orvik" completion fish >"$PKG/usr/share/fish/vendor_completions.d/orvik.fish"
"$MANPAGE_TOOL" "$VERSION" | gzip -9n >"$PKG/usr/share/man/man1/orvik.1.gz"

# The date of the last commit where there is one, so the same tree gives the same package.
DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$ROOT" log -1 --format=%ct 2>/dev/null || date +%s)}
CHANGE_DATE=$(LC_ALL=C date -u -R -d "@$DATE_EPOCH")
YEAR=$(date -u +%Y -d "@$DATE_EPOCH")

{
  echo "orvik ($VERSION) unstable; urgency=medium"
  echo
  echo "  * Release $VERSION."
  echo
  echo " -- $MAINTAINER  $CHANGE_DATE"
} | gzip -9n >"$DOC/changelog.Debian.gz"

# No licence file ships with the sources, and the README grants none: all rights reserved.
cat >"$DOC/copyright" <<EOF
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: orvik
Upstream-Contact: $MAINTAINER
Source: $HOMEPAGE

Files: *
Copyright: $YEAR Corvane Technology
License: proprietary
 All rights reserved. No licence to copy, modify or redistribute this software is granted
 except by written agreement with Corvane Technology.
EOF

# Depends: the packages of the shared libraries the executable names, with the C library's newest
# symbol version as the lowest libc6. libcurl and libcrypto are opened at run time (dlopen), so no
# tool finds them: they are named here, as Recommends, since only `upgrade` and `github login`
# need them and both say so when they are missing.
depends=()
# The libraries as the loader resolves them here; every reader below takes its whole input, so no
# writer meets a closed pipe.
while read -r lib path; do
  # dpkg knows a file by the path it installed (/lib/... on a merged /usr).
  pkg=$( (dpkg -S "$path" || dpkg -S "$(readlink -f "$path")") 2>/dev/null | awk -F: 'NR == 1 {print $1}')
  [ -n "$pkg" ] || die "no package found for $lib ($path)"
  depends+=("$pkg")
done < <(ldd "$BINARY" | awk '$2 == "=>" && $3 ~ /^\// {print $1, $3}')
glibc=$(objdump -T "$BINARY" | grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' | sort -u -V | tail -n 1)
depends_line=""
for pkg in $(printf '%s\n' "${depends[@]}" | sort -u); do
  entry=$pkg
  [ "$pkg" = libc6 ] && [ -n "$glibc" ] && entry="libc6 (>= $glibc)"
  depends_line+="${depends_line:+, }$entry"
done

cat >"$PKG/DEBIAN/control" <<EOF
Package: orvik
Version: $VERSION
Architecture: $ARCH
Maintainer: $MAINTAINER
Installed-Size: $(du -k -s --exclude=DEBIAN "$PKG" | cut -f1)
Depends: $depends_line
Recommends: libcurl4, libssl3, docker.io | docker-ce
Section: admin
Priority: optional
Homepage: $HOMEPAGE
Description: ERPNext environments on Docker Compose
 orvik creates, provisions and manages ERPNext environments that run on
 Docker Compose: a project folder with its configuration and compose file,
 apps, backups and restores, site settings, translations, a terminal
 dashboard, and a self-upgrade that checks signed release checksums.
EOF
(cd "$PKG" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum >DEBIAN/md5sums)

mkdir -p "$OUT"
DEB="$OUT/orvik_${VERSION}_${ARCH}.deb"
dpkg-deb --root-owner-group -Zxz --build "$PKG" "$DEB" >/dev/null
echo "deb: $DEB ($(stat -c %s "$DEB") bytes)"

if [ "$LINTIAN" -eq 0 ]; then
  :
elif command -v lintian >/dev/null; then
  # Errors fail the build; warnings and notes are shown.
  lintian --fail-on error --tag-display-limit 0 "$DEB"
else
  echo "deb: lintian is not installed: the package was not checked" >&2
fi
