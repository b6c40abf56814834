# The image's start scripts run against a fake bench tree below a temporary root: the main entry
# point seeds empty volumes from the baked copies (apps, sites, assets), links the compatibility
# folders, installs apps missing from the virtualenv, keeps the volume's assets after an image
# change (adding the new image's), and runs twice in a row without harm; start.sh starts Gunicorn
# with the right settings.
# shellcheck shell=bash
# shellcheck source=tests/e2e/lib.sh
source "${ORVIK_SOURCE_DIR:?}/tests/e2e/lib.sh"
# shellcheck source=tests/support/resources_lib.sh
source "$ORVIK_SOURCE_DIR/tests/support/resources_lib.sh"

CTX="$E2E_ROOT/ctx"
ROOT="$E2E_ROOT/image"
BENCH="$ROOT/home/frappe/frappe-bench"
write_context "$CTX"
mkdir -p "$ROOT/usr/local/bin" "$BENCH/env/bin" "$BENCH/apps" "$BENCH/sites"
map_paths "$ROOT" "$CTX/resources/core/main-entrypoint.sh" "$ROOT/usr/local/bin/entrypoint.sh" \
  /home/frappe/
map_paths "$ROOT" "$CTX/resources/core/start.sh" "$ROOT/usr/local/bin/start.sh" /home/frappe/
chmod 755 "$ROOT/usr/local/bin/"*.sh

# The bench's Python: an app "imports from a file" once pip has installed it (a marker here).
INSTALLED="$E2E_ROOT/installed"
mkdir -p "$INSTALLED"
cat >"$BENCH/env/bin/python" <<EOF
#!/bin/bash
# Called as: python -c CODE APP
[ -e "$INSTALLED/\$3" ]
EOF
cat >"$BENCH/env/bin/pip" <<EOF
#!/bin/bash
echo "pip \$*" >>"$FAKE_LOG"
case "\$*" in *broken*) exit 1 ;; esac
touch "$INSTALLED/\$(basename "\${@: -1}")"
EOF
cat >"$BENCH/env/bin/gunicorn" <<'EOF'
#!/bin/bash
echo "gunicorn $*"
echo "PYTHONPATH=$PYTHONPATH"
EOF
chmod 755 "$BENCH/env/bin/"*

# Baked copies, as the Dockerfile leaves them.
baked_app() {
  mkdir -p "$BENCH/.baked-apps/$1/$1"
  echo "# $1" >"$BENCH/.baked-apps/$1/$1/__init__.py"
  [ -n "${2:-}" ] && echo "[project]" >"$BENCH/.baked-apps/$1/$2"
}
baked_app frappe pyproject.toml
baked_app erpnext setup.py
baked_app hrms setup.cfg
mkdir -p "$BENCH/.baked-apps/notes"  # no Python package: never installed
mkdir -p "$BENCH/.baked-sites"
echo "frappe" >"$BENCH/.baked-sites/apps.txt"
echo "{}" >"$BENCH/.baked-sites/common_site_config.json"
mkdir -p "$BENCH/.baked-assets/frappe/dist"
echo '{"desk.bundle.js": "/assets/frappe/dist/desk.bundle.V1.js"}' >"$BENCH/.baked-assets/assets.json"
echo "v1" >"$BENCH/.baked-assets/frappe/dist/desk.bundle.V1.js"
# A file that differs in every build (images of earlier releases carry one).
echo "image-1" >"$BENCH/.baked-assets/.build-stamp"

entry() {
  OUT=$(cd "$E2E_ROOT" && "$ROOT/usr/local/bin/entrypoint.sh" "$@" 2>&1)
  STATUS=$?
}

