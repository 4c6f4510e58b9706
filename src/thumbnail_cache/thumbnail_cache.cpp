#include "thumbnail_cache/thumbnail_cache.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <iterator>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

#include "thumbnail_cache/disk_store.h"
#include "thumbnail_cache/memory_lru.h"
#include "thumbnail_cache/packing.h"

namespace drafthold {

std::size_t ThumbnailBytes(int width, int height) {
  if (width < 1 || height < 1 || width > kMaxThumbnailSide || height > kMaxThumbnailSide) return 0;
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  return stride * static_cast<std::size_t>(height);
}

namespace {

// The checks both forms of an entry share, all but the thumbnail's bytes;
// without `withThumbnail`, of the entry as it is kept without its thumbnail.
bool IsValidFrame(const CachedDrawing& drawing, const CacheLimits& limits, bool withPreview,
                  bool withThumbnail = true) {
  if (drawing.formatVersion < kNoFormatVersion || drawing.formatVersion > kMaxFormatVersion) return false;
  const bool noThumbnail = drawing.thumbnailWidth == 0 && drawing.thumbnailHeight == 0;
  if (withThumbnail && noThumbnail != drawing.thumbnail.empty()) return false;
  if (withThumbnail && !noThumbnail && ThumbnailBytes(drawing.thumbnailWidth, drawing.thumbnailHeight) == 0)
    return false;
  if (drawing.preview.size() > limits.entryBytes) return false;
  switch (drawing.previewType) {
    case PreviewType::kNone:
      return drawing.preview.empty();
    case PreviewType::kBmp:
    case PreviewType::kWmf:
    case PreviewType::kPng:
      return !withPreview || !drawing.preview.empty();
  }
  return false;
}

}  // namespace

bool IsValidEntry(const CachedDrawing& drawing, const CacheLimits& limits) {
  return IsValidFrame(drawing, limits, true) &&
         (drawing.thumbnail.empty() ||
          drawing.thumbnail.size() == ThumbnailBytes(drawing.thumbnailWidth, drawing.thumbnailHeight));
}

bool IsValidPackedEntry(const CachedDrawing& drawing, const CacheLimits& limits, bool withPreview) {
  return IsValidFrame(drawing, limits, withPreview) &&
         drawing.thumbnail.size() <=
             PackedBound(ThumbnailBytes(drawing.thumbnailWidth, drawing.thumbnailHeight));
}

bool KeepsThumbnail(const CachedDrawing& drawing, int width, int height) {
  return width > 0 && height > 0 && drawing.thumbnailWidth == width && drawing.thumbnailHeight == height &&
         !drawing.thumbnail.empty();
}

// Who owns what: the memory layer, the paths known to be on disk and the
// hit counters belong to memoryMutex_, the entries waiting to be written to
// pendingMutex_, the database connection to diskMutex_. No two are held
// together, so a memory hit never waits for the disk.
//
// Thumbnails are kept packed in all three places and unpacked for the
// caller, outside every lock. The memory layer keeps no previews: it serves
// the drawings shown again, and a preview is needed only to make a
// thumbnail of another size, which the database answers.
//
// Entries are written by a thread of the cache's own, many in one
// transaction: a commit costs far more than a row, and the readers that
// store them go on reading meanwhile.
//
// The connection (whose making opens and checks the file) is made once,
// before opened_ is set, on a thread of its own when the cache is opened in
// the background. Every call waits for that first, and the writer writes
// only what calls queued: no call meets a connection half made, and no
// look-up misses a drawing the file holds only because it came before the
// open (its reader would read the drawing again, from a file server at that).
class ThumbnailCache::Impl {
 public:
  enum class Opening { kHere, kInBackground };
  Impl(const std::filesystem::path& folder, const CacheLimits& limits, CacheClock clock, Opening opening)
      : limits_(limits), memory_(limits.memoryBytes) {
    const std::filesystem::path file = folder / kFileName;
    if (opening == Opening::kHere) OpenDisk(file, clock);
    writer_ = std::thread([this] { WriteLoop(); });
    if (opening == Opening::kInBackground) {
      try {
        opener_ = std::thread(&Impl::OpenDisk, this, file, clock);
      } catch (const std::system_error&) {
        OpenDisk(file, clock);  // no thread to be had: opened here, as Open does
      }
    }
  }
  ~Impl() {
    // An open still running uses this object.
    if (opener_.joinable()) opener_.join();
    {
      std::lock_guard lock(pendingMutex_);
      stopping_ = true;
    }
    pendingChanged_.notify_all();
    writer_.join();
    Flush();
  }

