// The scan that rebuilds a view's thumbnail list from the drawings in its
// folder.
#include <windows.h>
#include <commctrl.h>

#include <array>
#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "main_window/drawing_files.h"
#include "main_window/main_window.h"
#include "shell_support/message_loop.h"
#include "shell_support/win_helpers.h"

namespace drafthold {

namespace {
constexpr std::array<std::wstring_view, MainWindow::kViewCount> kViewKeys = {L"Path1", L"Path2", L"Path3"};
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

void MainWindow::LoadDwgThumbnails(std::wstring_view viewKey) {
  for (int v = 0; v < kViewCount; ++v) {
    if (kViewKeys[v] == viewKey) LoadDwgThumbnails(v);
  }
}

void MainWindow::AddImage(View& view, HBITMAP thumbnail) {
  // Image k + 1 must stay the k-th drawing's: a picture that the image list
  // refuses is replaced by the placeholder rather than shifting the rest.
  if (thumbnail != nullptr && ImageList_Add(view.images.get(), thumbnail, nullptr) >= 0) return;
  ImageList_Add(view.images.get(), placeholder_.get(), nullptr);
}

void MainWindow::LoadDwgThumbnails(int v) {
  if (!alive_ || v < 0 || v >= kViewCount) return;
  View& view = views_[v];
  // A scan that runs inside this one's message processing and rebuilds the
  // same view supersedes it: this one then stops at its next processing point
  // without touching the view again. Each scan keeps its own file and name
  // lists, so scans of different views never mix.
  const unsigned generation = ++view.scanGeneration;
  auto stopped = [&] { return !alive_ || QuitRequested() || view.scanGeneration != generation; };

  const std::wstring folder = view.folderPath;
  ListView_DeleteAllItems(view.list);
  view.keys.clear();
  ListView_SetImageList(view.list, nullptr, LVSIL_NORMAL);
  ListView_SetImageList(view.list, nullptr, LVSIL_SMALL);
  ImageList_RemoveAll(view.images.get());
  view.pane->SetView(ExplorerView::kViewList);
  ProcessPendingMessages();
  if (stopped()) return;
  SetWindowTextW(view.status, L"");

  std::vector<std::wstring> names;
  if (!IsSkippedFolder(folder) && IsAbsoluteFileSystemPath(folder)) {
    const std::vector<std::wstring> files = ListFolderFiles(folder);
    ProcessPendingMessages();
    if (stopped()) return;
    for (const std::wstring& file : files) {
      // The boxes are read afresh for every file.
      const std::optional<DrawingKind> kind = DrawingKindOf(file);
      if (kind && IsTicked(v, *kind)) names.push_back(file);
    }
  }

  int listed = 0, withoutPreview = 0;
  if (!names.empty()) {
    ProgressUse progress(*this);
    // Room for every image at once: an image list that grows a few images at
    // a time copies all it holds on each step, which made large folders slow.
    if (HIMAGELIST sized = ImageList_Create(art::kThumbnailWidth, art::kThumbnailHeight, ILC_COLOR24,
                                            static_cast<int>(names.size()) + 1, 64))
      view.images.reset(sized);
    ImageList_Add(view.images.get(), placeholder_.get(), nullptr);
    const int count = static_cast<int>(names.size());
    for (int n = 0; n < count; ++n) {
      if (const std::optional<double> width = ProgressBarTwips(n, count)) SetProgressWidth(*width);
      ProcessPendingMessages();
      if (stopped()) return;

      const std::wstring path = folder + names[n];
      const std::optional<std::string> line = ReadFirstLine(path);
      ProcessPendingMessages();
      if (stopped()) return;
      const std::optional<int> version = line ? DrawingVersionOf(*line) : std::nullopt;
      if (!version) continue;

      UniqueBitmap thumbnail;
      if (*version >= kFirstVersionWithPreview) {
        // A drawing that should carry a preview but yields none shows the
        // placeholder; it is not counted as one without a preview.
        if (std::optional<DrawingPicture> preview = options_.pictures->PreviewOf(path))
          thumbnail = art::FitIntoThumbnail(preview->bitmap, preview->size);
      } else {
        ++withoutPreview;
      }
      ++listed;
      ProcessPendingMessages();
      if (stopped()) return;

      AddImage(view, thumbnail ? thumbnail.get() : placeholder_.get());
      ListView_SetImageList(view.list, view.images.get(), LVSIL_NORMAL);
      const std::wstring text = ThumbnailText(names[n], listed);
      LVITEMW item = {};
      item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
      item.iItem = INT_MAX;
      item.pszText = const_cast<wchar_t*>(text.c_str());
      item.iImage = listed;
      item.lParam = static_cast<LPARAM>(view.keys.size());
      view.keys.push_back(path);
      if (ListView_InsertItem(view.list, &item) < 0) view.keys.pop_back();
    }
  }
  if (progressUsers_ == 0) ShowWindow(progressBar_, SW_HIDE);
  if (!names.empty())
    SetWindowTextW(view.status, StatusText(static_cast<int>(names.size()), withoutPreview).c_str());
}

}  // namespace drafthold
