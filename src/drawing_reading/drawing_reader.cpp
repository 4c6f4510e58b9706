#include "drawing_reading/drawing_reader.h"

#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <exception>
#include <system_error>
#include <filesystem>

#include "drawing_reading/drawing_files.h"
#include "main_window/view_rules.h"
#include "shell_support/disk_file.h"

namespace drafthold {

std::shared_ptr<ThumbnailCache> OpenUserThumbnailCache() {
  wchar_t folder[MAX_PATH] = {};
  // Local, not roaming: the cache is large and is rebuilt from the drawings.
  // Only the name is asked for here, on the window's thread; the cache's
  // open creates the folder when it is missing, on its own thread.
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_DONT_VERIFY, nullptr,
                              SHGFP_TYPE_CURRENT, folder)) ||
      folder[0] == L'\0')
    return nullptr;
  // Opened in the background: setting a damaged file aside or replaying a
  // log must not hold the window's first showing. The program's window
  // reaches the cache only from threads that may wait for the open (its
  // readers, the About box's count and clear).
  return ThumbnailCache::OpenInBackground(std::filesystem::path(folder) / L"Drafthold", ProgramCacheLimits());
}

CacheLimits ProgramCacheLimits() {
  CacheLimits limits;
  // The lists hold the thumbnails of the folders shown; the memory layer only
  // spares the database a read when a view comes back to a folder, so it is
  // kept small against the program's memory: 4 MB hold about 1,000 packed
  // thumbnails. Under Wine its entries cost far more than their bytes: made
  // by eight reader threads among their short-lived buffers, they keep the
  // heap from giving those back (a platform fact: the same cache code,
  // 5,000 entries stored from eight threads, took 635 MB under Wine against
  // 27 MB natively and 29 MB from one thread; in the program, 16 MB of
  // entries held about 200 MB).
  limits.memoryBytes = 4u << 20;
  return limits;
}

namespace {

// Makes `canvas`'s picture the thumbnail kept with `drawing`.
void TakeThumbnail(CachedDrawing& drawing, const art::ThumbnailCanvas& canvas) {
  drawing.thumbnailWidth = canvas.Size().width;
  drawing.thumbnailHeight = canvas.Size().height;
  drawing.thumbnail = canvas.Pixels();
}

}  // namespace

ProcessorTurns::Turn::Turn(ProcessorTurns* turns) : turns_(turns) {
  if (turns_ == nullptr) return;
  std::unique_lock lock(turns_->mutex_);
  turns_->freed_.wait(lock, [&] { return turns_->free_ > 0; });
  --turns_->free_;
}

ProcessorTurns::Turn::~Turn() {
  if (turns_ == nullptr) return;
  {
    std::lock_guard lock(turns_->mutex_);
    ++turns_->free_;
  }
  turns_->freed_.notify_one();
}

