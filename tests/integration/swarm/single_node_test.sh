#!/bin/bash
# A production project on a single-node swarm (advertised on 127.0.0.1), with the stand-ins:
# `orvik swarm deploy` labels the node, creates the secrets, runs the stack and the provisioning
# job once; the site answers through the frontend's host-mode port; no password reaches the
# services' definitions, stack.yml or the project folder; scaling and a forced backend update
# keep the site answering without a frontend restart; a changed admin password makes a new
# secret and removes the old one; `swarm rm` keeps the volumes and says so.
# shellcheck source=tests/integration/swarm/lib.sh
source "$(dirname "$0")/lib.sh"

new_project swarmone --production
stack=$(project_stack)
passwords=("$(config_value db_root_password)" "$(config_value db_password)" "$(config_value admin_password)")

case_ "deploy on an engine that is no swarm manager is refused"
run_orvik "$PROJECT" swarm deploy
expect_status 1
expect_out_has "manager"
expect_no_file "$PROJECT/.swarm-site-initialized"

swarm_init 127.0.0.1

case_ "export stack writes stack.yml and deploys nothing"
run_orvik "$PROJECT" export stack
expect_status 0
expect_has "$(cat "$PROJECT/stack.yml" 2>/dev/null)" "${stack}_db_root_password_" "stack.yml"
expect_eq "$(docker service ls -q | grep -c .)" 0 "services"
expect_eq "$(docker secret ls -q | grep -c .)" 0 "secrets"

# admin_secrets: the names of the stack's admin password secrets, one a line.
admin_secrets() {
  docker secret ls --filter "label=orvik.stack=$stack" --format '{{.Name}}' | grep "^${stack}_admin_password_"
}
new_site_calls() { bench_log | grep -c '"new-site"'; }

case_ "deploy provisions the site"
# The provisioning job's service is gone once it has finished: its definition is read while the
# deploy runs (the poll ends with the scenario's shell at the latest).
(
  while kill -0 "$$" 2>/dev/null; do
    docker service inspect "${stack}_provision" 2>/dev/null
    sleep 0.2
  done
) >"$IT_ROOT/provision-inspect" &
poll=$!
run_orvik "$PROJECT" swarm deploy --timeout 420
kill "$poll"
expect_status 0
expect_file "$PROJECT/stack.yml"
expect_file "$PROJECT/.swarm-site-initialized"
labels=$(docker node inspect -f '{{json .Spec.Labels}}' self)
expect_has "$labels" '"orvik.data":"true"' "labels of the only node"
expect_has "$labels" '"orvik.app":"true"' "labels of the only node"
# The job created the site with the root password MariaDB read from its secret file (the
# stand-in bench fails when the root password is refused) and the admin password's secret.
expect_has "$(bench_log)" "\"new-site\", \"frontend\", \"--db-root-password\", \"${passwords[0]}\"" \
  "bench log"
expect_eq "$(site_sql "SELECT password FROM tabUser WHERE name = 'Administrator'")" \
  "${passwords[2]}" "stored admin password"
wait_until 60 ping_ok
http /api/method/ping
expect_eq "$HTTP_STATUS" 200 "status of /api/method/ping"
expect_eq "$(json_field "$HTTP_BODY" 'v["headers"].get("X-Frappe-Site-Name")')" frontend \
  "X-Frappe-Site-Name"

case_ "status lists every service running"
run_orvik "$PROJECT" swarm status --json
expect_status 0
expect_eq "$(json_field "$OUT" 'v["stack"]')" "$stack" "stack"
expect_has "$(json_field "$OUT" 'v["url"]')" ":$PORT" "url"
# The configurator runs once and is done; every other service runs its replicas.
expect_eq "$(json_field "$OUT" 'sorted(s["name"] for s in v["services"] if s["running"] < s["desired"] and not s.get("completed"))')" \
  "[]" "services without their replicas"
