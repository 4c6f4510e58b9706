#!/usr/bin/env bash
# Builds the thumbnail cache's fuzz target with clang (libFuzzer, ASan, UBSan;
# SQLite instrumented too, so that the fuzzer finds its way through SQLite's
# reading of a damaged file) and runs it for SECONDS (default 60). Seeds: the
# template database the target makes (as a whole file) and a few rows. The
# corpus it grows is kept in build/fuzz/cache-corpus for the next run.
#   fuzz/cache-run.sh 300
set -euo pipefail
seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build/fuzz"
mkdir -p "$out/cache-corpus" "$out/cache-seeds" "$out/crashes"
sqlite="$("$root/scripts/fetch-sqlite")"

flags=(-g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
defines=(-DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_THREADSAFE=1 -DSQLITE_DEFAULT_FOREIGN_KEYS=1 -DSQLITE_DQS=0)
if [ ! -f "$out/sqlite3.o" ] || [ "$sqlite/sqlite3.c" -nt "$out/sqlite3.o" ]; then
  clang "${flags[@]}" "${defines[@]}" -w -c "$sqlite/sqlite3.c" -o "$out/sqlite3.o"
fi
clang++ -std=c++20 "${flags[@]}" -fsanitize=fuzzer -I"$root/src" -isystem "$sqlite" \
  "$root/fuzz/cache_fuzzer.cpp" "$root"/src/thumbnail_cache/{cache_key,memory_lru,disk_file,disk_store,packing,thumbnail_cache}.cpp \
  "$root"/src/hosted/dwg_preview/{preview_reader,wmf_check}.cpp "$root/src/drawing_info/case_fold.cpp" \
  "$out/sqlite3.o" -lz -lpthread -o "$out/cache_fuzzer"

# Seeds: an empty file, a file of ours (mode byte 0, then the file), and a
# row that matches the key (mode byte 1).
printf '\0' > "$out/cache-seeds/empty"
DRAFTHOLD_CACHE_FUZZ_SEED="$out/cache-seeds/ours" "$out/cache_fuzzer" -runs=0 >/dev/null 2>&1
printf '\1\0\0\0\0\0\1' > "$out/cache-seeds/row"

# Each input writes a database file: a folder in memory spares the disk, and
# ASan's fill of every allocation (SQLite's page cache) costs more than it finds.
[ -d /dev/shm ] && export TMPDIR=/dev/shm
export ASAN_OPTIONS="${ASAN_OPTIONS:-max_malloc_fill_size=0:quarantine_size_mb=16}"
cd "$out/crashes"
"$out/cache_fuzzer" "$out/cache-corpus" "$out/cache-seeds" -max_len=65536 -timeout=10 \
  -rss_limit_mb=2048 -max_total_time="$seconds" -print_final_stats=1
