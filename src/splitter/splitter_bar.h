// SplitterBar: the borderless bar window between the two panes of a split
// (the explorer pane's Frame1). It paints itself in one colour, shows the
// pointer it is given, keeps the mouse capture from a button press to its
// release, and reports its mouse events to its owner in twips relative to
// its own left edge, as a hosted control reports them. The owner forwards
// them to CVSplitterWnd, which moves the bar.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "shell_support/handles.h"

namespace drafthold {

// The screen's horizontal twips per pixel (15 at 96 dots per inch), by which
// the bar reports positions and the splitter reads them back.
double ScreenTwipsPerPixel();

class SplitterBar {
 public:
  // Mouse buttons as the events report them: one bit per button.
  static constexpr int kLeftButton = 1, kRightButton = 2, kMiddleButton = 4;

  // `button`: the button pressed or released; for a move, the buttons held.
  // `x`, `y`: the pointer relative to the bar's top-left corner, in twips
  // (negative left of the bar while the capture holds).
  using MouseHandler = std::function<void(int button, double x, double y)>;

  SplitterBar();
  ~SplitterBar();
  SplitterBar(const SplitterBar&) = delete;
  SplitterBar& operator=(const SplitterBar&) = delete;

  // Creates the bar as a visible child of `parent` at `rect` (client pixels).
  bool Create(HWND parent, const RECT& rect = {});

  // The bar's window; null before Create and once the window is destroyed
  // (with its parent, say).
  HWND hwnd() const noexcept { return window_.get(); }

  // The bar's left edge in its parent's client pixels; 0 without a window.
  double LeftPixels() const;

  bool Visible() const;
  void SetVisible(bool visible);

  // The colour the bar is painted in.
  void SetBackColor(COLORREF color);
  // The pointer shown over the bar; none gives the arrow.
  void SetCursor(HCURSOR cursor);
  // Raises the bar above its siblings.
  void BringToTop();

  MouseHandler MouseDown;
  MouseHandler MouseMove;
  MouseHandler MouseUp;
  // The bar lost the mouse capture before the button was released (another
  // window took it, or the system cancelled the drag mode). A split under way
  // should be cancelled, or its ghost bar would stay on the screen.
  std::function<void()> CaptureLost;

 private:
  LRESULT Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  bool RaiseMouse(const MouseHandler& handler, int button, LPARAM lParam);

  UniqueHwnd window_;
  UniqueBrush brush_;
  HCURSOR cursor_ = nullptr;
  bool pressed_ = false;  // a button press holds the capture
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace drafthold
