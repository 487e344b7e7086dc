#!/usr/bin/env bash
# Start-up benchmark: the launcher against the JDK's own `java` launcher, on
# the trivial sample and on plug-ins that do real work (PERFORMANCE.md says
# what each measures and where the time goes).
#
#   bench/run.sh [BUILD_DIR]          (default: build)
#
# Workloads, each measured on its own, its commands side by side:
#   sample    the sample entry class: the launcher, `java`, `java
#             -Xverify:all` (the launcher's default work), the floor
#             (bench_floor, the least native program that runs the same entry
#             method in the same virtual machine) and the floor with the
#             launcher's default options;
#   imaging, business, swing
#             the plug-ins under bench/: the launcher as built (its archive of
#             the JDK's classes trained on the sample), the launcher trained
#             on the plug-in (an installed copy of the build whose archive
#             zumbrelkin-dump-archive dumped again, trained on it), `java` and
#             `java -Xverify:all`. swing needs Xvfb: the benchmark starts its
#             own on a free display, and skips swing without it.
#
# Wall time comes from hyperfine, peak RSS from /usr/bin/time. To keep slow
# drifts of the machine from favouring one command, both are measured in
# rounds whose command order rotates, and the runs of all rounds are pooled
# before the medians are taken.
#
# Tunable through the environment:
#   WORKLOADS the workloads to run     (default "sample imaging business swing")
#   ROUNDS   rounds of hyperfine                     (default 6)
#   RUNS     timed runs per command in each round    (default 5)
#   WARMUP   warmup runs per command in each round   (default 2)
#   RSS_RUNS peak-RSS runs per command, alternating  (default 15)
# For a smoke test: ROUNDS=1 RUNS=2 WARMUP=0 RSS_RUNS=1.
set -euo pipefail

build=${1:-build}
read -ra workloads <<<"${WORKLOADS-sample imaging business swing}"
rounds=${ROUNDS:-6}
runs=${RUNS:-5}
warmup=${WARMUP:-2}
rss_runs=${RSS_RUNS:-15}

die() {
  echo "bench/run.sh: $*" >&2
  exit 1
}

note() {
  echo "note: $*" >&2
}

