#!/bin/bash
# `orvik doctor` on a real running production stack: every check passes; then, one after the
# other, real faults are made and each is reported with its hint: a port another process holds
# (a second project folder pointed at it), the database container stopped, a wrong root password
# in the configuration, an apps folder the image's user cannot write (the configuration switched
# to the development layout over a read-only folder: the check reads the folder alone, so no
# second, development stack is needed), a stale build context, a service crashing again and again
# under its restart policy. `--json` holds the verdicts the text shows.
# shellcheck source=tests/integration/lib.sh
source "$(dirname "$0")/lib.sh"

new_project doctor --production
run_orvik "$PROJECT" run
[ "$STATUS" -eq 0 ] || { _fail "orvik run failed: $OUT"; exit 1; }
CONFIG="$PROJECT/orvik-config.yaml"
cp "$CONFIG" "$IT_ROOT/config.saved"

# verdicts: "id=mark" for every check line of the text in OUT.
verdicts() { sed -n 's/^\([✓!✗·]\) \([a-z_]*\): .*/\2=\1/p' <<<"$OUT" | tr '\n' ' '; }
# json_verdicts: the same from the JSON in OUT.
json_verdicts() {
  python3 -c '
import json, sys
marks = {"ok": "✓", "warning": "!", "failure": "✗", "skipped": "·"}
print(" ".join(c["id"] + "=" + marks[c["status"]] for c in json.load(sys.stdin)["checks"]), end=" ")' \
    <<<"$OUT"
}
# check_line ID: the text's line of that check and the hint under it.
check_line() { grep -A1 -E "^[✓!✗·] $1: " <<<"$OUT"; }

case_ "a healthy running stack passes every check"
run_orvik "$PROJECT" doctor
expect_status 0
for id in docker compose engine config compose_file build_context port project_name stack \
  database site scheduler http socketio; do
  expect_has "$(check_line "$id")" "✓ $id: " "$id"
done
expect_out_has "· apps_folder: skipped (not the development layout)"
expect_out_has "✓ port: port $PORT is served by this project's frontend"
expect_out_lacks "✗"
expect_out_lacks "$(config_value db_root_password)"
text=$(verdicts)
run_orvik "$PROJECT" doctor --json
expect_status 0
expect_eq "$(json_verdicts)" "$text" "verdicts of --json"

case_ "a port another process holds"
listen_port=$(free_port)
python3 -c 'import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(); time.sleep(600)' \
  "$listen_port" &
listener=$!
wait_until 10 python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1)' "$listen_port"
other="$IT_ROOT/$(it_unique_name portclash)"
mkdir -p "$other"
sed "s/^port: .*/port: $listen_port/" "$CONFIG" >"$other/orvik-config.yaml"
run_orvik "$other" doctor
expect_status 1
expect_has "$(check_line port)" "✗ port: port $listen_port is in use by another program" "port"
expect_has "$(check_line port)" "set another port in orvik-config.yaml" "port hint"
kill "$listener" 2>/dev/null
wait "$listener" 2>/dev/null

case_ "the database container stopped"
compose "$PROJECT" stop mariadb >/dev/null 2>&1
run_orvik "$PROJECT" doctor
expect_status 1
expect_has "$(check_line stack)" "✗ stack: not running: mariadb" "stack"
expect_has "$(check_line stack)" "run \`orvik run\`" "stack hint"
expect_out_has "· database: skipped (mariadb is not running)"
compose "$PROJECT" start mariadb >/dev/null 2>&1
database_answers() {
  run_orvik "$PROJECT" doctor
  [[ "$OUT" == *"✓ database: "* ]]
}
if wait_until 120 database_answers; then _pass; else _fail "the database did not come back: $OUT"; fi

case_ "a wrong root password in the configuration"
sed -i 's/^db_root_password: .*/db_root_password: not-the-password/' "$CONFIG"
run_orvik "$PROJECT" doctor
expect_status 1
expect_has "$(check_line database)" "✗ database: MariaDB refuses the configured root password" \
  "database"
expect_has "$(check_line database)" "run \`orvik run\` and accept recreating the database volume" \
  "database hint"
expect_out_lacks "not-the-password"
text=$(verdicts)
run_orvik "$PROJECT" doctor --json
expect_status 1
expect_eq "$(json_verdicts)" "$text" "verdicts of --json"
expect_out_lacks "not-the-password"
cp "$IT_ROOT/config.saved" "$CONFIG"

case_ "an apps folder the image's user cannot write"
sed -i 's/^environment: .*/environment: local/' "$CONFIG"
mkdir -p "$PROJECT/apps"
chmod 0555 "$PROJECT/apps"
run_orvik "$PROJECT" doctor
expect_has "$(check_line apps_folder)" "✗ apps_folder: the apps folder is not writable by the image's user (uid 1000)" \
  "apps_folder"
expect_has "$(check_line apps_folder)" "chown -R 1000:1000 apps" "apps_folder hint"
chmod 0755 "$PROJECT/apps"
rmdir "$PROJECT/apps"
cp "$IT_ROOT/config.saved" "$CONFIG"

case_ "a stale build context"
cp "$PROJECT/Dockerfile" "$IT_ROOT/Dockerfile.saved"
echo "# changed by hand" >>"$PROJECT/Dockerfile"
run_orvik "$PROJECT" doctor
expect_status 0
expect_has "$(check_line build_context)" "! build_context: the build context differs from this orvik's: Dockerfile" \
  "build_context"
expect_has "$(check_line build_context)" "run \`orvik run\`" "build_context hint"
cp "$IT_ROOT/Dockerfile.saved" "$PROJECT/Dockerfile"
run_orvik "$PROJECT" doctor
expect_status 0
expect_out_has "✓ build_context: "

# Last: the restarts it counts stay on the container.
case_ "a service restarting in a loop"
scheduler=$(compose "$PROJECT" ps -q scheduler)
# came_back PID: the scheduler runs again, under another process than PID (while docker waits
# to restart it, it reads as running and restarting, with no process).
came_back() {
  local running restarting now
  read -r running restarting now < <(docker inspect \
    -f '{{.State.Running}} {{.State.Restarting}} {{.State.Pid}}' "$scheduler")
  [ "$running" = true ] && [ "$restarting" = false ] && [ "${now:-0}" -gt 0 ] && [ "$now" != "$1" ]
}
for _ in 1 2 3 4 5; do
  # Killed from outside, as a crash: a stop asked of docker would not be restarted. Only ever a
  # real process: a kill of 0 would end this scenario's own process group.
  pid=$(docker inspect -f '{{.State.Pid}}' "$scheduler" 2>/dev/null)
  if ! [ "${pid:-0}" -gt 0 ] 2>/dev/null; then
    _fail "the scheduler has no process to kill ([$pid])"
    break
  fi
  kill -9 "$pid"
  wait_until 60 came_back "$pid" || { _fail "the scheduler did not come back after a crash"; break; }
done
run_orvik "$PROJECT" doctor
expect_status 1
expect_has "$(check_line stack)" "✗ stack: scheduler is restarting in a loop (5 restarts)" "stack"
expect_has "$(check_line stack)" "see \`orvik logs scheduler\`" "stack hint"
run_orvik "$PROJECT" doctor --json
expect_status 1
expect_has "$(json_verdicts)" "stack=✗" "verdicts of --json"

it_done
