# migrate-from's host-name repair: refused answers are asked again, the end of input stops the
# command, and an accepted answer is saved to the configuration and the registry.
# shellcheck shell=bash
# shellcheck source=tests/e2e/migrate_lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/migrate_lib.sh"

fake_tool docker
fake_tool bench
INTRO="Site Host Name is not configured or invalid. A valid host name is required for version 1.2."
ASK="Enter Host Name (e.g., http://localhost:2345): "
EMPTY="Error: Host Name cannot be empty."
SCHEME="Error: Host Name must start with 'http://' or 'https://'."
NOTHING="No old site directory found under 'sites/'. Nothing to migrate."

# A configuration of the 1.1 layout as it was written then: the older "domain" key, no scheme.
old_layout_project() {
  PROJECT="$E2E_ROOT/$1"
  mkdir -p "$PROJECT/sites/assets"
  cat >"$PROJECT/orvik-config.yaml" <<'EOF'
company: Shop
domain: shop.local
port: 8080
environment: local
apps: []
admin_password: secret
EOF
}

case_ "empty and scheme-less answers are asked again"
old_layout_project asked
"$ORVIK_BUILD_DIR/registry_tool" register asked "$PROJECT" || _fail "registry_tool failed"
"$ORVIK_BUILD_DIR/registry_tool" register other "$E2E_ROOT/other" || _fail "registry_tool failed"
INPUT=$'\n   \nshop.local:8080\nHTTPS://shop.local\n  https://shop.local:8443  \n' in_project migrate-from 1.1
expect_status 0
expect_out "$INTRO
$ASK$EMPTY
$ASK$EMPTY
$ASK$SCHEME
$ASK$SCHEME
$ASK✓ Host Name set to: https://shop.local:8443
$NOTHING"
expect_eq "$(grep -E '^(host_name|domain):' "$PROJECT/orvik-config.yaml")" "host_name: https://shop.local:8443
domain: shop.local"
expect_file "$PROJECT/compose.yml"
"$ORVIK_BUILD_DIR/registry_tool" dump >"$E2E_ROOT/registry.json"
expect_eq "$(grep -o '"host_name": "[^"]*"' "$E2E_ROOT/registry.json")" '"host_name": "https://shop.local:8443"
"host_name": "other.localhost"'

case_ "a valid host name is not asked for again"
INPUT="" in_project migrate-from 1.1
expect_status 0
expect_out "$NOTHING"

case_ "end of input while asking"
old_layout_project ended
before=$(tree_digest "$PROJECT")
INPUT=$'shop.local\n' in_project migrate-from 1.1
expect_status 1
expect_out "$INTRO
$ASK$SCHEME
$ASK"
expect_err "Error: failed to read host name: EOF"
expect_eq "$(tree_digest "$PROJECT")" "$before"

case_ "no input at all"
in_project migrate-from 1.1
expect_status 1
expect_err "Error: failed to read host name: EOF"
expect_eq "$(tree_digest "$PROJECT")" "$before"
expect_eq "$(cat "$FAKE_LOG")" ""

e2e_done
