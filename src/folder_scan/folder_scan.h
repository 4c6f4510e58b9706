// One pass over a folder for a thumbnail list: it lists the folder and reads
// its lock files on a thread of its own, hands the drawings its sink does not
// hold to the reader threads, and gives the sink each drawing in listing
// order, answering the window between any two. It knows no window and no
// list: what it finds goes to the sink, on the window's thread.
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "artwork/artwork.h"
#include "main_window/view_rules.h"
#include "drawing_reading/drawing_files.h"
#include "drawing_reading/drawing_locks.h"
#include "drawing_reading/drawing_reader.h"
#include "thumbnail_cache/cache_key.h"

namespace drafthold {

// Where a scan goes from a message-processing point.
enum class ScanEnd { kGoOn, kDone, kStopped, kRestart };

// What a scan is asked for.
struct ScanRequest {
  std::wstring folder;  // a path ending in a backslash
  // The kinds of drawing listed, by DrawingKind.
  std::array<bool, 3> ticked{};
  art::ThumbnailSize size;
  // Lists the folder, on the listing's thread; ListFolderEntries when empty.
  FolderListing listing;
  // Asks whether a program holds a lock file open, on the listing's thread;
  // ProbeLockFile when empty.
  LockProbe lockProbe;
};

// Where a scan's results go, all on the window's thread, in this order:
// Begin, Listed, then for each drawing Reuse or (after its read) Picture,
// and Add; then Offer until it says nothing is left, and Finish. A restart
// begins again with Begin.
class ScanSink {
 public:
  virtual ~ScanSink() = default;
  // Whether the scan goes on, stops (the window ends) or starts again (a
  // newer request came); asked at every message-processing point.
  virtual ScanEnd Check() = 0;
  virtual void Begin(const ScanRequest& request) = 0;
  // The drawings of the folder, in listing order.
  virtual void Listed(const std::vector<FolderFile>& files) = 0;
  // Whether the sink holds `drawing`'s thumbnail as it is now: it is then
  // not handed to the reader threads.
  virtual bool Holds(const FileKey& drawing) const = 0;
  // Drawing `n` from what the sink holds; false when it holds it no more.
  virtual bool Reuse(std::size_t n, const FileKey& drawing) = 0;
  // Drawing `n`'s picture, read: null when it has none.
  virtual void Picture(std::size_t n, const FileKey& drawing, int version, HBITMAP picture) = 0;
  // Drawing `n` is listed, as Reuse or Picture last gave it.
  virtual void Add(std::size_t n, const FolderFile& file, std::optional<DrawingLock> lock) = 0;
  // Hands the list another slice of what was added; true while some is left.
  virtual bool Offer() = 0;
  virtual void Finish(std::size_t found) = 0;
  // The progress bar: shown while drawings are added. The width it stands
  // for follows every drawing (`twips`); the bar itself moves (`draw`) at
  // most every few tens of milliseconds.
  virtual void ShowProgress(bool shown) = 0;
  virtual void MoveProgress(double twips, bool draw) = 0;
};

class FolderScan {
 public:
  // `readers` may be null: each drawing is read here, on the window's
  // thread, through `pictures` and `cache` (which may be null).
  FolderScan(ScanRequest request, ScanSink& sink, ReaderPool* readers, DrawingPictureSource& pictures,
             ThumbnailCache* cache);
  ~FolderScan() { StopReaders(); }
  FolderScan(const FolderScan&) = delete;
  FolderScan& operator=(const FolderScan&) = delete;

  // Runs the pass to its end (kDone) or until the sink says otherwise.
  ScanEnd Run();

 private:
  // Processes pending messages, at most every few milliseconds unless `now`; then
  // says whether the scan goes on. A look at the queue is not free (under
  // Wine a round trip to its server, more while readers keep it busy), and
  // one per drawing cost more than the drawings of a folder that is held.
  ScanEnd Pump(bool now = false);
  ScanEnd List(std::vector<FolderFile>& files);
  // Waits for `event`, answering the window; kGoOn once it came.
  ScanEnd WaitAnswering(HANDLE event);
  // Waits, answering the window, for one result of `batch`.
  ScanEnd Wait(ReaderPool::Batch& batch, std::size_t job, DrawingRead& read);
  // Hands the drawings the sink does not hold to the reader threads.
  void StartReaders(const std::vector<FolderFile>& files);
  void StopReaders();
  // Reads drawing `n` (on the reader threads, or here without them).
  ScanEnd Read(std::size_t n, const FileKey& drawing, DrawingRead& read);
  ScanEnd AddDrawing(std::size_t n, const FolderFile& file, std::optional<DrawingLock> lock);
  void MoveProgress(double twips);

  const ScanRequest request_;
  ScanSink& sink_;
  ReaderPool* const readers_;
  DrawingPictureSource& pictures_;
  ThumbnailCache* const cache_;
  // Where a read picture becomes a bitmap the sink takes.
  art::ThumbnailCanvas canvas_;
  ULONGLONG lastProgress_ = 0, lastPump_ = 0;
  // The lock of each drawing of the listing, read with it.
  std::vector<std::optional<DrawingLock>> locks_;
  // The reading on the reader threads: the batch, and each listed file's
  // place in it (-1: not handed over).
  std::shared_ptr<ReaderPool::Batch> batch_;
  std::vector<int> jobOf_;
  // A drawing that the sink held when the pass began but holds no longer,
  // read by the reader threads on its own.
  std::shared_ptr<ReaderPool::Batch> single_;
};

}  // namespace drafthold