  std::optional<CachedDrawing> Find(const CacheKey& key, int width, int height) {
    WaitForTheOpen();
    const std::string path = ToUtf8Bytes(NormalisePath(key.path));
    const std::size_t hash = PathHash(path);
    bool mayBeOnDisk = true;
    {
      std::lock_guard lock(memoryMutex_);
      if (auto found = memory_.Find(path, key.size, key.lastWrite); found && Shows(*found, width, height)) {
        ++memoryHits_;
        return Unpacked(std::move(*found));
      }
      mayBeOnDisk = !knownLoaded_ || known_.count(hash) != 0;
    }
    std::optional<CachedDrawing> found = Pending(path, key, width, height);
    bool fromDisk = false;
    if (!found && mayBeOnDisk) {
      LoadKnown();
      // Threads of this program wait for each other: the readers that miss
      // here would read the drawing again, from a file server at that, and
      // store it again, which keeps the database busy for the next one.
      // Only another process's lock is waited for at most the busy timeout.
      std::lock_guard lock(diskMutex_);
      found = disk_->Find(path, key.size, key.lastWrite, width, height);
      fromDisk = found.has_value();
    }
    std::optional<CachedDrawing> unpacked;
    if (found) unpacked = Unpacked(*found);
    if (found && !unpacked && fromDisk) {
      std::lock_guard lock(diskMutex_);
      disk_->Drop(path);
    }
    std::lock_guard lock(memoryMutex_);
    if (!unpacked) {
      ++misses_;
      return std::nullopt;
    }
    ++diskHits_;
    found->preview.clear();
    memory_.Put(path, key.size, key.lastWrite, *found);
    return unpacked;
  }

  void Store(const CacheKey& key, const CachedDrawing& drawing) {
    // A thumbnail outside the bounds ("Extra large" at about 282 dpi and
    // above is wider than kMaxThumbnailSide) is not kept, but the rest of
    // the entry is: without it every scan would read the drawing again.
    const bool thumbnailFits =
        !drawing.thumbnail.empty() &&
        drawing.thumbnail.size() == ThumbnailBytes(drawing.thumbnailWidth, drawing.thumbnailHeight);
    if (!IsValidFrame(drawing, limits_, true, thumbnailFits)) return;
    WaitForTheOpen();
    const std::string path = ToUtf8Bytes(NormalisePath(key.path));
    // Built field by field: a copy of the drawing first would cost an
    // unpacked preview and thumbnail per entry, only to be replaced.
    DiskEntry entry{path, key.size, key.lastWrite, WithoutPictures(drawing)};
    if (!thumbnailFits) entry.drawing.thumbnailWidth = entry.drawing.thumbnailHeight = 0;
    if (thumbnailFits) {
      entry.drawing.thumbnail = Pack(drawing.thumbnail);
      // Kept without its thumbnail rather than not at all.
      if (entry.drawing.thumbnail.empty()) entry.drawing.thumbnailWidth = entry.drawing.thumbnailHeight = 0;
    }
    // A bitmap or a metafile packs to a fraction; a PNG is packed already.
    if (drawing.previewType == PreviewType::kBmp || drawing.previewType == PreviewType::kWmf) {
      std::vector<std::uint8_t> packed = Pack(drawing.preview);
      if (!packed.empty() && packed.size() < drawing.preview.size()) {
        entry.previewSize = drawing.preview.size();
        entry.previewPacked = true;
        entry.drawing.preview = std::move(packed);
      }
    }
    if (!entry.previewPacked) entry.drawing.preview = drawing.preview;
    {
      const CachedDrawing shown = WithoutPreview(entry.drawing);
      std::lock_guard lock(memoryMutex_);
      memory_.Put(path, key.size, key.lastWrite, shown);
      known_.insert(PathHash(path));
    }
    std::vector<DiskEntry> batch;
    std::uint64_t generation = 0;
    {
      std::lock_guard lock(pendingMutex_);
      pending_.push_back(std::move(entry));
      // Bounded: when the writer falls behind, the one who stores writes.
      if (pending_.size() >= kMaxPending) {
        batch.swap(pending_);
        generation = clears_;
      }
    }
    pendingChanged_.notify_all();
    Write(batch, generation);
  }

