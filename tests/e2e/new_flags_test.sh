# `orvik new` through the built binary without a terminal: from flags, the failure table, the
# overwrite question, piped answers, and the wizard in simulation mode fed from a pipe.
# shellcheck shell=bash
# shellcheck source=tests/e2e/lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/lib.sh"

WORK="$E2E_ROOT/work"
mkdir -p "$WORK"
cd "$WORK" || exit 1
REGISTRY="$XDG_CONFIG_HOME/orvik-manager/projects.json"

# yaml_value FILE KEY: the scalar after "KEY: " (quotes removed).
yaml_value() { sed -n "s/^$2: \"\{0,1\}\([^\"]*\)\"\{0,1\}\$/\1/p" "$1"; }
hex16() { [[ "$1" =~ ^[0-9a-f]{16}$ ]]; }

case_ "non-interactive: files, registry, output"
run_orvik new shop --local --name "Acme Trading" --port 8123 --admin-password s3cret-pw \
  --apps "hrms, wiki:https://github.com/acme/wiki.git ,,CRM"
expect_status 0
expect_out $'\n✓ Project created at shop'
expect_err ""
expect_file shop/orvik-config.yaml
expect_file shop/compose.yml
expect_eq "$(stat -c %a shop/orvik-config.yaml)" 600
expect_eq "$(yaml_value shop/orvik-config.yaml company)" "Acme Trading"
expect_eq "$(yaml_value shop/orvik-config.yaml host_name)" "http://localhost:8123"
expect_eq "$(yaml_value shop/orvik-config.yaml admin_password)" "s3cret-pw"
if hex16 "$(yaml_value shop/orvik-config.yaml db_password)"; then _pass; else _fail "db password"; fi
expect_eq "$(grep -c -- '- name: ' shop/orvik-config.yaml)" 3
if grep -q 'repo: https://github.com/acme/wiki.git' shop/orvik-config.yaml; then _pass; else _fail "wiki repo"; fi
if grep -q 'name: CRM' shop/orvik-config.yaml; then _pass; else _fail "CRM kept as typed"; fi
expect_file "$REGISTRY"
if /usr/bin/python3 - "$REGISTRY" "$WORK/shop" <<'PY'; then _pass; else _fail "registry entry"; fi
import json, sys
entry = json.load(open(sys.argv[1]))["projects"][0]
assert entry["name"] == "shop", entry
assert entry["path"] == sys.argv[2], entry
assert entry["host_name"] == "http://localhost:8123" and entry["port"] == 8123, entry
assert entry["apps"] == ["hrms", "wiki", "CRM"], entry
assert "domain" not in entry and entry["created"], entry
PY

case_ "the Administrator password from a piped answer, or generated"
INPUT=$'\n' run_orvik new gen --staging --name Acme --port 8200
expect_status 0
expect_out_has "Admin Password (leave empty to auto-generate):   → Auto-generated admin password."
if hex16 "$(yaml_value gen/orvik-config.yaml admin_password)"; then _pass; else _fail "generated"; fi
INPUT=$'typed-pw\n' run_orvik new typed --production --name Acme --port 8300
expect_status 0
expect_eq "$(yaml_value typed/orvik-config.yaml admin_password)" "typed-pw"
expect_eq "$(yaml_value typed/orvik-config.yaml environment)" "production"

case_ "existing configuration reused, no question for the tool's own files"
DB_PW=$(yaml_value shop/orvik-config.yaml db_password)
run_orvik new shop --production --name "Acme Again" --port 9000
expect_status 0
expect_out $'\n✓ Project created at shop'
expect_eq "$(yaml_value shop/orvik-config.yaml db_password)" "$DB_PW"
expect_eq "$(yaml_value shop/orvik-config.yaml admin_password)" "s3cret-pw"
expect_eq "$(yaml_value shop/orvik-config.yaml port)" "9000"
expect_eq "$(grep -c -- '- name: ' shop/orvik-config.yaml)" 3
expect_eq "$(/usr/bin/python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))["projects"]))' "$REGISTRY")" 3

