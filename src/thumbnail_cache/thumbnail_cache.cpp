#include "thumbnail_cache/thumbnail_cache.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "thumbnail_cache/disk_store.h"
#include "thumbnail_cache/memory_lru.h"

namespace drafthold {

std::size_t ThumbnailBytes(int width, int height) {
  if (width < 1 || height < 1 || width > kMaxThumbnailSide || height > kMaxThumbnailSide) return 0;
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  return stride * static_cast<std::size_t>(height);
}

bool IsValidEntry(const CachedDrawing& drawing, const CacheLimits& limits) {
  if (drawing.formatVersion < kNoFormatVersion || drawing.formatVersion > kMaxFormatVersion) return false;
  const bool noThumbnail =
      drawing.thumbnailWidth == 0 && drawing.thumbnailHeight == 0 && drawing.thumbnail.empty();
  if (!noThumbnail &&
      (drawing.thumbnail.empty() ||
       drawing.thumbnail.size() != ThumbnailBytes(drawing.thumbnailWidth, drawing.thumbnailHeight)))
    return false;
  if (drawing.preview.size() > limits.entryBytes) return false;
  switch (drawing.previewType) {
    case PreviewType::kNone:
      return drawing.preview.empty();
    case PreviewType::kBmp:
    case PreviewType::kWmf:
    case PreviewType::kPng:
      return !drawing.preview.empty();
  }
  return false;
}

// Who owns what: the memory layer and the hit counters belong to
// memoryMutex_, the entries waiting to be written to pendingMutex_, the
// database connection to diskMutex_. No two are held together, so a memory
// hit never waits for the disk.
//
// Entries are written by a thread of the cache's own, many in one
// transaction: a commit costs far more than a row, and the readers that
// store them go on reading meanwhile.
class ThumbnailCache::Impl {
 public:
  Impl(const std::filesystem::path& folder, const CacheLimits& limits)
      : limits_(limits), memory_(limits.memoryBytes), disk_(folder / kFileName, limits) {
    writer_ = std::thread([this] { WriteLoop(); });
  }
  ~Impl() {
    {
      std::lock_guard lock(pendingMutex_);
      stopping_ = true;
    }
    pendingChanged_.notify_all();
    writer_.join();
    Flush();
  }

  std::optional<CachedDrawing> Find(const CacheKey& key) {
    const std::string path = ToUtf8Bytes(NormalisePath(key.path));
    {
      std::lock_guard lock(memoryMutex_);
      if (auto found = memory_.Find(path, key.size, key.writeTime)) {
        ++memoryHits_;
        return found;
      }
    }
    std::optional<CachedDrawing> found = Pending(path, key);
    if (!found) {
      // Threads of this program wait for each other: the readers that miss
      // here would read the drawing again, from a file server at that, and
      // store it again, which keeps the database busy for the next one.
      // Only another process's lock is waited for at most the busy timeout.
      std::lock_guard lock(diskMutex_);
      found = disk_.Find(path, key.size, key.writeTime);
    }
    std::lock_guard lock(memoryMutex_);
    if (!found) {
      ++misses_;
      return std::nullopt;
    }
    ++diskHits_;
    memory_.Put(path, key.size, key.writeTime, *found);
    return found;
  }

  void Store(const CacheKey& key, const CachedDrawing& drawing) {
    if (!IsValidEntry(drawing, limits_)) return;
    const std::string path = ToUtf8Bytes(NormalisePath(key.path));
    {
      std::lock_guard lock(memoryMutex_);
      memory_.Put(path, key.size, key.writeTime, drawing);
    }
    std::vector<DiskEntry> batch;
    {
      std::lock_guard lock(pendingMutex_);
      pending_.push_back(DiskEntry{path, key.size, key.writeTime, drawing});
      // Bounded: when the writer falls behind, the one who stores writes.
      if (pending_.size() >= kMaxPending) batch.swap(pending_);
    }
    pendingChanged_.notify_all();
    Write(batch);
  }

  CacheStats Stats() {
    Flush();
    CacheStats stats;
    {
      std::lock_guard lock(diskMutex_);
      const auto totals = disk_.Count();
      stats.diskEntries = totals.entries;
      stats.diskBytes = totals.bytes;
      stats.diskAvailable = totals.available;
      stats.diskBusy = disk_.Busy();
      stats.setAside = disk_.SetAside();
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
    {
      std::lock_guard lock(pendingMutex_);
      pending_.clear();
    }
    {
      std::lock_guard lock(memoryMutex_);
      memory_.Clear();
    }
    std::lock_guard lock(diskMutex_);
    disk_.Clear();
  }

 private:
  static constexpr std::size_t kBatch = 64, kMaxPending = 96;

  // A stored entry not written yet, newest first. One found moves to the
  // end, so that it is written as the most recently used.
  std::optional<CachedDrawing> Pending(const std::string& path, const CacheKey& key) {
    std::lock_guard lock(pendingMutex_);
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
      if (it->path != path) continue;
      if (it->size != key.size || it->writeTime != key.writeTime) return std::nullopt;
      DiskEntry found = std::move(*it);
      pending_.erase(std::next(it).base());
      pending_.push_back(std::move(found));
      return pending_.back().drawing;
    }
    return std::nullopt;
  }

  void Write(const std::vector<DiskEntry>& batch) {
    if (batch.empty()) return;
    std::lock_guard lock(diskMutex_);
    disk_.StoreMany(batch);
  }

  void Flush() {
    std::vector<DiskEntry> batch;
    {
      std::lock_guard lock(pendingMutex_);
      batch.swap(pending_);
    }
    Write(batch);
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
      lock.unlock();
      Write(batch);
      lock.lock();
    }
  }

  const CacheLimits limits_;
  std::mutex memoryMutex_;
  MemoryLru memory_;
  std::uint64_t memoryHits_ = 0;
  std::uint64_t diskHits_ = 0;
  std::uint64_t misses_ = 0;
  std::mutex diskMutex_;
  DiskStore disk_;
  std::mutex pendingMutex_;
  std::condition_variable pendingChanged_;
  std::vector<DiskEntry> pending_;
  bool stopping_ = false;
  std::thread writer_;  // last: it starts once everything it uses exists
};

std::unique_ptr<ThumbnailCache> ThumbnailCache::Open(const std::filesystem::path& folder,
                                                     CacheLimits limits) {
  return std::unique_ptr<ThumbnailCache>(new ThumbnailCache(std::make_unique<Impl>(folder, limits)));
}

ThumbnailCache::ThumbnailCache(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ThumbnailCache::~ThumbnailCache() = default;

std::optional<CachedDrawing> ThumbnailCache::Find(const CacheKey& key) { return impl_->Find(key); }
void ThumbnailCache::Store(const CacheKey& key, const CachedDrawing& drawing) { impl_->Store(key, drawing); }
CacheStats ThumbnailCache::Stats() { return impl_->Stats(); }
void ThumbnailCache::Clear() { impl_->Clear(); }

}  // namespace drafthold
