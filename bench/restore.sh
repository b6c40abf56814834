#!/usr/bin/env bash
# Restoring a large backup from outside the sites folder: orvik streams it next to the site, bench
# restores it (here a fake that answers at once) and the copy goes away. Compared in one run with
# `cp` of the same file on the same disk. Target: orvik within 1.3x of cp, peak memory flat (the
# same for a 64 MiB and a 1 GiB backup). BACKUP_MIB sets the size (default 1024). Dirty pages are
# written back before every run of either command, or the other one's writes would be timed.
set -euo pipefail
cd "$(dirname "$0")/.."
ORVIK=${ORVIK:-$PWD/build/orvik}
size_mib=${BACKUP_MIB:-1024}
work=$(mktemp -d "${BENCH_DIR:-$PWD/build}/restore-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

project="$work/shop"
mkdir -p "$project/sites/frontend" "$work/bin"
printf '%s\n' company=Bench port=8123 environment=production >"$project/orvik-config.txt"
build/config_tool save "$project" >/dev/null
printf '#!/bin/sh\nexit 0\n' >"$work/bin/bench"
chmod 755 "$work/bin/bench"
head -c "$((size_mib << 20))" /dev/urandom >"$work/backup.sql.gz"
head -c "$((64 << 20))" /dev/urandom >"$work/small.sql.gz"

cd "$project"
export PATH="$work/bin:/usr/bin:/bin"
hyperfine -N --warmup 2 --runs "${RUNS:-10}" --export-json "$work/times.json" \
  --prepare "sh -c 'rm -f $work/copy; sync'" --command-name "cp" "cp $work/backup.sql.gz $work/copy" \
  --prepare "sync" --command-name "orvik restore" "$ORVIK restore $work/backup.sql.gz"

peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
small_kb=$(peak_kb "$ORVIK" restore "$work/small.sql.gz")
large_kb=$(peak_kb "$ORVIK" restore "$work/backup.sql.gz")
echo "peak memory: ${small_kb} KB for 64 MiB, ${large_kb} KB for ${size_mib} MiB"
/usr/bin/python3 - "$work/times.json" <<'PY'
import json, sys
data = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
print(f"orvik restore / cp: {data['orvik restore'] / data['cp']:.2f}x (target <= 1.3x)")
PY
