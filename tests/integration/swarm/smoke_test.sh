#!/bin/bash
# The Swarm infrastructure itself, without the tool: a worker engine in a container joins a swarm
# advertised on docker0's address and pulls from the local registry; a service placed by node
# label runs there, answers on its host-mode published port at the worker's address, and is
# reached over the overlay network by its name (dnsrr, no virtual IP); a worker without labels
# takes no task. A failure here points at the engine, not at `orvik swarm`.
# shellcheck source=tests/integration/swarm/lib.sh
source "$(dirname "$0")/lib.sh"

PORT=$(free_port)
stack=$(it_unique_name smoke)
# Registered like a project folder (never made), so the helpers and the trap go by its name.
PROJECT=$IT_ROOT/$stack
IT_PROJECTS+=("$PROJECT")

case_ "two workers join a swarm advertised on docker0"
swarm_init "$(docker0_address)"
start_registry
image=$REGISTRY/$IT_IMAGE

worker1=$(it_unique_name w1)
worker2=$(it_unique_name w2)
start_worker "$worker1"
start_worker "$worker2"
label_node "$worker1" orvik.app=true
expect_eq "$(docker node ls --format '{{.Hostname}}' | sort | tr '\n' ' ')" \
  "$(printf '%s\n' "$MANAGER_HOSTNAME" "$worker1" "$worker2" | sort | tr '\n' ' ')" "nodes"

case_ "the project image goes through the registry"
docker tag "$IT_IMAGE" "$image" && docker push -q "$image" >/dev/null 2>&1
expect_eq "$?" 0 "push to $REGISTRY"

case_ "a service placed by label answers on the worker's host-mode port"
docker network create -d overlay --attachable "${stack}_net" >/dev/null
docker service create -d --name "${stack}_web" --network "${stack}_net" --endpoint-mode dnsrr \
  --constraint node.labels.orvik.app==true \
  --publish "mode=host,target=8000,published=$PORT" --entrypoint python3 "$image" \
  -m http.server 8000 >/dev/null
wait_until 120 service_runs web 1
expect_eq "$(service_nodes web)" "$worker1" "node of the web task"
wait_until 30 http_ok_at "$(node_address "$worker1")" /
http_at "$(node_address "$worker1")" /
expect_eq "$HTTP_STATUS" 200 "status on the worker's address"

case_ "the service is reached by its name over the overlay"
docker run --rm --network "${stack}_net" --entrypoint python3 "$IT_IMAGE" -c "
import socket, urllib.request
print(socket.gethostbyname('${stack}_web'))
urllib.request.urlopen('http://${stack}_web:8000/', timeout=10)" >"$IT_ROOT/overlay.out" 2>&1
expect_eq "$?" 0 "request over the overlay ($(cat "$IT_ROOT/overlay.out"))"

case_ "the worker without labels takes no task"
expect_eq "$(docker node ps "$worker2" -q | grep -c .)" 0 "tasks on $worker2"

it_done
