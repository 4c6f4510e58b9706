// CVSplitterWnd divides the client area of one parent window into two
// side-by-side panes with a vertical bar between them, and moves the bar
// with the mouse. It knows the panes only by their windows and moves them
// itself; the bar is a SplitterBar whose mouse events the owner forwards:
//
//   splitter.SetControls(parent, leftPane, rightPane, &bar);
//   splitter.SetPercent(35);
//   splitter.SetTrackSplit(true);
//   splitter.SetHeightOffset(statusBarHeight);
//   // on every resize of the parent:
//   splitter.AdjustSplitterPosition(true);
//   // bar events:
//   bar.MouseDown: if button is SplitterBar::kLeftButton, BeginSplit(x, y)
//   bar.MouseMove: if Splitting(), MoveSplitter(x, y)
//   bar.MouseUp:   if Splitting(), EndSplit(x, y, true)
//   bar.CaptureLost and the owner's cancel: if Splitting(), CancelSplit()
//
// Positions and sizes are pixels of the parent's client area; only the
// pointer positions of BeginSplit, MoveSplitter and EndSplit are twips
// relative to the bar's left edge, as the bar reports them.
//
// In live mode (TrackSplit true) the panes follow the pointer; otherwise an
// inverted ghost bar is drawn on the screen during the drag and the panes
// move on release.
#pragma once

#include <windows.h>

#include <cstdint>

#include "splitter/splitter_geometry.h"

namespace drafthold {

class SplitterBar;

class CVSplitterWnd {
 public:
  CVSplitterWnd() = default;
  // Releases the screen, erasing a ghost bar still drawn.
  ~CVSplitterWnd();
  CVSplitterWnd(const CVSplitterWnd&) = delete;
  CVSplitterWnd& operator=(const CVSplitterWnd&) = delete;

  // Binds the parent, the left and right panes and the bar, colours the bar
  // with the active window border's colour and the west-east sizing pointer,
  // raises it above its siblings and takes the system metrics at the
  // parent's DPI. It lays nothing out. `bar` may be null; if not, it must
  // outlive this object or be let go by ForgetControls first.
  void SetControls(HWND hwndParent, HWND hwndCtrl1, HWND hwndCtrl2, SplitterBar* bar);

  // The parent is now shown at `dpi`: takes the system metrics at it (the
  // bar's width unless one was set, the least pane width) and re-places bar
  // and panes at the bar's proportional place. Nothing without a parent.
  void SetDpi(int dpi);

  // Lets go of the parent, the panes and the bar, ending a drag under way
  // (its ghost bar erased): for an owner whose windows are being destroyed.
  // Nothing afterwards touches a window, so a handle that the system hands
  // out again to another window is never moved or painted. The settings and
  // the geometry stay; SetControls binds anew.
  void ForgetControls() noexcept;

  // The bar's place as a percentage of the parent's current client width;
  // 0 without a parent. Writing places the bar at that share of the width
  // (nothing without a parent). A share written while the parent is 0 wide
  // reads back as written and places the bar at the first resize that gives
  // the parent a width.
  std::uint8_t Percent() const;
  void SetPercent(std::uint8_t percent);

  // The bar's left edge, its width, the top of bar and panes, and the
  // height kept free below them, in pixels. Negative values, and a width of
  // 0, are ignored; the others re-place bar and panes.
  int Left() const noexcept { return geometry_.Left(); }
  void SetLeft(int x);
  std::uint8_t Width() const noexcept { return geometry_.Width(); }
  void SetWidth(std::uint8_t cx);
  int Top() const noexcept { return geometry_.Top(); }
  void SetTop(int y);
  int HeightOffset() const noexcept { return geometry_.HeightOffset(); }
  void SetHeightOffset(int cy);

  // Re-reads the parent's size and re-places bar and panes, keeping the bar
  // at its proportional place. `fUpdateCtrls` repaints each window at once.
  void AdjustSplitterPosition(bool fUpdateCtrls);

  // A drag of the bar is under way.
  bool Splitting() const noexcept { return screenDc_ != nullptr; }

  bool TrackSplit() const noexcept { return geometry_.TrackSplit(); }
  void SetTrackSplit(bool fTrackSplit) noexcept { geometry_.SetTrackSplit(fTrackSplit); }

  // The drag, with the pointer in twips relative to the bar (y is not used).
  void BeginSplit(double x, double y);
  void MoveSplitter(double x, double y);
  void EndSplit(double x, double y, bool fUpdateCtrls);
  // Ends a drag without keeping it: in live mode the bar goes back to where
  // the press put it, in ghost mode the ghost bar is erased.
  void CancelSplit();

  // For tests and the owner's layout: the arithmetic's state.
  const SplitterGeometry& Geometry() const noexcept { return geometry_; }

 private:
  void TakeMetrics(int dpi);
  int ParentClientWidth() const;
  double BarLeft() const;
  int PointerX(double twipsX) const;
  void LayoutPanes(bool fUpdateCtrls);
  // The ghost bar is inverted on the screen at the geometry's place and
  // remembered there in screen pixels, so that it is erased where it was
  // drawn whatever happened to the parent since.
  void ShowGhost();
  void HideGhost() noexcept;
  void ReleaseScreen() noexcept;

  SplitterGeometry geometry_;
  HDC screenDc_ = nullptr;  // held from BeginSplit to EndSplit or CancelSplit
  RECT ghost_ = {};         // screen pixels
  bool ghostShown_ = false;
  HWND hwndParent_ = nullptr;
  HWND hwndCtrl1_ = nullptr;
  HWND hwndCtrl2_ = nullptr;
  SplitterBar* bar_ = nullptr;
};

}  // namespace drafthold
