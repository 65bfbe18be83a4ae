#!/usr/bin/env bash
# Installs what brambleton needs, builds it and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build-linux.sh -j"$(nproc)" --target brambleton
exec ./build/brambleton
