// What a scan's results do to a tab's thumbnail view: the list cleared and
// filled in batches, or changed in place at the end of a rescan, and the
// user's selection, focus and scroll kept across it.
#include "thumbnail_view/view_fill.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "shell_support/win_helpers.h"
#include "thumbnail_view/thumbnail_list.h"

namespace drafthold {

namespace {

// How often, at most, the list shows the items added since it last did.
// Wine redraws a shown list view's scroll bar on every insert (10 ms each),
// so the list's redrawing is held off between these moments; the window
// still answers between any two drawings.
constexpr ULONGLONG kListBatchMs = 150;
constexpr ULONGLONG kListSliceMs = 20;

}  // namespace

ViewFill::ViewFill(ThumbnailView& view, std::vector<Neighbour> neighbours)
    : view_(view), neighbours_(std::move(neighbours)) {
  view_.filling_ = true;
}

ViewFill::~ViewFill() { view_.filling_ = false; }

void ViewFill::Begin(const ScanRequest& request) {
  // The user may have changed the size since the last pass.
  if (canvas_.Size() != request.size) canvas_ = art::ThumbnailCanvas(request.size);
  folder_ = request.folder;
  flushed_ = 0;
  listed_ = withoutPreview_ = 0;
  drawings_ = false;
  ownSlot_.clear();
  neededAt_.clear();
  otherSlot_.clear();
  aside_.reset();
  asideSources_.clear();
  asideFree_.clear();
  // F5, the auto-refresh, a box ticked or a change in the folder: the user
  // keeps the list to look at while the pass finds what changed.
  inPlace_ = view_.complete_ && view_.listedFolder_ == folder_ && view_.store_->size == request.size;
  made_.clear();
  idOf_.clear();
  if (inPlace_) {
    idOf_.reserve(view_.entries_.size());
    for (const Entry& entry : view_.entries_) idOf_.emplace(entry.source.path, entry.id);
    return;
  }
  KeepPlace();
  ClearList();
  view_.found_ = view_.withoutPreview_ = 0;
  SetWindowTextW(view_.Status(), L"");
}

void ViewFill::Listed(const std::vector<FolderFile>& files) {
  TakeTheWayBack(files.size());
  drawings_ = !files.empty();
  if (drawings_) {
    lastFlush_ = GetTickCount64();
    PrepareImages(files);
    return;
  }
  ThumbnailStore& store = *view_.store_;
  if (view_.store_.use_count() > 1 || store.size != canvas_.Size()) {
    ReplaceStore(ThumbnailStore::Make(canvas_.Size()));
  } else if (store.placeholderSet || !store.sources.empty()) {
    ImageList_RemoveAll(store.images.get());
    store.sources.clear();
    store.placeholderSet = false;
  }
}

bool ViewFill::Holds(const FileKey& drawing) const {
  int from = 0;
  return OwnSlotOf(drawing) >= 0 || OtherStoreOf(drawing, from) != nullptr;
}

bool ViewFill::Reuse(size_t n, const FileKey& drawing) {
  current_ = static_cast<int>(n);
  source_ = ThumbnailSource{drawing};
  slot_ = inPlace_ ? InPlaceSlot(source_.path) : listed_ + 1;
  if (!ReuseThumbnail(slot_, source_)) return false;
  source_.withoutPreview = view_.store_->sources[slot_].withoutPreview;
  source_.version = view_.store_->sources[slot_].version;
  return true;
}

void ViewFill::Picture(size_t n, const FileKey& drawing, int version, HBITMAP picture) {
  current_ = static_cast<int>(n);
  // The image is about to take this drawing's picture: what it holds is
  // moved out of the way first, if a later drawing needs it.
  KeepAside(slot_);
  source_ = ThumbnailSource{drawing};
  source_.version = version;
  // Counted as the user sees it: every drawing that shows the placeholder,
  // of an old version or of a newer one that stores no picture.
  source_.withoutPreview = picture == nullptr;
  PutImage(slot_, picture, source_);
}

void ViewFill::Add(size_t, const FolderFile& file, std::optional<DrawingLock> lock) {
  if (source_.withoutPreview) ++withoutPreview_;
  const int listed = ++listed_;
  if (inPlace_) {
    // A drawing the list shows already keeps its id, so that its item
    // stays as it is.
    const auto known = idOf_.find(source_.path);
    const std::uint32_t id = known != idOf_.end() ? known->second : view_.NewId();
    made_.push_back({std::move(source_), ThumbnailText(file.name, listed), slot_, std::move(lock), id});
    return;
  }
  HWND list = view_.List();
  HIMAGELIST images = view_.store_->images.get();
  if (ListView_GetImageList(list, LVSIL_NORMAL) != images) ListView_SetImageList(list, images, LVSIL_NORMAL);
  view_.entries_.push_back(
      {std::move(source_), ThumbnailText(file.name, listed), listed, std::move(lock), view_.NewId()});
  view_.IndexLast();
  FlushItems(false);
}

bool ViewFill::Offer() {
  FlushItems(true);
  return !inPlace_ && flushed_ < view_.entries_.size();
}

void ViewFill::Finish(size_t found) {
  if (drawings_) {
    FinishImages(listed_);
    if (!inPlace_ && view_.sort_ != info::SortKey::kListing) view_.Relist();
    if (!inPlace_) RestorePlace();
  }
  if (inPlace_) ListInPlace();
  view_.store_->folder = folder_;
  view_.complete_ = true;
  view_.found_ = static_cast<int>(found);
  view_.withoutPreview_ = withoutPreview_;
}

void ViewFill::ListInPlace() {
  // The numbers in the labels move only when a drawing came or went before
  // others: then the entries' ids no longer stand in the same places.
  const std::vector<Entry>& was = view_.entries_;
  const bool renumbered =
      was.size() != made_.size() || !std::equal(was.begin(), was.end(), made_.begin(),
                                                [](const Entry& a, const Entry& b) { return a.id == b.id; });
  view_.entries_ = std::move(made_);
  made_.clear();
  view_.IndexEntries();
  view_.offered_ = view_.entries_.size();
  {
    // The list takes the pass's images and its items' new numbers at once,
    // unseen in between.
    HWND list = view_.List();
    RedrawPause held(list, IsShown(list));
    HIMAGELIST images = view_.store_->images.get();
    if (ListView_GetImageList(list, LVSIL_NORMAL) != images)
      ListView_SetImageList(list, images, LVSIL_NORMAL);
    view_.Relist();
    // Items that stayed may carry new numbers in their labels, which the
    // list asks for: a list view may keep the size it measured for such a
    // label, so it is told that they changed. Not for nothing: told of
    // every item on each F5, Wine's list view of 5,000 drawings held the
    // window for a third of a second (the longest wait 321 ms; 38 without).
    if (const int count = ListView_GetItemCount(list); renumbered && count > 0)
      ListView_RedrawItems(list, 0, count - 1);
  }
}

void ViewFill::KeepPlace() {
  if (place_ && placeFolder_ == folder_) return;
  place_.reset();
  HWND list = view_.List();
  const int count = ListView_GetItemCount(list);
  if (view_.listedFolder_ != folder_ || count == 0) return;
  Place place;
  for (int i = ListView_GetNextItem(list, -1, LVNI_SELECTED); i >= 0;
       i = ListView_GetNextItem(list, i, LVNI_SELECTED))
    place.selected.insert(view_.ItemKey(i));
  if (const int focused = ListView_GetNextItem(list, -1, LVNI_FOCUSED); focused >= 0)
    place.focused = view_.ItemKey(focused);
  // The scroll bars' positions, not the list's origin: Wine's origin of a
  // scrolled icon view is negative.
  place.scrollX = GetScrollPos(list, SB_HORZ);
  place.scrollY = GetScrollPos(list, SB_VERT);
  place_ = std::move(place);
  placeFolder_ = folder_;
}

void ViewFill::RestorePlace() {
  if (!place_) return;
  const Place place = std::move(*place_);
  place_.reset();
  HWND list = view_.List();
  const int count = ListView_GetItemCount(list);
  for (int i = 0; i < count; ++i) {
    const std::wstring key = view_.ItemKey(i);
    UINT state = place.selected.count(key) != 0 ? LVIS_SELECTED : 0;
    if (!place.focused.empty() && key == place.focused) state |= LVIS_FOCUSED;
    if (state != 0) ListView_SetItemState(list, i, state, state);
  }
  const int dx = place.scrollX - GetScrollPos(list, SB_HORZ);
  const int dy = place.scrollY - GetScrollPos(list, SB_VERT);
  if (dx != 0 || dy != 0) ListView_Scroll(list, dx, dy);
}

void ViewFill::ClearList() {
  view_.listedFolder_ = folder_;
  view_.complete_ = false;
  view_.entries_.clear();
  view_.IndexEntries();
  view_.offered_ = 0;
  HWND list = view_.List();
  RedrawPause held(list, IsShown(list));
  ListView_DeleteAllItems(list);
  ListView_SetImageList(list, nullptr, LVSIL_NORMAL);
  ListView_SetImageList(list, nullptr, LVSIL_SMALL);
}

void ViewFill::FlushItems(bool all) {
  std::vector<Entry>& entries = view_.entries_;
  if (inPlace_ || flushed_ >= entries.size()) return;
  const ULONGLONG now = GetTickCount64();
  if (!all && now - lastFlush_ < kListBatchMs) return;
  lastFlush_ = now;
  HWND list = view_.List();
  RedrawPause held(list, IsShown(list));
  // The filter is read at each batch: the user may type while the scan runs.
  // A batch stops after kListSliceMs: the list view's inserts grow dearer
  // with its items, and the rest waits for the next batch.
  for (; flushed_ < entries.size(); ++flushed_) {
    if (flushed_ % 16 == 0 && GetTickCount64() - now >= kListSliceMs) break;
    const Entry& entry = entries[flushed_];
    if (view_.Shows(entry)) view_.InsertEntry(entry, 0);
  }
  view_.offered_ = flushed_;
}

}  // namespace drafthold
