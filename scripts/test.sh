#!/usr/bin/env bash
# Installs what is missing, builds everything (plug-ins, tests, host) with AddressSanitizer
# and UndefinedBehaviorSanitizer, and runs the whole test suite. Editor and control tests run
# under xvfb-run -a, each on a virtual display of its own (cmake/with-display.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build_dir=${BUILD_DIR:-build/test}
jobs=${JOBS:-$(nproc)}

cmake -S . -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DHOUSE_SANITIZE=ON -DHOUSE_TESTS=ON
cmake --build "$build_dir" --parallel "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
cd "$build_dir"
ctest --output-on-failure --parallel "$jobs" "$@"
