#!/usr/bin/env bash
# Builds the preview parser's fuzz target with clang (libFuzzer, ASan, UBSan)
# and runs it for SECONDS (default 60), seeded from the test drawings.
# The corpus it grows is kept in build/fuzz/corpus for the next run.
#   fuzz/run.sh 3600
set -euo pipefail
seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build/fuzz"
mkdir -p "$out/corpus" "$out/seeds" "$out/crashes"

clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/src" "$root/fuzz/preview_fuzzer.cpp" "$root/src/hosted/dwg_preview/preview_reader.cpp" \
  "$root/src/hosted/dwg_preview/wmf_check.cpp" \
  -o "$out/preview_fuzzer"

# Seeds: each drawing cut just after its preview block (the picture entries
# hold absolute offsets, so the cut copy still has its picture), which keeps
# the inputs small enough for fast mutation.
data="$root/tests/data/dwg"
[ -d "$data" ] || data="$root/../../shared/fixtures/dwg"
for drawing in "$data"/*.dwg "$data"/*.DWG; do
  [ -f "$drawing" ] || continue
  name="$(basename "$drawing")"
  block=$(od -An -tu4 -j13 -N4 "$drawing" | tr -d ' ')
  overall=$(od -An -tu4 -j$((block + 16)) -N4 "$drawing" 2>/dev/null | tr -d ' ' || true)
  size=$(stat -c %s "$drawing")
  end=$((block + 36 + ${overall:-0}))
  if [ -z "$overall" ] || [ "$end" -gt "$size" ]; then end=$size; fi
  head -c "$end" "$drawing" > "$out/seeds/$name"
done
clang++ -std=c++20 -O1 -I"$root/src" -I"$root/tests" "$root/fuzz/make_seeds.cpp" \
  "$root/src/hosted/dwg_preview/preview_reader.cpp" "$root/src/hosted/dwg_preview/wmf_check.cpp" \
  -o "$out/make_seeds"
"$out/make_seeds" "$out/seeds"

cd "$out/crashes"
"$out/preview_fuzzer" "$out/corpus" "$out/seeds" -max_len=131072 -timeout=10 \
  -rss_limit_mb=2048 -max_total_time="$seconds" -print_final_stats=1
