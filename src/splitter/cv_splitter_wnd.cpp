#include "splitter/cv_splitter_wnd.h"

#include "shell_support/dpi.h"
#include "splitter/splitter_bar.h"

namespace drafthold {

namespace {

void Move(HWND hwnd, const PaneBox& box, bool update) {
  MoveWindow(hwnd, box.x, box.y, box.width, box.height, TRUE);
  if (update) UpdateWindow(hwnd);
}

// The least width of a window at `dpi`. Wine's GetSystemMetricsForDpi gives
// SM_CXMINTRACK at the system's DPI whatever DPI it is asked for (116 pixels
// at 96, 144 and 192 dpi), while it scales the frame; an answer that did not
// move with the DPI is scaled from the system's instead.
int MinTrackAt(int dpi) {
  const int atSystem = GetSystemMetrics(SM_CXMINTRACK), systemDpi = ScreenDpi();
  const int asked = SystemMetricAt(SM_CXMINTRACK, dpi);
  return dpi != systemDpi && asked == atSystem ? MulDiv(atSystem, dpi, systemDpi) : asked;
}

}  // namespace

CVSplitterWnd::~CVSplitterWnd() {
  // Ending with a drag under way: a ghost bar must not stay on the screen.
  ReleaseScreen();
}

void CVSplitterWnd::SetControls(HWND hwndParent, HWND hwndCtrl1, HWND hwndCtrl2, SplitterBar* bar) {
  hwndParent_ = hwndParent;
  hwndCtrl1_ = hwndCtrl1;
  hwndCtrl2_ = hwndCtrl2;
  bar_ = bar;
  if (bar_ != nullptr) {
    // Wine's default scheme makes the active border white, so between two
    // white panes the bar shows only by its pointer.
    bar_->SetBackColor(GetSysColor(COLOR_ACTIVEBORDER));
    bar_->SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
    bar_->BringToTop();
  }
  if (hwndParent_ != nullptr) TakeMetrics(WindowDpi(hwndParent_));
}

void CVSplitterWnd::TakeMetrics(int dpi) {
  const LONG_PTR style = hwndCtrl1_ != nullptr ? GetWindowLongPtrW(hwndCtrl1_, GWL_STYLE) : 0;
  const LONG_PTR exStyle = hwndCtrl1_ != nullptr ? GetWindowLongPtrW(hwndCtrl1_, GWL_EXSTYLE) : 0;
  geometry_.InitMetrics({SystemMetricAt(SM_CXFRAME, dpi), SystemMetricAt(SM_CXBORDER, dpi), MinTrackAt(dpi),
                         (style & WS_BORDER) != 0 && (exStyle & WS_EX_CLIENTEDGE) != 0});
}

void CVSplitterWnd::SetDpi(int dpi) {
  if (hwndParent_ == nullptr || dpi <= 0) return;
  TakeMetrics(dpi);
  AdjustSplitterPosition(true);
}

void CVSplitterWnd::ForgetControls() noexcept {
  // The ghost is erased where it was drawn, on the screen: the parent it was
  // drawn over may be gone, and its handle may already name another window.
  ReleaseScreen();
  hwndParent_ = hwndCtrl1_ = hwndCtrl2_ = nullptr;
  bar_ = nullptr;
}

int CVSplitterWnd::ParentClientWidth() const {
  RECT client = {};
  GetClientRect(hwndParent_, &client);
  return client.right - client.left;
}

double CVSplitterWnd::BarLeft() const { return bar_ != nullptr ? bar_->LeftPixels() : 0.0; }

int CVSplitterWnd::PointerX(double twipsX) const {
  return PointerToClient(twipsX, BarLeft(), ScreenTwipsPerPixel());
}

std::uint8_t CVSplitterWnd::Percent() const {
  if (hwndParent_ == nullptr) return 0;
  return geometry_.PercentOf(ParentClientWidth());
}

void CVSplitterWnd::SetPercent(std::uint8_t percent) {
  if (hwndParent_ == nullptr) return;
  geometry_.SetPercent(percent, ParentClientWidth());
  AdjustSplitterPosition(true);
}

void CVSplitterWnd::SetLeft(int x) {
  if (geometry_.SetLeft(x)) AdjustSplitterPosition(true);
}

void CVSplitterWnd::SetWidth(std::uint8_t cx) {
  if (geometry_.SetWidth(cx)) AdjustSplitterPosition(true);
}

void CVSplitterWnd::SetTop(int y) {
  if (geometry_.SetTop(y)) AdjustSplitterPosition(true);
}

void CVSplitterWnd::SetHeightOffset(int cy) {
  if (geometry_.SetHeightOffset(cy)) AdjustSplitterPosition(true);
}

void CVSplitterWnd::AdjustSplitterPosition(bool fUpdateCtrls) {
  if (hwndParent_ == nullptr) return;
  RECT client = {};
  GetClientRect(hwndParent_, &client);
  if (geometry_.Adjust(client.right - client.left, client.bottom - client.top, BarLeft()))
    LayoutPanes(fUpdateCtrls);
}

void CVSplitterWnd::LayoutPanes(bool fUpdateCtrls) {
  const SplitLayout layout = geometry_.Layout();
  // The pane that shrinks moves first, then the bar, then the pane that
  // grows: no two of them overlap on the way, and nothing is painted twice.
  const HWND first = layout.leftFirst ? hwndCtrl1_ : hwndCtrl2_;
  const HWND second = layout.leftFirst ? hwndCtrl2_ : hwndCtrl1_;
  Move(first, layout.leftFirst ? layout.left : layout.right, fUpdateCtrls);
  if (bar_ == nullptr || bar_->hwnd() == nullptr) return;
  bar_->SetVisible(false);
  Move(bar_->hwnd(), layout.bar, false);
  bar_->SetVisible(true);
  if (fUpdateCtrls) UpdateWindow(bar_->hwnd());
  Move(second, layout.leftFirst ? layout.right : layout.left, fUpdateCtrls);
}

void CVSplitterWnd::ShowGhost() {
  HideGhost();
  const PaneBox box = geometry_.GhostBar();
  POINT corner = {box.x, box.y};
  ClientToScreen(hwndParent_, &corner);
  ghost_ = {corner.x, corner.y, corner.x + box.width, corner.y + box.height};
  ghostShown_ = true;
  PatBlt(screenDc_, ghost_.left, ghost_.top, box.width, box.height, DSTINVERT);
}

void CVSplitterWnd::HideGhost() noexcept {
  if (!ghostShown_) return;
  ghostShown_ = false;
  // Inverting the same pixels again puts back what was there.
  PatBlt(screenDc_, ghost_.left, ghost_.top, ghost_.right - ghost_.left, ghost_.bottom - ghost_.top,
         DSTINVERT);
}

void CVSplitterWnd::ReleaseScreen() noexcept {
  if (screenDc_ == nullptr) return;
  HideGhost();
  ReleaseDC(nullptr, screenDc_);
  screenDc_ = nullptr;
}

void CVSplitterWnd::BeginSplit(double x, double) {
  // A second press while a drag runs (the owner does not send one) starts
  // over: the old ghost goes and the old screen context is given back.
  ReleaseScreen();
  // Without a parent there is nothing to drag over, and a ghost would land
  // at a meaningless place on the screen.
  if (hwndParent_ == nullptr) return;
  screenDc_ = GetDC(nullptr);
  if (screenDc_ == nullptr) return;
  geometry_.BeginDrag(ParentClientWidth(), PointerX(x));
  if (!geometry_.TrackSplit()) ShowGhost();
}

void CVSplitterWnd::MoveSplitter(double x, double) {
  if (!Splitting()) return;
  geometry_.MoveDrag(PointerX(x));
  if (geometry_.TrackSplit())
    LayoutPanes(true);
  else
    ShowGhost();
}

void CVSplitterWnd::EndSplit(double x, double, bool fUpdateCtrls) {
  if (!Splitting()) return;
  ReleaseScreen();
  geometry_.MoveDrag(PointerX(x));
  LayoutPanes(fUpdateCtrls);
}

void CVSplitterWnd::CancelSplit() {
  if (!Splitting()) return;
  if (geometry_.TrackSplit()) {
    geometry_.CancelDrag();
    LayoutPanes(true);
  }
  ReleaseScreen();
  // The capture goes last: its loss reaches the bar's owner at once, which
  // cancels a split still under way, and by now none is.
  ReleaseCapture();
}

}  // namespace drafthold
