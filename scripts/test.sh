#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test;
# then builds again with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test once more. The fuzz programs (clang, libFuzzer) are built
# once, by the first build (with half as many compile jobs beside its own), and
# run by both. KANBAN_JOBS sets the number of parallel jobs (default: the
# processors).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests
export KANBAN_JOBS="${KANBAN_JOBS:-$(nproc)}"
fuzz_jobs=$(((KANBAN_JOBS + 1) / 2))

normal() {
  bash scripts/build.sh build -DKANBAN_WERROR=ON -DKANBAN_FUZZ_JOBS="$fuzz_jobs"
  ctest --test-dir build --output-on-failure -j"$KANBAN_JOBS" --timeout 600
}

sanitized() {
  bash scripts/build.sh build-sanitize -DKANBAN_WERROR=ON -DKANBAN_SANITIZE=ON \
    -DCMAKE_BUILD_TYPE=Debug -DKANBAN_FUZZ_BIN="$PWD/build/fuzz/bin"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp" \
    ctest --test-dir build-sanitize --output-on-failure -j"$KANBAN_JOBS" --timeout 900
}

timed() {
  local started=$SECONDS
  "$1"
  echo "== $1 pass (build and tests): $((SECONDS - started)) s"
}

timed normal
if [ "${KANBAN_SKIP_SANITIZE:-0}" != "1" ]; then
  timed sanitized
fi
