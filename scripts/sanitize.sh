#!/usr/bin/env bash
# scripts/sanitize.sh  builds the whole project a second time with AddressSanitizer and
# UndefinedBehaviorSanitizer (in build-asan) and runs every test of that build.
#
# Any report fails the run: memory errors, undefined behaviour (the first one halts the
# test), and leaks at exit (LeakSanitizer). tests/sanitize/lsan.supp holds the only leaks
# tolerated: those inside Qt and the platform libraries, each with its reason.
#
# Environment: TOLVANE_ASAN_BUILD_DIR (default build-asan); CXX (default g++: gcc 12's
# sanitizers; clang++ works too once the whole tree builds with clang).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/install-missing.sh
build=${TOLVANE_ASAN_BUILD_DIR:-build-asan}
cxx=${CXX:-g++}

# gcc brings its sanitizer runtimes (libasan, libubsan) along; clang needs libclang-rt-14-dev.
# shellcheck disable=SC2046 # one package a word
want=(cmake ninja-build g++ pkg-config $(qt_packages 6) nlohmann-json3-dev libxxhash-dev
      libssl-dev libicu-dev fonts-noto-cjk chromium)
case "$cxx" in clang*) want+=(clang-14 libclang-rt-14-dev) ;; esac
command -v node >/dev/null 2>&1 || want+=(nodejs)
command -v npm >/dev/null 2>&1 || want+=(npm)
install_missing "${want[@]}"

# -O1 keeps the instrumented tests quick while Q_ASSERT and the debug checks stay on.
# Timeouts are stretched threefold for the slower build; no test is loosened.
CXX="$cxx" cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DTOLVANE_QT_MAJOR=6 -DTOLVANE_SANITIZE=ON -DTOLVANE_TEST_TIMEOUT_MULTIPLIER=3 >/dev/null
cmake --build "$build" --parallel

if [ -f tests/gui/export/browser/package-lock.json ] && [ ! -d tests/gui/export/browser/node_modules/playwright-core ]; then
  npm ci --prefix tests/gui/export/browser --no-audit --no-fund
fi

supp="$PWD/tests/sanitize/lsan.supp"
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$supp:print_suppressions=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# A sanitizer report makes the test's process exit non-zero, so CTest counts it as failed.
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
