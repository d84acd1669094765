#!/usr/bin/env bash
# Start-up time of a headless run of one frame: `mirl -headless -frames 1` on
# the demo cartridge, timed with bash's `time` builtin (wall clock), RUNS runs
# after one warm-up run; prints every time and the median.
# Usage: scripts/startup.sh [MIRL [CARTRIDGE [RUNS]]]
#   (defaults: build/mirl, build/roms/mirl_demo.gba, 20)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mirl=$(realpath "${1:-$root/build/mirl}")
cart=$(realpath "${2:-$root/build/roms/mirl_demo.gba}")
runs=${3:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$cart" "$work/"  # its side files (.sav) go to the scratch folder
cart="$work/$(basename "$cart")"
cd "$work"
TIMEFORMAT=%R
"$mirl" -headless -frames 1 "$cart" >/dev/null
times=()
for ((i = 0; i < runs; ++i)); do
  t=$( { time "$mirl" -headless -frames 1 "$cart" >/dev/null 2>&1; } 2>&1 )
  times+=("$t")
done
printf '%s\n' "${times[@]}" | sort -n | awk -v n="$runs" '
  { t[NR] = $1 }
  END {
    m = (n % 2) ? t[(n + 1) / 2] : (t[n / 2] + t[n / 2 + 1]) / 2
    printf "start-up of mirl -headless -frames 1: median %.3f s of %d runs (min %.3f, max %.3f)\n", m, n, t[1], t[n]
  }'