DrawingRead ReadDrawing(const ListedDrawing& drawing, DrawingPictureSource& pictures, ThumbnailCache* cache,
                        art::ThumbnailCanvas& canvas, DrawingPictureSource::Decoder* decoder,
                        ProcessorTurns* turns) {
  DrawingRead read;
  const CacheKey& key = drawing;
  if (cache != nullptr) {
    // A look-up waits for the database (one at a time) and unpacks a
    // thumbnail of a few kilobytes: no turn at the processor for that,
    // which would hold the others' unpacking behind each one's wait.
    if (std::optional<CachedDrawing> held = cache->Find(key, canvas.Size().width, canvas.Size().height)) {
      if (held->formatVersion == kNoFormatVersion) return read;
      read.listed = true;
      read.version = held->formatVersion;
      if (read.version < kFirstVersionWithPreview) return read;
      // The thumbnail kept at this size shows without decoding (its pixels
      // are handed over as they are); one of another size is made again
      // from the preview and kept instead.
      const art::ThumbnailSize size = canvas.Size();
      if (held->thumbnailWidth == size.width && held->thumbnailHeight == size.height &&
          held->thumbnail.size() == ThumbnailBytes(size.width, size.height)) {
        read.pixels = std::move(held->thumbnail);
        read.painted = true;
        return read;
      }
      ProcessorTurns::Turn turn(turns);
      read.painted = pictures.PaintStored(drawing.path, *held, canvas, decoder);
      if (read.painted) {
        TakeThumbnail(*held, canvas);
        // A thumbnail larger than the cache keeps (extra large at a high DPI)
        // would be left out again: storing the entry anew only writes.
        if (ThumbnailBytes(size.width, size.height) != 0) cache->Store(key, *held);
        read.pixels = std::move(held->thumbnail);
      }
      return read;
    }
  }
  // Opened once, by a path that cannot name a device, and closed before the
  // picture is decoded: the first line and the preview both come from this
  // one open. Under Wine the opens of all threads go one at a time (its
  // server opens the file itself, and waits there for a slow file server
  // with every other request of the program: a platform fact): the reads
  // after them overlap, the opens do not.
  DiskFile opened = OpenDiskFile(drawing.path, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
  if (!opened) return read;
  const std::uint64_t openedSize = opened.size;
  const std::optional<std::string> line = ReadFirstLine(opened.handle.get(), opened.size);
  const int found = line ? DrawingVersionOf(*line).value_or(kNoFormatVersion) : kNoFormatVersion;
  const bool withPreview = found >= kFirstVersionWithPreview;
  // A reader thread reads into its decoder's buffers, which keep their room:
  // everything else that takes memory for the drawing is done in its turn.
  CachedDrawing own;
  CachedDrawing& stored = decoder != nullptr ? decoder->stored : own;
  stored.formatVersion = found;
  stored.previewType = PreviewType::kNone;
  stored.preview.clear();
  stored.thumbnailWidth = stored.thumbnailHeight = 0;
  stored.thumbnail.clear();
  if (withPreview) pictures.ReadStored(drawing.path, opened, stored, decoder);
  opened.handle.reset();
  std::optional<ProcessorTurns::Turn> turn(std::in_place, turns);
  // A drawing that should carry a preview but yields none shows the
  // placeholder; it is not counted as one without a preview.
  if (withPreview) read.painted = pictures.PaintStored(drawing.path, stored, canvas, decoder);
  if (read.painted) TakeThumbnail(stored, canvas);
  turn.reset();
  // The cache packs the entry and queues it for its writer: packing is the
  // processor's too, but it follows each decoding and so never piles up,
  // while a writer that falls behind makes the one who stores wait.
  // Remembered only as the listing saw it: a file that changed since is
  // read again next time. A file whose first line could not be read is not
  // remembered as no drawing; an empty one is.
  if (cache != nullptr && openedSize == drawing.size && (line || openedSize == 0)) cache->Store(key, stored);
  if (read.painted) read.pixels = std::move(stored.thumbnail);
  if (stored.preview.capacity() > DrawingPictureSource::Decoder::kKeptBytes)
    std::vector<std::uint8_t>().swap(stored.preview);
  if (found == kNoFormatVersion) return read;
  read.listed = true;
  read.version = found;
  return read;
}

std::optional<DrawingPicture> LargePictureOf(const FileKey& drawing, DrawingPictureSource& pictures,
                                             ThumbnailCache* cache) {
  // The cache's copy spares opening the drawing, which on a file server
  // costs several round trips. Asked for without a thumbnail size, the
  // entry comes with its preview.
  if (cache != nullptr) {
    if (const std::optional<CachedDrawing> held = cache->Find(drawing); held && held->HasPreview()) {
      if (std::optional<DrawingPicture> picture = pictures.PreviewOfStored(drawing.path, *held))
        return picture;
      // A copy that fails the checks says nothing about the drawing, which
      // may still hold a good picture.
    }
  }
  return pictures.PreviewOf(drawing.path);
}

struct ReaderPool::Shared {
  Shared(std::shared_ptr<DrawingPictureSource> pictures, std::shared_ptr<ThumbnailCache> cache)
      : pictures(std::move(pictures)), cache(std::move(cache)) {}
  // The next drawing to read, under the mutex; false when there is none.
  bool NextJob(std::shared_ptr<Batch>& found, std::size_t& n);
  void Work();

  // Let go by the pool once every thread has ended, so that the cache is
  // closed (and its last entries written) when the window goes, not later
  // from some thread.
  std::shared_ptr<DrawingPictureSource> pictures;
  std::shared_ptr<ThumbnailCache> cache;
  ProcessorTurns turns{static_cast<int>(std::thread::hardware_concurrency()) - 1};
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::weak_ptr<Batch>> batches;  // oldest first
  bool stopping = false;
  int running = 0;  // threads that have not ended
};

ReaderPool::Batch::Batch(std::shared_ptr<Shared> shared, std::vector<ListedDrawing> drawings,
                         art::ThumbnailSize size)
    : shared_(std::move(shared)),
      size_(size),
      drawings_(std::move(drawings)),
      results_(drawings_.size()),
      ready_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

std::optional<DrawingRead> ReaderPool::Batch::Take(std::size_t n) {
  std::optional<DrawingRead> taken;
  {
    std::lock_guard lock(shared_->mutex);
    if (n >= results_.size()) return taken;
    if (n != waitedFor_) {
      waitedFor_ = n;
      shared_->changed.notify_all();
    }
    if (results_[n]) taken.swap(results_[n]);
  }
  return taken;
}

void ReaderPool::Batch::Cancel() {
  std::lock_guard lock(shared_->mutex);
  cancelled_ = true;
  results_.clear();
}

ReaderPool::ReaderPool(std::shared_ptr<DrawingPictureSource> pictures, std::shared_ptr<ThumbnailCache> cache,
                       int threads, std::chrono::milliseconds stopWait)
    : shared_(std::make_shared<Shared>(std::move(pictures), std::move(cache))), stopWait_(stopWait) {
  for (int i = 0; i < threads; ++i) {
    try {
      std::thread([shared = shared_] { shared->Work(); }).detach();
      std::lock_guard lock(shared_->mutex);
      ++shared_->running;
    } catch (const std::system_error&) {
      break;  // fewer threads: the scan waits a little longer
    }
  }
}

ReaderPool::~ReaderPool() {
  std::unique_lock lock(shared_->mutex);
  shared_->stopping = true;
  for (const std::weak_ptr<Batch>& held : shared_->batches) {
    if (std::shared_ptr<Batch> batch = held.lock()) {
      batch->cancelled_ = true;
      batch->results_.clear();
    }
  }
  shared_->changed.notify_all();
  if (shared_->changed.wait_for(lock, stopWait_, [&] { return shared_->running == 0; })) {
    shared_->cache.reset();
    shared_->pictures.reset();
  }
}

std::shared_ptr<ReaderPool::Batch> ReaderPool::Start(std::vector<ListedDrawing> drawings,
                                                     art::ThumbnailSize size) {
  std::shared_ptr<Batch> batch(new Batch(shared_, std::move(drawings), size));
  if (!batch->ready_) return nullptr;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->batches.push_back(batch);
  }
  shared_->changed.notify_all();
  return batch;
}

