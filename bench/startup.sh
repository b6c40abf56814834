#!/usr/bin/env bash
# Start-up cost of orvik against a floor (a C program printing one line) and against
# `docker --version` (a Go CLI of the same ecosystem), measured in one run so the figures compare.
# Targets: median of `orvik --version` within 1.5x of the floor and at most 1/8 of docker's; peak
# memory within 1 MB of the floor's; `orvik verify` on a 20-app project within 2x of the floor.
set -euo pipefail
cd "$(dirname "$0")/.."
ORVIK=${ORVIK:-$PWD/build/orvik}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '#include <stdio.h>\nint main(void){puts("Version \\"1.3.1\\"");return 0;}\n' >"$work/floor.c"
cc -O2 -o "$work/floor" "$work/floor.c"

# A project with 20 apps, saved through the tool's own writer.
project="$work/shop"
mkdir -p "$project"
{
  echo "company=Bench Co"; echo "port=8123"; echo "environment=production"
  for i in $(seq 1 20); do echo "apps=app_$i"; done
} >"$project/orvik-config.txt"
if [ -x build/config_tool ]; then build/config_tool save "$project" >/dev/null; fi

docker_cmd=()
if command -v docker >/dev/null 2>&1 && docker --version >/dev/null 2>&1; then
  docker_cmd=(--command-name "docker --version" "docker --version")
fi
hyperfine -N --warmup 20 --runs 300 --export-json "$work/times.json" \
  --command-name floor "$work/floor" \
  --command-name "orvik --version" "$ORVIK --version" \
  --command-name "orvik verify (20 apps)" "$ORVIK verify $project" \
  "${docker_cmd[@]}"

# Peak resident memory in KB, the median of 21 runs: a single run varies by a few hundred KB.
peak_kb() {
  for _ in $(seq 21); do /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; done | sort -n | sed -n 11p
}
floor_kb=$(peak_kb "$work/floor")
orvik_kb=$(peak_kb "$ORVIK" --version)
echo "peak memory: floor ${floor_kb} KB, orvik --version ${orvik_kb} KB"

/usr/bin/python3 - "$work/times.json" "$floor_kb" "$orvik_kb" <<'PY'
import json, sys
data = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
floor, orvik = data["floor"], data["orvik --version"]
verify = data["orvik verify (20 apps)"]
print(f"orvik --version / floor: {orvik / floor:.2f}x (target <= 1.5x)")
print(f"orvik verify / floor:    {verify / floor:.2f}x (target <= 2x)")
if "docker --version" in data:
    print(f"orvik --version / docker --version: {orvik / data['docker --version']:.3f} (target <= 0.125)")
print(f"peak memory over floor: {int(sys.argv[3]) - int(sys.argv[2])} KB (target <= 1024 KB)")
PY
