#!/usr/bin/env bash
# CPU share of paced play on the desktop: the desktop program under Xvfb at
# normal speed (60 frames a second), 2:1 window (480 x 320), every frame drawn,
# no picture effects, for SECONDS seconds after a warm-up of 5 s. The share is
# the process's user + system time (utime + stime of /proc/PID/stat, all its
# threads) over the wall time between two readings, in percent of one core.
# Usage: scripts/paced_cpu.sh [SECONDS [CARTRIDGE...]]
#   (defaults: 40 s; the demo and the game_sprites bench cartridge in build/roms)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mirl=$(realpath "${MIRL:-$root/build/mirl}")
seconds=${1:-40}
shift || true
carts=("$@")
[[ ${#carts[@]} -gt 0 ]] || carts=("$root/build/roms/mirl_demo.gba" "$root/build/roms/game_sprites.gba")
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (Debian package xvfb)"; exit 1; }

for cart in "${carts[@]}"; do
  work=$(mktemp -d)
  mkdir -p "$work/config/QUELM"
  # The settings the desktop program reads at start: every frame drawn at 60
  # frames a second in a 480 x 320 window, no effects, no sleeping.
  cat >"$work/config/QUELM/Mirl.conf" <<'CONF'
[General]
UPeriod=100
VideoType=60
Width=480
Height=320
Effects=0
FullScreen=0
SaveCPU=0
CONF
  cp "$(realpath "$cart")" "$work/"
  name=$(basename "$cart")
  XDG_CONFIG_HOME="$work/config" xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    cd "$1"
    "$2" "$1/$3" >/dev/null 2>&1 &
    pid=$!
    sleep 5
    ticks=$(getconf CLK_TCK)
    read_cpu() { awk "{ print \$14 + \$15 }" "/proc/$pid/stat"; }
    read_run() { cat /proc/$pid/task/*/schedstat | awk "{ ns += \$1 } END { printf \"%.0f\", ns }"; }
    # A program that has ended (a missing module, no display) is no measurement.
    name=$3
    running() {
      [[ $(awk "{ print \$3 }" "/proc/$pid/stat" 2>/dev/null) =~ ^[RSD]$ ]] ||
        { echo "$name: mirl is not running" >&2; exit 1; }
    }
    running; c0=$(read_cpu); r0=$(read_run); t0=$(date +%s.%N)
    sleep "$4"
    running; c1=$(read_cpu); r1=$(read_run); t1=$(date +%s.%N)
    kill "$pid"; wait "$pid" 2>/dev/null || true
    awk -v c="$((c1 - c0))" -v r="$((r1 - r0))" -v hz="$ticks" -v a="$t0" -v b="$t1" -v n="$3" \
      "BEGIN { printf \"%-20s %5.1f %% of one core (%.1f s CPU in %.1f s; threads run %.2f %%)\n\", n, 100 * c / hz / (b - a), c / hz, b - a, 100 * r / 1e9 / (b - a) }"
  ' _ "$work" "$mirl" "$name" "$seconds"
  rm -rf "$work"
done
