// The scan that rebuilds a view's thumbnail list from the drawings in its
// folder.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <array>
#include <climits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "main_window/drawing_files.h"
#include "main_window/drawing_reader.h"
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
// The most drawings a folder may list for its view to keep the store of the
// folder it showed before: the thumbnails of two large folders are never
// held at once.
constexpr size_t kSmallFolder = 64;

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

// One scan of one view. A request for the same view made while it runs (at
// one of its message-processing points) restarts it from the top instead of
// running on top of it, so that scans never stack; a scan of another view
// started there runs to its end inside this one and mixes nothing with it.
//
// The view's store of images doubles as its store of thumbnails: a rescan keeps
// the image of every drawing whose path, size and last write are unchanged,
// moving it to its new position instead of reading the drawing again, and a
// drawing that another view shows already is copied from that view's list.
class MainWindow::Scan {
 public:
  enum class End { kGoOn, kDone, kStopped, kRestart };

  Scan(MainWindow& window, int v)
      : w_(window), v_(v), view_(window.views_[v]), canvas_(window.ThumbnailSizeOf(v)) {}
  ~Scan() { StopReaders(); }
  Scan(const Scan&) = delete;
  Scan& operator=(const Scan&) = delete;

  // One pass over the view's folder: clear the list, list the drawings,
  // prepare the images, add each drawing, finish the images.
  End Run();

 private:
  struct Counts {
    int listed = 0, withoutPreview = 0;
  };
  // The user's place in a list that is rescanned on the same folder: what
  // was selected and focused, by key, and where the list was scrolled.
  struct Place {
    std::unordered_set<std::wstring> selected;
    std::wstring focused;
    int scrollX = 0, scrollY = 0;
  };

  // Processes pending messages, at most every kPumpMs unless `now`; then
  // says whether the scan goes on. A look at the queue is not free (under
  // Wine a round trip to its server, more while readers keep it busy), and
  // one per drawing cost more than the drawings of a folder that is held.
  End Pump(bool now = false) {
    const ULONGLONG tick = GetTickCount64();
    if (now || tick - lastPump_ >= kPumpMs) {
      lastPump_ = tick;
      ProcessPendingMessages();
    }
    return Check();
  }
  End Check() const {
    if (!w_.alive_ || QuitRequested()) return End::kStopped;
    if (view_.scanGeneration != generation_) return End::kRestart;
    return End::kGoOn;
  }
  void StartPass();
  void KeepPlace(const std::wstring& folder);
  void RestorePlace();
  void ClearList(const std::wstring& folder);
  End ListDrawings(const std::wstring& folder, std::vector<FolderFile>& files);
  // Takes back the store of the folder shown before when the view returns
  // to it, and keeps the store of the folder left when the one entered is
  // small.
  void TakeTheWayBack(const std::wstring& folder, size_t count);
  void PrepareImages(const std::wstring& folder, const std::vector<FolderFile>& files);
  // Hands the drawings that no list holds to the reader threads, if the
  // window has them.
  void StartReaders(const std::wstring& folder, const std::vector<FolderFile>& files);
  void StopReaders();
  // Reads drawing current_ (on the reader threads or here) into `read`.
  End Read(const ListedDrawing& drawing, DrawingRead& read);
  // Whether a list holds the thumbnail of `drawing` as it is now.
  bool HeldInAList(const ThumbnailSource& drawing) const;
  // The slot of this view's store that holds `drawing` as it is now; -1
  // when none does.
  int OwnSlotOf(const ThumbnailSource& drawing) const;
  // Another view's store that holds it now, with its slot in `from`.
  const ThumbnailStore* OtherStoreOf(const ThumbnailSource& drawing, int& from) const;
  // The view's own store, with room for image `slot`.
  ThumbnailStore& OwnWithRoomFor(int slot);
  End AddDrawing(const std::wstring& folder, const FolderFile& file, Counts& counts);
  void FinishImages(int listed);
  // The view's store, made its own first when another view shares it.
  ThumbnailStore& Own();
  void ReplaceStore(std::shared_ptr<ThumbnailStore> next);
  // Takes on the store of another view that shows the same folder: when the
  // drawings are the same, nothing is copied.
  void AdoptShared(const std::wstring& folder);
  void MoveProgress(double twips);
  void FlushItems(bool all);
  // Makes image `slot` show `source`'s thumbnail, taken from wherever it is
  // held already; false when no list holds it.
  bool ReuseThumbnail(int slot, const ThumbnailSource& source);
  // Puts `bitmap` (the placeholder when null or refused) at image `slot`.
  void PutImage(int slot, HBITMAP bitmap, const ThumbnailSource& source);
  // Before image `slot` is overwritten: keeps its picture aside when a later
  // drawing of this pass still needs it.
  void KeepAside(int slot);
  bool CopyImage(HIMAGELIST from, int index, int slot, const ThumbnailSource& source);

