#!/bin/bash
# orvik run: the dry-run listing (with and without a configuration, with and without docker),
# the preflight failures, and simulation mode with a fake bench on PATH.
# shellcheck source=tests/e2e/lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/lib.sh"
# shellcheck source=tests/e2e/run_lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/run_lib.sh"

PROJECT="$E2E_ROOT/acme"
make_project "$PROJECT" host_name=erp.example.com "apps=hrms, own:https://git.example.com/own.git"
EMPTY="$E2E_ROOT/empty"
mkdir -p "$EMPTY"
X="docker compose exec -T backend bench"
LISTING="Running dry-run provisioning:
docker compose up -d
$X new-site frontend --admin-password <from config>
$X --site frontend install-app erpnext
$X get-app --resolve-deps hrms
$X --site frontend install-app hrms
$X get-app --resolve-deps own https://git.example.com/own.git
$X --site frontend install-app own
$X --site frontend migrate
$X --site frontend set-config lang vi
$X --site frontend execute \"frappe.get_doc('System Settings', 'System Settings').update({'language': 'vi', 'country': 'Vietnam', 'time_zone': 'Asia/Ho_Chi_Minh', 'currency': 'VND'}).save()\"
$X --site frontend execute \"frappe.db.sql('UPDATE tabLanguage SET enabled = 0')\"
$X --site frontend execute \"frappe.db.sql(\\\"UPDATE tabLanguage SET enabled = 1 WHERE name in ('en', 'vi')\\\")\"
$X --site frontend execute \"frappe.db.set_value('Language', 'vi', {'date_format': 'dd-mm-yyyy', 'time_format': 'HH:mm', 'number_format': '#,###.##', 'first_day_of_the_week': 'Monday'})\"
$X --site frontend execute \"frappe.db.commit()\"
$X --site frontend execute \"frappe.clear_cache()\""

case_ "dry run without a configuration"
cd "$EMPTY" || exit 1
run_orvik run --dry-run
expect_status 1
expect_err "Error: no configuration found: file does not exist"
expect_out ""

case_ "dry run without docker"
cd "$PROJECT" || exit 1
run_orvik run --dry-run ignored words
expect_status 0
expect_out "$LISTING"
expect_err ""
expect_no_file Dockerfile

case_ "dry run with docker runs nothing"
fake_tool docker
run_orvik run --dry-run
expect_status 0
expect_out "$LISTING"
expect_eq "$(cat "$FAKE_LOG")" ""

case_ "without docker"
rm "$FAKE_BIN/docker"
ORVIK_DRY_RUN=1 run_orvik run
expect_status 1
expect_err "Error: docker not found in PATH"
expect_out ""

case_ "compose missing"
fake_tool docker
rule docker 'compose version' 1
run_orvik run
expect_status 1
expect_err "Error: docker compose is not available (run 'docker compose version' to verify)"
expect_eq "$(logged)" "docker compose version"

case_ "daemon down"
reset_state
rule docker 'info' 1
run_orvik run
expect_status 1
expect_err "Error: Docker daemon is not running"
expect_no_file Dockerfile

case_ "simulation mode: no waits, patches, locale or restarts"
reset_state
fake_tool bench
fake_tool mysqladmin
fake_tool git
export MOCK_LOG_PATH="$E2E_ROOT/mock.log"
make_project "$PROJECT" host_name=erp.example.com "apps=hrms, CRM, own:https://git.example.com/own.git#dev"
run_orvik run
expect_status 0
expect_eq "$(logged)" "docker compose version
docker info
docker compose up -d
bench new-site frontend --db-root-password rootpw --db-password dbpw --admin-password adminpw --mariadb-user-host-login-scope % --force
bench --site frontend install-app erpnext
bench get-app --resolve-deps --branch version-16 hrms https://github.com/frappe/hrms.git
bench --site frontend install-app hrms
bench get-app --resolve-deps --branch version-16 CRM https://github.com/frappe/crm.git
bench --site frontend install-app CRM
bench get-app --resolve-deps own https://git.example.com/own.git#dev
bench --site frontend install-app own
bench --site frontend migrate"
expect_out ""
expect_err ""
expect_eq "$(cat .site-initialized)" "1"
expect_file Dockerfile
expect_no_file "$MOCK_LOG_PATH"

case_ "simulation mode, second run"
reset_state
run_orvik run
expect_status 0
expect_eq "$(logged)" "docker compose version
docker info
docker compose up -d"
unset MOCK_LOG_PATH

e2e_done
