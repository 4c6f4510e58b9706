// The main window: three views, each on a tab, each pairing an explorer pane
// with a thumbnail list of the drawings in the pane's folder. It keeps every
// view's folder, rebuilds a view's list on each completed navigation of its
// pane and on each click of its filter boxes, opens and drags drawings, runs
// the optional five-minute auto-refresh and opens the About box.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "explorer_pane/explorer_view.h"
#include "folder_watch/folder_watch.h"
#include "secondary_windows/about_box.h"
#include "artwork/artwork.h"
#include "drawing_reading/drawing_files.h"
#include "drawing_reading/drawing_locks.h"
#include "drawing_reading/drawing_pictures.h"
#include "drawing_reading/drawing_reader.h"
#include "secondary_windows/preview_window.h"
#include "thumbnail_view/thumbnail_view.h"
#include "drawing_info/name_filter.h"
#include "main_window/view_rules.h"
#include "main_window/window_layout.h"
#include "settings/settings_store.h"
#include "settings/start_paths.h"
#include "shell_support/handles.h"
#include "shell_support/message_loop.h"
#include "shell_support/window_mailbox.h"

namespace drafthold {

struct MainWindowOptions {
  // Creates each view's pane; the explorer pane when empty.
  ExplorerViewFactory paneFactory;
  // Where previews come from; the drawing-thumbnail control's reader when empty.
  std::shared_ptr<DrawingPictureSource> pictures;
  // Runs when the window has been destroyed (the program ends its loop then).
  std::function<void()> onDestroyed;
  // Where what was read from each drawing is kept across folders and runs;
  // none: every scan reads every drawing.
  std::shared_ptr<ThumbnailCache> cache;
  // How many threads read drawings ahead of the scan; 0: the scan reads each
  // drawing itself, on the window's thread. Eight wait for a file server
  // side by side; sixteen were no faster in the benchmark, and each costs
  // memory (its stack, its decoder, the picture it holds).
  int readerThreads = kDefaultReaderThreads;
  static constexpr int kDefaultReaderThreads = 8;
  // How long closing waits for reads in flight (a file server that does not
  // answer): ReaderPool::kStopWait, unless a test bounds it otherwise.
  std::chrono::milliseconds readerStopWait = ReaderPool::kStopWait;
  // Where the window's settings are remembered; none: it starts as new and
  // remembers nothing.
  std::shared_ptr<settings::SettingsStore> settings;
  // The command line's paths (absolute), which open in views 1 to 3 over
  // what was remembered, and those it left out.
  std::vector<std::wstring> startPaths, startLeftOut;
  // Shown in view 1's status line at start, beside what the start itself
  // finds (the last run's crash report).
  std::wstring startNotice;
  // Asks the file system whether a path is a folder (none: it does not
  // exist), away from the window's thread; the file system's own when empty.
  settings::FolderCheck folderCheck;
  // How long a folder may take to answer before its view says it waits.
  unsigned folderPatienceMs = 3000;
  // How often a remembered folder that cannot be reached is asked for again.
  unsigned folderRetryMs = 15000;
  // Lists a folder for the scan, as ListFolderEntries does, on a thread of
  // its own; ListFolderEntries when empty.
  FolderListing folderListing;
  // Asks whether a program holds a lock file open, on the listing's thread;
  // ProbeLockFile when empty.
  LockProbe lockProbe;
  // How each shown folder is watched for changes; none: it is not, and the
  // list changes only on F5 and the auto-refresh.
  std::optional<FolderWatchOptions> folderWatch = FolderWatchOptions{};
};

class MainWindow final : private MessageFilter {
 public:
  static constexpr int kViewCount = 3;
  static constexpr UINT_PTR kMinuteTimer = 1;

  explicit MainWindow(MainWindowOptions options = {});
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Creates the window and its controls, hidden, and runs its load step. The
  // caller shows it.
  bool Create();
  HWND Window() const noexcept { return hwnd_; }

  // Rebuilds the thumbnail list of the view named "Path1", "Path2" or "Path3"
  // (compared exactly); any other key does nothing.
  void LoadDwgThumbnails(std::wstring_view viewKey);
  void LoadDwgThumbnails(int view);

  // Selects, in the shown tab's list, the thumbnail whose full path is that
  // view's folder joined with `item`, the text of a shell folder view item.
  void ShowDwgThumbnail(const std::wstring& item);