bool ReaderPool::Shared::NextJob(std::shared_ptr<Batch>& found, std::size_t& n) {
  std::erase_if(batches, [](const std::weak_ptr<Batch>& held) {
    const std::shared_ptr<Batch> batch = held.lock();
    return !batch || batch->cancelled_ || batch->next_ >= batch->drawings_.size();
  });
  for (auto it = batches.rbegin(); it != batches.rend(); ++it) {
    std::shared_ptr<Batch> batch = it->lock();
    if (batch->next_ < batch->waitedFor_ + kReadAhead) {
      n = batch->next_++;
      found = std::move(batch);
      return true;
    }
  }
  return false;
}

void ReaderPool::Shared::Work() {
  // The picture decoders (WIC among them) need COM on this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // The window's thread comes first. Wine ignores thread priorities (a
  // platform fact: busy threads of the lowest priority slow a normal one
  // as much as their equals do), hence the processor turns as well.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
  std::unique_ptr<DrawingPictureSource::Decoder> decoder = pictures->MakeDecoder();
  // One canvas for every drawing this thread reads: its pixels are handed
  // over, not the canvas.
  std::optional<art::ThumbnailCanvas> canvas;
  for (;;) {
    std::shared_ptr<Batch> batch;
    std::size_t n = 0;
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return stopping || NextJob(batch, n); });
      if (stopping) break;
    }
    std::optional<DrawingRead> read;
    try {
      if (!canvas || canvas->Size() != batch->size_) canvas.emplace(batch->size_);
      read = ReadDrawing(batch->drawings_[n], *pictures, cache.get(), *canvas, decoder.get(), &turns);
    } catch (const std::exception&) {
      // A drawing that could not be read at all (memory ran out): the scan
      // passes it by, as it does a file that is no drawing.
      read = DrawingRead{};
    }
    {
      std::lock_guard lock(mutex);
      if (batch->cancelled_ || n >= batch->results_.size()) continue;
      batch->results_[n] = std::move(read);
    }
    SetEvent(batch->ready_.get());
  }
  decoder.reset();
  canvas.reset();
  if (SUCCEEDED(com)) CoUninitialize();
  std::lock_guard lock(mutex);
  --running;
  changed.notify_all();
}

}  // namespace drafthold
