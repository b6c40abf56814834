#!/bin/bash
# Backup and restore on a production project, whose sites folder is a named volume: `orvik
# backup` leaves a real dump beside the site; a copy of it taken outside the project is restored
# with `orvik restore` (the tool puts it into the container itself), the data of the backup is
# back, and no temporary copy is left on the host or in the container.
# shellcheck source=tests/integration/lib.sh
source "$(dirname "$0")/lib.sh"

new_project backup --production
run_orvik "$PROJECT" run
[ "$STATUS" -eq 0 ] || { _fail "orvik run failed: $OUT"; exit 1; }

case_ "backup writes a dump of the site's database beside the site"
site_sql "INSERT INTO tabUser VALUES ('in-the-backup', 'x')"
run_orvik "$PROJECT" backup
expect_status 0
expect_out_has "Backup created successfully."
dump=$(backend_exec sh -c 'ls sites/frontend/private/backups/*-database.sql.gz' 2>/dev/null | head -n 1)
expect_has "$dump" "-frontend-database.sql.gz" "backup files"

case_ "a copy outside the project is restored"
mkdir -p "$IT_ROOT/elsewhere"
compose "$PROJECT" cp "backend:/home/frappe/frappe-bench/$dump" "$IT_ROOT/elsewhere/site.sql.gz"
expect_has "$(gzip -dc "$IT_ROOT/elsewhere/site.sql.gz" 2>&1)" "in-the-backup" "copied dump"
site_sql "UPDATE tabUser SET password = 'changed-after-backup' WHERE name = 'Administrator'"
site_sql "INSERT INTO tabUser VALUES ('after-the-backup', 'x')"
run_orvik "$PROJECT" restore "$IT_ROOT/elsewhere/site.sql.gz"
expect_status 0
expect_out_has "Site restored successfully."
expect_eq "$(site_sql "SELECT name FROM tabUser ORDER BY name" | tr '\n' ' ')" \
  "Administrator in-the-backup " "users after the restore"
expect_eq "$(site_sql "SELECT password FROM tabUser WHERE name = 'Administrator'")" \
  admin-secret "Administrator's password after the restore"

case_ "no temporary copy is left"
expect_lacks "$(backend_exec ls -a sites)" "temp_restore" "container's sites folder"
expect_no_file "$PROJECT/sites"
expect_eq "$(find "$PROJECT" "$IT_ROOT/elsewhere" -name 'temp_restore*')" "" "temporary files on the host"
expect_file "$IT_ROOT/elsewhere/site.sql.gz"

case_ "a missing backup file changes nothing"
run_orvik "$PROJECT" restore "$IT_ROOT/elsewhere/missing.sql.gz"
expect_status 1
expect_out_has "backup file does not exist"
expect_eq "$(site_sql "SELECT COUNT(*) FROM tabUser")" 2 "users"

it_done
