#!/usr/bin/env bash
# Demo placeholder until the configuration commands land.
set -euo pipefail
cd "$(dirname "$0")/.."
./build/orvik --version || true
