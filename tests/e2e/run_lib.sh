# Shared by the run_* scenarios: a saved project, the framework files the patches look for,
# and a docker fake whose answers change with what happened before and that keeps the backend
# container's framework files in a folder of the scenario.
# shellcheck shell=bash

# make_project DIR [TXT-LINE...]: a project saved by the real configuration code, with fixed
# passwords; extra lines (host_name=..., apps=...) go into the TXT form first.
make_project() {
  local dir=$1
  shift
  mkdir -p "$dir"
  # The YAML form is read first: a project saved before would hide the new lines.
  rm -f "$dir/orvik-config.yaml" "$dir/orvik-config.json"
  {
    printf '%s\n' company=Acme port=8080 environment=production db_root_password=rootpw \
      db_password=dbpw admin_password=adminpw
    printf '%s\n' "$@"
  } >"$dir/orvik-config.txt"
  if ! "$ORVIK_BUILD_DIR/config_tool" save "$dir" >/dev/null; then
    echo "config_tool could not save $dir"
    exit 1
  fi
}

# frappe_sources DIR: the three framework files, so the patches find them at the first look.
# DIR is a development project, or "$CONTAINER_BENCH" for the backend container's copy.
frappe_sources() {
  local frappe="$1/apps/frappe/frappe"
  mkdir -p "$frappe/desk/page/setup_wizard" "$frappe/public/js/frappe"
  printf '%s\n' 'let session_language = frappe.setup.utils.get_language_name_from_code(frappe.boot.lang || navigator.language) || "English";' \
    >"$frappe/desk/page/setup_wizard/setup_wizard.js"
  printf '%s\n' 'scheduler_events = {"daily": ["frappe.utils.change_log.check_for_update"]}' \
    >"$frappe/hooks.py"
  printf '%s\n' 'this.show_update_available();' >"$frappe/public/js/frappe/desk.js"
}

# first_run_rules: the container answers of a first run (framework 15, no site yet).
first_run_rules() {
  rule docker 'compose exec -T backend python -c*' 0 '15\n'
  rule docker 'compose exec -T backend test -f sites/frontend/site_config.json' 1
}

# stateful_docker: the docker fake (rules as in lib.sh; a rule cannot give standard error
# alone, since the rule reader joins empty tab-separated fields), behind a wrapper that, while switched on with
#   touch "$E2E_ROOT/state.pull-fails"   fails "compose up -d" with a missing manifest until
#                                        "compose build" ran;
#   touch "$E2E_ROOT/state.up-fails"     fails "compose up -d" for another reason;
#   touch "$E2E_ROOT/state.denied"       refuses the root password to mariadb-admin until
#                                        "compose down -v" ran.
# Each probe's MYSQL_PWD is appended to "$E2E_ROOT/state.ping-password".
# The backend's cat, tee, chmod, mv and rm of paths below /home/frappe act on $CONTAINER_HOME
# (so /home/frappe/frappe-bench is $CONTAINER_BENCH), with the real tools.
CONTAINER_HOME="$E2E_ROOT/container"
# shellcheck disable=SC2034 # read by the scenarios that source this file
CONTAINER_BENCH="$CONTAINER_HOME/frappe-bench"
stateful_docker() {
  fake_tool docker
  mkdir -p "$E2E_ROOT/base"
  mv "$FAKE_BIN/docker" "$E2E_ROOT/base/docker"
  {
    printf '#!/bin/bash\nstate=%q\nbase=%q\ncontainer=%q\n' "$E2E_ROOT/state" "$E2E_ROOT/base/docker" \
      "$CONTAINER_HOME"
    cat <<'SCRIPT'
log() { printf '%s\t%s\t%s\n' docker "$PWD" "$*" >>"$FAKE_LOG"; }
# The password a database probe handed over in its environment (never in argv).
case "$*" in *"admin ping "*) printf '%s\n' "${MYSQL_PWD-(unset)}" >>"$state.ping-password" ;; esac
case "$*" in
  "compose build") touch "$state.built" ;;
  "compose down -v") touch "$state.volumes-removed" ;;
  "compose up -d")
    if [ -e "$state.up-fails" ]; then
      log "$@"
      echo "network orvik-network not found" >&2
      exit 1
    fi
    if [ -e "$state.pull-fails" ] && [ ! -e "$state.built" ]; then
      log "$@"
      echo "Error response from daemon: MANIFEST for ghcr.io/x:1.0.0 not found: manifest unknown" >&2
      exit 1
    fi ;;
  "compose exec -T -e MYSQL_PWD backend mariadb-admin ping"*)
    if [ -e "$state.denied" ] && [ ! -e "$state.volumes-removed" ]; then
      log "$@"
      echo "mariadb-admin: connect to server at 'mariadb' failed: Access denied for user 'root'" >&2
      exit 1
    fi ;;
  "compose exec -T backend cat /home/frappe/"* | "compose exec -T backend tee /home/frappe/"* | \
    "compose exec -T backend chmod --reference=/home/frappe/"* | \
    "compose exec -T backend mv -f /home/frappe/"* | "compose exec -T backend rm -f /home/frappe/"*)
    log "$@"
    shift 4
    exec "${@//\/home\/frappe/$container}" ;;
esac
exec "$base" "$@"
SCRIPT
  } >"$FAKE_BIN/docker"
  chmod 755 "$FAKE_BIN/docker"
}

# reset_state: a fresh rules file, log and wrapper state between cases.
reset_state() {
  : >"$FAKE_RULES"
  : >"$FAKE_LOG"
  rm -f "$E2E_ROOT"/state.*
}

# logged: the command log as "NAME args" lines (the working directory left out).
logged() { cut -f1,3 "$FAKE_LOG" | tr '\t' ' '; }
# logged_past_patches: the same without the patches' reads and writes of the container's files.
logged_past_patches() {
  logged | grep -v '^docker compose exec -T backend [a-z]* .*/home/frappe/frappe-bench/apps/frappe/'
}
