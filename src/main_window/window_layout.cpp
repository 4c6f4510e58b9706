#include "main_window/window_layout.h"

#include <algorithm>
#include <cmath>

#include "main_window/view_rules.h"

namespace drafthold::layout {

namespace {

// The fixed layout, in twips (left, top, width, height).
struct Twips {
  int left, top, width, height;
};
constexpr int kClientWidth = 10365, kClientHeight = 7245;
constexpr Twips kTab{0, 720, 10365, 6135};
constexpr Twips kPane{105, 720 + 400, 10155, 2985};
constexpr Twips kList{120, 720 + 3435, 10155, 2610};
constexpr Twips kStatus{kStatusLabelLeftTwips, 6960, kStatusLabelWidthTwips, 255};
constexpr Twips kProgress{kProgressFrameLeftTwips, 6885, 3500, 255};
// Each check box ends where the next begins (the boxes once overlapped by
// one pixel).
constexpr Twips kDwg{7560 + 120, 6960, 960, 255};
constexpr Twips kBak{7560 + 1080, 6960, 840, 255};
constexpr Twips kAc{7560 + 1920, 6960, 735, 255};
constexpr Twips kNameFilter{7680, 750, 2535, 300};
constexpr Twips kRefresh{7560, 240, 1170, 300};
constexpr Twips kHelp{8880, 240, 1170, 300};
// The least the pane and the list keep of the height they share: the tree
// and folder view stay usable, and one row of thumbnails shows whole.
constexpr int kMinPaneTwips = 1500, kMinListTwips = 2250;
// How much narrower and lower than the fixed layout the window may be: the
// fixed layout at 192 dpi is wider than a 1280 x 1024 screen. The controls on
// the right move left into the room between the tabs and the name filter,
// the status line narrows, and the pane and the list give up height, never
// below their least (together 3,750 of their 5,595 twips).
constexpr int kWidthSlackTwips = 1000, kHeightSlackTwips = 1200;

Box ToBox(const Twips& t, int dpiX, int dpiY) {
  // Left and width are converted apart, as every control always was.
  const int x = TwipsToPixels(t.left, dpiX), y = TwipsToPixels(t.top, dpiY);
  return {x, y, x + TwipsToPixels(t.width, dpiX), y + TwipsToPixels(t.height, dpiY)};
}

void Move(Box& box, int dx, int dy) {
  box.left += dx;
  box.right += dx;
  box.top += dy;
  box.bottom += dy;
}

}  // namespace

int MinClientWidth(int dpiX) { return TwipsToPixels(kClientWidth - kWidthSlackTwips, dpiX); }
int MinClientHeight(int dpiY) { return TwipsToPixels(kClientHeight - kHeightSlackTwips, dpiY); }

double DefaultPaneShare(int dpiY) {
  const int pane = TwipsToPixels(kPane.height, dpiY), list = TwipsToPixels(kList.height, dpiY);
  return static_cast<double>(pane) / (pane + list);
}

WindowPlaces PlaceControls(int width, int height, int dpiX, int dpiY, double paneShare) {
  // Against the fixed layout: below it (down to the least size) the
  // differences are negative.
  const int dx = std::max(width, MinClientWidth(dpiX)) - TwipsToPixels(kClientWidth, dpiX);
  const int dy = std::max(height, MinClientHeight(dpiY)) - TwipsToPixels(kClientHeight, dpiY);
  WindowPlaces p;
  p[Place::kTab] = ToBox(kTab, dpiX, dpiY);
  p[Place::kPane] = ToBox(kPane, dpiX, dpiY);
  p[Place::kList] = ToBox(kList, dpiX, dpiY);
  p[Place::kStatus] = ToBox(kStatus, dpiX, dpiY);
  p[Place::kProgress] = ToBox(kProgress, dpiX, dpiY);
  p[Place::kDwgBox] = ToBox(kDwg, dpiX, dpiY);
  p[Place::kBakBox] = ToBox(kBak, dpiX, dpiY);
  p[Place::kAcBox] = ToBox(kAc, dpiX, dpiY);
  p[Place::kNameFilter] = ToBox(kNameFilter, dpiX, dpiY);
  p[Place::kRefresh] = ToBox(kRefresh, dpiX, dpiY);
  p[Place::kHelp] = ToBox(kHelp, dpiX, dpiY);

  p[Place::kTab].right += dx;
  p[Place::kTab].bottom += dy;
  Box& pane = p[Place::kPane];
  Box& list = p[Place::kList];
  const int pane0 = pane.Height(), list0 = list.Height();
  const int shared = pane0 + list0 + dy;
  const int minPane = std::min(pane0, TwipsToPixels(kMinPaneTwips, dpiY));
  const int minList = std::min(list0, TwipsToPixels(kMinListTwips, dpiY));
  const double share = std::isfinite(paneShare) ? std::clamp(paneShare, 0.0, 1.0) : DefaultPaneShare(dpiY);
  const int paneHeight =
      std::clamp(static_cast<int>(std::lround(share * shared)), minPane, std::max(minPane, shared - minList));
  const int moved = paneHeight - pane0;
  pane.right += dx;
  pane.bottom = pane.top + paneHeight;
  list.right += dx;
  list.top += moved;
  list.bottom += dy;
  p[Place::kSplitBar] = {std::min(pane.left, list.left), pane.bottom, std::max(pane.right, list.right),
                         list.top};

  for (Place place : {Place::kStatus, Place::kProgress}) Move(p[place], 0, dy);
  // The status line keeps its left edge and, in a window narrower than the
  // fixed layout, ends where the check boxes now begin.
  p[Place::kStatus].right += std::min(dx, 0);
  for (Place place : {Place::kDwgBox, Place::kBakBox, Place::kAcBox}) Move(p[place], dx, dy);
  for (Place place : {Place::kNameFilter, Place::kRefresh, Place::kHelp}) Move(p[place], dx, 0);
  return p;
}

double PaneShareAt(const WindowPlaces& places, int y) {
  const Box& pane = places[Place::kPane];
  const Box& list = places[Place::kList];
  const int shared = pane.Height() + list.Height();
  if (shared <= 0) return 0.5;
  return std::clamp(static_cast<double>(y - pane.top) / shared, 0.0, 1.0);
}

Box FitInside(const Box& window, const Box& work, int leastWidth, int leastHeight) {
  const int width = std::max(std::min(window.Width(), work.Width()), leastWidth);
  const int height = std::max(std::min(window.Height(), work.Height()), leastHeight);
  const int left = std::max(work.left, std::min(window.left, work.right - width));
  const int top = std::max(work.top, std::min(window.top, work.bottom - height));
  return {left, top, left + width, top + height};
}

}  // namespace drafthold::layout
