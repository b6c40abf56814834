# Helpers for the site and translation scenarios. Source after tests/e2e/lib.sh.
# shellcheck shell=bash

CONFIG_TOOL="${ORVIK_BUILD_DIR:?ORVIK_BUILD_DIR must point at the build folder}/config_tool"

# make_project DIR [EXTRA_TXT_LINES]: a saved project (orvik-config.yaml and compose.yml) made
# from a hand-written orvik-config.txt, as a person would start one.
make_project() {
  local dir=$1
  mkdir -p "$dir"
  {
    printf 'company=Acme\nport=8123\nenvironment=production\nhost_name=http://acme.local:8123\n'
    printf 'admin_password=start-pass\ndb_password=dbpass01\ndb_root_password=rootpass01\n'
    printf '%s' "${2:-}"
  } >"$dir/orvik-config.txt"
  "$CONFIG_TOOL" save "$dir" >/dev/null || { echo "config_tool could not save $dir"; exit 1; }
}

# config_value DIR KEY: the value of a top-level key of the project's YAML file.
config_value() {
  sed -n "s/^$2: *//p" "$1/orvik-config.yaml" | sed 's/^"\(.*\)"$/\1/'
}

# add_hook NAME CODE: the fake NAME also runs CODE (bash, with the call's "$@") before it logs and
# answers, e.g. to look at a file while the tool expects it to exist.
add_hook() {
  local file="$FAKE_BIN/$1" tmp
  tmp=$(mktemp "$E2E_ROOT/hook.XXXXXX")
  { head -n 1 "$file"; printf '%s\n' "$2"; tail -n +2 "$file"; } >"$tmp"
  mv "$tmp" "$file"
  chmod 755 "$file"
}

# log_lines: the command log with the scenario folder written as "@", one call per line.
log_lines() { sed "s|$E2E_ROOT|@|g" "$FAKE_LOG"; }

# expect_log TEXT: the whole command log (see log_lines) equals TEXT.
expect_log() {
  local got
  got=$(log_lines)
  if [ "$got" = "$1" ]; then _pass; else _fail "command log:"$'\n'"$got"$'\n'"want:"$'\n'"$1"; fi
}

# reset_log: forget earlier calls and rules.
reset_log() { : >"$FAKE_LOG"; : >"$FAKE_RULES"; }

# expect_same_file A B: both files exist with the same bytes.
expect_same_file() {
  if cmp -s "$1" "$2"; then _pass; else _fail "$1 differs from $2"; fi
}

# entry NAME CWD ARGS: one line of the command log as log_lines shows it.
entry() { printf '%s\t%s\t%s\n' "$1" "$2" "$3"; }
