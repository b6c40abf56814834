#!/usr/bin/env bash
# `orvik doctor` on a healthy project: orvik's own time beyond the docker calls it waits for. The
# docker here is a fake that answers at once (a running stack, a database that accepts the
# password, a site), and a local HTTP server stands for the frontend. Doctor runs independent
# checks at the same time, so what it waits for is its longest chain of docker calls (Compose and
# the engine side by side, then the containers listed, inspected, then the database probe and
# the site's file side by side): that chain, run by a script with the same fake, is subtracted.
# Its two HTTP requests stay in doctor's share. Target: under 50 ms.
set -euo pipefail
cd "$(dirname "$0")/.."
ORVIK=${ORVIK:-$PWD/build/orvik}
HYPERFINE=$(command -v hyperfine)
work=$(mktemp -d)
server_pid=""
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT

# The frontend: ping answers 200, /socket.io/ a 404 from the file server (an answer all the same).
/usr/bin/python3 tests/support/http_server.py --root "$work" --status '/api/method/ping=200' \
  --lifetime 600 >"$work/port" 2>"$work/server.err" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(head -n 1 "$work/port")
[ -n "$port" ] || { echo "the HTTP server did not start"; cat "$work/server.err"; exit 1; }

# A provisioned production project on that port.
project="$work/shop"
mkdir -p "$project" "$work/home" "$work/docker-root"
printf '%s\n' "company=Bench Co" "port=$port" "environment=production" "db_root_password=rootpw" \
  "db_password=dbpw" "admin_password=adminpw" >"$project/orvik-config.txt"
build/config_tool save "$project" >/dev/null
build/embedded_tool context "$project"
printf 1 >"$project/.site-initialized"

# The fake docker's answers: every service of compose.yml running, the frontend on the port.
services=$(sed -n '/^services:/,/^[a-z]/s/^    \([a-z][a-z0-9_-]*\):$/\1/p' "$project/compose.yml")
: >"$work/ids"
: >"$work/inspect"
for s in $services; do
  state=running ports='{}'
  [ "$s" = configurator ] && state=exited
  [ "$s" = frontend ] && ports="{\"8080/tcp\":[{\"HostIp\":\"0.0.0.0\",\"HostPort\":\"$port\"}]}"
  echo "id-$s" >>"$work/ids"
  printf 'id-%s\t%s\t\t%s\t0\t0\t%s\n' "$s" "$s" "$state" "$ports" >>"$work/inspect"
done
bin="$work/bin"
mkdir -p "$bin"
cat >"$bin/docker" <<SCRIPT
#!/bin/bash
case "\$*" in
  "compose version") echo "Docker Compose version v2.29.1" ;;
  "info "*) printf '27.3.1\t%s\n' "$work/docker-root" ;;
  "ps -a -q "*) exec /bin/cat "$work/ids" ;;
  "inspect "*) exec /bin/cat "$work/inspect" ;;
  *"mariadb-admin ping"*) echo "mysqld is alive" ;;
  *"cat sites/frontend/site_config.json") echo '{"db_name": "_5e1f"}' ;;
esac
exit 0
SCRIPT
chmod 755 "$bin/docker"

# The longest chain doctor waits for, with the same fake.
inspect_format='{{.Id}}'
cat >"$work/chain.sh" <<SCRIPT
#!/bin/bash
cd "$project"
docker compose version >/dev/null & docker info --format x >/dev/null; wait
docker ps -a -q --filter label=com.docker.compose.project=shop >/dev/null
docker inspect --format '$inspect_format' $(tr '\n' ' ' <"$work/ids") >/dev/null
docker compose exec -T -e MYSQL_PWD backend mariadb-admin ping -h mariadb -u root >/dev/null &
docker compose exec -T backend cat sites/frontend/site_config.json >/dev/null; wait
SCRIPT
chmod 755 "$work/chain.sh"

run_env=(env -i "HOME=$work/home" "XDG_CONFIG_HOME=$work/home/.config" "PATH=$bin" "TMPDIR=$work")
cd "$project"
"${run_env[@]}" "$ORVIK" doctor >"$work/doctor.out" 2>&1 || {
  echo "doctor did not pass on the healthy project:"
  cat "$work/doctor.out"
  exit 1
}
if grep -q '^[!✗]' "$work/doctor.out"; then
  echo "doctor found something on the healthy project:"
  cat "$work/doctor.out"
  exit 1
fi

"${run_env[@]}" "$HYPERFINE" -N --warmup 5 --runs 50 --export-json "$work/times.json" \
  --command-name "orvik doctor" "$ORVIK doctor" \
  --command-name "its longest chain of docker calls" "$work/chain.sh"

/usr/bin/python3 - "$work/times.json" <<'PY'
import json, sys
data = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
doctor, chain = data["orvik doctor"], data["its longest chain of docker calls"]
own = doctor["median"] - chain["median"]
print(f"orvik doctor median {doctor['median'] * 1000:.1f} ms, its longest chain of docker calls "
      f"{chain['median'] * 1000:.1f} ms")
print(f"doctor's own time on a healthy project: {own * 1000:.1f} ms (target < 50 ms)")
PY
