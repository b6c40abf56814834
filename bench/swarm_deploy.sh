#!/usr/bin/env bash
# `orvik swarm deploy` of a deployed, unchanged, provisioned project: orvik's own time beyond the
# docker calls it makes. The docker here is a fake that answers at once as a one-node swarm with
# the stack running would, so the difference between `orvik swarm deploy` and the same docker
# calls run one after another by a script is what orvik itself costs. Target: under 0.3 s.
set -euo pipefail
cd "$(dirname "$0")/.."
ORVIK=${ORVIK:-$PWD/build/orvik}
# shellcheck source=bench/calls_lib.sh
source bench/calls_lib.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

answers="$work/answers"
mkdir -p "$answers"
printf 'active\ttrue\n' >"$answers/info"
printf 'id-m\tm\tReady\tActive\tLeader\n' >"$answers/node-ls"
printf 'id-m\n' >"$answers/node-ids"
: >"$answers/services"
: >"$answers/tasks"
for s in backend frontend websocket queue-short queue-long scheduler configurator mariadb redis; do
  if [ "$s" = configurator ]; then
    printf 'id-%s\tshop_%s\t0/1\n' "$s" "$s" >>"$answers/services"
    printf 'shop_%s.1\tm\tComplete\tComplete 1 minute ago\t\n' "$s" >>"$answers/tasks"
  else
    printf 'id-%s\tshop_%s\t1/1\n' "$s" "$s" >>"$answers/services"
    printf 'shop_%s.1\tm\tRunning\tRunning 1 minute ago\t\n' "$s" >>"$answers/tasks"
  fi
done

bin="$work/bin"
mkdir -p "$bin"
cat >"$bin/docker" <<SCRIPT
#!/bin/bash
$DOCKER_CALL_LOGGER
case "\$1 \$2" in
  "info --format") exec /bin/cat "$answers/info" ;;
  "node ls")
    if [ "\$3" = -q ]; then exec /bin/cat "$answers/node-ids"; fi
    exec /bin/cat "$answers/node-ls" ;;
  "stack services") exec /bin/cat "$answers/services" ;;
  "stack ps") exec /bin/cat "$answers/tasks" ;;
esac
exit 0
SCRIPT
chmod 755 "$bin/docker"

bench_project "$work" "$bin"
printf 'shop\n' >"$project/.swarm-site-initialized"

cd "$project"
"${run_env[@]}" FAKE_DOCKER_LOG="$work/calls.log" "$ORVIK" swarm deploy >"$work/run.out" 2>&1 || {
  cat "$work/run.out"
  exit 1
}
grep -q 'skipping provisioning' "$work/run.out" || {
  echo "the deploy did not skip provisioning:"
  cat "$work/run.out"
  exit 1
}
compare_with_calls "$work" "$bin" "orvik swarm deploy" "an unchanged deploy" 300 30 \
  "$ORVIK" swarm deploy
