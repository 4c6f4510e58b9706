// What a view shows of its scan's drawings: the name filter, the sort order
// chosen from the list's menu, the status line under a filter, and the info
// tip of each thumbnail. All of it works from what the scan recorded; no
// drawing is read here.
#include <windows.h>
#include <commctrl.h>
#include <shlwapi.h>

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <optional>
#include <string>
#include <unordered_map>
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
  return view.filter.empty() || info::NameMatches(FileNameOf(entry.source.path), view.filter);
}

void MainWindow::InsertEntry(const View& view, const Entry& entry, UINT state) const {
  InsertListItem(view.list, entry.text, entry.image, static_cast<LPARAM>(&entry - view.entries.data()), state,
                 BadgeOf(entry));
}

int MainWindow::BadgeOf(const Entry& entry) {
  return !entry.lock ? 0 : entry.lock->mayBeStale ? kStaleBadge : kOpenBadge;
}

void MainWindow::Relist(int v) { Relist(v, views_[v].entries); }

void MainWindow::Relist(int v, const std::vector<Entry>& listed) {
  View& view = views_[v];
  HWND list = view.list;
  if (list == nullptr) return;
  const size_t offered = std::min(view.offered, view.entries.size());
  std::vector<info::SortItem> items;
  items.reserve(offered);
  for (size_t n = 0; n < offered; ++n) {
    const ThumbnailSource& source = view.entries[n].source;
    items.push_back({std::wstring(FileNameOf(source.path)), source.size, source.lastWrite, n});
  }
  std::vector<size_t> wanted;
  wanted.reserve(offered);
  for (const size_t n : info::SortedOrder(items, view.sort, view.descending)) {
    if (Shows(view, view.entries[n])) wanted.push_back(n);
  }
  std::unordered_map<std::wstring, int> placeOf;
  placeOf.reserve(wanted.size());
  for (size_t j = 0; j < wanted.size(); ++j)
    placeOf.emplace(view.entries[wanted[j]].source.path, static_cast<int>(j));

  // Where each item the list holds goes; a drawing listed twice keeps one.
  const int count = ListView_GetItemCount(list);
  std::vector<int> target(static_cast<size_t>(std::max(count, 0)), -1);
  std::vector<std::wstring> held(target.size());
  for (int i = 0; i < count; ++i) {
    LVITEMW item = {LVIF_PARAM, i};
    if (!ListView_GetItem(list, &item) || item.lParam < 0 ||
        static_cast<size_t>(item.lParam) >= listed.size())
      continue;
    held[i] = listed[static_cast<size_t>(item.lParam)].source.path;
    if (auto found = placeOf.find(held[i]); found != placeOf.end() && found->second >= 0) {
      target[i] = found->second;
      found->second = -1;
    }
  }
  const std::vector<bool> kept = ItemsKeptInPlace(target);
  // The items that go and come again keep their selection and focus.
  std::unordered_set<std::wstring> selected;
  std::wstring focused;
  std::vector<int> keptTargets;
  keptTargets.reserve(target.size());
  for (int i = 0; i < count; ++i) {
    if (kept[i]) {
      keptTargets.push_back(target[i]);
      continue;
    }
    const UINT state = ListView_GetItemState(list, i, LVIS_SELECTED | LVIS_FOCUSED);
    if ((state & LVIS_SELECTED) != 0) selected.insert(held[i]);
    if ((state & LVIS_FOCUSED) != 0) focused = held[i];
  }

  RedrawPause pause(list, IsShown(list));
  // Many changes are made with the list not arranging its icons, and it
  // arranges them once at the end.
  const LONG_PTR style = GetWindowLongPtrW(list, GWL_STYLE);
  const bool arrangeOnce = (style & LVS_AUTOARRANGE) != 0 && count > 64;
  if (arrangeOnce) SetWindowLongPtrW(list, GWL_STYLE, style & ~LONG_PTR{LVS_AUTOARRANGE});
  for (int i = count - 1; i >= 0; --i) {
    if (!kept[i]) ListView_DeleteItem(list, i);
  }
  size_t next = 0;  // the next kept item, in keptTargets
  wchar_t text[MAX_PATH + 64];
  for (size_t j = 0; j < wanted.size(); ++j) {
    const Entry& entry = view.entries[wanted[j]];
    const int at = static_cast<int>(j);
    const auto key = static_cast<LPARAM>(wanted[j]);
    const int badge = BadgeOf(entry);
    if (next < keptTargets.size() && keptTargets[next] == at) {
      ++next;
      // Only what differs is set: an unchanged item is not touched.
      LVITEMW item = {};
      item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE;
      item.iItem = at;
      item.stateMask = LVIS_STATEIMAGEMASK;
      item.pszText = text;
      item.cchTextMax = static_cast<int>(std::size(text));
      text[0] = L'\0';
      if (!ListView_GetItem(list, &item)) continue;
      LVITEMW change = {};
      change.iItem = at;
      if (entry.text != item.pszText) {
        change.mask |= LVIF_TEXT;
        change.pszText = const_cast<wchar_t*>(entry.text.c_str());
      }
      if (item.iImage != entry.image) {
        change.mask |= LVIF_IMAGE;
        change.iImage = entry.image;
      }
      if (item.lParam != key) {
        change.mask |= LVIF_PARAM;
        change.lParam = key;
      }
      const UINT state = INDEXTOSTATEIMAGEMASK(static_cast<UINT>(badge));
      if ((item.state & LVIS_STATEIMAGEMASK) != state) {
        change.mask |= LVIF_STATE;
        change.state = state;
        change.stateMask = LVIS_STATEIMAGEMASK;
      }
      if (change.mask != 0) ListView_SetItem(list, &change);
      continue;
    }
    UINT state = selected.count(entry.source.path) != 0 ? LVIS_SELECTED : 0;
    if (!focused.empty() && entry.source.path == focused) state |= LVIS_FOCUSED;
    InsertListItem(list, entry.text, entry.image, key, state, badge, at);
  }
  if (arrangeOnce) {
    SetWindowLongPtrW(list, GWL_STYLE, style);
    ListView_Arrange(list, LVA_DEFAULT);
  }
}

