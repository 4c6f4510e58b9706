// What a tab's thumbnail list shows of its scan's drawings: the name filter,
// the sort order, the badges, the status line under a filter, and the info
// tip of each thumbnail. All of it works from what the scan recorded; no
// drawing is read here.
#include "thumbnail_view/thumbnail_view.h"

#include <shlwapi.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "drawing_info/drawing_facts.h"
#include "shell_support/win_helpers.h"
#include "thumbnail_view/thumbnail_list.h"

namespace drafthold {

namespace {

// The user's local date and time of a file time, in the user's formats.
std::wstring LocalTimeText(std::uint64_t ticks) {
  const FILETIME utc = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME universal = {}, local = {};
  if (!FileTimeToSystemTime(&utc, &universal) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local))
    return {};
  wchar_t date[128] = {}, time[128] = {};
  if (GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &local, nullptr, date, 128, nullptr) == 0 ||
      GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, TIME_NOSECONDS, &local, nullptr, time, 128) == 0)
    return {};
  return std::wstring(date) + L" " + time;
}

}  // namespace

bool ThumbnailView::IsTicked(DrawingKind kind) const {
  return SendMessageW(KindBox(kind), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

std::array<bool, 3> ThumbnailView::Ticked() const {
  std::array<bool, 3> ticked{};
  for (size_t k = 0; k < ticked.size(); ++k) ticked[k] = IsTicked(static_cast<DrawingKind>(k));
  return ticked;
}

const ThumbnailView::Entry* ThumbnailView::EntryOfId(LPARAM id) const {
  if (id <= 0 || static_cast<std::uint64_t>(id) > UINT32_MAX) return nullptr;
  const auto found = indexOfId_.find(static_cast<std::uint32_t>(id));
  return found != indexOfId_.end() && found->second < entries_.size() ? &entries_[found->second] : nullptr;
}

const ThumbnailView::Entry* ThumbnailView::EntryOf(int index) const {
  LVITEMW item = {};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  if (!ListView_GetItem(controls_.list, &item)) return nullptr;
  return EntryOfId(item.lParam);
}

void ThumbnailView::IndexEntries() {
  indexOfId_.clear();
  indexOfId_.reserve(entries_.size());
  for (size_t n = 0; n < entries_.size(); ++n) indexOfId_[entries_[n].id] = n;
}

void ThumbnailView::IndexLast() {
  if (!entries_.empty()) indexOfId_[entries_.back().id] = entries_.size() - 1;
}

void ThumbnailView::DisplayInfo(NMLVDISPINFOW& info) const {
  if ((info.item.mask & LVIF_TEXT) == 0 || info.item.pszText == nullptr || info.item.cchTextMax <= 0) return;
  // By the item's place, not the lParam the notice may carry: Windows and
  // Wine fill that member differently.
  const Entry* entry = EntryOf(info.item.iItem);
  lstrcpynW(info.item.pszText, entry != nullptr ? entry->text.c_str() : L"", info.item.cchTextMax);
}

std::wstring ThumbnailView::ItemKey(int index) const {
  const Entry* entry = EntryOf(index);
  return entry != nullptr ? entry->source.path : std::wstring();
}

int ThumbnailView::ChosenItem() const {
  HWND list = controls_.list;
  const int focused = ListView_GetNextItem(list, -1, LVNI_FOCUSED);
  if (focused >= 0 && (ListView_GetItemState(list, focused, LVIS_SELECTED) & LVIS_SELECTED) != 0)
    return focused;
  return ListView_GetNextItem(list, -1, LVNI_SELECTED);
}

bool ThumbnailView::Shows(const Entry& entry) const {
  return filter_.empty() || info::NameMatches(FileNameOf(entry.source.path), filter_);
}

void ThumbnailView::InsertEntry(const Entry& entry, UINT state) const {
  InsertListItem(controls_.list, entry.image, static_cast<LPARAM>(entry.id), state, BadgeOf(entry));
}

int ThumbnailView::BadgeOf(const Entry& entry) {
  return !entry.lock ? 0 : entry.lock->mayBeStale ? kStaleBadge : kOpenBadge;
}

bool ThumbnailView::SetFilter(std::wstring filter) {
  if (filter == filter_) return false;
  filter_ = std::move(filter);
  Relist();
  return true;
}

void ThumbnailView::SetSort(info::SortKey sort, bool descending) {
  sort_ = sort;
  descending_ = descending;
  Relist();
}

void ThumbnailView::Relist() {
  HWND list = controls_.list;
  if (list == nullptr) return;
  const size_t offered = std::min(offered_, entries_.size());
  std::vector<info::SortItem> items;
  items.reserve(offered);
  for (size_t n = 0; n < offered; ++n) {
    const ThumbnailSource& source = entries_[n].source;
    items.push_back({std::wstring(FileNameOf(source.path)), source.size, source.lastWrite, n});
  }
  std::vector<size_t> wanted;
  wanted.reserve(offered);
  for (const size_t n : info::SortedOrder(items, sort_, descending_)) {
    if (Shows(entries_[n])) wanted.push_back(n);
  }
  std::unordered_map<std::uint32_t, int> placeOf;
  placeOf.reserve(wanted.size());
  for (size_t j = 0; j < wanted.size(); ++j) placeOf.emplace(entries_[wanted[j]].id, static_cast<int>(j));

  // Where each item the list holds goes; an entry listed twice keeps one
  // item. What each holds is read once: the kept ones are changed only
  // where they differ.
  struct Held {
    LPARAM id;
    int image;
    UINT state;
  };
  const int count = ListView_GetItemCount(list);
  std::vector<int> target(static_cast<size_t>(std::max(count, 0)), -1);
  std::vector<Held> held(target.size());
  for (int i = 0; i < count; ++i) {
    LVITEMW item = {};
    item.mask = LVIF_PARAM | LVIF_IMAGE | LVIF_STATE;
    item.iItem = i;
    item.stateMask = LVIS_STATEIMAGEMASK | LVIS_SELECTED | LVIS_FOCUSED;
    if (!ListView_GetItem(list, &item)) continue;
    held[i] = {item.lParam, item.iImage, item.state};
    if (item.lParam <= 0 || static_cast<std::uint64_t>(item.lParam) > UINT32_MAX) continue;
    if (auto found = placeOf.find(static_cast<std::uint32_t>(item.lParam));
        found != placeOf.end() && found->second >= 0) {
      target[i] = found->second;
      found->second = -1;
    }
  }
  const std::vector<bool> kept = ItemsKeptInPlace(target);
  // The items that go and come again keep their selection and focus.
  std::unordered_set<LPARAM> selected;
  LPARAM focused = 0;
  std::vector<int> keptItems;
  keptItems.reserve(target.size());
  for (int i = 0; i < count; ++i) {
    if (kept[i]) {
      keptItems.push_back(i);
      continue;
    }
    if ((held[i].state & LVIS_SELECTED) != 0) selected.insert(held[i].id);
    if ((held[i].state & LVIS_FOCUSED) != 0) focused = held[i].id;
  }

  // Labels are asked for as they are shown: the whole list is drawn again
  // at the end, with whatever labels changed.
  RedrawPause pause(list, IsShown(list));
  // Many changes are made with the list not arranging its icons, and it
  // arranges them once at the end.
  const LONG_PTR style = GetWindowLongPtrW(list, GWL_STYLE);
  const bool arrangeOnce = (style & LVS_AUTOARRANGE) != 0 && count > 64;
  if (arrangeOnce) SetWindowLongPtrW(list, GWL_STYLE, style & ~LONG_PTR{LVS_AUTOARRANGE});
  for (int i = count - 1; i >= 0; --i) {
    if (!kept[i]) ListView_DeleteItem(list, i);
  }
  size_t next = 0;  // the next kept item, in keptItems
  for (size_t j = 0; j < wanted.size(); ++j) {
    const Entry& entry = entries_[wanted[j]];
    const int at = static_cast<int>(j);
    const auto id = static_cast<LPARAM>(entry.id);
    const int badge = BadgeOf(entry);
    if (next < keptItems.size() && target[keptItems[next]] == at) {
      // Only what differs is set: an unchanged item is not touched.
      const Held& was = held[keptItems[next++]];
      LVITEMW change = {};
      change.iItem = at;
      if (was.image != entry.image) {
        change.mask |= LVIF_IMAGE;
        change.iImage = entry.image;
      }
      const UINT state = INDEXTOSTATEIMAGEMASK(static_cast<UINT>(badge));
      if ((was.state & LVIS_STATEIMAGEMASK) != state) {
        change.mask |= LVIF_STATE;
        change.state = state;
        change.stateMask = LVIS_STATEIMAGEMASK;
      }
      if (change.mask != 0) ListView_SetItem(list, &change);
      continue;
    }
    UINT state = selected.count(id) != 0 ? LVIS_SELECTED : 0;
    if (focused != 0 && id == focused) state |= LVIS_FOCUSED;
    InsertListItem(list, entry.image, id, state, badge, at);
  }
  if (arrangeOnce) {
    SetWindowLongPtrW(list, GWL_STYLE, style);
    ListView_Arrange(list, LVA_DEFAULT);
  }
}

void ThumbnailView::UpdateStatus(const std::wstring& notice, bool unwatched) const {
  std::wstring text =
      filter_.empty() ? StatusText(found_, withoutPreview_)
                      : FilteredStatusText(found_, withoutPreview_, ListView_GetItemCount(controls_.list));
  if (!notice.empty()) text = text.empty() ? notice : notice + L" " + text;
  if (unwatched) text += std::wstring(text.empty() ? L"" : L" ") + kUnwatchedText;
  SetWindowTextW(controls_.status, text.c_str());
}

void ThumbnailView::InfoTip(NMLVGETINFOTIPW& tip) const {
  if (tip.pszText == nullptr || tip.cchTextMax <= 0) return;
  const Entry* entry = EntryOf(tip.iItem);
  if (entry == nullptr || entry->source.path.empty()) return;
  const ThumbnailSource& source = entry->source;
  wchar_t size[64] = {};
  StrFormatByteSizeW(static_cast<LONGLONG>(source.size), size, 64);
  const std::wstring format = info::FormatYearText(source.version);
  const std::wstring saved = LocalTimeText(source.lastWrite);
  info::DrawingTipParts parts;
  parts.name = FileNameOf(source.path);
  parts.format = format;
  parts.size = size;
  parts.saved = saved;
  // The entry's lock, as the last scan read it.
  std::wstring lock;
  if (entry->lock)
    lock = info::LockLine(entry->lock->info, entry->lock->mayBeStale, entry->lock->detailsKnown);
  parts.lock = lock;
  const std::wstring text = info::InfoTipText(parts, static_cast<size_t>(tip.cchTextMax));
  // The tip replaces the item's own text, which the list view may have put
  // in the buffer.
  lstrcpynW(tip.pszText, text.c_str(), tip.cchTextMax);
}

}  // namespace drafthold
