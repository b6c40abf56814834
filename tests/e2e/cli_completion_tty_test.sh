# The completion scripts in interactive shells driven through tmux: readline (and zle) split the
# line themselves, so this catches what hand-made COMP_WORDS cannot, such as the words bash really
# makes of "export:lang" and "--file=".
# shellcheck shell=bash
# shellcheck source=tests/e2e/lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/lib.sh"

if ! command -v tmux >/dev/null 2>&1; then
  echo "SKIP: tmux is not installed; completion was not tried in an interactive shell"
  exit 0
fi

ln -s "$ORVIK" "$FAKE_BIN/orvik"
WORK="$E2E_ROOT/work"
mkdir -p "$WORK"
: >"$WORK/translations-vi.csv"
# Each shell gets its own tmux server: a server that was just killed can still own its socket for a
# moment, and a new session started on it then dies with "server exited unexpectedly".
SOCKET=""
SHELLS=0
stop_server() { if [ -n "$SOCKET" ]; then tmux -S "$SOCKET" kill-server 2>/dev/null; fi; }
trap 'stop_server; e2e_cleanup' EXIT

# wait_line WANT: waits up to ten seconds (zsh's compinit is slow on first use) for the last
# non-blank line of the pane to be WANT; 0 when it came.
LINE=""
wait_line() {
  local i
  for ((i = 0; i < 100; i++)); do
    LINE=$(tmux -S "$SOCKET" capture-pane -p | grep -v '^[[:space:]]*$' | tail -n 1)
    [ "$LINE" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# start_shell SCRIPT-COMMAND SHELL...: a fresh interactive shell in its own tmux server, with the
# prompt "> " and the completion script loaded.
start_shell() {
  local load=$1
  shift
  stop_server
  SHELLS=$((SHELLS + 1))
  SOCKET="$E2E_ROOT/tmux-$SHELLS.sock"
  tmux -S "$SOCKET" new-session -d -x 160 -y 40 -c "$WORK" \
    env -i "HOME=$HOME" TERM=xterm "PATH=$PATH" "$@"
  tmux -S "$SOCKET" send-keys "PS1='> '; clear" Enter
  wait_line ">" || _fail "shell did not start: [$LINE]"
  tmux -S "$SOCKET" send-keys "$load; clear" Enter
  wait_line ">" || _fail "script did not load: [$LINE]"
}

# complete_to TYPED WANT: types TYPED on a fresh line, presses Tab and expects the line "> WANT".
complete_to() {
  tmux -S "$SOCKET" send-keys C-u "$1" Tab
  if wait_line "> $2"; then _pass; else _fail "after [$1]<Tab> the line is [$LINE], want [> $2]"; fi
}

case_ "bash with readline"
start_shell 'source <(orvik completion bash)' bash --norc --noprofile -i
complete_to "orvik export:lang --f" "orvik export:lang --file"
complete_to "orvik export:l" "orvik export:lang"
complete_to "orvik app upg" "orvik app upgrade"
complete_to "orvik import:lang vi --file=transl" "orvik import:lang vi --file=translations-vi.csv"
complete_to "orvik devmode of" "orvik devmode off"

if command -v zsh >/dev/null 2>&1; then
  case_ "zsh with bashcompinit"
  start_shell 'source <(orvik completion zsh)' zsh -f -i
  complete_to "orvik export:lang --f" "orvik export:lang --file"
  complete_to "orvik export:l" "orvik export:lang"
  complete_to "orvik import:lang vi -f transl" "orvik import:lang vi -f translations-vi.csv"
else
  echo "SKIP: zsh is not installed; the zsh completion was not tried interactively"
fi

e2e_done
