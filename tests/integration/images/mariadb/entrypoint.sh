#!/bin/bash
# Initialises an EMPTY data folder with the root password of the environment (root@localhost and
# root@'%'), then runs the server. As in the official image, the password may instead come from a
# file named by MARIADB_ROOT_PASSWORD_FILE or MYSQL_ROOT_PASSWORD_FILE (a Swarm secret under
# /run/secrets); setting both a variable and its _FILE form is refused. A data folder that already holds a database keeps the password
# it was initialised with, whatever the environment says now: that is what a reused volume does.
set -eu

# file_env VAR: when VAR_FILE is set, VAR takes the content of that file (without its final
# newline, as the official image's $(< file) does).
file_env() {
  local var=$1 file_var="${1}_FILE"
  if [ -n "${!var:-}" ] && [ -n "${!file_var:-}" ]; then
    echo "error: both $var and $file_var are set (but are exclusive)" >&2
    exit 1
  fi
  if [ -n "${!file_var:-}" ]; then
    if [ ! -r "${!file_var}" ]; then
      echo "error: $file_var names ${!file_var}, which cannot be read" >&2
      exit 1
    fi
    export "$var"="$(<"${!file_var}")"
  fi
}

datadir=/var/lib/mysql
server_args=(--user=mysql --datadir="$datadir" --bind-address=0.0.0.0 --port=3306
  --skip-name-resolve)

if [ "${1:-}" = mariadbd ]; then
  shift
  chown -R mysql:mysql "$datadir" /run/mysqld
  if [ ! -d "$datadir/mysql" ]; then
    file_env MARIADB_ROOT_PASSWORD
    file_env MYSQL_ROOT_PASSWORD
    password=${MARIADB_ROOT_PASSWORD:-${MYSQL_ROOT_PASSWORD:-}}
    if [ -z "$password" ]; then
      echo "error: database is uninitialized and password option is not specified" >&2
      echo "  You need to specify one of MARIADB_ROOT_PASSWORD or MYSQL_ROOT_PASSWORD" \
        "(or their _FILE forms)" >&2
      exit 1
    fi
    echo "Initialising the data folder..."
    mariadb-install-db --user=mysql --datadir="$datadir" --auth-root-authentication-method=normal \
      --skip-test-db >/dev/null
    socket=/run/mysqld/init.sock
    mariadbd --user=mysql --datadir="$datadir" --skip-networking --socket="$socket" &
    init_pid=$!
    for _ in $(seq 60); do
      mariadb-admin --socket="$socket" -u root ping >/dev/null 2>&1 && break
      sleep 0.5
    done
    quoted=${password//\\/\\\\}
    quoted=${quoted//\'/\\\'}
    host=${MARIADB_ROOT_HOST:-${MYSQL_ROOT_HOST:-%}}
    mariadb --socket="$socket" -u root <<SQL
ALTER USER 'root'@'localhost' IDENTIFIED BY '${quoted}';
CREATE USER IF NOT EXISTS 'root'@'${host}' IDENTIFIED BY '${quoted}';
GRANT ALL PRIVILEGES ON *.* TO 'root'@'${host}' WITH GRANT OPTION;
FLUSH PRIVILEGES;
SQL
    mariadb-admin --socket="$socket" -u root --password="$password" shutdown
    wait "$init_pid" || true
    echo "Data folder initialised."
  fi
  exec mariadbd "${server_args[@]}" "$@"
fi

exec "$@"
