# `orvik new` and its setup wizard in a real pseudo-terminal (tmux): every step walked with real
# keys, validation messages while typing, the switch warning, ctrl+c ("goodbye", status 0), the
# password prompt without echo, and the terminal restored after each run; at 80x24 the summary
# fits the screen, typed blanks reach the company and the password, and the host name follows
# the chosen port.
# shellcheck shell=bash
# shellcheck source=tests/e2e/lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/lib.sh"

command -v tmux >/dev/null || { echo "tmux is not installed"; exit 77; }

WORK="$E2E_ROOT/work"
mkdir -p "$WORK"
PANE=wiz
# shellcheck source=tests/e2e/tty_lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/tty_lib.sh"
trap 'stop_server; e2e_cleanup' EXIT

keys() { tm send-keys -t wiz "$@"; }
type_text() { tm send-keys -t wiz -l "$1"; }

# A pane big enough for the summary, its shell in the scenario's work folder.
start_pane() { open_pane 120 60 "$WORK"; }

run_in_pane() {
  keys -l "$1"
  keys Enter
}

expect_exit_status() {
  keys -l 'echo "status: $?"'
  keys Enter
  expect_screen "status: $1"
}


yaml_value() { sed -n "s/^$2: \"\{0,1\}\([^\"]*\)\"\{0,1\}\$/\1/p" "$1"; }

case_ "walking every step of the wizard"
start_pane
run_in_pane "'$ORVIK' new shop"
expect_screen "Corvane ORVIK Setup Wizard"
expect_screen "▸ Company Name: > ERPNext"
expect_screen "Progress: [······························] 0%"
keys C-u
expect_screen "[Validation Error] Company Name cannot be empty!"
keys Tab
expect_screen "▸ Company Name: > "
type_text "Acme"
expect_screen "▸ Company Name: > Acme"
expect_screen_lacks "[Validation Error]"
keys Tab
expect_screen "▸ Host Name: > http://localhost:8123"
expect_screen "  Company Name: Acme"
expect_screen "] 9%"
keys Tab
expect_screen "▸ Port: > 8123"
keys C-u
type_text "9x"
expect_screen "[Validation Error] Port must be a valid integer in range [1, 65535]!"
keys Tab BSpace
type_text "000"
expect_screen "▸ Port: > 9000"
keys Tab
expect_screen "▸ Environment (use Up/Down arrows to select):"
keys Down
expect_screen "  ▸ staging"
keys Tab
expect_screen "▸ Admin Password: > ****************"
keys C-u
type_text "pw"
expect_screen "[Validation Error] Admin Password must be at least 4 characters!"
type_text "12345"
expect_screen "▸ Admin Password: > *******"
expect_screen_lacks "pw12345"
keys Tab
expect_screen "▸ Docker Image: > "
keys BTab
expect_screen "▸ Admin Password: > *******"
keys Tab Tab
expect_screen "▸ Docker Image Version/Tag: > 1.0.0"
keys Tab
expect_screen "▸ Apps (use Space to select, Enter/Tab to confirm):"
keys Space Up Space
expect_screen "▸ [x] custom"
expect_screen "  [x] hrms"
keys Tab
expect_screen "▸ Custom App Repository URLs (comma-separated): "
expect_screen "] 90%"
type_text "https://github.com/acme/wiki.git"
keys Tab
expect_screen "▸ Enable auto-check for new versions of ERPNext and Frappe? (y/n): "
type_text "y"
keys Enter
expect_screen "--- Summary ---"
expect_screen "Apps:           hrms, wiki"
expect_screen "Admin Password: *******"
expect_screen "  Auto Check:   Yes"
expect_screen "] 100%"
expect_screen_lacks "pw12345"
keys Enter
expect_screen "✓ Project created at shop"
# Inline redraw: one copy of the wizard on screen, the final view kept above the result.
expect_eq "$(grep -c 'Corvane ORVIK Setup Wizard' <<<"$SCREEN")" 1
expect_exit_status 0
expect_terminal_restored
CFG="$WORK/shop/orvik-config.yaml"
expect_eq "$(yaml_value "$CFG" company)" "Acme"
expect_eq "$(yaml_value "$CFG" port)" "9000"
expect_eq "$(yaml_value "$CFG" environment)" "staging"
expect_eq "$(yaml_value "$CFG" admin_password)" "pw12345"
expect_eq "$(yaml_value "$CFG" auto_check_version)" "true"
if grep -q 'repo: https://github.com/acme/wiki.git' "$CFG" && grep -q 'name: hrms' "$CFG"; then
  _pass
else
  _fail "apps not saved:"$'\n'"$(cat "$CFG")"
fi