  // What the window shows and holds, view by view (0..2).
  HWND TabControl() const noexcept { return tab_; }
  HWND ThumbnailList(int view) const { return views_.at(view).thumbs.List(); }
  HIMAGELIST ImageList(int view) const { return views_.at(view).thumbs.Store().images.get(); }
  HWND StatusLabel(int view) const { return views_.at(view).thumbs.Status(); }
  HWND FilterBox(int view, DrawingKind kind) const { return views_.at(view).thumbs.KindBox(kind); }
  HWND NameFilterBox(int view) const { return views_.at(view).thumbs.FilterBox(); }
  // The badges' state image numbers.
  static constexpr int kOpenBadge = ThumbnailView::kOpenBadge, kStaleBadge = ThumbnailView::kStaleBadge;
  ExplorerView& Pane(int view) const { return *views_.at(view).pane; }
  const std::wstring& FolderPath(int view) const { return views_.at(view).folderPath; }
  const std::wstring& ViewCaption(int view) const { return views_.at(view).caption; }
  // The key (the drawing's full path) of item `index` (from 0) of a view's list.
  std::wstring ItemKey(int view, int index) const;

  HWND ProgressBar() const noexcept { return progressBar_; }
  double ProgressBarWidthTwips() const noexcept { return progressTwips_; }
  HWND RefreshButton() const noexcept { return refreshButton_; }
  HWND HelpButton() const noexcept { return helpButton_; }
  art::ButtonLook RefreshLook() const noexcept {
    return clock_.On() ? art::ButtonLook::kRefreshOn : art::ButtonLook::kRefreshOff;
  }
  bool AutoRefreshOn() const noexcept { return clock_.On(); }
  int MinuteCount() const noexcept { return clock_.MinuteCount(); }
  bool FirstNavigationPending() const noexcept { return firstNavigationPending_; }
  // What was remembered at start (the settings store's, or the defaults).
  const settings::Settings& Remembered() const noexcept { return remembered_; }
  // Whether the window was maximized when it last closed: the caller shows
  // it maximized then.
  bool StartsMaximized() const noexcept { return remembered_.maximized; }
  // Opens paths handed over by a later start of the program as the command
  // line opens them, except that a single path opens in the shown view; then
  // brings the window to the front. False before the window is ready.
  bool OpenPaths(const settings::StartPaths& start);
  // Whether the folder a view shows is watched for changes now.
  bool Watching(int view) const;
  // How many folders are watched, or have a watch starting.
  size_t WatchCount() const noexcept { return watches_.size(); }
  // Whether a view still waits for its start folder to answer.
  bool WaitsForFolder(int view) const { return views_.at(view).checking; }
  // The remembered folder that a view waits to reach; empty when none.
  const std::wstring& UnreachableFolder(int view) const { return views_.at(view).waitingFor; }
  // Writes the settings now (the window also does so shortly after each
  // change, and when it closes).
  void SaveSettings();
  // From now on writes no settings: a window that goes unseen (its start
  // handed over after all) leaves the running window's settings alone.
  void StopRemembering() { options_.settings.reset(); }
  HWND AboutWindow() const noexcept { return about_.Window(); }
  // The size of a view's thumbnails: the user's step at the window's DPI.
  art::ThumbnailSize ThumbnailSizeOf(int view) const;
  int ThumbnailStep(int view) const { return views_.at(view).thumbs.ThumbnailStep(); }
  // Changes a view's thumbnail size: the list is built again at the new size
  // from what the lists and the cache hold.
  void SetThumbnailStep(int view, int step);
  const PreviewWindow& LargePreview() const noexcept { return preview_; }

 private:
  struct Report {
    std::wstring displayName, path;
  };
  struct View {
    std::shared_ptr<ExplorerView> pane;
    // The pane's last report that came before every view existed; dropped
    // when a newer one comes.
    std::optional<Report> early;
    // The tab's thumbnail list and what it shows.
    ThumbnailView thumbs;
    std::wstring caption, folderPath;
    // Each request for a scan takes the next generation; a scan that ends
    // records the generation it showed, so that a posted request already
    // served by a direct scan runs nothing.
    unsigned scanGeneration = 0, shownGeneration = 0;
    bool scanning = false;
    bool scanPosted = false;   // a kScanMessage for this view is queued
    bool scanWaiting = false;  // it came while another view's scan ran
    bool scanAgain = false;    // F5 came while this view's scan ran
    // The pane's part of the height it shares with the list; not a number:
    // as the fixed layout has it.
    double paneShare = std::numeric_limits<double>::quiet_NaN();
    // The start folder is being asked for on a worker thread.
    bool checking = false;
    // The folder the window sent the pane to at start, until the pane
    // reports it: its notice outlives the navigations that come before, and
    // it is what the view saves meanwhile.
    std::wstring restoring;
    // View 1's first report came while this view waited for its start
    // folder, and its refresh waits for the answer.
    bool refreshOwed = false;
    // A remembered folder that cannot be reached: the view saves it and asks
    // for it again now and then, until it answers or the user goes elsewhere.
    std::wstring waitingFor;
    bool retrying = false;  // the check under way is a retry of waitingFor
    // The pane's location at its last report: a report elsewhere is the
    // user's choice, one of the same place the pane's own refresh.
    std::wstring reported;
    // Shown before the scan's counts until the view goes elsewhere.
    std::wstring notice;
    // A drawing of the command line, selected once its folder is listed.
    std::wstring selectAfterScan;
  };
  // A start folder's answer from its worker thread.
  struct StartAnswer {
    int view;
    unsigned generation;  // the view's start generation it answers
    settings::ViewStart start;
  };
  // A view's scan: its fill, with the window's progress bar and requests.
  class ScanOfView;

