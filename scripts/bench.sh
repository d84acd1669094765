#!/usr/bin/env bash
# Benchmarks. Host instructions are counted with valgrind --tool=callgrind, which
# gives the same figure run after run; wall-clock speeds are printed as well.
#   CPU:   each loop image (ARM and THUMB, from internal work RAM and from
#          cartridge ROM), run as a cartridge on the whole machine: emulated
#          instructions per second, and host instructions per emulated
#          instruction inside ExecuteARM, without the scanline steps it calls
#          (the machine's clock, video and sound; shown in the last column).
#   video: host instructions per drawn line (inside RefreshLine) for a busy
#          mode-0 scene, a worst-case variant of it and a mode-1 affine scene.
#   sound: host instructions of sound work (tone channels, direct sound,
#          mixing and wave output) per emulated frame of the demo cartridge
#          recorded headless with -wav, against the whole frame's cost.
#   rewind: bytes of rewind history per second of play (the demo and the
#          bench/games cartridges, a minute each) and host instructions per
#          frame of keeping it (inside RewindKeep) against the demo's whole frame.
#   side by side: frames per second of Mirl's machine and of mGBA (libmgba) on
#          the benchmark set (the loop images, the demo and the game-like
#          cartridges of bench/games), alternating runs, median of five, 3000
#          frames each, every frame drawn; and the ratio. Skipped when libmgba
#          is not installed. MIRL_BENCH_FRAMES changes the frame count.
# Usage: scripts/bench.sh [REPEATS]   (build directory: $MIRL_BENCH_BUILD or build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
REPEATS=${1:-20}
BUILD=${MIRL_BENCH_BUILD:-build-bench}

command -v valgrind >/dev/null || { echo "valgrind is missing (scripts/setup.sh installs it)"; exit 1; }
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
games="game_sprites game_bitmap4 game_render5 game_fire game_music"
cmake --build "$BUILD" -j4 --target cpu_bench mirl_bench_video mirl_bench_rewind mirl rom_mirl_demo \
  $(for g in $games; do printf 'rom_%s ' "$g"; done) >/dev/null
side_bench="$BUILD/bench/side/side_bench"
if grep -q '^side_bench:' <(ninja -C "$BUILD" -t targets all 2>/dev/null); then
  cmake --build "$BUILD" -j4 --target side_bench >/dev/null
fi

out=$(mktemp)
trap 'rm -f "$out"' EXIT

# callgrind_total FILE: the event total of a callgrind output file.
callgrind_total() {
  awk '/^(summary|totals):/ { print $2; exit }' "$1"
}

echo "== CPU: host instructions per emulated instruction (inside ExecuteARM, scanline steps apart; target at most 30) =="
bench="$BUILD/bench/cpu/cpu_bench"
printf '%-18s %14s %12s %16s %18s\n' image "M instr/s" "emulated" "host per instr" "scanline steps"
for name in bench_arm_iwram bench_arm_rom bench_thumb_iwram bench_thumb_rom; do
  image="$BUILD/roms/$name.gba"
  speed=$("$bench" "$image" "$REPEATS" | sed -n 's/.* = \([0-9.]*\) M instructions\/s/\1/p')
  # Collection toggles at the entry and exit of each named function, so the
  # scanline steps (called from inside ExecuteARM) are left out of the CPU figure.
  count=$(valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect='ExecuteARM*' \
            --toggle-collect='ScanlineStep*' "$bench" "$image" 1 2>/dev/null | sed -n 's/^instructions=//p')
  host=$(callgrind_total "$out")
  valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect='ScanlineStep*' "$bench" "$image" 1 \
    >/dev/null 2>&1
  steps=$(callgrind_total "$out")
  printf '%-18s %14s %12s %16s %18s\n' "$name" "$speed" "$count" \
    "$(awk -v h="$host" -v c="$count" 'BEGIN { printf "%.1f", h / c }')" \
    "$(awk -v h="$steps" -v c="$count" 'BEGIN { printf "%.1f per instr", h / c }')"
done

echo
echo "== video: host instructions per drawn line (inside RefreshLine; target for busy at most 20000) =="
frames=${MIRL_BENCH_VIDEO_FRAMES:-10}
for scene in busy noisy affine; do
  valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect='RefreshLine*' \
    "$BUILD/bench/video/mirl_bench_video" "$scene" "$frames" >/dev/null 2>&1
  total=$(callgrind_total "$out")
  lines=$((frames * 160))
  printf '%-7s %d frames, %d lines: %d instructions, %d per line\n' "$scene" "$frames" "$lines" "$total" \
    $((total / lines))
done

