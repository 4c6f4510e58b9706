#include "splitter/splitter_geometry.h"

#include <gtest/gtest.h>

namespace drafthold {
namespace {

// Metrics of a common desktop: a 3-pixel bar and panes of at least
// (112 - 8 - 3) / 2 = 50 pixels.
constexpr SplitterMetrics kMetrics = {4, 1, 112, false};

// A bound splitter whose parent's client area is `width` x 600 and whose
// bar stands at `percent`.
SplitterGeometry Bound(int width, std::uint8_t percent = 35) {
  SplitterGeometry geometry;
  geometry.InitMetrics(kMetrics);
  geometry.SetPercent(percent, width);
  geometry.Adjust(width, 600, 0.0);
  return geometry;
}

TEST(SplitterGeometry, InitMetricsSizesTheBarAndTheLeastPane) {
  struct Case {
    SplitterMetrics metrics;
    std::uint8_t widthBefore;  // 0: none set
    int width, minPane, overlap;
  };
  const Case cases[] = {
      {{4, 1, 112, false}, 0, 3, 50, 0},
      {{4, 1, 112, true}, 0, 3, 50, 1},   // a sunken left pane reaches under the bar
      {{4, 1, 112, false}, 5, 5, 49, 0},  // a width set before binding stays
      {{8, 2, 136, true}, 0, 6, 57, 2},
      {{4, 1, 0, false}, 0, 3, -5, 0},  // (0 - 8 - 3) / 2 truncates toward zero
  };
  for (const auto& c : cases) {
    SplitterGeometry geometry;
    if (c.widthBefore != 0) geometry.SetWidth(c.widthBefore);
    geometry.InitMetrics(c.metrics);
    EXPECT_EQ(geometry.Width(), c.width) << c.metrics.minTrack;
    EXPECT_EQ(geometry.MinPaneWidth(), c.minPane) << c.metrics.minTrack;
    EXPECT_EQ(geometry.BorderOverlap(), c.overlap) << c.metrics.minTrack;
  }
}

TEST(SplitterGeometry, MetricsOfAnotherDpiResizeABarSizedByMetricsAndKeepASetWidth) {
  // The same desktop at 144 dpi.
  constexpr SplitterMetrics kAt144 = {6, 1, 168, false};
  struct Case {
    std::uint8_t setBefore, setBetween;  // a width set before the first metrics, or between; 0: none
    int width, minPane;
  };
  const Case cases[] = {
      {0, 0, 5, 75},  // (168 - 12 - 5) / 2
      {7, 0, 7, 74},
      {0, 7, 7, 74},
  };
  for (const auto& c : cases) {
    SplitterGeometry geometry;
    if (c.setBefore != 0) geometry.SetWidth(c.setBefore);
    geometry.InitMetrics(kMetrics);
    if (c.setBetween != 0) geometry.SetWidth(c.setBetween);
    geometry.InitMetrics(kAt144);
    EXPECT_EQ(geometry.Width(), c.width) << int{c.setBefore} << " " << int{c.setBetween};
    EXPECT_EQ(geometry.MinPaneWidth(), c.minPane) << int{c.setBefore} << " " << int{c.setBetween};
  }
}

TEST(SplitterGeometry, ClampLeftKeepsBothPanesAndTheUpperBoundWinsWhenTheyCross) {
  struct Case {
    int clientWidth, p, left;
  };
  const Case cases[] = {
      {800, 10, 50},   {800, 50, 50}, {800, 400, 400}, {800, 747, 747},
      {800, 790, 747}, {103, 0, 50},  {103, 99, 50},  // exactly two least panes and the bar
      {80, 0, 27},     {80, 60, 27},                  // narrower: 80 - 3 - 50, below the least width
      {40, 20, -13},   {0, 0, -53},                   // narrower still: negative
  };
  for (const auto& c : cases) {
    const SplitterGeometry geometry = Bound(c.clientWidth);
    EXPECT_EQ(geometry.ClampLeft(c.p), c.left) << c.clientWidth << " " << c.p;
  }
}

TEST(SplitterGeometry, PercentTakesTheRatioOnceAndKeepsItAcrossResizes) {
  SplitterGeometry geometry = Bound(800, 35);
  EXPECT_EQ(geometry.Left(), 280);
  EXPECT_EQ(geometry.ReferenceWidth(), 800);
  EXPECT_FLOAT_EQ(geometry.PositionRatio(), 0.35f);
  EXPECT_EQ(geometry.PercentOf(800), 35);

  ASSERT_TRUE(geometry.Adjust(1000, 600, 0.0));
  EXPECT_EQ(geometry.Left(), 350);
  EXPECT_EQ(geometry.ReferenceWidth(), 800);
  EXPECT_EQ(geometry.PercentOf(1000), 35);

  // Back and forth leaves no drift, and a narrow parent clamps without
  // losing the ratio.
  geometry.Adjust(90, 600, 0.0);
  EXPECT_EQ(geometry.Left(), 90 - 3 - 50);
  geometry.Adjust(800, 600, 0.0);
  EXPECT_EQ(geometry.Left(), 280);
}

TEST(SplitterGeometry, APercentWrittenLaterIsTakenAgainstTheFirstReferenceWidth) {
  SplitterGeometry geometry = Bound(800, 35);
  geometry.Adjust(1000, 600, 0.0);
  // Left = 1000 x 0.5, but the ratio is taken over the width recorded first.
  geometry.SetPercent(50, 1000);
  geometry.Adjust(1000, 600, 0.0);
  EXPECT_EQ(geometry.ReferenceWidth(), 800);
  EXPECT_FLOAT_EQ(geometry.PositionRatio(), 500.0f / 800.0f);
  EXPECT_EQ(geometry.Left(), 625);
}

TEST(SplitterGeometry, ALeftOfZeroTakesTheBarsCurrentPlace) {
  for (const std::uint8_t percent : {0, 1}) {  // 1 % of 40 rounds to 0 too
    SplitterGeometry geometry;
    geometry.InitMetrics(kMetrics);
    geometry.SetPercent(percent, percent == 0 ? 800 : 40);
    EXPECT_EQ(geometry.Left(), 0);
    geometry.Adjust(800, 600, 123.4);
    EXPECT_EQ(geometry.Left(), 123) << int{percent};
  }
}

TEST(SplitterGeometry, HalvesRoundToEven) {
  // 801 x 0.5 = 400.5 gives 400; 803 x 0.5 = 401.5 gives 402.
  for (const auto& [width, left] : {std::pair{801, 400}, std::pair{803, 402}}) {
    SplitterGeometry geometry = Bound(800, 50);
    geometry.Adjust(width, 600, 0.0);
    EXPECT_EQ(geometry.Left(), left) << width;
  }
  // Percent write: 5 x 0.5 = 2.5 gives 2.
  SplitterGeometry geometry;
  geometry.SetPercent(50, 5);
  EXPECT_EQ(geometry.Left(), 2);
}

TEST(SplitterGeometry, AParentWithoutWidthLeavesTheRatioUntaken) {
  SplitterGeometry geometry;
  geometry.InitMetrics(kMetrics);
  ASSERT_TRUE(geometry.SetLeft(100));
  EXPECT_FALSE(geometry.Adjust(0, 0, 0.0));
  EXPECT_EQ(geometry.Left(), 100);
  EXPECT_LE(geometry.PositionRatio(), 0.0f);
  EXPECT_EQ(geometry.ReferenceWidth(), 0);
  EXPECT_EQ(geometry.PercentOf(0), 0);
  // The first width the parent gets is the reference.
  ASSERT_TRUE(geometry.Adjust(800, 600, 0.0));
  EXPECT_EQ(geometry.ReferenceWidth(), 800);
  EXPECT_EQ(geometry.Left(), 100);
}

TEST(SplitterGeometry, APercentWrittenBeforeTheParentHasAWidthReadsBackAndIsAppliedOnceItHasOne) {
  struct Case {
    int boundWidth;  // 0: never laid out before; else Bound(boundWidth, 35)
    std::uint8_t percent;
    double barLeft;  // where the bar's window stands meanwhile
    int width, left;
    std::uint8_t percentAfter;
  };
  // The bar window's place plays no part; 801 x 0.45 = 360.45; the last is
  // clamped like any other place.
  const Case cases[] = {
      {0, 50, 0.0, 600, 300, 50},     {0, 45, 7.0, 1000, 450, 45}, {0, 45, 0.0, 801, 360, 45},
      {800, 45, 280.0, 800, 360, 45}, {0, 90, 0.0, 100, 47, 47},
  };
  for (const auto& c : cases) {
    SplitterGeometry geometry = c.boundWidth != 0 ? Bound(c.boundWidth) : SplitterGeometry();
    if (c.boundWidth == 0) geometry.InitMetrics(kMetrics);
    const int leftBefore = geometry.Left();
    geometry.SetPercent(c.percent, 0);
    // Read back while it waits, and nothing placed by a parent still 0 wide.
    EXPECT_EQ(geometry.PercentOf(0), c.percent) << int{c.percent};
    EXPECT_FALSE(geometry.Adjust(0, 600, c.barLeft)) << int{c.percent};
    EXPECT_EQ(geometry.PercentOf(0), c.percent) << int{c.percent};
    EXPECT_EQ(geometry.Left(), leftBefore) << int{c.percent};

    ASSERT_TRUE(geometry.Adjust(c.width, 600, c.barLeft)) << int{c.percent};
    EXPECT_EQ(geometry.Left(), c.left) << int{c.percent};
    EXPECT_EQ(geometry.PercentOf(c.width), c.percentAfter) << int{c.percent};
    // The share was spent: the width read now is what counts.
    EXPECT_EQ(geometry.PercentOf(0), 0) << int{c.percent};
  }

  // The share keeps across later resizes as any other.
  SplitterGeometry geometry;
  geometry.InitMetrics(kMetrics);
  geometry.SetPercent(45, 0);
  geometry.Adjust(1000, 600, 0.0);
  EXPECT_EQ(geometry.ReferenceWidth(), 1000);
  EXPECT_FLOAT_EQ(geometry.PositionRatio(), 0.45f);
  geometry.Adjust(800, 600, 0.0);
  EXPECT_EQ(geometry.Left(), 360);
}

TEST(SplitterGeometry, ALeftOrADragSinceReplacesAWaitingPercent) {
  SplitterGeometry later;
  later.InitMetrics(kMetrics);
  later.SetPercent(45, 0);
  later.SetLeft(120);
  EXPECT_EQ(later.PercentOf(0), 0);
  later.Adjust(1000, 600, 0.0);
  EXPECT_EQ(later.Left(), 120);

  SplitterGeometry dragged = Bound(800);
  dragged.SetPercent(45, 0);
  dragged.BeginDrag(800, 200);
  dragged.MoveDrag(200);
  EXPECT_EQ(dragged.PercentOf(800), 25);
  dragged.Adjust(800, 600, 0.0);
  EXPECT_EQ(dragged.Left(), 200);
}

TEST(SplitterGeometry, PercentReadOutsideAByteSaturates) {
  const SplitterGeometry narrow = Bound(40);  // Left -13
  EXPECT_EQ(narrow.Left(), -13);
  EXPECT_EQ(narrow.PercentOf(40), 0);
  const SplitterGeometry wide = Bound(800, 90);  // Left 720 of a width of 100
  EXPECT_EQ(wide.PercentOf(100), 255);
  EXPECT_EQ(wide.PercentOf(800), 90);
}

TEST(SplitterGeometry, IgnoredWritesChangeNothing) {
  SplitterGeometry geometry = Bound(800);
  EXPECT_FALSE(geometry.SetWidth(0));
  EXPECT_FALSE(geometry.SetLeft(-1));
  EXPECT_FALSE(geometry.SetTop(-1));
  EXPECT_FALSE(geometry.SetHeightOffset(-1));
  EXPECT_EQ(geometry.Width(), 3);
  EXPECT_EQ(geometry.Left(), 280);
  EXPECT_EQ(geometry.Top(), 0);
  EXPECT_EQ(geometry.HeightOffset(), 0);
  EXPECT_GT(geometry.PositionRatio(), 0.0f);

  // A wider bar keeps the least pane width it was bound with.
  EXPECT_TRUE(geometry.SetWidth(5));
  EXPECT_EQ(geometry.Width(), 5);
  EXPECT_EQ(geometry.MinPaneWidth(), 50);
}

TEST(SplitterGeometry, NoRoomBelowTopMovesNothingButRecordsTheSize) {
  SplitterGeometry geometry = Bound(800);
  geometry.SetHeightOffset(22);
  geometry.SetTop(30);
  EXPECT_FALSE(geometry.Adjust(1000, 51, 0.0));  // 51 - 22 = 29 < 30
  EXPECT_EQ(geometry.ClientWidth(), 1000);
  EXPECT_EQ(geometry.SplitBottom(), 29);
  EXPECT_EQ(geometry.Left(), 280);  // not placed for the new width
  EXPECT_TRUE(geometry.Adjust(1000, 52, 0.0));
  EXPECT_EQ(geometry.Left(), 350);
}

TEST(SplitterGeometry, LayoutPlacesThreeWindowsAndMovesTheShrinkingPaneFirst) {
  SplitterGeometry geometry;
  geometry.InitMetrics({4, 1, 112, true});  // overlap 1
  geometry.SetTop(10);
  geometry.SetHeightOffset(20);
  geometry.SetPercent(50, 800);
  ASSERT_TRUE(geometry.Adjust(800, 600, 0.0));

  SplitLayout layout = geometry.Layout();
  EXPECT_EQ(layout.left, (PaneBox{0, 10, 401, 570}));
  EXPECT_EQ(layout.bar, (PaneBox{400, 10, 3, 570}));
  EXPECT_EQ(layout.right, (PaneBox{402, 10, 398, 570}));
  EXPECT_FALSE(layout.leftFirst);  // moved right from 0
  EXPECT_EQ(geometry.LastLayoutLeft(), 400);

  struct Step {
    int pointer;
    bool leftFirst;
  };
  const Step steps[] = {{300, true}, {300, false}, {500, false}, {499, true}};
  geometry.BeginDrag(800, 400);
  for (const auto& step : steps) {
    geometry.MoveDrag(step.pointer);
    EXPECT_EQ(geometry.Layout().leftFirst, step.leftFirst) << step.pointer;
  }
}

TEST(SplitterGeometry, ADragEndsWhereThePointerIsAndResizesKeepItsShare) {
  struct Case {
    int dragWidth, pointer, newWidth, left;
  };
  const Case cases[] = {
      {900, 301, 600, 201},   // round(600 x 301 / 900) = round(200.67)
      {900, 450, 1801, 900},  // 900.5 rounds to even
      {900, 10, 900, 50},     // the drag is clamped
      {900, 880, 300, 247},   // and so is the resize
  };
  for (const auto& c : cases) {
    SplitterGeometry geometry = Bound(c.dragWidth);
    geometry.BeginDrag(c.dragWidth, c.pointer);
    EXPECT_EQ(geometry.PositionRatio(), 0.0f);
    geometry.MoveDrag(c.pointer);
    geometry.Layout();
    geometry.Adjust(c.newWidth, 600, 0.0);
    EXPECT_EQ(geometry.Left(), c.left) << c.pointer;
  }
}

TEST(SplitterGeometry, CancelReturnsToThePressPointInLiveModeOnly) {
  SplitterGeometry live = Bound(800);
  live.SetTrackSplit(true);
  live.BeginDrag(800, 20);  // the press point, clamped to 50
  EXPECT_EQ(live.SavedLeft(), 50);
  live.MoveDrag(600);
  live.CancelDrag();
  EXPECT_EQ(live.Left(), 50);  // not 280, where the bar stood before the press

  SplitterGeometry ghost = Bound(800);
  ghost.BeginDrag(800, 300);
  ghost.MoveDrag(600);
  ghost.CancelDrag();
  EXPECT_EQ(ghost.Left(), 600);  // the panes never moved; the next layout decides
  EXPECT_EQ(ghost.GhostBar(), (PaneBox{600, 0, 3, 600}));
}

TEST(SplitterGeometry, PointerPositionsComeFromTwipsRelativeToTheBar) {
  struct Case {
    double twips, barLeft, twipsPerPixel;
    int x;
  };
  const Case cases[] = {
      {0, 280, 15, 280},    {150, 280, 15, 290},  {-20, 280, 15, 279},  // truncated toward zero
      {-14, 280, 15, 280},  {29.9, 280, 15, 282}, {120, 280, 12, 290},  // 120 dpi
      {7.5, 280, 15, 280},  {0, 100.5, 15, 100},  {0, 101.5, 15, 102},  // halves to even
      {150, 280, 0.4, 280},                                             // no whole twips per pixel: no offset
  };
  for (const auto& c : cases)
    EXPECT_EQ(PointerToClient(c.twips, c.barLeft, c.twipsPerPixel), c.x) << c.twips << " " << c.barLeft;
  EXPECT_DOUBLE_EQ(TwipsPerPixel(96), 15.0);
  EXPECT_DOUBLE_EQ(TwipsPerPixel(144), 10.0);
  EXPECT_DOUBLE_EQ(TwipsPerPixel(0), 0.0);
}

}  // namespace
}  // namespace drafthold