  // The scan of view wParam, posted by its pane's NavigateComplete: the scan
  // reads every drawing and processes messages as it goes, so it runs from
  // the message loop once the pane's event has returned, never inside it.
  static constexpr UINT kScanMessage = WM_APP + 2;
  // A start folder's answer from its worker thread.
  static constexpr UINT kStartMessage = WM_APP + 5;
  // A folder watch has changes (wParam: its cookie), or a watch has started.
  static constexpr UINT kWatchMessage = WM_APP + 6, kWatchStartedMessage = WM_APP + 7;
  // The large preview's picture has been read.
  static constexpr UINT kPreviewMessage = WM_APP + 8;
  static constexpr UINT_PTR kSaveTimer = 2, kPatienceTimer = 3, kRetryTimer = 4;

  static LRESULT CALLBACK TabProc(HWND tab, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                  DWORD_PTR self);
  static LRESULT CALLBACK FilterBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                        DWORD_PTR);
  static LRESULT CALLBACK StatusProc(HWND label, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR self);
  void FitStatusLabel(HWND label);
  LRESULT Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  bool PreTranslate(MSG& message) override;

  bool CreateControls();
  // Puts every control where the layout wants it at the client's size.
  void ApplyLayout();
  // The bar between the shown view's pane and list: the pointer, and a drag.
  // Where the controls of view `v` go at the client's size.
  layout::WindowPlaces PlacesOf(int view) const;
  static bool OnSplitBar(const layout::WindowPlaces& places, POINT at);
  bool OnSplitCursor();
  bool OnSplitMouse(UINT message, POINT at);
  // The window moved to a screen of another DPI (or that screen's scaling
  // changed): the suggested size, new fonts, the layout and thumbnails of
  // the new size, built from what the cache holds.
  void OnDpiChanged(int dpi, const RECT& suggested);
  RECT Twips(int left, int top, int width, int height) const;
  // Shrinks the window to its monitor's work area where it is larger, down
  // to its least size, and moves it inside.
  void FitToMonitor();
  SIZE LeastWindowSize() const;
  void OnNavigateComplete(int view, const std::wstring& displayName, const std::wstring& path);
  // Asks for a scan of the view from the message loop; requests made before
  // it runs are served by one scan.
  void PostScan(int view);
  // Asks for a scan of the view, or, while one runs, for one more after it:
  // restarting a running scan at each request could keep it from ending.
  void RescanAfterRunning(int view);
  // Queues a kScanMessage for the view unless one is queued already.
  void PostScanMessage(int view);
  void OnPostedScan(int view);
  void RunScan(int view);
  void RequestRefresh();
  void OnPostedRefresh();
  void RefreshOtherViews();
  int ShownView() const;

  // What is remembered and the command line (window_memory.cpp).
  void ApplyRemembered();
  void StartFolderChecks();
  // Asks for the views' given paths (empty: none) on worker threads, over
  // what each view remembered when `overRemembered`.
  void CheckStartFolders(const std::array<std::wstring, kViewCount>& given, bool overRemembered);
  // Asks, on a worker thread, where view `v` starts; the answer is posted.
  // `retry`: again for the folder the view waits for.
  void CheckStartFolder(int v, const std::wstring& given, const std::wstring& remembered, bool retry);
  void OnRetryTimer();
  // A hand-over from a later start (WM_COPYDATA): outside input.
  LRESULT OnCopyData(const COPYDATASTRUCT& data);
  void OnStartAnswers();
  void OnPatienceEnded();
  void SaveSoon();
  void SelectAfterScan(int view);

