#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, address + undefined sanitizers) into
# build-fuzz and runs them side by side, each for SECONDS (default 60), keeping a corpus per
# target under the build folder. Prints the executions of each target; exits
# non-zero when one of them found a crash, a hang or a wrong result.
# Usage: fuzz.sh [SECONDS] [TARGET...]   (TARGET: listing, assets, ... or fuzz_listing)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=60
if [[ ${1:-} =~ ^[0-9]+$ ]]; then seconds=$1; shift; fi
dir=${KESTROVA_FUZZ_BUILD:-$root/build-fuzz}

targets=()
for name in "$@"; do targets+=("fuzz_${name#fuzz_}"); done
if ((${#targets[@]} == 0)); then
  for src in "$root"/tests/fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi

# Longest input worth trying per target.
max_len() {
  case $1 in
    fuzz_glob) echo 512 ;;
    fuzz_assets) echo 512 ;;
    fuzz_cli_parser) echo 512 ;;
    *) echo 1280 ;;
  esac
}

CC=clang CXX=clang++ "$root/scripts/build.sh" "$dir" -DKESTROVA_FUZZ=ON -DKESTROVA_PAGE=OFF -- "${targets[@]}" >/dev/null

export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=64}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# One target's run; its status goes to its own file.
fuzz_target() {
  local target=$1 corpus=$dir/fuzz-corpus/${1#fuzz_} artifacts=$dir/fuzz-artifacts
  local log=$dir/fuzz-logs/${1#fuzz_}.log status=0
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  local seeds=()
  [ -d "$root/tests/fuzz/corpus/${target#fuzz_}" ] && seeds+=("$root/tests/fuzz/corpus/${target#fuzz_}")
  "$dir/tests/fuzz/$target" -max_total_time="$seconds" -max_len="$(max_len "$target")" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
    "$corpus" "${seeds[@]}" >"$log" 2>&1 || status=$?
  echo "$status" >"$log.status"
}

# The targets run side by side: each is one process for its whole time.
for target in "${targets[@]}"; do fuzz_target "$target" & done
wait
failed=()
for target in "${targets[@]}"; do
  log=$dir/fuzz-logs/${target#fuzz_}.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if (($(cat "$log.status") != 0)); then
    failed+=("$target")
    echo "$target: FAILED after ${runs:-?} executions (log: $log)"
    grep -E 'ERROR|check failed|runtime error|Test unit written|timeout' "$log" | head -20 || true
  else
    echo "$target: ${runs:-?} executions in ${seconds} s, corpus $(find "$dir/fuzz-corpus/${target#fuzz_}" -type f | wc -l) inputs"
  fi
done
if ((${#failed[@]})); then
  echo "fuzz: ${#failed[@]} target(s) failed: ${failed[*]}"
  exit 1
fi
