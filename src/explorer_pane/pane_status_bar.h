// PaneStatusBar: the explorer pane's status bar along its bottom edge, with a
// progress bar over its right part. It creates both windows, lays them out
// on every resize of the pane, routes the browser's status texts and
// progress reports to them, and switches the bar into simple mode while a
// menu of the folder view is open, so that menu help can use the whole bar.
//
// The pane owns one, creates it in its initialisation and calls it from its
// own events; see the members for which event calls which.
#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <string>

namespace drafthold {

class PaneStatusBar {
 public:
  // What the status texts' routing needs to know of the pane at the moment a
  // text arrives.
  struct Context {
    // The FullPath of the tree's selected folder ("" for none).
    std::wstring selectedFolderPath;
    // The browser shows a web document rather than a folder view.
    bool inWebView = false;
  };
  using ContextSource = std::function<Context()>;

  // The width of the right part, which the progress bar covers.
  static constexpr int kProgressPartWidth = 150;  // at 96 dpi

  // `context` is asked on every status text (and when simple mode ends).
  explicit PaneStatusBar(ContextSource context);
  // The windows are children of the pane's window and go with it.
  ~PaneStatusBar() = default;
  PaneStatusBar(const PaneStatusBar&) = delete;
  PaneStatusBar& operator=(const PaneStatusBar&) = delete;

  // Creates the status bar docked at the bottom of `pane` (with a size grip
  // in user mode only) and the hidden progress bar inside it. False when the
  // status bar could not be made; the pane then works without one.
  bool Create(HWND pane, bool userMode);

  HWND StatusWnd() const noexcept { return status_; }
  HWND ProgressWnd() const noexcept { return progress_; }
  // The status bar's height in pixels (the room the splitter keeps free at
  // the bottom), and the right part's width: both 0 without a status bar.
  int StatusHeight() const noexcept { return statusHeight_; }
  int ProgressPartWidth() const noexcept { return progressPartWidth_; }

  // The pane is shown at `dpi` (at first, the DPI of the window it is made
  // in): the right part is kProgressPartWidth at 96 dpi and in proportion at
  // others, from the next Layout on.
  void SetDpi(int dpi);

  // The pane was resized to `paneWidth` client pixels: docks the bar again,
  // gives it its two parts (the right one ProgressPartWidth wide, the left
  // one the rest, with a negative right edge for a pane narrower than that)
  // and puts the progress bar one pixel inside the right part.
  void Layout(int paneWidth);

  // The browser's StatusTextChange. In a file-system folder view the texts
  // go to parts 0 and 1 in turn; otherwise to part 0, or to the simple-mode
  // text while a menu is open, and the turn starts again at part 0.
  void OnStatusTextChange(const std::wstring& text);
  // The browser's ProgressChange, applied whether the progress bar is shown
  // or not.
  void OnProgressChange(long progress, long progressMax);

  // A menu of the folder view opened (true) or closed (false).
  void SetStatusSimple(bool simple);
  bool StatusSimple() const noexcept { return simple_; }

  // The browser announced a navigation (BeforeNavigate2): clears both parts
  // and, when the navigation starts from a web document, shows the progress
  // bar.
  void BeginNavigation(bool fromWebDocument);
  // The navigation ended (the pane's EndNavigationUi): hides the progress bar.
  void EndNavigation();

  // A navigation failed: the reason in part 0, part 1 cleared.
  void ShowNavigationError(const std::wstring& reason);

  // The parts' right edges as last handed to the bar, and part 1's
  // rectangle in the bar's client pixels as the last Layout read it.
  const std::array<int, 2>& StatusParts() const noexcept { return parts_; }
  const RECT& ProgressRect() const noexcept { return progressRect_; }

  // Which part the next folder-view text goes to: 1 when true.
  bool StatusPartToggle() const noexcept { return partToggle_; }

 private:
  ContextSource context_;
  HWND status_ = nullptr;
  HWND progress_ = nullptr;
  int statusHeight_ = 0;
  int progressPartWidth_ = 0;
  std::array<int, 2> parts_ = {};
  RECT progressRect_ = {};
  bool simple_ = false;
  bool partToggle_ = false;
};

}  // namespace drafthold
