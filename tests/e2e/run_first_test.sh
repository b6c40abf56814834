#!/bin/bash
# orvik run in normal mode (no bench on PATH): every bench call goes into the backend container.
# A first run against fake docker/git, then a second run that stops after the patches; the
# mysqladmin fallback; the database recovery question on the first probe. The project is laid out
# for production: the framework's files are the backend container's, patched there.
# shellcheck source=tests/e2e/lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/lib.sh"
# shellcheck source=tests/e2e/run_lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/run_lib.sh"

stateful_docker
fake_tool git
PROJECT="$E2E_ROOT/acme"
make_project "$PROJECT" host_name=https://erp.example.com:8443 \
  "apps=hrms, custom:https://git.example.com/acme/custom.git"
frappe_sources "$CONTAINER_BENCH"
cd "$PROJECT" || exit 1

case_ "first run: the complete command sequence"
reset_state
first_run_rules
run_orvik run
expect_status 0
X="docker compose exec -T backend"
# The database probe: the password travels in MYSQL_PWD, forwarded by name.
P="docker compose exec -T -e MYSQL_PWD backend"
B="$X bench"
F=/home/frappe/frappe-bench/apps/frappe/frappe
W=$F/desk/page/setup_wizard/setup_wizard.js
H=$F/hooks.py
D=$F/public/js/frappe/desk.js
expected=$(
  cat <<LOG
docker compose version
docker info
docker compose up -d
$X cat $W
$X tee $W.orvik-new
$X chmod --reference=$W $W.orvik-new
$X mv -f $W.orvik-new $W
$X cat $H
$X tee $H.orvik-new
$X chmod --reference=$H $H.orvik-new
$X mv -f $H.orvik-new $H
$X cat $D
$X tee $D.orvik-new
$X chmod --reference=$D $D.orvik-new
$X mv -f $D.orvik-new $D
$P mariadb-admin ping -h mariadb -u root
$X test -f sites/frontend/site_config.json
$B new-site frontend --db-root-password rootpw --db-password dbpw --admin-password adminpw --mariadb-user-host-login-scope % --force
$B --site frontend enable-scheduler
$B --site frontend install-app erpnext
$X python -c import frappe; print(frappe.__version__.split('.')[0])
git ls-remote https://github.com/frappe/hrms.git
$B get-app --branch version-16 hrms https://github.com/frappe/hrms.git
$B --site frontend install-app hrms
git ls-remote https://git.example.com/acme/custom.git
$B get-app --branch version-15 custom https://git.example.com/acme/custom.git
$B --site frontend install-app custom
$B --site frontend migrate
$B --site frontend set-config lang vi
$B --site frontend set-config host_name https://erp.example.com:8443
$B --site frontend execute frappe.get_doc('System Settings', 'System Settings').update({'language': 'vi', 'country': 'Vietnam', 'time_zone': 'Asia/Ho_Chi_Minh', 'currency': 'VND', 'date_format': 'dd-mm-yyyy', 'first_day_of_the_week': 'Monday'}).save()
$B --site frontend execute frappe.db.set_value('User', 'Administrator', 'language', 'vi')
$B --site frontend execute frappe.db.sql('UPDATE tabLanguage SET enabled = 0')
$B --site frontend execute frappe.db.sql("UPDATE tabLanguage SET enabled = 1 WHERE name in ('en', 'vi')")
$B --site frontend execute frappe.db.set_value('Language', 'vi', {'date_format': 'dd-mm-yyyy', 'time_format': 'HH:mm', 'number_format': '#,###.##', 'first_day_of_the_week': 'Monday'})
$B --site frontend execute frappe.db.commit()
$B --site frontend execute frappe.clear_cache()
$X ln -s -f frontend sites/erp.example.com
docker compose restart backend websocket queue-short queue-long scheduler
LOG
)
expect_eq "$(logged)" "$expected"
expect_eq "$(cut -f2 "$FAKE_LOG" | sort -u)" "$PROJECT"
# The root password reaches the probe through its environment and no command line holds it.
expect_eq "$(cat "$E2E_ROOT/state.ping-password")" "rootpw"
expect_eq "$(grep -c 'ping.*rootpw' "$FAKE_LOG")" "0"
expect_eq "$(cat .site-initialized)" "1"
expect_eq "$(stat -c %a .site-initialized)" "644"
expect_file Dockerfile
expect_file resources/core
expect_out "✓ Successfully patched setup_wizard.js to fix default language selection
✓ Successfully patched hooks.py to disable background update checking task
✓ Successfully patched desk.js to disable frontend update notifications popup
Waiting for MariaDB container to be ready...
Enabling scheduler for the site...
Checking access to repository (Attempt 1: No Token): https://github.com/frappe/hrms.git
Checking access to repository (Attempt 1: No Token): https://git.example.com/acme/custom.git
Setting default Language (tiếng Việt), Country (Vietnam), Timezone (Asia/Ho_Chi_Minh), Currency (VND) for Setup Wizard...
Configuring system languages (disabling all except en & vi, setting vi format options)...
Creating site name symlink for domain alias: erp.example.com -> frontend...
Restarting app containers to load newly installed applications..."
expect_err ""
C=$CONTAINER_BENCH/apps/frappe/frappe
expect_eq "$(grep -c '# "frappe.utils.change_log.check_for_update"' "$C/hooks.py")" "1"
expect_eq "$(cat "$C/public/js/frappe/desk.js")" "// this.show_update_available();"
expect_eq "$(grep -c '|| "Vietnamese";' "$C/desk/page/setup_wizard/setup_wizard.js")" "1"
expect_eq "$(find "$CONTAINER_HOME" -name '*.orvik-new')" ""
expect_no_file apps

