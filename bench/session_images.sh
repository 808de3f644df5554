#!/usr/bin/env bash
# An inline PNG end to end: bash in a session host (80x24) runs `cat` of a
# file holding the OSC 1337 sequence of a 1 MB PNG (random pixels, so it
# barely compresses), and the session client times from typing until it has
# all the image's pixel chunks and its placement (pseudo-terminal, Base64,
# PNG decode, cell image, chunks to the client). In the same run, libpng
# alone decodes the same file into RGBA. Goal: end to end at most 1.3x the
# decode alone. Also shown, as the floor under that: the same sequence
# without inline=1 (through the pseudo-terminal and out of Base64, never
# decoded as an image), timed until a marker printed after it shows.
# usage: bash bench/session_images.sh BUILD_DIR   (a Release build with -DMARLINTH_BENCH=ON)
# RUNS=N changes the number of runs of each side (default 10; medians shown).
# Needs ImageMagick's convert.
set -euo pipefail
source "$(dirname "$0")/lib/bench_setup.sh"

build=${1:?usage: bash bench/session_images.sh BUILD_DIR}
runs=${RUNS:-10}

build_targets marlinth-session session_client png_decode
host="$build/src/session/marlinth-session"
client="$build/bench/session_client/session-client"
decoder="$build/bench/png_decode/png-decode"

host_pid=""
cleanup() {
  [[ -n "$host_pid" ]] && kill "$host_pid" 2>/dev/null || true
}
make_sandbox mrn-images

image="$sandbox/plot.png"
convert -size 580x580 xc: +noise Random -depth 8 "$image"
sequence="$sandbox/plot.seq"
printf '\e]1337;File=inline=1;size=%s:%s\a' "$(stat -c %s "$image")" "$(base64 -w0 "$image")" \
  >"$sequence"

hidden="$sandbox/plot-hidden.seq"
sed 's/inline=1;//' "$sequence" >"$hidden"

exec {fd}< <("$host" serve --id 00000000000000b1 --rows 24 --cols 80 -- \
  /bin/bash --norc --noprofile)
host_pid=$!
read -r -t 30 line <&"$fd" && [[ "$line" == ready ]] ||
  { echo "the session host did not start" >&2; exit 1; }

seconds() { awk -v r="$1" 'BEGIN { split(r, f, /[ =]/); print f[2] }'; }

session_times=""
decode_times=""
floor_times=""
for ((run = 0; run < runs; run++)); do
  result=$("$client" image --session 00000000000000b1 --type "clear; cat $sequence" --timeout-s 120)
  session_times+="$(seconds "$result")"$'\n'
  decode_times+="$(seconds "$("$decoder" "$image" 1)")"$'\n'
  result=$("$client" throughput --session 00000000000000b1 \
    --type "clear; cat $hidden; echo passed-\$(($run + 1000))" --until "passed-$((run + 1000))" \
    --timeout-s 120)
  floor_times+="$(seconds "$result")"$'\n'
done
ours=$(printf '%s' "$session_times" | median)
alone=$(printf '%s' "$decode_times" | median)
floor=$(printf '%s' "$floor_times" | median)

echo "== an inline PNG of $(stat -c %s "$image") bytes (580x580), median of $runs runs each"
awk -v ours="$ours" -v alone="$alone" -v floor="$floor" 'BEGIN {
  printf "end to end %.2f ms, libpng alone %.2f ms\n", ours * 1000, alone * 1000
  printf "the same bytes not shown as an image (the floor): %.2f ms\n", floor * 1000
  ratio = alone > 0 ? ours / alone : 0
  printf "end to end / decode alone: %.2fx (goal <= 1.3x): %s\n", ratio, (ratio <= 1.3 ? "met" : "missed")
}'
