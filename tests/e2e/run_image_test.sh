#!/bin/bash
# orvik run when the image cannot be pulled: the build offered, declined, accepted, left
# unanswered; and not offered for other start failures.
# shellcheck source=tests/e2e/lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/lib.sh"
# shellcheck source=tests/e2e/run_lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/run_lib.sh"

stateful_docker
fake_tool git
PROJECT="$E2E_ROOT/acme"
make_project "$PROJECT"
frappe_sources "$CONTAINER_BENCH"
cd "$PROJECT" || exit 1
QUESTION="Image access denied or not found. Would you like to build the image instead? (y/n): "

case_ "offered and declined"
reset_state
touch "$E2E_ROOT/state.pull-fails"
INPUT="n
" run_orvik run
expect_status 0
expect_out "$QUESTION"
expect_err_has "MANIFEST for ghcr.io/x:1.0.0 not found"
expect_eq "$(logged)" "docker compose version
docker info
docker compose up -d"
expect_no_file .site-initialized

case_ "offered, no answer"
reset_state
touch "$E2E_ROOT/state.pull-fails"
run_orvik run
expect_status 1
expect_err_has "Error: docker compose up failed: exit status 1"
expect_no_file .site-initialized

case_ "not offered for another failure"
reset_state
touch "$E2E_ROOT/state.up-fails"
INPUT="y
" run_orvik run
expect_status 1
expect_out ""
expect_err "network orvik-network not found
Error: docker compose up failed: exit status 1"
expect_log_lacks "compose build"

case_ "offered and accepted: build, start again, provision"
reset_state
first_run_rules
touch "$E2E_ROOT/state.pull-fails"
rm -f Dockerfile
INPUT="Y
" run_orvik run
expect_status 0
expect_eq "$(logged_past_patches | sed -n '3,6p')" "docker compose up -d
docker compose build
docker compose up -d
docker compose exec -T -e MYSQL_PWD backend mariadb-admin ping -h mariadb -u root"
expect_file Dockerfile
expect_out_has "$QUESTION✓ Successfully patched setup_wizard.js"
expect_eq "$(cat .site-initialized)" "1"

case_ "accepted, build fails"
rm .site-initialized
reset_state
touch "$E2E_ROOT/state.pull-fails"
rule docker 'compose build' 1
INPUT="yes" run_orvik run
expect_status 1
expect_err_has "Error: docker compose build failed: exit status 1"

e2e_done
