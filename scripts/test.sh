#!/usr/bin/env bash
# Runs every test: the page in headless Chromium, the native core, the real app end to end, the
# Windows build under Wine, the release packages, and a build of the fuzz targets.
#
#   bash scripts/test.sh            every suite, in this order
#   bash scripts/test.sh SUITE...   only these: page core e2e windows package fuzz
#                                   (e2e needs the core's build; package packs the core's and the
#                                   Windows build, and builds them first when they are not up to date)
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
run() { echo "== $*"; "$@" || status=1; }

suite_page() { run node --test --test-concurrency=1 tests/page/; }

# The Linux tree as it ships (scripts/build-linux.sh), tested here and in e2e, packed in package.
suite_core() {
  run bash scripts/build-linux.sh
  run ctest --test-dir "${BRAMBLETON_BUILD_DIR:-build}" --output-on-failure
}

suite_e2e() { run node --test --test-concurrency=1 tests/e2e/; }

# The Windows executable, cross-built: the core's tests and the image checks under CTest (the
# tests run under Wine), then the real executable under Wine on an X display. The Wine prefix is
# made anew for every run, as on a machine that never ran Wine.
suite_windows() {
  run bash scripts/build-windows.sh
  if [ -d build-windows/wine ]; then
    bash shell/cmake/wine.sh "$PWD/build-windows/wine" stop
    rm -rf build-windows/wine
  fi
  run ctest --test-dir build-windows --output-on-failure
  run node --test --test-concurrency=1 tests/windows/
}

# The release files, built as a player gets them, then installed, started and removed.
suite_package() {
  echo "== bash scripts/package.sh"
  if bash scripts/package.sh; then
    run node --test --test-concurrency=1 tests/package/
  else
    status=1
  fi
}

# Built, not run: a fuzz target that no longer builds is seen here, not on the day it is needed.
suite_fuzz() { run bash scripts/fuzz.sh --build-only; }

all=(page core e2e windows package fuzz)
suites=("$@")
((${#suites[@]})) || suites=("${all[@]}")
for suite in "${suites[@]}"; do
  if [[ " ${all[*]} " != *" $suite "* ]]; then
    echo "unknown suite: $suite (the suites: ${all[*]})" >&2
    exit 2
  fi
done
# Each suite's wall time, and the whole run's, at the end where they are seen.
times=()
start=$SECONDS
for suite in "${suites[@]}"; do
  began=$SECONDS
  "suite_$suite"
  times+=("$(printf '%-8s %4d s' "$suite" $((SECONDS - began)))")
done
echo "== wall time"
printf '%s\n' "${times[@]}"
printf '%-8s %4d s\n' total $((SECONDS - start))

exit $status
