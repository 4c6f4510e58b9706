// When a view is scanned: requests from navigations, F5, the boxes and the
// folder's changes, served one at a time per view, each scan run as a fill
// of the view's thumbnails.
#include <windows.h>
#include <commctrl.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "folder_scan/folder_scan.h"
#include "main_window/main_window.h"
#include "shell_support/message_loop.h"
#include "thumbnail_view/view_fill.h"

namespace drafthold {

namespace {

constexpr std::array<std::wstring_view, MainWindow::kViewCount> kViewKeys = {L"Path1", L"Path2", L"Path3"};

}  // namespace

// A view's fill as the window runs it: a newer request for the view
// restarts it, the window's end stops it, and the progress bar it shows is
// the window's, shared by all views. A scan that runs inside another one's
// message processing must not hide the bar under the outer scan, so it is
// hidden when its last user ends.
class MainWindow::ScanOfView final : public ViewFill {
 public:
  ScanOfView(MainWindow& window, int v)
      : ViewFill(window.views_[v].thumbs, NeighboursOf(window, v)), w_(window), v_(v) {}
  // The view's generation the pass serves.
  unsigned generation = 0;

  ScanEnd Check() override {
    if (!w_.alive_ || QuitRequested()) return ScanEnd::kStopped;
    if (w_.views_[v_].scanGeneration != generation) return ScanEnd::kRestart;
    return ScanEnd::kGoOn;
  }
  void Begin(const ScanRequest& request) override {
    ViewFill::Begin(request);
    w_.views_[v_].pane->SetView(ExplorerView::kViewList);
  }
  void ShowProgress(bool shown) override {
    if (shown) {
      ++w_.progressUsers_;
      w_.SetProgressWidth(1);
      if (w_.alive_) ShowWindow(w_.progressBar_, SW_SHOWNA);
    } else if (--w_.progressUsers_ == 0 && w_.alive_) {
      ShowWindow(w_.progressBar_, SW_HIDE);
    }
  }
  void MoveProgress(double twips, bool draw) override {
    w_.progressTwips_ = twips;
    if (draw) w_.SetProgressWidth(twips);
  }

 protected:
  HBITMAP Placeholder(art::ThumbnailSize size) override { return w_.Placeholder(size); }

 private:
  static std::vector<Neighbour> NeighboursOf(const MainWindow& window, int v) {
    std::vector<Neighbour> neighbours;
    for (int other = 0; other < kViewCount; ++other) {
      if (other != v) neighbours.push_back({&window.views_[other].thumbs, &window.views_[other].folderPath});
    }
    return neighbours;
  }

  MainWindow& w_;
  const int v_;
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

void MainWindow::RescanAfterRunning(int v) {
  if (views_[v].scanning) {
    views_[v].scanAgain = true;
  } else {
    PostScan(v);
  }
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
  // The folder is watched from before it is listed, so that nothing that
  // changes meanwhile is missed; a watch of a folder no view shows any more
  // ends, and one that failed is tried again.
  UpdateWatches();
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
    ScanOfView fill(*this, v);
    for (;;) {
      fill.generation = view.scanGeneration;
      ScanRequest request{view.folderPath, view.thumbs.Ticked(), ThumbnailSizeOf(v), options_.folderListing,
                          options_.lockProbe};
      FolderScan scan(std::move(request), fill, readers_.get(), *options_.pictures, options_.cache.get());
      const ScanEnd end = scan.Run();
      if (end == ScanEnd::kDone) {
        if (progressUsers_ == 0) ShowWindow(progressBar_, SW_HIDE);
        UpdateStatus(v);
        view.shownGeneration = fill.generation;
      }
      if (end != ScanEnd::kRestart) break;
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

}  // namespace drafthold