  CacheStats Stats() {
    WaitForTheOpen();
    Flush();
    CacheStats stats;
    {
      std::lock_guard lock(diskMutex_);
      const auto totals = disk_->Count();
      stats.diskEntries = totals.entries;
      stats.diskBytes = totals.bytes;
      stats.diskAvailable = totals.available;
      stats.diskBusy = disk_->Busy();
      stats.setAside = disk_->SetAside();
    }
    std::lock_guard lock(memoryMutex_);
    stats.memoryEntries = memory_.Entries();
    stats.memoryBytes = memory_.Bytes();
    stats.memoryHits = memoryHits_;
    stats.diskHits = diskHits_;
    stats.misses = misses_;
    return stats;
  }

  void Clear() {
    WaitForTheOpen();
    {
      std::lock_guard lock(pendingMutex_);
      pending_.clear();
      ++clears_;
    }
    {
      std::lock_guard lock(memoryMutex_);
      memory_.Clear();
      known_.clear();
    }
    std::lock_guard lock(diskMutex_);
    disk_->Clear();
  }

 private:
  static constexpr std::size_t kBatch = 64, kMaxPending = 96;
  // What is kept of batches the file refused, at most, besides kMaxPending
  // entries: a refused write must not hold a preview of every drawing read
  // since.
  static constexpr std::size_t kMaxKeptBytes = 16u << 20;

  // Makes the connection (which opens and checks the file) and lets the
  // calls waiting for it go on.
  void OpenDisk(const std::filesystem::path& file, const CacheClock& clock) {
    disk_.emplace(file, limits_, clock);
    {
      std::lock_guard lock(openMutex_);
      opened_ = true;
    }
    openDone_.notify_all();
  }

  void WaitForTheOpen() {
    if (opened_.load(std::memory_order_acquire)) return;
    std::unique_lock lock(openMutex_);
    openDone_.wait(lock, [&] { return opened_.load(std::memory_order_relaxed); });
  }

  // The key of a path among the paths known to be on disk.
  static std::size_t PathHash(std::string_view path) { return std::hash<std::string_view>{}(path); }

  // All of `drawing` but its preview and thumbnail, which are not copied.
  static CachedDrawing WithoutPictures(const CachedDrawing& drawing) {
    return CachedDrawing{drawing.formatVersion,  drawing.previewType,     {},
                         drawing.thumbnailWidth, drawing.thumbnailHeight, {}};
  }

  // All of `drawing` but its preview, which is not copied.
  static CachedDrawing WithoutPreview(const CachedDrawing& drawing) {
    CachedDrawing shown = WithoutPictures(drawing);
    shown.thumbnail = drawing.thumbnail;
    return shown;
  }

  // Whether `drawing` as the memory layer holds it is all the caller needs:
  // no preview at all, or the thumbnail of the size asked for.
  static bool Shows(const CachedDrawing& drawing, int width, int height) {
    return !drawing.HasPreview() || KeepsThumbnail(drawing, width, height);
  }

