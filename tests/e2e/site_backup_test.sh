# backup and restore through the real binary against fake docker and bench: the exact calls in
# each routing, the placement of the backup file, the temporary copy and every failure message.
# shellcheck shell=bash
# shellcheck source=tests/e2e/lib.sh
source "${ORVIK_SOURCE_DIR:?}/tests/e2e/lib.sh"
# shellcheck source=tests/e2e/site_lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/site_lib.sh"

fake_tool docker
SEEN="$E2E_ROOT/seen"
mkdir -p "$SEEN"
export SEEN
# The container's view while bench restores: keep a copy of any temporary restore file.
# shellcheck disable=SC2016 # expanded by the fake
add_hook docker 'for f in sites/temp_restore_*.sql.gz; do [ -e "$f" ] && cp "$f" "$SEEN/"; done'

# Default layout: the container's sites folder is a named volume, no local "sites".
P="$E2E_ROOT/proj"
make_project "$P"
# A project whose sites folder is on the host.
Q="$E2E_ROOT/local"
make_project "$Q"
mkdir -p "$Q/sites/frontend/private/backups" "$Q/sites2"
head -c 300000 /dev/urandom >"$E2E_ROOT/outside.sql.gz"
cp "$E2E_ROOT/outside.sql.gz" "$Q/sites2/neighbour.sql.gz"
echo inside >"$Q/sites/frontend/private/backups/20240101-database.sql.gz"
no_temp_files() {
  local left
  left=$(find "$Q/sites" -name 'temp_restore_*')
  if [ -z "$left" ]; then _pass; else _fail "temporary copies left: $left"; fi
}

case_ "backup without configuration"
cd "$E2E_ROOT" && run_orvik backup
expect_status 1
expect_err "Error: no configuration found: file does not exist"
expect_log ""

case_ "backup in the container (no bench on PATH); arguments ignored"
cd "$P" && run_orvik backup ignored words
expect_status 0
expect_out "Creating backup for site 'frontend'...
Backup created successfully. You can find the files inside the sites/ directory."
expect_log "$(entry docker @/proj 'compose exec backend bench --site frontend backup')"

case_ "backup fails"
reset_log
rule docker 'compose exec backend bench --site frontend backup' 1 'no space left\n'
run_orvik backup
expect_status 1
expect_err "Error: backup failed: exit status 1"
expect_out "Creating backup for site 'frontend'...
no space left"

case_ "backup with bench on PATH, and in simulation mode"
reset_log
fake_tool bench
run_orvik backup
expect_status 0
MOCK_LOG_PATH=x run_orvik backup
expect_status 0
expect_log "$(entry bench @/proj '--site frontend backup'; entry bench @/proj '--site frontend backup')"
rm "$FAKE_BIN/bench"

case_ "restore without configuration, and of a missing file"
reset_log
cd "$E2E_ROOT" && run_orvik restore outside.sql.gz
expect_status 1
expect_err "Error: no configuration found: file does not exist"
cd "$P" && run_orvik restore ../missing.sql.gz
expect_status 1
expect_err "Error: backup file does not exist: ../missing.sql.gz"
expect_out ""
expect_log ""

case_ "restore in the default layout backs up first, copies into the container and removes the copy there"
BACKUPS=/home/frappe/frappe-bench/sites/frontend/private/backups
rule docker "compose exec -T backend ls -1t $BACKUPS" 0 \
  '20240102_100000-frontend-database.sql.gz\n20240102_100000-frontend-site_config_backup.json\n20240101_090000-frontend-database.sql.gz\n'
before=$(date +%s)
run_orvik restore ../outside.sql.gz
after=$(date +%s)
expect_status 0
stamp=$(sed -n 's/.*temp_restore_\([0-9]*_[a-z0-9]*\)\.sql\.gz.*/\1/p' "$FAKE_LOG" | head -n 1)
# The time of the run, then random letters that nobody can guess beforehand.
seconds=${stamp%%_*}
if [ -n "$stamp" ] && [ "${#stamp}" -gt "$((${#seconds} + 1))" ] && [ "$seconds" -ge "$before" ] &&
  [ "$seconds" -le "$after" ]; then _pass; else
  _fail "temporary name [$stamp] is not the time of the run ($before..$after) and random letters"
