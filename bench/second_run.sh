#!/usr/bin/env bash
# A second `orvik run` on a provisioned production project: orvik's own time beyond the docker
# calls it makes. The docker here is a fake that answers at once (its backend `cat` serves the
# framework's files, already patched, from a folder standing for the container), so the
# difference between `orvik run` and the same docker calls run one after another by a script
# is what orvik itself costs. Target: under 0.5 s.
set -euo pipefail
cd "$(dirname "$0")/.."
ORVIK=${ORVIK:-$PWD/build/orvik}
# shellcheck source=bench/calls_lib.sh
source bench/calls_lib.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The container's bench folder, with the three files in the form a first run leaves them.
container="$work/container"
frappe="$container/frappe-bench/apps/frappe/frappe"
mkdir -p "$frappe/desk/page/setup_wizard" "$frappe/public/js/frappe"
{
  echo 'frappe.setup.slides_settings = [{'
  echo '  let session_language = frappe.wizard.values.language || frappe.setup.utils.get_language_name_from_code(frappe.boot.lang) || "Vietnamese";'
  for i in $(seq 400); do echo "  // line $i of the wizard"; done
} >"$frappe/desk/page/setup_wizard/setup_wizard.js"
{
  echo 'scheduler_events = {"daily_long": ['
  echo '  # "frappe.utils.change_log.check_for_update",'
  for i in $(seq 400); do echo "  \"frappe.tasks.job_$i\","; done
  echo ']}'
} >"$frappe/hooks.py"
{
  echo '// this.show_update_available();'
  for i in $(seq 400); do echo "// line $i of the desk"; done
} >"$frappe/public/js/frappe/desk.js"

# The fake docker: the backend's cat reads below the container folder, everything else
# succeeds silently. With FAKE_DOCKER_LOG set it also records each call (working directory,
# then the arguments, shell-quoted), once, to build the comparison script.
bin="$work/bin"
mkdir -p "$bin"
cat >"$bin/docker" <<SCRIPT
#!/bin/bash
$DOCKER_CALL_LOGGER
case "\$*" in
  "compose exec -T backend cat /home/frappe/"*) exec /bin/cat "$container/\${6#/home/frappe/}" ;;
esac
exit 0
SCRIPT
chmod 755 "$bin/docker"

# A provisioned production project; only the fake docker on the tool's PATH.
bench_project "$work" "$bin"
printf 1 >"$project/.site-initialized"

# One run to check that it succeeds, writes nothing back and to record the docker calls.
cd "$project"
"${run_env[@]}" FAKE_DOCKER_LOG="$work/calls.log" "$ORVIK" run >"$work/run.out" 2>&1 || {
  cat "$work/run.out"
  exit 1
}
if [ -s "$work/run.out" ]; then
  echo "second run printed something (expected nothing):"
  cat "$work/run.out"
  exit 1
fi
compare_with_calls "$work" "$bin" "orvik run" "a second run" 500 50 "$ORVIK" run