  // `drawing` with its thumbnail unpacked; none when the packed bytes are not
  // a thumbnail of the size the entry claims.
  static std::optional<CachedDrawing> Unpacked(CachedDrawing drawing) {
    if (drawing.thumbnail.empty()) return drawing;
    auto pixels = Unpack(drawing.thumbnail, ThumbnailBytes(drawing.thumbnailWidth, drawing.thumbnailHeight));
    if (!pixels) return std::nullopt;
    drawing.thumbnail = std::move(*pixels);
    return drawing;
  }

  // The paths the database holds, read once: a drawing it does not hold is
  // then a miss without waiting for the database, which the writer may be
  // holding. Rows another running copy adds later are not seen; their
  // drawings are read again, no worse than without the index.
  void LoadKnown() {
    {
      std::lock_guard lock(memoryMutex_);
      if (knownLoaded_) return;
    }
    std::unordered_set<std::size_t> paths;
    bool read = false;
    {
      std::lock_guard lock(diskMutex_);
      read = disk_->Paths([&](std::string_view path) { paths.insert(PathHash(path)); });
    }
    if (!read) return;
    std::lock_guard lock(memoryMutex_);
    known_.merge(paths);
    knownLoaded_ = true;
  }

  // A stored entry not written yet, newest first, as the database would
  // give it (the thumbnail packed; the preview unpacked, unless the
  // thumbnail asked for is there). One found moves to the end, so that it
  // is written as the most recently used.
  std::optional<CachedDrawing> Pending(const std::string& path, const CacheKey& key, int width, int height) {
    std::optional<CachedDrawing> found;
    bool packed = false;
    std::size_t previewSize = 0;
    {
      std::lock_guard lock(pendingMutex_);
      auto it = std::find_if(pending_.rbegin(), pending_.rend(),
                             [&](const DiskEntry& e) { return e.path == path; });
      if (it == pending_.rend() || it->size != key.size || it->writeTime != key.lastWrite)
        return std::nullopt;
      DiskEntry moved = std::move(*it);
      pending_.erase(std::next(it).base());
      pending_.push_back(std::move(moved));
      const DiskEntry& kept = pending_.back();
      // The preview is copied only when it is wanted.
      found = WithoutPreview(kept.drawing);
      if (!Shows(kept.drawing, width, height)) {
        found->preview = kept.drawing.preview;
        packed = kept.previewPacked;
        previewSize = kept.previewSize;
      }
    }
    if (packed) {
      auto preview = Unpack(found->preview, previewSize);
      if (!preview) return std::nullopt;
      found->preview = std::move(*preview);
    }
    return found;
  }

  // Writes `batch`, taken from pending_ after `generation` clears; false
  // when the file refused it, which keeps it for a retry.
  bool Write(std::vector<DiskEntry>& batch, std::uint64_t generation) {
    if (batch.empty()) return true;
    {
      std::lock_guard lock(diskMutex_);
      if (disk_->StoreMany(batch)) return true;
    }
    std::lock_guard lock(pendingMutex_);
    KeepLocked(batch, generation);
    return false;
  }

  // A refused batch goes back ahead of what was stored since (with
  // pendingMutex_ held): another copy's commit, a full disk or a read-only
  // file then costs a retry, not the entries. The newest are kept within the
  // bounds; the memory layer still shows the others for the session.
  void KeepLocked(std::vector<DiskEntry>& batch, std::uint64_t generation) {
    if (generation != clears_) return;  // stored before a Clear
    batch.insert(batch.end(), std::make_move_iterator(pending_.begin()),
                 std::make_move_iterator(pending_.end()));
    pending_.swap(batch);
    std::size_t keep = 0, bytes = 0;
    for (auto it = pending_.rbegin(); it != pending_.rend() && keep < kMaxPending; ++it) {
      bytes += it->path.size() + it->drawing.preview.size() + it->drawing.thumbnail.size();
      if (bytes > kMaxKeptBytes && keep > 0) break;
      ++keep;
    }
    pending_.erase(pending_.begin(), pending_.end() - static_cast<std::ptrdiff_t>(keep));
  }

