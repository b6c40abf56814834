#!/bin/bash
# Entry point of every service that runs the image. The apps, sites and logs folders are volumes
# that start empty (or hold what an earlier container left there); seed them from the pristine
# copies that the image keeps beside them, then run the given command.
set -e

cd /home/frappe/frappe-bench

# In the development layout "apps" is the project's own folder, bind-mounted; one the engine
# created belongs to root. The steps below write there, so say plainly what is wrong rather
# than fail half-way through a copy.
if [ -d apps ] && { [ ! -w apps ] || [ ! -x apps ]; }; then
  echo "apps folder ${PWD}/apps: not writable by this container's user (uid ${EUID});" \
    "it must be writable by uid 1000, the image's user;" \
    "\`orvik run\` prepares the project's apps folder that way" >&2
  exit 1
fi

# Apps volume: each app is copied once; the marker keeps later starts (and a developer's own
# changes in a bind-mounted apps folder) from being overwritten.
mkdir -p apps
for baked_app in .baked-apps/*/; do
  [ -d "$baked_app" ] || continue
  app_name=$(basename "$baked_app")
  if [ ! -f "apps/${app_name}/.bootstrapped" ]; then
    echo "Bootstrapping app: ${app_name}"
    mkdir -p "apps/${app_name}"
    cp -a "${baked_app}." "apps/${app_name}/"
    touch "apps/${app_name}/.bootstrapped"
  fi
done

# Some code imports these apps as if they sat inside the frappe folder.
if [ -d apps/frappe ]; then
  for app_name in hrms payments crm slides erpnext; do
    if [ -d "apps/${app_name}" ] && [ ! -e "apps/frappe/${app_name}" ] &&
      [ ! -L "apps/frappe/${app_name}" ]; then
      echo "Creating compatibility symlink for ${app_name} under apps/frappe/..."
      ln -s "../${app_name}" "apps/frappe/${app_name}"
    fi
  done
fi

# Apps added to the volume after the image was built are not in the virtualenv yet. nginx needs
# none of them, so the frontend service skips this.
if [ "${1:-}" != "nginx-entrypoint.sh" ]; then
  for app_dir in apps/*/; do
    [ -d "$app_dir" ] || continue
    app_name=$(basename "$app_dir")
    if [ ! -f "${app_dir}setup.py" ] && [ ! -f "${app_dir}setup.cfg" ] &&
      [ ! -f "${app_dir}pyproject.toml" ]; then
      continue
    fi
    if ! env/bin/python -c 'import importlib, sys
module = importlib.import_module(sys.argv[1])
sys.exit(0 if getattr(module, "__file__", None) else 1)' "$app_name" >/dev/null 2>&1; then
      echo "Installing ${app_name} into virtualenv..."
      env/bin/pip install --quiet --editable "apps/${app_name}" || true
    fi
  done
fi

# Sites volume: seeded once.
if [ -d .baked-sites ] && [ ! -f sites/.bootstrapped ]; then
  echo "Bootstrapping sites files to volume..."
  mkdir -p sites
  cp -a .baked-sites/. sites/ 2>/dev/null || true
  touch sites/.bootstrapped
fi

# Assets: a symbolic link left by an earlier layout gives way to a folder. The baked assets are
# then copied in without overwriting anything: after an image change the apps volume still holds
# the code that the volume's assets were built from, and the volume's manifest also lists the
# bundles of apps installed after the image was built.
if [ -L sites/assets ]; then
  rm sites/assets
fi
if [ ! -d sites/assets ]; then
  echo "Bootstrapping assets to volume..."
  cp -a .baked-assets sites/assets
else
  echo "Syncing baked assets to volume..."
  cp -an .baked-assets/. sites/assets/ 2>/dev/null || true
fi

exec "$@"
