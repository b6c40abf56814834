#!/bin/bash
# The database volume of an earlier installation, initialised with another root password: the
# real MariaDB refuses the configured password, yet `mariadb-admin ping` exits 0 because the
# server is up. `orvik run` must see the denial and ask; "n" stops with the volume untouched,
# "y" removes the project's volumes, starts again and provisions the site with the configured
# password.
# shellcheck source=tests/integration/lib.sh
source "$(dirname "$0")/lib.sh"

new_project recover --production
stack=$(basename "$PROJECT")
volume=${stack}_db-data
db_image=$(sed -n 's/^ *image: *\(mariadb:.*\)$/\1/p' "$PROJECT/compose.yml")

case_ "a volume from an earlier installation with another root password"
# Labelled as Compose labels its own volumes, as an earlier `orvik run` would have left it.
docker volume create --label "com.docker.compose.project=$stack" \
  --label com.docker.compose.volume=db-data "$volume" >/dev/null
docker run -d --name "${stack}_earlier" --label "com.docker.compose.project=$stack" \
  -v "$volume:/var/lib/mysql" -e MARIADB_ROOT_PASSWORD=earlier-root "$db_image" >/dev/null
earlier_ping() {
  docker exec "${stack}_earlier" mariadb-admin status -u root --password=earlier-root
}
if wait_until 120 earlier_ping; then _pass; else _fail "the earlier database did not start"; fi
docker rm -f "${stack}_earlier" >/dev/null

case_ "declining the recovery stops and keeps the volume"
INPUT="n" run_orvik "$PROJECT" run
expect_status 1
expect_out_has "Database root access denied"
expect_out_has "provisioning aborted: database root access denied"
expect_no_file "$PROJECT/.site-initialized"
expect_eq "$(docker volume ls -q --filter "name=^${volume}\$")" "$volume" "database volume"
expect_eq "$(backend_exec mariadb-admin status -h mariadb -u root --password=earlier-root \
  >/dev/null 2>&1 && echo accepted)" accepted "the earlier root password"

case_ "accepting the recovery recreates the database with the configured password"
INPUT="y" run_orvik "$PROJECT" run
expect_status 0
expect_out_has "Database root access denied"
expect_out_has "Stopping containers and removing volumes..."
expect_file "$PROJECT/.site-initialized"
expect_eq "$(backend_exec mariadb-admin status -h mariadb -u root \
  --password="$(config_value db_root_password)" >/dev/null 2>&1 && echo accepted)" accepted \
  "the configured root password"
expect_eq "$(site_sql "SELECT password FROM tabUser WHERE name = 'Administrator'")" \
  admin-secret "stored admin password"

it_done