case_ "invalid directory names end silently with status 1"
for bad in 'a|b' 'x<y' 'x>y' 'st*r' 'what?' 'dir?/sub'; do
  run_orvik new "$bad" --local --name Acme --port 8123 --admin-password pass1234
  expect_status 1
  expect_out ""
  expect_err ""
done

case_ "two environment flags"
run_orvik new twice --local --production --name Acme --port 8123
expect_status 1
expect_err "Error: only one of --local, --staging, or --production can be specified"
expect_no_file twice

case_ "port out of range"
run_orvik new far --local --name Acme --port 70000 --admin-password pass1234
expect_status 1
expect_err "Error: failed to build configuration: port out of range"
expect_no_file far

case_ "an app name that is not a package name"
for apps in "my-app" "hrms, ../../x" "wiki:https://example.com/wiki.git, my app"; do
  run_orvik new named --local --name Acme --port 8123 --admin-password pass1234 --apps "$apps"
  expect_status 1
  expect_err_has "Error: failed to build configuration: invalid app name \""
  expect_err_has "\": use letters, digits and \"_\", not starting with a digit"
  expect_no_file named
done

case_ "overwrite question"
mkdir -p busy && echo mine >busy/notes.txt
for answer in $'n\n' "" $'nope\n'; do
  INPUT="$answer" run_orvik new busy --local --name Acme --port 8123 --admin-password pass1234
  expect_status 0
  expect_out "Directory is not empty. Overwrite existing files? (y/n): "
  expect_no_file busy/orvik-config.yaml
done
INPUT=$'YES\n' run_orvik new busy --local --name Acme --port 8123 --admin-password pass1234
expect_status 0
expect_out_has "✓ Project created at busy"
expect_file busy/orvik-config.yaml
expect_file busy/notes.txt

case_ "directory and save failures"
echo x >plainfile
run_orvik new plainfile/sub --local --name Acme --port 8123 --admin-password pass1234
expect_status 1
expect_err_has "Error creating directory: "
mkdir -p blocked/compose.yml/inside
run_orvik new blocked --local --name Acme --port 8123 --admin-password pass1234
expect_status 1
expect_err_has "Error saving config: "
expect_out ""

case_ "an empty directory argument is refused, the current folder untouched"
mkdir -p here && echo mine >here/notes.txt
(cd here && INPUT=$'y\n' run_orvik new "" --local --name Acme --port 8123 --admin-password pass1234 &&
  printf '%s\n%s\n[%s]' "$STATUS" "$ERR" "$OUT" >"$E2E_ROOT/.r")
expect_eq "$(cat "$E2E_ROOT/.r")" $'1\nError: project directory cannot be empty\n[]'
expect_eq "$(ls -A here)" "notes.txt"

case_ "a configuration that cannot be loaded is named, and nothing is written"
mkdir -p damaged
printf 'company: Old\ndb_password: [unclosed\n' >damaged/orvik-config.yaml
cp damaged/orvik-config.yaml "$E2E_ROOT/damaged.before"
run_orvik new damaged --local --name Acme --port 8123 --admin-password pass1234
expect_status 1
expect_err_has "Error: failed to load damaged/orvik-config.yaml: "
if cmp -s damaged/orvik-config.yaml "$E2E_ROOT/damaged.before"; then _pass; else _fail "changed"; fi
expect_no_file damaged/compose.yml

case_ "only leftovers of an interrupted save: no question, and they are removed"
mkdir -p interrupted
echo half >interrupted/.orvik-config.yaml.tmp-Q1w2E3
echo half >interrupted/.compose.yml.tmp-a1b2c3
run_orvik new interrupted --local --name Acme --port 8123 --admin-password pass1234
expect_status 0
expect_out $'\n✓ Project created at interrupted'
expect_eq "$(find interrupted -name '*.tmp-*')" ""

