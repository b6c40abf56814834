#!/bin/bash
# `status --json` of a running production stack lists every service running (the one-shot
# configurator exited), and `restore` first backs up the site as it is: the files it names are new
# in the site's backup folder, hold the data the restore then replaced, and bench was asked for
# the backup before the restore. A backup that fails for real (a read-only backup folder) stops
# the restore and an app uninstall before either changes anything.
# shellcheck source=tests/integration/lib.sh
source "$(dirname "$0")/lib.sh"

new_project saferestore --production
run_orvik "$PROJECT" run
[ "$STATUS" -eq 0 ] || { _fail "orvik run failed: $OUT"; exit 1; }

case_ "status --json of the running stack"
run_orvik "$PROJECT" status --json
expect_status 0
expect_eq "$(json_field "$OUT" '" ".join(s["name"] + "=" + s["state"] for s in v["services"])')" \
  "backend=running configurator=exited frontend=running mariadb=running queue-long=running queue-short=running redis=running scheduler=running websocket=running" \
  "services"
expect_eq "$(json_field "$OUT" 'v["site_initialized"]')" "True" "site initialised"
expect_eq "$(json_field "$OUT" '[s["ports"] for s in v["services"] if s["name"] == "frontend"][0]')" \
  "['$PORT->8080/tcp']" "frontend's published ports"

case_ "restore backs up the site as it is, then restores"
run_orvik "$PROJECT" backup
expect_status 0
old=$(backend_exec sh -c 'ls sites/frontend/private/backups/*-database.sql.gz' 2>/dev/null | head -n 1)
mkdir -p "$IT_ROOT/elsewhere"
compose "$PROJECT" cp "backend:/home/frappe/frappe-bench/$old" "$IT_ROOT/elsewhere/site.sql.gz"
site_sql "INSERT INTO tabUser VALUES ('only-before-the-restore', 'x')"
# bench stamps its backups to the second: the next one must not take the first one's names.
sleep 1
started=$(date +%s)
run_orvik "$PROJECT" restore "$IT_ROOT/elsewhere/site.sql.gz"
expect_status 0
expect_out_has "Site restored successfully."
read -r -a named <<<"$(sed -n 's/^Backup of the current site: //p' <<<"$OUT")"
expect_eq "${#named[@]}" 2 "files named by the restore"
for path in "${named[@]}"; do
  expect_has "$path" /home/frappe/frappe-bench/sites/frontend/private/backups/ "named path"
  made=$(backend_exec stat -c %Y "$path" 2>&1)
  if [ "$made" -ge "$started" ] 2>/dev/null; then _pass; else
    _fail "$path: written at [$made], before the restore command started ($started)"
  fi
done
database=$(printf '%s\n' "${named[@]}" | grep -- '-database.sql.gz$')
expect_has "$(backend_exec gzip -dc "$database" 2>&1)" "only-before-the-restore" "the new backup"
expect_eq "$(site_sql "SELECT COUNT(*) FROM tabUser WHERE name = 'only-before-the-restore'")" 0 \
  "the row after the restore"
expect_eq "$(bench_log | tail -n 2 | sed 's/.*"\(backup\|restore\)".*/\1/')" "backup
restore" "bench's last two calls"

case_ "a backup that fails stops the restore and the uninstall before anything is changed"
# The site's backup folder made read-only for the image's user: bench's backup fails for real.
compose "$PROJECT" exec -T -u root backend chmod 0555 sites/frontend/private/backups
site_sql "INSERT INTO tabUser VALUES ('kept-when-the-backup-fails', 'x')"
calls=$(bench_log | wc -l)
run_orvik "$PROJECT" restore "$IT_ROOT/elsewhere/site.sql.gz"
expect_status 1
expect_out_has "backup failed: "
expect_out_lacks "Site restored successfully."
expect_eq "$(site_sql "SELECT COUNT(*) FROM tabUser WHERE name = 'kept-when-the-backup-fails'")" 1 \
  "the row after the refused restore"
expect_eq "$(bench_log | tail -n +"$((calls + 1))" | grep -c '"restore"')" 0 "restore calls"
config_before=$(sha256sum "$PROJECT/orvik-config.yaml" "$PROJECT/compose.yml")
run_orvik "$PROJECT" app uninstall hrms
expect_status 1
expect_out_has "backup failed: "
expect_eq "$(bench_log | tail -n +"$((calls + 1))" | grep -c '"uninstall-app"')" 0 "uninstall calls"
expect_eq "$(sha256sum "$PROJECT/orvik-config.yaml" "$PROJECT/compose.yml")" "$config_before" \
  "the configuration and compose.yml"
compose "$PROJECT" exec -T -u root backend chmod 0755 sites/frontend/private/backups

it_done
