#!/usr/bin/env bash
# Builds what the benchmarks need and runs them all, printing their tables: start-up and memory,
# the start-up's breakdown, the bridge round trip, and a long session of loads and saves.
#
#     bash bench/run.sh              # 10 start-up runs of each program, 5 of the app and chromium
#                                    # on each count of cores, 5 breakdown runs,
#                                    # 10 rounds of 1,000 calls, 100 loads and saves
#     RUNS=3 CORE_RUNS=2 BREAKDOWN_RUNS=2 ROUNDS=1 CYCLES=20 bash bench/run.sh
#     CORES=1,2,4 CORE_PROGRAMS=app,app@build-before,chromium bash bench/run.sh   # the per-core table
#                                    # with another build beside this one
#
# Needs what the end-to-end tests need (Xvfb, WebKitWebDriver, chromium) plus the X damage and
# shared-memory headers: libx11-dev, libxext-dev, libxdamage-dev.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

APP_BUILD=${BRAMBLETON_BUILD_DIR:-build}
BENCH_BUILD=${BENCH_BUILD_DIR:-build-bench}
export BRAMBLETON_BUILD_DIR=$APP_BUILD BENCH_BUILD_DIR=$BENCH_BUILD

bash scripts/build-linux.sh -j2 --target brambleton   # the app as it ships
cmake -S bench -B "$BENCH_BUILD" >/dev/null
cmake --build "$BENCH_BUILD" -j2

echo
echo "$(date -u '+%Y-%m-%d %H:%M UTC'); $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs);" \
  "WebKitGTK $(pkg-config --modversion webkit2gtk-4.1), $(chromium --version 2>/dev/null | head -1); under Xvfb"
echo
node bench/startup.mjs --runs "${RUNS:-10}"
echo
# The same start on 1, 2, 4, … cores up to the machine's count, the programs pinned, the display not.
node bench/startup.mjs --runs "${CORE_RUNS:-5}" --cores "${CORES:-all}" --programs "${CORE_PROGRAMS:-app,chromium}"
echo
node bench/breakdown.mjs --runs "${BREAKDOWN_RUNS:-5}"
echo
node bench/bridge.mjs --calls "${CALLS:-1000}" --rounds "${ROUNDS:-10}"
echo
node bench/session.mjs --cycles "${CYCLES:-100}"
