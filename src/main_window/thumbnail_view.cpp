// What a view shows of its scan's drawings: the name filter, the sort order
// chosen from the list's menu, the status line under a filter, and the info
// tip of each thumbnail. All of it works from what the scan recorded; no
// drawing is read here.
#include <windows.h>
#include <commctrl.h>
#include <shlwapi.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "drawing_info/drawing_facts.h"
#include "drawing_info/name_filter.h"
#include "main_window/main_window.h"
#include "main_window/thumbnail_list.h"
#include "shell_support/environment.h"
#include "shell_support/win_helpers.h"

namespace drafthold {

using info::SortKey;

namespace {

// The list's menu. The sort commands are 1 + the sort key.
constexpr UINT kSortCommandBase = 1;
constexpr UINT kDescendingCommand = 10;
constexpr UINT kLargePreviewCommand = 20;
constexpr UINT kSizeCommandBase = 30;  // + the step's place from the smallest
constexpr const wchar_t* kSizeTexts[] = {L"Small thumbnails", L"Normal thumbnails", L"Large thumbnails",
                                         L"Extra large thumbnails"};
static_assert(std::size(kSizeTexts) == kLargestThumbnailStep - kSmallestThumbnailStep + 1);
struct SortChoice {
  SortKey key;
  const wchar_t* text;
};
constexpr SortChoice kSortChoices[] = {{SortKey::kListing, L"Sort in folder order"},
                                       {SortKey::kName, L"Sort by name"},
                                       {SortKey::kWritten, L"Sort by date saved"},
                                       {SortKey::kSize, L"Sort by size"}};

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

bool MainWindow::Shows(const View& view, const Entry& entry) const {
  if (view.filter.empty()) return true;
  const auto image = static_cast<size_t>(entry.image);
  if (image >= view.store->sources.size()) return false;
  return info::NameMatches(FileNameOf(view.store->sources[image].path), view.filter);
}

void MainWindow::InsertEntry(const View& view, const Entry& entry, UINT state) const {
  const int badge = !entry.lock ? 0 : entry.lock->mayBeStale ? kStaleBadge : kOpenBadge;
  InsertListItem(view.list, entry.text, entry.image, entry.key, state, badge);
}

void MainWindow::Relist(int v) {
  View& view = views_[v];
  HWND list = view.list;
  if (list == nullptr) return;
  std::unordered_set<LPARAM> selected;
  LPARAM focused = -1;
  for (int i = ListView_GetNextItem(list, -1, LVNI_SELECTED); i >= 0;
       i = ListView_GetNextItem(list, i, LVNI_SELECTED)) {
    LVITEMW item = {LVIF_PARAM, i};
    if (ListView_GetItem(list, &item)) selected.insert(item.lParam);
  }
  if (const int i = ListView_GetNextItem(list, -1, LVNI_FOCUSED); i >= 0) {
    LVITEMW item = {LVIF_PARAM, i};
    if (ListView_GetItem(list, &item)) focused = item.lParam;
  }
  const size_t offered = std::min(view.offered, view.entries.size());
  std::vector<info::SortItem> items;
  items.reserve(offered);
  for (size_t n = 0; n < offered; ++n) {
    const auto image = static_cast<size_t>(view.entries[n].image);
    const ThumbnailSource source =
        image < view.store->sources.size() ? view.store->sources[image] : ThumbnailSource{};
    items.push_back({std::wstring(FileNameOf(source.path)), source.size, source.lastWrite, n});
  }
  RedrawPause held(list, IsShown(list));
  ListView_DeleteAllItems(list);
  for (const size_t n : info::SortedOrder(items, view.sort, view.descending)) {
    const Entry& entry = view.entries[n];
    if (!Shows(view, entry)) continue;
    UINT state = selected.count(entry.key) != 0 ? LVIS_SELECTED : 0;
    if (entry.key == focused) state |= LVIS_FOCUSED;
    InsertEntry(view, entry, state);
  }
}

void MainWindow::UpdateStatus(int v) {
  View& view = views_[v];
  std::wstring text = view.filter.empty() ? StatusText(view.found, view.withoutPreview)
                                          : FilteredStatusText(view.found, view.withoutPreview,
                                                               ListView_GetItemCount(view.list));
  if (!view.notice.empty()) text = text.empty() ? view.notice : view.notice + L" " + text;
  SetWindowTextW(view.status, text.c_str());
}

void MainWindow::OnNameFilterChanged(int v) {
  View& view = views_[v];
  std::wstring filter = WindowText(view.filterBox);
  if (filter == view.filter) return;
  view.filter = std::move(filter);
  Relist(v);
  // A running scan sets the status when it ends.
  if (!view.scanning) UpdateStatus(v);
}

void MainWindow::ShowListMenu(int v, POINT at) {
  View& view = views_[v];
  UniqueMenu menu(CreatePopupMenu());
  if (!menu) return;
  for (const SortChoice& choice : kSortChoices) {
    const UINT command = kSortCommandBase + static_cast<UINT>(choice.key);
    AppendMenuW(menu.get(), MF_STRING | (choice.key == view.sort ? MF_CHECKED : 0), command, choice.text);
  }
  AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu.get(), MF_STRING | (view.descending ? MF_CHECKED : 0), kDescendingCommand, L"Descending");
  AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
  for (int step = kSmallestThumbnailStep; step <= kLargestThumbnailStep; ++step) {
    const UINT place = static_cast<UINT>(step - kSmallestThumbnailStep);
    AppendMenuW(menu.get(), MF_STRING | (step == view.thumbnailStep ? MF_CHECKED : 0),
                kSizeCommandBase + place, kSizeTexts[place]);
  }
  const int chosen = ChosenItem(v);
  if (chosen >= 0) {
    AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu.get(), MF_STRING, kLargePreviewCommand, L"Large preview\tSpace");
  }
  const UINT command = CurrentEnvironment().TrackMenu(hwnd_, menu.get(), at);
  if (!alive_) return;
  if (command == kLargePreviewCommand && chosen >= 0) {
    ShowLargePreview(v, chosen);
    return;
  }
  if (command >= kSizeCommandBase && command < kSizeCommandBase + std::size(kSizeTexts)) {
    SetThumbnailStep(v, static_cast<int>(command - kSizeCommandBase) + kSmallestThumbnailStep);
    return;
  }
  if (command == kDescendingCommand) {
    view.descending = !view.descending;
  } else if (command >= kSortCommandBase && command < kSortCommandBase + std::size(kSortChoices)) {
    view.sort = kSortChoices[command - kSortCommandBase].key;
  } else {
    return;
  }
  Relist(v);
}

