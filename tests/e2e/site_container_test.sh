# exec, stop and ssh-key import through the real binary against a fake docker: the exact calls,
# the single command text handed to bash, the attached input, and every failure message.
# shellcheck shell=bash
# shellcheck source=tests/e2e/lib.sh
source "${ORVIK_SOURCE_DIR:?}/tests/e2e/lib.sh"
# shellcheck source=tests/e2e/site_lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/site_lib.sh"

fake_tool docker
SEEN="$E2E_ROOT/seen"
mkdir -p "$SEEN"
export SEEN
# Each argument on its own line, to tell one argument with blanks from several; and what the
# container's command read from its input.
# shellcheck disable=SC2016 # expanded by the fake
add_hook docker 'printf "%s\n" "$@" >"$SEEN/argv"; if [ "$2" = exec ]; then cat >"$SEEN/stdin"; fi'
P="$E2E_ROOT/acme"
make_project "$P"
cd "$P" || exit 1

# --- exec
case_ "exec joins the words into one text for bash in the container, with a terminal"
INPUT="typed by the user" run_orvik exec -- ls -la /tmp
expect_status 0
expect_out ""
expect_log "$(entry docker @/acme 'compose exec backend bash -c ls -la /tmp')"
expect_eq "$(cat "$SEEN/argv")" "compose
exec
backend
bash
-c
ls -la /tmp"
expect_eq "$(cat "$SEEN/stdin")" "typed by the user"

case_ "exec without -- before an option is refused by the command line"
reset_log
run_orvik exec ls -la
expect_status 1
expect_err "Error: unknown shorthand flag: 'l' in -la"
expect_log ""

case_ "exec in simulation mode asks for no terminal"
# shellcheck disable=SC2016 # expanded by the container's shell
MOCK_LOG_PATH=x run_orvik exec 'echo $HOME' 'and more'
expect_status 0
# shellcheck disable=SC2016
expect_log "$(entry docker @/acme 'compose exec -T backend bash -c echo $HOME and more')"

case_ "exec with bench on PATH still goes into the container"
reset_log
fake_tool bench
run_orvik exec whoami
expect_log "$(entry docker @/acme 'compose exec backend bash -c whoami')"
rm "$FAKE_BIN/bench"

case_ "exec: the command fails"
reset_log
rule docker 'compose exec backend bash -c false' 3
run_orvik exec false
expect_status 1
expect_err "Error: command execution failed: exit status 3"

case_ "exec and stop without docker on PATH"
reset_log
mv "$FAKE_BIN/docker" "$E2E_ROOT/docker.off"
for command in exec stop; do
  got=$(PATH="$FAKE_BIN" "$ORVIK" "$command" ls 2>&1 </dev/null)
  expect_eq "$?:$got" "1:Error: docker not found in PATH"
done
mv "$E2E_ROOT/docker.off" "$FAKE_BIN/docker"

# --- stop
case_ "stop runs compose down where it is, configuration or not"
reset_log
run_orvik stop
expect_status 0
expect_out "Stopping Docker Compose services...
Services stopped successfully."
mkdir -p "$E2E_ROOT/bare"
(cd "$E2E_ROOT/bare" && run_orvik stop ignored && echo "$STATUS" >"$E2E_ROOT/.r")
expect_eq "$(cat "$E2E_ROOT/.r")" "0"
expect_log "$(entry docker @/acme 'compose down'; entry docker @/bare 'compose down')"

case_ "stop: compose down fails"
reset_log
rule docker 'compose down' 1 'daemon gone\n'
run_orvik stop
expect_status 1
expect_err "Error: failed to stop services: exit status 1"
expect_out "Stopping Docker Compose services...
daemon gone"

# --- ssh-key import
KEY_FILE="$HOME/.orvik_ssh_key_path"
expect_imported() {
  expect_status 0
  expect_out "✓ SSH Key path successfully imported: $1
This path will be automatically mounted into the backend container at /home/frappe/.ssh
Run \`orvik run\` in the project folder to apply it."
  expect_eq "$(cat "$KEY_FILE"; echo .)" "$1."
}

case_ "ssh-key import without --path takes the home .ssh folder"
mkdir -p "$HOME/.ssh/keys"
echo key >"$HOME/.ssh/keys/id_ed25519"
run_orvik ssh-key import
expect_imported "$HOME/.ssh"
expect_eq "$(stat -c %a "$KEY_FILE")" "600"

case_ "ssh-key import expands ~ and makes relative paths absolute"
run_orvik ssh-key import --path '~'
expect_imported "$HOME"
# shellcheck disable=SC2088 # the tool expands it
run_orvik ssh-key import --path '~/.ssh/keys/id_ed25519'
expect_imported "$HOME/.ssh/keys/id_ed25519"
(cd "$HOME/.ssh" && run_orvik ssh-key import --path keys/../keys && printf '%s' "$STATUS" >"$E2E_ROOT/.r")
expect_eq "$(cat "$E2E_ROOT/.r"; cat "$KEY_FILE")" "0$HOME/.ssh/keys"

case_ "ssh-key import: a tilde with a user name is a relative path"
mkdir -p "$P/~root"
run_orvik ssh-key import --path '~root'
expect_imported "$P/~root"

case_ "ssh-key import: the compose file mounts the imported path when written next"
run_orvik ssh-key import --path "$HOME/.ssh/keys"
"$CONFIG_TOOL" save "$P" >/dev/null
if grep -qF "$HOME/.ssh/keys:/home/frappe/.ssh" "$P/compose.yml"; then _pass; else
  _fail "compose.yml does not mount the key folder"
fi

case_ "ssh-key import in a project whose backend runs: compose.yml rewritten, backend recreated"
: >"$FAKE_LOG"
rule docker 'ps --filter label=com.docker.compose.project=acme *' 0 'backend b1\nfrontend f1\n'
run_orvik ssh-key import --path "$HOME/.ssh/keys/id_ed25519"
expect_status 0
expect_out_has "Recreating the backend container to mount it..."
expect_out_lacks "orvik run"
if grep -qF "$HOME/.ssh/keys/id_ed25519:/home/frappe/.ssh/id_ed25519:ro" "$P/compose.yml"; then _pass; else
  _fail "compose.yml does not mount the key"
fi
expect_log_has "compose up -d --no-deps backend"
expect_log_lacks "up -d --no-deps backend frontend"
: >"$FAKE_RULES"

case_ "ssh-key import failures leave the remembered path alone"
echo -n /kept >"$KEY_FILE"
run_orvik ssh-key import --path=
expect_status 1
expect_err "Error: path cannot be empty"
run_orvik ssh-key import --path "$HOME/missing"
expect_err "Error: path does not exist: $HOME/missing"
run_orvik ssh-key import --path "$HOME/.ssh/keys/id_ed25519/x"
expect_err "Error: failed to read path: stat $HOME/.ssh/keys/id_ed25519/x: not a directory"
expect_eq "$(cat "$KEY_FILE")" "/kept"
mkdir -p "$E2E_ROOT/gone" && cd "$E2E_ROOT/gone" && rmdir "$E2E_ROOT/gone"
run_orvik ssh-key import --path relative
expect_err "Error: invalid path: getwd: file does not exist"
cd "$P" || exit 1

case_ "ssh-key import: the path file cannot be written"
rm -f "$KEY_FILE" && mkdir -p "$KEY_FILE/x"
run_orvik ssh-key import
expect_status 1
expect_err_has "Error: failed to save SSH key path: "
rm -rf "$KEY_FILE"

cd "$E2E_ROOT" || exit 1
e2e_done
