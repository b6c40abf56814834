# Shared pieces of the migration scenarios: projects of the 1.1 layout and a digest of a folder.
# shellcheck shell=bash
# shellcheck source=tests/e2e/lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/lib.sh"

CONFIG_TOOL="$ORVIK_BUILD_DIR/config_tool"
[ -x "$CONFIG_TOOL" ] || { echo "config_tool not built"; exit 1; }

# new_project NAME HOST_NAME: a project folder $E2E_ROOT/NAME with its configuration saved the
# way the tool saves it (orvik-config.yaml and compose.yml); sets PROJECT.
new_project() {
  PROJECT="$E2E_ROOT/$1"
  mkdir -p "$PROJECT"
  printf 'company=Shop\nhost_name=%s\nport=8080\nenvironment=local\nadmin_password=secret\n' \
    "$2" >"$PROJECT/orvik-config.txt"
  "$CONFIG_TOOL" save "$PROJECT" >/dev/null || { echo "config_tool save failed"; exit 1; }
}

# old_site SITE: a local sites folder in $PROJECT with "assets" and the old site SITE, which has
# two database backups with the same time (and a newer files archive that is no database).
old_site() {
  local backups="$PROJECT/sites/$1/private/backups"
  mkdir -p "$PROJECT/sites/assets" "$backups"
  echo '{}' >"$PROJECT/sites/common_site_config.json"
  echo db1 >"$backups/20240101_090000-aaaa-database.sql.gz"
  echo db2 >"$backups/20240101_090000-zzzz-database.sql.gz"
  echo files >"$backups/20240102_090000-aaaa-files.tar"
  touch -d '2024-01-01 09:00:00' "$backups"/*-database.sql.gz
  touch -d '2024-01-02 09:00:00' "$backups"/*-files.tar
}

# tree_digest DIR: every path below DIR with its kind, link target and content hash.
tree_digest() {
  (cd "$1" && find . -mindepth 1 -printf '%p %y %l\n' | sort &&
    find . -type f -print0 | sort -z | xargs -0 -r sha256sum)
}

# in_project ARGS...: run_orvik inside $PROJECT.
in_project() {
  pushd "$PROJECT" >/dev/null || exit 1
  run_orvik "$@"
  popd >/dev/null || exit 1
}