case_ "first start seeds every volume"
entry echo started
expect_status 0
expect_out "Bootstrapping app: erpnext
Bootstrapping app: frappe
Bootstrapping app: hrms
Bootstrapping app: notes
Creating compatibility symlink for hrms under apps/frappe/...
Creating compatibility symlink for erpnext under apps/frappe/...
Installing erpnext into virtualenv...
Installing frappe into virtualenv...
Installing hrms into virtualenv...
Bootstrapping sites files to volume...
Bootstrapping assets to volume...
started"
for app in erpnext frappe hrms notes; do expect_file "$BENCH/apps/$app/.bootstrapped"; done
expect_eq "$(cat "$BENCH/apps/erpnext/erpnext/__init__.py")" "# erpnext"
expect_eq "$(readlink "$BENCH/apps/frappe/erpnext")" "../erpnext"
expect_eq "$(readlink "$BENCH/apps/frappe/hrms")" "../hrms"
expect_eq "$(cat "$BENCH/apps/frappe/hrms/hrms/__init__.py")" "# hrms"
expect_no_file "$BENCH/apps/frappe/crm"
expect_log_has "pip install --quiet --editable apps/erpnext"
expect_log_lacks "apps/notes"
expect_file "$BENCH/sites/.bootstrapped"
expect_eq "$(cat "$BENCH/sites/apps.txt")" "frappe"
expect_eq "$(cat "$BENCH/sites/assets/frappe/dist/desk.bundle.V1.js")" "v1"

case_ "second start: nothing seeded again, volume changes kept"
echo '{"changed": true}' >"$BENCH/sites/common_site_config.json"
echo "local edit" >"$BENCH/apps/erpnext/erpnext/__init__.py"
echo "volume copy" >"$BENCH/sites/assets/assets.json"
rm "$BENCH/sites/assets/frappe/dist/desk.bundle.V1.js"
: >"$FAKE_LOG"
entry echo again
expect_status 0
expect_out "Syncing baked assets to volume...
again"
expect_eq "$(cat "$BENCH/sites/common_site_config.json")" '{"changed": true}'
expect_eq "$(cat "$BENCH/apps/erpnext/erpnext/__init__.py")" "local edit"
expect_eq "$(cat "$BENCH/sites/assets/assets.json")" "volume copy"
expect_eq "$(cat "$BENCH/sites/assets/frappe/dist/desk.bundle.V1.js")" "v1"
expect_eq "$(cat "$FAKE_LOG")" ""

case_ "frontend: no virtualenv check; a stale assets symlink is replaced by a copy"
rm "$INSTALLED/hrms"
rm -rf "$BENCH/sites/assets"
ln -s /nonexistent "$BENCH/sites/assets"
fake_tool nginx-entrypoint.sh
entry nginx-entrypoint.sh
expect_status 0
expect_out "Bootstrapping assets to volume..."
expect_log_has $'nginx-entrypoint.sh\t'"$BENCH"$'\t'
expect_log_lacks "pip"
expect_eq "$(cat "$BENCH/sites/assets/assets.json")" \
  '{"desk.bundle.js": "/assets/frappe/dist/desk.bundle.V1.js"}'

case_ "a failed install is ignored"
mv "$BENCH/.baked-apps/hrms" "$BENCH/.baked-apps/broken"
rm -rf "$BENCH/apps/hrms"
entry true
expect_status 0
expect_out_has "Bootstrapping app: broken"
expect_out_has "Installing broken into virtualenv..."
expect_no_file "$BENCH/apps/frappe/broken"

case_ "new image: the volume's assets are kept (they match the apps volume), new files added"
# The apps volume keeps the code that the volume's manifest names, and the manifest also lists
# the bundles of an app installed after the image was built.
rm "$BENCH/.baked-assets/frappe/dist/desk.bundle.V1.js"
echo "v2" >"$BENCH/.baked-assets/frappe/dist/desk.bundle.V2.js"
echo '{"desk.bundle.js": "/assets/frappe/dist/desk.bundle.V2.js"}' >"$BENCH/.baked-assets/assets.json"
echo "image-2" >"$BENCH/.baked-assets/.build-stamp"
MANIFEST='{"desk.bundle.js": "/assets/frappe/dist/desk.bundle.V1.js", "crm.bundle.js": "/assets/crm/dist/crm.bundle.C1.js"}'
echo "$MANIFEST" >"$BENCH/sites/assets/assets.json"
for _ in 1 2; do  # the first start and the next
  entry true
  expect_status 0
  expect_out "Installing broken into virtualenv...
