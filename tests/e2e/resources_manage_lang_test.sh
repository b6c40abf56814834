# The carried translation script, as the program writes it out, run with Debian's Python and
# Babel on simulated bench folders (the cases live in tests/support/manage_lang_check.py).
# shellcheck shell=bash
# shellcheck source=tests/e2e/lib.sh
source "${ORVIK_SOURCE_DIR:?}/tests/e2e/lib.sh"
# shellcheck source=tests/support/resources_lib.sh
source "$ORVIK_SOURCE_DIR/tests/support/resources_lib.sh"

PY=/usr/bin/python3
require_tool "$PY"
if ! "$PY" -c 'import babel.messages.pofile' 2>/dev/null; then
  echo "SKIP: python3-babel is not installed"
  exit 77
fi

write_carried manage_lang.py "$E2E_ROOT/manage_lang.py"
case_ "manage_lang.py"
if out=$(cd "$E2E_ROOT" && "$PY" "$ORVIK_SOURCE_DIR/tests/support/manage_lang_check.py" \
  "$E2E_ROOT/manage_lang.py" -v 2>&1); then
  _pass
  printf '%s\n' "$out" | tail -n 3
else
  _fail "$out"
fi
e2e_done
