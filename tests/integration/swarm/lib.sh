# Helpers for the Swarm scenarios, on top of the tier's (../lib.sh: the private HOME and bin
# folder, projects from the real `orvik new`, run_orvik, wait_until, the expectations).
#
# A scenario turns the engine into a Swarm manager for its own time only: the exit trap removes
# what its stacks left (services, secrets, configs, containers, volumes, networks), stops its
# extra nodes and the registry, and leaves the swarm, so the engine is as the scenario found it.
# An engine that is already part of a swarm is someone else's: the scenario skips (exit 77) and
# touches nothing. Swarm scenarios never run beside the Compose scenarios (ctest label "swarm",
# one at a time): while a swarm came and went, Compose stacks lost their service names.
# shellcheck shell=bash
# shellcheck source=tests/integration/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"

SWARM_NODE_IMAGE=${ORVIK_SWARM_NODE_IMAGE:-orvik-standin/swarm-node:1}
# Every container and volume a scenario makes carries this label, so the trap finds them all.
SWARM_RUN=$(it_unique_name run)
SWARM_LABEL=org.orvik.swarm-test=$SWARM_RUN
SWARM_CREATED=0
SWARM_GWBRIDGE_EXISTED=1
SWARM_WORKERS=()
REGISTRY=""
REGISTRY_CONTAINER=""

swarm_state() { docker info --format '{{.Swarm.LocalNodeState}}' 2>/dev/null; }

case $(swarm_state) in
  inactive) ;;
  "") echo "FAIL: the Docker engine does not answer"; exit 1 ;;
  *)
    echo "SKIPPED: the engine is already part of a swarm ($(swarm_state)) this scenario did not" \
      "create; it is left alone"
    exit 77
    ;;
esac

# swarm_init [ADDRESS]: makes the engine a single-node Swarm manager advertised on ADDRESS
# (127.0.0.1 by default; docker0's address when extra nodes must reach it).
swarm_init() {
  local address=${1:-127.0.0.1} out
  docker network inspect docker_gwbridge >/dev/null 2>&1 || SWARM_GWBRIDGE_EXISTED=0
  if ! out=$(docker swarm init --advertise-addr "$address" 2>&1); then
    _fail "docker swarm init --advertise-addr $address: $out"
    exit 1
  fi
  SWARM_CREATED=1
  MANAGER_HOSTNAME=$(docker info --format '{{.Name}}')
  MANAGER_ADDRESS=$address
}

# docker0_address: the host's address on the default bridge, reachable from the node containers.
docker0_address() {
  docker network inspect bridge -f '{{range .IPAM.Config}}{{.Gateway}}{{end}}' 2>/dev/null
}

# project_stack: the default stack name of the current project (its folder's name, which
# it_unique_name keeps to lower-case letters and digits).
project_stack() { basename "$PROJECT"; }

# node_docker NODE ARGS...: the docker client against NODE's engine (the manager's is ours).
node_docker() {
  local node=$1
  shift
  if [ "$node" = "$MANAGER_HOSTNAME" ]; then
    docker "$@"
  else
    docker exec -i "$node" docker "$@"
  fi
}

# service_nodes SERVICE: the nodes of the service's tasks that run now, one a line.
service_nodes() {
  docker service ps "$(project_stack)_$1" --filter desired-state=running \
    --format '{{.Node}} {{.CurrentState}}' 2>/dev/null | awk '$2 == "Running" {print $1}'
}

# service_runs SERVICE N: exactly N tasks of the stack's SERVICE are running (for wait_until).
service_runs() { [ "$(service_nodes "$1" | grep -c .)" -eq "$2" ]; }

# task_container SERVICE: "NODE CONTAINER" of a running task of the stack's SERVICE.
task_container() {
  local node id
  for node in $(service_nodes "$1"); do
    id=$(node_docker "$node" ps -q --filter "label=com.docker.swarm.service.name=$(project_stack)_$1" |
      head -n 1)
    if [ -n "$id" ]; then
      echo "$node $id"
      return 0
    fi
  done
  return 1
}

# service_exec SERVICE ARGS...: runs a program in a running task of the stack's SERVICE, on
# whichever node runs it.
service_exec() {
  local service=$1 where
  shift
  where=$(task_container "$service") || { echo "no running task of $service" >&2; return 1; }
  node_docker "${where% *}" exec "${where#* }" "$@"
}

