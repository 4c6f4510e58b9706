// The thumbnail list's menu (sort order, thumbnail size, large preview), the
// name filter's changes, the status line, and the large preview, whose
// picture is read on a thread of its own.
#include <windows.h>
#include <commctrl.h>
#include <shlwapi.h>

#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "drawing_info/drawing_facts.h"
#include "drawing_info/name_filter.h"
#include "main_window/main_window.h"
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

}  // namespace

void MainWindow::UpdateStatus(int v) {
  const View& view = views_[v];
  view.thumbs.UpdateStatus(view.notice, Unwatched(view));
}

void MainWindow::OnNameFilterChanged(int v) {
  View& view = views_[v];
  if (!view.thumbs.SetFilter(WindowText(view.thumbs.FilterBox()))) return;
  // A running scan sets the status when it ends.
  if (!view.scanning) UpdateStatus(v);
}

void MainWindow::ShowListMenu(int v, POINT at) {
  ThumbnailView& view = views_[v].thumbs;
  UniqueMenu menu(CreatePopupMenu());
  if (!menu) return;
  for (const SortChoice& choice : kSortChoices) {
    const UINT command = kSortCommandBase + static_cast<UINT>(choice.key);
    AppendMenuW(menu.get(), MF_STRING | (choice.key == view.Sort() ? MF_CHECKED : 0), command, choice.text);
  }
  AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu.get(), MF_STRING | (view.Descending() ? MF_CHECKED : 0), kDescendingCommand,
              L"Descending");
  AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
  for (int step = kSmallestThumbnailStep; step <= kLargestThumbnailStep; ++step) {
    const UINT place = static_cast<UINT>(step - kSmallestThumbnailStep);
    AppendMenuW(menu.get(), MF_STRING | (step == view.ThumbnailStep() ? MF_CHECKED : 0),
                kSizeCommandBase + place, kSizeTexts[place]);
  }
  const int chosen = view.ChosenItem();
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
    view.SetSort(view.Sort(), !view.Descending());
  } else if (command >= kSortCommandBase && command < kSortCommandBase + std::size(kSortChoices)) {
    view.SetSort(kSortChoices[command - kSortCommandBase].key, view.Descending());
  }
}

void MainWindow::ShowLargePreview(int v, int item) {
  HWND list = views_[v].thumbs.List();
  if (item < 0 || item >= ListView_GetItemCount(list)) return;
  const ThumbnailView::Entry* entry = views_[v].thumbs.EntryOf(item);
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
