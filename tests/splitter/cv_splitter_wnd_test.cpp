// The splitter with real windows under Wine: a shown parent with two panes
// and the bar, driven by the bar's own mouse messages.
#include "splitter/cv_splitter_wnd.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "shell_support/handles.h"
#include "shell_support/window_binding.h"
#include "splitter/splitter_bar.h"
#include "support/test_support.h"

namespace drafthold {
namespace {

using test::PumpMessages;
using test::PumpUntil;

// Not white: Wine paints the active window border, the bar's colour, white.
constexpr COLORREF kParentColor = RGB(0, 128, 128);
constexpr int kParentWidth = 800, kParentHeight = 300;

// Each WM_WINDOWPOSCHANGED that moved or sized a window of this thread, in
// the order the windows got them.
std::vector<HWND> g_moves;
LRESULT CALLBACK RecordMoves(int code, WPARAM wParam, LPARAM lParam) {
  const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && call->message == WM_WINDOWPOSCHANGED) {
    const auto* pos = reinterpret_cast<const WINDOWPOS*>(call->lParam);
    if ((pos->flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) g_moves.push_back(call->hwnd);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

HBRUSH Brush(COLORREF color) { return CreateSolidBrush(color); }

// A window's place in its parent's client pixels.
RECT PlaceOf(HWND hwnd) {
  RECT rect = {};
  GetWindowRect(hwnd, &rect);
  MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// A colour as a 32-bit DIB holds it: 0x00RRGGBB.
std::uint32_t DibPixel(COLORREF color) {
  return (static_cast<std::uint32_t>(GetRValue(color)) << 16) | (GetGValue(color) << 8) | GetBValue(color);
}

// The screen's pixels in `rect` (screen coordinates), row by row, as DibPixel
// gives colours.
std::vector<std::uint32_t> Snapshot(const RECT& rect) {
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  WindowDc screen(nullptr);
  UniqueMemoryDc memory(CreateCompatibleDC(screen.get()));
  BITMAPINFO info = {};
  info.bmiHeader = {sizeof info.bmiHeader, width, -height, 1, 32, BI_RGB};
  void* bits = nullptr;
  UniqueBitmap bitmap(CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  std::vector<std::uint32_t> pixels(static_cast<size_t>(width) * height);
  if (!bitmap) return pixels;
  {
    SelectInDc select(memory.get(), bitmap.get());
    BitBlt(memory.get(), 0, 0, width, height, screen.get(), rect.left, rect.top, SRCCOPY);
  }
  GdiFlush();
  const auto* source = static_cast<const std::uint32_t*>(bits);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = source[i] & 0xFFFFFFu;
  return pixels;
}

class SplitterWindows : public testing::Test {
 protected:
  void SetUp() override {
    static const bool registered =
        RegisterWindowClass(L"DraftholdSplitterTestParent", DefWindowProcW, Brush(kParentColor)) &&
        RegisterWindowClass(L"DraftholdSplitterTestLeft", DefWindowProcW, Brush(RGB(200, 40, 40))) &&
        RegisterWindowClass(L"DraftholdSplitterTestRight", DefWindowProcW, Brush(RGB(40, 40, 200)));
    ASSERT_TRUE(registered);
    // Topmost and away from the corner where other programs' windows open:
    // the ghost bar is read back from the screen. Only the ghost's tests
    // show it (under Wine without a window manager, showing and destroying a
    // top-level window waits for the X server's answer).
    parent_.reset(CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"DraftholdSplitterTestParent", L"",
                                  WS_POPUP | WS_CLIPCHILDREN, 400, 600, kParentWidth, kParentHeight, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr));
    ASSERT_NE(parent_, nullptr);
    // The left pane has the sunken edge under which the bar reaches.
    left_.reset(CreateWindowExW(WS_EX_CLIENTEDGE, L"DraftholdSplitterTestLeft", L"",
                                WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0, 10, 10, parent_.get(), nullptr,
                                GetModuleHandleW(nullptr), nullptr));
    right_.reset(CreateWindowExW(0, L"DraftholdSplitterTestRight", L"", WS_CHILD | WS_VISIBLE, 20, 0, 10, 10,
                                 parent_.get(), nullptr, GetModuleHandleW(nullptr), nullptr));
    ASSERT_TRUE(bar_.Create(parent_.get(), {12, 0, 15, 10}));
    hook_ = SetWindowsHookExW(WH_CALLWNDPROC, RecordMoves, nullptr, GetCurrentThreadId());
    // The owner's part, as the explorer pane plays it.
    bar_.MouseDown = [this](int button, double x, double y) {
      if (button == SplitterBar::kLeftButton) splitter_.BeginSplit(x, y);
    };
    bar_.MouseMove = [this](int, double x, double y) {
      if (splitter_.Splitting()) splitter_.MoveSplitter(x, y);
    };
    bar_.MouseUp = [this](int, double x, double y) {
      if (splitter_.Splitting()) splitter_.EndSplit(x, y, true);
    };
    bar_.CaptureLost = [this] {
      if (splitter_.Splitting()) splitter_.CancelSplit();
    };
    PumpMessages();
  }
  void TearDown() override {
    if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
    g_moves.clear();
  }

  void Bind(bool withBar = true) {
    splitter_.SetControls(parent_.get(), left_.get(), right_.get(), withBar ? &bar_ : nullptr);
  }

  // A mouse message to the bar at `x` pixels from its left edge. The
  // pointer is put there too, so that a move Wine synthesises from the real
  // pointer agrees with the message.
  void Mouse(UINT message, int x, WPARAM keys = 0) {
    POINT point = {x, 5};
    ClientToScreen(bar_.hwnd(), &point);
    SetCursorPos(point.x, point.y);
    SendMessageW(bar_.hwnd(), message, keys, MAKELPARAM(x, 5));
  }

  // Where the three windows must stand for the bar at `left`.
  void ExpectLayout(int left, int width = kParentWidth, int height = kParentHeight) {
    const SplitterGeometry& g = splitter_.Geometry();
    const int o = g.BorderOverlap(), w = g.Width();
    EXPECT_EQ(splitter_.Left(), left);
    const RECT leftPane = PlaceOf(left_.get()), bar = PlaceOf(bar_.hwnd()), rightPane = PlaceOf(right_.get());
    EXPECT_EQ(leftPane.left, 0);
    EXPECT_EQ(leftPane.right, left + o);
    EXPECT_EQ(leftPane.bottom, height);
    EXPECT_EQ(bar.left, left);
    EXPECT_EQ(bar.right, left + w);
    EXPECT_EQ(rightPane.left, left + w - o);
    EXPECT_EQ(rightPane.right, width);
    EXPECT_EQ(rightPane.bottom, height);
  }

  UniqueHwnd parent_, left_, right_;
  SplitterBar bar_;
  CVSplitterWnd splitter_;
  HHOOK hook_ = nullptr;
};

TEST_F(SplitterWindows, BindingLaysNothingOutAndPercentPlacesThePanesWhichKeepTheirShare) {
  Bind();
  EXPECT_EQ(PlaceOf(left_.get()).right, 10);                   // not laid out yet
  EXPECT_EQ(GetWindow(parent_.get(), GW_CHILD), bar_.hwnd());  // raised above the panes
  EXPECT_EQ(splitter_.Geometry().BorderOverlap(), GetSystemMetrics(SM_CXBORDER));
  EXPECT_EQ(splitter_.Width(), GetSystemMetrics(SM_CXFRAME) - GetSystemMetrics(SM_CXBORDER));
  SendMessageW(bar_.hwnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(bar_.hwnd()),
               MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_SIZEWE));

  splitter_.SetPercent(35);
  ExpectLayout(280);
  EXPECT_EQ(splitter_.Percent(), 35);

  SetWindowPos(parent_.get(), nullptr, 0, 0, 1000, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  splitter_.AdjustSplitterPosition(true);
  ExpectLayout(350, 1000, 200);
  EXPECT_EQ(splitter_.Percent(), 35);

  // The status bar's room at the bottom.
  splitter_.SetHeightOffset(22);
  ExpectLayout(350, 1000, 178);
}

TEST_F(SplitterWindows, ThePaneThatShrinksMovesFirst) {
  Bind();
  splitter_.SetPercent(35);
  const HWND left = left_.get(), bar = bar_.hwnd(), right = right_.get();

  g_moves.clear();
  splitter_.SetLeft(200);
  EXPECT_EQ(g_moves, (std::vector<HWND>{left, bar, right}));

  g_moves.clear();
  splitter_.SetLeft(400);
  EXPECT_EQ(g_moves, (std::vector<HWND>{right, bar, left}));
  ExpectLayout(400);
}

TEST_F(SplitterWindows, WithoutABarOnlyTheFirstPaneMoves) {
  Bind(false);
  g_moves.clear();
  splitter_.SetPercent(35);  // moves right from 0: the right pane first
  EXPECT_EQ(g_moves, (std::vector<HWND>{right_.get()}));
  EXPECT_EQ(PlaceOf(left_.get()).right, 10);
  EXPECT_EQ(splitter_.Geometry().LastLayoutLeft(), 280);
}

TEST_F(SplitterWindows, LiveDragFollowsThePointerAndKeepsItsShareOnResize) {
  Bind();
  splitter_.SetPercent(35);
  splitter_.SetTrackSplit(true);

  Mouse(WM_LBUTTONDOWN, 1, MK_LBUTTON);
  EXPECT_TRUE(splitter_.Splitting());
  EXPECT_EQ(GetCapture(), bar_.hwnd());
  EXPECT_EQ(PlaceOf(bar_.hwnd()).left, 280);  // a press moves nothing

  Mouse(WM_MOUSEMOVE, -80, MK_LBUTTON);
  ExpectLayout(200);
  Mouse(WM_MOUSEMOVE, 50, MK_LBUTTON);  // relative to the bar where it now is
  ExpectLayout(250);
  Mouse(WM_MOUSEMOVE, 900, MK_LBUTTON);  // clamped to the right bound
  ExpectLayout(kParentWidth - splitter_.Width() - splitter_.Geometry().MinPaneWidth());
  Mouse(WM_MOUSEMOVE, 250 - PlaceOf(bar_.hwnd()).left, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, 0);
  EXPECT_FALSE(splitter_.Splitting());
  EXPECT_EQ(GetCapture(), nullptr);
  ExpectLayout(250);

  // The share is the release point over the width when the drag began.
  SetWindowPos(parent_.get(), nullptr, 0, 0, 1000, kParentHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  splitter_.AdjustSplitterPosition(true);
  ExpectLayout(312, 1000);  // 312.5 rounds to even
}

TEST_F(SplitterWindows, AReleaseWithoutMovementPutsTheBarAtThePointer) {
  Bind();
  splitter_.SetPercent(35);
  splitter_.SetTrackSplit(true);
  Mouse(WM_LBUTTONDOWN, 2, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, 2);
  ExpectLayout(282);
  // Other buttons do not drag.
  Mouse(WM_RBUTTONDOWN, -100, MK_RBUTTON);
  Mouse(WM_RBUTTONUP, -100);
  EXPECT_FALSE(splitter_.Splitting());
  ExpectLayout(282);
}

TEST_F(SplitterWindows, CancelAndALostCaptureReturnTheBarToThePressPoint) {
  Bind();
  splitter_.SetPercent(35);
  splitter_.SetTrackSplit(true);

  Mouse(WM_LBUTTONDOWN, 1, MK_LBUTTON);
  Mouse(WM_MOUSEMOVE, -100, MK_LBUTTON);  // from the bar, still at 280
  ExpectLayout(180);
  splitter_.CancelSplit();
  EXPECT_FALSE(splitter_.Splitting());
  EXPECT_EQ(GetCapture(), nullptr);
  ExpectLayout(281);        // the press point, not where the bar stood before it
  splitter_.CancelSplit();  // nothing under way: nothing happens
  ExpectLayout(281);

  // Another window takes the capture in the middle of a drag.
  Mouse(WM_LBUTTONDOWN, 0, MK_LBUTTON);
  Mouse(WM_MOUSEMOVE, 100, MK_LBUTTON);
  ExpectLayout(381);
  SetCapture(parent_.get());
  EXPECT_FALSE(splitter_.Splitting());
  ExpectLayout(281);
  ReleaseCapture();
}

TEST_F(SplitterWindows, NoParentMovesNothingButStoresTheWrites) {
  splitter_.SetControls(nullptr, left_.get(), right_.get(), &bar_);
  splitter_.SetPercent(50);
  splitter_.AdjustSplitterPosition(true);
  EXPECT_EQ(splitter_.Percent(), 0);
  splitter_.SetLeft(120);
  splitter_.SetTop(4);
  splitter_.SetHeightOffset(20);
  EXPECT_EQ(splitter_.Left(), 120);
  EXPECT_EQ(splitter_.Top(), 4);
  EXPECT_EQ(splitter_.HeightOffset(), 20);
  EXPECT_EQ(PlaceOf(left_.get()).right, 10);
}

TEST_F(SplitterWindows, APercentWrittenWhileTheParentHasNoWidthPlacesTheBarOnTheFirstResize) {
  // A pane is made without a size and given its percentage at once.
  SetWindowPos(parent_.get(), nullptr, 0, 0, 0, kParentHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT client = {};
  GetClientRect(parent_.get(), &client);
  ASSERT_EQ(client.right, 0);
  Bind();
  splitter_.SetPercent(50);
  EXPECT_EQ(splitter_.Percent(), 50);
  splitter_.AdjustSplitterPosition(true);
  EXPECT_EQ(splitter_.Percent(), 50);
  EXPECT_EQ(PlaceOf(bar_.hwnd()).left, 12);  // nothing placed by no width

  SetWindowPos(parent_.get(), nullptr, 0, 0, 600, kParentHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  splitter_.AdjustSplitterPosition(true);
  ExpectLayout(300, 600);
  EXPECT_EQ(splitter_.Percent(), 50);
  SetWindowPos(parent_.get(), nullptr, 0, 0, 900, kParentHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  splitter_.AdjustSplitterPosition(true);
  ExpectLayout(450, 900);
}

TEST_F(SplitterWindows, OnceItsWindowsAreDestroyedAndForgottenNothingIsTouched) {
  Bind();
  splitter_.SetPercent(35);
  splitter_.BeginSplit(0, 0);  // a drag under way, its ghost on the screen
  ASSERT_TRUE(splitter_.Splitting());
  // The parent takes the panes and the bar with it.
  left_.release();
  right_.release();
  parent_.reset();
  EXPECT_EQ(bar_.hwnd(), nullptr);
  EXPECT_FALSE(bar_.Visible());
  splitter_.ForgetControls();
  EXPECT_FALSE(splitter_.Splitting());

  // New windows, which may be given the old handles.
  UniqueHwnd parent(CreateWindowExW(0, L"DraftholdSplitterTestParent", L"", WS_POPUP, 0, 0, kParentWidth,
                                    kParentHeight, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
  HWND children[3] = {};
  for (HWND& child : children)
    child = CreateWindowExW(0, L"DraftholdSplitterTestLeft", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                            parent.get(), nullptr, GetModuleHandleW(nullptr), nullptr);
  g_moves.clear();
  splitter_.SetPercent(50);
  splitter_.AdjustSplitterPosition(true);
  splitter_.SetLeft(100);
  splitter_.CancelSplit();
  splitter_.BeginSplit(0, 0);
  EXPECT_FALSE(splitter_.Splitting());
  splitter_.MoveSplitter(100, 0);
  splitter_.EndSplit(100, 0, true);
  EXPECT_TRUE(g_moves.empty());
  EXPECT_EQ(splitter_.Percent(), 0);
  for (HWND child : children) EXPECT_EQ(PlaceOf(child).right, 10);
}

// The ghost bar: inverted on the screen while the drag runs, and gone after
// the drag ends or is cancelled.
class GhostDrag : public SplitterWindows {
 protected:
  void SetUp() override {
    SplitterWindows::SetUp();
    ShowWindow(parent_.get(), SW_SHOWNOACTIVATE);
    // Nothing under the ghost but the parent's own colour, so that what the
    // screen should show is known everywhere.
    ShowWindow(left_.get(), SW_HIDE);
    ShowWindow(right_.get(), SW_HIDE);
    Bind();
    splitter_.SetPercent(50);
    ASSERT_TRUE(PumpUntil([this] { return Settled(); }));
  }

  RECT ScreenRect() const {
    RECT rect;
    GetWindowRect(parent_.get(), &rect);
    return rect;
  }
  // The screen shows the parent's colour with the bar in its own at Left.
  bool Settled() const {
    const auto pixels = Snapshot(ScreenRect());
    const RECT bar = PlaceOf(bar_.hwnd());
    const std::uint32_t parent = DibPixel(kParentColor), barColor = DibPixel(GetSysColor(COLOR_ACTIVEBORDER));
    for (int y = 0; y < kParentHeight; ++y)
      for (int x = 0; x < kParentWidth; ++x) {
        const std::uint32_t pixel = pixels[static_cast<size_t>(y) * kParentWidth + x];
        const bool onBar = x >= bar.left && x < bar.right;
        if (pixel != (onBar ? barColor : parent)) return false;
      }
    return true;
  }
  // Columns of the parent whose pixels the screen shows inverted against
  // `before`, on the middle row.
  std::vector<int> InvertedColumns(const std::vector<std::uint32_t>& before) const {
    const auto pixels = Snapshot(ScreenRect());
    std::vector<int> columns;
    for (int x = 0; x < kParentWidth; ++x) {
      const size_t i = static_cast<size_t>(kParentHeight / 2) * kParentWidth + x;
      if (pixels[i] == (~before[i] & 0xFFFFFFu)) columns.push_back(x);
    }
    return columns;
  }
  std::vector<int> Columns(int from, int count) const {
    std::vector<int> columns;
    for (int x = from; x < from + count; ++x) columns.push_back(x);
    return columns;
  }
};

TEST_F(GhostDrag, TheGhostFollowsThePointerAndTheBarMovesOnRelease) {
  const int w = splitter_.Width();
  const auto before = Snapshot(ScreenRect());
  Mouse(WM_LBUTTONDOWN, 1, MK_LBUTTON);
  EXPECT_TRUE(splitter_.Splitting());
  EXPECT_EQ(InvertedColumns(before), Columns(401, w));
  Mouse(WM_MOUSEMOVE, -200, MK_LBUTTON);  // the bar has not moved: 400 - 200
  EXPECT_EQ(InvertedColumns(before), Columns(200, w));
  EXPECT_EQ(PlaceOf(bar_.hwnd()).left, 400);
  Mouse(WM_LBUTTONUP, -150);
  EXPECT_FALSE(splitter_.Splitting());
  EXPECT_TRUE(PumpUntil([this] { return Settled(); }));
  EXPECT_EQ(splitter_.Left(), 250);
  EXPECT_EQ(PlaceOf(bar_.hwnd()).left, 250);
}

TEST_F(GhostDrag, ACancelLeavesTheScreenAsItWas) {
  const auto before = Snapshot(ScreenRect());
  Mouse(WM_LBUTTONDOWN, 1, MK_LBUTTON);
  Mouse(WM_MOUSEMOVE, 120, MK_LBUTTON);
  EXPECT_EQ(InvertedColumns(before), Columns(520, splitter_.Width()));
  splitter_.CancelSplit();
  EXPECT_FALSE(splitter_.Splitting());
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_TRUE(Snapshot(ScreenRect()) == before);
  EXPECT_EQ(PlaceOf(bar_.hwnd()).left, 400);
}

// Wine redraws a window's whole surface when any part of it is painted, which
// would wipe a ghost left behind by the end of a drag that moves windows. A
// splitter with no windows to move shows what the drag alone leaves.
TEST_F(GhostDrag, AnEndOrTheSplittersEndMidDragErasesTheGhost) {
  const auto before = Snapshot(ScreenRect());
  const double perPixel = ScreenTwipsPerPixel();
  {
    CVSplitterWnd other;
    other.SetControls(parent_.get(), nullptr, nullptr, nullptr);
    other.SetPercent(25);
    // Without a bar the pointer counts from x 0.
    other.BeginSplit(100 * perPixel, 0);
    other.MoveSplitter(150 * perPixel, 0);
    EXPECT_EQ(InvertedColumns(before), Columns(150, other.Width()));
    other.EndSplit(170 * perPixel, 0, true);
    EXPECT_FALSE(other.Splitting());
    EXPECT_EQ(other.Left(), 170);
    EXPECT_TRUE(Snapshot(ScreenRect()) == before);

    other.BeginSplit(300 * perPixel, 0);
    EXPECT_EQ(InvertedColumns(before), Columns(300, other.Width()));
  }
  EXPECT_TRUE(Snapshot(ScreenRect()) == before);
}

}  // namespace
}  // namespace drafthold
