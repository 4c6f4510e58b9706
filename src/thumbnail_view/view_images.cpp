// A view's store of thumbnails as a fill uses it: what each image shows,
// taken from where it is held already, shared with other views of the same
// drawings, and kept for the way back from a small folder.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "thumbnail_view/view_fill.h"

namespace drafthold {

namespace {

// The most drawings a folder may list for its view to keep the store of the
// folder it showed before: the thumbnails of two large folders are never
// held at once.
constexpr size_t kSmallFolder = 64;

}  // namespace

void ViewFill::PrepareImages(const std::vector<FolderFile>& files) {
  const std::wstring& folder = folder_;
  AdoptShared();
  // Thumbnails of another size are made again, from the cache where it can.
  if (view_.store_->size != canvas_.Size()) ReplaceStore(ThumbnailStore::Make(canvas_.Size()));
  const int count = static_cast<int>(files.size());
  // The store grows only when a drawing needs a new image, and then for all
  // at once; it shrinks to the drawings listed when the pass ends. A rescan
  // of an unchanged folder resizes nothing: Wine copies every image the list
  // holds on each change of its count.
  roomFor_ = count + 1;
  // Sized for the folder at once: tables and lists that double as they fill
  // leave their old room behind in the heap, where Wine keeps it.
  Made().reserve(files.size());
  neededAt_.reserve(files.size());
  ownSlot_.reserve(std::max(files.size(), view_.store_->sources.size()));
  const std::vector<ThumbnailSource>& sources = view_.store_->sources;
  for (int slot = 1; slot < static_cast<int>(sources.size()); ++slot) {
    if (!sources[slot].path.empty()) ownSlot_[sources[slot].path] = slot;
  }
  for (int n = 0; n < count; ++n) neededAt_[folder + files[n].name] = n;
  if (inPlace_) {
    // New drawings go after every image there is, and the store grows once,
    // by as many as there are.
    appendAt_ = std::max<int>(1, static_cast<int>(view_.store_->sources.size()));
    int added = 0;
    for (int n = 0; n < count; ++n) added += ownSlot_.count(folder + files[n].name) == 0 ? 1 : 0;
    roomFor_ = appendAt_ + added;
  }
  for (size_t other = 0; other < neighbours_.size(); ++other) {
    const ThumbnailView& view = *neighbours_[other].view;
    if (*neighbours_[other].folder != folder || view.store_ == view_.store_ ||
        view.store_->size != canvas_.Size())
      continue;
    const std::vector<ThumbnailSource>& held = view.store_->sources;
    for (int from = 1; from < static_cast<int>(held.size()); ++from) {
      if (!held[from].path.empty()) otherSlot_.emplace(held[from].path, std::pair(other, from));
    }
  }
  if (!view_.store_->placeholderSet) {
    KeepAside(0);
    PutImage(0, nullptr, {});
    Own().placeholderSet = true;
  }
}

void ViewFill::TakeTheWayBack(size_t count) {
  const std::wstring& folder = folder_;
  std::shared_ptr<ThumbnailStore>& previous = view_.previous_;
  if (previous && previous->size != canvas_.Size()) previous.reset();
  const bool back = previous && previous->folder == folder;
  if (back) std::swap(view_.store_, previous);
  if (count > kSmallFolder) {
    previous.reset();
    return;
  }
  // Only the folder shown last is kept, with every drawing it showed, and
  // not one another view shows too: that view would copy it to change it.
  const ThumbnailStore& shown = *view_.store_;
  if (view_.store_.use_count() == 1 && !shown.folder.empty() && shown.folder != folder &&
      shown.sources.size() > 1 && shown.size == canvas_.Size()) {
    previous = std::move(view_.store_);
    view_.store_ = ThumbnailStore::Make(canvas_.Size());
  } else if (!back) {
    previous.reset();
  }
}

void ViewFill::AdoptShared() {
  for (const Neighbour& neighbour : neighbours_) {
    const ThumbnailView& view = *neighbour.view;
    if (view.filling_ || view.listedFolder_ != folder_ || view.store_ == view_.store_ ||
        !view.store_->placeholderSet || view.store_->size != canvas_.Size())
      continue;
    ReplaceStore(view.store_);
    return;
  }
}

ThumbnailStore& ViewFill::Own() {
  // Another view's store, the one this view keeps for the way back, or the
  // one its list shows during a pass in place.
  if (view_.store_.use_count() > 1) {
    const ThumbnailStore& shared = *view_.store_;
    auto copy = std::make_shared<ThumbnailStore>();
    // Only pictures of this pass's folder can be kept: a copy of another
    // folder's store (a view that shared a large folder and moves on) would
    // hold a second set of that folder's pictures for nothing.
    if (shared.folder == view_.listedFolder_) copy->images.reset(ImageList_Duplicate(shared.images.get()));
    if (copy->images) {
      copy->sources = shared.sources;
      copy->placeholderSet = shared.placeholderSet;
    } else {
      // No room for a copy: the drawings are taken from where they are held
      // or read again.
      copy = ThumbnailStore::Make(shared.size);
    }
    ReplaceStore(std::move(copy));
    if (!view_.store_->placeholderSet) {
      PutImage(0, nullptr, {});
      view_.store_->placeholderSet = true;
    }
  }
  view_.store_->folder.clear();
  return *view_.store_;
}

void ViewFill::ReplaceStore(std::shared_ptr<ThumbnailStore> next) {
  // A pass in place leaves the list on the images it shows until it ends.
  if (ListView_GetImageList(view_.List(), LVSIL_NORMAL) == view_.store_->images.get())
    ListView_SetImageList(view_.List(), next->images.get(), LVSIL_NORMAL);
  view_.store_ = std::move(next);
}

int ViewFill::OwnSlotOf(const FileKey& drawing) const {
  const auto found = ownSlot_.find(drawing.path);
  if (found == ownSlot_.end()) return -1;
  const std::vector<ThumbnailSource>& held = view_.store_->sources;
  const int from = found->second;
  return from < static_cast<int>(held.size()) && held[from].SameFile(drawing) ? from : -1;
}

const ThumbnailStore* ViewFill::OtherStoreOf(const FileKey& drawing, int& from) const {
  // Another view's list may have changed since this pass began: what it
  // holds now counts.
  const auto found = otherSlot_.find(drawing.path);
  if (found == otherSlot_.end()) return nullptr;
  const ThumbnailStore& held = *neighbours_[found->second.first].view->store_;
  from = found->second.second;
  const bool holds = from < static_cast<int>(held.sources.size()) &&
                     from < ImageList_GetImageCount(held.images.get()) &&
                     held.sources[from].SameFile(drawing);
  return holds ? &held : nullptr;
}

ThumbnailStore& ViewFill::OwnWithRoomFor(int slot) {
  ThumbnailStore& own = Own();
  if (slot >= ImageList_GetImageCount(own.images.get()))
    ImageList_SetImageCount(own.images.get(), std::max(slot + 1, roomFor_));
  if (slot >= static_cast<int>(own.sources.size())) own.sources.resize(static_cast<size_t>(slot) + 1);
  return own;
}

int ViewFill::InPlaceSlot(const std::wstring& path) {
  if (const auto found = ownSlot_.find(path); found != ownSlot_.end()) return found->second;
  return appendAt_++;
}

void ViewFill::FinishImagesInPlace() {
  const std::vector<ThumbnailSource>& sources = view_.store_->sources;
  std::vector<bool> used(sources.size(), false);
  int last = 0;
  for (const Entry& entry : made_) {
    const auto image = static_cast<size_t>(entry.image);
    if (image < used.size()) used[image] = true;
    last = std::max(last, entry.image);
  }
  // An image no drawing uses any more shows nothing a later pass could take.
  for (size_t slot = 1; slot < used.size(); ++slot) {
    if (!used[slot] && !view_.store_->sources[slot].path.empty()) Own().sources[slot] = {};
  }
  // The room after the last image in use goes once it is worth a copy of
  // all the others (Wine copies every image on each change of the count).
  const int count = ImageList_GetImageCount(view_.store_->images.get());
  if (count - (last + 1) > std::max(16, count / 8)) {
    ThumbnailStore& own = Own();
    ImageList_SetImageCount(own.images.get(), last + 1);
    own.sources.resize(static_cast<size_t>(last) + 1);
  }
}

void ViewFill::FinishImages(int listed) {
  if (inPlace_) {
    FinishImagesInPlace();
    return;
  }
  const ThumbnailStore& held = *view_.store_;
  const auto wanted = static_cast<size_t>(listed) + 1;
  if (ImageList_GetImageCount(held.images.get()) != listed + 1 || held.sources.size() != wanted) {
    ThumbnailStore& own = Own();
    ImageList_SetImageCount(own.images.get(), listed + 1);
    own.sources.resize(wanted);
  }
  // Views that now show the same drawings hold their pictures once.
  for (const Neighbour& neighbour : neighbours_) {
    const ThumbnailView& view = *neighbour.view;
    if (view.filling_ || view.store_ == view_.store_ || view.listedFolder_ != view_.listedFolder_ ||
        view.store_->size != view_.store_->size)
      continue;
    const std::vector<ThumbnailSource>& mine = view_.store_->sources;
    const std::vector<ThumbnailSource>& theirs = view.store_->sources;
    const bool same = view.store_->placeholderSet && mine.size() == theirs.size() &&
                      std::equal(mine.begin(), mine.end(), theirs.begin(), [](const auto& a, const auto& b) {
                        return a.SameFile(b) && a.version == b.version;
                      });
    if (same) {
      ReplaceStore(view.store_);
      break;
    }
  }
}

bool ViewFill::ReuseThumbnail(int slot, const ThumbnailSource& source) {
  if (const int from = OwnSlotOf(source); from >= 0) {
    if (from == slot) return true;
    const ThumbnailSource kept = view_.store_->sources[from];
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

bool ViewFill::CopyImage(HIMAGELIST from, int index, int slot, const ThumbnailSource& source) {
  KeepAside(slot);
  const bool drawn =
      canvas_.Paint([&](HDC dc) { return ImageList_Draw(from, index, dc, 0, 0, ILD_NORMAL) != FALSE; });
  if (!drawn) return false;
  PutImage(slot, canvas_.Bitmap(), source);
  return true;
}

void ViewFill::PutImage(int slot, HBITMAP bitmap, const ThumbnailSource& source) {
  ThumbnailStore& own = OwnWithRoomFor(slot);
  HIMAGELIST images = own.images.get();
  // Image k + 1 must stay the k-th drawing's: a picture that the image list
  // refuses is replaced by the placeholder rather than shifting the rest.
  if (bitmap == nullptr || !ImageList_Replace(images, slot, bitmap, nullptr))
    ImageList_Replace(images, slot, Placeholder(own.size), nullptr);
  if (!own.sources[slot].path.empty()) {
    if (auto found = ownSlot_.find(own.sources[slot].path); found != ownSlot_.end() && found->second == slot)
      ownSlot_.erase(found);
  }
  own.sources[slot] = source;
  if (!source.path.empty()) ownSlot_[source.path] = slot;
}

void ViewFill::KeepAside(int slot) {
  const std::vector<ThumbnailSource>& sources = view_.store_->sources;
  if (slot >= static_cast<int>(sources.size()) || sources[slot].path.empty()) return;
  const ThumbnailSource held = sources[slot];
  const auto needed = neededAt_.find(held.path);
  if (needed == neededAt_.end() || needed->second <= current_) return;
  const bool drawn = canvas_.Paint([&](HDC dc) {
    return ImageList_Draw(view_.store_->images.get(), slot, dc, 0, 0, ILD_NORMAL) != FALSE;
  });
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
