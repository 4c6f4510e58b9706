// Where the main window's controls go at any client size and DPI. Portable
// (no Windows header), so that it is tested natively over a table of sizes.
//
// At the fixed layout's client size (10,365 x 7,245 twips) every control sits
// where that layout put it; the window may be somewhat smaller still. Extra width goes to the tab, the pane
// and the thumbnail list; extra height is shared between the pane and the list, split where the user leaves
// the bar between them. The header's buttons and the name filter keep their distance from the right edge, the
// check boxes from the right and bottom edges, the status label and progress frame from the bottom edge.
#pragma once

#include <array>
#include <cstddef>

namespace drafthold::layout {

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const Box&) const = default;
};

enum class Place : std::size_t {
  kTab,
  kPane,
  kSplitBar,  // between the pane and the list: the user drags it
  kList,
  kStatus,
  kProgress,
  kDwgBox,
  kBakBox,
  kAcBox,
  kNameFilter,
  kRefresh,
  kHelp,
  kCount
};
inline constexpr std::size_t kPlaceCount = static_cast<std::size_t>(Place::kCount);

struct WindowPlaces {
  std::array<Box, kPlaceCount> boxes;
  const Box& operator[](Place place) const { return boxes[static_cast<std::size_t>(place)]; }
  Box& operator[](Place place) { return boxes[static_cast<std::size_t>(place)]; }
};

// The smallest client area, in pixels at `dpi`: somewhat smaller than the
// fixed layout, so that the window fits a 1280 x 1024 screen at 192 dpi.
int MinClientWidth(int dpiX);
int MinClientHeight(int dpiY);

// The pane's part of the height it shares with the list, as the fixed layout
// has it at `dpiY`.
double DefaultPaneShare(int dpiY);

// The places at a client area of `width` x `height` pixels; a size below the
// smallest counts as the smallest. At the fixed layout's size (10,365 x
// 7,245 twips) every control is where that layout puts it. `paneShare` (0 to 1) is the pane's part of
// the height it shares with the list; each keeps a minimum height.
WindowPlaces PlaceControls(int width, int height, int dpiX, int dpiY, double paneShare);

// The pane's share that puts the split bar's top at `y` pixels.
double PaneShareAt(const WindowPlaces& places, int y);

// A window's rectangle made to fit a monitor's work area: shrunk to it where
// it is larger, but never below `leastWidth` x `leastHeight`, and moved inside
// it. A window that must stay larger than the work area keeps its top left
// corner (and so its caption and its menu) on it.
Box FitInside(const Box& window, const Box& work, int leastWidth, int leastHeight);

}  // namespace drafthold::layout
