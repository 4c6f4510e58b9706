#include "splitter/splitter_bar.h"

#include <windowsx.h>

#include "shell_support/window_binding.h"
#include "splitter/splitter_geometry.h"

namespace drafthold {

namespace {

constexpr wchar_t kClassName[] = L"DraftholdSplitterBar";

}  // namespace

double ScreenTwipsPerPixel() {
  WindowDc screen(nullptr);
  return TwipsPerPixel(screen ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 96);
}

SplitterBar::SplitterBar() = default;

SplitterBar::~SplitterBar() {
  // The window may still get messages while it is destroyed (a lost
  // capture); they must find no object.
  if (window_) SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
}

bool SplitterBar::Create(HWND parent, const RECT& rect) {
  static const bool registered =
      RegisterWindowClass(kClassName, WindowProcedure<SplitterBar, &SplitterBar::Handle>);
  if (!registered || window_) return false;
  window_.reset(CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, rect.left,
                                rect.top, rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                                GetModuleHandleW(nullptr), this));
  return window_ != nullptr;
}

double SplitterBar::LeftPixels() const {
  if (!window_) return 0.0;
  RECT rect;
  if (!GetWindowRect(window_.get(), &rect)) return 0.0;
  POINT corner = {rect.left, rect.top};
  HWND parent = GetParent(window_.get());
  if (parent != nullptr) ScreenToClient(parent, &corner);
  return corner.x;
}

bool SplitterBar::Visible() const { return window_ && IsWindowVisible(window_.get()); }

void SplitterBar::SetVisible(bool visible) {
  if (window_) ShowWindow(window_.get(), visible ? SW_SHOWNA : SW_HIDE);
}

void SplitterBar::SetBackColor(COLORREF color) {
  brush_.reset(CreateSolidBrush(color));
  if (window_) InvalidateRect(window_.get(), nullptr, TRUE);
}

void SplitterBar::SetCursor(HCURSOR cursor) { cursor_ = cursor; }

void SplitterBar::BringToTop() {
  if (window_) SetWindowPos(window_.get(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

bool SplitterBar::RaiseMouse(const MouseHandler& handler, int button, LPARAM lParam) {
  if (!handler) return true;
  // Copied: the handler may replace itself or end this bar.
  const MouseHandler run = handler;
  const double perPixel = ScreenTwipsPerPixel();
  std::weak_ptr<int> alive = life_;
  run(button, GET_X_LPARAM(lParam) * perPixel, GET_Y_LPARAM(lParam) * perPixel);
  return !alive.expired();
}

LRESULT SplitterBar::Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCDESTROY:
      // Destroyed with its parent: the handle is let go, never destroyed
      // again or touched later under another window's name.
      window_.release();
      pressed_ = false;
      break;
    case WM_ERASEBKGND: {
      RECT client;
      GetClientRect(hwnd, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client,
               brush_ ? brush_.get() : GetSysColorBrush(COLOR_ACTIVEBORDER));
      return 1;
    }
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT) {
        ::SetCursor(cursor_ != nullptr ? cursor_ : LoadCursorW(nullptr, IDC_ARROW));
        return TRUE;
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      // The capture keeps the moves and the release coming to the bar
      // wherever the pointer goes, as the drag needs.
      if (!pressed_) {
        pressed_ = true;
        SetCapture(hwnd);
      }
      const int button = message == WM_LBUTTONDOWN   ? kLeftButton
                         : message == WM_RBUTTONDOWN ? kRightButton
                                                     : kMiddleButton;
      RaiseMouse(MouseDown, button, lParam);
      return 0;
    }
    case WM_MOUSEMOVE: {
      const int held = ((wParam & MK_LBUTTON) ? kLeftButton : 0) |
                       ((wParam & MK_RBUTTON) ? kRightButton : 0) |
                       ((wParam & MK_MBUTTON) ? kMiddleButton : 0);
      RaiseMouse(MouseMove, held, lParam);
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      const int button = message == WM_LBUTTONUP   ? kLeftButton
                         : message == WM_RBUTTONUP ? kRightButton
                                                   : kMiddleButton;
      // The capture is given up after the event, so that the drag has ended
      // before the loss of the capture is reported.
      if (!RaiseMouse(MouseUp, button, lParam)) return 0;
      const WPARAM stillHeld = wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON);
      if (pressed_ && stillHeld == 0) {
        pressed_ = false;
        if (GetCapture() == hwnd) ReleaseCapture();
      }
      return 0;
    }
    case WM_CAPTURECHANGED:
      if (pressed_) {
        pressed_ = false;
        if (CaptureLost) {
          const auto run = CaptureLost;
          run();
        }
      }
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace drafthold