void MainWindow::UpdateStatus(int v) {
  View& view = views_[v];
  std::wstring text = view.filter.empty() ? StatusText(view.found, view.withoutPreview)
                                          : FilteredStatusText(view.found, view.withoutPreview,
                                                               ListView_GetItemCount(view.list));
  if (!view.notice.empty()) text = text.empty() ? view.notice : view.notice + L" " + text;
  if (Unwatched(view)) text += std::wstring(text.empty() ? L"" : L" ") + kUnwatchedText;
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
  const Entry* entry = EntryOf(v, tip.iItem);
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
  const Entry* entry = EntryOf(v, item);
  if (entry == nullptr || entry->source.path.empty()) return;
  const std::wstring key = entry->source.path;
  const int version = entry->source.version;
  ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_SetItemState(list, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_EnsureVisible(list, item, FALSE);
  previewView_ = v;
  previewItem_ = item;
  std::wstring title = std::wstring(FileNameOf(key));
  if (version > 0) title += L"  -  " + info::FormatYearText(version);
  if (!preview_.onStep) {
    preview_.onStep = [this](int step) {
      if (previewView_ >= 0 && alive_) ShowLargePreview(previewView_, previewItem_ + step);
    };
  }
  const unsigned generation = ++previewGeneration_;
  previewTitle_ = title;
  // Only a drawing of a version that carries a picture has one.
  if (version < kFirstVersionWithPreview) {
    preview_.Show(hwnd_, title, std::nullopt);
    return;
  }
  // The picture goes through the same bounded reading and decoding as the
  // thumbnails, on a thread of its own: the drawing may be on a file server,
  // and a large picture takes long to decode.
  preview_.Show(hwnd_, title, std::nullopt, true);
  try {
    std::thread([answers = previewAnswers_, pictures = options_.pictures, cache = options_.cache,
                 file = FileKey(entry->source), generation] {
      std::optional<DrawingPicture> picture;
      try {
        picture = LargePictureOf(file, *pictures, cache.get());
      } catch (const std::exception&) {
        picture.reset();  // memory ran out: shown as no picture
      }
      answers->Post({generation, std::move(picture)});
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: read here, as it always could be.
    preview_.Show(hwnd_, title, options_.pictures->PreviewOf(key));
  }
}

void MainWindow::OnPreviewAnswers() {
  for (PreviewAnswer& answer : previewAnswers_->Take()) {
    // Older requests (the user stepped on, or closed the preview) are dropped.
    if (answer.generation != previewGeneration_ || preview_.Window() == nullptr || !preview_.Reading())
      continue;
    preview_.Show(hwnd_, previewTitle_, std::move(answer.picture));
  }
}

}  // namespace drafthold
