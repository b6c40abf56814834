# A round trip of translations through export:lang and import:lang with the real carried script,
# Debian's Python and Babel: the fake docker maps the backend container's bench folder to a
# local folder and runs the script there, so the CSV really goes out and the PO files really
# change.
# shellcheck shell=bash
# shellcheck source=tests/e2e/lib.sh
source "${ORVIK_SOURCE_DIR:?}/tests/e2e/lib.sh"
# shellcheck source=tests/e2e/site_lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/site_lib.sh"

PY=/usr/bin/python3
if [ ! -x "$PY" ] || ! "$PY" -c 'import babel.messages.pofile' 2>/dev/null; then
  echo "SKIP: Debian's python3 with python3-babel is not installed"
  trap - EXIT
  rm -rf "$E2E_ROOT"
  exit 77
fi

export TMPDIR="$E2E_ROOT/tmp"
export BENCH="$E2E_ROOT/container/home/frappe/frappe-bench"
mkdir -p "$TMPDIR" "$BENCH/env/bin"
ln -s "$PY" "$BENCH/env/bin/python"

# docker compose cp / exec -T backend, with "backend:/home/frappe/frappe-bench" and the exec's
# working folder mapped to $BENCH; bench itself only logs.
cat >"$FAKE_BIN/docker" <<'SCRIPT'
#!/bin/bash
printf '%s\t%s\t%s\n' docker "$PWD" "$*" >>"$FAKE_LOG"
map() { local p=$1; [[ "$p" == backend:* ]] && p="$BENCH${p#backend:/home/frappe/frappe-bench}"; printf '%s' "$p"; }
case "$2" in
  cp) exec cp "$(map "$3")" "$(map "$4")" ;;
  exec)
    shift 4  # compose exec -T backend
    [ "$1" = bench ] && exit 0
    cd "$BENCH" && exec "$@" ;;
esac
exit 0
SCRIPT
chmod 755 "$FAKE_BIN/docker"

po_file() {
  mkdir -p "$BENCH/apps/$1/$1/locale"
  cat >"$BENCH/apps/$1/$1/locale/$2"
}
po_file shop vi.po <<'PO'
msgid ""
msgstr ""
"Content-Type: text/plain; charset=utf-8\n"
"Language: vi\n"

msgid "Cart"
msgstr "Giỏ hàng"

msgid "Checkout"
msgstr ""

msgid "Say \"hi\", friend"
msgstr "Chào, bạn"
PO
po_file blog main.pot <<'PO'
msgid ""
msgstr ""
"Content-Type: text/plain; charset=utf-8\n"

msgid "Post"
msgstr ""

msgid "Comment"
msgstr ""
PO

# Translations of one PO file as "id=translation" lines, sorted.
translations() {
  "$PY" - "$1" <<'PYTHON'
import sys
from babel.messages.pofile import read_po
with open(sys.argv[1], "rb") as f:
    catalog = read_po(f)
print("\n".join(sorted(f"{m.id}={m.string}" for m in catalog if m.id)))
PYTHON
}

P="$E2E_ROOT/acme"
make_project "$P"
cd "$P" || exit 1
bench_leftovers() {
  local left
  left=$(find "$BENCH" -mindepth 1 -maxdepth 1 ! -name apps ! -name env -printf '%f ')
  if [ -z "$left" ] && [ -z "$(ls -A "$TMPDIR")" ]; then _pass; else
    _fail "left behind: [$left] [$(ls -A "$TMPDIR")]"
  fi
}

case_ "export writes every translation of the language to the CSV"
run_orvik export:lang vi -f ../vi.csv
expect_status 0
expect_out_has "Exporting translations from apps/shop/shop/locale/vi.po..."
expect_out_has "Successfully exported 3 strings to temp_export.csv"
expect_eq "$(cat "$E2E_ROOT/vi.csv")" "$(printf 'Source,Translation,App\r\nCart,Giỏ hàng,shop\r\nCheckout,,shop\r\n"Say ""hi"", friend","Chào, bạn",shop\r')"
bench_leftovers

case_ "import of the edited CSV changes the PO files, from the template where needed"
{
  cat "$E2E_ROOT/vi.csv"
  printf 'Checkout,Thanh toán,shop\r\n'
  printf 'Cart,,shop\r\n'
  printf 'Post,Bài viết,blog\r\n'
  printf 'Post,Bài đăng,blog\r\n'
  printf 'Nothing,Không có,blog\r\n'
  printf 'Lost,Mất,ghost\r\n'
  printf ',Trống,shop\r\n'
} >"$E2E_ROOT/edited.csv"
run_orvik import:lang vi -f ../edited.csv
expect_status 0
expect_out_has "Creating new PO file for blog from main.pot..."
expect_out_has "Skipping ghost: no existing vi.po or main.pot found."
expect_out_has "Updated 3 translations in apps/shop/shop/locale/vi.po"
expect_out_has "Updated 1 translations in apps/blog/blog/locale/vi.po"
expect_out_has "Successfully imported and applied translations."
expect_eq "$(translations "$BENCH/apps/shop/shop/locale/vi.po")" "Cart=
Checkout=Thanh toán
Say \"hi\", friend=Chào, bạn"
expect_eq "$(translations "$BENCH/apps/blog/blog/locale/vi.po")" "Comment=
Post=Bài đăng"
expect_log_has "compose exec -T backend bench compile-po-to-mo --locale vi"
expect_log_has "compose exec -T backend bench --site frontend clear-cache"
bench_leftovers

case_ "a second export carries the imported translations back"
run_orvik export:lang vi -f ../again.csv
expect_status 0
expect_out_has "Successfully exported 5 strings to temp_export.csv"
rows=$(tail -n +2 "$E2E_ROOT/again.csv" | tr -d '\r' | sort)
expect_eq "$rows" "$(printf '%s\n' 'Cart,,shop' 'Checkout,Thanh toán,shop' 'Comment,,blog' \
  'Post,Bài đăng,blog' '"Say ""hi"", friend","Chào, bạn",shop' | sort)"
bench_leftovers

case_ "a failing import still removes the script on both sides"
# No Source column: the script refuses the file.
printf 'App,Translation\r\nshop,x\r\n' >"$E2E_ROOT/bad.csv"
run_orvik import:lang vi -f ../bad.csv
expect_status 1
expect_err_has "Error: failed to run import script in container: exit status 1"
expect_no_file "$BENCH/manage_lang.py"
expect_eq "$(ls -A "$TMPDIR")" ""
expect_file "$BENCH/temp_import.csv"

cd "$E2E_ROOT" || exit 1
e2e_done
