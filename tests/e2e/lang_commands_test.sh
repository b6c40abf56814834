# export:lang and import:lang through the real binary against fake docker and bench: the exact
# docker cp/exec sequences in each routing, the clean-up of the script on the host and in the
# container on every path, and every failure message.
# shellcheck shell=bash
# shellcheck source=tests/e2e/lib.sh
source "${ORVIK_SOURCE_DIR:?}/tests/e2e/lib.sh"
# shellcheck source=tests/e2e/site_lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/site_lib.sh"

export TMPDIR="$E2E_ROOT/tmp"
mkdir -p "$TMPDIR"
SEEN="$E2E_ROOT/seen"
mkdir -p "$SEEN"
export SEEN
fake_tool docker
# Keep the host copy of the script as docker was given it.
# shellcheck disable=SC2016 # expanded by the fake
add_hook docker 'if [ "$2" = cp ] && [[ "$3" == */manage_lang.py ]]; then cp -p "$3" "$SEEN/"; fi'
"$ORVIK_BUILD_DIR/embedded_tool" file manage_lang.py "$E2E_ROOT/carried.py" || exit 1

P="$E2E_ROOT/acme"
make_project "$P"
cd "$P" || exit 1
printf 'Source,Translation,App\r\nHello,Xin chào,myapp\r\n' >"$E2E_ROOT/in.csv"

# log_lines with the host copy's private folder written as "TMP".
sequence() { log_lines | sed -E 's|@/tmp/orvik-lang-[A-Za-z0-9]{6}/|TMP/|'; }
expect_sequence() {
  local got
  got=$(sequence)
  if [ "$got" = "$1" ]; then _pass; else _fail "command log:"$'\n'"$got"$'\n'"want:"$'\n'"$1"; fi
}
expect_host_copy_gone() {
  local left
  left=$(ls -A "$TMPDIR")
  if [ -z "$left" ]; then _pass; else _fail "left in the temporary folder: $left"; fi
}
COPY_IN=$(entry docker @/acme 'compose cp TMP/manage_lang.py backend:/home/frappe/frappe-bench/manage_lang.py')
REMOVE_SCRIPT=$(entry docker @/acme 'compose exec -T backend rm manage_lang.py')

case_ "export: the docker sequence, the script as carried, everything cleaned up"
run_orvik export:lang ' vi ' -f ../out.csv
expect_status 0
expect_out "Exporting vi translations to $E2E_ROOT/out.csv...
Successfully exported translations to $E2E_ROOT/out.csv"
expect_sequence "$COPY_IN
$(entry docker @/acme 'compose exec -T backend env/bin/python manage_lang.py export vi temp_export.csv')
$(entry docker @/acme "compose cp backend:/home/frappe/frappe-bench/temp_export.csv @/out.csv")
$(entry docker @/acme 'compose exec -T backend rm temp_export.csv')
$REMOVE_SCRIPT"
expect_same_file "$SEEN/manage_lang.py" "$E2E_ROOT/carried.py"
expect_eq "$(stat -c %a "$SEEN/manage_lang.py")" "644"
expect_host_copy_gone

case_ "export needs no configuration"
reset_log
mkdir -p "$E2E_ROOT/bare"
(cd "$E2E_ROOT/bare" && run_orvik export:lang de --file x.csv && echo "$STATUS" >"$E2E_ROOT/.r")
expect_eq "$(cat "$E2E_ROOT/.r")" "0"
expect_log_has "compose cp backend:/home/frappe/frappe-bench/temp_export.csv $E2E_ROOT/bare/x.csv"

case_ "export: the script fails; the script is still removed"
reset_log
rule docker '*manage_lang.py export*' 1 'Traceback\n'
run_orvik export:lang vi -f out.csv
expect_status 1
expect_out "Exporting vi translations to $P/out.csv...
Traceback"
expect_err "Error: failed to run export script in container: exit status 1"
expect_sequence "$COPY_IN
$(entry docker @/acme 'compose exec -T backend env/bin/python manage_lang.py export vi temp_export.csv')
$REMOVE_SCRIPT"
expect_host_copy_gone

case_ "export: the CSV cannot be copied out; the script is still removed"
reset_log
rule docker 'compose cp backend:*temp_export.csv *' 1
run_orvik export:lang vi -f out.csv
expect_status 1
expect_err "Error: failed to copy exported file to host: exit status 1"
expect_log_lacks "rm temp_export.csv"
expect_eq "$(sequence | tail -n 1)" "$REMOVE_SCRIPT"
expect_host_copy_gone

case_ "export and import: the script cannot be copied in; no container clean-up"
reset_log
rule docker 'compose cp */manage_lang.py backend:*' 1 '' 'no container\n'
run_orvik export:lang vi -f out.csv
expect_status 1
expect_err "Error: failed to copy manage_lang.py helper script to container: exit status 1"
run_orvik import:lang vi -f ../in.csv
expect_status 1
expect_err "Error: failed to copy manage_lang.py helper script to container: exit status 1"
expect_sequence "$COPY_IN
$COPY_IN"
expect_host_copy_gone

