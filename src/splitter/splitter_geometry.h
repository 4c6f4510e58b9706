// The arithmetic of the splitter bar: where the bar and the two panes go, how
// the bar keeps its proportional place when the parent is resized, and how a
// drag moves it. Nothing here needs a Windows header, so the native tree
// builds and sanitises it; CVSplitterWnd reads the windows, asks this class
// where things go and moves them.
//
// Every position and size is in whole pixels of the parent's client area;
// only the pointer positions of a drag come in twips (1/1440 inch).
#pragma once

#include <cstdint>
#include <optional>

namespace drafthold {

// A window's place as MoveWindow takes it.
struct PaneBox {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PaneBox&, const PaneBox&) = default;
};

// Where one layout puts the three windows, and which pane moves first: the
// one that shrinks, so that the panes never overlap on the way.
struct SplitLayout {
  PaneBox left, bar, right;
  bool leftFirst = false;
};

// The system metrics that size the bar and the panes.
struct SplitterMetrics {
  int frame = 0;     // SM_CXFRAME
  int border = 0;    // SM_CXBORDER
  int minTrack = 0;  // SM_CXMINTRACK
  // The left pane has a border and a sunken client edge, under which the bar
  // may reach.
  bool leftPaneSunken = false;
};

// Twips per screen pixel at `dpi` horizontal logical pixels per inch (15 at
// 96). Zero for a dpi of 0 or less, where there is nothing to convert.
double TwipsPerPixel(int dpi);

// The pointer's x in the parent's client pixels, from an x in twips relative
// to the bar's left edge: the whole pixels of round(x) over round(twips per
// pixel), truncated toward zero, added to the bar's left edge and rounded.
// With no whole twips per pixel the offset counts as 0.
int PointerToClient(double twipsX, double barLeft, double twipsPerPixel);

class SplitterGeometry {
 public:
  // Sizes the bar (unless a width was set) and the least width of a pane
  // from the system metrics. Given the metrics of another DPI, a bar sized by
  // metrics takes the new ones; a width that was set stays, as its owner
  // chose it.
  void InitMetrics(const SplitterMetrics& metrics);

  // `p` bounded by the least pane width on both sides; when the two bounds
  // cross (a parent narrower than two least panes and the bar) the upper one
  // wins, which may be below the least width or negative.
  int ClampLeft(int p) const;

  // Percent read against the parent's current client width: Left as a
  // percentage of it, or the share written while the parent had no width
  // for as long as it waits. The percentage cannot be taken of a width of 0
  // (it reads 0), and one outside 0..255 (a bar pushed left of the parent by
  // a narrow parent, or a parent narrower than the bar's place) reads as the
  // nearer end of that range.
  std::uint8_t PercentOf(int clientWidth) const;
  // Percent write: Left becomes that share of the width and the ratio is to
  // be taken again. A share of a parent that has no width yet (a window
  // still being made) waits for the first Adjust with a width, which places
  // Left by it; until then it reads back as written and nothing is placed.
  // A Left written or a drag begun meanwhile replaces it.
  void SetPercent(std::uint8_t percent, int clientWidth);

  // The writes of Left, Width, Top and HeightOffset: false (nothing changed)
  // for a negative value or a width of 0, which are ignored. A width written
  // is kept over the metrics' from then on.
  bool SetLeft(int x);
  bool SetWidth(std::uint8_t width);
  bool SetTop(int y);
  bool SetHeightOffset(int cy);

  // AdjustSplitterPosition with the parent's client size and the bar
  // window's left edge: takes the ratio if it has not been taken, records the
  // size and places Left. False when nothing is to move: the split area has
  // no height left (SplitBottom above Top), a written share still waits for
  // a width, or the ratio cannot be taken yet because the parent has had no
  // width (Left then keeps its value).
  bool Adjust(int clientWidth, int clientHeight, double barLeft);

  // The three windows' places for the current Left, and which pane moves
  // first; records Left for the next layout.
  SplitLayout Layout();

  // The ghost bar's rectangle in the parent's client pixels.
  PaneBox GhostBar() const;

  // A drag: the parent's width when it began, then pointer positions in the
  // parent's client pixels (see PointerToClient). CancelDrag puts Left back
  // where BeginDrag put it in live mode.
  void BeginDrag(int clientWidth, int pointerX);
  void MoveDrag(int pointerX);
  void CancelDrag();

  int MinPaneWidth() const noexcept { return minPaneWidth_; }
  int BorderOverlap() const noexcept { return borderOverlap_; }
  int HeightOffset() const noexcept { return heightOffset_; }
  std::uint8_t Width() const noexcept { return static_cast<std::uint8_t>(width_); }
  int Left() const noexcept { return left_; }
  int Top() const noexcept { return top_; }
  int ClientWidth() const noexcept { return clientWidth_; }
  int SplitBottom() const noexcept { return splitBottom_; }
  int ReferenceWidth() const noexcept { return referenceWidth_; }
  float PositionRatio() const noexcept { return positionRatio_; }
  bool TrackSplit() const noexcept { return trackSplit_; }
  void SetTrackSplit(bool track) noexcept { trackSplit_ = track; }
  int SavedLeft() const noexcept { return savedLeft_; }
  int LastLayoutLeft() const noexcept { return lastLayoutLeft_; }

 private:
  int minPaneWidth_ = 0;
  int borderOverlap_ = 0;
  int heightOffset_ = 0;
  int width_ = 0;
  bool widthSet_ = false;  // by SetWidth, not by the metrics
  int left_ = 0;
  int top_ = 0;
  int clientWidth_ = 0;
  int splitBottom_ = 0;
  int referenceWidth_ = 0;
  float positionRatio_ = 0.0f;  // 0 or less: not taken yet
  bool trackSplit_ = false;
  int savedLeft_ = 0;
  int lastLayoutLeft_ = 0;
  std::optional<std::uint8_t> pendingPercent_;  // written while the parent had no width
};

}  // namespace drafthold
