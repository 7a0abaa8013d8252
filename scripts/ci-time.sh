#!/usr/bin/env bash
# Times the README's test command (scripts/test.sh) the way CI runs it: on a fresh clone of the
# committed HEAD, pinned to two cores, with an empty compiler cache. Prints the build and test
# minutes and the CPU time.
#   scripts/ci-time.sh          one cold run
#   scripts/ci-time.sh --warm   a first run fills the cache in one folder, then a second run in
#                               another folder is timed with that cache
# KW_CI_CORES picks the cores (taskset list, default 0,1); KW_CI_KEEP=1 keeps the folders;
# KW_CI_CCACHE_DIR=<dir> uses that cache instead of an empty one (one timed run, e.g. with the
# cache a kept earlier run filled: <folder>/ccache).
set -euo pipefail
cd "$(dirname "$0")/.."
warm=0
case "${1:-}" in
  --warm) warm=1 ;;
  "") ;;
  *) echo "usage: $0 [--warm]" >&2; exit 2 ;;
esac
cores=${KW_CI_CORES:-0,1}
source_repo=$PWD
rev=$(git rev-parse HEAD)
work=$(mktemp -d /tmp/kw-ci-time.XXXXXX)
if [ "${KW_CI_KEEP:-0}" != 1 ]; then
  trap 'rm -rf "$work"' EXIT
fi
export CCACHE_DIR=${KW_CI_CCACHE_DIR:-$work/ccache}
mkdir -p "$CCACHE_DIR"
echo "commit $rev, cores $cores, folder $work, cache $CCACHE_DIR"

# run <folder>: clones, runs the test command, prints its times.
run() {
  local dir=$work/$1
  git clone -q --no-checkout "$source_repo" "$dir"
  git -C "$dir" checkout -q "$rev"
  ccache -z >/dev/null
  local log=$work/$1.log
  local start=$(date +%s.%N)
  local status=0
  # Each line is stamped as it comes, so the moment CTest starts splits build from tests.
  ( cd "$dir" && /usr/bin/time -f 'cpu %U %S' -o "$work/$1.cpu" taskset -c "$cores" scripts/test.sh ) 2>&1 |
    while IFS= read -r line; do printf '%s %s\n' "$(date +%s.%N)" "$line"; done > "$log" || status=$?
  local end=$(date +%s.%N)
  local tests_start
  tests_start=$(awk '$2 == "Test" && $3 == "project" {print $1; exit}' "$log")
  [ -n "$tests_start" ] || tests_start=$end
  local user sys
  read -r _ user sys < <(grep '^cpu ' "$work/$1.cpu") || true
  awk -v s="$start" -v t="$tests_start" -v e="$end" -v u="${user:-0}" -v y="${sys:-0}" -v n="$1" 'BEGIN {
    printf "%s: build %.1f min, tests %.1f min, total %.1f min (CPU %.1f min)\n",
      n, (t - s) / 60, (e - t) / 60, (e - s) / 60, (u + y) / 60 }'
  ccache -s | grep -E '^ *(Hits|Misses):' | sed "s/^/$1: ccache /"
  grep -E 'tests passed|tests failed|Total Test time' "$log" | cut -d' ' -f2- | sed "s/^/$1: /"
  # Where the test time went: the slowest entries, and the time of each test program (an entry
  # is named <program>:<suite>).
  echo "$1: the 20 slowest tests (seconds):"
  sed -nE 's/^[0-9.]+ +[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) \.*.* ([0-9.]+) sec$/\2 \1/p' "$log" |
    sort -rn | head -20 | sed "s/^/$1:   /"
  echo "$1: seconds per test program:"
  sed -nE 's/^[0-9.]+ +[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) \.*.* ([0-9.]+) sec$/\1 \2/p' "$log" |
    awk '{ p = $1; sub(/:.*/, "", p); t[p] += $2; n[p]++ } END { for (k in t) printf "%8.0f %4d %s\n", t[k], n[k], k }' |
    sort -rn | sed "s/^/$1:   /"
  if [ "$status" != 0 ]; then
    # The log outlives the folder (a sanitizer build takes gigabytes).
    local kept=${TMPDIR:-/tmp}/kw-ci-time-$1-$(date +%Y%m%d-%H%M%S).log
    cp "$log" "$kept"
    echo "$1: the test command failed; its output is in $kept" >&2
    return 1
  fi
}

if [ "$warm" = 1 ]; then
  run first
  run second
else
  run cold
fi
