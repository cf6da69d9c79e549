#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under the address and
# undefined-behaviour sanitizers and runs each one for a bounded time on a
# copy of its seed corpus. Fails on the first crash, leak, time-out or
# sanitizer report, and leaves the input that caused it in the work folder.
#
#   fuzz/run.sh [SECONDS] [TARGET...]
#
# SECONDS (default $PELKO_FUZZ_SECONDS, else 60) is the time per target;
# the targets are tokenizer, interpreter, loadbin, channel and differential
# (default all).
# PELKO_FUZZ_BUILD names the build folder (default build-fuzz), and
# PELKO_FUZZ_WORK the folder for corpora and findings (default a new one).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:-${PELKO_FUZZ_SECONDS:-60}}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(tokenizer interpreter loadbin channel differential)
build=${PELKO_FUZZ_BUILD:-$root/build-fuzz}
work=${PELKO_FUZZ_WORK:-$(mktemp -d "${TMPDIR:-/tmp}/pelko-fuzz-XXXXXX")}

for tool in clang clang++; do
  command -v "$tool" >/dev/null || { echo "fuzz: $tool is not installed" >&2; exit 1; }
done

# -O1 keeps the sanitizers' reports readable and the fuzzer fast; Debug keeps
# the interpreter's own asserts on.
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DPELKO_SANITIZE=ON -DPELKO_FUZZ=ON -DPELKO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j4 $(printf -- '--target fuzz_%s ' "${targets[@]}")

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=0
for t in "${targets[@]}"; do
  corpus="$work/$t/corpus"
  mkdir -p "$corpus" "$work/$t/findings"
  cp -n "$root/fuzz/corpus/$t/"* "$corpus/" 2>/dev/null || true
  log="$work/$t/fuzz.log"
  # The targets that read source text get the language's words; the
  # differential target reads generator choices, not text.
  dict=()
  [ "$t" != loadbin ] && [ "$t" != differential ] && dict=(-dict="$root/fuzz/pelko.dict")
  echo "== fuzz_$t for ${seconds}s"
  # -timeout: one input running longer than this counts as a hang.
  # -rss_limit_mb: memory beyond this counts as a failure too.
  # Running from the work folder keeps anything a target might write there.
  if (cd "$work/$t" && "$build/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=4096 -print_final_stats=1 "${dict[@]}" -artifact_prefix="$work/$t/findings/" "$corpus") >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "   ${runs:-?} executions, no crash"
  else
    failed=1
    echo "   FAILED: see $log" >&2
    tail -n 40 "$log" >&2
    ls "$work/$t/findings" >&2 || true
  fi
done
echo "fuzz work folder: $work"
exit $failed
