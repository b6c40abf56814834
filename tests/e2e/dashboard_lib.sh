# Shared by the dashboard scenarios: a registry of three projects and a docker fake that can be
# held mid-run, on top of lib.sh.
# shellcheck shell=bash

PROJECTS="$E2E_ROOT/projects"
REGISTRY="$XDG_CONFIG_HOME/orvik-manager/projects.json"

# write_registry ROOT: alpha, beta and gamma in folders under ROOT (under $PROJECTS the
# folders are created; another root only names folders, for layout checks).
write_registry() {
  local root=$1
  mkdir -p "$(dirname "$REGISTRY")"
  if [ "$root" = "$PROJECTS" ]; then mkdir -p "$root/alpha" "$root/beta" "$root/gamma"; fi
  cat >"$REGISTRY" <<JSON
{
  "projects": [
    {"name": "alpha", "path": "$root/alpha", "host_name": "alpha.localhost", "port": 8080,
     "apps": ["hrms", "crm"], "created": "2025-03-04T05:06:07.25+07:00"},
    {"name": "beta", "path": "$root/beta", "host_name": "beta.localhost", "port": 8081,
     "apps": null, "created": "2024-12-31T23:59:59Z"},
    {"name": "gamma", "path": "$root/gamma", "host_name": "gamma.localhost", "port": 8082,
     "apps": ["payments"], "created": "2026-01-01T00:30:00-05:00"}
  ]
}
JSON
}

# write_many_registry ROOT COUNT: projects p01, p02, ... in folders named under ROOT (not
# created).
write_many_registry() {
  local root=$1 count=$2 i name entries=""
  mkdir -p "$(dirname "$REGISTRY")"
  for i in $(seq 1 "$count"); do
    name=$(printf 'p%02d' "$i")
    [ -n "$entries" ] && entries+=","
    entries+="{\"name\": \"$name\", \"path\": \"$root/$name\", \"host_name\": \"$name.localhost\",
      \"port\": $((8000 + i)), \"apps\": null, \"created\": \"2025-01-01T00:00:00Z\"}"
  done
  printf '{"projects": [%s]}\n' "$entries" >"$REGISTRY"
}

# registry_names: the project names in the registry file, one per line.
registry_names() { grep -o '"name": "[^"]*"' "$REGISTRY" | cut -d'"' -f4; }

# The fake docker of lib.sh, except that while the file $DOCKER_HOLD exists a run, once logged,
# waits (up to ~20 s) before answering, so a test can watch the dashboard while docker works.
# While the file $DOCKER_SLEEP exists a run instead writes its pid to $DOCKER_PID and waits
# 30 s in a helper of its own (as docker's plugins run), whose pid goes to $HELPER_PID.
DOCKER_HOLD="$E2E_ROOT/docker-hold"
DOCKER_SLEEP="$E2E_ROOT/docker-sleep"
DOCKER_PID="$E2E_ROOT/docker.pid"
HELPER_PID="$E2E_ROOT/helper.pid"
install_docker() {
  fake_tool docker
  sed -i "3a for _ in \$(seq 1 200); do [ -e '$DOCKER_HOLD' ] || break; sleep 0.1; done" \
    "$FAKE_BIN/docker"
  sed -i "4a if [ -e '$DOCKER_SLEEP' ]; then echo \$\$ >'$DOCKER_PID'; sh -c 'echo \$\$ >\"\$1\"; exec sleep 30' helper '$HELPER_PID'; fi" \
    "$FAKE_BIN/docker"
}

# process_gone PID: no such process, or one that has ended and waits to be reaped.
process_gone() {
  [ -e "/proc/$1/stat" ] || return 0
  [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)" = Z ]
}
