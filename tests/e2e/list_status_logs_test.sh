# `orvik list`, `orvik status` and `orvik logs` through the real binary against a fake docker: the
# table and JSON forms (the JSON parsed by python), the calls made, a stopped stack, a missing
# docker and a stopped engine, the checks of logs' arguments, and ctrl+c ending a follow.
# shellcheck shell=bash
# shellcheck source=tests/e2e/lib.sh
source "${ORVIK_SOURCE_DIR:?}/tests/e2e/lib.sh"
# shellcheck source=tests/e2e/site_lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/site_lib.sh"

fake_tool docker

# expect_json: OUT is one JSON document.
expect_json() {
  if printf '%s' "$OUT" | python3 -c 'import json,sys; json.load(sys.stdin)' 2>/dev/null; then
    _pass
  else
    _fail "stdout is not JSON:"$'\n'"$OUT"
  fi
}
# json_query EXPR: python's value of EXPR for the document in OUT (named d).
json_query() {
  printf '%s' "$OUT" | python3 -c "import json,sys; d=json.load(sys.stdin); print(($1))"
}

# ---- list ---------------------------------------------------------------------------------

case_ "list with no registry: a hint, or an empty array"
cd "$E2E_ROOT" || exit 1
run_orvik list
expect_status 0
expect_out "No projects yet: create one with 'orvik new <name>'."
run_orvik list --json
expect_status 0
expect_out "[]"
expect_log ""

case_ "list of two projects, as a table and as JSON"
mkdir -p "$XDG_CONFIG_HOME/orvik-manager"
cat >"$XDG_CONFIG_HOME/orvik-manager/projects.json" <<'JSON'
{"projects": [
  {"name": "acme", "path": "/home/dev/acme", "host_name": "http://acme.local:8123", "port": 8123,
   "apps": ["hrms", "crm"], "created": "2024-05-01T09:30:00.5+02:00"},
  {"name": "old", "path": "/srv/old", "host_name": "", "domain": "old.example.com", "port": 8080,
   "apps": null, "created": "2023-01-02T03:04:05Z"}
]}
JSON
run_orvik list
expect_status 0
expect_out "NAME  URL                     FOLDER          CREATED
acme  http://acme.local:8123  /home/dev/acme  2024-05-01 09:30:00
old   old.example.com         /srv/old        2023-01-02 03:04:05"
run_orvik list --json
expect_status 0
expect_json
expect_eq "$(json_query '[(p["name"], p["url"], p["path"], p["port"], p["apps"], p["created"]) for p in d]')" \
  "[('acme', 'http://acme.local:8123', '/home/dev/acme', 8123, ['hrms', 'crm'], '2024-05-01T09:30:00.5+02:00'), ('old', 'old.example.com', '/srv/old', 8080, [], '2023-01-02T03:04:05Z')]"

case_ "list with a damaged registry: the reason, nothing else"
printf '{' >"$XDG_CONFIG_HOME/orvik-manager/projects.json"
run_orvik list --json
expect_status 1
expect_out ""
expect_err_has "Error: failed to read the projects registry: "

# ---- status -------------------------------------------------------------------------------

P="$E2E_ROOT/acme"
make_project "$P"
cd "$P" || exit 1
PS="ps -a --filter label=com.docker.compose.project=acme --format {{json .}}"
# ps_line SERVICE STATE STATUS [PORTS]: one line of docker ps --format '{{json .}}'.
ps_line() {
  printf '{"ID":"id-%s","Labels":"com.docker.compose.project=acme,com.docker.compose.service=%s,com.docker.compose.version=2.29.1","Names":"acme-%s-1","Ports":"%s","State":"%s","Status":"%s"}\\n' \
    "$1" "$1" "$1" "${4:-}" "$2" "$3"
}

case_ "status outside a project"
cd "$E2E_ROOT" && run_orvik status
expect_status 1
expect_err "Error: no configuration found: file does not exist"
expect_log ""
cd "$P" || exit 1

case_ "status of a stopped stack: every service of compose.yml, not running"
run_orvik status
expect_status 0
expect_out "Project: acme
URL:     http://acme.local:8123
Site:    not initialised (run 'orvik run' to set it up)

SERVICE       STATE        HEALTH  PORTS
backend       not running  -
configurator  not running  -
frontend      not running  -
mariadb       not running  -
queue-long    not running  -
queue-short   not running  -
redis         not running  -
scheduler     not running  -
websocket     not running  -"
expect_log "$(entry docker @/acme "$PS")"

case_ "status of a running stack, as a table and as JSON"
reset_log
touch .site-initialized
lines=""
for service in backend mariadb queue-long queue-short redis scheduler websocket; do
  lines+=$(ps_line "$service" running "Up 2 minutes (healthy)")
