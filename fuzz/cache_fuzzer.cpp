// libFuzzer target for the thumbnail cache's reading of its database: the
// input is either a whole database file, or one row put into a database of
// ours, its every field taken from the input. The cache must open, answer
// and store without a crash, and may only return entries that pass its
// checks; a returned picture then takes the scan's path to the decoder, the
// same checks as a drawing's own picture.
#include <fuzzer/FuzzedDataProvider.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hosted/dwg_preview/preview_reader.h"
#include "thumbnail_cache/packing.h"
#include "thumbnail_cache/thumbnail_cache.h"

namespace {

namespace fs = std::filesystem;
using drafthold::CachedDrawing;
using drafthold::CacheKey;
using drafthold::PreviewType;
using drafthold::ThumbnailCache;

fs::path gWork;      // the cache's folder, emptied before each input
fs::path gTemplate;  // a database of ours holding one drawing

const CacheKey kKey{L"C:\\Plans\\House.dwg", 52000, 133500000000000000};
constexpr int kThumbnailWidth = 7, kThumbnailHeight = 5;

drafthold::CacheLimits Limits() {
  drafthold::CacheLimits limits;
  limits.entryBytes = 64 * 1024;
  limits.diskBytes = 1 << 20;
  limits.diskRetry = std::chrono::milliseconds(0);
  limits.busyTimeout = std::chrono::milliseconds(0);
  return limits;
}

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// What the scan does with a picture from the cache before any decoder sees
// it: a picture that passes is bounded as a drawing's own.
void CheckLikeTheScan(const CachedDrawing& found) {
  using namespace drafthold::dwg;
  const PictureKind kind = found.previewType == PreviewType::kBmp   ? PictureKind::Bmp
                           : found.previewType == PreviewType::kPng ? PictureKind::Png
                           : found.previewType == PreviewType::kWmf ? PictureKind::Wmf
                                                                    : PictureKind::None;
  const PreviewResult checked = CheckPicture(kind, found.preview);
  if (checked.reason == Reason::kOk)
    Check(checked.width > 0 && checked.height > 0 && checked.width <= kMaxPictureSide &&
          checked.height <= kMaxPictureSide && checked.bytes.size() == found.preview.size());
}

// Whatever the cache returns must pass its own checks.
void Exercise(ThumbnailCache& cache) {
  if (auto found = cache.Find(kKey)) {
    Check(drafthold::IsValidEntry(*found, Limits()));
    CheckLikeTheScan(*found);
  }
  // As the scan asks: the kept thumbnail, unpacked to exactly its size.
  if (auto found = cache.Find(kKey, kThumbnailWidth, kThumbnailHeight)) {
    Check(found->thumbnail.empty() ||
          found->thumbnail.size() ==
              drafthold::ThumbnailBytes(found->thumbnailWidth, found->thumbnailHeight));
    if (found->preview.empty()) Check(!found->HasPreview() || !found->thumbnail.empty());
    CheckLikeTheScan(*found);
  }
  if (auto found = cache.Find(CacheKey{L"C:\\Other.dwg", 1, 2}))
    Check(drafthold::IsValidEntry(*found, Limits()));
  const CachedDrawing drawing{15, PreviewType::kBmp, std::vector<std::uint8_t>(300, 0x42)};
  cache.Store(CacheKey{L"C:\\New.dwg", 3, 4}, drawing);
  Check(cache.Find(CacheKey{L"C:\\New.dwg", 3, 4}) == drawing);
  cache.Stats();
}

void Reset() {
  std::error_code ignored;
  fs::remove_all(gWork, ignored);
  fs::create_directories(gWork);
}

// One row whose fields come from the input, each as an integer, a text, a
// blob, a real or NULL.
void BindFuzzed(FuzzedDataProvider& input, sqlite3_stmt* s, int index, std::int64_t usual) {
  switch (input.ConsumeIntegralInRange<int>(0, 5)) {
    case 0:
      sqlite3_bind_int64(s, index, usual);
      break;
    case 1:
      sqlite3_bind_int64(s, index, input.ConsumeIntegral<std::int64_t>());
      break;
    case 2: {
      const std::string text = input.ConsumeRandomLengthString(64);
      sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      break;
    }
    case 3: {
      const std::string blob = input.ConsumeRandomLengthString(64);
      sqlite3_bind_blob(s, index, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
      break;
    }
    case 4:
      sqlite3_bind_double(s, index, input.ConsumeFloatingPoint<double>());
      break;
    default:
      sqlite3_bind_null(s, index);
  }
}

// `bytes` as a blob, or a value of any type.
void BindBytesOrFuzzed(FuzzedDataProvider& input, sqlite3_stmt* s, int index,
                       const std::vector<std::uint8_t>& bytes) {
  if (input.ConsumeBool()) {
    sqlite3_bind_blob(s, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  } else {
    BindFuzzed(input, s, index, 0);
  }
}

void PutFuzzedRow(FuzzedDataProvider& input) {
  const fs::path file = gWork / ThumbnailCache::kFileName;
  fs::copy_file(gTemplate, file);
  sqlite3* db = nullptr;
  if (sqlite3_open(file.string().c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    return;
  }
  sqlite3_stmt* s = nullptr;
  // Rows the schema lets through: NOT NULL holds, any type goes.
  sqlite3_prepare_v2(db,
                     "INSERT OR REPLACE INTO drawings(path, size, write_time, format_version, preview_type, "
                     "preview_size, preview_packed, last_used, thumbnail_width, thumbnail_height, thumbnail) "
                     "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
                     -1, &s, nullptr);
  const std::string path = drafthold::ToUtf8Bytes(drafthold::NormalisePath(kKey.path));
  sqlite3_bind_blob(s, 1, path.data(), static_cast<int>(path.size()), SQLITE_STATIC);
  BindFuzzed(input, s, 2, static_cast<std::int64_t>(kKey.size));
  BindFuzzed(input, s, 3, static_cast<std::int64_t>(kKey.lastWrite));
  BindFuzzed(input, s, 4, 18);
  BindFuzzed(input, s, 5, 3);
  // The preview as stored, or packed (some of its bytes changed after).
  const std::string text = input.ConsumeRandomLengthString(4096);
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  const bool packed = input.ConsumeBool();
  std::vector<std::uint8_t> preview = packed ? drafthold::Pack(bytes) : bytes;
  if (packed && !preview.empty() && input.ConsumeBool())
    preview[input.ConsumeIntegralInRange<std::size_t>(0, preview.size() - 1)] ^=
        input.ConsumeIntegral<std::uint8_t>();
  BindFuzzed(input, s, 6, static_cast<std::int64_t>(bytes.size()));
  BindFuzzed(input, s, 7, packed ? 1 : 0);
  BindFuzzed(input, s, 8, 1);
  BindFuzzed(input, s, 9, kThumbnailWidth);
  BindFuzzed(input, s, 10, kThumbnailHeight);
  // Packed pixels, some of them changed, or anything else.
  std::vector<std::uint8_t> thumbnail = drafthold::Pack(std::vector<std::uint8_t>(
      drafthold::ThumbnailBytes(kThumbnailWidth, kThumbnailHeight), input.ConsumeIntegral<std::uint8_t>()));
  for (int changes = input.ConsumeIntegralInRange(0, 3); changes > 0 && !thumbnail.empty(); --changes)
    thumbnail[input.ConsumeIntegralInRange<std::size_t>(0, thumbnail.size() - 1)] ^=
        input.ConsumeIntegral<std::uint8_t>();
  BindBytesOrFuzzed(input, s, 11, thumbnail);
  sqlite3_step(s);
  sqlite3_finalize(s);
  // Its preview's row, or none at all.
  if (input.ConsumeBool()) {
    sqlite3_prepare_v2(db,
                       "INSERT OR REPLACE INTO previews(drawing, preview) "
                       "VALUES((SELECT rowid FROM drawings WHERE path = ?1), ?2)",
                       -1, &s, nullptr);
    sqlite3_bind_blob(s, 1, path.data(), static_cast<int>(path.size()), SQLITE_STATIC);
    BindBytesOrFuzzed(input, s, 2, preview);
    sqlite3_step(s);
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const fs::path root = fs::temp_directory_path() / ("drafthold-cache-fuzz-" + std::to_string(getpid()));
  gWork = root / "work";
  const fs::path templateFolder = root / "template";
  fs::create_directories(templateFolder);
  {
    auto cache = ThumbnailCache::Open(templateFolder, Limits());
    CachedDrawing drawing{18, PreviewType::kPng, std::vector<std::uint8_t>(100, 0x89)};
    drawing.thumbnailWidth = kThumbnailWidth;
    drawing.thumbnailHeight = kThumbnailHeight;
    drawing.thumbnail.assign(drafthold::ThumbnailBytes(kThumbnailWidth, kThumbnailHeight), 0xC0);
    cache->Store(kKey, drawing);
  }
  // One file, without the write-ahead log beside it.
  sqlite3* db = nullptr;
  gTemplate = templateFolder / ThumbnailCache::kFileName;
  sqlite3_open(gTemplate.string().c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  // fuzz/cache-run.sh asks for the template as a seed (mode byte 0).
  if (const char* seed = std::getenv("DRAFTHOLD_CACHE_FUZZ_SEED")) {
    std::ofstream out(seed, std::ios::binary);
    out.put('\0');
    out << std::ifstream(gTemplate, std::ios::binary).rdbuf();
  }
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(gWork.parent_path(), ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Reset();
  if (data[0] & 1) {
    FuzzedDataProvider input(data + 1, size - 1);
    PutFuzzedRow(input);
  } else {
    std::ofstream(gWork / ThumbnailCache::kFileName, std::ios::binary)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  auto cache = ThumbnailCache::Open(gWork, Limits());
  Exercise(*cache);
  cache->Clear();
  return 0;
}
