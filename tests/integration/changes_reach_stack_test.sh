#!/bin/bash
# Commands that rewrite compose.yml bring a running stack up to the new definition: after
# set:hostname the frontend's nginx is rendered for the new name and answers for it; after app
# install the backend runs with the new app in its environment (recreated by Compose) and the
# services whose definition did not change are restarted. On a stopped stack neither command
# starts anything.
# shellcheck source=tests/integration/lib.sh
source "$(dirname "$0")/lib.sh"

new_project changes --production
run_orvik "$PROJECT" run
[ "$STATUS" -eq 0 ] || { _fail "orvik run failed: $OUT"; exit 1; }
stack=$(basename "$PROJECT")

# container SERVICE: the id of the service's running container ("" when none).
container() { compose "$PROJECT" ps -q "$1" 2>/dev/null; }
started_at() { docker inspect -f '{{.State.StartedAt}}' "$(container "$1")" 2>/dev/null; }
environment_of() { docker inspect -f '{{range .Config.Env}}{{println .}}{{end}}' "$(container "$1")" 2>/dev/null; }
nginx_conf() { compose "$PROJECT" exec -T frontend cat /etc/nginx/conf.d/frappe.conf 2>&1; }
running_containers() { docker ps -aq --filter "label=com.docker.compose.project=$stack"; }

case_ "set:hostname: the frontend is recreated and nginx answers for the new name"
expect_lacks "$(nginx_conf)" "server_name erp.example.test;" "nginx configuration before"
frontend_before=$(container frontend)
run_orvik "$PROJECT" set:hostname "http://erp.example.test:$PORT"
expect_status 0
expect_out_has "Successfully updated hostname to: http://erp.example.test:$PORT"
if [ -n "$(container frontend)" ] && [ "$(container frontend)" != "$frontend_before" ]; then
  _pass
else
  _fail "frontend container not recreated (before $frontend_before, now [$(container frontend)])"
fi
expect_has "$(environment_of frontend)" "FRAPPE_SITE_NAME_HEADER=erp.example.test" \
  "frontend environment"
expect_has "$(nginx_conf)" "server_name erp.example.test;" "rendered nginx configuration"
wait_until 60 http_ok /app/home || _fail "the frontend does not answer after set:hostname"
http /app/home -H "Host: erp.example.test:$PORT"
expect_eq "$HTTP_STATUS" 200 "status under the new host name"
expect_eq "$(json_field "$HTTP_BODY" 'v["headers"].get("Host")')" erp.example.test \
  "Host the application server saw"
expect_eq "$(json_field "$HTTP_BODY" 'v["headers"].get("X-Frappe-Site-Name")')" frontend \
  "X-Frappe-Site-Name"

case_ "app install: the backend runs with the new app, the other services are restarted"
# A local repository: the tool checks access with git on this machine; the stand-in bench's
# get-app makes the app inside the stack without fetching anything.
ln -s "$(command -v git)" "$IT_BIN/git"
repo=$IT_ROOT/repos/stock_extras
git init -q --bare "$repo"
# The services whose definition does not change: the same containers, restarted.
declare -A id_before started_before
unchanged=(frontend websocket queue-short queue-long scheduler)
for service in "${unchanged[@]}"; do
  id_before[$service]=$(container "$service")
  started_before[$service]=$(started_at "$service")
done
backend_before=$(container backend)
run_orvik "$PROJECT" app install stock_extras "$repo"
expect_status 0
expect_out_has "App stock_extras successfully installed and config updated."
expect_has "$(cat "$PROJECT/orvik-config.yaml")" "stock_extras" "orvik-config.yaml"
expect_has "$(cat "$PROJECT/compose.yml")" "APP_STOCK_EXTRAS=1" "compose.yml"
expect_has "$(bench_log)" '"--site", "frontend", "install-app", "stock_extras"' "bench log"
backend_now=$(container backend)
if [ -n "$backend_now" ] && [ "$backend_now" != "$backend_before" ]; then _pass; else
  _fail "backend not recreated (before $backend_before, now [$backend_now])"
fi
backend_env=$(environment_of backend)
installs=$(sed -n 's/^INSTALL_APPS=//p' <<<"$backend_env")
if [[ ",$installs," == *",stock_extras,"* ]]; then _pass; else
  _fail "backend: INSTALL_APPS=[$installs] lacks stock_extras"
fi
expect_has "$backend_env" "APP_STOCK_EXTRAS=1" "backend environment"
for service in "${unchanged[@]}"; do
  expect_eq "$(container "$service")" "${id_before[$service]}" "$service container"
  if [ "$(started_at "$service")" != "${started_before[$service]}" ]; then _pass; else
    _fail "$service not restarted"
  fi
done
wait_until 60 http_ok /app/home || _fail "the frontend does not answer after app install"

case_ "a stopped stack stays stopped"
run_orvik "$PROJECT" stop
expect_status 0
expect_eq "$(running_containers)" "" "running containers after stop"
run_orvik "$PROJECT" set:hostname "http://books.example.test"
echo "set:hostname on the stopped stack: status $STATUS"
expect_eq "$(config_value host_name)" http://books.example.test "configured host name"
expect_has "$(cat "$PROJECT/compose.yml")" "FRAPPE_SITE_NAME_HEADER=books.example.test" "compose.yml"
expect_eq "$(running_containers)" "" "running containers after set:hostname"
git init -q --bare "$IT_ROOT/repos/ledger_tools"
run_orvik "$PROJECT" app install ledger_tools "$IT_ROOT/repos/ledger_tools"
echo "app install on the stopped stack: status $STATUS"
expect_lacks "$(cat "$PROJECT/orvik-config.yaml")" ledger_tools "orvik-config.yaml after a failed install"
expect_eq "$(running_containers)" "" "running containers after app install"

it_done
