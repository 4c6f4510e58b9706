// What the main window remembers between runs and the command line's paths:
// restored at start, written shortly after each change and at close. The
// start folders are asked for on worker threads: a folder on a server that
// does not answer would otherwise hold the window until the network gives
// up, and the window is to appear at once.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "main_window/main_window.h"
#include "settings/hand_over.h"
#include "shell_support/win_helpers.h"

namespace drafthold {

namespace {

constexpr UINT kSaveDelayMs = 1500;

// The file system's answer, on a worker thread.
std::optional<bool> IsFolderOnDisk(const std::wstring& path) {
  if (settings::IsVirtualFolder(path)) {
    // Only the shell knows a virtual folder; it is asked in an apartment of
    // this thread's own.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    PIDLIST_ABSOLUTE pidl = nullptr;
    const bool found = SUCCEEDED(SHParseDisplayName(path.c_str(), nullptr, &pidl, 0, nullptr));
    CoTaskMemFree(pidl);
    if (SUCCEEDED(com)) CoUninitialize();
    return found ? std::optional<bool>(true) : std::nullopt;
  }
  // A path as long as MAX_PATH or longer is asked for in its long form.
  std::wstring asked = path;
  if (asked.size() >= MAX_PATH)
    asked = asked.rfind(L"\\\\", 0) == 0 ? L"\\\\?\\UNC\\" + asked.substr(2) : L"\\\\?\\" + asked;
  const DWORD attributes = GetFileAttributesW(asked.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Two notices in one status line, either of them possibly empty.
std::wstring Joined(const std::wstring& first, const std::wstring& second) {
  return first.empty() || second.empty() ? first + second : first + L" " + second;
}

}  // namespace

void MainWindow::ApplyRemembered() {
  // Placement: on a monitor that is still there, else centred (by the
  // caller) on the primary one. The rectangle is in workspace coordinates,
  // as GetWindowPlacement gave it; they differ from the screen's only by a
  // taskbar at the top or left, which does not change which monitor it is.
  if (remembered_.normal) {
    const RECT normal = {remembered_.normal->left, remembered_.normal->top, remembered_.normal->right,
                         remembered_.normal->bottom};
    if (MonitorFromRect(&normal, MONITOR_DEFAULTTONULL) != nullptr) {
      WINDOWPLACEMENT placement = {sizeof placement};
      placement.showCmd = SW_HIDE;
      placement.rcNormalPosition = normal;
      SetWindowPlacement(hwnd_, &placement);
    } else {
      remembered_.normal.reset();
    }
  }
  if (remembered_.autoRefresh) clock_.Toggle();
}

void MainWindow::StartFolderChecks() {
  startAnswers_->Open(hwnd_, kStartMessage);
  startedWatches_->Open(hwnd_, kWatchStartedMessage);
  previewAnswers_->Open(hwnd_, kPreviewMessage);
  std::array<std::wstring, kViewCount> given;
  for (size_t v = 0; v < given.size() && v < options_.startPaths.size(); ++v)
    given[v] = options_.startPaths[v];
  startLeftOut_ = options_.startLeftOut;
  CheckStartFolders(given, true);
  firstViewNotice_ = options_.startNotice;
  const std::wstring problem = settings::StartProblemText({}, {}, startLeftOut_);
  if (!problem.empty() || !firstViewNotice_.empty()) {
    views_[0].notice = Joined(problem, firstViewNotice_);
    UpdateStatus(0);
  }
}

void MainWindow::CheckStartFolders(const std::array<std::wstring, kViewCount>& given, bool overRemembered) {
  bool any = false;
  for (int v = 0; v < kViewCount; ++v) {
    const std::wstring remembered = overRemembered ? remembered_.views[v].folder : L"";
    if (given[v].empty() && remembered.empty()) continue;
    any = true;
    CheckStartFolder(v, given[v], remembered, false);
  }
  if (any) SetTimer(hwnd_, kPatienceTimer, options_.folderPatienceMs, nullptr);
}

void MainWindow::CheckStartFolder(int v, const std::wstring& given, const std::wstring& remembered,
                                  bool retry) {
  given_[v] = given;
  const unsigned generation = ++startGenerations_[v];
  views_[v].checking = true;
  views_[v].retrying = retry;
  const settings::FolderCheck check = options_.folderCheck ? options_.folderCheck : IsFolderOnDisk;
  try {
    // Detached: a thread held by a server that does not answer may outlive
    // the window; it then finds no window to answer to.
    std::thread([answers = startAnswers_, check, v, generation, given, remembered] {
      answers->Post({v, generation, settings::PlanViewStart(given, remembered, check)});
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the view stays where its pane starts, and a
    // folder it waits for is asked for again at the next retry.
    views_[v].checking = views_[v].retrying = false;
  }
}

void MainWindow::OnRetryTimer() {
  bool waiting = false;
  for (int v = 0; v < kViewCount; ++v) {
    View& view = views_[v];
    if (view.waitingFor.empty()) continue;
    waiting = true;
    if (!view.checking) CheckStartFolder(v, L"", view.waitingFor, true);
  }
  if (!waiting) KillTimer(hwnd_, kRetryTimer);
}

bool MainWindow::OpenPaths(const settings::StartPaths& start) {
  if (!alive_ || !viewsReady_) return false;
  std::array<std::wstring, kViewCount> given;
  if (start.paths.size() == 1) {
    given[std::max(ShownView(), 0)] = start.paths[0];
  } else {
    for (size_t v = 0; v < given.size() && v < start.paths.size(); ++v) given[v] = start.paths[v];
  }
  // What the earlier start could not open is old news once this one comes.
  options_.startNotice.clear();
  startMissing_.clear();
  startOther_.clear();
  startLeftOut_ = start.leftOut;
  CheckStartFolders(given, false);
  if (!startLeftOut_.empty()) {
    views_[0].notice = settings::StartProblemText({}, {}, startLeftOut_);
    UpdateStatus(0);
  }
  // The start that handed over allowed this process to take the foreground
  // (AllowSetForegroundWindow) before it sent. A window its own start has
  // not shown yet stays hidden.
  if (IsWindowVisible(hwnd_)) {
    if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
    SetForegroundWindow(hwnd_);
  }
  return true;
}

LRESULT MainWindow::OnCopyData(const COPYDATASTRUCT& data) {
  if (data.dwData != settings::kHandOverTag || data.lpData == nullptr || data.cbData % sizeof(wchar_t) != 0 ||
      data.cbData > settings::kHandOverMaxChars * sizeof(wchar_t))
    return FALSE;
  // Copied before it is read: the sender's bytes come with no promise of a
  // wide character's alignment.
  std::wstring text(data.cbData / sizeof(wchar_t), L'\0');
  std::memcpy(text.data(), data.lpData, data.cbData);
  const std::optional<settings::HandOver> handOver = settings::UnpackHandOver(text.data(), text.size());
  // One that comes after its sender gave up waiting is refused: that start
  // has opened the paths in a window of its own.
  if (!handOver || GetTickCount64() > handOver->deadlineMs) return FALSE;
  return OpenPaths(handOver->start) ? TRUE : FALSE;
}

void MainWindow::OnStartAnswers() {
  std::vector<StartAnswer> answers = startAnswers_->Take();
  for (auto& [v, generation, start] : answers) {
    if (!alive_) return;
    // A later hand-over sent this view elsewhere meanwhile.
    if (generation != startGenerations_[v]) continue;
    View& view = views_[v];
    view.checking = false;
    // A folder waited for is asked for again; the answer counts only while
    // the view still waits for it, not once the user has gone elsewhere.
    if (std::exchange(view.retrying, false)) {
      if (view.waitingFor.empty() || !start.waitingFor.empty()) continue;
      start.notice.clear();
    }
    const std::wstring& given = given_[v];
    if (start.givenKind == settings::PathKind::kMissing) startMissing_.push_back(given);
    if (start.givenKind == settings::PathKind::kOtherFile) startOther_.push_back(given);
    view.notice = v == 0 ? Joined(start.notice, options_.startNotice) : start.notice;
    if (v == 0) firstViewNotice_ = view.notice;
    view.waitingFor = start.waitingFor;
    if (!view.waitingFor.empty()) SetTimer(hwnd_, kRetryTimer, options_.folderRetryMs, nullptr);
    if (!start.drawing.empty()) {
      view.selectAfterScan = start.drawing;
      // A backup or autosave shows only while its box is ticked.
      const std::optional<DrawingKind> kind = DrawingKindOf(settings::LastPart(start.drawing));
      if (kind && !view.thumbs.IsTicked(*kind))
        SendMessageW(view.thumbs.KindBox(*kind), BM_SETCHECK, BST_CHECKED, 0);
    }
    // Keeps the pane should its navigation's message processing end the
    // window.
    const std::shared_ptr<ExplorerView> pane = view.pane;
    if (!start.folder.empty()) {
      view.restoring = start.folder;
      view.refreshOwed = false;
      pane->Navigate(start.folder);
      if (!alive_) return;
    } else if (std::exchange(view.refreshOwed, false)) {
      pane->Refresh();
      if (!alive_) return;
    }
    UpdateStatus(v);
  }
  // What the command line could not open is told in view 1, before its own
  // notice (a remembered folder that went).
  const std::wstring problem = settings::StartProblemText(startMissing_, startOther_, startLeftOut_);
  if (problem.empty()) return;
  views_[0].notice = Joined(problem, firstViewNotice_);
  UpdateStatus(0);
}

void MainWindow::OnPatienceEnded() {
  KillTimer(hwnd_, kPatienceTimer);
  for (int v = 0; v < kViewCount; ++v) {
    View& view = views_[v];
    if (!view.checking) continue;
    view.notice = settings::NotAnsweringText(given_[v].empty() ? remembered_.views[v].folder : given_[v]);
    UpdateStatus(v);
  }
}

void MainWindow::SelectAfterScan(int v) {
  View& view = views_[v];
  const std::wstring folder = AddBackslash(settings::ParentFolder(view.selectAfterScan));
  if (!SameTextIgnoringCase(folder, view.folderPath)) return;
  const std::wstring drawing = std::exchange(view.selectAfterScan, std::wstring());
  HWND list = view.thumbs.List();
  const int count = ListView_GetItemCount(list);
  for (int i = 0; i < count; ++i) {
    if (!SameTextIgnoringCase(ItemKey(v, i), drawing)) continue;
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
    ListView_SetItemState(list, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(list, i, FALSE);
    return;
  }
}

void MainWindow::SaveSoon() {
  if (options_.settings && alive_) SetTimer(hwnd_, kSaveTimer, kSaveDelayMs, nullptr);
}

void MainWindow::SaveSettings() {
  if (!options_.settings || hwnd_ == nullptr) return;
  KillTimer(hwnd_, kSaveTimer);
  settings::Settings now = remembered_;
  WINDOWPLACEMENT placement = {sizeof placement};
  if (GetWindowPlacement(hwnd_, &placement)) {
    const RECT& r = placement.rcNormalPosition;
    now.normal = settings::Rect{r.left, r.top, r.right, r.bottom};
    now.maximized =
        placement.showCmd == SW_SHOWMAXIMIZED ||
        (placement.showCmd == SW_SHOWMINIMIZED && (placement.flags & WPF_RESTORETOMAXIMIZED) != 0);
  }
  if (const int shown = ShownView(); shown >= 0) now.shownTab = shown;
  now.autoRefresh = clock_.On();
  for (int v = 0; v < kViewCount; ++v) {
    const View& view = views_[v];
    settings::ViewSettings& saved = now.views[v];
    // A view that has not reached its start folder yet saves that folder:
    // a user's project folder is never forgotten because the window closed
    // before the pane got there. One still being asked for keeps what was
    // saved.
    if (!view.restoring.empty()) {
      saved.folder = view.restoring;
    } else if (!view.waitingFor.empty()) {
      saved.folder = view.waitingFor;
    } else if (!view.checking) {
      if (std::wstring location = view.pane->Location(); !location.empty())
        saved.folder = std::move(location);
    }
    for (int k = 0; k < 3; ++k) saved.filters[k] = view.thumbs.IsTicked(static_cast<DrawingKind>(k));
    saved.nameFilter = view.thumbs.Filter();
    saved.splitPercent = view.pane->SplitPercent();
    saved.paneShare = view.paneShare;
    saved.thumbnailStep = view.thumbs.ThumbnailStep();
  }
  options_.settings->Save(now);
}

}  // namespace drafthold
