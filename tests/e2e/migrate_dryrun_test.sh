# migrate-from in dry-run mode: the "[Dry-Run]" lines in place of every change; the only thing
# written is a repaired host name.
# shellcheck shell=bash
# shellcheck source=tests/e2e/migrate_lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/migrate_lib.sh"

fake_tool docker
T=$'\t'
export ORVIK_DRY_RUN=1

# The lines of a dry run on an old site named $1 with the host name $2.
dry_run_lines() {
  cat <<EOF
Detected old site: '$1'
[Dry-Run] bench --site $1 backup
Updating Docker resources and templates to version 1.2...
[Dry-Run] Write Docker resources and update compose.yml
Renaming site directory '$1' to 'frontend'...
[Dry-Run] rename sites/$1 to sites/frontend
[Dry-Run] bench set-config -g default_site frontend
[Dry-Run] bench --site frontend set-config host_name $2
[Dry-Run] ln -s -f frontend sites/$1
Running database migrations on 'frontend'...
[Dry-Run] bench --site frontend migrate
[Dry-Run] bench --site frontend clear-cache
[Dry-Run] docker compose up -d --force-recreate backend frontend
✓ Migration to version 1.2 completed successfully.
EOF
}

case_ "host path: lines only, nothing run, nothing changed"
fake_tool bench
new_project host http://host.local:8080
old_site old.local
before=$(tree_digest "$PROJECT")
in_project migrate-from 1.1
expect_status 0
expect_out "$(dry_run_lines old.local http://host.local:8080)"
expect_err ""
expect_eq "$(cat "$FAKE_LOG")" ""
expect_eq "$(tree_digest "$PROJECT")" "$before"

case_ "host path, already migrated"
mv "$PROJECT/sites/old.local" "$PROJECT/sites/frontend"
before=$(tree_digest "$PROJECT")
in_project migrate-from 1.1
expect_status 0
expect_out "Site 'frontend' already exists. Performing standard bench migration and environment alignment...
[Dry-Run] bench --site frontend migrate
Updating Docker resources and templates to version 1.2...
[Dry-Run] Write Docker resources and update compose.yml
[Dry-Run] bench --site frontend clear-cache
[Dry-Run] docker compose up -d --force-recreate backend frontend
✓ Migration completed successfully."
expect_eq "$(cat "$FAKE_LOG")" ""
expect_eq "$(tree_digest "$PROJECT")" "$before"
rm -f "$FAKE_BIN/bench"

case_ "container path: only the site listing runs"
new_project container https://container.example
rule docker "compose exec -T backend python -c *listdir*" 0 "assets,oldsite\n"
before=$(tree_digest "$PROJECT")
in_project migrate-from 1.1
expect_status 0
expect_out "$(dry_run_lines oldsite https://container.example)"
expect_eq "$(cut -f1,2 "$FAKE_LOG")" "docker$T$PROJECT"
expect_log_has "compose exec -T backend python -c import os; print("
expect_eq "$(tree_digest "$PROJECT")" "$before"

case_ "container path, already migrated"
: >"$FAKE_RULES"
rule docker "compose exec -T backend python -c *listdir*" 0 "frontend\n"
: >"$FAKE_LOG"
in_project migrate-from 1.1
expect_status 0
expect_out_has "[Dry-Run] bench --site frontend migrate"
expect_eq "$(wc -l <"$FAKE_LOG")" "1"
expect_eq "$(tree_digest "$PROJECT")" "$before"

case_ "the host-name repair still asks and saves"
new_project repair shop.local
old_site old.local
"$ORVIK_BUILD_DIR/registry_tool" register repair "$PROJECT" || _fail "registry_tool failed"
without_config() {
  tree_digest "$PROJECT" | grep -v -e 'orvik-config.yaml' -e 'compose.yml' -e '.orvik-config.lock'
}
before=$(without_config)
: >"$FAKE_LOG"
INPUT=$'http://repair.local:8081\n' in_project migrate-from 1.1
expect_status 0
expect_out "Site Host Name is not configured or invalid. A valid host name is required for version 1.2.
Enter Host Name (e.g., http://localhost:2345): ✓ Host Name set to: http://repair.local:8081
$(dry_run_lines old.local http://repair.local:8081)"
expect_eq "$(without_config)" "$before"
expect_eq "$(grep host_name "$PROJECT/orvik-config.yaml")" "host_name: http://repair.local:8081"
expect_eq "$(cat "$FAKE_LOG")" ""
"$ORVIK_BUILD_DIR/registry_tool" dump >"$E2E_ROOT/registry.json"
expect_eq "$(grep -c '"host_name": "http://repair.local:8081"' "$E2E_ROOT/registry.json")" "1"

e2e_done
