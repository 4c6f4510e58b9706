// The program's artwork, drawn in code so that it stays sharp at any DPI:
// the NO PREVIEW AVAILABLE placeholder, the thumbnail canvas that every
// picture of a thumbnail list is fitted into, the main window's header band,
// the picture buttons and the About box's pictures.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "shell_support/handles.h"

namespace drafthold::art {

// The colours shared by the window, the buttons and the About box.
inline constexpr COLORREF kNavy = RGB(0x1E, 0x4F, 0x8A);
inline constexpr COLORREF kNavyLight = RGB(0x3A, 0x6E, 0xAE);
inline constexpr COLORREF kSignalRed = RGB(0xD9, 0x37, 0x2B);
inline constexpr COLORREF kPaleBlue = RGB(0xC9, 0xDD, 0xF0);
inline constexpr COLORREF kWindowGrey = RGB(0xE0, 0xE0, 0xE0);  // the main window's back colour
inline constexpr COLORREF kAboutGrey = RGB(0xAE, 0xAE, 0xAE);   // the About box's back colour

// The size of the images of a thumbnail list at 96 dpi and the usual
// thumbnail size; lists scale it with the DPI and the user's choice.
inline constexpr int kThumbnailWidth = 175, kThumbnailHeight = 100;

struct ThumbnailSize {
  int width = kThumbnailWidth, height = kThumbnailHeight;
  bool operator==(const ThumbnailSize&) const = default;
};

// The placeholder picture reading NO PREVIEW AVAILABLE: 172 x 99 pixels for
// the usual thumbnail, in proportion for others.
inline constexpr int kPlaceholderWidth = 172, kPlaceholderHeight = 99;
UniqueBitmap CreatePlaceholder(ThumbnailSize thumbnail = {});
SIZE PlaceholderSize(ThumbnailSize thumbnail = {});

// The badges of drawings that are open, as a list's state images of `size`
// pixels square: state image 1 (image 0 of the list) a padlock in orange,
// the drawing is open; state image 2 the same in grey, its lock file may be
// stale.
UniqueImageList CreateLockBadges(int size);

// Where a picture of `size` pixels goes on a thumbnail: scaled to fit with
// its proportions kept, and centred; a picture smaller than the thumbnail
// keeps its size.
RECT ThumbnailPlace(SIZE size, ThumbnailSize thumbnail = {});

// A thumbnail image (kThumbnailWidth x kThumbnailHeight, 24 bpp) that
// pictures are fitted into one after another. Between calls its bitmap is
// selected into no DC, so that an image list can copy it.
class ThumbnailCanvas {
 public:
  explicit ThumbnailCanvas(ThumbnailSize size = {});
  ThumbnailSize Size() const noexcept { return size_; }
  // The canvas's pixels: rows from the top, three bytes a pixel (blue, green,
  // red), each row padded to four bytes. Empty when there is no canvas.
  std::vector<std::uint8_t> Pixels() const;
  // Puts pixels of that layout on the canvas; false when they are not
  // exactly the canvas's size.
  bool SetPixels(std::span<const std::uint8_t> pixels);
  explicit operator bool() const noexcept { return bitmap_ && dc_; }
  HBITMAP Bitmap() const noexcept { return bitmap_.get(); }
  UniqueBitmap Release() noexcept { return std::move(bitmap_); }

  // Has `draw` paint on the canvas through `dc`.
  template <typename Draw>
  bool Paint(Draw&& draw) {
    if (!*this) return false;
    SelectInDc select(dc_.get(), bitmap_.get());
    const bool drawn = draw(dc_.get());
    GdiFlush();
    return drawn;
  }
  // Fills the canvas with `margin` and has `draw(dc, place)` paint a picture
  // of `size` pixels into ThumbnailPlace(size).
  template <typename Draw>
  bool Fit(SIZE size, COLORREF margin, Draw&& draw) {
    if (size.cx <= 0 || size.cy <= 0) return false;
    return Paint([&](HDC dc) {
      FillMargin(dc, margin);
      return draw(dc, ThumbnailPlace(size, size_));
    });
  }
  // Fits `picture`, a bitmap of `size` pixels, with a halftone stretch; the
  // margin takes the colour of the picture's top-left pixel, so that a
  // drawing's background runs to the edge.
  bool Fit(HBITMAP picture, SIZE size);

 private:
  void FillMargin(HDC dc, COLORREF margin) const;
  ThumbnailSize size_;
  UniqueBitmap bitmap_;
  UniqueMemoryDc dc_;
};

// A new thumbnail image holding `picture` (of `size` pixels) fitted as
// ThumbnailCanvas::Fit does. Nothing when the canvas cannot be made.
UniqueBitmap FitIntoThumbnail(HBITMAP picture, SIZE size, ThumbnailSize thumbnail = {});

// The main window's background: the back colour with a header band of
// `headerHeight` pixels carrying the program's mark and name.
void PaintMainBackground(HDC dc, const RECT& client, int headerHeight);

enum class ButtonLook { kRefreshOff, kRefreshOn, kHelp };

// A picture button of the header: REFRESH in its off or on look, or HELP.
void PaintPictureButton(HDC dc, const RECT& bounds, ButtonLook look, bool pressed, bool focused);

// The About box's background (a header band with the mark) and its two
// pictures: the program's name as a word mark, and a drawing sheet beside
// a stack of thumbnails.
void PaintAboutBackground(HDC dc, const RECT& client, int headerHeight);
void PaintWordMark(HDC dc, const RECT& bounds);
void PaintSheetPicture(HDC dc, const RECT& bounds);

}  // namespace drafthold::art
