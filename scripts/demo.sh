#!/usr/bin/env bash
# A short tour on a sample project in a temporary folder: create it without questions, look at the
# files the tool writes, check them, and list what provisioning would run. Nothing outside the
# temporary folder is touched and no Docker engine is needed.
set -euo pipefail
cd "$(dirname "$0")/.."
ORVIK=$PWD/build/orvik
demo=$(mktemp -d "${TMPDIR:-/tmp}/orvik-demo.XXXXXX")
export HOME="$demo/home" XDG_CONFIG_HOME="$demo/home/.config"
mkdir -p "$HOME"
trap 'rm -rf "$demo"' EXIT

step() { printf '\n\033[1m== %s\033[0m\n' "$*"; }

step "orvik version"
"$ORVIK" version

cd "$demo"
step "orvik new shop --local --name \"Corvane Shop\" --port 8123 ..."
"$ORVIK" new shop --local --name "Corvane Shop" --port 8123 \
  --host-name http://shop.localhost:8123 --admin-password demo-admin-pw \
  --apps "hrms,payments,shop_theme:https://github.com/corvane/shop_theme.git" </dev/null
ls -l shop

step "shop/orvik-config.yaml"
cat shop/orvik-config.yaml

step "shop/compose.yml (first lines)"
head -n 30 shop/compose.yml

step "projects registry ($XDG_CONFIG_HOME/orvik-manager/projects.json)"
cat "$XDG_CONFIG_HOME/orvik-manager/projects.json"; echo

step "orvik verify shop"
"$ORVIK" verify shop && echo "verify: configuration and compose.yml agree"

step "orvik run --dry-run (inside shop)"
(cd shop && "$ORVIK" run --dry-run)

step "orvik verify after changing the port by hand"
sed -i 's/^port: 8123/port: 9000/' shop/orvik-config.yaml
"$ORVIK" verify shop || true