  MainWindow& w_;
  const int v_;
  View& view_;
  unsigned generation_ = 0;
  art::ThumbnailCanvas canvas_;
  ULONGLONG lastFlush_ = 0, lastProgress_ = 0, lastPump_ = 0;
  // This pass: where each path's thumbnail sits in this view's list, and
  // which later drawing needs it.
  std::unordered_map<std::wstring, int> ownSlot_;
  std::unordered_map<std::wstring, int> neededAt_;
  // Where other views of the same folder hold each path's thumbnail.
  std::unordered_map<std::wstring, std::pair<int, int>> otherSlot_;
  int current_ = 0;
  // The image count a growing store is given at once: an image list that
  // grows a few images at a time copies all it holds on each step.
  int roomFor_ = 0;
  // The view's entries handed to the list so far.
  size_t flushed_ = 0;
  FolderLocks locks_;  // this pass's listing
  // Kept across a pass that restarts on the same folder.
  std::optional<Place> place_;
  std::wstring placeFolder_;
  // Thumbnails moved out of the way by this pass, until their drawing comes.
  UniqueImageList aside_;
  std::vector<ThumbnailSource> asideSources_;
  std::vector<int> asideFree_;
  // This pass's reading on the reader threads: the batch, and each listed
  // file's place in it (-1: not handed over).
  std::shared_ptr<ReaderPool::Batch> batch_;
  std::vector<int> jobOf_;
};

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
  KeepPlace(folder);
  ClearList(folder);
  if (End end = Pump(true); end != End::kGoOn) return end;
  view_.found = view_.withoutPreview = 0;
  SetWindowTextW(view_.status, L"");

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
      if (End end = AddDrawing(folder, files[n], counts); end != End::kGoOn) return end;
    }
    StopReaders();
    // The items not in the list yet go in slices, the window answering
    // between them: a folder whose thumbnails the lists held already comes
    // to this point with thousands.
    for (FlushItems(true); flushed_ < view_.entries.size(); FlushItems(true)) {
      if (End end = Pump(true); end != End::kGoOn) return end;
    }
    FinishImages(counts.listed);
    if (view_.sort != info::SortKey::kListing) w_.Relist(v_);
    RestorePlace();
  }
  view_.store->folder = folder;
  if (w_.progressUsers_ == 0) ShowWindow(w_.progressBar_, SW_HIDE);
  view_.found = static_cast<int>(files.size());
  view_.withoutPreview = counts.withoutPreview;
  w_.UpdateStatus(v_);
  view_.shownGeneration = generation_;
  return End::kDone;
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
  view_.entries.clear();
  {
    RedrawPause held(view_.list, IsShown(view_.list));
    ListView_DeleteAllItems(view_.list);
    view_.keys.clear();
    ListView_SetImageList(view_.list, nullptr, LVSIL_NORMAL);
    ListView_SetImageList(view_.list, nullptr, LVSIL_SMALL);
  }
  view_.pane->SetView(ExplorerView::kViewList);
}