# The tier's site_sql and bench_log read through the backend: here a Swarm task.
backend_exec() { service_exec backend "$@"; }

# http_at ADDRESS PATH [CURL ARGS...]: like http, to ADDRESS instead of 127.0.0.1 (a node's).
http_at() {
  local address=$1 path=$2
  shift 2
  HTTP_STATUS=$(curl -sS --noproxy '*' --max-time 20 -o "$IT_ROOT/.body" -D "$IT_ROOT/.headers" \
    -w '%{http_code}' "$@" "http://$address:$PORT$path" 2>"$IT_ROOT/.curl-err") ||
    HTTP_STATUS="curl failed: $(cat "$IT_ROOT/.curl-err")"
  # shellcheck disable=SC2034 # read by the scenarios
  HTTP_BODY=$(cat "$IT_ROOT/.body" 2>/dev/null)
}

# http_ok_at ADDRESS PATH: ADDRESS:PORT answers GET PATH with 200 (for wait_until).
http_ok_at() {
  http_at "$1" "$2"
  [ "$HTTP_STATUS" = 200 ]
}

# ping_ok [ADDRESS]: the site answers GET /api/method/ping (on 127.0.0.1 by default).
ping_ok() { http_ok_at "${1:-127.0.0.1}" /api/method/ping; }

# label_node NODE LABEL...: adds node labels (orvik.data=true, orvik.app=true).
label_node() {
  local node=$1 label args=()
  shift
  for label in "$@"; do args+=(--label-add "$label"); done
  docker node update "${args[@]}" "$node" >/dev/null
}

# need_node_image: the image of the extra nodes and the registry, built now if missing or stale.
need_node_image() {
  local out
  if ! out=$("$(dirname "${BASH_SOURCE[0]}")/setup.sh" 2>&1); then
    _fail "the node image: $out"
    exit 1
  fi
}

# start_registry: Debian's docker-registry in a container of the node image, published on
# 127.0.0.1 of the host; sets REGISTRY (HOST:PORT, the same on every node: the nodes forward
# their own loopback port to it) and REGISTRY_CONTAINER.
start_registry() {
  local port
  need_node_image
  port=$(free_port)
  REGISTRY_CONTAINER=orvik-registry-$SWARM_RUN
  if ! docker run -d --name "$REGISTRY_CONTAINER" --label "$SWARM_LABEL" \
    -p "127.0.0.1:$port:5000" "$SWARM_NODE_IMAGE" \
    docker-registry serve /etc/docker/registry/config.yml >/dev/null; then
    _fail "the registry container did not start"
    exit 1
  fi
  REGISTRY=127.0.0.1:$port
  if ! wait_until 30 curl -sf --noproxy '*' "http://$REGISTRY/v2/"; then
    _fail "the registry on $REGISTRY does not answer: $(docker logs "$REGISTRY_CONTAINER" 2>&1 | tail -n 5)"
    exit 1
  fi
}

# start_worker NAME: a container running its own engine (the node image), joined to the swarm as
# a worker under the node name NAME (its host name); its engine's data is on a volume, so the
# node keeps its images, volumes and swarm identity when the container is stopped and started.
start_worker() {
  local name=$1 token forward=() out
  need_node_image
  token=$(docker swarm join-token -q worker)
  if [ -n "$REGISTRY" ]; then
    forward=(-e "ORVIK_REGISTRY_FORWARD=${REGISTRY##*:} $(docker inspect -f \
      '{{.NetworkSettings.IPAddress}}' "$REGISTRY_CONTAINER"):5000")
  fi
  SWARM_WORKERS+=("$name")
  # --privileged is refused here (no CAP_SYS_RESOURCE); these are the rights an engine needs.
  if ! out=$(docker run -d --name "$name" --hostname "$name" --label "$SWARM_LABEL" \
    --cgroupns private --cap-add ALL --cap-drop SYS_RESOURCE \
    --security-opt seccomp=unconfined --security-opt apparmor=unconfined \
    --security-opt systempaths=unconfined \
    --mount "type=volume,source=$name-engine,target=/var/lib/docker,volume-label=$SWARM_LABEL" \
    "${forward[@]}" "$SWARM_NODE_IMAGE" 2>&1); then
    _fail "node $name did not start: $out"
    exit 1
  fi
  if ! wait_until 60 docker exec "$name" docker info; then
    _fail "the engine of node $name does not answer: $(docker logs "$name" 2>&1 | tail -n 10)"
    exit 1
  fi
  if ! out=$(docker exec "$name" docker swarm join --token "$token" "$MANAGER_ADDRESS:2377" 2>&1); then
    _fail "node $name could not join the swarm: $out"
    exit 1
  fi
  if ! wait_until 60 node_ready "$name"; then
    _fail "node $name is not ready in the swarm: $(docker node ls 2>&1)"
    exit 1
  fi
}

