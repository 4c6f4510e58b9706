// One tab's thumbnail list: the drawings a scan found in the tab's folder
// (its entries), what the list shows of them under the name filter and the
// sort order, their badges and info tips, the status line's counts, the
// kinds of drawing ticked, and the store of pictures the list draws from.
// It reads no drawing: a ViewFill fills it from a scan.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "drawing_info/name_filter.h"
#include "drawing_reading/drawing_locks.h"
#include "main_window/view_rules.h"
#include "thumbnail_view/thumbnail_store.h"

namespace drafthold {

class ThumbnailView {
 public:
  // The badges' state image numbers.
  static constexpr int kOpenBadge = 1, kStaleBadge = 2;

  // A drawing the scan listed, in listing order; the list shows those that
  // pass the name filter, in the sort order. Its list item's lParam is its
  // id, which stays the drawing's across rescans in place: an item whose
  // drawing is still there needs no change when others come or go.
  struct Entry {
    ThumbnailSource source;  // the filter, the sort, the tip and the keys read it
    std::wstring text;       // the item's label
    int image;
    std::optional<DrawingLock> lock;  // read afresh by every scan
    std::uint32_t id = 0;
  };
  // The window's controls the view works through; the window makes, places
  // and shows them.
  struct Controls {
    HWND list = nullptr, status = nullptr;
    HWND filterBox = nullptr;         // "Filter by name"
    std::array<HWND, 3> kindBoxes{};  // by DrawingKind
  };

  void Attach(const Controls& controls) { controls_ = controls; }
  // The controls are gone (the window is being destroyed).
  void Detach() { controls_ = {}; }
  const std::array<HWND, 3>& KindBoxes() const noexcept { return controls_.kindBoxes; }
  HWND List() const noexcept { return controls_.list; }
  HWND Status() const noexcept { return controls_.status; }
  HWND FilterBox() const noexcept { return controls_.filterBox; }
  HWND KindBox(DrawingKind kind) const { return controls_.kindBoxes.at(static_cast<size_t>(kind)); }
  bool IsTicked(DrawingKind kind) const;
  std::array<bool, 3> Ticked() const;

  // The entry of item `index` of the list; null when it has none.
  const Entry* EntryOf(int index) const;
  // The key (the drawing's full path) of item `index`; empty when none.
  std::wstring ItemKey(int index) const;
  // The focused item when it is selected, else the first selected; -1.
  int ChosenItem() const;
  // Brings the list to the entries offered so far as the filter and the
  // sort show them, inserting, deleting and changing only the items that
  // differ; selection and focus stay with their drawings.
  void Relist();

  const std::wstring& Filter() const noexcept { return filter_; }
  // Shows only the drawings whose names match `filter`; false when it is
  // the filter already.
  bool SetFilter(std::wstring filter);
  info::SortKey Sort() const noexcept { return sort_; }
  bool Descending() const noexcept { return descending_; }
  void SetSort(info::SortKey sort, bool descending);

  // The status line: the last scan's counts (kept under a filter), after
  // `notice`, then `unwatched` when the folder is not watched.
  void UpdateStatus(const std::wstring& notice, bool unwatched) const;
  // Fills the info tip the list asks for.
  void InfoTip(NMLVGETINFOTIPW& tip) const;
  // Gives the label the list asks for (LVN_GETDISPINFO).
  void DisplayInfo(NMLVDISPINFOW& info) const;

  int ThumbnailStep() const noexcept { return thumbnailStep_; }
  void SetThumbnailStep(int step) { thumbnailStep_ = step; }
  const std::wstring& ListedFolder() const noexcept { return listedFolder_; }
  const ThumbnailStore& Store() const { return *store_; }
  // A fill is changing the view.
  bool Filling() const noexcept { return filling_; }

 private:
  friend class ViewFill;
  bool Shows(const Entry& entry) const;
  // Adds an entry at the end of the list, with its badge.
  void InsertEntry(const Entry& entry, UINT state) const;
  // The state image of the entry's lock: none, open or stale.
  static int BadgeOf(const Entry& entry);
  std::uint32_t NewId() { return nextId_++; }
  // Where each id's entry is: the whole index made again after the entries
  // were replaced, or the last entry added.
  void IndexEntries();
  void IndexLast();
  const Entry* EntryOfId(LPARAM id) const;

  Controls controls_;
  // The folder whose drawings the list holds, or is being filled with.
  std::wstring listedFolder_;
  // The list holds every drawing of listedFolder_ as a scan found them: a
  // rescan of it changes the list in place instead of filling it anew.
  bool complete_ = false;
  bool filling_ = false;
  std::shared_ptr<ThumbnailStore> store_ = ThumbnailStore::Make({});
  // The store of the folder shown before, kept while the one shown now is
  // small: the way back from a look into a small folder reads and copies
  // nothing.
  std::shared_ptr<ThumbnailStore> previous_;
  int thumbnailStep_ = 0;  // the user's thumbnail size (kSmallestThumbnailStep..)
  std::vector<Entry> entries_;
  std::unordered_map<std::uint32_t, size_t> indexOfId_;
  std::uint32_t nextId_ = 1;
  // Entries [0, offered_) have been offered to the list; a running fill
  // offers the rest in batches. A relist takes only those, or a drawing
  // read but not yet offered would be listed twice.
  size_t offered_ = 0;
  std::wstring filter_;
  info::SortKey sort_ = info::SortKey::kListing;
  bool descending_ = false;
  // The last scan's counts, which the status line keeps under a filter.
  int found_ = 0, withoutPreview_ = 0;
};

}  // namespace drafthold
