#!/usr/bin/env bash
# A short tour on a sample project in a temporary folder: the project files the tool writes and
# the checks it runs on them. Nothing outside the temporary folder is touched.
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

project="$demo/shop"
mkdir -p "$project"
cat >"$project/orvik-config.txt" <<'TXT'
# A hand-written configuration in the line form
company=Corvane Shop
host_name=http://shop.localhost:8123
port=8123
environment=local
apps=hrms, payments
apps=shop_theme:https://github.com/corvane/shop_theme.git
TXT
step "sample project $project (orvik-config.txt)"
cat "$project/orvik-config.txt"

step "saving it through the configuration writer"
build/config_tool save "$project"
ls -l "$project"

step "orvik-config.yaml"
cat "$project/orvik-config.yaml"

step "compose.yml (first lines)"
head -n 30 "$project/compose.yml"

step "orvik verify $project"
"$ORVIK" verify "$project" && echo "verify: configuration and compose.yml agree"

step "orvik verify after changing the port by hand"
sed -i 's/^port: 8123/port: 9000/' "$project/orvik-config.yaml"
"$ORVIK" verify "$project" || true
