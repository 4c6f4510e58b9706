#include "main_window/drawing_reader.h"

#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <exception>
#include <filesystem>

#include "main_window/drawing_files.h"
#include "main_window/view_rules.h"
#include "shell_support/disk_file.h"

namespace drafthold {

std::shared_ptr<ThumbnailCache> OpenUserThumbnailCache() {
  wchar_t folder[MAX_PATH] = {};
  // Local, not roaming: the cache is large and is rebuilt from the drawings.
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT,
                              folder)) ||
      folder[0] == L'\0')
    return nullptr;
  return ThumbnailCache::Open(std::filesystem::path(folder) / L"Drafthold");
}

DrawingRead ReadDrawing(const ListedDrawing& drawing, DrawingPictureSource& pictures, ThumbnailCache* cache,
                        art::ThumbnailCanvas& canvas, DrawingPictureSource::Decoder* decoder) {
  DrawingRead read;
  const CacheKey key{drawing.path, drawing.size, drawing.lastWrite};
  if (cache != nullptr) {
    if (std::optional<CachedDrawing> held = cache->Find(key)) {
      if (held->formatVersion == kNoFormatVersion) return read;
      read.listed = true;
      read.version = held->formatVersion;
      if (read.version >= kFirstVersionWithPreview)
        read.painted = pictures.PaintStored(drawing.path, *held, canvas, decoder);
      return read;
    }
  }
  // Opened once, by a path that cannot name a device, and closed before the
  // picture is decoded: the first line and the preview both come from this
  // one open.
  DiskFile opened = OpenDiskFile(drawing.path, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
  if (!opened) return read;
  const std::uint64_t openedSize = opened.size;
  const std::optional<std::string> line = ReadFirstLine(opened.handle.get(), opened.size);
  const std::optional<int> version = line ? DrawingVersionOf(*line) : std::nullopt;
  CachedDrawing stored;
  if (version && *version >= kFirstVersionWithPreview) stored = pictures.ReadStored(drawing.path, opened);
  opened.handle.reset();
  // A drawing that should carry a preview but yields none shows the
  // placeholder; it is not counted as one without a preview.
  if (version && *version >= kFirstVersionWithPreview)
    read.painted = pictures.PaintStored(drawing.path, stored, canvas, decoder);
  // Remembered only as the listing saw it: a file that changed since is
  // read again next time. A file whose first line could not be read is not
  // remembered as no drawing; an empty one is.
  if (cache != nullptr && openedSize == drawing.size && (line || openedSize == 0)) {
    stored.formatVersion = version.value_or(kNoFormatVersion);
    cache->Store(key, stored);
  }
  if (!version) return read;
  read.listed = true;
  read.version = *version;
  return read;
}

ReaderPool::Batch::Batch(ReaderPool& pool, std::vector<ListedDrawing> drawings)
    : pool_(pool),
      drawings_(std::move(drawings)),
      results_(drawings_.size()),
      ready_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

std::optional<DrawingRead> ReaderPool::Batch::Take(std::size_t n) {
  std::optional<DrawingRead> taken;
  {
    std::lock_guard lock(pool_.mutex_);
    if (n >= results_.size()) return taken;
    if (n != waitedFor_) {
      waitedFor_ = n;
      pool_.changed_.notify_all();
    }
    if (results_[n]) taken.swap(results_[n]);
  }
  return taken;
}

void ReaderPool::Batch::Cancel() {
  std::lock_guard lock(pool_.mutex_);
  cancelled_ = true;
  results_.clear();
}

ReaderPool::ReaderPool(std::shared_ptr<DrawingPictureSource> pictures, std::shared_ptr<ThumbnailCache> cache,
                       int threads)
    : pictures_(std::move(pictures)), cache_(std::move(cache)) {
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

ReaderPool::~ReaderPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (const std::weak_ptr<Batch>& held : batches_) {
      if (std::shared_ptr<Batch> batch = held.lock()) {
        batch->cancelled_ = true;
        batch->results_.clear();
      }
    }
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::shared_ptr<ReaderPool::Batch> ReaderPool::Start(std::vector<ListedDrawing> drawings) {
  std::shared_ptr<Batch> batch(new Batch(*this, std::move(drawings)));
  if (!batch->ready_) return nullptr;
  {
    std::lock_guard lock(mutex_);
    batches_.push_back(batch);
  }
  changed_.notify_all();
  return batch;
}

bool ReaderPool::NextJob(std::shared_ptr<Batch>& found, std::size_t& n) {
  std::erase_if(batches_, [](const std::weak_ptr<Batch>& held) {
    const std::shared_ptr<Batch> batch = held.lock();
    return !batch || batch->cancelled_ || batch->next_ >= batch->drawings_.size();
  });
  for (auto it = batches_.rbegin(); it != batches_.rend(); ++it) {
    std::shared_ptr<Batch> batch = it->lock();
    if (batch->next_ < batch->waitedFor_ + kReadAhead) {
      n = batch->next_++;
      found = std::move(batch);
      return true;
    }
  }
  return false;
}

void ReaderPool::Work() {
  // The picture decoders (WIC among them) need COM on this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  std::unique_ptr<DrawingPictureSource::Decoder> decoder = pictures_->MakeDecoder();
  for (;;) {
    std::shared_ptr<Batch> batch;
    std::size_t n = 0;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || NextJob(batch, n); });
      if (stopping_) break;
    }
    std::optional<DrawingRead> read;
    try {
      art::ThumbnailCanvas canvas;
      read = ReadDrawing(batch->drawings_[n], *pictures_, cache_.get(), canvas, decoder.get());
      if (read->painted) read->thumbnail = canvas.Release();
    } catch (const std::exception&) {
      // A drawing that could not be read at all (memory ran out): the scan
      // passes it by, as it does a file that is no drawing.
      read = DrawingRead{};
    }
    {
      std::lock_guard lock(mutex_);
      if (batch->cancelled_ || n >= batch->results_.size()) continue;
      batch->results_[n] = std::move(read);
    }
    SetEvent(batch->ready_.get());
  }
  decoder.reset();
  if (SUCCEEDED(com)) CoUninitialize();
}

}  // namespace drafthold