done
lines+=$(ps_line configurator exited "Exited (0) 3 minutes ago")
lines+=$(ps_line frontend running "Up 2 minutes" "0.0.0.0:8123->8080/tcp, :::8123->8080/tcp")
rule docker "$PS" 0 "$lines"
run_orvik status
expect_status 0
expect_out "Project: acme
URL:     http://acme.local:8123
Site:    initialised

SERVICE       STATE       HEALTH   PORTS
backend       running     healthy
configurator  exited (0)  -
frontend      running     -        8123->8080/tcp
mariadb       running     healthy
queue-long    running     healthy
queue-short   running     healthy
redis         running     healthy
scheduler     running     healthy
websocket     running     healthy"
run_orvik status --json
expect_status 0
expect_json
expect_eq "$(json_query 'd["project"], d["url"], d["site_initialized"]')" "('acme', 'http://acme.local:8123', True)"
expect_eq "$(json_query '[(s["name"], s["state"], s["health"], s["ports"]) for s in d["services"] if s["name"] in ("frontend", "configurator", "redis")]')" \
  "[('configurator', 'exited', '', []), ('frontend', 'running', '', ['8123->8080/tcp']), ('redis', 'running', 'healthy', [])]"

case_ "status with the Docker engine down: an error and a hint"
reset_log
rule docker "$PS" 1 "" "Cannot connect to the Docker daemon at unix:///var/run/docker.sock. Is the docker daemon running?\n"
run_orvik status --json
expect_status 1
expect_out ""
expect_err "Error: cannot reach the Docker engine (is it running? start it, then try again): Cannot connect to the Docker daemon at unix:///var/run/docker.sock. Is the docker daemon running?: exit status 1"

case_ "status without docker"
mv "$FAKE_BIN/docker" "$E2E_ROOT/docker.away"
run_orvik status
expect_status 1
expect_err "Error: docker not found in PATH (install Docker, then try again)"
mv "$E2E_ROOT/docker.away" "$FAKE_BIN/docker"

# ---- logs ---------------------------------------------------------------------------------

case_ "logs: the whole stack, then followed services with a tail"
reset_log
rule docker "compose logs*" 0 "backend-1  | started\n"
run_orvik logs
expect_status 0
expect_out "backend-1  | started"
run_orvik logs -f --tail 50 backend queue-long
expect_status 0
run_orvik logs --follow --tail=0 frontend
expect_status 0
expect_log "$(entry docker @/acme "compose logs"
  entry docker @/acme "compose logs --follow --tail 50 backend queue-long"
  entry docker @/acme "compose logs --follow --tail 0 frontend")"

case_ "logs: bad tails and unknown services are refused before docker runs"
reset_log
for tail in -1 abc 1.5 ""; do
  run_orvik logs --tail="$tail"
  expect_status 1
  expect_err "Error: invalid --tail value \"$tail\": want a whole number of lines, 0 or more"
done
run_orvik logs backend nginx
expect_status 1
expect_err "Error: unknown service \"nginx\" (services of this project: backend, configurator, frontend, mariadb, queue-long, queue-short, redis, scheduler, websocket)"
expect_log ""

case_ "logs: docker fails"
reset_log
rule docker "compose logs*" 1 "" "no such service\n"
run_orvik logs
expect_status 1
expect_err "no such service
Error: docker compose logs failed: exit status 1"

case_ "logs -f ended with ctrl+c: no message, the interrupt's status"
reset_log
SIGNALS="$E2E_ROOT/signals"
: >"$SIGNALS"
cat >"$FAKE_BIN/docker" <<SCRIPT
#!/bin/bash
trap 'echo INT >>"$SIGNALS"; kill "\$sleeper"; exit 130' INT
echo "backend-1  | following"
sleep 30 &
sleeper=\$!
echo started >>"$SIGNALS"
wait
SCRIPT
chmod 755 "$FAKE_BIN/docker"
# Job control: a background job that keeps SIGINT as it is, as a command at a prompt has it.
set -m
"$ORVIK" logs -f </dev/null >"$E2E_ROOT/.out" 2>"$E2E_ROOT/.err" &
pid=$!
set +m
for _ in $(seq 200); do
  [ -s "$SIGNALS" ] && break
  sleep 0.05
done
kill -INT "$pid"
wait "$pid"
STATUS=$?
OUT=$(cat "$E2E_ROOT/.out")
ERR=$(cat "$E2E_ROOT/.err")
expect_status 130
expect_err ""
expect_out "backend-1  | following"
expect_eq "$(cat "$SIGNALS")" "started
INT"

cd "$E2E_ROOT" || exit 1
e2e_done