fi
tmp="/home/frappe/frappe-bench/sites/temp_restore_$stamp.sql.gz"
expect_log "$(entry docker @/proj 'compose exec backend bench --site frontend backup'
  entry docker @/proj "compose exec -T backend ls -1t $BACKUPS"
  entry docker @/proj "compose cp @/outside.sql.gz backend:$tmp"
  entry docker @/proj "compose exec -T -u root backend chown frappe:frappe $tmp"
  entry docker @/proj "compose exec -T -u root backend chmod 600 $tmp"
  entry docker @/proj "compose exec backend bench --site frontend restore $tmp"
  entry docker @/proj "compose exec -T backend rm -f $tmp")"
expect_out "Creating backup for site 'frontend'...
Backup of the current site: $BACKUPS/20240102_100000-frontend-database.sql.gz $BACKUPS/20240102_100000-frontend-site_config_backup.json
Copying backup file to temporary location in sites folder: backend:$tmp...
Restoring site 'frontend' from backup '$tmp'...
Site restored successfully."
expect_no_file "$P/sites"

case_ "restore in the default layout: bench fails, the copy is still removed"
reset_log
rule docker 'compose exec backend bench --site frontend restore *' 2
run_orvik restore --no-backup "$E2E_ROOT/outside.sql.gz"
expect_status 1
expect_err "Error: restore command failed: exit status 2"
expect_log_has "compose exec -T backend rm -f /home/frappe/frappe-bench/sites/temp_restore_"

case_ "restore in the default layout: the copy fails"
reset_log
rule docker 'compose cp *' 1
run_orvik restore --no-backup ../outside.sql.gz
expect_status 1
expect_err_has "Error: failed to write temporary backup file: exit status 1"
expect_log_lacks "bench --site frontend restore"
expect_log_has "compose exec -T backend rm -f /home/frappe/frappe-bench/sites/temp_restore_"

case_ "restore of a folder: unreadable, nothing copied"
reset_log
run_orvik restore "$Q/sites2"
expect_status 1
expect_err "Error: failed to read backup file: read $Q/sites2: is a directory"
expect_log ""

case_ "restore of a file inside the local sites folder: its container path, no copy"
reset_log
cd "$Q" && run_orvik restore --no-backup sites/frontend/private/backups/20240101-database.sql.gz
expect_status 0
expect_out "Restoring site 'frontend' from backup '/home/frappe/frappe-bench/sites/frontend/private/backups/20240101-database.sql.gz'...
Site restored successfully."
expect_log "$(entry docker @/local 'compose exec backend bench --site frontend restore /home/frappe/frappe-bench/sites/frontend/private/backups/20240101-database.sql.gz')"
no_temp_files

case_ "restore from the sites2 neighbour: streamed into the local sites folder and removed"
reset_log
rm -f "$SEEN"/*
run_orvik restore --no-backup "$Q/sites2/neighbour.sql.gz"
expect_status 0
stamp=$(sed -n 's/.*temp_restore_\([0-9]*_[a-z0-9]*\)\.sql\.gz.*/\1/p' "$FAKE_LOG" | head -n 1)
expect_out "Copying backup file to temporary location in sites folder: $Q/sites/temp_restore_$stamp.sql.gz...
Restoring site 'frontend' from backup '/home/frappe/frappe-bench/sites/temp_restore_$stamp.sql.gz'...
Site restored successfully."
expect_log "$(entry docker @/local "compose exec backend bench --site frontend restore /home/frappe/frappe-bench/sites/temp_restore_$stamp.sql.gz")"
expect_same_file "$SEEN/temp_restore_$stamp.sql.gz" "$E2E_ROOT/outside.sql.gz"
expect_eq "$(stat -c %a "$SEEN/temp_restore_$stamp.sql.gz")" "600"
no_temp_files