# node_ready NODE / node_down NODE: the manager's view of the node's state.
node_state() { docker node inspect -f '{{.Status.State}}' "$1" 2>/dev/null; }
node_ready() { [ "$(node_state "$1")" = ready ]; }
node_down() { [ "$(node_state "$1")" = down ]; }

# node_address NODE: the node container's address on the default bridge.
node_address() { docker inspect -f '{{.NetworkSettings.IPAddress}}' "$1"; }

# The failure report: the stacks' services, their tasks (with errors) and the last log lines.
swarm_report() {
  local stack service
  echo "--- swarm nodes:"
  docker node ls 2>&1
  for stack in "$@"; do
    echo "--- services of stack $stack:"
    docker service ls --filter "name=${stack}_" 2>&1
    for service in $(docker service ls -q --filter "name=${stack}_" 2>/dev/null); do
      echo "--- tasks and logs of $(docker service inspect -f '{{.Spec.Name}}' "$service" 2>/dev/null):"
      docker service ps --no-trunc --format '{{.Name}} {{.Node}} {{.CurrentState}} {{.Error}}' \
        "$service" 2>&1 | head -n 8
      timeout 20 docker service logs --raw --tail 20 "$service" 2>&1
    done
  done
}

# Takes down whatever the scenario's stacks and nodes left, then leaves the swarm it created.
swarm_cleanup() {
  local stack stacks=() dir kind
  trap '' PIPE
  for dir in "${IT_PROJECTS[@]}"; do stacks+=("$(basename "$dir")"); done
  if [ "$SWARM_CREATED" -eq 1 ]; then
    [ "$IT_FAILED" -ne 0 ] && swarm_report "${stacks[@]}"
    for stack in "${stacks[@]}"; do
      docker stack rm "$stack" >/dev/null 2>&1
      docker service ls -q --filter "name=${stack}_" | xargs -r docker service rm >/dev/null 2>&1
      for kind in secret config; do
        docker "$kind" ls -q --filter "name=${stack}_" | xargs -r docker "$kind" rm >/dev/null 2>&1
      done
    done
    docker swarm leave --force >/dev/null 2>&1
  fi
  # Task containers may outlive the swarm for a moment; job containers are never removed by it.
  for stack in "${stacks[@]}"; do
    docker ps -aq --filter "label=com.docker.stack.namespace=$stack" | xargs -r docker rm -f >/dev/null 2>&1
    docker ps -aq --filter "name=^${stack}_" | xargs -r docker rm -f >/dev/null 2>&1
  done
  docker ps -aq --filter "label=$SWARM_LABEL" | xargs -r docker rm -f -v >/dev/null 2>&1
  docker volume ls -q --filter "label=$SWARM_LABEL" | xargs -r docker volume rm -f >/dev/null 2>&1
  # The registry's tags of the images pushed (the images themselves stay under their own names).
  if [ -n "$REGISTRY" ]; then
    docker images --format '{{.Repository}}:{{.Tag}}' | grep -F "$REGISTRY/" | xargs -r docker rmi >/dev/null 2>&1
  fi
  for stack in "${stacks[@]}"; do
    docker network ls -q --filter "name=^${stack}_" | xargs -r docker network rm >/dev/null 2>&1
  done
  if [ "$SWARM_CREATED" -eq 1 ] && [ "$SWARM_GWBRIDGE_EXISTED" -eq 0 ]; then
    # The ingress sandbox's endpoint may outlive the swarm and keep the bridge in use.
    docker network disconnect -f docker_gwbridge gateway_ingress-sbox >/dev/null 2>&1
    docker network rm docker_gwbridge >/dev/null 2>&1
  fi
  if [ "$SWARM_CREATED" -eq 1 ] && [ "$(swarm_state)" != inactive ]; then
    echo "WARNING: the engine is still in the swarm this scenario created ($(swarm_state))"
  fi
  # The tier's own cleanup: project volumes (<stack>_*), the command log, the temporary root.
  it_cleanup
}
trap swarm_cleanup EXIT