MainWindow::Scan::End MainWindow::Scan::ListDrawings(const std::wstring& folder,
                                                     std::vector<FolderFile>& files) {
  if (IsSkippedFolder(folder) || !IsAbsoluteFileSystemPath(folder)) return End::kGoOn;
  std::vector<std::wstring> lockFiles;
  std::vector<FolderFile> all = ListFolderEntries(folder, &lockFiles);
  locks_ = FolderLocks(lockFiles);
  if (End end = Pump(true); end != End::kGoOn) return end;
  for (FolderFile& file : all) {
    // The boxes are read afresh for every file.
    const std::optional<DrawingKind> kind = DrawingKindOf(file.name);
    if (kind && w_.IsTicked(v_, *kind)) files.push_back(std::move(file));
  }
  return End::kGoOn;
}

void MainWindow::Scan::PrepareImages(const std::wstring& folder, const std::vector<FolderFile>& files) {
  AdoptShared(folder);
  // Thumbnails of another size are made again, from the cache where it can.
  if (view_.store->size != canvas_.Size()) ReplaceStore(ThumbnailStore::Make(canvas_.Size()));
  const int count = static_cast<int>(files.size());
  // The store grows only when a drawing needs a new image, and then for all
  // at once; it shrinks to the drawings listed when the pass ends. A rescan
  // of an unchanged folder resizes nothing: Wine copies every image the list
  // holds on each change of its count.
  roomFor_ = count + 1;
  const std::vector<ThumbnailSource>& sources = view_.store->sources;
  for (int slot = 1; slot < static_cast<int>(sources.size()); ++slot) {
    if (!sources[slot].path.empty()) ownSlot_[sources[slot].path] = slot;
  }
  for (int n = 0; n < count; ++n) neededAt_[folder + files[n].name] = n;
  for (int other = 0; other < kViewCount; ++other) {
    const View& view = w_.views_[other];
    if (other == v_ || view.folderPath != folder || view.store == view_.store ||
        view.store->size != canvas_.Size())
      continue;
    const std::vector<ThumbnailSource>& held = view.store->sources;
    for (int from = 1; from < static_cast<int>(held.size()); ++from) {
      if (!held[from].path.empty()) otherSlot_.emplace(held[from].path, std::pair(other, from));
    }
  }
  if (!view_.store->placeholderSet) {
    KeepAside(0);
    PutImage(0, nullptr, {});
    Own().placeholderSet = true;
  }
}

void MainWindow::Scan::TakeTheWayBack(const std::wstring& folder, size_t count) {
  std::shared_ptr<ThumbnailStore>& previous = view_.previous;
  if (previous && previous->size != canvas_.Size()) previous.reset();
  const bool back = previous && previous->folder == folder;
  if (back) std::swap(view_.store, previous);
  if (count > kSmallFolder) {
    previous.reset();
    return;
  }
  // Only the folder shown last is kept, with every drawing it showed, and
  // not one another view shows too: that view would copy it to change it.
  const ThumbnailStore& shown = *view_.store;
  if (view_.store.use_count() == 1 && !shown.folder.empty() && shown.folder != folder &&
      shown.sources.size() > 1 && shown.size == canvas_.Size()) {
    previous = std::move(view_.store);
    view_.store = ThumbnailStore::Make(canvas_.Size());
  } else if (!back) {
    previous.reset();
  }
}

void MainWindow::Scan::AdoptShared(const std::wstring& folder) {
  for (int other = 0; other < kViewCount; ++other) {
    const View& view = w_.views_[other];
    if (other == v_ || view.scanning || view.listedFolder != folder || view.store == view_.store ||
        !view.store->placeholderSet || view.store->size != canvas_.Size())
      continue;
    ReplaceStore(view.store);
    return;
  }
}

