# The image's three start scripts, as the program writes them, pass shellcheck for bash at the
# style level; so do the helpers these scenarios use.
# shellcheck shell=bash
# shellcheck source=tests/e2e/lib.sh
source "${ORVIK_SOURCE_DIR:?}/tests/e2e/lib.sh"
# shellcheck source=tests/support/resources_lib.sh
source "$ORVIK_SOURCE_DIR/tests/support/resources_lib.sh"

SHELLCHECK=/usr/bin/shellcheck
require_tool "$SHELLCHECK"

CTX="$E2E_ROOT/ctx"
write_context "$CTX"
for script in resources/core/main-entrypoint.sh resources/core/start.sh \
  resources/core/nginx/nginx-entrypoint.sh; do
  case_ "shellcheck $script"
  expect_eq "$(head -n 1 "$CTX/$script")" "#!/bin/bash"
  if out=$("$SHELLCHECK" -s bash -S style "$CTX/$script" 2>&1); then _pass; else _fail "$out"; fi
done

case_ "shellcheck of the scenarios"
if out=$(cd "$ORVIK_SOURCE_DIR" && "$SHELLCHECK" -x -s bash -S style tests/support/resources_lib.sh \
  tests/e2e/resources_*_test.sh 2>&1); then
  _pass
else
  _fail "$out"
fi
e2e_done
