# upgrade in simulation mode: the release list comes from MOCK_UPGRADE_VERSIONS (or the built-in
# list), the download is the mock content, and the network is never used. Always on a copy of
# the built executable.
# shellcheck shell=bash
# shellcheck source=tests/e2e/lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/lib.sh"

case "$(uname -s)-$(uname -m)" in
  Linux-x86_64) ASSET=orvik-linux-amd64 ;;
  Linux-aarch64) ASSET=orvik-linux-arm64 ;;
  *) echo "skipped: no release asset name known for $(uname -s)-$(uname -m)"; exit 77 ;;
esac
APP="$E2E_ROOT/app"
BUILT="$ORVIK"
export MOCK_LOG_PATH="$E2E_ROOT/mock.log"
# Nothing listens here: any attempt to reach the server would fail the command.
export ORVIK_UPDATE_SERVER_BASE="http://127.0.0.1:9"

fresh_copy() {
  rm -rf "$APP"
  mkdir -p "$APP"
  cp "$BUILT" "$APP/orvik"
  ORVIK="$APP/orvik"
  COPY_SUM=$(sha256sum <"$APP/orvik")
}
expect_untouched() {
  expect_eq "$(sha256sum <"$APP/orvik")" "$COPY_SUM"
  expect_eq "$(ls -A "$APP")" "orvik"
}

case_ "built-in list: its newest entry 1.2.0 is older than the running version"
fresh_copy
unset MOCK_UPGRADE_VERSIONS
run_orvik upgrade
expect_status 0
expect_out "đã là bản mới nhất"
expect_untouched
run_orvik upgrade 1.1
expect_status 0
expect_out "đã là bản mới nhất"
run_orvik upgrade 1.3.1
expect_status 0
expect_out "k tìm thấy phiên bản"
expect_untouched

case_ "a list with the running version in second place"
MOCK_UPGRADE_VERSIONS="2.0.0,1.3.1" run_orvik upgrade 1.3.1
expect_status 0
expect_out "CLI đã ở phiên bản 1.3.1."
# The list is split on "," only: " 1.3.1" is another text than the trimmed argument.
MOCK_UPGRADE_VERSIONS="2.0.0, 1.3.1" run_orvik upgrade 1.3.1
expect_status 0
expect_out "k tìm thấy phiên bản"
expect_untouched

case_ "a newer mock release really replaces the copy with the mock content"
MOCK_UPGRADE_VERSIONS="2.0.0,1.3.1" run_orvik upgrade
expect_status 0
expect_out "Downloading upgrade to version 2.0.0 ($ASSET)...
Applying update...
Successfully upgraded orvik CLI to version 2.0.0!"
expect_eq "$(cat "$APP/orvik")" "mock binary content"
expect_eq "$(stat -c %s:%a "$APP/orvik")" "19:755"
expect_eq "$(ls -A "$APP")" "orvik"
expect_no_file "$MOCK_LOG_PATH"

e2e_done
