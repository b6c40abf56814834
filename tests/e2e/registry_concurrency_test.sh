#!/bin/bash
# Many orvik processes registering projects at the same moment must not lose an entry.
# shellcheck source=tests/e2e/lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/lib.sh"

TOOL="$ORVIK_BUILD_DIR/registry_tool"
REGISTRY="$XDG_CONFIG_HOME/orvik-manager/projects.json"
COUNT=20

case_ "20 concurrent registrations"
"$TOOL" register seed "$E2E_ROOT/seed" >/dev/null 2>&1
pids=()
for i in $(seq 1 "$COUNT"); do
  "$TOOL" register "p$i" "$E2E_ROOT/projects/p$i" 2>>"$E2E_ROOT/errors" &
  pids+=($!)
done
failures=0
for pid in "${pids[@]}"; do wait "$pid" || failures=$((failures + 1)); done
expect_eq "$failures" 0
expect_eq "$(cat "$E2E_ROOT/errors")" ""
OUT=$("$TOOL" dump)
expect_eq "$(grep -c '"name": "p[0-9]*"' <<<"$OUT")" "$COUNT"
for i in $(seq 1 "$COUNT"); do expect_out_has "\"name\": \"p$i\","; done
expect_out_has '"name": "seed",'

case_ "no temporary files left beside the registry"
expect_eq "$(find "$(dirname "$REGISTRY")" -mindepth 1 -printf '%f\n' | sort | tr '\n' ' ')" \
  "projects.json projects.json.lock "

case_ "concurrent removals keep the other entries"
pids=()
for i in $(seq 1 2 "$COUNT"); do
  "$TOOL" unregister "p$i" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
OUT=$("$TOOL" dump)
expect_eq "$(grep -c '"name": "p[0-9]*"' <<<"$OUT")" "$((COUNT / 2))"
expect_out_has '"name": "p2",'
expect_out_has '"name": "seed",'

e2e_done