  // Live folders (live_folders.cpp): watches for the folders the views show,
  // started and stopped as the views come and go.
  struct Watch {
    std::wstring folder;
    std::unique_ptr<FolderWatch> watch;  // none while it starts, or when it failed
    WPARAM cookie = 0;
    bool starting = false;
    bool failed = false;  // the status line says the folder is not watched
  };
  struct StartedWatch {
    WPARAM cookie;
    std::unique_ptr<FolderWatch> watch;
  };
  void UpdateWatches();
  void OnWatchesStarted();
  void OnFolderChanged(WPARAM cookie);
  bool Unwatched(const View& view) const;
  void UpdateStatusOf(const std::wstring& folder);
  void StopWatches();

  // The list's menu and the large preview (list_menu.cpp).
  void UpdateStatus(int view);
  void OnNameFilterChanged(int view);
  void ShowListMenu(int view, POINT at);
  // The large preview of item `item` of a view's list, which becomes its
  // focused and only selected item.
  void ShowLargePreview(int view, int item);
  void OnTabChanged();
  void OnCommand(int id, int code);
  LRESULT OnNotify(const NMHDR& header);
  void OnTimer();
  void ToggleAutoRefresh();
  void RescanAllViews();
  void ApplyClickMode();
  void LaunchSelected(int view);
  void BeginDrag(int view);
  void SendToBottom();
  void SetProgressWidth(double twips);
  int ViewOfList(HWND list) const;

  MainWindowOptions options_;
  HWND hwnd_ = nullptr;
  bool alive_ = false;
  bool filtering_ = false;
  bool comInitialised_ = false;
  int dpiX_ = 96, dpiY_ = 96;
  // A drag of the split bar: how far below the bar's top it was taken.
  bool splitDragging_ = false;
  int wheelDelta_ = 0;  // of Ctrl + wheel, short of a whole notch
  int splitGrab_ = 0;

  std::array<View, kViewCount> views_;
  HWND tab_ = nullptr;
  HWND progressFrame_ = nullptr, progressBar_ = nullptr, progressText_ = nullptr;
  HWND refreshButton_ = nullptr, helpButton_ = nullptr;
  double progressTwips_ = 0;
  int progressUsers_ = 0;
  int scansRunning_ = 0;
  // F5: one refresh of the shown pane at a time; presses while one is queued
  // or running make one more, not one each.
  bool refreshPosted_ = false, refreshing_ = false, refreshAgain_ = false;

  UniqueFont font_;
  UniqueBrush background_;
  // The NO PREVIEW AVAILABLE thumbnail at each size in use.
  std::vector<std::pair<art::ThumbnailSize, UniqueBitmap>> placeholders_;
  HBITMAP Placeholder(art::ThumbnailSize size);
  void ApplyThumbnailSpacing(int view);
  // The badges beside the thumbnails of drawings that are open: the lists'
  // state images, shared by all three.
  UniqueImageList badges_;
  UniqueIcon appIcon_, smallIcon_, largeIcon_;

  settings::Settings remembered_;
  std::shared_ptr<WindowMailbox<StartAnswer>> startAnswers_ = std::make_shared<WindowMailbox<StartAnswer>>();
  std::vector<std::wstring> startMissing_, startOther_;
  // The paths the command line or the latest hand-over gave each view, and
  // what was left out; an answer for an older request of a view is dropped.
  std::array<std::wstring, kViewCount> given_;
  std::array<unsigned, kViewCount> startGenerations_{};
  std::vector<std::wstring> startLeftOut_;
  std::wstring firstViewNotice_;  // view 1's notice of its own start folder

  AutoRefreshClock clock_;
  bool firstNavigationPending_ = true;
  // Pane reports reach the view set only once every view exists and the load
  // step has run; the ones before are kept and handed on then.
  bool viewsReady_ = false;
  AboutBox about_;
  PreviewWindow preview_;
  int previewView_ = -1, previewItem_ = -1;
  // The large preview's picture is read on a thread of its own; only the
  // answer to the latest request is shown.
  struct PreviewAnswer {
    unsigned generation;
    std::optional<DrawingPicture> picture;
  };
  unsigned previewGeneration_ = 0;
  std::wstring previewTitle_;
  std::shared_ptr<WindowMailbox<PreviewAnswer>> previewAnswers_ =
      std::make_shared<WindowMailbox<PreviewAnswer>>();
  void OnPreviewAnswers();
  std::vector<Watch> watches_;
  WPARAM lastWatchCookie_ = 0;
  std::shared_ptr<WindowMailbox<StartedWatch>> startedWatches_ =
      std::make_shared<WindowMailbox<StartedWatch>>();
  // Last, so that it is stopped first: its threads use the picture source
  // and the cache.
  std::unique_ptr<ReaderPool> readers_;
};

}  // namespace drafthold