case_ "directory names the registry cannot keep are refused"
for bad in $'bad\xffname' $'two\nlines' $'car\rriage'; do
  run_orvik new "$bad" --local --name Acme --port 8123 --admin-password pass1234
  expect_status 1
  expect_err_has "Error: invalid project directory name "
  expect_no_file "$bad"
done

case_ "no terminal and no simulation: one line says what to give, no frame is drawn"
run_orvik new lonely --local --port 8123
expect_status 1
expect_err "Error: no terminal for the setup wizard: give --name, --port and one of --local, --staging or --production, or run orvik new in a terminal"
expect_out ""
expect_no_file lonely/orvik-config.yaml

case_ "a bad port is refused before the password is asked for"
INPUT=$'typed-secret\n' run_orvik new early --local --name Acme --port 70000
expect_status 1
expect_err_has "port out of range"
expect_out ""
expect_no_file early

case_ "simulation mode: input ending on a valid form completes it"
export MOCK_LOG_PATH="$E2E_ROOT/mock.log"
fake_tool docker
INPUT=$'\t\t' run_orvik new sim --port 8400 --production
expect_status 0
expect_out_has "✓ Project created at sim"
expect_eq "$(yaml_value sim/orvik-config.yaml company)" "Corvane Technology"
expect_eq "$(yaml_value sim/orvik-config.yaml host_name)" "http://erp.corvane.local:8400"
expect_eq "$(yaml_value sim/orvik-config.yaml port)" "8400"
expect_eq "$(yaml_value sim/orvik-config.yaml environment)" "production"
expect_eq "$(yaml_value sim/orvik-config.yaml admin_password)" "tulip"
expect_eq "$(grep -c -- '- name: ' sim/orvik-config.yaml)" 4
# The dry-run/simulation bench substitute is never written beside docker, and its private
# folder is gone once the process has ended.
expect_no_file "$FAKE_BIN/bench"
expect_eq "$(ls -A "$TMPDIR")" ""

case_ "simulation mode: the company cleared aborts"
INPUT=$'\x15' run_orvik new cleared
expect_status 0
expect_eq "$(tail -n1 <<<"$OUT")" "goodbye"
expect_no_file cleared
unset MOCK_LOG_PATH

case_ "--run stores the token and key path, then provisions"
mkdir -p "$HOME/.ssh"
# shellcheck disable=SC2088  # the tilde is for orvik to expand
ORVIK_DRY_RUN=1 run_orvik new runner --local --name Acme --port 8500 --admin-password pass1234 \
  --run --github-token ghp_e2e_token --ssh-key '~/.ssh'
expect_out_has $'✓ Project created at runner\n✓ GitHub token saved.\n✓ SSH key path saved: '"$HOME/.ssh"
expect_file "$HOME/.orvik_github_token"
expect_eq "$(stat -c %a "$HOME/.orvik_github_token")" 600
expect_eq "$(cat "$HOME/.orvik_ssh_key_path")" "$HOME/.ssh"
if grep -q ghp_e2e_token "$HOME/.orvik_github_token"; then _fail "token stored in the clear"; else _pass; fi
# Provisioning runs after the files are stored, here as a dry run.
expect_status 0
expect_out_has "Running dry-run provisioning:"

case_ "--run with a missing key path only warns"
rm -f "$HOME/.orvik_ssh_key_path"
ORVIK_DRY_RUN=1 run_orvik new runner2 --local --name Acme --port 8600 --admin-password pass1234 --run \
  --ssh-key "$HOME/no-such-key"
expect_err_has "Warning: SSH key path does not exist: $HOME/no-such-key"
expect_no_file "$HOME/.orvik_ssh_key_path"

case_ "--github-token and --ssh-key without --run are ignored"
rm -f "$HOME/.orvik_github_token"
run_orvik new quiet --local --name Acme --port 8700 --admin-password pass1234 \
  --github-token ghp_unused --ssh-key "$HOME/.ssh"
expect_status 0
expect_no_file "$HOME/.orvik_github_token"
expect_no_file "$HOME/.orvik_ssh_key_path"

e2e_done