expect_eq "$(json_field "$OUT" 'sorted(s["name"] for s in v["services"])')" \
  "['backend', 'configurator', 'frontend', 'mariadb', 'queue-long', 'queue-short', 'redis', 'scheduler', 'websocket']" \
  "services"

case_ "no password in the services, stack.yml or the project folder"
inspect=$(docker service ls -q --filter "name=${stack}_" | xargs -r docker service inspect)
expect_has "$inspect" "${stack}_backend" "service definitions"
inspect+=$(cat "$IT_ROOT/provision-inspect")
expect_has "$inspect" "${stack}_provision" "service definitions (with the provisioning job's)"
for password in "${passwords[@]}"; do
  expect_lacks "$inspect" "$password" "service definitions"
  expect_lacks "$(cat "$PROJECT/stack.yml")" "$password" "stack.yml"
  expect_eq "$(grep -rlF --exclude=orvik-config.yaml --exclude=compose.yml -e "$password" "$PROJECT")" \
    "" "project files holding a password"
done

case_ "backend scaled to two, the site answers"
run_orvik "$PROJECT" swarm scale backend=2
expect_status 0
wait_until 120 service_runs backend 2
expect_eq "$(service_nodes backend | grep -c .)" 2 "running backend tasks"
wait_until 30 ping_ok
expect_eq "$HTTP_STATUS" 200 "status of /api/method/ping"

case_ "a forced backend update: the site answers again without a frontend restart"
frontend_task=$(docker service ps -q --filter desired-state=running "${stack}_frontend")
docker service update --force --detach=false -q "${stack}_backend" >"$IT_ROOT/update.out" 2>&1
expect_eq "$?" 0 "docker service update ($(cat "$IT_ROOT/update.out"))"
wait_until 30 ping_ok
expect_eq "$HTTP_STATUS" 200 "status of /api/method/ping after the update"
expect_eq "$(docker service ps -q --filter desired-state=running "${stack}_frontend")" \
  "$frontend_task" "frontend task"

case_ "a changed admin password: a new secret, the old one removed, no second provisioning"
old_secret=$(admin_secrets)
expect_eq "$(echo "$old_secret" | grep -c .)" 1 "admin secrets before"
sed -i 's/^admin_password: .*/admin_password: admin-changed/' "$PROJECT/orvik-config.yaml"
run_orvik "$PROJECT" swarm deploy --timeout 420
expect_status 0
new_secret=$(admin_secrets)
expect_eq "$(echo "$new_secret" | grep -c .)" 1 "admin secrets after ($new_secret)"
expect_lacks "$new_secret" "$old_secret" "the admin secret after"
expect_eq "$(new_site_calls)" 1 "new-site calls after the second deploy"
expect_lacks "$(docker service ls -q --filter "name=${stack}_" | xargs -r docker service inspect)" \
  admin-changed "service definitions after the second deploy"
expect_lacks "$(cat "$PROJECT/stack.yml")" admin-changed "stack.yml after the second deploy"
wait_until 60 ping_ok
expect_eq "$HTTP_STATUS" 200 "status of /api/method/ping after the second deploy"

case_ "swarm rm keeps the volumes and says so"
run_orvik "$PROJECT" swarm rm
expect_status 0
expect_out_has "${stack}_sites"
expect_out_has "${stack}_db-data"
stack_gone() { [ -z "$(docker service ls -q --filter "name=${stack}_")" ]; }
wait_until 60 stack_gone
expect_eq "$(docker service ls --format '{{.Name}}' --filter "name=${stack}_")" "" "services left"
expect_eq "$(docker secret ls --format '{{.Name}}' --filter "label=orvik.stack=$stack")" "" "secrets left"
expect_eq "$(docker config ls --format '{{.Name}}' --filter "name=${stack}_")" "" "configs left"
docker volume inspect "${stack}_sites" "${stack}_db-data" >/dev/null 2>&1
expect_eq "$?" 0 "the sites and database volumes are kept"

it_done
