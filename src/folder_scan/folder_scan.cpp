// The pass over a folder: listing, lock files, reading, progress and the
// message-processing points where a newer request or the window's end stop
// it.
#include "folder_scan/folder_scan.h"

#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "shell_support/handles.h"
#include "shell_support/message_loop.h"

namespace drafthold {

namespace {

constexpr ULONGLONG kProgressStepMs = 50;
// How often, at most, the scan looks for messages between drawings: well
// within what a user notices.
constexpr ULONGLONG kPumpMs = 10;

// The sink's progress bar for the drawings' part of a pass, however it ends.
class ProgressShown {
 public:
  explicit ProgressShown(ScanSink& sink) : sink_(sink) { sink_.ShowProgress(true); }
  ~ProgressShown() { sink_.ShowProgress(false); }
  ProgressShown(const ProgressShown&) = delete;
  ProgressShown& operator=(const ProgressShown&) = delete;

 private:
  ScanSink& sink_;
};

}  // namespace

FolderScan::FolderScan(ScanRequest request, ScanSink& sink, ReaderPool* readers,
                       DrawingPictureSource& pictures, ThumbnailCache* cache)
    : request_(std::move(request)),
      sink_(sink),
      readers_(readers),
      pictures_(pictures),
      cache_(cache),
      canvas_(request_.size) {}

ScanEnd FolderScan::Pump(bool now) {
  const ULONGLONG tick = GetTickCount64();
  if (now || tick - lastPump_ >= kPumpMs) {
    lastPump_ = tick;
    ProcessPendingMessages();
  }
  return sink_.Check();
}

ScanEnd FolderScan::Run() {
  sink_.Begin(request_);
  if (ScanEnd end = Pump(true); end != ScanEnd::kGoOn) return end;
  std::vector<FolderFile> files;
  if (ScanEnd end = List(files); end != ScanEnd::kGoOn) return end;
  sink_.Listed(files);
  if (!files.empty()) {
    ProgressShown progress(sink_);
    lastProgress_ = GetTickCount64();
    StartReaders(files);
    const int count = static_cast<int>(files.size());
    for (int n = 0; n < count; ++n) {
      if (const std::optional<double> width = ProgressBarTwips(n, count)) MoveProgress(*width);
      if (ScanEnd end = Pump(); end != ScanEnd::kGoOn) return end;
      std::optional<DrawingLock> lock = n < static_cast<int>(locks_.size()) ? locks_[n] : std::nullopt;
      if (ScanEnd end = AddDrawing(static_cast<size_t>(n), files[n], std::move(lock)); end != ScanEnd::kGoOn)
        return end;
    }
    StopReaders();
    // What is not in the list yet goes in slices, the window answering
    // between them: a folder whose thumbnails the lists held already comes
    // to this point with thousands.
    while (sink_.Offer()) {
      if (ScanEnd end = Pump(true); end != ScanEnd::kGoOn) return end;
    }
  }
  sink_.Finish(files.size());
  return ScanEnd::kDone;
}

ScanEnd FolderScan::List(std::vector<FolderFile>& files) {
  const std::wstring& folder = request_.folder;
  if (!IsListableFolder(folder)) return ScanEnd::kGoOn;
  // Listed on a thread of its own: a file server answers a listing in its
  // own time (a third of a second for 1,000 files behind a 5 ms one), and a
  // local folder of 5,000 drawings takes a tenth of one to list and sort.
  // The window answers meanwhile, and a newer request or the window's end
  // leaves the listing behind: its thread holds only the listing.
  // The lock files are read there too: each is a file of the server's.
  struct Listing {
    std::mutex mutex;
    std::vector<FolderFile> files;
    std::vector<std::optional<DrawingLock>> locks;
    UniqueFile done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  };
  FolderListing list = ListFolderEntries;
  if (request_.listing) list = request_.listing;
  LockProbe probe = request_.lockProbe ? request_.lockProbe : LockProbe(ProbeLockFile);
  auto listing = std::make_shared<Listing>();
  const auto listAndRead = [list, probe, folder](std::vector<FolderFile>& all,
                                                 std::vector<std::optional<DrawingLock>>& locks) {
    std::vector<std::wstring> lockFiles;
    all = list(folder, &lockFiles);
    locks.assign(all.size(), std::nullopt);
    if (lockFiles.empty()) return;
    const FolderLocks folderLocks(lockFiles, probe);
    for (size_t n = 0; n < all.size(); ++n) locks[n] = folderLocks.LockOf(folder, all[n].name);
  };
  bool aside = false;
  if (listing->done) {
    try {
      std::thread([listing, listAndRead] {
        std::vector<FolderFile> all;
        std::vector<std::optional<DrawingLock>> locks;
        try {
          listAndRead(all, locks);
        } catch (const std::exception&) {
          all.clear();  // memory ran out: as a folder that cannot be listed
          locks.clear();
        }
        {
          std::lock_guard lock(listing->mutex);
          listing->files = std::move(all);
          listing->locks = std::move(locks);
        }
        SetEvent(listing->done.get());
      }).detach();
      aside = true;
    } catch (const std::system_error&) {
      // No thread to be had: listed here, as it always could be.
    }
  }
  if (aside) {
    if (ScanEnd end = WaitAnswering(listing->done.get()); end != ScanEnd::kGoOn) return end;
  } else {
    listAndRead(listing->files, listing->locks);
  }
  std::vector<FolderFile> all;
  std::vector<std::optional<DrawingLock>> locks;
  {
    std::lock_guard lock(listing->mutex);
    all = std::move(listing->files);
    locks = std::move(listing->locks);
  }
  if (ScanEnd end = Pump(true); end != ScanEnd::kGoOn) return end;
  locks_.clear();
  for (size_t n = 0; n < all.size(); ++n) {
    const std::optional<DrawingKind> kind = DrawingKindOf(all[n].name);
    if (!kind || !request_.ticked[static_cast<size_t>(*kind)]) continue;
    files.push_back(std::move(all[n]));
    locks_.push_back(n < locks.size() ? std::move(locks[n]) : std::nullopt);
  }
  return ScanEnd::kGoOn;
}

ScanEnd FolderScan::AddDrawing(size_t n, const FolderFile& file, std::optional<DrawingLock> lock) {
  const FileKey drawing{request_.folder + file.name, file.size, file.lastWrite};
  if (sink_.Reuse(n, drawing)) {
    if (ScanEnd end = Pump(); end != ScanEnd::kGoOn) return end;
  } else {
    DrawingRead read;
    if (ScanEnd end = Read(n, drawing, read); end != ScanEnd::kGoOn) return end;
    // Not a drawing after all: it is not listed.
    if (!read.listed) return ScanEnd::kGoOn;
    // A reader thread's pixels go through the canvas: a list takes a bitmap.
    const bool painted = read.pixels.empty() ? read.painted : canvas_.SetPixels(read.pixels);
    sink_.Picture(n, drawing, read.version, painted ? canvas_.Bitmap() : nullptr);
  }
  if (ScanEnd end = Pump(); end != ScanEnd::kGoOn) return end;
  sink_.Add(n, file, std::move(lock));
  return ScanEnd::kGoOn;
}

void FolderScan::StartReaders(const std::vector<FolderFile>& files) {
  jobOf_.assign(files.size(), -1);
  if (readers_ == nullptr) return;
  std::vector<ListedDrawing> wanted;
  for (size_t n = 0; n < files.size(); ++n) {
    const FileKey drawing{request_.folder + files[n].name, files[n].size, files[n].lastWrite};
    if (sink_.Holds(drawing)) continue;
    jobOf_[n] = static_cast<int>(wanted.size());
    wanted.push_back(drawing);
  }
  if (!wanted.empty()) batch_ = readers_->Start(std::move(wanted), canvas_.Size());
}

void FolderScan::StopReaders() {
  if (batch_) batch_->Cancel();
  batch_.reset();
  if (single_) single_->Cancel();
  single_.reset();
  jobOf_.clear();
}

ScanEnd FolderScan::Read(size_t n, const FileKey& drawing, DrawingRead& read) {
  const int job = n < jobOf_.size() ? jobOf_[n] : -1;
  if (job >= 0 && batch_) return Wait(*batch_, static_cast<size_t>(job), read);
  if (readers_ != nullptr) {
    // A drawing that the sink held when the pass began but holds no longer
    // (the user went elsewhere in a view that had it): the reader threads
    // read it too, so that a file server never holds the window.
    if (single_) single_->Cancel();
    single_ = readers_->Start({drawing}, canvas_.Size());
    const ScanEnd end = Wait(*single_, 0, read);
    single_.reset();
    return end;
  }
  // Here, on the window's thread: there are no reader threads. A read here
  // may have taken long (a file server): what came meanwhile is answered now.
  read = ReadDrawing(drawing, pictures_, cache_, canvas_, nullptr);
  return Pump(true);
}

ScanEnd FolderScan::Wait(ReaderPool::Batch& batch, size_t job, DrawingRead& read) {
  for (;;) {
    if (std::optional<DrawingRead> taken = batch.Take(job)) {
      read = std::move(*taken);
      return Pump();
    }
    if (ScanEnd end = WaitAnswering(batch.Ready()); end != ScanEnd::kGoOn) return end;
  }
}

ScanEnd FolderScan::WaitAnswering(HANDLE event) {
  // The window answers while the scan waits: each message wakes it, and a
  // newer request or the window's end are looked for now and then.
  ScanEnd end = ScanEnd::kGoOn;
  PumpingWait(
      event, [&] { return (end = Pump(true)) == ScanEnd::kGoOn; },
      [&] { return (end = sink_.Check()) == ScanEnd::kGoOn; }, 250);
  return end;
}

void FolderScan::MoveProgress(double twips) {
  // The width the bar stands for follows every drawing; the bar itself moves
  // at most every kProgressStepMs.
  const ULONGLONG now = GetTickCount64();
  const bool draw = now - lastProgress_ >= kProgressStepMs;
  if (draw) lastProgress_ = now;
  sink_.MoveProgress(twips, draw);
}

}  // namespace drafthold