case_ "second run: start and patches only"
reset_state
run_orvik run
expect_status 0
# The files are patched already: read, and nothing written back.
expect_eq "$(logged)" "docker compose version
docker info
docker compose up -d
$X cat $W
$X cat $H
$X cat $D"
expect_out ""
expect_err ""

case_ "mariadb-admin missing in the image: mysqladmin decides"
rm .site-initialized
reset_state
first_run_rules
# shellcheck disable=SC2016 # docker's own words, not an expansion
rule docker 'compose exec -T -e MYSQL_PWD backend mariadb-admin *' 126 'OCI runtime exec failed: exec: "mariadb-admin": executable file not found in $PATH\n'
run_orvik run
expect_status 0
expect_eq "$(logged_past_patches | sed -n '4,6p')" "$P mariadb-admin ping -h mariadb -u root
$P mysqladmin ping -h mariadb -u root
$X test -f sites/frontend/site_config.json"

case_ "root password refused on the first probe, recovery declined"
rm .site-initialized
reset_state
first_run_rules
touch "$E2E_ROOT/state.denied"
INPUT="n
" run_orvik run
expect_status 1
expect_err "Error: provisioning aborted: database root access denied"
expect_out_has "Waiting for MariaDB container to be ready...
Database root access denied. This usually happens when a database volume from a previous installation exists with a different password.
Would you like to recreate the database volume? (y/n): "
expect_log_lacks "compose down"
expect_eq "$(grep -c 'mariadb-admin ping' "$FAKE_LOG")" "1"
expect_no_file .site-initialized

case_ "root password refused, volumes recreated"
reset_state
first_run_rules
touch "$E2E_ROOT/state.denied"
INPUT="y
" run_orvik run
expect_status 0
expect_eq "$(logged_past_patches | sed -n '4,9p')" "$P mariadb-admin ping -h mariadb -u root
docker compose ps -a -q
docker compose down -v
docker compose up -d
$P mariadb-admin ping -h mariadb -u root
$X test -f sites/frontend/site_config.json"
expect_out_has "(y/n): Stopping containers and removing volumes...
Restarting containers...
Waiting for the new MariaDB container to be ready...
"
expect_file .site-initialized

case_ "marker removed by hand on a live site: backup first"
rm .site-initialized
reset_state
rule docker 'compose exec -T backend python -c*' 0 '15\n'
run_orvik run
expect_status 0
expect_eq "$(logged_past_patches | sed -n '5,6p')" "$X test -f sites/frontend/site_config.json
$B --site frontend backup"
expect_eq "$(logged_past_patches | sed -n '7p' | cut -d' ' -f1-8)" "$B new-site frontend"
expect_out_has "✓ Backup of the existing site saved in sites/frontend/private/backups"

case_ "failing backup keeps the site"
rm .site-initialized
reset_state
rule docker 'compose exec -T backend bench --site frontend backup' 1
run_orvik run
expect_status 1
expect_err "Error: failed to back up the existing site before re-creating it: exit status 1"
expect_log_lacks "new-site"

e2e_done
