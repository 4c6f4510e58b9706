// The main window's layout over client sizes from the smallest to 3840 x 2160
// and the usual DPIs: nothing outside the client area, nothing overlapping,
// the pane and the list growing, the split where the user left it.
#include "main_window/window_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main_window/view_rules.h"

namespace drafthold::layout {
namespace {

bool Overlap(const Box& a, const Box& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
bool Inside(const Box& inner, const Box& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

TEST(WindowLayout, NothingLeavesTheClientAreaOrOverlapsAndThePaneAndListGrow) {
  for (int dpi : {96, 120, 144, 192}) {
    const int minWidth = MinClientWidth(dpi), minHeight = MinClientHeight(dpi);
    const WindowPlaces smallest = PlaceControls(minWidth, minHeight, dpi, dpi, DefaultPaneShare(dpi));
    for (auto [width, height] : std::vector<std::pair<int, int>>{{minWidth, minHeight},
                                                                 {minWidth + 1, minHeight + 1},
                                                                 {1280, 1024},
                                                                 {1920, 1080},
                                                                 {3840, 2160},
                                                                 {minWidth, 2160},
                                                                 {3840, minHeight}}) {
      width = std::max(width, minWidth);
      height = std::max(height, minHeight);
      for (double share : {DefaultPaneShare(dpi), 0.0, 0.3, 1.0}) {
        SCOPED_TRACE(testing::Message()
                     << dpi << " dpi, " << width << " x " << height << ", share " << share);
        const WindowPlaces p = PlaceControls(width, height, dpi, dpi, share);
        const Box client{0, 0, width, height};
        for (size_t i = 0; i < kPlaceCount; ++i) {
          EXPECT_TRUE(Inside(p.boxes[i], client)) << "place " << i;
          EXPECT_GT(p.boxes[i].Width(), 0) << "place " << i;
          for (size_t j = i + 1; j < kPlaceCount; ++j) {
            // The tab control is the frame that the pane, the bar and the
            // list sit on; the name filter sits on its row, right of the tabs.
            if (i == static_cast<size_t>(Place::kTab) &&
                (j <= static_cast<size_t>(Place::kList) || j == static_cast<size_t>(Place::kNameFilter)))
              continue;
            EXPECT_FALSE(Overlap(p.boxes[i], p.boxes[j])) << "places " << i << " and " << j;
          }
        }
        for (Place inner : {Place::kPane, Place::kSplitBar, Place::kList})
          EXPECT_TRUE(Inside(p[inner], p[Place::kTab]));
        // Every extra pixel of width goes to the pane and the list; of height,
        // to the two of them together.
        EXPECT_EQ(p[Place::kPane].Width() - smallest[Place::kPane].Width(), width - minWidth);
        EXPECT_EQ(p[Place::kList].Width() - smallest[Place::kList].Width(), width - minWidth);
        EXPECT_EQ(p[Place::kPane].Height() + p[Place::kList].Height(),
                  smallest[Place::kPane].Height() + smallest[Place::kList].Height() + height - minHeight);
        EXPECT_GE(p[Place::kList].Height(),
                  std::min(smallest[Place::kList].Height(), TwipsToPixels(2250, dpi)));
        // Anchored to the nearest edges.
        EXPECT_EQ(client.right - p[Place::kHelp].right, minWidth - smallest[Place::kHelp].right);
        EXPECT_EQ(client.bottom - p[Place::kAcBox].bottom, minHeight - smallest[Place::kAcBox].bottom);
        EXPECT_EQ(p[Place::kStatus].left, smallest[Place::kStatus].left);
      }
    }
  }
}

TEST(WindowLayout, TheSmallestSizeIsTheFixedLayoutAndTheBarFollowsTheUser) {
  // The fixed layout at 96 dpi (1 pixel = 15 twips).
  const WindowPlaces p = PlaceControls(691, 483, 96, 96, DefaultPaneShare(96));
  EXPECT_EQ(p[Place::kPane], (Box{7, 75, 7 + 677, 75 + 199}));
  EXPECT_EQ(p[Place::kList], (Box{8, 277, 8 + 677, 277 + 174}));
  EXPECT_EQ(p[Place::kHelp], (Box{592, 16, 592 + 78, 16 + 20}));
  EXPECT_EQ(p[Place::kSplitBar].top, p[Place::kPane].bottom);
  EXPECT_EQ(p[Place::kSplitBar].bottom, p[Place::kList].top);

  // Dragged: the share the bar's new place gives puts it there.
  const WindowPlaces tall = PlaceControls(1280, 1000, 96, 96, 0.5);
  for (int y : {300, 500, 700}) {
    const WindowPlaces moved = PlaceControls(1280, 1000, 96, 96, PaneShareAt(tall, y));
    EXPECT_NEAR(moved[Place::kSplitBar].top, y, 1) << y;
  }
  // Past either end, the bar stops where the other keeps its least height.
  const WindowPlaces up = PlaceControls(1280, 1000, 96, 96, PaneShareAt(tall, -500));
  const WindowPlaces down = PlaceControls(1280, 1000, 96, 96, PaneShareAt(tall, 5000));
  EXPECT_EQ(up[Place::kPane].Height(), 100);
  EXPECT_EQ(down[Place::kList].Height(), 150);
}

TEST(ThumbnailSizes, ScaleWithTheStepAndTheDpi) {
  struct Case {
    int step, dpi;
    ThumbnailPixels want;
  };
  for (const Case& c : std::vector<Case>{{0, 96, {175, 100}},
                                         {0, 144, {262, 150}},
                                         {0, 192, {350, 200}},
                                         {0, 120, {218, 125}},
                                         {-1, 96, {131, 75}},
                                         {1, 96, {262, 150}},
                                         {2, 96, {350, 200}},
                                         {2, 192, {700, 400}},
                                         {-5, 96, {131, 75}},
                                         {9, 96, {350, 200}},
                                         {0, 0, {87, 50}}})
    EXPECT_EQ(ThumbnailPixelsAt(c.step, c.dpi), c.want) << c.step << " at " << c.dpi;
}

TEST(WindowLayout, AWindowFitsItsWorkAreaDownToItsLeastSize) {
  const Box screen = {0, 0, 1280, 984};  // 1280 x 1024 with its taskbar below
  const Box second = {1280, 0, 2560, 1024};
  struct Case {
    const char* what;
    Box window, work;
    int leastWidth, leastHeight;
    Box fitted;
  };
  const Case cases[] = {
      {"fits already", {100, 50, 900, 650}, screen, 400, 300, {100, 50, 900, 650}},
      {"larger than the screen at 192 dpi", {-200, -100, 1900, 1400}, screen, 1400, 900, {0, 0, 1400, 984}},
      {"larger in both, least size smaller", {40, 30, 2000, 1300}, screen, 700, 500, {0, 0, 1280, 984}},
      {"past the right and bottom edges", {900, 800, 1500, 1200}, screen, 400, 300, {680, 584, 1280, 984}},
      {"above and left of the work area", {-50, -20, 550, 380}, screen, 400, 300, {0, 0, 600, 400}},
      {"on a second monitor", {2400, 0, 3200, 600}, second, 400, 300, {1760, 0, 2560, 600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FitInside(c.window, c.work, c.leastWidth, c.leastHeight), c.fitted);
  }
}

}  // namespace
}  // namespace drafthold::layout
