# upgrade checks what it installs: releases laid out by scripts/release.sh (as `make release`
# does), signed by a key pair made for this scenario, served on 127.0.0.1; the tool trusts the
# scenario's public key through ORVIK_RELEASE_PUBLIC_KEY. Always on a copy of the built executable.
# shellcheck shell=bash
# shellcheck source=tests/e2e/lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/lib.sh"

[ -x /usr/bin/python3 ] || { echo "skipped: /usr/bin/python3 is missing"; exit 77; }
PATH=/usr/bin:/bin type -P openssl >/dev/null || { echo "skipped: openssl is missing"; exit 77; }
case "$(uname -s)-$(uname -m)" in
  Linux-x86_64) ASSET=orvik-linux-amd64 ;;
  Linux-aarch64) ASSET=orvik-linux-arm64 ;;
  *) echo "skipped: no release asset name known for $(uname -s)-$(uname -m)"; exit 77 ;;
esac
ARCH=${ASSET#orvik-linux-}
# What the release script uses besides the tools lib.sh links.
link_tools openssl install

SRV="$E2E_ROOT/srv"
KEYS="$E2E_ROOT/keys"
APP="$E2E_ROOT/app"
REQUESTS="$E2E_ROOT/requests.log"
BUILT="$ORVIK"
mkdir -p "$SRV" "$KEYS"
openssl genpkey -algorithm ed25519 -out "$KEYS/release.pem" 2>/dev/null
openssl pkey -in "$KEYS/release.pem" -pubout -out "$KEYS/release.pub"
openssl genpkey -algorithm ed25519 -out "$KEYS/stranger.pem" 2>/dev/null
export ORVIK_RELEASE_PUBLIC_KEY="$KEYS/release.pub"
start_http_server --root "$SRV" --log "$REQUESTS" --lifetime 120
BASE="http://127.0.0.1:$PORT"

# publish FOLDER VERSION [KEY]: scripts/release.sh publishes the built executable, with a last line
# naming VERSION (bytes after a program's contents do not change what it does), as VERSION of the
# update server below /FOLDER, signed with KEY (default: the release key; "" = unsigned).
publish() {
  local folder=$1 version=$2 key=${3-$KEYS/release.pem}
  { cat "$BUILT"; printf '\norvik release %s\n' "$version"; } >"$E2E_ROOT/orvik-$version"
  chmod 755 "$E2E_ROOT/orvik-$version"
  RELEASE_KEY=$key bash "$ORVIK_SOURCE_DIR/scripts/release.sh" --arch "$ARCH" --force-version \
    --binary "$E2E_ROOT/orvik-$version" --dist "$SRV/$folder" "$version" \
    >"$E2E_ROOT/release.out" 2>"$E2E_ROOT/release.err"
}
release_dir() { echo "$SRV/$1/dist/$2"; }

fresh_copy() {
  rm -rf "$APP"
  mkdir -p "$APP"
  cp "$BUILT" "$APP/orvik"
  chmod 755 "$APP/orvik"
  ORVIK="$APP/orvik"
  COPY_SUM=$(sha256sum <"$APP/orvik")
  : >"$REQUESTS"
}
upgrade_on() {
  local folder=$1
  shift
  ORVIK_UPDATE_SERVER_BASE="$BASE/$folder" run_orvik upgrade "$@"
}
expect_untouched() {
  expect_eq "$(sha256sum <"$APP/orvik")" "$COPY_SUM"
  expect_eq "$(ls -A "$APP")" "orvik"  # no ".old" backup, no temporary file
}
expect_installed() {
  expect_eq "$(tail -n 1 "$APP/orvik")" "orvik release $1"
  expect_eq "$(cmp "$APP/orvik" "$E2E_ROOT/orvik-$1" && echo same)" "same"
  expect_eq "$(ls -A "$APP")" "orvik"
}
refused() {
  expect_status 1
  expect_out "Downloading upgrade to version 1.5.0 ($ASSET)..."
  expect_err "Error: failed to verify download: $1"
  expect_untouched
}

case_ "the release script lays out the update server"
publish good 1.4.0
expect_eq "$(cat "$E2E_ROOT/release.err")" ""
publish good 1.10.0
publish good 1.5.0
publish good 1.4.0  # published again: listed once
expect_eq "$(cat "$SRV/good/versions.json")" '["1.10.0", "1.5.0", "1.4.0"]'
expect_eq "$(LC_ALL=C ls "$(release_dir good 1.5.0)")" "SHA256SUMS
SHA256SUMS.sig
$ASSET"
expect_eq "$(cd "$(release_dir good 1.5.0)" && sha256sum -c SHA256SUMS)" "$ASSET: OK"
expect_eq "$(cmp "$SRV/good/$ASSET" "$E2E_ROOT/orvik-1.4.0" && echo same)" "same"
expect_eq "$(openssl pkeyutl -verify -rawin -pubin -inkey "$KEYS/release.pub" \
  -in "$(release_dir good 1.5.0)/SHA256SUMS" -sigfile "$(release_dir good 1.5.0)/SHA256SUMS.sig")" \
  "Signature Verified Successfully"

case_ "a signed release is verified and installed"
fresh_copy
upgrade_on good 1.5.0
expect_status 0
expect_out "Downloading upgrade to version 1.5.0 ($ASSET)...
Applying update...
Successfully upgraded orvik CLI to version 1.5.0!"
expect_err ""
expect_installed 1.5.0
expect_eq "$(cat "$REQUESTS")" "GET /good/versions.json
GET /good/dist/1.5.0/SHA256SUMS
GET /good/dist/1.5.0/SHA256SUMS.sig
GET /good/dist/1.5.0/$ASSET"

case_ "one flipped byte in the asset"
publish flipped 1.5.0
/usr/bin/python3 - "$(release_dir flipped 1.5.0)/$ASSET" <<'PY'
import sys
with open(sys.argv[1], "r+b") as f:
    f.seek(100000)
    byte = f.read(1)
    f.seek(100000)
    f.write(bytes([byte[0] ^ 0x01]))
PY
fresh_copy
upgrade_on flipped 1.5.0
refused "$ASSET: SHA-256 is $(sha256sum <"$(release_dir flipped 1.5.0)/$ASSET" | cut -d' ' -f1), SHA256SUMS says $(cut -d' ' -f1 "$(release_dir flipped 1.5.0)/SHA256SUMS")"

case_ "signed by another key"
publish stranger 1.5.0 "$KEYS/stranger.pem"
fresh_copy
upgrade_on stranger 1.5.0
refused "SHA256SUMS.sig: signature does not match"
expect_eq "$(grep -c "/dist/1.5.0/$ASSET" "$REQUESTS")" "0"  # never downloaded

case_ "another asset and the sums rewritten for it after signing"
publish rewritten 1.5.0
{ cat "$BUILT"; printf '\nsomething else\n'; } >"$(release_dir rewritten 1.5.0)/$ASSET"
(cd "$(release_dir rewritten 1.5.0)" && sha256sum "$ASSET" >SHA256SUMS)
fresh_copy
upgrade_on rewritten 1.5.0
refused "SHA256SUMS.sig: signature does not match"

case_ "sums published without their signature"
publish unsigned 1.5.0 ""
expect_eq "$(cat "$E2E_ROOT/release.err")" "release: warning: RELEASE_KEY not given; $(release_dir unsigned 1.5.0)/SHA256SUMS is not signed, and \`orvik upgrade\` refuses a release with sums but no signature"
expect_no_file "$(release_dir unsigned 1.5.0)/SHA256SUMS.sig"
fresh_copy
upgrade_on unsigned 1.5.0
refused "SHA256SUMS is published without its signature SHA256SUMS.sig"

case_ "a release without checksums is installed with a warning"
publish nosums 1.5.0
rm "$(release_dir nosums 1.5.0)/SHA256SUMS" "$(release_dir nosums 1.5.0)/SHA256SUMS.sig"
fresh_copy
upgrade_on nosums 1.5.0
expect_status 0
expect_err "Warning: release 1.5.0 publishes no checksums; the download could not be verified"
expect_installed 1.5.0

case_ "a public key file that cannot be read"
fresh_copy
ORVIK_RELEASE_PUBLIC_KEY="$KEYS/absent.pub" upgrade_on good 1.5.0
refused "ORVIK_RELEASE_PUBLIC_KEY: open $KEYS/absent.pub: file does not exist"

e2e_done
