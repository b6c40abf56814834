#!/bin/bash
# The site settings commands on a running production stack: reset-password changes the stored
# password and the configuration; set:hostname updates the configuration, the site and the
# compose file and restarts the frontend; devmode switches the bench-wide setting; exec runs in
# the backend container and reports the command's failure; stop takes the stack down and keeps
# its volumes, and a later run brings the same site back.
# shellcheck source=tests/integration/lib.sh
source "$(dirname "$0")/lib.sh"

new_project settings --production
run_orvik "$PROJECT" run
[ "$STATUS" -eq 0 ] || { _fail "orvik run failed: $OUT"; exit 1; }
stack=$(basename "$PROJECT")

case_ "reset-password"
run_orvik "$PROJECT" reset-password new-secret-42
expect_status 0
expect_out_lacks "new-secret-42"
expect_eq "$(site_sql "SELECT password FROM tabUser WHERE name = 'Administrator'")" \
  new-secret-42 "stored admin password"
expect_eq "$(config_value admin_password)" new-secret-42 "configured admin password"

case_ "set:hostname"
frontend_started() { docker inspect -f '{{.State.StartedAt}}' "$(compose "$PROJECT" ps -q frontend)"; }
started_before=$(frontend_started)
run_orvik "$PROJECT" set:hostname "https://erp.example.test"
expect_status 0
expect_eq "$(config_value host_name)" https://erp.example.test "configured host name"
site=$(backend_exec cat sites/frontend/site_config.json)
expect_eq "$(json_field "$site" 'v.get("host_name")')" https://erp.example.test "site's host_name"
expect_has "$(cat "$PROJECT/compose.yml")" "FRAPPE_SITE_NAME_HEADER=erp.example.test" "compose.yml"
if [ "$(frontend_started)" != "$started_before" ]; then _pass; else _fail "frontend not restarted"; fi
wait_until 60 http_ok /app/home
http /app/home -H 'Host: erp.example.test'
expect_eq "$(json_field "$HTTP_BODY" 'v["headers"].get("X-Frappe-Site-Name")')" frontend \
  "X-Frappe-Site-Name under the new host name"

case_ "devmode"
developer_mode() { json_field "$(backend_exec cat sites/common_site_config.json)" 'v.get("developer_mode")'; }
run_orvik "$PROJECT" devmode
expect_status 0
expect_eq "$(developer_mode)" 1 "developer_mode after devmode"
run_orvik "$PROJECT" devmode off
expect_status 0
expect_out_has "Developer mode is now off."
expect_eq "$(developer_mode)" 0 "developer_mode after devmode off"

case_ "exec"
run_orvik "$PROJECT" exec -- ls -a sites '&&' touch sites/exec-was-here
expect_status 0
expect_out_has "common_site_config.json"
expect_eq "$(backend_exec sh -c 'test -f sites/exec-was-here && echo yes')" yes "file made by exec"
run_orvik "$PROJECT" exec -- exit 3
expect_status 1
expect_out_has "command execution failed"

case_ "stop keeps the volumes; a later run brings the same site back"
run_orvik "$PROJECT" stop
expect_status 0
expect_out_has "Services stopped successfully."
expect_eq "$(docker ps -aq --filter "label=com.docker.compose.project=$stack")" "" "containers"
expect_has "$(docker volume ls -q --filter "label=com.docker.compose.project=$stack")" \
  "${stack}_db-data" "volumes"
run_orvik "$PROJECT" run
expect_status 0
expect_out_lacks "Waiting for MariaDB"
expect_eq "$(site_sql "SELECT password FROM tabUser WHERE name = 'Administrator'")" \
  new-secret-42 "stored admin password after stop and run"
wait_until 60 http_ok /app/home || _fail "the frontend does not answer after stop and run"

it_done