ThumbnailStore& MainWindow::Scan::Own() {
  // Another view's store, or the one this view keeps for the way back.
  if (view_.store.use_count() > 1) {
    const ThumbnailStore& shared = *view_.store;
    auto copy = std::make_shared<ThumbnailStore>();
    copy->images.reset(ImageList_Duplicate(shared.images.get()));
    if (copy->images) {
      copy->sources = shared.sources;
      copy->placeholderSet = shared.placeholderSet;
    } else {
      // No room for a copy: the drawings are taken from where they are held
      // or read again.
      copy = ThumbnailStore::Make(shared.size);
    }
    ReplaceStore(std::move(copy));
  }
  view_.store->folder.clear();
  return *view_.store;
}

void MainWindow::Scan::ReplaceStore(std::shared_ptr<ThumbnailStore> next) {
  if (ListView_GetImageList(view_.list, LVSIL_NORMAL) == view_.store->images.get())
    ListView_SetImageList(view_.list, next->images.get(), LVSIL_NORMAL);
  view_.store = std::move(next);
}

MainWindow::Scan::End MainWindow::Scan::AddDrawing(const std::wstring& folder, const FolderFile& file,
                                                   Counts& counts) {
  ThumbnailSource source{folder + file.name, file.size, file.lastWrite};
  const int slot = counts.listed + 1;
  if (ReuseThumbnail(slot, source)) {
    source.withoutPreview = view_.store->sources[slot].withoutPreview;
    source.version = view_.store->sources[slot].version;
    if (End end = Pump(); end != End::kGoOn) return end;
  } else {
    // The canvas is about to take this drawing's picture: what the slot
    // holds is moved out of the way first, if a later drawing needs it.
    KeepAside(slot);
    DrawingRead read;
    if (End end = Read({source.path, source.size, source.lastWrite}, read); end != End::kGoOn) return end;
    // Not a drawing after all: it is not listed.
    if (!read.listed) return End::kGoOn;
    source.version = read.version;
    source.withoutPreview = read.version < kFirstVersionWithPreview;
    // A reader thread's pixels go through the canvas: a list takes a bitmap.
    const bool painted = read.pixels.empty() ? read.painted : canvas_.SetPixels(read.pixels);
    HBITMAP picture = painted ? canvas_.Bitmap() : nullptr;
    PutImage(slot, picture, source);
  }
  if (source.withoutPreview) ++counts.withoutPreview;
  const int listed = ++counts.listed;
  if (End end = Pump(); end != End::kGoOn) return end;

  HIMAGELIST images = view_.store->images.get();
  if (ListView_GetImageList(view_.list, LVSIL_NORMAL) != images)
    ListView_SetImageList(view_.list, images, LVSIL_NORMAL);
  const LPARAM key = static_cast<LPARAM>(view_.keys.size());
  view_.keys.push_back(source.path);
  view_.entries.push_back({ThumbnailText(file.name, listed), listed, key, locks_.LockOf(folder, file.name)});
  FlushItems(false);
  return End::kGoOn;
}

void MainWindow::Scan::StartReaders(const std::wstring& folder, const std::vector<FolderFile>& files) {
  jobOf_.assign(files.size(), -1);
  if (!w_.readers_) return;
  std::vector<ListedDrawing> wanted;
  for (size_t n = 0; n < files.size(); ++n) {
    const ThumbnailSource drawing{folder + files[n].name, files[n].size, files[n].lastWrite};
    if (HeldInAList(drawing)) continue;
    jobOf_[n] = static_cast<int>(wanted.size());
    wanted.push_back({drawing.path, drawing.size, drawing.lastWrite});
  }
  if (!wanted.empty()) batch_ = w_.readers_->Start(std::move(wanted), canvas_.Size());
}

void MainWindow::Scan::StopReaders() {
  if (batch_) batch_->Cancel();
  batch_.reset();
  jobOf_.clear();
}

bool MainWindow::Scan::HeldInAList(const ThumbnailSource& drawing) const {
  int from = 0;
  return OwnSlotOf(drawing) >= 0 || OtherStoreOf(drawing, from) != nullptr;
}