case_ "export and import: the script cannot be written on the host"
reset_log
TMPDIR="$E2E_ROOT/no-such-folder" run_orvik export:lang vi -f out.csv
expect_status 1
expect_err_has "Error: failed to write temp manage_lang.py on host: mkdir $E2E_ROOT/no-such-folder/orvik-lang-"
TMPDIR="$E2E_ROOT/no-such-folder" run_orvik import:lang vi -f ../in.csv
expect_err_has "Error: failed to write temp manage_lang.py on host: "
expect_log ""

case_ "export and import refuse an empty language code and a path without a working folder"
for command in export:lang import:lang; do
  run_orvik "$command" '  ' -f out.csv
  expect_status 1
  expect_err "Error: invalid language code"
  mkdir -p "$E2E_ROOT/gone" && cd "$E2E_ROOT/gone" && rmdir "$E2E_ROOT/gone"
  run_orvik "$command" vi -f out.csv
  expect_err "Error: invalid file path: getwd: file does not exist"
  cd "$P" || exit 1
done
expect_log ""

case_ "import: the docker and bench sequence in the container"
reset_log
run_orvik import:lang vi -f ../in.csv
expect_status 0
expect_out "Importing vi translations from $E2E_ROOT/in.csv...
Compiling PO files to MO format...
Clearing cache for site frontend...
Successfully imported and applied translations."
IMPORT_HEAD="$COPY_IN
$(entry docker @/acme 'compose cp @/in.csv backend:/home/frappe/frappe-bench/temp_import.csv')
$(entry docker @/acme 'compose exec -T backend env/bin/python manage_lang.py import vi temp_import.csv')"
expect_sequence "$IMPORT_HEAD
$(entry docker @/acme 'compose exec -T backend bench compile-po-to-mo --locale vi')
$(entry docker @/acme 'compose exec -T backend bench --site frontend clear-cache')
$(entry docker @/acme 'compose exec -T backend rm temp_import.csv')
$REMOVE_SCRIPT"
expect_host_copy_gone

case_ "import with bench on PATH"
reset_log
fake_tool bench
run_orvik import:lang vi -f ../in.csv
expect_status 0
expect_sequence "$IMPORT_HEAD
$(entry bench @/acme 'compile-po-to-mo --locale vi')
$(entry bench @/acme '--site frontend clear-cache')
$(entry docker @/acme 'compose exec -T backend rm temp_import.csv')
$REMOVE_SCRIPT"

case_ "import in simulation mode: no file check, no configuration needed (site localhost)"
reset_log
(cd "$E2E_ROOT/bare" && MOCK_LOG_PATH=x run_orvik import:lang vi -f nothing.csv &&
  printf '%s\n%s' "$STATUS" "$OUT" >"$E2E_ROOT/.r")
expect_eq "$(cat "$E2E_ROOT/.r")" "0
Importing vi translations from $E2E_ROOT/bare/nothing.csv...
Compiling PO files to MO format...
Clearing cache for site localhost...
Successfully imported and applied translations."
expect_log_has "$(entry bench "$E2E_ROOT/bare" '--site localhost clear-cache')"
reset_log
MOCK_LOG_PATH=x run_orvik import:lang vi -f ../in.csv
expect_log_has "$(entry bench "$P" '--site frontend clear-cache')"
rm "$FAKE_BIN/bench"

case_ "import refuses a missing file and a folder without configuration"
reset_log
run_orvik import:lang vi -f missing.csv
expect_status 1
expect_err "Error: file $P/missing.csv does not exist"
(cd "$E2E_ROOT/bare" && run_orvik import:lang vi -f ../in.csv && printf '%s' "$ERR" >"$E2E_ROOT/.r")
expect_eq "$(cat "$E2E_ROOT/.r")" "Error: no configuration found: file does not exist"
expect_log ""

# Each failing step: its message, the temporary CSV left in the container, the script removed.
fail_import_at() {
  local glob=$1 message=$2
  case_ "import fails at [$glob]"
  reset_log
  rule docker "$glob" 1
  run_orvik import:lang vi -f ../in.csv
  expect_status 1
  expect_err "Error: $message: exit status 1"
  expect_log_lacks "rm temp_import.csv"
  if [ "$(sequence | tail -n 1)" = "$REMOVE_SCRIPT" ]; then _pass; else
    _fail "the script was not removed last:"$'\n'"$(sequence)"
  fi
  expect_host_copy_gone
}
fail_import_at 'compose cp */in.csv *' "failed to copy translation file to container"
fail_import_at '*manage_lang.py import*' "failed to run import script in container"
fail_import_at '*compile-po-to-mo*' "failed to compile PO to MO"
fail_import_at '*clear-cache' "failed to clear cache"

cd "$E2E_ROOT" || exit 1
e2e_done
