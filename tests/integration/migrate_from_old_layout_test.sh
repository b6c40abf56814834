#!/bin/bash
# `orvik migrate-from 1.1` on a running stack laid out the old way: the site's folder is named
# after the host name, which is also the default site, the configured host name has no scheme
# and the carried Docker files are older ones. The migration asks for a host name, backs the old
# site up, renames its folder to "frontend" with the old name left as a link, makes "frontend"
# the default site with the new host name, writes the carried files afresh and recreates the
# backend and frontend, whose nginx then serves the site's files again.
# shellcheck source=tests/integration/lib.sh
source "$(dirname "$0")/lib.sh"

new_project migrate --production
run_orvik "$PROJECT" run
[ "$STATUS" -eq 0 ] || { _fail "orvik run failed: $OUT"; exit 1; }
old_site=erp.localhost
template=resources/core/nginx/nginx-template.conf

container() { compose "$PROJECT" ps -q "$1" 2>/dev/null; }
common_config() { backend_exec cat sites/common_site_config.json; }

case_ "the old layout"
backend_exec sh -c "mv sites/frontend sites/$old_site &&
  printf 'a file of the site\n' >sites/$old_site/public/files/note.txt &&
  bench set-config -g default_site $old_site" || _fail "cannot lay out the old site"
sed -i "s|^host_name: .*|host_name: $old_site|" "$PROJECT/orvik-config.yaml"
expect_file "$PROJECT/$template"
echo "# an older template" >>"$PROJECT/$template"
# nginx looks for the site's files under "frontend": the old folder is not served.
http /files/note.txt
expect_eq "$(json_field "$HTTP_BODY" 'v["path"]')" /files/note.txt \
  "path the application server saw before the migration"
declare -A before
for service in backend frontend; do before[$service]=$(container "$service"); done

case_ "migrate-from 1.1"
INPUT="http://erp.localhost:$PORT"$'\n' run_orvik "$PROJECT" migrate-from 1.1
expect_status 0
expect_out_has "Site Host Name is not configured or invalid."
expect_out_has "✓ Host Name set to: http://erp.localhost:$PORT"
expect_out_has "Detected old site: '$old_site'"
expect_out_has "✓ Database backed up to: sites/$old_site/private/backups/"
expect_out_has "✓ Migration to version 1.2 completed successfully."
expect_eq "$(config_value host_name)" "http://erp.localhost:$PORT" "configured host name"
expect_has "$(cat "$XDG_CONFIG_HOME/orvik-manager/projects.json")" "http://erp.localhost:$PORT" \
  "registry"

case_ "the site is \"frontend\", the old name a link to it"
expect_eq "$(backend_exec sh -c 'test -d sites/frontend && test ! -L sites/frontend && echo dir')" dir \
  "sites/frontend"
expect_eq "$(backend_exec readlink "sites/$old_site")" frontend "link of the old name"
expect_eq "$(json_field "$(common_config)" 'v.get("default_site")')" frontend "default site"
site=$(backend_exec cat sites/frontend/site_config.json)
expect_eq "$(json_field "$site" 'v.get("host_name")')" "http://erp.localhost:$PORT" "site's host_name"
backups=$(backend_exec sh -c 'ls sites/frontend/private/backups')
expect_has "$backups" "-$old_site-database.sql.gz" "backups of the site"
# The database is the old site's own, reached through the renamed folder's configuration.
expect_eq "$(site_sql "SELECT password FROM tabUser WHERE name = 'Administrator'")" admin-secret \
  "stored admin password"
expect_has "$(bench_log)" '["--site", "frontend", "migrate"]' "bench log"

case_ "the carried files are written afresh; backend and frontend are recreated"
expect_eq "$(cat "$PROJECT/$template")" "$(cat "$IT_SOURCE_DIR/resources/docker/$template")" \
  "project's nginx template"
for service in backend frontend; do
  now=$(container "$service")
  if [ -n "$now" ] && [ "$now" != "${before[$service]}" ]; then _pass; else
    _fail "$service not recreated (before ${before[$service]}, now [$now])"
  fi
done
expect_has "$(compose "$PROJECT" exec -T frontend cat /etc/nginx/conf.d/frappe.conf 2>&1)" \
  "server_name erp.localhost;" "rendered nginx configuration"

case_ "HTTP reaches the site"
wait_until 90 http_ok /app/home || _fail "the frontend does not answer after the migration"
http /app/home -H "Host: erp.localhost:$PORT"
expect_eq "$HTTP_STATUS" 200 "status of /app/home"
expect_eq "$(json_field "$HTTP_BODY" 'v["headers"].get("X-Frappe-Site-Name")')" frontend \
  "X-Frappe-Site-Name"
http /files/note.txt
expect_eq "$HTTP_STATUS" 200 "status of the site's file"
expect_eq "$HTTP_BODY" "a file of the site" "the site's file, served by nginx"
http /assets/css/test.css
expect_eq "$HTTP_STATUS" 200 "status of an asset"

it_done