int MainWindow::Scan::OwnSlotOf(const ThumbnailSource& drawing) const {
  const auto found = ownSlot_.find(drawing.path);
  if (found == ownSlot_.end()) return -1;
  const std::vector<ThumbnailSource>& held = view_.store->sources;
  const int from = found->second;
  return from < static_cast<int>(held.size()) && held[from].SameFile(drawing) ? from : -1;
}

const ThumbnailStore* MainWindow::Scan::OtherStoreOf(const ThumbnailSource& drawing, int& from) const {
  // Another view's list may have changed since this pass began: what it
  // holds now counts.
  const auto found = otherSlot_.find(drawing.path);
  if (found == otherSlot_.end()) return nullptr;
  const ThumbnailStore& held = *w_.views_[found->second.first].store;
  from = found->second.second;
  const bool holds = from < static_cast<int>(held.sources.size()) &&
                     from < ImageList_GetImageCount(held.images.get()) &&
                     held.sources[from].SameFile(drawing);
  return holds ? &held : nullptr;
}

ThumbnailStore& MainWindow::Scan::OwnWithRoomFor(int slot) {
  ThumbnailStore& own = Own();
  if (slot >= ImageList_GetImageCount(own.images.get()))
    ImageList_SetImageCount(own.images.get(), std::max(slot + 1, roomFor_));
  if (slot >= static_cast<int>(own.sources.size())) own.sources.resize(static_cast<size_t>(slot) + 1);
  return own;
}

MainWindow::Scan::End MainWindow::Scan::Read(const ListedDrawing& drawing, DrawingRead& read) {
  const int job = current_ < static_cast<int>(jobOf_.size()) ? jobOf_[current_] : -1;
  if (job < 0 || !batch_) {
    // Here, on the window's thread: no reader threads, or a drawing that a
    // list held when the pass began but holds no longer. A read here may
    // have taken long (a file server): what came meanwhile is answered now.
    read = ReadDrawing(drawing, *w_.options_.pictures, w_.options_.cache.get(), canvas_, nullptr);
    return Pump(true);
  }
  for (;;) {
    if (std::optional<DrawingRead> taken = batch_->Take(static_cast<size_t>(job))) {
      read = std::move(*taken);
      return Pump();
    }
    // The window answers while the scan waits: each message wakes it.
    HANDLE ready = batch_->Ready();
    const DWORD woke = MsgWaitForMultipleObjects(1, &ready, FALSE, 250, QS_ALLINPUT);
    if (End end = woke == WAIT_OBJECT_0 + 1 ? Pump(true) : Check(); end != End::kGoOn) return end;
  }
}

void MainWindow::Scan::FinishImages(int listed) {
  const ThumbnailStore& held = *view_.store;
  const auto wanted = static_cast<size_t>(listed) + 1;
  if (ImageList_GetImageCount(held.images.get()) != listed + 1 || held.sources.size() != wanted) {
    ThumbnailStore& own = Own();
    ImageList_SetImageCount(own.images.get(), listed + 1);
    own.sources.resize(wanted);
  }
  // Views that now show the same drawings hold their pictures once.
  for (int other = 0; other < kViewCount; ++other) {
    const View& view = w_.views_[other];
    if (other == v_ || view.scanning || view.store == view_.store ||
        view.listedFolder != view_.listedFolder || view.store->size != view_.store->size)
      continue;
    const std::vector<ThumbnailSource>& mine = view_.store->sources;
    const std::vector<ThumbnailSource>& theirs = view.store->sources;
    const bool same = view.store->placeholderSet && mine.size() == theirs.size() &&
                      std::equal(mine.begin(), mine.end(), theirs.begin(), [](const auto& a, const auto& b) {
                        return a.SameFile(b) && a.version == b.version;
                      });
    if (same) {
      ReplaceStore(view.store);
      break;
    }
  }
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
  if (flushed_ >= view_.entries.size()) return;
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
}

