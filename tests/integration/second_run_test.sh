#!/bin/bash
# A second `orvik run` on a provisioned project starts the same stack again and keeps the site:
# no new site, the data of the first run still there, the compose file and build context
# written afresh, the frontend serving as before.
# shellcheck source=tests/integration/lib.sh
source "$(dirname "$0")/lib.sh"

new_project rerun --production

case_ "first run"
run_orvik "$PROJECT" run
expect_status 0
expect_file "$PROJECT/.site-initialized"
site_sql "INSERT INTO tabUser VALUES ('kept-by-rerun', 'x')"
volumes_before=$(docker volume ls -q --filter "label=com.docker.compose.project=$(basename "$PROJECT")" | sort)

case_ "second run keeps the site"
echo "# changed by hand" >>"$PROJECT/Dockerfile"
rm "$PROJECT/compose.yml"
run_orvik "$PROJECT" run
expect_status 0
expect_out_lacks "Waiting for MariaDB"
expect_eq "$(bench_log | grep -c '"new-site"')" 1 "new-site calls"
expect_eq "$(site_sql "SELECT name FROM tabUser WHERE name = 'kept-by-rerun'")" kept-by-rerun \
  "row written before the second run"
expect_eq "$(docker volume ls -q --filter "label=com.docker.compose.project=$(basename "$PROJECT")" | sort)" \
  "$volumes_before" "volumes"
expect_file "$PROJECT/compose.yml"
expect_lacks "$(cat "$PROJECT/Dockerfile")" "# changed by hand" "Dockerfile"
wait_until 60 http_ok /app/home
expect_eq "$(json_field "$HTTP_BODY" 'v["headers"].get("X-Frappe-Site-Name")')" frontend \
  "X-Frappe-Site-Name after the second run"

it_done
