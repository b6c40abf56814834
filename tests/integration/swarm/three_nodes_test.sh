#!/bin/bash
# A production project on a swarm of three engines: this one (the manager, advertised on docker0's
# address, labelled for the data) and two engines in containers joined as workers, the first
# labelled for the applications, the second without labels. The project image reaches the workers
# through a local registry (--registry). The site answers on the first worker's address; with that
# worker stopped, `swarm status` shows its services without a running node and why; started
# again, the site answers without a new deploy and keeps its data.
# shellcheck source=tests/integration/swarm/lib.sh
source "$(dirname "$0")/lib.sh"

app_services=(backend frontend websocket queue-short queue-long scheduler)

swarm_init "$(docker0_address)"
start_registry
app_node=$(it_unique_name app)
idle_node=$(it_unique_name idle)
start_worker "$app_node"
start_worker "$idle_node"
label_node "$MANAGER_HOSTNAME" orvik.data=true
label_node "$app_node" orvik.app=true
new_project swarmthree --production
stack=$(project_stack)

# app_services_run: every application service runs its one task (for wait_until).
app_services_run() {
  local service
  for service in "${app_services[@]}"; do service_runs "$service" 1 || return 1; done
}

case_ "a swarm of three nodes without --registry is refused"
run_orvik "$PROJECT" swarm deploy
expect_status 1
expect_out_has "--registry"
expect_eq "$(docker service ls -q | grep -c .)" 0 "services"
expect_eq "$(docker secret ls -q | grep -c .)" 0 "secrets"

case_ "deploy through the registry: data on the manager, applications on the app node"
run_orvik "$PROJECT" swarm deploy --registry "$REGISTRY" --timeout 600
expect_status 0
expect_file "$PROJECT/.swarm-site-initialized"
expect_eq "$(docker service inspect -f '{{.Spec.TaskTemplate.ContainerSpec.Image}}' "${stack}_backend")" \
  "$REGISTRY/$IT_IMAGE" "image of the backend"
for service in mariadb redis; do
  expect_eq "$(service_nodes "$service")" "$MANAGER_HOSTNAME" "node of $service"
done
for service in "${app_services[@]}"; do
  expect_eq "$(service_nodes "$service")" "$app_node" "node of $service"
done
expect_eq "$(docker node ps -q "$idle_node" | grep -c .)" 0 "tasks on the node without labels"
expect_has "$(bench_log)" '"new-site", "frontend"' "bench log"
app_address=$(node_address "$app_node")
wait_until 60 ping_ok "$app_address"
expect_eq "$HTTP_STATUS" 200 "status of /api/method/ping on the app node's address"
site_sql "CREATE TABLE tabSwarmProbe (note VARCHAR(40)); INSERT INTO tabSwarmProbe VALUES ('kept')"
expect_eq "$(site_sql "SELECT note FROM tabSwarmProbe")" kept "row written"

case_ "the app node stopped: status shows its services without a running node, and why"
docker stop -t 5 "$app_node" >/dev/null
wait_until 60 node_down "$app_node"
expect_eq "$(node_state "$app_node")" down "state of the stopped node"
# The manager gives up on the node's tasks a few seconds after marking it down.
backend_stopped() {
  run_orvik "$PROJECT" swarm status --json
  [ "$(json_field "$OUT" '[s["running"] for s in v["services"] if s["name"] == "backend"]')" = "[0]" ]
}
wait_until 60 backend_stopped
json=$OUT
for service in "${app_services[@]}"; do
  expect_eq "$(json_field "$json" "[(s['running'], s['nodes']) for s in v['services'] if s['name'] == '$service']")" \
    "[(0, [])]" "running tasks and nodes of $service"
  expect_eq "$(json_field "$json" "[s['error'] != '' for s in v['services'] if s['name'] == '$service']")" \
    "[True]" "a reason for $service (status: $json)"
done
expect_eq "$(json_field "$json" "[n['state'] for n in v['nodes'] if n['hostname'] == '$app_node']")" \
  "['down']" "state of the app node in the status"
expect_eq "$(json_field "$json" "[s['running'] for s in v['services'] if s['name'] == 'mariadb']")" \
  "[1]" "running database tasks"
run_orvik "$PROJECT" swarm status
expect_out_has "$app_node"
expect_out_has down
# What an operator sees, kept in the scenario's output.
echo "$OUT"

case_ "the app node started again: the site answers, without a new deploy, with its data"
docker start "$app_node" >/dev/null
wait_until 60 node_ready "$app_node"
wait_until 180 app_services_run
for service in "${app_services[@]}"; do
  expect_eq "$(service_nodes "$service")" "$app_node" "node of $service after the restart"
done
app_address=$(node_address "$app_node")
wait_until 90 ping_ok "$app_address"
expect_eq "$HTTP_STATUS" 200 "status of /api/method/ping after the restart"
expect_eq "$(site_sql "SELECT note FROM tabSwarmProbe")" kept "row after the restart"
expect_eq "$(bench_log | grep -c '"new-site"')" 1 "new-site calls"

it_done