case_ "at 80x24: blanks typed, the host follows the port, the summary fits the screen"
open_pane 80 24 "$WORK"
run_in_pane "'$ORVIK' new small"
expect_screen "▸ Company Name: > ERPNext"
keys C-u
type_text "Acme Trading"
expect_screen "▸ Company Name: > Acme Trading"
keys Tab
expect_screen "▸ Host Name: > http://localhost:8123"
keys Tab
expect_screen "▸ Port: > 8123"
keys C-u
type_text "8200"
expect_screen "▸ Port: > 8200"
keys Tab
expect_screen "▸ Environment (use Up/Down arrows to select):"
keys Tab
expect_screen "▸ Admin Password: > "
keys C-u
type_text "Pa55 word"
expect_screen "▸ Admin Password: > *********"
keys Tab Tab Tab
expect_screen "▸ Apps (use Space to select, Enter/Tab to confirm):"
keys Tab
expect_screen "▸ Enable auto-check for new versions of ERPNext and Frappe? (y/n): "
keys Enter
expect_screen "▸ Confirm setup? (y/n):"
expect_screen "Progress: [■■■■■■■■■■■■■■■■■■■■■■■■■■■■■■] 100%"
expect_screen "--- Summary ---"
expect_screen "Company:        Acme Trading"
expect_screen "Host Name:      http://localhost:8200"
expect_screen "Services:       mariadb, redis, frontend (nginx), backend,"
expect_screen "[Tab/Shift-Tab] Navigate steps"
# The panel is whole: its four corners are on screen, and every line inside it ends with its
# right border (none is cut at the screen's edge).
expect_eq "$(grep -c '^╭.*╮$' <<<"$SCREEN")" 1
expect_eq "$(grep -c '^╰.*╯$' <<<"$SCREEN")" 1
expect_eq "$(grep -c '^│  ╰.*╯ *│$' <<<"$SCREEN")" 1
expect_eq "$(grep '^│' <<<"$SCREEN" | grep -vc '│$')" 0
keys Enter
expect_screen "✓ Project created at small"
expect_exit_status 0
CFG="$WORK/small/orvik-config.yaml"
expect_eq "$(yaml_value "$CFG" company)" "Acme Trading"
expect_eq "$(yaml_value "$CFG" admin_password)" "Pa55 word"
expect_eq "$(yaml_value "$CFG" host_name)" "http://localhost:8200"
expect_eq "$(yaml_value "$CFG" port)" "8200"

case_ "ctrl+c says goodbye with status 0"
start_pane
run_in_pane "'$ORVIK' new aborted --local"
expect_screen "▸ Company Name: > ERPNext"
keys Tab Tab
expect_screen "▸ Port: > 8123"
keys C-c
expect_screen $'\ngoodbye'
expect_exit_status 0
expect_terminal_restored
expect_no_file "$WORK/aborted"

case_ "switching an existing project's environment asks first"
(cd "$WORK" && "$ORVIK" new old --local --name Old --port 8123 --admin-password pass1234 \
  </dev/null >/dev/null 2>&1)
expect_file "$WORK/old/orvik-config.yaml"
start_pane
run_in_pane "'$ORVIK' new old"
expect_screen "▸ Company Name: > Old"
keys Tab Tab Tab
expect_screen "  ▸ local"
keys Down Tab Tab Tab Tab Tab Enter
expect_screen "Warning: You are switching environment/port"
expect_screen "  Env:    local -> staging"
expect_screen "  Port:   8123 -> 8123"
type_text "n"
keys Enter
expect_screen "▸ Confirm switch? (y/n): > n"
expect_screen_lacks "--- Summary ---"
keys C-u Enter
expect_screen "--- Summary ---"
type_text "n"
keys Enter
expect_screen $'\ngoodbye'
expect_exit_status 0
expect_eq "$(yaml_value "$WORK/old/orvik-config.yaml" environment)" "local"

case_ "the Administrator password prompt does not echo"
start_pane
run_in_pane "'$ORVIK' new hidden --local --name Acme --port 8123"
expect_screen "Admin Password (leave empty to auto-generate):"
type_text "hidden-secret"
keys Enter
expect_screen "✓ Project created at hidden"
expect_screen_lacks "hidden-secret"
expect_terminal_restored
expect_eq "$(yaml_value "$WORK/hidden/orvik-config.yaml" admin_password)" "hidden-secret"

case_ "ctrl+c at the password prompt leaves echo on"
start_pane
run_in_pane "'$ORVIK' new stopped --local --name Acme --port 8123"
expect_screen "Admin Password (leave empty to auto-generate):"
keys C-c
expect_terminal_restored
expect_no_file "$WORK/stopped"

e2e_done
