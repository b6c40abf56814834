#!/bin/bash
# A production project from `orvik new` to a provisioned site on the real engine: the site is
# created against the real MariaDB service with the configured passwords, and the real nginx of
# the frontend, on the configured port, serves the assets from the sites volume and passes the
# rest to the application server as the site "frontend"; the socket server's callback through
# the frontend authenticates a session.
# shellcheck source=tests/integration/lib.sh
source "$(dirname "$0")/lib.sh"

new_project prod --production

case_ "run provisions the site"
run_orvik "$PROJECT" run
expect_status 0
expect_file "$PROJECT/.site-initialized"
expect_eq "$(cat "$PROJECT/.site-initialized" 2>/dev/null)" 1 "marker content"
# The site's database exists and holds the Administrator's password from the configuration.
expect_eq "$(site_sql "SELECT password FROM tabUser WHERE name = 'Administrator'")" \
  admin-secret "stored admin password"
expect_has "$(bench_log)" "\"new-site\", \"frontend\", \"--db-root-password\", \"$(config_value db_root_password)\"" \
  "bench log"
# The production layout keeps apps in a named volume, never in the project folder.
expect_no_file "$PROJECT/apps"

case_ "the frontend passes requests to the application server"
wait_until 60 http_ok /app/home
http /app/home
expect_eq "$HTTP_STATUS" 200 "status of /app/home"
expect_eq "$(json_field "$HTTP_BODY" 'v["path"]')" /app/home "path the server saw"
expect_eq "$(json_field "$HTTP_BODY" 'v["headers"].get("X-Frappe-Site-Name")')" frontend \
  "X-Frappe-Site-Name"
expect_eq "$(json_field "$HTTP_BODY" 'v["headers"].get("X-Forwarded-Proto")')" http \
  "X-Forwarded-Proto"
expect_has "$HTTP_HEADERS" "X-Frame-Options: SAMEORIGIN" "response headers"
http /api/method/ping -X POST --data 'a=1'
expect_eq "$(json_field "$HTTP_BODY" 'v["method"]')" POST "method the server saw"

case_ "assets come from the sites volume, not from the application server"
http /assets/css/test.css
expect_eq "$HTTP_STATUS" 200 "status of /assets/css/test.css"
expect_eq "$HTTP_BODY" "body { color: #123456; }" "asset body"
expect_has "$HTTP_HEADERS" "Content-Type: text/css" "asset headers"
http /assets/css/missing.css
expect_eq "$HTTP_STATUS" 404 "status of a missing asset"

case_ "realtime: the socket server authenticates a session through the frontend"
http "/socket.io/?EIO=4&transport=polling" -H 'Cookie: sid=0123abcd'
expect_eq "$HTTP_STATUS" 200 "status with a session (body: $HTTP_BODY)"
expect_eq "$(json_field "$HTTP_BODY" 'v["user"]')" Administrator "user of the session"
http "/socket.io/?EIO=4&transport=polling"
expect_eq "$HTTP_STATUS" 401 "status without a cookie"
http "/socket.io/?EIO=4&transport=polling" -H 'Cookie: sid=Guest'
expect_eq "$HTTP_STATUS" 403 "status of a guest session (body: $HTTP_BODY)"

it_done
