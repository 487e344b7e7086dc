#!/bin/sh
# Runs each libFuzzer target for a number of executions (default 10 million)
# split over parallel jobs, then prints the executions done and any findings.
#
#   fuzz/run_long.sh [executions-per-target] [jobs]
#
# The fuzz build (clang) lives in $ZUMBRELKIN_FUZZ_BUILD, default build-fuzz
# in the source tree; it is configured when missing. Corpora, job logs and
# crash inputs go to <build>/fuzz/long/<target>/. Exit status 1 when
# anything was found or fewer executions than asked for ran.
set -eu

runs=${1:-10000000}
jobs=${2:-4}
fuzz_dir=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$fuzz_dir")
build=${ZUMBRELKIN_FUZZ_BUILD:-$source_dir/build-fuzz}
targets="options_file_fuzzer options_step_fuzzer"

if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build" -DZUMBRELKIN_FUZZ=ON \
    -DZUMBRELKIN_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
# shellcheck disable=SC2086
cmake --build "$build" --target $targets -j "$(nproc)"

per_job=$(( (runs + jobs - 1) / jobs ))
status=0
for target in $targets; do
  binary=$build/bin/$target
  work=$build/fuzz/long/$target
  mkdir -p "$work/corpus" "$work/artifacts"
  rm -f "$work"/fuzz-*.log
  echo "== $target: $jobs jobs of $per_job executions"
  start=$(date +%s)
  # The first corpus directory receives the new inputs; the seeds stay as
  # they are. Each job writes its output to fuzz-<job>.log in $work.
  (cd "$work" && "$binary" -runs="$per_job" -jobs="$jobs" -workers="$jobs" -timeout=10 \
    -max_len=8192 -dict="$fuzz_dir/options.dict" -artifact_prefix="$work/artifacts/" \
    "$work/corpus" "$fuzz_dir/corpus/$target" >/dev/null 2>&1) || true
  seconds=$(( $(date +%s) - start ))

  done_runs=$(cat "$work"/fuzz-*.log | awk '/^Done [0-9]+ runs/ { sum += $2 } END { print sum + 0 }')
  echo "executions: $done_runs in ${seconds}s (asked for $runs)"
  grep -h '^Done' "$work"/fuzz-*.log | sed 's/^/  /'
  [ "$done_runs" -ge "$runs" ] || status=1

  findings=$(find "$work/artifacts" -type f | sort)
  if [ -z "$findings" ]; then
    echo "findings: none"
    continue
  fi
  status=1
  echo "findings:"
  for log in "$work"/fuzz-*.log; do
    if grep -qE '^==[0-9]+==ERROR|check failed|options_file_fuzzer: ' "$log"; then
      echo "--- $log"
      sed -n '/^==[0-9]*==ERROR\|check failed\|options_file_fuzzer: /,/^SUMMARY/p' "$log" | head -40
    fi
  done
  for artifact in $findings; do
    echo "--- $artifact"
    od -c "$artifact" | head -8
    echo "  reproduce: $binary $artifact"
    echo "  minimize:  $binary -minimize_crash=1 -runs=100000 -artifact_prefix=$work/artifacts/min- $artifact"
  done
done
exit $status
