// The cache's layer on disk: one SQLite database file. Not thread-safe: the
// cache holds its lock around every call. Every failure is handled here; the
// callers only see a miss.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <optional>
#include <utility>
#include <vector>
#include <string>

#include "thumbnail_cache/thumbnail_cache.h"

struct sqlite3;
struct sqlite3_stmt;

namespace drafthold {

// Written into the database header (PRAGMA application_id and user_version):
// a file with other values is another program's, or a layout this code does
// not know, and is set aside.
inline constexpr std::int32_t kCacheApplicationId = 0x44484331;  // "DHC1"
// Version 2 kept thumbnails beside the previews; version 3 keeps them packed,
// ahead of the preview, and packs uncompressed previews; version 4 keeps the
// previews in a table of their own. A file of an older version is removed
// and its drawings read again.
inline constexpr std::int32_t kCacheSchemaVersion = 4;

// Whether `drawing`, its thumbnail packed (Pack), is one the cache
// keeps under `limits`; `withPreview`: its preview bytes are there too.
bool IsValidPackedEntry(const CachedDrawing& drawing, const CacheLimits& limits, bool withPreview);

// Whether `drawing` keeps a thumbnail of `width` x `height` (never when they
// are 0): showing it then needs no preview.
bool KeepsThumbnail(const CachedDrawing& drawing, int width, int height);

// A row to store: a drawing's normalised path in UTF-8, its key and what was
// read from it, the thumbnail packed, the preview packed when
// `previewPacked` (then `previewSize` is its size unpacked).
struct DiskEntry {
  std::string path;
  std::uint64_t size = 0, writeTime = 0;
  CachedDrawing drawing;
  bool previewPacked = false;
  std::size_t previewSize = 0;

  std::size_t PreviewSize() const { return previewPacked ? previewSize : drawing.preview.size(); }
};

class DiskStore {
 public:
  DiskStore(std::filesystem::path file, const CacheLimits& limits, CacheClock clock = {});
  ~DiskStore();
  DiskStore(const DiskStore&) = delete;
  DiskStore& operator=(const DiskStore&) = delete;

  // The row for `path` at this size and write time, its thumbnail packed.
  // The preview comes with it only when the row keeps no thumbnail of
  // `width` x `height` (always when they are 0).
  std::optional<CachedDrawing> Find(const std::string& path, std::uint64_t size, std::uint64_t writeTime,
                                    int width = 0, int height = 0);
  // Forgets the row for `path`: what it held turned out not to be what was
  // written.
  void Drop(const std::string& path);
  // Calls `each` with the path of every row; false when the file could not
  // be read.
  bool Paths(const std::function<void(std::string_view)>& each);
  // Stores every entry in one transaction; false when none was stored (the
  // file refused or failed), so that the caller keeps them for a retry.
  bool StoreMany(const std::vector<DiskEntry>& entries);
  void Clear();

  struct Totals {
    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
    bool available = false;
  };
  Totals Count();
  std::uint64_t Busy() const { return busy_; }
  std::uint64_t SetAside() const { return setAside_; }

 private:
  enum Statement {
    kFind,
    kFindPreview,
    kTouch,
    kUpsert,
    kUpsertPreview,
    kTotal,
    kRowCost,
    kDataVersion,
    kOldest,
    kDelete,
    kDropPath,
    kClear,
    kPaths,
    kStatementCount
  };

  // Reads and writes wait for the file apart: a write refused by another
  // copy's lock, a full disk or a read-only file says nothing about reading.
  enum Use : unsigned { kRead = 1, kWrite = 2, kBoth = kRead | kWrite };
  // Opens and checks the database when it is not ready and the retry time of
  // `use` has come; whether it is ready for it.
  bool Ready(Use use);
  bool TryOpen();
  // Sorts a failed call's result code: a damaged database is set aside (and
  // a new one opened), a busy or failing one is left alone for a while.
  void Failed(int rc, Use use);
  // What becomes of a file that is not taken: kept as ".damaged" beside the
  // new one, or removed.
  enum class Aside { kKeep, kRemove };
  void SetAsideAndReopen(Aside aside = Aside::kKeep);
  std::filesystem::path Damaged() const {
    auto damaged = file_;
    damaged += ".damaged";
    return damaged;
  }
  static constexpr std::chrono::hours kDamagedKept{24 * 7};
  void Close();
  void Backoff(Use use);
  int Exec(const char* sql);
  void Delete(std::int64_t rowid);
  std::int64_t NextTick();
  // Entries found are marked as used in batches: a write of its own for
  // every entry found would cost a commit each. While writes wait, at most
  // one batch of marks waits with them; later hits leave their rows' ages.
  static constexpr std::size_t kTouchBatch = 128;
  int ApplyTouches();
  void FlushTouches();
  // The rows and their cost, counted over the whole file only when it has
  // not been counted yet or another connection has written since; this
  // connection's own writes keep the count. Counting reads every row (the
  // previews' pages with them): at each batch written, and each time the
  // About box asked, that took longer the fuller the cache was.
  int FreshTotals();

  struct Kept {
    std::int64_t entries = 0, bytes = 0;
    std::int64_t dataVersion = 0;
  };
  std::optional<Kept> totals_;

  std::chrono::steady_clock::time_point Now() const {
    return clock_ ? clock_() : std::chrono::steady_clock::now();
  }

  std::filesystem::path file_;
  CacheLimits limits_;
  CacheClock clock_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* statements_[kStatementCount] = {};
  bool ready_ = false;
  bool reopening_ = false;
  bool leftAlone_ = false;  // a newer version's file: neither read nor written
  std::chrono::steady_clock::time_point retryReads_{}, retryWrites_{};
  std::int64_t lastTick_ = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> touches_;  // row id, tick
  std::uint64_t busy_ = 0;
  std::uint64_t setAside_ = 0;
};

}  // namespace drafthold
