# The carried Dockerfile, parsed as Docker's builder reads it: stages, build arguments and their
# defaults, packages, copied files and their sources in the written context, the final image's
# user, volumes, entry point and default command (cases in tests/support/dockerfile_check.py).
# shellcheck shell=bash
# shellcheck source=tests/e2e/lib.sh
source "${ORVIK_SOURCE_DIR:?}/tests/e2e/lib.sh"
# shellcheck source=tests/support/resources_lib.sh
source "$ORVIK_SOURCE_DIR/tests/support/resources_lib.sh"

PY=/usr/bin/python3
require_tool "$PY" /bin/sh

write_context "$E2E_ROOT/ctx"
case_ "Dockerfile"
if out=$("$PY" "$ORVIK_SOURCE_DIR/tests/support/dockerfile_check.py" "$E2E_ROOT/ctx" -v 2>&1); then
  _pass
else
  _fail "$out"
fi
e2e_done
