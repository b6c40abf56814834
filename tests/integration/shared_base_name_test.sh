#!/bin/bash
# Compose names a stack, and its volumes, after the project folder's base name, so two projects
# in folders of the same name share them. When the second one's `orvik run` meets the first
# one's database (refusing its root password) and the user accepts the recovery, the tool must
# see that the volumes belong to the other folder and remove nothing.
# shellcheck source=tests/integration/lib.sh
source "$(dirname "$0")/lib.sh"

name=$(it_unique_name shared)
new_project_at "$IT_ROOT/first/$name" --production
first=$PROJECT
first_root=$(config_value db_root_password)
run_orvik "$first" run
[ "$STATUS" -eq 0 ] || { _fail "the first project's run failed: $OUT"; exit 1; }

case_ "the second project of the same folder name refuses to remove the first one's volumes"
new_project_at "$IT_ROOT/second/$name" --production
expect_lacks "$(config_value db_root_password)" "$first_root" "the second project's root password"
INPUT="y" run_orvik "$PROJECT" run
expect_status 1
expect_out_has "Database root access denied"
expect_out_has "refusing to remove the stack's volumes"
expect_out_has "$IT_ROOT/first/$name"
expect_out_lacks "Stopping containers and removing volumes..."
expect_no_file "$PROJECT/.site-initialized"

case_ "the first project's database is untouched"
expect_has "$(docker volume ls -q --filter "label=com.docker.compose.project=$name")" \
  "${name}_db-data" "volumes"
expect_eq "$(backend_exec mariadb-admin status -h mariadb -u root --password="$first_root" \
  >/dev/null 2>&1 && echo accepted)" accepted "the first project's root password"
expect_eq "$(site_sql "SELECT password FROM tabUser WHERE name = 'Administrator'")" \
  admin-secret "the first project's site"

it_done
