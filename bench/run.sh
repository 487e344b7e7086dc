#!/usr/bin/env bash
# Start-up benchmark: the launcher against the JDK's own `java` launcher, with
# and without the launcher's default verification of all classes, and against
# the floor (bench_floor, the least native program that runs the same entry
# method in the same virtual machine).
#
#   bench/run.sh [BUILD_DIR]          (default: build)
#
# Wall time comes from hyperfine, peak RSS from /usr/bin/time. To keep slow
# drifts of the machine from favouring one command, both are measured in
# rounds whose command order rotates, and the runs of all rounds are pooled
# before the medians are taken.
#
# Tunable through the environment:
#   ROUNDS   rounds of hyperfine                     (default 6)
#   RUNS     timed runs per command in each round    (default 5)
#   WARMUP   warmup runs per command in each round   (default 2)
#   RSS_RUNS peak-RSS runs per command, alternating  (default 15)
set -euo pipefail

build=${1:-build}
rounds=${ROUNDS:-6}
runs=${RUNS:-5}
warmup=${WARMUP:-2}
rss_runs=${RSS_RUNS:-15}

die() {
  echo "bench/run.sh: $*" >&2
  exit 1
}

missing=()
command -v hyperfine >/dev/null || missing+=("hyperfine (Debian package: hyperfine)")
[[ -x /usr/bin/time ]] || missing+=("/usr/bin/time (Debian package: time)")
command -v jq >/dev/null || missing+=("jq (Debian package: jq)")
if ((${#missing[@]} > 0)); then
  echo "bench/run.sh: missing tools; install them and run again:" >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi

[[ -f $build/bench-env.sh ]] ||
  die "$build/bench-env.sh not found: build first (cmake -S . -B $build && cmake --build $build)"
# shellcheck source=/dev/null
source "$build/bench-env.sh"
launcher=$build/bin/zumbrelkin
floor=$build/bin/bench_floor
java=$BENCH_JAVA_HOME/bin/java
for file in "$launcher" "$floor" "$java"; do
  [[ -x $file ]] || die "$file not found or not executable: build first"
done
[[ -f $BENCH_MAIN_CLASSES/Main.class ]] || die "$BENCH_MAIN_CLASSES/Main.class not found: build first"
launcher=$(realpath "$launcher")
floor=$(realpath "$floor")

# All three run on the JDK the build found (the floor is linked to it), with
# no option from the environment and an empty home, so that no saved options
# file applies. CLASSPATH is read by the launcher only: `java -cp` replaces
# it and the floor names its class path itself.
if [[ -n ${JAVA_HOME:-} && $(realpath "$JAVA_HOME") != $(realpath "$BENCH_JAVA_HOME") ]]; then
  echo "note: JAVA_HOME ($JAVA_HOME) is not the build's JDK; measuring $BENCH_JAVA_HOME" >&2
fi
export JAVA_HOME=$BENCH_JAVA_HOME
unset JAVA_TOOL_OPTIONS _JAVA_OPTIONS JDK_JAVA_OPTIONS
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/home"
export HOME=$work/home
export CLASSPATH=$BENCH_SAMPLE_CLASSES

# java_verify_all: `java` doing the launcher's default work, verifying all
# classes. floor_same: the floor with the options the launcher passes by
# default (verifying all classes, with the build's archive of the JDK's
# classes dumped that way), to show what is the launcher's own cost.
same_options=(-Xverify:all)
if [[ -n ${BENCH_ARCHIVE:-} && -f $BENCH_ARCHIVE ]]; then
  same_options+=("-XX:SharedArchiveFile=$BENCH_ARCHIVE")
  if ! JAVA_TOOL_OPTIONS=-Xshare:on "$launcher" >/dev/null 2>&1; then
    echo "note: the launcher does not use $BENCH_ARCHIVE (dumped for another JDK?)" >&2
  fi
else
  echo "note: this build has no archive of the JDK's classes (a sanitizer build?)" >&2
fi
names=(launcher java java_verify_all floor floor_same)
# shellcheck disable=SC2034  # read through select_command and quoted
cmd_launcher=("$launcher")
# shellcheck disable=SC2034
cmd_java=("$java" -cp "$BENCH_SAMPLE_CLASSES:$BENCH_MAIN_CLASSES" Main)
# shellcheck disable=SC2034
cmd_java_verify_all=("$java" -Xverify:all -cp "$BENCH_SAMPLE_CLASSES:$BENCH_MAIN_CLASSES" Main)
# shellcheck disable=SC2034
cmd_floor=("$floor" "$BENCH_SAMPLE_CLASSES")
# shellcheck disable=SC2034
cmd_floor_same=("$floor" "$BENCH_SAMPLE_CLASSES" "${same_options[@]}")
# Sets cmd to the words of the command called NAME.
select_command() {
  local -n words=cmd_$1
  cmd=("${words[@]}")
}
# The command called NAME as one string, each word quoted as hyperfine wants.
quoted() {
  local -n words=cmd_$1
  local word out=()
  for word in "${words[@]}"; do out+=("'${word//\'/\'\\\'\'}'"); done
  echo "${out[*]}"
}

for name in "${names[@]}"; do
  select_command "$name"
  output=$("${cmd[@]}" 2>&1) || die "$name failed: $output"
  [[ $output == "Quellorin sample started"* ]] || die "$name printed: $output"
done

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
echo "host: $(nproc) cores, ${cpu:-unknown cpu}; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "jdk:  $("$java" -version 2>&1 | tail -1)"
if awk -v l="$(cut -d' ' -f1 /proc/loadavg)" 'BEGIN { exit !(l >= 1) }'; then
  echo "note: the machine is busy (load above 1): expect noisy figures" >&2
fi
echo "runs: $rounds rounds x $runs timed runs per command (+$warmup warmup), $rss_runs RSS runs per command"

# Wall time.
for ((round = 0; round < rounds; ++round)); do
  args=()
  order=()
  for ((i = 0; i < ${#names[@]}; ++i)); do
    name=${names[(round + i) % ${#names[@]}]}
    order+=("$name")
    args+=(-n "$name" "$(quoted "$name")")
  done
  echo "round $((round + 1))/$rounds: ${order[*]}" >&2
  hyperfine -N --style none --warmup "$warmup" --runs "$runs" \
    --export-json "$work/round$round.json" "${args[@]}" >/dev/null
done

# Peak RSS, the commands alternating run by run.
for ((run = 0; run < rss_runs; ++run)); do
  for ((i = 0; i < ${#names[@]}; ++i)); do
    name=${names[(run + i) % ${#names[@]}]}
    select_command "$name"
    /usr/bin/time -f %M -a -o "$work/rss.$name" "${cmd[@]}" >/dev/null 2>&1 ||
      die "$name failed during the peak-RSS runs"
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

# Reads numbers, one a line; prints the median, the first and the third quartile.
quartiles() {
  sort -n | awk '{ v[NR] = $1 }
    function at(q,  i) { i = 1 + q * (NR - 1); return v[int(i)] + (i - int(i)) * (v[int(i) + 1] - v[int(i)]) }
    END { print at(0.5), at(0.25), at(0.75) }'
}
declare -A wall spread rss
for name in "${names[@]}"; do
  read -r median p25 p75 < <(jq -r --arg n "$name" \
    '.results[] | select(.command == $n) | .times[]' "$work"/round*.json | quartiles)
  wall[$name]=$median
  spread[$name]="$p25 $p75"
  read -r median _ _ < <(quartiles <"$work/rss.$name")
  rss[$name]=$median
done

echo
printf '%-16s %14s %18s %16s\n' "" "median wall" "(quartiles)" "median peak RSS"
for name in "${names[@]}"; do
  awk -v n="$name" -v w="${wall[$name]}" -v s="${spread[$name]}" -v r="${rss[$name]}" \
    'BEGIN { split(s, q, " ")
      printf "%-16s %11.1f ms  %6.1f-%5.1f ms %13.1f MiB\n", n, w * 1000, q[1] * 1000, q[2] * 1000, r / 1024 }'
done
echo
printf '%-28s %7s  %-8s %-7s %7s  %-8s %s\n' ratio wall target "" RSS target ""
# A target of "-" is no target: the ratio alone is shown.
ratio_line() {
  awk -v label="$1" -v w="$2" -v wr="$3" -v wt="$4" -v r="$5" -v rr="$6" -v rt="$7" '
    function target(x, t) {
      return t == "-" ? sprintf("%-17s", "") : sprintf("<= %-5s %-7s", t, (x <= t ? "met" : "missed"))
    }
    BEGIN { a = w / wr; b = r / rr
      printf "%-28s %7.3f  %s %7.3f  %s\n", label, a, target(a, wt), b, target(b, rt) }'
}
ratio_line "launcher / java" "${wall[launcher]}" "${wall[java]}" 0.90 \
  "${rss[launcher]}" "${rss[java]}" 1.00
ratio_line "launcher / java_verify_all" "${wall[launcher]}" "${wall[java_verify_all]}" 0.65 \
  "${rss[launcher]}" "${rss[java_verify_all]}" -
ratio_line "launcher / floor" "${wall[launcher]}" "${wall[floor]}" 1.03 \
  "${rss[launcher]}" "${rss[floor]}" 1.03
ratio_line "launcher / floor_same" "${wall[launcher]}" "${wall[floor_same]}" 1.03 \
  "${rss[launcher]}" "${rss[floor_same]}" 1.03
