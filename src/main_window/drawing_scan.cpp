// The scan that rebuilds a view's thumbnail list from the drawings in its
// folder.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <array>
#include <climits>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "drawing_reading/drawing_files.h"
#include "drawing_reading/drawing_reader.h"
#include "main_window/drawing_scan.h"
#include "main_window/main_window.h"
#include "main_window/thumbnail_list.h"
#include "shell_support/disk_file.h"
#include "shell_support/message_loop.h"
#include "shell_support/win_helpers.h"

namespace drafthold {

namespace {

constexpr std::array<std::wstring_view, MainWindow::kViewCount> kViewKeys = {L"Path1", L"Path2", L"Path3"};

// How often, at most, the list shows the items added since it last did, and
// the progress bar moves. Wine redraws a shown list view's scroll bar on
// every insert (10 ms each), so the list's redrawing is held off between
// these moments; the window still answers between any two drawings.
constexpr ULONGLONG kListBatchMs = 150;
constexpr ULONGLONG kListSliceMs = 20;
constexpr ULONGLONG kProgressStepMs = 50;
// How often, at most, the scan looks for messages between drawings: well
// within what a user notices.
constexpr ULONGLONG kPumpMs = 10;

}  // namespace

// Holds the progress bar for one scan that lists something. The bar is shared
// by all views: a scan that runs inside another one's message processing must
// not hide it under the outer scan, so it is hidden when its last user ends.
class MainWindow::ProgressUse {
 public:
  explicit ProgressUse(MainWindow& window) : window_(window) {
    ++window_.progressUsers_;
    window_.SetProgressWidth(1);
    if (window_.alive_) ShowWindow(window_.progressBar_, SW_SHOWNA);
  }
  ~ProgressUse() {
    if (--window_.progressUsers_ == 0 && window_.alive_) ShowWindow(window_.progressBar_, SW_HIDE);
  }
  ProgressUse(const ProgressUse&) = delete;
  ProgressUse& operator=(const ProgressUse&) = delete;