echo
echo "== sound: host instructions per emulated frame (demo cartridge, -wav at 22050 Hz; target at most 10 % of the frame) =="
# The machine's entry points into sound, counted inclusively; none of them
# calls another in the way the machine runs (tone writes are deferred).
sound_functions='FetchPCM(int, int)|MixPCM()|MixVoiceFrame()|StepTones(ToneState&, int)|FlushTones(ToneState&, int)|PCMStreaming(int)|WrSoundIO(ToneState&, unsigned int, unsigned int)|SetupPCM()'
# sound_cost FRAMES: "total sound" instructions of a headless run of that many frames.
sound_cost() {
  local dir mirl
  dir=$(mktemp -d)
  mirl="$(cd "$BUILD" && pwd)/mirl"
  cp "$BUILD/roms/mirl_demo.gba" "$dir/"
  (cd "$dir" && valgrind --tool=callgrind --callgrind-out-file="$out" "$mirl" -headless -frames "$1" \
     -wav sound.wav mirl_demo.gba >/dev/null 2>&1)
  rm -rf "$dir"
  callgrind_annotate --inclusive=yes --threshold=100 "$out" 2>/dev/null | awk -v names="$sound_functions" '
    BEGIN { n = split(names, list, "|"); for (i = 1; i <= n; i++) want[list[i]] = 1 }
    /PROGRAM TOTALS/ { gsub(",", "", $1); total = $1 }
    {
      name = $0; sub(/^[^:]*:/, "", name); sub(/ \[.*$/, "", name)
      if (name in want) { v = $1; gsub(",", "", v); sound += v }
    }
    END { print total, sound }'
}
read -r total1 sound1 < <(sound_cost 60)
read -r total2 sound2 < <(sound_cost 180)
frame=$(( (total2 - total1) / 120 ))
sound=$(( (sound2 - sound1) / 120 ))
printf 'frame %d instructions, sound %d (%s %%)\n' "$frame" "$sound" \
  "$(awk -v s="$sound" -v f="$frame" 'BEGIN { printf "%.1f", 100 * s / f }')"

echo
echo "== rewind: history per second of play (target under 4 MB/s) and cost per frame (target under 10 % of the frame) =="
rewind_bench="$(cd "$BUILD" && pwd)/bench/rewind/mirl_bench_rewind"
rewind_dir=$(mktemp -d)
for name in mirl_demo $games; do
  cp "$BUILD/roms/$name.gba" "$rewind_dir/"
  line=$(cd "$rewind_dir" && "$rewind_bench" "$name.gba" 3600 2>/dev/null | tail -1)
  printf '%-14s %s (%s MB/s)\n' "$name" "$line" \
    "$(awk -v b="${line##*per_second=}" 'BEGIN { printf "%.2f", b / 1048576 }')"
done
# rewind_cost FRAMES [COLLECT]: callgrind's total for a demo run, counting only inside COLLECT if given.
rewind_cost() {
  (cd "$rewind_dir" && valgrind --tool=callgrind --callgrind-out-file="$out" ${2:+--toggle-collect="$2"} \
     "$rewind_bench" mirl_demo.gba "$1" >/dev/null 2>&1)
  callgrind_total "$out"
}
whole=$(( ($(rewind_cost 180) - $(rewind_cost 60)) / 120 ))
keep=$(( ($(rewind_cost 180 'RewindKeep*') - $(rewind_cost 60 'RewindKeep*')) / 120 ))
rm -rf "$rewind_dir"
printf 'frame %d instructions, keeping the history %d (%s %%)\n' "$whole" "$keep" \
  "$(awk -v k="$keep" -v f="$whole" 'BEGIN { printf "%.1f", 100 * k / f }')"

echo
echo "== side by side: Mirl and mGBA frames per second (target: ratio at least 3.0) =="
if [[ -x "$side_bench" ]]; then
  roms=()
  for name in bench_arm_iwram bench_arm_rom bench_thumb_iwram bench_thumb_rom mirl_demo $games; do
    roms+=("$BUILD/roms/$name.gba")
  done
  "$side_bench" -frames "${MIRL_BENCH_FRAMES:-3000}" -repeats 5 "${roms[@]}"
else
  echo "libmgba-dev is not installed (scripts/setup.sh installs it): skipped"
fi

echo
echo "== start-up: mirl -headless -frames 1 on the demo (wall clock, median of 20; host instructions by callgrind) =="
scripts/startup.sh "$BUILD/mirl" "$BUILD/roms/mirl_demo.gba" 20
dir=$(mktemp -d)
mirl="$(cd "$BUILD" && pwd)/mirl"
cp "$BUILD/roms/mirl_demo.gba" "$dir/"
(cd "$dir" && valgrind --tool=callgrind --callgrind-out-file="$out" "$mirl" -headless -frames 1 mirl_demo.gba \
   >/dev/null 2>&1)
rm -rf "$dir"
printf 'whole run %s host instructions, of which the dynamic loader'"'"'s symbol lookup (do_lookup_x) %s\n' \
  "$(callgrind_total "$out")" \
  "$(callgrind_annotate "$out" 2>/dev/null | awk '/do_lookup_x/ { gsub(",", "", $1); print $1; exit }')"

echo
echo "== paced play on the desktop: CPU share of one core (Xvfb, 60 fps, 2:1, every frame drawn) =="
if command -v xvfb-run >/dev/null; then
  MIRL="$BUILD/mirl" scripts/paced_cpu.sh "${MIRL_BENCH_PACED_SECONDS:-40}" "$BUILD/roms/mirl_demo.gba" \
    "$BUILD/roms/game_sprites.gba"
else
  echo "xvfb-run is not installed (scripts/setup.sh installs it): skipped"
fi