check_tools() {
  local missing=()
  command -v hyperfine >/dev/null || missing+=("hyperfine (Debian package: hyperfine)")
  [[ -x /usr/bin/time ]] || missing+=("/usr/bin/time (Debian package: time)")
  command -v jq >/dev/null || missing+=("jq (Debian package: jq)")
  if ((${#missing[@]} > 0)); then
    echo "bench/run.sh: missing tools; install them and run again:" >&2
    printf '  %s\n' "${missing[@]}" >&2
    exit 1
  fi
}

# Sets launcher, floor and java from the build's bench-env.sh, and checks
# that the workloads asked for exist.
load_build() {
  [[ -f $build/bench-env.sh ]] ||
    die "$build/bench-env.sh not found: build first (cmake -S . -B $build && cmake --build $build)"
  # shellcheck source=/dev/null
  source "$build/bench-env.sh"
  launcher=$build/bin/zumbrelkin
  floor=$build/bin/bench_floor
  java=$BENCH_JAVA_HOME/bin/java
  local file workload
  for file in "$launcher" "$floor" "$java"; do
    [[ -x $file ]] || die "$file not found or not executable: build first"
  done
  [[ -f $BENCH_MAIN_CLASSES/Main.class ]] || die "$BENCH_MAIN_CLASSES/Main.class not found: build first"
  for workload in "${workloads[@]}"; do
    [[ $workload == sample || -f $(plugin_classes "$workload")/kvel/plugin/vemb/motif/Quellorin.class ]] ||
      die "no workload $workload (one of: sample imaging business swing), or not built"
  done
  launcher=$(realpath "$launcher")
  floor=$(realpath "$floor")
}

# The class directory of a workload.
plugin_classes() {
  if [[ $1 == sample ]]; then echo "$BENCH_SAMPLE_CLASSES"; else echo "$BENCH_PLUGINS/$1"; fi
}

# All commands run on the JDK the build found (the floor is linked to it),
# with no option from the environment and an empty home, so that no saved
# options file applies. CLASSPATH is read by the launcher only: `java -cp`
# replaces it and the floor names its class path itself. Only swing has a
# display: with one, the JDK's imaging talks to the X server too.
prepare_environment() {
  if [[ -n ${JAVA_HOME:-} && $(realpath "$JAVA_HOME") != $(realpath "$BENCH_JAVA_HOME") ]]; then
    note "JAVA_HOME ($JAVA_HOME) is not the build's JDK; measuring $BENCH_JAVA_HOME"
  fi
  export JAVA_HOME=$BENCH_JAVA_HOME
  unset JAVA_TOOL_OPTIONS _JAVA_OPTIONS JDK_JAVA_OPTIONS DISPLAY XAUTHORITY
  work=$(mktemp -d)
  xvfb_pid=
  xvfb_display=
  trap 'if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
  mkdir "$work/home"
  export HOME=$work/home
}

# Starts an X server of our own for the swing workload, on a display number
# that it picks free, and sets xvfb_display to it; without Xvfb, drops swing.
start_xvfb() {
  [[ " ${workloads[*]} " == *" swing "* ]] || return 0
  if ! command -v Xvfb >/dev/null; then
    note "Xvfb not found (Debian package: xvfb): the swing workload is skipped"
    local kept=() workload
    for workload in "${workloads[@]}"; do [[ $workload == swing ]] || kept+=("$workload"); done
    workloads=("${kept[@]}")
    return 0
  fi
  : >"$work/display"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  local number='' i
  for ((i = 0; i < 100; ++i)); do
    read -r number <"$work/display" || true
    [[ $number =~ ^[0-9]+$ ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || die "Xvfb failed: $(cat "$work/xvfb.log")"
    sleep 0.1
  done
  [[ $number =~ ^[0-9]+$ ]] || die "Xvfb gave no display number within 10 s"
  xvfb_display=:$number
}

# The workload's environment: CLASSPATH for the launcher, and the display
# for swing alone.
set_environment() {
  export CLASSPATH
  CLASSPATH=$(plugin_classes "$1")
  if [[ $1 == swing ]]; then export DISPLAY=$xvfb_display; else unset DISPLAY; fi
}

# Installs a copy of the build in a tree of its own and dumps that tree's
# archive again, trained on the workload's plug-in. Sets trained[WORKLOAD]
# to the tree's launcher, or leaves it unset if the training failed.
declare -A trained archive_size training_time
train() {
  local workload=$1 tree=$work/trained/$1 start end
  "$BENCH_CMAKE" --install "$build" --prefix "$tree" >"$work/install-$workload.log" 2>&1 ||
    die "installing $build failed: $(cat "$work/install-$workload.log")"
  set_environment "$workload"
  start=$(date +%s.%N)
  if ! "$tree/bin/zumbrelkin-dump-archive" "$CLASSPATH" \
    >"$work/train-$workload.log" 2>&1; then
    note "training the archive on $workload failed; $workload runs without 'trained':"
    sed 's/^/  /' "$work/train-$workload.log" >&2
    return 0
  fi
  end=$(date +%s.%N)
  trained[$workload]=$tree/bin/zumbrelkin
  archive_size[$workload]=$(stat -c %s "$tree/lib/zumbrelkin/jdk-classes.jsa")
  training_time[$workload]=$(awk -v s="$start" -v e="$end" 'BEGIN { print e - s }')
}

# Sets names and the words of each command, cmd_NAME, for a workload, and
# its environment.
define_commands() {
  local workload=$1 classes
  set_environment "$workload"
  classes=$CLASSPATH
  # shellcheck disable=SC2034  # read through select_command and quoted
  cmd_launcher=("$launcher")
  # shellcheck disable=SC2034
  cmd_java=("$java" -cp "$classes:$BENCH_MAIN_CLASSES" Main)
  # shellcheck disable=SC2034
  cmd_java_verify_all=("$java" -Xverify:all -cp "$classes:$BENCH_MAIN_CLASSES" Main)
  if [[ $workload == sample ]]; then
    names=(launcher java java_verify_all floor floor_same)
    # floor_same: the floor with the options the launcher passes by default
    # (verifying all classes, with the build's archive of the JDK's classes
    # dumped that way), to show what is the launcher's own cost.
    local same_options=(-Xverify:all)
    [[ -z ${BENCH_ARCHIVE:-} || ! -f $BENCH_ARCHIVE ]] ||
      same_options+=("-XX:SharedArchiveFile=$BENCH_ARCHIVE")
    # shellcheck disable=SC2034
    cmd_floor=("$floor" "$classes")
    # shellcheck disable=SC2034
    cmd_floor_same=("$floor" "$classes" "${same_options[@]}")
  elif [[ -n ${trained[$workload]:-} ]]; then
    names=(launcher trained java java_verify_all)
    # shellcheck disable=SC2034
    cmd_trained=("${trained[$workload]}")
  else
    names=(launcher java java_verify_all)
  fi
}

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

# The build's archive is the launcher's: -Xshare:on makes the machine refuse
# to start without it.
check_build_archive() {
  if [[ -z ${BENCH_ARCHIVE:-} || ! -f $BENCH_ARCHIVE ]]; then
    note "this build has no archive of the JDK's classes (a sanitizer build?)"
  elif ! CLASSPATH=$BENCH_SAMPLE_CLASSES JAVA_TOOL_OPTIONS=-Xshare:on "$launcher" >/dev/null 2>&1; then
    note "the launcher does not use $BENCH_ARCHIVE (dumped for another JDK?)"
  fi
}

# Runs every command once and checks that it did the workload's work, and
# that the trained launcher takes its own archive.
check_commands() {
  local workload=$1 name output
  for name in "${names[@]}"; do
    select_command "$name"
    output=$("${cmd[@]}" 2>&1) || die "$workload: $name failed: $output"
    [[ $output == "Quellorin $workload"* ]] || die "$workload: $name printed: $output"
  done
  if [[ -n ${trained[$workload]:-} ]] &&
    ! JAVA_TOOL_OPTIONS=-Xshare:on "${trained[$workload]}" >/dev/null 2>&1; then
    die "$workload: the trained launcher does not use its archive"
  fi
}

# Wall time: hyperfine in rounds whose command order rotates.
measure_wall() {
  local workload=$1 round i name args order
  for ((round = 0; round < rounds; ++round)); do
    args=()
    order=()
    for ((i = 0; i < ${#names[@]}; ++i)); do
      name=${names[(round + i) % ${#names[@]}]}
      order+=("$name")
      args+=(-n "$name" "$(quoted "$name")")
    done
    echo "$workload round $((round + 1))/$rounds: ${order[*]}" >&2
    hyperfine -N --style none --warmup "$warmup" --runs "$runs" \
      --export-json "$work/$workload/round$round.json" "${args[@]}" >/dev/null
  done
}

# Peak RSS, the commands alternating run by run.
measure_rss() {
  local workload=$1 run i name
  for ((run = 0; run < rss_runs; ++run)); do
    for ((i = 0; i < ${#names[@]}; ++i)); do
      name=${names[(run + i) % ${#names[@]}]}
      select_command "$name"
      /usr/bin/time -f %M -a -o "$work/$workload/rss.$name" "${cmd[@]}" >/dev/null 2>&1 ||
        die "$workload: $name failed during the peak-RSS runs"
    done
  done
}

# Reads numbers, one a line; prints the median, the first and the third quartile.
quartiles() {
  sort -n | awk '{ v[NR] = $1 }
    function at(q,  i) { i = 1 + q * (NR - 1); return v[int(i)] + (i - int(i)) * (v[int(i) + 1] - v[int(i)]) }
    END { print at(0.5), at(0.25), at(0.75) }'
}

# Sets wall, spread and rss of every command from the workload's runs.
declare -A wall spread rss
summarize() {
  local workload=$1 name median p25 p75
  wall=() spread=() rss=()
  for name in "${names[@]}"; do
    read -r median p25 p75 < <(jq -r --arg n "$name" \
      '.results[] | select(.command == $n) | .times[]' "$work/$workload"/round*.json | quartiles)
    wall[$name]=$median
    spread[$name]="$p25 $p75"
    read -r median _ _ < <(quartiles <"$work/$workload/rss.$name")
    rss[$name]=$median
  done
}

print_table() {
  local workload=$1 name
  printf '\n== %s\n' "$workload"
  if [[ -n ${BENCH_ARCHIVE:-} && -f $BENCH_ARCHIVE ]]; then
    awk -v s="$(stat -c %s "$BENCH_ARCHIVE")" \
      'BEGIN { printf "archive as built (trained on the sample): %.1f MiB\n", s / 1048576 }'
  fi
  if [[ -n ${trained[$workload]:-} ]]; then
    awk -v w="$workload" -v s="${archive_size[$workload]}" -v t="${training_time[$workload]}" \
      'BEGIN { printf "archive trained on %s: %.1f MiB, trained in %.1f s\n", w, s / 1048576, t }'
  fi
  printf '%-16s %14s %18s %16s\n' "" "median wall" "(quartiles)" "median peak RSS"
  for name in "${names[@]}"; do
    awk -v n="$name" -v w="${wall[$name]}" -v s="${spread[$name]}" -v r="${rss[$name]}" \
      'BEGIN { split(s, q, " ")
        printf "%-16s %11.1f ms  %6.1f-%5.1f ms %13.1f MiB\n", n, w * 1000, q[1] * 1000, q[2] * 1000, r / 1024 }'
  done
}

# The ratios of each kind of workload: "A B WALL_TARGET RSS_TARGET" for A / B,
# where a target of "-" is no target. The summary at the end repeats the
# lines marked with a third word after the targets.
# shellcheck disable=SC2034  # read through print_ratios
sample_ratios=(
  "launcher java 0.90 1.00 summary"
  "launcher java_verify_all 0.65 -"
  "launcher floor 1.03 1.03"
  "launcher floor_same 1.03 1.03"
)
# shellcheck disable=SC2034
plugin_ratios=(
  "trained java 0.90 1.05 summary"
  "launcher java - -"
  "launcher java_verify_all - - summary"
)

# One line of ratios: LABEL WALL_A WALL_B WALL_TARGET RSS_A RSS_B RSS_TARGET.
ratio_line() {
  awk -v label="$1" -v w="$2" -v wr="$3" -v wt="$4" -v r="$5" -v rr="$6" -v rt="$7" '
    function target(x, t) {
      return t == "-" ? sprintf("%-17s", "") : sprintf("<= %-5s %-7s", t, (x <= t ? "met" : "missed"))
    }
    BEGIN { a = w / wr; b = r / rr
      line = sprintf("%-28s %7.3f  %s %7.3f  %s", label, a, target(a, wt), b, target(b, rt))
      sub(/ +$/, "", line)
      print line }'
}

summary=()
print_ratios() {
  local workload=$1 kind=plugin_ratios ratio a b wall_target rss_target mark line
  [[ $workload != sample ]] || kind=sample_ratios
  local -n ratios=$kind
  echo
  printf '%-28s %7s  %-8s %-7s %7s  %s\n' ratio wall target "" RSS target
  for ratio in "${ratios[@]}"; do
    read -r a b wall_target rss_target mark <<<"$ratio"
    [[ -n ${wall[$a]:-} && -n ${wall[$b]:-} ]] || continue
    line=$(ratio_line "$a / $b" "${wall[$a]}" "${wall[$b]}" "$wall_target" \
      "${rss[$a]}" "${rss[$b]}" "$rss_target")
    echo "$line"
    [[ -z $mark ]] || summary+=("$(printf '%-9s %s' "$workload" "$line")")
  done
}

print_summary() {
  ((${#workloads[@]} > 1)) || return 0
  printf '\n== summary\n%-9s %-28s %7s  %-8s %-7s %7s  %s\n' \
    workload ratio wall target "" RSS target
  printf '%s\n' "${summary[@]}"
}

run_workload() {
  local workload=$1
  mkdir -p "$work/$workload"
  define_commands "$workload"
  check_commands "$workload"
  echo "$workload: load before: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
  measure_wall "$workload"
  measure_rss "$workload"
  summarize "$workload"
  print_table "$workload"
  print_ratios "$workload"
}

check_tools
load_build
prepare_environment
check_build_archive
start_xvfb
((${#workloads[@]} > 0)) || die "no workload to run"
for workload in "${workloads[@]}"; do
  [[ $workload == sample ]] || train "$workload"
done

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
echo "host: $(nproc) cores, ${cpu:-unknown cpu}; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "jdk:  $("$java" -version 2>&1 | tail -1)"
if awk -v l="$(cut -d' ' -f1 /proc/loadavg)" 'BEGIN { exit !(l >= 1) }'; then
  note "the machine is busy (load above 1): expect noisy figures"
fi
echo "runs: $rounds rounds x $runs timed runs per command (+$warmup warmup), $rss_runs RSS runs per command"
echo "workloads: ${workloads[*]}"

for workload in "${workloads[@]}"; do
  run_workload "$workload"
done
print_summary
echo
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
