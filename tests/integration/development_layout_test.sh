#!/bin/bash
# A development project from a clean folder: `orvik run` prepares the bind-mounted apps folder so
# the image's user can seed it, the framework's sources land there and are patched on the host,
# the configurator writes the development settings, and the frontend serves the site. The mail
# catcher publishes fixed host ports, hence the lock.
# integration-lock: mail-catcher-ports
# shellcheck source=tests/integration/lib.sh
source "$(dirname "$0")/lib.sh"

new_project dev --local

case_ "run provisions the development layout"
run_orvik "$PROJECT" run
expect_status 0
expect_file "$PROJECT/.site-initialized"
expect_eq "$(site_sql "SELECT password FROM tabUser WHERE name = 'Administrator'")" \
  admin-secret "stored admin password"

case_ "the apps folder is on the host, writable by the image's user, seeded from the image"
expect_file "$PROJECT/apps/frappe/.bootstrapped"
expect_file "$PROJECT/apps/erpnext/.bootstrapped"
if [ "$(id -u)" -eq 0 ]; then
  expect_eq "$(stat -c %u "$PROJECT/apps" 2>/dev/null)" 1000 "owner of apps"
fi

case_ "the framework's sources are patched on the host"
expect_has "$(cat "$PROJECT/apps/frappe/frappe/desk/page/setup_wizard/setup_wizard.js" 2>/dev/null)" \
  '|| "Vietnamese";' "setup_wizard.js"
expect_lacks "$(cat "$PROJECT/apps/frappe/frappe/desk/page/setup_wizard/setup_wizard.js" 2>/dev/null)" \
  'default: "English",' "setup_wizard.js"
expect_has "$(cat "$PROJECT/apps/frappe/frappe/hooks.py" 2>/dev/null)" \
  '# "frappe.utils.change_log.check_for_update"' "hooks.py"
expect_has "$(cat "$PROJECT/apps/frappe/frappe/public/js/frappe/desk.js" 2>/dev/null)" \
  '// this.show_update_available();' "desk.js"
expect_out_has "Successfully patched setup_wizard.js"

case_ "development settings and services"
common=$(backend_exec cat sites/common_site_config.json)
expect_eq "$(json_field "$common" 'v.get("developer_mode")')" 1 "developer_mode"
expect_eq "$(json_field "$common" 'v.get("mail_server")')" mailpit "mail_server"
expect_has "$(compose "$PROJECT" logs --no-color backend 2>&1)" \
  "Development environment detected" "backend log"
wait_until 60 http_ok /app/home
expect_eq "$(json_field "$HTTP_BODY" 'v["headers"].get("X-Frappe-Site-Name")')" frontend \
  "X-Frappe-Site-Name"
http /assets/css/test.css
expect_eq "$HTTP_STATUS" 200 "status of /assets/css/test.css"
expect_eq "$(curl -sS --noproxy '*' --max-time 10 -o /dev/null -w '%{http_code}' \
  http://127.0.0.1:8025/ 2>&1)" 200 "mail catcher's page"

it_done
