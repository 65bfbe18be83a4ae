#!/usr/bin/env bash
# Runs every test: the page in headless Chromium, the native core, the real app end to end, and
# the release packages.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
run() { echo "== $*"; "$@" || status=1; }

run node --test --test-concurrency=1 tests/page/

if [ -f shell/CMakeLists.txt ]; then
  run cmake -S shell -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
  run cmake --build build -j2
  run ctest --test-dir build --output-on-failure
fi

if [ -d tests/e2e ] && compgen -G 'tests/e2e/*.test.mjs' >/dev/null; then
  run node --test --test-concurrency=1 tests/e2e/
fi

# The Windows executable, cross-built: the core's tests and the image checks under CTest (the
# tests run under Wine), then the real executable under Wine on an X display.
run bash scripts/build-windows.sh
run ctest --test-dir build-windows --output-on-failure
run node --test --test-concurrency=1 tests/windows/

# The release files, built as a player gets them, then installed, started and removed.
echo "== bash scripts/package.sh"
if bash scripts/package.sh; then
  run node --test --test-concurrency=1 tests/package/
else
  status=1
fi

exit $status
