# migrate-from with the project's own "sites" folder: bench runs on this machine (a fake on PATH),
# the site folder is renamed and linked on the host.
# shellcheck shell=bash
# shellcheck source=tests/e2e/migrate_lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/migrate_lib.sh"

fake_tool bench
fake_tool docker
T=$'\t'

case_ "a source other than 1.1 is refused before anything is read"
new_project refused http://shop.local:8080
old_site old.local
before=$(tree_digest "$PROJECT")
in_project migrate-from 1.2
expect_status 1
expect_err "Error: unsupported migration source version: 1.2 (only '1.1' is supported)"
expect_eq "$(tree_digest "$PROJECT")" "$before"
expect_eq "$(cat "$FAKE_LOG")" ""

case_ "no configuration"
mkdir -p "$E2E_ROOT/empty"
PROJECT="$E2E_ROOT/empty"
in_project migrate-from 1.1
expect_status 1
expect_err "Error: no configuration found in the current directory: file does not exist"

case_ "old site migrated"
new_project shop http://shop.local:8080
old_site old.local
: >"$FAKE_LOG"
in_project migrate-from 1.1
expect_status 0
expect_out "Detected old site: 'old.local'
Backing up old site database...
✓ Database backed up to: sites/old.local/private/backups/20240101_090000-aaaa-database.sql.gz
Updating Docker resources and templates to version 1.2...
Renaming site directory 'old.local' to 'frontend'...
Creating site name symlink for domain alias: old.local -> frontend...
Running database migrations on 'frontend'...
Clearing site cache...
Re-creating and starting containers to apply changes...
✓ Migration to version 1.2 completed successfully."
expect_eq "$(cat "$FAKE_LOG")" "bench$T$PROJECT$T--site old.local backup
bench$T$PROJECT${T}set-config -g default_site frontend
bench$T$PROJECT$T--site frontend set-config host_name http://shop.local:8080
bench$T$PROJECT$T--site frontend migrate
bench$T$PROJECT$T--site frontend clear-cache
docker$T$PROJECT${T}compose up -d --force-recreate backend frontend"
expect_file "$PROJECT/sites/frontend/private/backups/20240101_090000-zzzz-database.sql.gz"
expect_eq "$(readlink "$PROJECT/sites/old.local")" "frontend"
expect_file "$PROJECT/Dockerfile"
expect_file "$PROJECT/resources/core/nginx/nginx-template.conf"
expect_file "$PROJECT/compose.yml"
expect_no_file "$PROJECT/orvik-config.txt"

case_ "a second run takes the already-migrated path"
: >"$FAKE_LOG"
in_project migrate-from 1.1
expect_status 0
expect_out "Site 'frontend' already exists. Performing standard bench migration and environment alignment...
Updating Docker resources and templates to version 1.2...
Clearing site cache...
Re-creating and starting containers to apply changes...
✓ Migration completed successfully."
expect_eq "$(cat "$FAKE_LOG")" "bench$T$PROJECT$T--site frontend migrate
bench$T$PROJECT$T--site frontend clear-cache
docker$T$PROJECT${T}compose up -d --force-recreate backend frontend"

case_ "a failing migration of an already migrated project reverts nothing"
rule bench "--site frontend migrate" 1 "Migrating frontend\n" "migrate: boom\n"
: >"$FAKE_LOG"
in_project migrate-from 1.1
expect_status 1
expect_err "migrate: boom
Error: bench migrate failed: exit status 1"
expect_eq "$(cat "$FAKE_LOG")" "bench$T$PROJECT$T--site frontend migrate"
expect_eq "$(readlink "$PROJECT/sites/old.local")" "frontend"

case_ "a failing migration after the rename reverts the site"
new_project failing https://failing.example
old_site old.local
: >"$FAKE_LOG"
in_project migrate-from 1.1
expect_status 1
expect_err "migrate: boom
Error: migration failed, site reverted to original state: exit status 1"
expect_out_has "Running database migrations on 'frontend'...
Migrating frontend
Migration failed: exit status 1. Reverting changes...
Restoring database backup from path sites/frontend/private/backups/20240101_090000-aaaa-database.sql.gz..."
expect_log_has "bench$T$PROJECT$T--site frontend restore sites/frontend/private/backups/20240101_090000-aaaa-database.sql.gz --force"
expect_eq "$(tail -n 2 "$FAKE_LOG")" "bench$T$PROJECT$T--site frontend restore sites/frontend/private/backups/20240101_090000-aaaa-database.sql.gz --force
bench$T$PROJECT${T}set-config -g default_site old.local"
expect_file "$PROJECT/sites/old.local/private/backups/20240101_090000-zzzz-database.sql.gz"
if [ -L "$PROJECT/sites/old.local" ]; then _fail "the alias link is still there"; else _pass; fi
expect_no_file "$PROJECT/sites/frontend"
expect_log_lacks "clear-cache"

case_ "nothing to migrate"
new_project bare http://bare.local
mkdir -p "$PROJECT/sites/assets"
: >"$FAKE_LOG"
in_project migrate-from 1.1
expect_status 0
expect_out "No old site directory found under 'sites/'. Nothing to migrate."
expect_eq "$(cat "$FAKE_LOG")" ""
expect_no_file "$PROJECT/Dockerfile"

e2e_done
