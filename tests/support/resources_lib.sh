# Helpers for the scenarios that test the carried resources with real tools. Source after
# tests/e2e/lib.sh.
# shellcheck shell=bash

EMBEDDED_TOOL="${ORVIK_BUILD_DIR:?ORVIK_BUILD_DIR must point at the build folder}/embedded_tool"

# require_tool PATH...: ends the scenario as skipped (exit 77, with a visible line) when one of
# the tools is not installed.
require_tool() {
  local tool
  for tool in "$@"; do
    if [ ! -x "$tool" ]; then
      echo "SKIP: $tool is not installed"
      trap - EXIT
      rm -rf "$E2E_ROOT"
      exit 77
    fi
  done
}

# write_context DIR: the build context exactly as the program writes it into a project.
write_context() {
  "$EMBEDDED_TOOL" context "$1" || { echo "embedded_tool could not write the build context"; exit 1; }
}

# write_carried PATH OUT: one carried file.
write_carried() {
  "$EMBEDDED_TOOL" file "$1" "$2" || { echo "embedded_tool could not write $1"; exit 1; }
}

# map_paths ROOT SRC DEST PREFIX...: copies SRC to DEST with every image path that starts with one
# of the PREFIXes (e.g. /etc/nginx/) moved below ROOT; fails when a prefix does not occur, so a
# renamed path cannot leave a test silently pointing at the real system.
map_paths() {
  local root=$1 src=$2 dest=$3 prefix
  shift 3
  cp "$src" "$dest"
  for prefix in "$@"; do
    if ! grep -qF -- "$prefix" "$dest"; then
      echo "map_paths: $src does not mention $prefix"
      exit 1
    fi
    sed -i "s#$prefix#$root$prefix#g" "$dest"
  done
}

# "${AS_UNPRIVILEGED[@]}" CMD...: runs CMD as nobody when we are root (CI), else as ourselves.
# An array, not a function, so that "CMD &" leaves $! naming the command itself.
# shellcheck disable=SC2034 # used by the scenarios that source this file
AS_UNPRIVILEGED=()
if [ "$(id -u)" -eq 0 ]; then
  # shellcheck disable=SC2034
  AS_UNPRIVILEGED=(/usr/bin/setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
