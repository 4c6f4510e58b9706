/*
 * Shows one drawing's preview picture in a single owned popup window that each Show reuses. Show
 * registers the window class once, stores the picture, creates the window if there is none, takes
 * the owner's DPI, fits the picture into nine tenths of the owner monitor's work area with a
 * DPI-scaled minimum client size, and centres the window there. Handle passes keys to closing or
 * to onStep, a DPI change to OnDpiChanged and painting to Paint, which stretches the bitmap to
 * shown_ or draws a line of text. placing_ tells OnDpiChanged whether Show's own SetWindowPos is
 * running, so the size Show computed is kept.
 */
#include "secondary_windows/preview_window.h"

#include <algorithm>

#include "shell_support/dpi.h"
#include "shell_support/window_binding.h"

namespace drafthold {

namespace {

constexpr wchar_t kPreviewClass[] = L"DraftholdPreview";
constexpr int kMinimumWidth = 320, kMinimumHeight = 200;
constexpr wchar_t kNoPreview[] = L"This drawing holds no preview picture.";
constexpr wchar_t kReading[] = L"Reading\u2026";

// `picture` scaled down to fit `room` with its proportions kept; never up.
SIZE FitInto(SIZE picture, SIZE room) {
  // A picture without area shows nothing; a picture that already fits keeps its size. Example:
  // 2000x1000 into 1000x800 gives a scale of min(0.5, 0.8) = 0.5, so 1000x500.
  if (picture.cx <= 0 || picture.cy <= 0) return {0, 0};
  if (picture.cx <= room.cx && picture.cy <= room.cy) return picture;
  const double scale =
      std::min(static_cast<double>(room.cx) / picture.cx, static_cast<double>(room.cy) / picture.cy);
  // The floor of 1 keeps very thin pictures visible: 4000x2 into a width of 1000 scales to
  // 1000x0.5, which becomes 1000x1.
  return {std::max(1L, static_cast<LONG>(picture.cx * scale)),
          std::max(1L, static_cast<LONG>(picture.cy * scale))};
}

}  // namespace

// The window is destroyed while the object it reports to still exists.
PreviewWindow::~PreviewWindow() { Close(); }

void PreviewWindow::Close() {
  // DestroyWindow ends in WM_NCDESTROY, where Handle clears hwnd_.
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  picture_.reset();
}

void PreviewWindow::Show(HWND owner, const std::wstring& title, std::optional<DrawingPicture> picture,
                         bool reading) {
  // The static registers the class on the first Show only. If that fails, every later Show returns
  // at once.
  static const bool registered = RegisterWindowClass(
      kPreviewClass, WindowProcedure<PreviewWindow, &PreviewWindow::Handle>, GetSysColorBrush(COLOR_WINDOW));
  if (!registered) return;
  picture_ = std::move(picture);
  // A picture that is given wins over `reading`.
  reading_ = reading && !picture_;
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  if (hwnd_ == nullptr) {
    CreateWindowExW(WS_EX_DLGMODALFRAME, kPreviewClass, L"", style, 0, 0, kMinimumWidth, kMinimumHeight,
                    owner, nullptr, GetModuleHandleW(nullptr), this);
    // Handle sets hwnd_ during WM_NCCREATE, so a null hwnd_ here means creation failed.
    if (hwnd_ == nullptr) return;
  }
  SetWindowTextW(hwnd_, title.c_str());
  // It opens on the main window's monitor, at that monitor's DPI.
  SetDpi(WindowDpi(owner != nullptr ? owner : hwnd_));
  // As large as the picture is stored, within the work area of the screen
  // the main window is on.
  MONITORINFO monitor = {sizeof monitor};
  GetMonitorInfoW(MonitorFromWindow(owner != nullptr ? owner : hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT work = monitor.rcWork;
  // Example: a 1920x1040 work area leaves room for 1728x936.
  const SIZE room = {(work.right - work.left) * 9 / 10, (work.bottom - work.top) * 9 / 10};
  RECT frame = {0, 0, 0, 0};
  // Adjusting an empty rectangle yields only the frame and caption, which are taken off the room
  // so that the client area holds the picture.
  AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
  const SIZE border = {frame.right - frame.left, frame.bottom - frame.top};
  shown_ = picture_ ? FitInto(picture_->size, {room.cx - border.cx, room.cy - border.cy}) : SIZE{0, 0};
  // The minimum applies to the client area and scales with DPI: 320 at 144 DPI is 480, before the
  // border is added.
  const int width = std::max(static_cast<int>(shown_.cx), MulDiv(kMinimumWidth, dpi_, 96)) + border.cx;
  const int height = std::max(static_cast<int>(shown_.cy), MulDiv(kMinimumHeight, dpi_, 96)) + border.cy;
  const int left = work.left + ((work.right - work.left) - width) / 2;
  const int top = work.top + ((work.bottom - work.top) - height) / 2;
  // Moved onto another monitor, the window hears of that monitor's DPI
  // inside this call, with a rectangle scaled from the one it had; the size
  // made here for the picture is the one to keep.
  placing_ = true;
  SetWindowPos(hwnd_, HWND_TOP, left, top, width, height, SWP_SHOWWINDOW);
  placing_ = false;
  InvalidateRect(hwnd_, nullptr, TRUE);
  SetFocus(hwnd_);
}

void PreviewWindow::SetDpi(int dpi) {
  // dpi_ starts at 0, so the first call always builds the font. Non-positive DPIs are ignored.
  if (dpi <= 0 || (dpi == dpi_ && font_)) return;
  dpi_ = dpi;
  LOGFONTW look = {};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof look, &look);
  font_ = FontAtDpi(look, dpi_);
}

void PreviewWindow::OnDpiChanged(int dpi, const RECT& suggested) {
  SetDpi(dpi);
  // Inside Show's SetWindowPos only the font follows the new DPI.
  if (placing_) return;
  SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  RECT client = {};
  GetClientRect(hwnd_, &client);
  // Here the picture is refitted to whatever client area the suggested rectangle gives, without
  // Show's minimum or work-area limit.
  if (picture_) shown_ = FitInto(picture_->size, {client.right, client.bottom});
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void PreviewWindow::Paint(HDC dc) const {
  RECT client = {};
  GetClientRect(hwnd_, &client);
  if (!picture_ || picture_->bitmap == nullptr) {
    SetBkMode(dc, TRANSPARENT);
    SelectInDc font(dc, font_ ? font_.get() : GetStockObject(DEFAULT_GUI_FONT));
    DrawTextW(dc, reading_ ? kReading : kNoPreview, -1, &client,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    return;
  }
  UniqueMemoryDc source(CreateCompatibleDC(dc));
  if (!source) return;
  SelectInDc select(source.get(), picture_->bitmap);
  // Centres the picture: a 300x200 picture in a 500x400 client area lands at 100,100.
  const int x = (client.right - shown_.cx) / 2, y = (client.bottom - shown_.cy) / 2;
  SetStretchBltMode(dc, HALFTONE);
  // GDI requires the brush origin to be reset after choosing HALFTONE.
  SetBrushOrgEx(dc, 0, 0, nullptr);
  StretchBlt(dc, x, y, shown_.cx, shown_.cy, source.get(), 0, 0, picture_->size.cx, picture_->size.cy,
             SRCCOPY);
}

LRESULT PreviewWindow::Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      hwnd_ = hwnd;
      break;
    case WM_NCDESTROY:
      hwnd_ = nullptr;
      break;
    case WM_GETDLGCODE:
      // Asks a dialog-style loop to leave Esc, Space and the arrow keys to this window.
      return DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
      switch (wParam) {
        case VK_ESCAPE:
        case VK_SPACE:
          DestroyWindow(hwnd);
          return 0;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
          if (onStep) {
            // The handler shows the next drawing in this same window.
            auto step = onStep;
            step(wParam == VK_LEFT || wParam == VK_UP ? -1 : 1);
          }
          return 0;
      }
      break;
    case WM_DPICHANGED:
      // The high word of wParam carries the new DPI, and lParam points to the suggested window
      // rectangle.
      OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      Paint(dc);
      EndPaint(hwnd, &paint);
      return 0;
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace drafthold
