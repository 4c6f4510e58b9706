#include "splitter/splitter_geometry.h"

#include <algorithm>

#include "shell_support/pure_helpers.h"

namespace drafthold {

double TwipsPerPixel(int dpi) { return dpi > 0 ? 1440.0 / dpi : 0.0; }

int PointerToClient(double twipsX, double barLeft, double twipsPerPixel) {
  const long long perPixel = RoundHalfEven(twipsPerPixel);
  // Integer division truncates toward zero: -20 twips at 15 twips per pixel
  // are -1 pixel, not -2.
  const long long offset = perPixel != 0 ? RoundHalfEven(twipsX) / perPixel : 0;
  return static_cast<int>(RoundHalfEven(barLeft + static_cast<double>(offset)));
}

void SplitterGeometry::InitMetrics(const SplitterMetrics& metrics) {
  if (!widthSet_) width_ = metrics.frame - metrics.border;
  if (metrics.leftPaneSunken) borderOverlap_ = metrics.border;
  minPaneWidth_ = (metrics.minTrack - 2 * metrics.frame - width_) / 2;
}

int SplitterGeometry::ClampLeft(int p) const {
  // The upper bound is applied last, so it wins when the bounds cross.
  return std::min(std::max(minPaneWidth_, p), clientWidth_ - width_ - minPaneWidth_);
}

std::uint8_t SplitterGeometry::PercentOf(int clientWidth) const {
  // A share still waiting for a width is what the bar will stand at, and an
  // owner that reads the percentage back to keep it must not lose it.
  if (pendingPercent_) return *pendingPercent_;
  if (clientWidth == 0) return 0;
  const double percent = static_cast<double>(left_) / clientWidth * 100.0;
  if (const auto byte = RoundToByte(percent)) return *byte;
  return percent < 0 ? 0 : 255;
}

namespace {
int ShareOf(int clientWidth, std::uint8_t percent) {
  return static_cast<int>(RoundHalfEven(clientWidth * (percent * 0.01)));
}
}  // namespace

void SplitterGeometry::SetPercent(std::uint8_t percent, int clientWidth) {
  positionRatio_ = 0.0f;
  pendingPercent_.reset();
  // Taken of no width the share would be a Left of 0, which the next Adjust
  // reads as "wherever the bar's window stands": it waits instead.
  if (clientWidth == 0 && percent != 0) {
    pendingPercent_ = percent;
    return;
  }
  left_ = ShareOf(clientWidth, percent);
}

bool SplitterGeometry::SetLeft(int x) {
  if (x < 0) return false;
  pendingPercent_.reset();
  left_ = x;
  positionRatio_ = 0.0f;
  return true;
}

bool SplitterGeometry::SetWidth(std::uint8_t width) {
  if (width == 0) return false;
  width_ = width;
  widthSet_ = true;
  return true;
}

bool SplitterGeometry::SetTop(int y) {
  if (y < 0) return false;
  top_ = y;
  return true;
}

bool SplitterGeometry::SetHeightOffset(int cy) {
  if (cy < 0) return false;
  heightOffset_ = cy;
  return true;
}

bool SplitterGeometry::Adjust(int clientWidth, int clientHeight, double barLeft) {
  clientWidth_ = clientWidth;
  splitBottom_ = clientHeight - heightOffset_;
  if (pendingPercent_) {
    // The share waits for the first width, whatever the bar's window or an
    // earlier reference width say meanwhile: nothing is placed until then.
    if (clientWidth <= 0) return false;
    left_ = ShareOf(clientWidth, *pendingPercent_);
    pendingPercent_.reset();
  }
  if (positionRatio_ <= 0.0f) {
    if (left_ == 0) left_ = static_cast<int>(RoundHalfEven(barLeft));
    if (referenceWidth_ == 0) referenceWidth_ = clientWidth;
    // A parent without width gives no ratio: it stays untaken until the
    // parent has one.
    if (referenceWidth_ != 0)
      positionRatio_ = static_cast<float>(static_cast<double>(left_) / referenceWidth_);
  }
  if (splitBottom_ < top_) return false;
  // Without a ratio there is no place to put the bar: Left keeps its value
  // rather than falling to the left bound.
  if (positionRatio_ <= 0.0f && referenceWidth_ == 0) return false;
  left_ = ClampLeft(static_cast<int>(RoundHalfEven(clientWidth_ * static_cast<double>(positionRatio_))));
  return true;
}

SplitLayout SplitterGeometry::Layout() {
  const int height = splitBottom_ - top_;
  SplitLayout layout;
  layout.left = {0, top_, left_ + borderOverlap_, height};
  layout.bar = {left_, top_, width_, height};
  layout.right = {left_ + width_ - borderOverlap_, top_, clientWidth_ + borderOverlap_ - (left_ + width_),
                  height};
  layout.leftFirst = left_ < lastLayoutLeft_;
  lastLayoutLeft_ = left_;
  return layout;
}

PaneBox SplitterGeometry::GhostBar() const { return {left_, top_, width_, splitBottom_ - top_}; }

void SplitterGeometry::BeginDrag(int clientWidth, int pointerX) {
  pendingPercent_.reset();
  referenceWidth_ = clientWidth;
  positionRatio_ = 0.0f;
  left_ = ClampLeft(pointerX);
  if (trackSplit_) savedLeft_ = left_;
}

void SplitterGeometry::MoveDrag(int pointerX) { left_ = ClampLeft(pointerX); }

void SplitterGeometry::CancelDrag() {
  if (trackSplit_) left_ = savedLeft_;
}

}  // namespace drafthold
