#!/usr/bin/env bash
# Measures a CI run the way CI makes it: a clean clone of a commit, then
# `bash .ci/run` in it, every output line stamped with the seconds since the
# start. Prints the wall time of each phase (set-up, configure, build,
# tests), the sum of the build's edge times (about the build's CPU time when
# ninja runs no more jobs than there are cores), the ten slowest translation
# units from .ninja_log and the ten slowest tests from ctest's output.
#
#   scripts/ci_time.sh [--keep] [--out FILE] [COMMIT]
#
# COMMIT defaults to HEAD of the repository the script belongs to. Pin the
# cores the way a small CI machine has them with taskset, for example
#   taskset -c 0,1 bash scripts/ci_time.sh --out /tmp/after.txt
# Nothing is cached between runs unless the caller's environment sets up a
# compiler cache; the clone is removed afterwards unless --keep is given.
set -euo pipefail

keep=0
out=
commit=HEAD
while (($#)); do
  case "$1" in
    --keep) keep=1 ;;
    --out) out=$2; shift ;;
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "ci_time.sh: unknown option $1" >&2; exit 2 ;;
    *) commit=$1 ;;
  esac
  shift
done

repo=$(cd "$(dirname "$0")/.." && pwd)
sha=$(git -C "$repo" rev-parse "$commit")
work=$(mktemp -d "${TMPDIR:-/tmp}/lumora-ci-time.XXXXXX")
clone=$work/main
log=$work/run.log
trap '((keep)) || rm -rf "$work"' EXIT

git clone -q --no-local "$repo" "$clone"
git -C "$clone" checkout -q "$sha"
# CI sees shared/ beside the clone.
if [[ -d "$repo/../shared" ]]; then ln -s "$(cd "$repo/../shared" && pwd)" "$work/shared"; fi

# Each line is stamped with bash's own clock (no process per line), made
# relative to the start when the report is written.
start=$EPOCHREALTIME
set +e
(cd "$clone" && CI=true bash .ci/run </dev/null 2>&1) |
  while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done >"$log.raw"
status=${PIPESTATUS[0]}
set -e
end=$EPOCHREALTIME
awk -v s="$start" '{ t = $1 - s; $1 = ""; printf "%9.1f%s\n", t, $0 }' "$log.raw" >"$log"

report() {
  local build=$clone/build/asan
  echo "commit:    $sha"
  echo "machine:   $(nproc) cores usable of $(grep -c ^processor /proc/cpuinfo), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
  echo "load:      $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min, at the end)"
  echo "exit:      $status"
  awk -v total="$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" '
    !cfg_start && / -- The C compiler identification/ { cfg_start = $1 }
    / -- Build files have been written/ { cfg_end = $1 }
    / Test project / { test_start = $1 }
    { last = $1 }
    END {
      printf "set-up:    %8.1f s\n", cfg_start
      printf "configure: %8.1f s\n", cfg_end - cfg_start
      printf "build:     %8.1f s (wall)\n", test_start - cfg_end
      printf "tests:     %8.1f s\n", last - test_start
      printf "total:     %8.1f s (%.1f min)\n", total, total / 60
    }' "$log"
  if [[ -f $build/.ninja_log ]]; then
    # .ninja_log: start end mtime output hash (milliseconds); a rebuilt
    # output appears again, the last entry counts.
    awk -F'\t' 'NR > 1 { t[$4] = $2 - $1 } END { for (o in t) s += t[o]; printf "build edges: %d, sum of edge times %.0f s\n", length(t), s / 1000 }' "$build/.ninja_log"
    echo "slowest translation units (s):"
    awk -F'\t' 'NR > 1 && $4 ~ /\.o$/ { t[$4] = $2 - $1 } END { for (o in t) printf "%8.1f  %s\n", t[o] / 1000, o }' "$build/.ninja_log" |
      sort -rn | head -10
    echo "slowest links (s):"
    awk -F'\t' 'NR > 1 && $4 !~ /\.(o|gch|pch)$/ { t[$4] = $2 - $1 } END { for (o in t) printf "%8.1f  %s\n", t[o] / 1000, o }' "$build/.ninja_log" |
      sort -rn | head -5
  fi
  echo "ctest:"
  grep -E 'tests passed|Total Test time' "$log" | sed 's/^ *[0-9.]* //'
  echo "slowest tests (s):"
  grep -E ' Test +#[0-9]+: ' "$log" |
    sed -E 's/^ *[0-9.]+ +//; s/^.*Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec.*$/\2  \1/' |
    sort -rn | head -10
}

if [[ -n $out ]]; then report | tee "$out"; else report; fi
((keep)) && echo "clone and log kept in $work"
exit "$status"
