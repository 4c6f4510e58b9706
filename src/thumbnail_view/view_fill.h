// A scan's results put into one tab's thumbnail view: its entries, its list
// and its store of pictures. A rescan of the folder the list holds in full
// changes the list in place when it ends; any other pass clears the list and
// fills it as the drawings come.
//
// The store of images doubles as a store of thumbnails: a pass keeps the
// image of every drawing whose path, size and last write are unchanged,
// moving it to its new position instead of having it read again, and a
// drawing that another view shows already is copied from that view's store.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "artwork/artwork.h"
#include "folder_scan/folder_scan.h"
#include "shell_support/handles.h"
#include "thumbnail_view/thumbnail_view.h"

namespace drafthold {

class ViewFill : public ScanSink {
 public:
  // Another view, whose store this one may share or take pictures from, and
  // the folder its pane shows.
  struct Neighbour {
    const ThumbnailView* view;
    const std::wstring* folder;
  };

  // Fills `view`; `neighbours` are the other views, which outlive the fill.
  ViewFill(ThumbnailView& view, std::vector<Neighbour> neighbours);
  ~ViewFill() override;
  ViewFill(const ViewFill&) = delete;
  ViewFill& operator=(const ViewFill&) = delete;

  void Begin(const ScanRequest& request) override;
  void Listed(const std::vector<FolderFile>& files) override;
  bool Holds(const FileKey& drawing) const override;
  bool Reuse(std::size_t n, const FileKey& drawing) override;
  void Picture(std::size_t n, const FileKey& drawing, int version, HBITMAP picture) override;
  void Add(std::size_t n, const FolderFile& file, std::optional<DrawingLock> lock) override;
  bool Offer() override;
  void Finish(std::size_t found) override;

 protected:
  // The picture of a drawing that has none, at `size`.
  virtual HBITMAP Placeholder(art::ThumbnailSize size) = 0;
  // Whether this pass changes the list in place when it ends.
  bool InPlace() const noexcept { return inPlace_; }

 private:
  // The user's place in a list that is rescanned on the same folder: what
  // was selected and focused, by key, and where the list was scrolled.
  struct Place {
    std::unordered_set<std::wstring> selected;
    std::wstring focused;
    int scrollX = 0, scrollY = 0;
  };
  using Entry = ThumbnailView::Entry;

  void KeepPlace();
  void RestorePlace();
  void ClearList();
  // The entries this pass makes: the view's own, or for a pass in place its
  // own until the pass ends.
  std::vector<Entry>& Made() { return inPlace_ ? made_ : view_.entries_; }
  // Ends a pass in place: its entries become the view's, and the list is
  // brought to them.
  void ListInPlace();
  void FlushItems(bool all);

  // The store (view_images.cpp).
  // Takes back the store of the folder shown before when the view returns
  // to it, and keeps the store of the folder left when the one entered is
  // small.
  void TakeTheWayBack(size_t count);
  void PrepareImages(const std::vector<FolderFile>& files);
  // The slot of this view's store that holds `drawing` as it is now; -1
  // when none does.
  int OwnSlotOf(const FileKey& drawing) const;
  // Another view's store that holds it now, with its slot in `from`.
  const ThumbnailStore* OtherStoreOf(const FileKey& drawing, int& from) const;
  // The view's own store, with room for image `slot`.
  ThumbnailStore& OwnWithRoomFor(int slot);
  void FinishImages(int listed);
  // The end of FinishImages for a pass in place.
  void FinishImagesInPlace();
  // The view's store, made its own first when another view shares it.
  ThumbnailStore& Own();
  void ReplaceStore(std::shared_ptr<ThumbnailStore> next);
  // Takes on the store of another view that shows the same folder: when the
  // drawings are the same, nothing is copied.
  void AdoptShared();
  // Makes image `slot` show `source`'s thumbnail, taken from wherever it is
  // held already; false when no list holds it.
  bool ReuseThumbnail(int slot, const ThumbnailSource& source);
  // Puts `bitmap` (the placeholder when null or refused) at image `slot`.
  void PutImage(int slot, HBITMAP bitmap, const ThumbnailSource& source);
  // Before image `slot` is overwritten: keeps its picture aside when a later
  // drawing of this pass still needs it.
  void KeepAside(int slot);
  bool CopyImage(HIMAGELIST from, int index, int slot, const ThumbnailSource& source);
  // The image of `path` in a pass in place.
  int InPlaceSlot(const std::wstring& path);

  ThumbnailView& view_;
  const std::vector<Neighbour> neighbours_;
  std::wstring folder_;
  // Where pictures held already are drawn to be copied or kept aside.
  art::ThumbnailCanvas canvas_;
  ULONGLONG lastFlush_ = 0;
  // This pass: where each path's thumbnail sits in this view's list, and
  // which later drawing needs it.
  std::unordered_map<std::wstring, int> ownSlot_;
  std::unordered_map<std::wstring, int> neededAt_;
  // Where other views of the same folder hold each path's thumbnail.
  std::unordered_map<std::wstring, std::pair<size_t, int>> otherSlot_;
  // The drawing the scan is at: its place in the listing, its image and
  // what its picture was made from.
  int current_ = 0;
  int slot_ = 0;
  ThumbnailSource source_;
  int listed_ = 0, withoutPreview_ = 0;
  bool drawings_ = false;  // the listing had drawings
  // The image count a growing store is given at once: an image list that
  // grows a few images at a time copies all it holds on each step.
  int roomFor_ = 0;
  // The view's entries handed to the list so far.
  size_t flushed_ = 0;
  // This pass changes the list in place when it ends; meanwhile the list
  // shows the entries it held. Its images stay where they are: a drawing
  // that is unchanged keeps its image, one that changed is drawn anew in
  // its own, and a new one takes an image after all the others (from
  // `appendAt_`), so that no item shows another drawing's picture at any
  // moment and nothing is copied. A removed drawing's image is left unused.
  bool inPlace_ = false;
  std::vector<Entry> made_;
  // The id of each drawing the list shows when a pass in place begins.
  std::unordered_map<std::wstring, std::uint32_t> idOf_;
  int appendAt_ = 1;
  // Kept across a pass that restarts on the same folder.
  std::optional<Place> place_;
  std::wstring placeFolder_;
  // Thumbnails moved out of the way by this pass, until their drawing comes.
  UniqueImageList aside_;
  std::vector<ThumbnailSource> asideSources_;
  std::vector<int> asideFree_;
};

}  // namespace drafthold
