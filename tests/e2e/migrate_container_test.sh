# migrate-from without a local "sites" folder: the sites are listed, searched and renamed in the
# backend container through a fake docker, falling back to "compose run --rm" when "exec" fails.
# shellcheck shell=bash
# shellcheck source=tests/e2e/migrate_lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/migrate_lib.sh"

fake_tool docker  # no bench on PATH: bench goes through "docker compose exec -T backend"
T=$'\t'
LIST="import os; print(','.join([f for f in os.listdir('sites') if os.path.isdir(os.path.join('sites', f))]))"
NEWEST="import os, glob, sys; backups = glob.glob(os.path.join('sites', glob.escape(sys.argv[1]), 'private', 'backups', '*-database.sql.gz')); sys.stdout.write(max(backups, key=os.path.getmtime) if backups else '')"
UNLINK="import os, sys; p = os.path.join('sites', sys.argv[1]); os.path.islink(p) and os.readlink(p) == 'frontend' and os.remove(p)"
BACKUP="sites/oldsite/private/backups/20240101_090000-oldsite-database.sql.gz"

case_ "old site migrated inside the running container"
new_project shop http://shop.local:8080
rule docker "compose exec -T backend python -c *listdir*" 0 "assets,oldsite\n"
rule docker "compose exec -T backend python -c *glob.glob*" 0 "$BACKUP"
in_project migrate-from 1.1
expect_status 0
expect_out "Detected old site: 'oldsite'
Backing up old site database...
✓ Database backed up to: $BACKUP
Updating Docker resources and templates to version 1.2...
Renaming site directory 'oldsite' to 'frontend'...
Creating site name symlink for domain alias: oldsite -> frontend...
Running database migrations on 'frontend'...
Clearing site cache...
Re-creating and starting containers to apply changes...
✓ Migration to version 1.2 completed successfully."
D="docker$T$PROJECT${T}compose"
expect_eq "$(cat "$FAKE_LOG")" "$D exec -T backend python -c $LIST
$D exec -T backend bench --site oldsite backup
$D exec -T backend python -c $NEWEST oldsite
$D exec -T backend mv sites/oldsite sites/frontend
$D exec -T backend bench set-config -g default_site frontend
$D exec -T backend bench --site frontend set-config host_name http://shop.local:8080
$D exec -T backend ln -s -f frontend sites/oldsite
$D exec -T backend bench --site frontend migrate
$D exec -T backend bench --site frontend clear-cache
$D up -d --force-recreate backend frontend"
expect_file "$PROJECT/Dockerfile"
expect_no_file "$PROJECT/sites"

case_ "stack down: the site functions fall back to one-off containers, and the revert runs"
new_project stopped https://stopped.example
: >"$FAKE_RULES"
rule docker "compose exec -T backend python *" 1 "" "service \"backend\" is not running\n"
rule docker "compose exec -T backend mv *" 1 "" "service \"backend\" is not running\n"
rule docker "compose exec -T backend bench --site frontend migrate" 1 "Migrating\n" "migrate: boom\n"
rule docker "compose run --rm -T --entrypoint python backend -c *listdir*" 0 "assets , oldsite\n"
rule docker "compose run --rm -T --entrypoint python backend -c *glob.glob*" 0 "$BACKUP\n"
: >"$FAKE_LOG"
in_project migrate-from 1.1
expect_status 1
expect_err "migrate: boom
Error: migration failed, site reverted to original state: exit status 1"
expect_out_has "Migration failed: exit status 1. Reverting changes...
Restoring database backup from path sites/frontend/private/backups/20240101_090000-oldsite-database.sql.gz..."
D="docker$T$PROJECT${T}compose"
expect_eq "$(cat "$FAKE_LOG")" "$D exec -T backend python -c $LIST
$D run --rm -T --entrypoint python backend -c $LIST
$D exec -T backend bench --site oldsite backup
$D exec -T backend python -c $NEWEST oldsite
$D run --rm -T --entrypoint python backend -c $NEWEST oldsite
$D exec -T backend mv sites/oldsite sites/frontend
$D run --rm -T --entrypoint mv backend sites/oldsite sites/frontend
$D exec -T backend bench set-config -g default_site frontend
$D exec -T backend bench --site frontend set-config host_name https://stopped.example
$D exec -T backend ln -s -f frontend sites/oldsite
$D exec -T backend bench --site frontend migrate
$D exec -T backend bench --site frontend restore sites/frontend/private/backups/20240101_090000-oldsite-database.sql.gz --force
$D exec -T backend bench set-config -g default_site oldsite
$D exec -T backend python -c $UNLINK oldsite
$D run --rm -T --entrypoint python backend -c $UNLINK oldsite
$D exec -T backend mv sites/frontend sites/oldsite
$D run --rm -T --entrypoint mv backend sites/frontend sites/oldsite"

case_ "the sites cannot be listed at all"
new_project unreachable http://unreachable.local
: >"$FAKE_RULES"
rule docker "compose exec *" 1 "" "exec failed\n"
rule docker "compose run *" 1 "" "no such service: backend\n"
: >"$FAKE_LOG"
in_project migrate-from 1.1
expect_status 1
expect_err "Error: failed to list sites in container: exit status 1 (output: no such service: backend)"
expect_out ""
expect_no_file "$PROJECT/Dockerfile"

case_ "already migrated in the container"
new_project current http://current.local
: >"$FAKE_RULES"
rule docker "compose exec -T backend python -c *listdir*" 0 "assets,frontend,oldsite\n"
: >"$FAKE_LOG"
in_project migrate-from 1.1
D="docker$T$PROJECT${T}compose"
expect_status 0
expect_out_has "Site 'frontend' already exists."
expect_eq "$(sed -n 2p "$FAKE_LOG")" "$D exec -T backend bench --site frontend migrate"
expect_log_lacks "mv sites"

case_ "nothing to migrate in the container"
new_project empty http://empty.local
: >"$FAKE_RULES"
rule docker "compose exec -T backend python -c *listdir*" 0 "assets\n"
: >"$FAKE_LOG"
in_project migrate-from 1.1
expect_status 0
expect_out "No old site directory found under 'sites/'. Nothing to migrate."
expect_eq "$(wc -l <"$FAKE_LOG")" "1"

case_ "simulation mode without a local sites folder asks the container nothing"
: >"$FAKE_LOG"
MOCK_LOG_PATH="$E2E_ROOT/mock.log" in_project migrate-from 1.1
expect_status 0
expect_out "No old site directory found under 'sites/'. Nothing to migrate."
expect_eq "$(cat "$FAKE_LOG")" ""

e2e_done
