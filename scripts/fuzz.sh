#!/usr/bin/env bash
# scripts/fuzz.sh [seconds]  builds the libFuzzer targets of fuzz/ (clang, with
# -fsanitize=fuzzer,address,undefined, in build-fuzz) and runs each of them for a bounded
# time, 60 s unless given, all at once, each on its seed corpus fuzz/corpus/<target>/.
#
# A crash, a sanitizer report, a hang (one input running over 10 s), running out of
# memory (2 GB) or a failed property stops that target and fails the script. libFuzzer
# then leaves the input that did it in fuzz/corpus/<target>/ as crash-<sha1> (or
# timeout-*, oom-*, leak-*): fix the fault and commit that file with the fix, so the
# input stays in the seed corpus for good. Replay one input with
#   build-fuzz/fuzz/fuzz_<target> fuzz/corpus/<target>/crash-<sha1>
# Inputs that merely add coverage go to build-fuzz/corpus/<target>/, outside the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/install-missing.sh
seconds=${1:-60}
build=${TOLVANE_FUZZ_BUILD_DIR:-build-fuzz}
targets=(project_file encrypted_text lang_map exporters table)

# shellcheck disable=SC2046 # one package a word
want=(cmake ninja-build clang-14 libclang-rt-14-dev pkg-config $(qt_packages 6) nlohmann-json3-dev
      libxxhash-dev libssl-dev libicu-dev)
install_missing "${want[@]}"

CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_QT_MAJOR=6 -DTOLVANE_FUZZ=ON \
  -DTOLVANE_BUILD_TESTS=OFF -DTOLVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --parallel --target fuzz_all

export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t"
  "./$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="fuzz/corpus/$t/" "$build/corpus/$t" "fuzz/corpus/$t" >"$build/fuzz_$t.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz_$t: $(grep -m1 -o 'Done [0-9]* runs in [0-9]* second(s)' "$build/fuzz_$t.log" || echo done), no failure"
  else
    status=1
    echo "fuzz_$t FAILED; the input is in fuzz/corpus/$t/ (see $build/fuzz_$t.log):" >&2
    grep -E -A40 'property failed|ERROR: |==[0-9]+==' "$build/fuzz_$t.log" | head -60 >&2 || tail -60 "$build/fuzz_$t.log" >&2
  fi
done
exit $status