case_ "restore with a local sites folder: bench fails, the copy is gone"
reset_log
rm -f "$SEEN"/*
rule docker 'compose exec backend bench --site frontend restore *' 1
run_orvik restore --no-backup ../outside.sql.gz
expect_status 1
expect_err "Error: restore command failed: exit status 1"
seen=$(ls "$SEEN")
if [ -n "$seen" ]; then _pass; else _fail "bench did not see a temporary copy"; fi
no_temp_files

case_ "restore with a local sites folder: links planted at the names of the moment are not followed"
reset_log
rm -f "$SEEN"/*
echo precious >"$E2E_ROOT/victim"
now=$(date +%s)
for i in $(seq -1 30); do ln -s "$E2E_ROOT/victim" "$Q/sites/temp_restore_$((now + i)).sql.gz"; done
run_orvik restore --no-backup ../outside.sql.gz
expect_status 0
expect_eq "$(cat "$E2E_ROOT/victim")" "precious"
expect_same_file "$(find "$SEEN" -name 'temp_restore_*_*')" "$E2E_ROOT/outside.sql.gz"
expect_eq "$(find "$Q/sites" -maxdepth 1 -name 'temp_restore_*' -type f)" ""
find "$Q/sites" -maxdepth 1 -name 'temp_restore_*' -delete

case_ "restore with a local sites folder: the copy cannot be written"
reset_log
R="$E2E_ROOT/procsites"
make_project "$R"
ln -s /proc "$R/sites"
cd "$R" && run_orvik restore --no-backup ../outside.sql.gz
expect_status 1
expect_err_has "Error: failed to write temporary backup file: open $R/sites/temp_restore_"
expect_log ""
cd "$Q"

case_ "restore with bench on PATH and in simulation mode"
reset_log
fake_tool bench
run_orvik restore --no-backup sites/frontend/private/backups/20240101-database.sql.gz
expect_status 0
MOCK_LOG_PATH=x run_orvik restore --no-backup sites/frontend/private/backups/20240101-database.sql.gz
expect_status 0
line='--site frontend restore /home/frappe/frappe-bench/sites/frontend/private/backups/20240101-database.sql.gz'
expect_log "$(entry bench @/local "$line"; entry bench @/local "$line")"
cd "$P" && MOCK_LOG_PATH=x run_orvik restore --no-backup ../outside.sql.gz
expect_status 0
expect_log_has "compose cp $E2E_ROOT/outside.sql.gz backend:/home/frappe/frappe-bench/sites/temp_restore_"
expect_log_has "$(printf 'bench\t%s\t--site frontend restore /home/frappe/frappe-bench/sites/temp_restore_' "$P")"

case_ "restore on this machine: bench's new backup files are named from the project folder, before the restore runs"
reset_log
rm -f "$SEEN"/*
# The fake bench writes a backup as bench does, and notes which backups the restore could see.
# shellcheck disable=SC2016 # expanded by the fake
add_hook bench 'case "$*" in *" backup") : >sites/frontend/private/backups/20991231_235959-frontend-database.sql.gz; : >sites/frontend/private/backups/20991231_235959-frontend-site_config_backup.json ;; *restore*) ls sites/frontend/private/backups >"$SEEN/at-restore" ;; esac'
cd "$Q" && run_orvik restore ../outside.sql.gz
expect_status 0
new=sites/frontend/private/backups/20991231_235959-frontend
expect_out_has "Creating backup for site 'frontend'...
Backup of the current site: $new-database.sql.gz $new-site_config_backup.json
Copying backup file"
expect_eq "$(log_lines | cut -f3 | cut -d' ' -f1-3)" "--site frontend backup
--site frontend restore"
expect_eq "$(grep -c 20991231_235959 "$SEEN/at-restore")" "2"
no_temp_files
rm -f "$Q"/sites/frontend/private/backups/20991231_*

case_ "restore: a failed backup stops it; no restore, no temporary copy, nothing changed"
reset_log
rule bench '--site frontend backup' 1 '' 'backup went wrong\n'
run_orvik restore ../outside.sql.gz
expect_status 1
expect_err "backup went wrong
Error: backup failed: exit status 1"
expect_out "Creating backup for site 'frontend'..."
expect_log "$(entry bench @/local '--site frontend backup')"
no_temp_files

case_ "restore --no-backup: no backup at all"
reset_log
run_orvik restore --no-backup sites/frontend/private/backups/20240101-database.sql.gz
expect_status 0
expect_log "$(entry bench @/local "--site frontend restore $BACKUPS/20240101-database.sql.gz")"
rm "$FAKE_BIN/bench"

case_ "restore: bench's backup succeeded but nothing can be listed: a warning, the restore goes on"
reset_log
cd "$P" && run_orvik restore ../outside.sql.gz
expect_status 0
expect_err "Warning: the backup was created, but the files of $BACKUPS could not be listed: no files"
expect_log_has "compose exec backend bench --site frontend restore"

cd "$E2E_ROOT" || exit 1
e2e_done
