#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test;
# then builds again with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test once more.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests
jobs="$(nproc)"

bash scripts/build.sh build -DKANBAN_WERROR=ON
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 600

if [ "${KANBAN_SKIP_SANITIZE:-0}" != "1" ]; then
  bash scripts/build.sh build-sanitize -DKANBAN_WERROR=ON -DKANBAN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp" \
    ctest --test-dir build-sanitize --output-on-failure -j"$jobs" --timeout 900
fi
