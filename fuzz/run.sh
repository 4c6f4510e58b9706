#!/usr/bin/env bash
# Builds a fuzz target with clang (libFuzzer, ASan, UBSan) and runs it for
# SECONDS (default 60). TARGET is `preview` (the default: the preview parser,
# seeded from the test drawings; its corpus is kept in build/fuzz/corpus) or
# `lock_file` (the lock-file parsers and the name rules, seeded with small
# lock files written here; corpus in build/fuzz/lock_file/corpus) or
# `folder_watch` (the change records of a watched folder, seeded with records
# as the system lays them out; corpus in build/fuzz/folder_watch/corpus).
#   fuzz/run.sh 3600
#   fuzz/run.sh 300 lock_file
#   fuzz/run.sh 300 folder_watch
set -euo pipefail
seconds="${1:-60}"
target="${2:-preview}"
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build/fuzz"

if [ "$target" = lock_file ]; then
  out="$out/lock_file"
  mkdir -p "$out/corpus" "$out/seeds" "$out/crashes"
  info="$root/src/drawing_info"
  clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root/src" "$root/fuzz/lock_file_fuzzer.cpp" "$info/lock_file.cpp" "$info/text_decoding.cpp" \
    "$info/case_fold.cpp" "$info/drawing_facts.cpp" "$info/name_filter.cpp" \
    -o "$out/lock_file_fuzzer"
  # Seeds: lock files as the CAD program writes them, in each encoding, and
  # a .dwl2 with the damage the parser is meant to survive.
  seeds="$out/seeds"
  printf 'anna\r\nCAD-PC07\r\n12/03/2024 10:14\r\n' > "$seeds/ansi.dwl"
  printf 'j\xfcrgen\r\nPC\r\n10:14\r\n\0\0\0' > "$seeds/latin1_padded.dwl"
  printf '\xef\xbb\xbfj\xc3\xbcrgen\nPC\n10:14\n' > "$seeds/utf8.dwl"
  printf '\xff\xfea\0n\0n\0a\0\r\0\n\0P\0C\0\r\0\n\0' > "$seeds/utf16.dwl"
  printf '<?xml version="1.0" encoding="UTF-8"?>\r\n<whoami><username>anna</username><machinename>PC</machinename><fullname>Anna M&amp;M &#252;</fullname><datetime>12/03/2024 10:14</datetime></whoami>' \
    > "$seeds/well_formed.dwl2"
  printf '<?xml version=1.0 encoding="windows-1252">\n<w:UserName a="1">\x80<!-- x --><![CDATA[<y>]]></w:UserName><machinename>PC<datetime/>' \
    > "$seeds/damaged.dwl2"
  printf '\xff\xfe<\0u\0s\0e\0r\0n\0a\0m\0e\0>\0a\0<\0/\0u\0s\0e\0r\0n\0a\0m\0e\0>\0' > "$seeds/utf16.dwl2"
  # Two seeds longer than the read limit, with a UTF-8 character and an
  # element cut by it, since the fuzzer grows its own inputs only slowly.
  { printf 'anna\r\n'; head -c 4089 /dev/zero | tr '\0' 'x'; printf '\xc3\xbc\r\n10:14\r\n'; } \
    > "$seeds/over_limit.dwl"
  { printf '<username>anna</username>'; head -c 4060 /dev/zero | tr '\0' ' '; printf '<machinename>PC</machinename>'; } \
    > "$seeds/over_limit.dwl2"
  cat > "$out/lock_file.dict" <<'DICT'
"<username>"
"</username>"
"<machinename>"
"</machinename>"
"<fullname>"
"<datetime>"
"<?xml"
"encoding="
"<!--"
"-->"
"<![CDATA["
"]]>"
"&#x"
"&amp;"
"\xef\xbb\xbf"
"\xff\xfe"
"\xfe\xff"
"\x0d\x0a"
DICT
  cd "$out/crashes"
  exec "$out/lock_file_fuzzer" "$out/corpus" "$seeds" -dict="$out/lock_file.dict" -max_len=8192 \
    -timeout=10 -rss_limit_mb=2048 -max_total_time="$seconds" -print_final_stats=1
fi
if [ "$target" = folder_watch ]; then
  out="$out/folder_watch"
  mkdir -p "$out/corpus" "$out/seeds" "$out/crashes"
  src="$root/src"
  clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$src" "$root/fuzz/folder_watch_fuzzer.cpp" "$src/folder_watch/change_records.cpp" \
    "$src/main_window/view_rules.cpp" "$src/shell_support/pure_helpers.cpp" "$src/drawing_info/lock_file.cpp" \
    "$src/drawing_info/text_decoding.cpp" "$src/drawing_info/case_fold.cpp" \
    -o "$out/folder_watch_fuzzer"
  # Seeds: one record (next 0, action 1 "added", 10 name bytes, a.dwg) and a
  # rename's two records, the first padded to four bytes.
  seeds="$out/seeds"
  printf '\0\0\0\0\1\0\0\0\n\0\0\0a\0.\0d\0w\0g\0' > "$seeds/one.bin"
  printf '\030\0\0\0\4\0\0\0\n\0\0\0a\0.\0d\0w\0g\0\0\0\0\0\0\0\5\0\0\0\n\0\0\0b\0.\0d\0w\0l\0' \
    > "$seeds/rename.bin"
  cd "$out/crashes"
  exec "$out/folder_watch_fuzzer" "$out/corpus" "$seeds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -max_total_time="$seconds" -print_final_stats=1
fi
if [ "$target" != preview ]; then
  echo "unknown fuzz target: $target (preview, lock_file or folder_watch)" >&2
  exit 2
fi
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
