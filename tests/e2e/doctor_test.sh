# `orvik doctor` through the real binary: a fake docker standing for a healthy running stack and a
# local HTTP server standing for its frontend give every check a pass and status 0; a database
# that refuses the root password gives status 1 and the hint; the JSON form parses and holds the
# same verdicts; the password never reaches an argv or the output.
# shellcheck shell=bash
# shellcheck source=tests/e2e/lib.sh
source "${ORVIK_SOURCE_DIR:?}/tests/e2e/lib.sh"
# shellcheck source=tests/e2e/site_lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/site_lib.sh"

fake_tool docker

# The frontend: ping answers 200; /socket.io/ is answered too (a 404 from the file server).
start_http_server --status '/api/method/ping=200'

P="$E2E_ROOT/acme"
mkdir -p "$P"
printf 'company=Acme\nport=%s\nenvironment=production\nhost_name=http://acme.local\n' "$PORT" \
  >"$P/orvik-config.txt"
printf 'admin_password=start-pass\ndb_password=dbpass01\ndb_root_password=rootpass01\n' \
  >>"$P/orvik-config.txt"
"$CONFIG_TOOL" save "$P" >/dev/null || { echo "config_tool could not save $P"; exit 1; }
"$ORVIK_BUILD_DIR/embedded_tool" context "$P" || exit 1
printf 1 >"$P/.site-initialized"
mkdir -p "$E2E_ROOT/docker-root"

# The services compose.yml declares, each with a running container (the configurator done); the
# frontend publishes the configured port.
services=$(sed -n '/^services:/,/^[a-z]/s/^    \([a-z][a-z0-9_-]*\):$/\1/p' "$P/compose.yml")
ids="" inspect=""
for s in $services; do
  state=running ports='{}'
  [ "$s" = configurator ] && state=exited
  [ "$s" = frontend ] && ports="{\"8080/tcp\":[{\"HostIp\":\"0.0.0.0\",\"HostPort\":\"$PORT\"}]}"
  ids+="id-$s\\n"
  inspect+="id-$s\\t$s\\t\\t$state\\t0\\t0\\t$ports\\n"
done
healthy_rules() {
  rule docker "compose version" 0 'Docker Compose version v2.29.1\n'
  rule docker "info *" 0 "27.3.1\\t$E2E_ROOT/docker-root\\n"
  rule docker "ps -a -q --filter label=com.docker.compose.project=acme" 0 "$ids"
  rule docker "inspect *" 0 "$inspect"
  rule docker "compose exec -T -e MYSQL_PWD backend mariadb-admin ping *" 0 'mysqld is alive\n'
  rule docker "compose exec -T backend cat sites/frontend/site_config.json" 0 '{"db_name": "_5e1f"}'
}
cd "$P" || exit 1

case_ "a healthy stack: every check passes, status 0"
reset_log
healthy_rules
run_orvik doctor
expect_status 0
for id in docker compose engine config compose_file build_context port project_name stack \
  database site scheduler http socketio; do
  expect_out_has "✓ $id: "
done
expect_out_has "· apps_folder: skipped (not the development layout)"
expect_out_has "· github: skipped (only with --online)"
expect_out_lacks "✗"
expect_out_has "✓ port: port $PORT is served by this project's frontend"
expect_out_has "✓ http: /api/method/ping answers 200"
# The password went to the probe through its environment alone.
expect_log_has "compose exec -T -e MYSQL_PWD backend mariadb-admin ping -h mariadb -u root"
expect_log_lacks "rootpass01"
expect_out_lacks "rootpass01"

case_ "the database refuses the password: status 1 and what to do"
reset_log
rule docker "compose exec -T -e MYSQL_PWD backend mariadb-admin ping *" 1 '' \
  "mariadb-admin: connect to server at 'mariadb' failed\nerror: 'Access denied for user 'root'@'172.18.0.5' (using password: YES)'\n"
healthy_rules
run_orvik doctor
expect_status 1
expect_out_has "✗ database: MariaDB refuses the configured root password"
expect_out_has "    → put the password the database volume was made with in orvik-config.yaml"
expect_out_has "run \`orvik run\` and accept recreating the database volume"
expect_out_has ", 1 failure, "

case_ "--json: one document with the same verdicts"
run_orvik doctor --json
expect_status 1
if printf '%s' "$OUT" | python3 -c 'import json,sys; json.load(sys.stdin)' 2>/dev/null; then
  _pass
else
  _fail "stdout is not JSON:"$'\n'"$OUT"
fi
expect_eq "$(printf '%s' "$OUT" | python3 -c '
import json, sys
d = json.load(sys.stdin)
print(d["project"], " ".join(c["id"] + "=" + c["status"] for c in d["checks"] if c["status"] != "ok"))')" \
  "acme apps_folder=skipped database=failure github=skipped"
expect_out_lacks "rootpass01"

case_ "outside a project: the configuration fails, the project's checks are skipped"
reset_log
healthy_rules
cd "$E2E_ROOT" || exit 1
run_orvik doctor
expect_status 1
expect_out_has "✗ config: no configuration (orvik-config.yaml) in this folder"
expect_out_has "· stack: skipped (the configuration is not usable)"
expect_log_lacks "ps -a"

case_ "no docker: every check of the engine and the stack is skipped"
rm -f "$FAKE_BIN/docker"
cd "$P" || exit 1
run_orvik doctor
expect_status 1
expect_out_has "✗ docker: docker not found in PATH"
for id in compose engine stack database site scheduler http socketio; do
  expect_out_has "· $id: skipped (docker is not installed)"
done
expect_out_has "✓ config: "

e2e_done
