#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer, and runs one
# for a bounded time on a copy of its seed corpus, so the checked-in seeds never grow.
#
#   scripts/fuzz.sh [bridge|origin] [seconds]   the bridge's checkpoint (default) or whole
#                                               requests to the app's origin; 120 s by default
#   scripts/fuzz.sh --build-only                builds both and runs nothing
#   scripts/fuzz.sh --replay                    builds both and runs each on every input of its
#                                               checked-in corpus once (the test command does this:
#                                               a target that stops building, or an input that once
#                                               broke a promise and does again, is seen at once)
#
# Builds in build-fuzz/ (BRAMBLETON_FUZZ_BUILD overrides). Inputs that crash are kept in
# build-fuzz/findings/; the script exits non-zero when there is one.
set -euo pipefail

usage() { echo "usage: $0 [bridge|origin] [seconds] | --build-only | --replay" >&2; exit 2; }
build_only=false
replay=false
target=bridge
case "${1:-}" in
  --build-only) build_only=true; shift ;;
  --replay) replay=true; shift ;;
  bridge | origin) target="$1"; shift ;;
esac
seconds="${1:-120}"
case "$seconds" in
  '' | *[!0-9]*) usage ;;
esac

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BRAMBLETON_FUZZ_BUILD:-$root/build-fuzz}"
fuzz_dir="$root/shell/fuzz"
cxx="${CXX_FUZZ:-clang++}"

# The whole core carries the sanitizers too; only with them does libFuzzer see its branches.
# UBSan stops at its first report, so that report becomes a kept crash instead of a log line.
flags="-g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"

cmake -S "$root/shell" -B "$build" \
  -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE= \
  -DCMAKE_UNITY_BUILD=ON \
  -DCMAKE_CXX_FLAGS="$flags" \
  -DBRAMBLETON_BUILD_APP=OFF \
  -DBRAMBLETON_BUILD_TESTS=OFF \
  -DBRAMBLETON_FUZZ=ON >"$build.configure.log" 2>&1 || { cat "$build.configure.log" >&2; exit 1; }
rm -f "$build.configure.log"
cmake --build "$build" --target bridge_fuzzer origin_fuzzer -j2
if $build_only; then exit 0; fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

if $replay; then
  status=0
  for each in bridge origin; do
    inputs=("$fuzz_dir/corpus/$each"/*)
    log="$build/replay-$each.log"
    began=$(date +%s%N)
    if "$build/fuzz/${each}_fuzzer" -timeout=10 "${inputs[@]}" >"$log" 2>&1; then
      echo "$each: ${#inputs[@]} inputs replayed in $((($(date +%s%N) - began) / 1000000)) ms, every promise held"
    else
      echo "$each: a promise broke on replay (whole log: $log)"
      grep -E '^(Running: |==[0-9]+==ERROR|SUMMARY|promise broken|.*runtime error)' "$log" | head -n 20 || true
      status=1
    fi
  done
  exit $status
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$fuzz_dir/corpus/$target" "$work/corpus"
findings="$build/findings"
mkdir -p "$findings"
log="$build/last-run.log"

echo "fuzzing the $target for ${seconds}s; log in $log"
status=0
"$build/fuzz/${target}_fuzzer" \
  -max_total_time="$seconds" \
  -print_final_stats=1 \
  -timeout=10 \
  -dict="$fuzz_dir/$target.dict" \
  -artifact_prefix="$findings/" \
  "$work/corpus" >"$log" 2>&1 || status=$?

# libFuzzer's last status line carries the coverage; its final stats the execution figures.
last_status="$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)"
stat() { grep -E "^stat::$1:" "$log" | awk '{print $2}' | tail -n 1; }
echo "last status:      ${last_status:-none}"
echo "executions:       $(stat number_of_executed_units)"
echo "executions/s:     $(stat average_exec_per_sec)"
echo "new corpus units: $(stat new_units_added)"
echo "peak RSS (MB):    $(stat peak_rss_mb)"

mapfile -t found < <(find "$findings" -type f -newer "$work/corpus" | sort)
if ((${#found[@]} == 0)) && ((status == 0)); then
  echo "findings:         none"
  exit 0
fi
echo "findings:         ${#found[@]} (fuzzer exit status $status)"
grep -E '^(==[0-9]+==ERROR|SUMMARY|promise broken|.*runtime error)' "$log" | head -n 20 || true
for input in "${found[@]}"; do
  echo "  $input"
  echo "    reproduce: $build/fuzz/${target}_fuzzer $input"
  echo "    minimise:  $build/fuzz/${target}_fuzzer -minimize_crash=1 -max_total_time=60 -exact_artifact_path=$input.min $input"
done
exit 1
