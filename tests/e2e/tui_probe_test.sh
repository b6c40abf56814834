# The terminal UI platform in a real pseudo-terminal (tmux) and with piped input: raw-mode keys,
# inline redraw, bracketed paste, resize, and the terminal restored after Enter, ctrl+c and
# SIGTERM.
# shellcheck shell=bash
# shellcheck source=tests/e2e/lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/lib.sh"

PROBE="$ORVIK_BUILD_DIR/tui_probe_tool"
PANE=probe
# shellcheck source=tests/e2e/tty_lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/tty_lib.sh"
trap 'stop_server; e2e_cleanup' EXIT

count_lines() { grep -c -- "$1" <<<"$SCREEN"; }

# A pane whose shell prompt is "$ ", so the probe runs in a normal cooked terminal.
start_pane() { open_pane 80 24 ""; }

case_ "typing, editing and Enter"
start_pane
tm send-keys -t probe "$PROBE" Enter
expect_screen "Probe: type a name"
expect_screen "> your name"
tm send-keys -t probe -l "hllo wrld"
tm send-keys -t probe Left Left Left BSpace
tm send-keys -t probe -l "wo"
tm send-keys -t probe Home Right
tm send-keys -t probe -l "e"
expect_screen "> hello world"
expect_screen "key: e"
tm send-keys -t probe End BTab
expect_screen "key: shift+tab"
tm send-keys -t probe Up
expect_screen "key: up"
expect_screen "size: 80x24"
tm send-keys -t probe Enter
expect_screen "value: hello world"
# Inline redraw: one copy of each line, the final view kept above the printed result.
expect_eq "$(count_lines 'Probe: type a name')" 1
expect_eq "$(count_lines '^key: ')" 1
if [[ "$SCREEN" == *$'> hello world\nkey: enter\nsize: 80x24\npid: '*$'\nvalue: hello world'* ]]; then
  _pass
else
  _fail "final view not kept above the result:"$'\n'"$SCREEN"
fi
expect_terminal_restored

case_ "ctrl+c aborts, paste and resize reach the model"
start_pane
tm send-keys -t probe "$PROBE" Enter
expect_screen "Probe: type a name"
tm set-buffer -b probe "pasted text"
tm paste-buffer -p -b probe -t probe
expect_screen "key: paste"
expect_screen "> pasted text"
tm resize-window -t probe -x 100 -y 30
expect_screen "size: 100x30"
tm send-keys -t probe C-c
expect_screen $'\naborted'
expect_terminal_restored

case_ "password echo and escape key"
start_pane
tm send-keys -t probe "$PROBE --password" Enter
expect_screen "Probe: type a name"
tm send-keys -t probe -l "s3cret"
expect_screen "> ******"
tm send-keys -t probe Escape
expect_screen "key: esc"
tm send-keys -t probe Enter
expect_screen "value: s3cret"
if [[ "$SCREEN" == *"> s3cret"* ]]; then _fail "password shown in clear"; else _pass; fi

case_ "SIGTERM restores the terminal"
start_pane
tm send-keys -t probe "$PROBE" Enter
expect_screen "pid: "
PID=$(sed -n 's/^pid: \([0-9][0-9]*\).*/\1/p' <<<"$SCREEN" | head -n1)
if [ -n "$PID" ]; then kill -TERM "$PID"; fi
expect_screen "error: program interrupted by signal: terminated"
expect_terminal_restored

case_ "piped input: keys then Enter"
OUT=$(printf 'abc\033[Dd\r' | "$PROBE")
STATUS=$?
expect_status 0
expect_out_has "value: abdc"

case_ "piped input: end of input through the EofTrackingReader"
OUT=$(printf 'xyz\177' | "$PROBE")
STATUS=$?
expect_status 0
expect_out_has "eof: xy"
expect_eq "$(tail -n1 <<<"$OUT")" "eof: xy"

case_ "piped input: nothing at all"
OUT=$("$PROBE" </dev/null)
STATUS=$?
expect_status 0
expect_out_has "eof: "

e2e_done
