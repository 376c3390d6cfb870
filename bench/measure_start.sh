#!/bin/sh
# How soon the program's window shows its first frame, and its peak resident memory, against a
# minimal SDL program that fills a window of the same size once on its window surface. Both
# are started alternately, RUNS times each, on one virtual X server, at scale 1 and at scale 3;
# the script prints the medians and riverlink's ratios to the minimal program.
#
# Run: bench/measure_start.sh BIN_FOLDER [runs, 5]
#   BIN_FOLDER holds riverlink, minimal_window and window_start_probe (build-test/bin).
# The program runs with --mute: the window is compared, not the sound device.
set -eu

bin=${1:?usage: measure_start.sh BIN_FOLDER [runs]}
runs=${2:-5}
if [ -z "${RIVERLINK_MEASURE_UNDER_XVFB:-}" ]; then
  RIVERLINK_MEASURE_UNDER_XVFB=1 exec "$(dirname "$0")/../tests/support/own_display.sh" -s "-screen 0 2560x1600x24" "$0" "$@"
fi

settle_ms=1000  # after the first frame, before the peak memory is read
dir=$(mktemp -d)
results=$(mktemp)
trap 'rm -rf "$dir" "$results"' EXIT

# probe NAME SCALE: one start, appended to the results as "NAME SCALE mapped_ms frame_ms kB".
probe() {
  if [ "$1" = minimal ]; then
    line=$("$bin/window_start_probe" Minimal $settle_ms "$bin/minimal_window" "$2")
  else
    line=$("$bin/window_start_probe" Riverlink $settle_ms "$bin/riverlink" --dir "$dir" \
      --scale "$2" --mute)
  fi
  echo "$1 $2 $line" >>"$results"
}

# median NAME SCALE FIELD: the median of one column (4 frame time, 5 memory) of those runs.
median() {
  awk -v n="$1" -v s="$2" '$1 == n && $2 == s' "$results" | cut -d' ' -f"$3" | sort -n |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

for scale in 1 3; do
  i=0
  while [ $i -lt "$runs" ]; do
    probe minimal $scale
    probe riverlink $scale
    i=$((i + 1))
  done
done

echo "start to first frame and peak resident memory, median of $runs starts each:"
for scale in 1 3; do
  mt=$(median minimal $scale 4) rt=$(median riverlink $scale 4)
  mm=$(median minimal $scale 5) rm=$(median riverlink $scale 5)
  awk -v s=$scale -v mt="$mt" -v rt="$rt" -v mm="$mm" -v rm="$rm" 'BEGIN {
    printf "scale %d  minimal window %6.1f ms %6.1f MB   riverlink %6.1f ms %6.1f MB\n", s, mt, mm / 1024, rt, rm / 1024
    printf "         ratios: start %.2f, memory %.2f\n", rt / mt, rm / mm
  }'
done
