#!/bin/bash
# Many orvik processes saving the same project at the same moment must leave its two files,
# orvik-config.yaml and compose.yml, in agreement: each save writes both or waits its turn.
# shellcheck source=tests/e2e/lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/lib.sh"

P="$E2E_ROOT/shop"
COUNT=20
ROUNDS=20

case_ "$COUNT concurrent saves, $ROUNDS rounds: verify finds the pair in agreement"
# The processes wait on one pipe and all start when it is written to, so their saves overlap.
mkfifo "$E2E_ROOT/start"
exec 3<>"$E2E_ROOT/start"
for round in $(seq 1 "$ROUNDS"); do
  pids=()
  for i in $(seq 1 "$COUNT"); do
    # Each process saves its own port, which verify compares between the two files.
    (
      read -r _ <"$E2E_ROOT/start"
      exec "$ORVIK" new "$P" --local --name "Acme $i" --port $((8000 + i)) \
        --admin-password pass1234 </dev/null >/dev/null 2>>"$E2E_ROOT/errors"
    ) &
    pids+=($!)
  done
  sleep 0.5
  for _ in $(seq 1 "$COUNT"); do echo go; done >&3
  failures=0
  for pid in "${pids[@]}"; do wait "$pid" || failures=$((failures + 1)); done
  expect_eq "$failures" 0
  run_orvik verify "$P"
  expect_status 0
  expect_err ""
done
exec 3>&-
expect_eq "$(cat "$E2E_ROOT/errors")" ""

rm "$E2E_ROOT/start"

case_ "only the project's files and its lock stay"
expect_eq "$(find "$P" -mindepth 1 -printf '%f\n' | sort | tr '\n' ' ')" \
  ".orvik-config.lock compose.yml orvik-config.yaml "

e2e_done
