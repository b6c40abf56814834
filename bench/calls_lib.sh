# shellcheck shell=bash
# Shared by the benchmarks that set orvik against the docker calls it makes: a fake docker that
# logs each call (working directory, then the arguments, shell-quoted) when FAKE_DOCKER_LOG is
# set, and the comparison of orvik with a script that makes the same calls one after another.

# The lines a fake docker script starts with, to record its calls (kept literal: they expand
# when the fake runs).
# shellcheck disable=SC2016,SC2034
DOCKER_CALL_LOGGER='if [ -n "${FAKE_DOCKER_LOG:-}" ]; then
  { printf '"'"'cd %q &&'"'"' "$PWD"; printf '"'"' %q'"'"' "$0" "$@"; printf '"'"'\n'"'"'; } >>"$FAKE_DOCKER_LOG"
fi'

# bench_project WORK BIN: a production project with fixed passwords in WORK/shop, saved as the
# tool saves one, and run_env: an empty environment with a private HOME and only BIN on PATH.
bench_project() {
  project="$1/shop"
  mkdir -p "$project" "$1/home"
  printf '%s\n' "company=Bench Co" "port=8123" "environment=production" \
    "db_root_password=rootpw" "db_password=dbpw" "admin_password=adminpw" \
    >"$project/orvik-config.txt"
  if [ -x build/config_tool ]; then build/config_tool save "$project" >/dev/null; fi
  run_env=(env -i "HOME=$1/home" "PATH=$2" "TMPDIR=$1")
}

# compare_with_calls WORK BIN LABEL WHAT TARGET_MS RUNS COMMAND...: WORK/calls.log holds the calls
# of one run of COMMAND (made with FAKE_DOCKER_LOG); prints them, times COMMAND against them with
# hyperfine (under the run_env array the caller sets) and prints orvik's own time for WHAT.
compare_with_calls() {
  local work=$1 bin=$2 label=$3 what=$4 target=$5 runs=$6
  shift 6
  { echo '#!/bin/bash'; echo 'set -e'; cat "$work/calls.log"; } >"$work/calls.sh"
  chmod 755 "$work/calls.sh"
  echo "docker calls of $what ($(wc -l <"$work/calls.log")):"
  sed "s|$bin/docker|docker|; s|^cd [^&]*&& ||" "$work/calls.log" | sed 's/^/  /'
  # shellcheck disable=SC2154 # run_env is the caller's
  "${run_env[@]}" "$(command -v hyperfine)" -N --warmup 3 --runs "$runs" \
    --export-json "$work/times.json" \
    --command-name "$label" "$*" \
    --command-name "the same docker calls" "$work/calls.sh"
  /usr/bin/python3 - "$work/times.json" "$label" "$what" "$target" <<'PY'
import json, sys
path, label, what, target = sys.argv[1:]
data = {r["command"]: r for r in json.load(open(path))["results"]}
run, calls = data[label], data["the same docker calls"]
own = run["median"] - calls["median"]
print(f"{label} median {run['median'] * 1000:.1f} ms, the docker calls alone "
      f"{calls['median'] * 1000:.1f} ms")
print(f"orvik's own time on {what}: {own * 1000:.1f} ms (target < {target} ms)")
PY
}