 private:
  MainWindow& window_;
};

MainWindow::Scan::End MainWindow::Scan::Pump(bool now) {
  const ULONGLONG tick = GetTickCount64();
  if (now || tick - lastPump_ >= kPumpMs) {
    lastPump_ = tick;
    ProcessPendingMessages();
  }
  return Check();
}

void MainWindow::LoadDwgThumbnails(std::wstring_view viewKey) {
  for (int v = 0; v < kViewCount; ++v) {
    if (kViewKeys[v] == viewKey) LoadDwgThumbnails(v);
  }
}

void MainWindow::LoadDwgThumbnails(int v) {
  if (!alive_ || v < 0 || v >= kViewCount) return;
  // The newest request wins: a scan of this view that is running (this call
  // comes from inside its message processing) sees the new generation at its
  // next processing point and starts again from the top.
  ++views_[v].scanGeneration;
  RunScan(v);
}

void MainWindow::PostScan(int v) {
  ++views_[v].scanGeneration;
  if (!views_[v].scanning) PostScanMessage(v);
}

void MainWindow::RescanAfterRunning(int v) {
  if (views_[v].scanning) {
    views_[v].scanAgain = true;
  } else {
    PostScan(v);
  }
}

void MainWindow::PostScanMessage(int v) {
  View& view = views_[v];
  if (view.scanPosted || !alive_) return;
  view.scanPosted = PostMessageW(hwnd_, kScanMessage, static_cast<WPARAM>(v), 0) != FALSE;
}

void MainWindow::OnPostedScan(int v) {
  View& view = views_[v];
  view.scanPosted = false;
  if (!alive_ || QuitRequested() || view.shownGeneration == view.scanGeneration) return;
  if (scansRunning_ > 0) {
    // Another view's scan is processing messages: this one runs after it
    // instead of inside it, so that the view that asked first, the shown
    // one at start, is finished first.
    view.scanWaiting = true;
    return;
  }
  RunScan(v);
}

void MainWindow::RunScan(int v) {
  View& view = views_[v];
  if (view.scanning) return;
  // The folder is watched from before it is listed, so that nothing that
  // changes meanwhile is missed; a watch of a folder no view shows any more
  // ends, and one that failed is tried again.
  UpdateWatches();
  view.scanning = true;
  ++scansRunning_;
  struct Running {
    MainWindow& window;
    View& view;
    ~Running() {
      view.scanning = false;
      --window.scansRunning_;
    }
  };
  {
    Running running{*this, view};
    Scan scan(*this, v);
    while (scan.Run() == Scan::End::kRestart) {
    }
  }
  if (!alive_) return;
  if (!view.selectAfterScan.empty()) SelectAfterScan(v);
  if (std::exchange(view.scanAgain, false)) PostScan(v);
  if (scansRunning_ > 0) return;
  for (int other = 0; other < kViewCount; ++other) {
    if (std::exchange(views_[other].scanWaiting, false)) PostScanMessage(other);
  }
}

MainWindow::Scan::End MainWindow::Scan::Run() {
  generation_ = view_.scanGeneration;
  StartPass();
  const std::wstring folder = view_.folderPath;
  // F5, the auto-refresh, a box ticked or a change in the folder: the user
  // keeps the list to look at while the pass finds what changed.
  inPlace_ = view_.complete && view_.listedFolder == folder && view_.store->size == canvas_.Size();
  made_.clear();
  if (inPlace_) {
    view_.pane->SetView(ExplorerView::kViewList);
  } else {
    KeepPlace(folder);
    ClearList(folder);
  }
  if (End end = Pump(true); end != End::kGoOn) return end;
  if (!inPlace_) {
    view_.found = view_.withoutPreview = 0;
    SetWindowTextW(view_.status, L"");
  }

  std::vector<FolderFile> files;
  if (End end = ListDrawings(folder, files); end != End::kGoOn) return end;

  TakeTheWayBack(folder, files.size());
  Counts counts;
  if (files.empty()) {
    if (view_.store.use_count() > 1 || view_.store->size != canvas_.Size()) {
      ReplaceStore(ThumbnailStore::Make(canvas_.Size()));
    } else if (view_.store->placeholderSet || !view_.store->sources.empty()) {
      ImageList_RemoveAll(view_.store->images.get());
      view_.store->sources.clear();
      view_.store->placeholderSet = false;
    }
  } else {
    ProgressUse progress(w_);
    lastProgress_ = lastFlush_ = GetTickCount64();
    PrepareImages(folder, files);
    StartReaders(folder, files);
    const int count = static_cast<int>(files.size());
    for (int n = 0; n < count; ++n) {
      current_ = n;
      if (const std::optional<double> width = ProgressBarTwips(n, count)) MoveProgress(*width);
      if (End end = Pump(); end != End::kGoOn) return end;
      std::optional<DrawingLock> lock = n < static_cast<int>(locks_.size()) ? locks_[n] : std::nullopt;
      if (End end = AddDrawing(folder, files[n], std::move(lock), counts); end != End::kGoOn) return end;
    }
    StopReaders();
    // The items not in the list yet go in slices, the window answering
    // between them: a folder whose thumbnails the lists held already comes
    // to this point with thousands.
    for (FlushItems(true); !inPlace_ && flushed_ < view_.entries.size(); FlushItems(true)) {
      if (End end = Pump(true); end != End::kGoOn) return end;
    }
    FinishImages(counts.listed);
    if (!inPlace_ && view_.sort != info::SortKey::kListing) w_.Relist(v_);
    if (!inPlace_) RestorePlace();
  }
  if (inPlace_) ListInPlace();
  view_.store->folder = folder;
  view_.complete = true;
  if (w_.progressUsers_ == 0) ShowWindow(w_.progressBar_, SW_HIDE);
  view_.found = static_cast<int>(files.size());
  view_.withoutPreview = counts.withoutPreview;
  w_.UpdateStatus(v_);
  view_.shownGeneration = generation_;
  return End::kDone;
}

void MainWindow::Scan::ListInPlace() {
  const std::vector<Entry> listed = std::exchange(view_.entries, std::move(made_));
  made_.clear();
  view_.offered = view_.entries.size();
  {
    // The list takes the pass's images and its items' new numbers at once,
    // unseen in between.
    RedrawPause held(view_.list, IsShown(view_.list));
    HIMAGELIST images = view_.store->images.get();
    if (ListView_GetImageList(view_.list, LVSIL_NORMAL) != images)
      ListView_SetImageList(view_.list, images, LVSIL_NORMAL);
    w_.Relist(v_, listed);
  }
}

void MainWindow::Scan::StartPass() {
  StopReaders();
  // The user may have changed the size since the last pass.
  if (canvas_.Size() != w_.ThumbnailSizeOf(v_)) canvas_ = art::ThumbnailCanvas(w_.ThumbnailSizeOf(v_));
  flushed_ = 0;
  ownSlot_.clear();
  neededAt_.clear();
  otherSlot_.clear();
  aside_.reset();
  asideSources_.clear();
  asideFree_.clear();
}

void MainWindow::Scan::KeepPlace(const std::wstring& folder) {
  if (place_ && placeFolder_ == folder) return;
  place_.reset();
  HWND list = view_.list;
  const int count = ListView_GetItemCount(list);
  if (view_.listedFolder != folder || count == 0) return;
  Place place;
  for (int i = ListView_GetNextItem(list, -1, LVNI_SELECTED); i >= 0;
       i = ListView_GetNextItem(list, i, LVNI_SELECTED))
    place.selected.insert(w_.ItemKey(v_, i));
  if (const int focused = ListView_GetNextItem(list, -1, LVNI_FOCUSED); focused >= 0)
    place.focused = w_.ItemKey(v_, focused);
  // The scroll bars' positions, not the list's origin: Wine's origin of a
  // scrolled icon view is negative.
  place.scrollX = GetScrollPos(list, SB_HORZ);
  place.scrollY = GetScrollPos(list, SB_VERT);
  place_ = std::move(place);
  placeFolder_ = folder;
}

void MainWindow::Scan::RestorePlace() {
  if (!place_) return;
  const Place place = std::move(*place_);
  place_.reset();
  HWND list = view_.list;
  const int count = ListView_GetItemCount(list);
  for (int i = 0; i < count; ++i) {
    const std::wstring key = w_.ItemKey(v_, i);
    UINT state = place.selected.count(key) != 0 ? LVIS_SELECTED : 0;
    if (!place.focused.empty() && key == place.focused) state |= LVIS_FOCUSED;
    if (state != 0) ListView_SetItemState(list, i, state, state);
  }
  const int dx = place.scrollX - GetScrollPos(list, SB_HORZ);
  const int dy = place.scrollY - GetScrollPos(list, SB_VERT);
  if (dx != 0 || dy != 0) ListView_Scroll(list, dx, dy);
}

void MainWindow::Scan::ClearList(const std::wstring& folder) {
  view_.listedFolder = folder;
  view_.complete = false;
  view_.entries.clear();
  view_.offered = 0;
  {
    RedrawPause held(view_.list, IsShown(view_.list));
    ListView_DeleteAllItems(view_.list);
    ListView_SetImageList(view_.list, nullptr, LVSIL_NORMAL);
    ListView_SetImageList(view_.list, nullptr, LVSIL_SMALL);
  }
  view_.pane->SetView(ExplorerView::kViewList);
}

MainWindow::Scan::End MainWindow::Scan::ListDrawings(const std::wstring& folder,
                                                     std::vector<FolderFile>& files) {
  if (!IsListableFolder(folder)) return End::kGoOn;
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
  decltype(MainWindowOptions::folderListing) list = ListFolderEntries;
  if (w_.options_.folderListing) list = w_.options_.folderListing;
  LockProbe probe = w_.options_.lockProbe ? w_.options_.lockProbe : LockProbe(ProbeLockFile);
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
    if (End end = WaitAnswering(listing->done.get()); end != End::kGoOn) return end;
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
  if (End end = Pump(true); end != End::kGoOn) return end;
  locks_.clear();
  for (size_t n = 0; n < all.size(); ++n) {
    // The boxes are read afresh for every file.
    const std::optional<DrawingKind> kind = DrawingKindOf(all[n].name);
    if (!kind || !w_.IsTicked(v_, *kind)) continue;
    files.push_back(std::move(all[n]));
    locks_.push_back(n < locks.size() ? std::move(locks[n]) : std::nullopt);
  }
  return End::kGoOn;
}

MainWindow::Scan::End MainWindow::Scan::AddDrawing(const std::wstring& folder, const FolderFile& file,
                                                   std::optional<DrawingLock> lock, Counts& counts) {
  ThumbnailSource source{{folder + file.name, file.size, file.lastWrite}};
  const int slot = inPlace_ ? InPlaceSlot(source.path) : counts.listed + 1;
  if (ReuseThumbnail(slot, source)) {
    source.withoutPreview = view_.store->sources[slot].withoutPreview;
    source.version = view_.store->sources[slot].version;
    if (End end = Pump(); end != End::kGoOn) return end;
  } else {
    // The canvas is about to take this drawing's picture: what the slot
    // holds is moved out of the way first, if a later drawing needs it.
    KeepAside(slot);
    DrawingRead read;
    if (End end = Read(source, read); end != End::kGoOn) return end;
    // Not a drawing after all: it is not listed.
    if (!read.listed) return End::kGoOn;
    source.version = read.version;
    // A reader thread's pixels go through the canvas: a list takes a bitmap.
    const bool painted = read.pixels.empty() ? read.painted : canvas_.SetPixels(read.pixels);
    HBITMAP picture = painted ? canvas_.Bitmap() : nullptr;
    // Counted as the user sees it: every drawing that shows the placeholder,
    // of an old version or of a newer one that stores no picture.
    source.withoutPreview = picture == nullptr;
    PutImage(slot, picture, source);
  }
  if (source.withoutPreview) ++counts.withoutPreview;
  const int listed = ++counts.listed;
  if (End end = Pump(); end != End::kGoOn) return end;

  if (inPlace_) {
    made_.push_back({std::move(source), ThumbnailText(file.name, listed), slot, std::move(lock)});
    return End::kGoOn;
  }
  HIMAGELIST images = view_.store->images.get();
  if (ListView_GetImageList(view_.list, LVSIL_NORMAL) != images)
    ListView_SetImageList(view_.list, images, LVSIL_NORMAL);
  view_.entries.push_back({std::move(source), ThumbnailText(file.name, listed), listed, std::move(lock)});
  FlushItems(false);
  return End::kGoOn;
}

void MainWindow::Scan::StartReaders(const std::wstring& folder, const std::vector<FolderFile>& files) {
  jobOf_.assign(files.size(), -1);
  if (!w_.readers_) return;
  std::vector<ListedDrawing> wanted;
  for (size_t n = 0; n < files.size(); ++n) {
    const ThumbnailSource drawing{{folder + files[n].name, files[n].size, files[n].lastWrite}};
    if (HeldInAList(drawing)) continue;
    jobOf_[n] = static_cast<int>(wanted.size());
    wanted.push_back(drawing);
  }
  if (!wanted.empty()) batch_ = w_.readers_->Start(std::move(wanted), canvas_.Size());
}

void MainWindow::Scan::StopReaders() {
  if (batch_) batch_->Cancel();
  batch_.reset();
  if (single_) single_->Cancel();
  single_.reset();
  jobOf_.clear();
}

MainWindow::Scan::End MainWindow::Scan::Read(const ListedDrawing& drawing, DrawingRead& read) {
  const int job = current_ < static_cast<int>(jobOf_.size()) ? jobOf_[current_] : -1;
  if (job >= 0 && batch_) return Wait(*batch_, static_cast<size_t>(job), read);
  if (w_.readers_) {
    // A drawing that a list held when the pass began but holds no longer
    // (the user went elsewhere in that view): the reader threads read it
    // too, so that a file server never holds the window.
    if (single_) single_->Cancel();
    single_ = w_.readers_->Start({drawing}, canvas_.Size());
    const End end = Wait(*single_, 0, read);
    single_.reset();
    return end;
  }
  // Here, on the window's thread: the window has no reader threads. A read
  // here may have taken long (a file server): what came meanwhile is
  // answered now.
  read = ReadDrawing(drawing, *w_.options_.pictures, w_.options_.cache.get(), canvas_, nullptr);
  return Pump(true);
}

MainWindow::Scan::End MainWindow::Scan::Wait(ReaderPool::Batch& batch, size_t job, DrawingRead& read) {
  for (;;) {
    if (std::optional<DrawingRead> taken = batch.Take(job)) {
      read = std::move(*taken);
      return Pump();
    }
    if (End end = WaitAnswering(batch.Ready()); end != End::kGoOn) return end;
  }
}

MainWindow::Scan::End MainWindow::Scan::WaitAnswering(HANDLE event) {
  // The window answers while the scan waits: each message wakes it, and a
  // newer request or the window's end are looked for now and then.
  End end = End::kGoOn;
  PumpingWait(
      event, [&] { return (end = Pump(true)) == End::kGoOn; }, [&] { return (end = Check()) == End::kGoOn; },
      250);
  return end;
}

void MainWindow::Scan::MoveProgress(double twips) {
  // The width the bar stands for follows every drawing; the bar itself moves
  // at most every kProgressStepMs.
  w_.progressTwips_ = twips;
  const ULONGLONG now = GetTickCount64();
  if (now - lastProgress_ < kProgressStepMs) return;
  lastProgress_ = now;
  w_.SetProgressWidth(twips);
}

void MainWindow::Scan::FlushItems(bool all) {
  if (inPlace_ || flushed_ >= view_.entries.size()) return;
  const ULONGLONG now = GetTickCount64();
  if (!all && now - lastFlush_ < kListBatchMs) return;
  lastFlush_ = now;
  RedrawPause held(view_.list, IsShown(view_.list));
  // The filter is read at each batch: the user may type while the scan runs.
  // A batch stops after kListSliceMs: the list view's inserts grow dearer
  // with its items, and the rest waits for the next batch.
  for (; flushed_ < view_.entries.size(); ++flushed_) {
    if (flushed_ % 16 == 0 && GetTickCount64() - now >= kListSliceMs) break;
    const Entry& entry = view_.entries[flushed_];
    if (w_.Shows(view_, entry)) w_.InsertEntry(view_, entry, 0);
  }
  view_.offered = flushed_;
}

}  // namespace drafthold
