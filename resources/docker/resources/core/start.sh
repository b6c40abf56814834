#!/bin/bash
# Default command of the image (the backend service): the Frappe application under Gunicorn.
set -e

bench_dir=/home/frappe/frappe-bench

GUNICORN_THREADS="${GUNICORN_THREADS:-4}"
GUNICORN_WORKERS="${GUNICORN_WORKERS:-2}"
GUNICORN_TIMEOUT="${GUNICORN_TIMEOUT:-120}"

echo "Booting Gunicorn with $GUNICORN_WORKERS workers and $GUNICORN_THREADS threads..."

# Every app folder on the path, so apps installed only in the volume still import.
PYTHONPATH="$bench_dir"
for app_dir in "$bench_dir"/apps/*/; do
  [ -d "$app_dir" ] || continue
  PYTHONPATH="${PYTHONPATH}:${app_dir%/}"
done
export PYTHONPATH

# Preloading shares the loaded application between workers; it cannot be combined with reloading.
code_loading=(--preload)
if [ "${ENVIRONMENT:-}" = "development" ] || [ "${GUNICORN_RELOAD:-}" = "1" ]; then
  echo "Development environment detected. Enabling Gunicorn auto-reload..."
  code_loading=(--reload)
fi

exec "$bench_dir/env/bin/gunicorn" \
  --chdir="$bench_dir/sites" \
  --bind=0.0.0.0:8000 \
  --worker-class=gthread \
  --worker-tmp-dir=/dev/shm \
  --threads="$GUNICORN_THREADS" \
  --workers="$GUNICORN_WORKERS" \
  --timeout="$GUNICORN_TIMEOUT" \
  "${code_loading[@]}" \
  frappe.app:application