  // Writes what waits, the writer's batch in hand included: Stats counts
  // the file after everything stored before it.
  void Flush() {
    std::vector<DiskEntry> batch;
    std::uint64_t generation = 0;
    {
      std::unique_lock lock(pendingMutex_);
      pendingChanged_.wait(lock, [&] { return !writing_; });
      batch.swap(pending_);
      generation = clears_;
    }
    Write(batch, generation);
  }

  void WriteLoop() {
    std::unique_lock lock(pendingMutex_);
    for (;;) {
      pendingChanged_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
      if (stopping_) return;
      // A moment for more to come, unless a batch is full already.
      pendingChanged_.wait_for(lock, std::chrono::milliseconds(100),
                               [&] { return stopping_ || pending_.size() >= kBatch; });
      std::vector<DiskEntry> batch;
      batch.swap(pending_);
      const std::uint64_t generation = clears_;
      writing_ = true;
      lock.unlock();
      const bool written = Write(batch, generation);
      lock.lock();
      writing_ = false;
      pendingChanged_.notify_all();
      // A refused batch waits as long as the file's writes do, rather than
      // be offered again every moment.
      if (!written) pendingChanged_.wait_for(lock, limits_.diskRetry, [&] { return stopping_; });
    }
  }

  const CacheLimits limits_;
  std::mutex memoryMutex_;
  MemoryLru memory_;
  std::unordered_set<std::size_t> known_;  // hashes of the paths on disk
  bool knownLoaded_ = false;
  std::uint64_t memoryHits_ = 0;
  std::uint64_t diskHits_ = 0;
  std::uint64_t misses_ = 0;
  std::mutex diskMutex_;
  std::optional<DiskStore> disk_;  // made once by OpenDisk; then diskMutex_'s
  std::mutex openMutex_;
  std::condition_variable openDone_;
  std::atomic<bool> opened_ = false;
  std::mutex pendingMutex_;
  std::condition_variable pendingChanged_;
  std::vector<DiskEntry> pending_;
  bool stopping_ = false;
  bool writing_ = false;      // the writer holds a batch taken from pending_
  std::uint64_t clears_ = 0;  // Clear calls: a batch taken before one is not kept
  // Last: they start once everything they use exists.
  std::thread writer_;
  std::thread opener_;  // running while a background open is
};

std::unique_ptr<ThumbnailCache> ThumbnailCache::Open(const std::filesystem::path& folder, CacheLimits limits,
                                                     CacheClock clock) {
  return std::unique_ptr<ThumbnailCache>(
      new ThumbnailCache(std::make_unique<Impl>(folder, limits, std::move(clock), Impl::Opening::kHere)));
}

std::unique_ptr<ThumbnailCache> ThumbnailCache::OpenInBackground(const std::filesystem::path& folder,
                                                                 CacheLimits limits, CacheClock clock) {
  return std::unique_ptr<ThumbnailCache>(new ThumbnailCache(
      std::make_unique<Impl>(folder, limits, std::move(clock), Impl::Opening::kInBackground)));
}

ThumbnailCache::ThumbnailCache(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ThumbnailCache::~ThumbnailCache() = default;

std::optional<CachedDrawing> ThumbnailCache::Find(const CacheKey& key, int thumbnailWidth,
                                                  int thumbnailHeight) {
  return impl_->Find(key, thumbnailWidth, thumbnailHeight);
}
void ThumbnailCache::Store(const CacheKey& key, const CachedDrawing& drawing) { impl_->Store(key, drawing); }
CacheStats ThumbnailCache::Stats() { return impl_->Stats(); }
void ThumbnailCache::Clear() { impl_->Clear(); }

}  // namespace drafthold