Syncing baked assets to volume..."
  expect_eq "$(cat "$BENCH/sites/assets/assets.json")" "$MANIFEST"
  expect_eq "$(cat "$BENCH/sites/assets/frappe/dist/desk.bundle.V1.js")" "v1"
  expect_eq "$(cat "$BENCH/sites/assets/frappe/dist/desk.bundle.V2.js")" "v2"
done

case_ "a failing step stops the script before the command"
# A file where the sites volume should be (permissions would not stop root).
mv "$BENCH/sites" "$BENCH/sites.real" && echo x >"$BENCH/sites"
rm "$BENCH/sites.real/.bootstrapped"
entry echo should-not-run
rm "$BENCH/sites" && mv "$BENCH/sites.real" "$BENCH/sites"
expect_status 1
if [[ "$OUT" == *should-not-run* ]]; then _fail "the command ran: $OUT"; else _pass; fi

case_ "an apps folder the image's user cannot write: one clear message, nothing run"
# The development layout bind-mounts the project's apps folder; when the engine made it, it
# belongs to root. Run as a user that cannot write there (nobody when we are root).
chmod 755 "$E2E_ROOT"
chmod -R a+rX "$ROOT"
mv "$BENCH/apps" "$BENCH/apps.kept"
mkdir "$BENCH/apps"
chmod 555 "$BENCH/apps"
RUNNER_UID=$("${AS_UNPRIVILEGED[@]}" id -u)
(cd "$E2E_ROOT" && "${AS_UNPRIVILEGED[@]}" "$ROOT/usr/local/bin/entrypoint.sh" echo should-not-run \
  >"$E2E_ROOT/.out" 2>"$E2E_ROOT/.err")
STATUS=$?
OUT=$(cat "$E2E_ROOT/.out")
ERR=$(cat "$E2E_ROOT/.err")
rmdir "$BENCH/apps" && mv "$BENCH/apps.kept" "$BENCH/apps"
expect_status 1
expect_out ""
expect_err "apps folder $BENCH/apps: not writable by this container's user (uid $RUNNER_UID); it must be writable by uid 1000, the image's user; \`orvik run\` prepares the project's apps folder that way"

# start.sh: Gunicorn's settings.
start() {
  OUT=$(env -u GUNICORN_THREADS -u GUNICORN_WORKERS -u GUNICORN_TIMEOUT -u ENVIRONMENT \
    -u GUNICORN_RELOAD "$@" "$ROOT/usr/local/bin/start.sh" 2>&1)
  STATUS=$?
}
GUNICORN_COMMON="--chdir=$BENCH/sites --bind=0.0.0.0:8000 --worker-class=gthread --worker-tmp-dir=/dev/shm"

case_ "start.sh defaults: 2 workers, 4 threads, 120 s, preloaded"
start
expect_status 0
expect_out "Booting Gunicorn with 2 workers and 4 threads...
gunicorn $GUNICORN_COMMON --threads=4 --workers=2 --timeout=120 --preload frappe.app:application
PYTHONPATH=$BENCH:$BENCH/apps/broken:$BENCH/apps/erpnext:$BENCH/apps/frappe:$BENCH/apps/notes"

case_ "start.sh with the compose file's values in development"
start GUNICORN_THREADS=4 GUNICORN_WORKERS=2 GUNICORN_TIMEOUT=600 ENVIRONMENT=development
expect_out_has "Development environment detected. Enabling Gunicorn auto-reload..."
expect_out_has "--threads=4 --workers=2 --timeout=600 --reload frappe.app:application"

case_ "start.sh reloads on request, preloads for other environments"
start GUNICORN_RELOAD=1 GUNICORN_WORKERS=5
expect_out_has "Booting Gunicorn with 5 workers and 4 threads..."
expect_out_has " --reload "
start ENVIRONMENT=production
expect_out_has " --preload "

e2e_done