bool MainWindow::Scan::ReuseThumbnail(int slot, const ThumbnailSource& source) {
  if (const int from = OwnSlotOf(source); from >= 0) {
    if (from == slot) return true;
    const ThumbnailSource kept = view_.store->sources[from];
    KeepAside(slot);
    ThumbnailStore& own = OwnWithRoomFor(slot);
    if (ImageList_Copy(own.images.get(), slot, own.images.get(), from, ILCF_MOVE)) {
      own.sources[slot] = kept;
      ownSlot_[kept.path] = slot;
      return true;
    }
  }
  for (size_t a = 0; a < asideSources_.size(); ++a) {
    if (!asideSources_[a].SameFile(source)) continue;
    const ThumbnailSource kept = asideSources_[a];
    if (!CopyImage(aside_.get(), static_cast<int>(a), slot, kept)) return false;
    asideSources_[a] = {};
    asideFree_.push_back(static_cast<int>(a));
    return true;
  }
  // Another view of the same folder (at start all three show the desktop).
  int from = 0;
  if (const ThumbnailStore* held = OtherStoreOf(source, from))
    return CopyImage(held->images.get(), from, slot, held->sources[from]);
  return false;
}

bool MainWindow::Scan::CopyImage(HIMAGELIST from, int index, int slot, const ThumbnailSource& source) {
  KeepAside(slot);
  const bool drawn =
      canvas_.Paint([&](HDC dc) { return ImageList_Draw(from, index, dc, 0, 0, ILD_NORMAL) != FALSE; });
  if (!drawn) return false;
  PutImage(slot, canvas_.Bitmap(), source);
  return true;
}

void MainWindow::Scan::PutImage(int slot, HBITMAP bitmap, const ThumbnailSource& source) {
  ThumbnailStore& own = OwnWithRoomFor(slot);
  HIMAGELIST images = own.images.get();
  // Image k + 1 must stay the k-th drawing's: a picture that the image list
  // refuses is replaced by the placeholder rather than shifting the rest.
  if (bitmap == nullptr || !ImageList_Replace(images, slot, bitmap, nullptr))
    ImageList_Replace(images, slot, w_.Placeholder(own.size), nullptr);
  if (!own.sources[slot].path.empty()) {
    if (auto found = ownSlot_.find(own.sources[slot].path); found != ownSlot_.end() && found->second == slot)
      ownSlot_.erase(found);
  }
  own.sources[slot] = source;
  if (!source.path.empty()) ownSlot_[source.path] = slot;
}

void MainWindow::Scan::KeepAside(int slot) {
  const std::vector<ThumbnailSource>& sources = view_.store->sources;
  if (slot >= static_cast<int>(sources.size()) || sources[slot].path.empty()) return;
  const ThumbnailSource held = sources[slot];
  const auto needed = neededAt_.find(held.path);
  if (needed == neededAt_.end() || needed->second <= current_) return;
  const bool drawn = canvas_.Paint(
      [&](HDC dc) { return ImageList_Draw(view_.store->images.get(), slot, dc, 0, 0, ILD_NORMAL) != FALSE; });
  if (!drawn) return;
  if (!aside_)
    aside_.reset(ImageList_Create(canvas_.Size().width, canvas_.Size().height, ILC_COLOR24, 4, 16));
  if (!aside_) return;
  if (!asideFree_.empty()) {
    const int free = asideFree_.back();
    if (!ImageList_Replace(aside_.get(), free, canvas_.Bitmap(), nullptr)) return;
    asideFree_.pop_back();
    asideSources_[free] = held;
  } else {
    if (ImageList_Add(aside_.get(), canvas_.Bitmap(), nullptr) < 0) return;
    asideSources_.push_back(held);
  }
  if (auto found = ownSlot_.find(held.path); found != ownSlot_.end() && found->second == slot)
    ownSlot_.erase(found);
  Own().sources[slot] = {};
}

std::shared_ptr<ThumbnailStore> ThumbnailStore::Make(art::ThumbnailSize size) {
  auto store = std::make_shared<ThumbnailStore>();
  store->size = size;
  store->images.reset(ImageList_Create(size.width, size.height, ILC_COLOR24, 0, 16));
  return store;
}

}  // namespace drafthold
