// ExplorerView: the explorer pane as its container, the main window, sees it.
// A pane shows and navigates one folder; the main window drives its whole work
// from the pane's NavigateComplete event and uses nothing else of the pane
// than what is declared here.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace drafthold {

class ExplorerView {
 public:
  // Raised after each completed navigation and when the pane is first shown.
  // `path` is the folder's file-system path, or the display name again for a
  // virtual folder or a location without a path ("Desktop" stands for the
  // desktop, whose path is then in LastNavigatedUrl()). Raised once the pane
  // has moved its tree and ended its own part of the navigation: the handler
  // may navigate, pump messages or let go of the pane. It should return
  // soon; work that takes a while belongs in a posted message.
  using NavigateCompleteHandler =
      std::function<void(const std::wstring& displayName, const std::wstring& path)>;

  // The list modes of the shell folder view that View() takes.
  static constexpr std::uint32_t kViewIcon = 0, kViewReport = 1, kViewSmallIcon = 2, kViewList = 3;

  virtual ~ExplorerView() = default;

  // The pane's own child window, which the container places and shows.
  virtual HWND Window() const = 0;

  // Reloads the pane and shows its current location again, which may raise
  // NavigateComplete.
  virtual void Refresh() = 0;

  // Shows a folder: a file system path or a shell parsing name (a virtual
  // folder's "::{...}"). Raises NavigateComplete once it is shown; a folder
  // that cannot be shown leaves the pane where it was.
  virtual void Navigate(const std::wstring& pathOrParsingName) = 0;

  // The shown folder as Navigate takes it: its path, or its parsing name
  // when it has none; empty before the first navigation.
  virtual std::wstring Location() const = 0;

  // The tree's share of the pane's width, in percent.
  virtual std::uint8_t SplitPercent() const = 0;

  // Ends a drag of the pane's splitter bar that is under way; nothing otherwise.
  virtual void CancelSplit() = 0;

  // The container's window is now shown at `dpi`: the pane sizes what it
  // measures in pixels (its splitter bar, the least widths of its two sides,
  // its status bar's progress part) for it and lays itself out again, the
  // bar at the same percentage. The container calls it from its own
  // WM_DPICHANGED, which goes to top-level windows only.
  virtual void SetDpi(int dpi) = 0;

  // The icons of the current folder. The pane keeps them; the container may
  // use them as long as the pane lives.
  virtual HICON SmallIcon() const = 0;
  virtual HICON LargeIcon() const = 0;

  // The shell's version number (5 and up for every shell this program runs on).
  virtual float ShellVersion() const = 0;

  // The shell folder view's list mode, kViewIcon..kViewList; other values are
  // ignored.
  virtual std::uint32_t View() const = 0;
  virtual void SetView(std::uint32_t view) = 0;
};

// The design-time settings that the container gives each pane it creates.
struct ExplorerViewSettings {
  std::uint8_t splitPercent = 35;
  std::uint32_t view = ExplorerView::kViewList;
};

// What the container lends each pane it creates: the one way a pane reaches
// its container. All of it is in place before the pane can raise anything: a
// pane navigates while it is being made.
struct ExplorerViewHost {
  ExplorerView::NavigateCompleteHandler navigateComplete;
  // Selects the container's thumbnail of a folder view item, by its text.
  std::function<void(const std::wstring& item)> showDwgThumbnail;
  // Called after each write of one of the pane's properties, with its name.
  std::function<void(const std::wstring& name)> propertyChanged;
  // The container's ambient user-mode flag: true when the program runs, false
  // while a form is being designed; none when it cannot be read, which counts
  // as user mode.
  std::optional<bool> userMode = true;
};

// Creates a pane as a hidden child of `parent`. Panes are shared: the
// container holds one reference, and a hook or event of the pane that runs a
// nested message loop holds another (the subclassing registry hands those
// out), so a pane that the container lets go of inside that loop stays in
// memory until the hook has returned. The container ends a pane by
// destroying its window (with its own, or alone) and then letting go.
using ExplorerViewFactory = std::function<std::shared_ptr<ExplorerView>(
    HWND parent, const ExplorerViewSettings& settings, ExplorerViewHost host)>;

// The URL (for a folder, its path) of the last navigation that any pane
// completed; empty until one completed. Its one writer is the pane, just
// before it raises NavigateComplete for that navigation; the main window
// reads it inside the handler to learn the desktop's path. Tests that stand
// in for a pane write it too.
std::wstring& LastNavigatedUrl();

}  // namespace drafthold
