// Live folders: each folder a view shows is watched (one watch however many
// views show it), and a change there rescans those views in place. A folder
// that cannot be watched keeps F5 and the auto-refresh, and its status line
// says so.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "folder_watch/folder_watch.h"
#include "main_window/main_window.h"
#include "main_window/view_rules.h"

namespace drafthold {

namespace {

// Ends a watch off the window's thread: its end may wait for a server.
void StopWatch(std::unique_ptr<FolderWatch> watch) {
  if (!watch) return;
  try {
    std::thread([ending = std::move(watch)]() mutable { ending.reset(); }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the watch ends here, as it always could.
  }
}

}  // namespace

void MainWindow::UpdateWatches() {
  if (!options_.folderWatch || !alive_) return;
  std::vector<std::wstring> wanted;
  for (const View& view : views_) {
    if (IsListableFolder(view.folderPath) &&
        std::find(wanted.begin(), wanted.end(), view.folderPath) == wanted.end())
      wanted.push_back(view.folderPath);
  }
  for (auto watch = watches_.begin(); watch != watches_.end();) {
    if (std::find(wanted.begin(), wanted.end(), watch->folder) != wanted.end()) {
      ++watch;
      continue;
    }
    StopWatch(std::move(watch->watch));
    watch = watches_.erase(watch);
  }
  for (const std::wstring& folder : wanted) {
    auto found =
        std::find_if(watches_.begin(), watches_.end(), [&](const Watch& w) { return w.folder == folder; });
    if (found == watches_.end()) {
      found = watches_.insert(watches_.end(), Watch{folder});
    } else if (found->watch || found->starting) {
      continue;
    }
    // New, or failed before: a server that came back is watched again.
    Watch& watch = *found;
    watch.cookie = ++lastWatchCookie_;
    watch.starting = true;
    try {
      // Opening a folder on a file server takes the server's time.
      std::thread([started = startedWatches_, folder, window = hwnd_, cookie = watch.cookie,
                   options = *options_.folderWatch] {
        started->Post({cookie, FolderWatch::Start(folder, window, kWatchMessage, cookie, options)});
      }).detach();
    } catch (const std::system_error&) {
      watch.starting = false;
      watch.failed = true;
    }
  }
}

void MainWindow::OnWatchesStarted() {
  for (StartedWatch& started : startedWatches_->Take()) {
    auto found = std::find_if(watches_.begin(), watches_.end(),
                              [&](const Watch& w) { return w.cookie == started.cookie; });
    if (found == watches_.end() || !alive_) {
      StopWatch(std::move(started.watch));
      continue;
    }
    found->starting = false;
    const bool failedBefore = found->failed;
    found->failed = !started.watch;
    found->watch = std::move(started.watch);
    if (found->failed != failedBefore) UpdateStatusOf(found->folder);
  }
}

void MainWindow::OnFolderChanged(WPARAM cookie) {
  auto found = std::find_if(watches_.begin(), watches_.end(),
                            [&](const Watch& w) { return w.cookie == cookie && w.watch; });
  if (found == watches_.end()) return;
  const FolderChanges changes = found->watch->Take();
  if (changes.failed) {
    StopWatch(std::move(found->watch));
    found->failed = true;
    UpdateStatusOf(found->folder);
  }
  // What a failed watch may have missed is looked for once more.
  if (changes.empty()) return;
  for (int v = 0; v < kViewCount; ++v) {
    // A folder that changes all day must not keep restarting its scan.
    if (views_[v].folderPath == found->folder) RescanAfterRunning(v);
  }
}

bool MainWindow::Watching(int v) const {
  const View& view = views_.at(v);
  return std::any_of(watches_.begin(), watches_.end(),
                     [&](const Watch& w) { return w.watch && w.folder == view.folderPath; });
}

bool MainWindow::Unwatched(const View& view) const {
  return std::any_of(watches_.begin(), watches_.end(),
                     [&](const Watch& w) { return w.failed && w.folder == view.folderPath; });
}

void MainWindow::UpdateStatusOf(const std::wstring& folder) {
  for (int v = 0; v < kViewCount; ++v) {
    if (views_[v].folderPath == folder && !views_[v].scanning) UpdateStatus(v);
  }
}

void MainWindow::StopWatches() {
  startedWatches_->Close();
  for (Watch& watch : watches_) StopWatch(std::move(watch.watch));
  watches_.clear();
}

}  // namespace drafthold
