#!/bin/bash
# Command of the frontend service: render the site configuration from the template and run nginx
# in the foreground.
set -e

# Gives a variable its default when it is empty, saying so.
default_to() {
  local name=$1 value=$2
  if [ -z "${!name:-}" ]; then
    echo "${name} defaulting to ${value}"
    export "${name}=${value}"
  fi
}

default_to BACKEND 0.0.0.0:8000
default_to SOCKETIO 0.0.0.0:9000
default_to UPSTREAM_REAL_IP_ADDRESS 127.0.0.1
default_to UPSTREAM_REAL_IP_HEADER X-Forwarded-For
default_to UPSTREAM_REAL_IP_RECURSIVE off
# shellcheck disable=SC2016 # nginx's own variable, kept literal on purpose
default_to FRAPPE_SITE_NAME_HEADER '$host'
default_to PROXY_READ_TIMEOUT 120
default_to CLIENT_MAX_BODY_SIZE 50m

# Only these eight are substituted: nginx's own $uri, $host and the like must survive.
# shellcheck disable=SC2016 # the list is for envsubst, not for the shell
envsubst '${BACKEND}
${SOCKETIO}
${UPSTREAM_REAL_IP_ADDRESS}
${UPSTREAM_REAL_IP_HEADER}
${UPSTREAM_REAL_IP_RECURSIVE}
${FRAPPE_SITE_NAME_HEADER}
${PROXY_READ_TIMEOUT}
${CLIENT_MAX_BODY_SIZE}' \
  </templates/nginx/frappe.conf.template >/etc/nginx/conf.d/frappe.conf

exec nginx -g 'daemon off;'