void MainWindow::OnGetInfoTip(int v, NMLVGETINFOTIPW& tip) const {
  if (tip.pszText == nullptr || tip.cchTextMax <= 0) return;
  const View& view = views_[v];
  LVITEMW item = {LVIF_IMAGE, tip.iItem};
  if (!ListView_GetItem(view.list, &item)) return;
  const auto image = static_cast<size_t>(item.iImage);
  if (image == 0 || image >= view.store->sources.size() || view.store->sources[image].path.empty()) return;
  const ThumbnailSource& source = view.store->sources[image];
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
  for (const Entry& entry : view.entries) {
    if (entry.image != item.iImage) continue;
    if (entry.lock) lock = info::LockLine(entry.lock->info, entry.lock->mayBeStale, entry.lock->detailsKnown);
    break;
  }
  parts.lock = lock;
  const std::wstring text = info::InfoTipText(parts, static_cast<size_t>(tip.cchTextMax));
  // The tip replaces the item's own text, which the list view may have put
  // in the buffer.
  lstrcpynW(tip.pszText, text.c_str(), tip.cchTextMax);
}

int MainWindow::ChosenItem(int v) const {
  HWND list = views_[v].list;
  const int focused = ListView_GetNextItem(list, -1, LVNI_FOCUSED);
  if (focused >= 0 && (ListView_GetItemState(list, focused, LVIS_SELECTED) & LVIS_SELECTED) != 0)
    return focused;
  return ListView_GetNextItem(list, -1, LVNI_SELECTED);
}

void MainWindow::ShowLargePreview(int v, int item) {
  HWND list = views_[v].list;
  if (item < 0 || item >= ListView_GetItemCount(list)) return;
  const std::wstring key = ItemKey(v, item);
  if (key.empty()) return;
  ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_SetItemState(list, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_EnsureVisible(list, item, FALSE);
  previewView_ = v;
  previewItem_ = item;
  LVITEMW shown = {LVIF_IMAGE, item};
  ListView_GetItem(list, &shown);
  const auto image = static_cast<size_t>(shown.iImage);
  const int version = image < views_[v].store->sources.size() ? views_[v].store->sources[image].version : 0;
  std::wstring title = std::wstring(FileNameOf(key));
  if (version > 0) title += L"  -  " + info::FormatYearText(version);
  // The picture goes through the same bounded reading and decoding as the
  // thumbnails; only a drawing of a version that carries one has any.
  std::optional<DrawingPicture> picture;
  if (version >= kFirstVersionWithPreview) picture = options_.pictures->PreviewOf(key);
  if (!preview_.onStep) {
    preview_.onStep = [this](int step) {
      if (previewView_ >= 0 && alive_) ShowLargePreview(previewView_, previewItem_ + step);
    };
  }
  preview_.Show(hwnd_, title, std::move(picture));
}

}  // namespace drafthold
