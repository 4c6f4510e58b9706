// A cache of what the scan reads from each drawing (its format version and
// preview picture), so that a folder on a slow file server shows again
// without opening its drawings: a byte-bounded in-memory layer for the
// session above a byte-bounded SQLite database in a folder the caller names.
// Portable: no Windows header.
//
// The database is outside input: a damaged or foreign file is set aside
// (renamed to ".damaged", one at most, removed after a week) and a new one
// started, one of an earlier version's layout removed, one of a newer
// version's left alone (the cache then works in memory), and every value
// read back is validated before it is returned. A database that another
// process holds locked, a full disk or a folder that cannot be written leave
// the cache working in memory, reads and writes each trying the file again
// after a while, and a batch of entries the file refused is kept (bounded)
// for that retry; no call fails or waits longer than the busy timeout for
// another process (nor, on a cache opened in the background, longer than
// its open).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "thumbnail_cache/cache_key.h"

namespace drafthold {

enum class PreviewType : std::uint8_t { kNone = 0, kBmp = 1, kWmf = 2, kPng = 3 };

// The format version of a drawing that declares none, and the range of the
// two decimal digits that a first line can declare ("AC1032" gives 32).
inline constexpr int kNoFormatVersion = -1;
inline constexpr int kMaxFormatVersion = 99;
// The largest side of a kept thumbnail.
inline constexpr int kMaxThumbnailSide = 1024;

// The bytes of a thumbnail of `width` x `height` pixels as kept: rows from
// the top, three bytes a pixel (blue, green, red), each row padded to four
// bytes, as a 24-bit DIB holds them. Zero outside 1..kMaxThumbnailSide.
std::size_t ThumbnailBytes(int width, int height);

struct CachedDrawing {
  int formatVersion = kNoFormatVersion;
  PreviewType previewType = PreviewType::kNone;  // kNone: the drawing has no preview
  std::vector<std::uint8_t> preview;             // the picture's bytes as stored in the drawing
  // The thumbnail last made from the preview, so that a folder shows again
  // without decoding: empty (0 x 0) when none was kept.
  int thumbnailWidth = 0, thumbnailHeight = 0;
  std::vector<std::uint8_t> thumbnail;  // ThumbnailBytes(width, height) bytes

  bool HasPreview() const { return previewType != PreviewType::kNone; }
  bool operator==(const CachedDrawing&) const = default;
};

struct CacheLimits {
  std::size_t memoryBytes = 64u << 20;
  std::uint64_t diskBytes = 512u << 20;
  // A drawing whose preview is larger is not cached (nor read back).
  std::size_t entryBytes = 4u << 20;
  // How long a call may wait for another process's lock on the database.
  std::chrono::milliseconds busyTimeout{5};
  // After the database was busy or failed, how long the cache works in
  // memory only before it tries the database again.
  std::chrono::milliseconds diskRetry{2000};
};

struct CacheStats {
  std::size_t memoryEntries = 0;
  std::size_t memoryBytes = 0;
  std::uint64_t diskEntries = 0;
  std::uint64_t diskBytes = 0;
  std::uint64_t memoryHits = 0;
  std::uint64_t diskHits = 0;
  std::uint64_t misses = 0;
  std::uint64_t diskBusy = 0;  // calls that skipped the database because it was locked or failing
  // Databases not taken: renamed to ".damaged", or removed (an older layout).
  std::uint64_t setAside = 0;
  bool diskAvailable = false;  // whether the database is open and its layout ours
};

// The time the cache goes by when it waits before trying its file again.
// Empty: the steady clock. Tests pass their own, so that no test sleeps.
using CacheClock = std::function<std::chrono::steady_clock::time_point()>;

class ThumbnailCache {
 public:
  // The database file inside the folder.
  static constexpr const char* kFileName = "thumbnails.db";

  // A cache keeping its database in `folder` (created when missing). Never
  // fails: without a usable database the cache works in memory only.
  static std::unique_ptr<ThumbnailCache> Open(const std::filesystem::path& folder, CacheLimits limits = {},
                                              CacheClock clock = {});
  // As Open, but returns at once and opens the database on a thread of its
  // own: opening may take long (a damaged file renamed aside, the log of a
  // run that ended abruptly replayed, a folder created). Every call waits
  // until the open is done, so that the first look-ups find what the file
  // holds; make them on threads that may wait, never on a window's.
  static std::unique_ptr<ThumbnailCache> OpenInBackground(const std::filesystem::path& folder,
                                                          CacheLimits limits = {}, CacheClock clock = {});
  ~ThumbnailCache();
  ThumbnailCache(const ThumbnailCache&) = delete;
  ThumbnailCache& operator=(const ThumbnailCache&) = delete;

  // What was stored for this drawing at this size and write time; none when
  // nothing was, or the stored entry was not valid. When a thumbnail of
  // `thumbnailWidth` x `thumbnailHeight` is kept, the entry comes with it and
  // without its preview (showing it needs no more); otherwise, and always
  // when they are 0, with its preview.
  std::optional<CachedDrawing> Find(const CacheKey& key, int thumbnailWidth = 0, int thumbnailHeight = 0);
  // Remembers `drawing` for `key`, replacing what was stored for its path.
  // Invalid entries (a preview type out of range, a preview over the entry
  // limit, a version out of range) are not stored.
  void Store(const CacheKey& key, const CachedDrawing& drawing);
  CacheStats Stats();
  // Forgets every drawing, in memory and in the database.
  void Clear();

 private:
  class Impl;
  explicit ThumbnailCache(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Whether `drawing` is one the cache keeps under `limits`: the check every
// entry passes before it is stored and after it is read back.
bool IsValidEntry(const CachedDrawing& drawing, const CacheLimits& limits);

}  // namespace drafthold
