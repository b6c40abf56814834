#!/bin/bash
# The frontend's nginx follows a re-created application or socket server: after
# `docker compose up -d --force-recreate` of the backend (a new container under a new address) the
# site answers through the same frontend container, never restarted, within seconds; the same
# for the socket server.
# shellcheck source=tests/integration/lib.sh
source "$(dirname "$0")/lib.sh"

new_project follows --production
run_orvik "$PROJECT" run
[ "$STATUS" -eq 0 ] || { _fail "orvik run failed: $OUT"; exit 1; }
stack=$(basename "$PROJECT")

# container SERVICE: the id of the service's running container ("" when none).
container() { compose "$PROJECT" ps -q "$1" 2>/dev/null; }
# state SERVICE: the container's id, start time and restart count, which a restart changes.
state() {
  docker inspect -f '{{.Id}} {{.State.StartedAt}} {{.RestartCount}}' "$(container "$1")" 2>/dev/null
}
# address SERVICE: the container's address on the stack's network.
address() {
  docker inspect -f '{{range .NetworkSettings.Networks}}{{.IPAddress}} {{end}}' \
    "$(container "$1")" 2>/dev/null | tr -d ' '
}
network() {
  docker inspect -f '{{range $name, $v := .NetworkSettings.Networks}}{{$name}}{{end}}' \
    "$(container backend)" 2>/dev/null
}
socket_ok() {
  http "/socket.io/?EIO=4&transport=polling" -H 'Cookie: sid=0123abcd'
  [ "$HTTP_STATUS" = 200 ]
}

# The engine may hand a freed address to the next container that asks: a container holding the
# old one, started before the re-creation, makes sure the service comes back under another.
HOLDERS=()
hold_address() {
  HOLDERS+=("$(docker run -d --rm --label "org.orvik.test-holder=$stack" --network "$(network)" \
    --entrypoint sleep orvik-standin/debian:bookworm 600)")
}
remove_holders() {
  [ "${#HOLDERS[@]}" -eq 0 ] || docker rm -f "${HOLDERS[@]}" >/dev/null 2>&1
  HOLDERS=()
}
trap 'remove_holders; it_cleanup' EXIT

# recreate SERVICE: a new container for SERVICE under a new address, as Compose makes it.
recreate() {
  local service=$1 before
  before=$(address "$service")
  compose "$PROJECT" stop "$service" >>"$IT_LOG" 2>&1
  hold_address
  compose "$PROJECT" up -d --force-recreate --no-deps "$service" >>"$IT_LOG" 2>&1 ||
    _fail "compose could not re-create $service"
  if [ -n "$(address "$service")" ] && [ "$(address "$service")" != "$before" ]; then
    _pass
  else
    _fail "$service still at [$(address "$service")], was [$before]"
  fi
}

case_ "the site answers through the frontend"
wait_until 60 http_ok /api/method/ping || _fail "the frontend does not answer: $HTTP_STATUS"
wait_until 60 socket_ok || _fail "the socket server does not answer: $HTTP_STATUS $HTTP_BODY"
frontend_before=$(state frontend)

case_ "a re-created backend is reached through the same frontend"
backend_before=$(container backend)
recreate backend
if [ "$(container backend)" != "$backend_before" ]; then _pass; else _fail "backend not re-created"; fi
wait_until 30 http_ok /api/method/ping ||
  _fail "GET /api/method/ping after the re-creation: $HTTP_STATUS $HTTP_BODY"
expect_eq "$(json_field "$HTTP_BODY" 'v["path"]')" /api/method/ping "path the server saw"
expect_eq "$(state frontend)" "$frontend_before" "frontend id, start time and restarts"

case_ "a re-created socket server is reached through the same frontend"
recreate websocket
wait_until 30 socket_ok || _fail "the socket server after the re-creation: $HTTP_STATUS $HTTP_BODY"
expect_eq "$(json_field "$HTTP_BODY" 'v["user"]')" Administrator "user of the session"
expect_eq "$(state frontend)" "$frontend_before" "frontend id, start time and restarts"

remove_holders
it_done
