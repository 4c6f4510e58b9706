// Reading the drawings a scan lists: each one's format version and its
// thumbnail, from the thumbnail cache while it holds the drawing unchanged,
// otherwise from the file (what was found then goes to the cache). On the
// window's thread, or on a small pool of reader threads: on a file server
// each drawing costs several round trips, and the wait is the network's, not
// the processor's. The large preview's picture is read the same way.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>
#include <cstdint>

#include "artwork/artwork.h"
#include "drawing_reading/drawing_pictures.h"
#include "shell_support/handles.h"
#include "thumbnail_cache/thumbnail_cache.h"

namespace drafthold {

// A drawing as the listing showed it: while path, size and last write stay
// the same, so does its thumbnail.
// A drawing of a scan's listing, by its key.
using ListedDrawing = FileKey;

struct DrawingRead {
  bool listed = false;  // false: no drawing after all (no version, or unreadable)
  int version = 0;      // the number after "AC10" of its first line
  // Its picture is in `pixels` and on the canvas it was painted on, if any
  // (else: the placeholder).
  bool painted = false;
  // The thumbnail's pixels as ThumbnailCanvas::Pixels gives them: as the
  // cache kept them, or taken from the canvas, so that a reader thread
  // hands them over without its canvas.
  std::vector<std::uint8_t> pixels;
};

// Bounds the reader threads that use the processor at once to the cores
// not needed by the window's thread. A reader waits for the file server
// outside it, so many can wait while few decode; without it, a dozen
// readers decoding at once take the processor from the window, whose work
// for each drawing (putting its thumbnail in the list) then waits its turn
// behind them.
class ProcessorTurns {
 public:
  explicit ProcessorTurns(int turns) : free_(turns < 1 ? 1 : turns) {}
  class Turn {
   public:
    explicit Turn(ProcessorTurns* turns);
    ~Turn();
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    ProcessorTurns* turns_;
  };

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  int free_;
};

// The user's thumbnail cache: its database in the user's local application
// data folder ("Drafthold" there); none when that folder is unknown. It is
// returned at once and opens in the background (ThumbnailCache::
// OpenInBackground): its calls wait for the open, so none is made on the
// window's thread.
std::shared_ptr<ThumbnailCache> OpenUserThumbnailCache();
// The bounds the program's cache keeps to.
CacheLimits ProgramCacheLimits();

// Reads one drawing, painting its thumbnail into `canvas`. `decoder` is the
// reader thread's; null on the window's thread, where the picture source may
// process messages. `cache` and `turns` (taken for the work that is the
// processor's, not the file's) may be null.
DrawingRead ReadDrawing(const ListedDrawing& drawing, DrawingPictureSource& pictures, ThumbnailCache* cache,
                        art::ThumbnailCanvas& canvas, DrawingPictureSource::Decoder* decoder,
                        ProcessorTurns* turns = nullptr);

// The picture of `drawing` at its own size, for the large preview: from the
// preview the cache keeps for the drawing as `drawing` gives it (path, size,
// last write), else, or when that one is not usable, from the file. None
// when neither holds a usable picture. `cache` may be null. Off the
// window's thread: it reads the file and may wait for the cache.
std::optional<DrawingPicture> LargePictureOf(const FileKey& drawing, DrawingPictureSource& pictures,
                                             ThumbnailCache* cache);

// The reader threads, shared by every view. A scan hands over the drawings it
// cannot take from a list already, in listing order, and takes the results in
// that order, so that what it shows is the serial scan's exactly. The threads
// read at most kReadAhead drawings beyond the one the scan waits for: finished
// thumbnails never pile up, and a cancelled batch wastes little.
class ReaderPool {
 public:
  static constexpr std::size_t kReadAhead = 32;
  // How long closing waits for the reads in flight; a file server that does
  // not answer must not keep the program from ending.
  static constexpr std::chrono::milliseconds kStopWait{2000};

  struct Shared;
  class Batch {
   public:
    // The result for drawing `n` of the batch once it is read; none before.
    // The scan waits for drawing n: the threads may read up to kReadAhead
    // beyond it.
    std::optional<DrawingRead> Take(std::size_t n);
    // Signalled whenever a result of this batch is ready.
    HANDLE Ready() const { return ready_.get(); }
    // Nothing more is read for this batch; reads in flight are dropped.
    void Cancel();

   private:
    friend class ReaderPool;
    Batch(std::shared_ptr<Shared> shared, std::vector<ListedDrawing> drawings, art::ThumbnailSize size);
    const std::shared_ptr<Shared> shared_;
    const art::ThumbnailSize size_;
    const std::vector<ListedDrawing> drawings_;
    // Guarded by the shared mutex.
    std::vector<std::optional<DrawingRead>> results_;
    std::size_t next_ = 0, waitedFor_ = 0;
    bool cancelled_ = false;
    UniqueFile ready_;
  };

  ReaderPool(std::shared_ptr<DrawingPictureSource> pictures, std::shared_ptr<ThumbnailCache> cache,
             int threads, std::chrono::milliseconds stopWait = kStopWait);
  // Cancels every batch and waits up to the stop wait for the reads in
  // flight; threads still blocked in a read then end on their own.
  ~ReaderPool();
  ReaderPool(const ReaderPool&) = delete;
  ReaderPool& operator=(const ReaderPool&) = delete;

  // Starts reading `drawings`. The newest batch is served first: a scan that
  // runs inside another one's message processing is the one being waited for.
  std::shared_ptr<Batch> Start(std::vector<ListedDrawing> drawings, art::ThumbnailSize size);

 private:
  // What the threads use, held by each of them: it outlives a pool that
  // stopped waiting for them.
  std::shared_ptr<Shared> shared_;
  std::chrono::milliseconds stopWait_;
};

}  // namespace drafthold
