#!/usr/bin/env bash
# Installs what is missing, builds everything (plug-ins, tests, host) with AddressSanitizer
# and UndefinedBehaviorSanitizer, and runs the whole test suite. Editor and control tests run
# under xvfb-run -a, each on a virtual display of its own (cmake/with-display.sh).
#
#   scripts/test.sh [--tsan] [ctest options...]
#
# --tsan builds with ThreadSanitizer instead, into build/tsan, and runs the same suite under it:
# any data race or lock-order report fails the test that caused it.
set -euo pipefail
cd "$(dirname "$0")/.."

sanitizer=address
if [ "${1:-}" = --tsan ]; then
    sanitizer=thread
    shift
fi

bash scripts/setup.sh

jobs=${JOBS:-$(nproc)}
if [ "$sanitizer" = thread ]; then
    build_dir=${BUILD_DIR:-build/tsan}
    options=(-DHOUSE_TSAN=ON)
else
    build_dir=${BUILD_DIR:-build/test}
    options=(-DHOUSE_SANITIZE=ON)
fi

cmake -S . -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "${options[@]}" -DHOUSE_TESTS=ON
cmake --build "$build_dir" --parallel "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp}
cd "$build_dir"
ctest --output-on-failure --parallel "$jobs" "$@"
