/*
 * Paints the program's GDI artwork: its mark, the backgrounds of the main and about windows, the
 * picture buttons, the word mark, the sheet picture, the lock badge image list and the "no
 * preview" placeholder. It also fits a picture into a thumbnail. Painting helpers in the anonymous
 * namespace work on any DC: solid fills, per-line gradients, system-based fonts and transparent
 * text, each putting back the background colour, text colour or mode it changed. Thumbnails live
 * on a ThumbnailCanvas, a 24-bit top-down DIB section whose bits are read or replaced directly.
 * GdiFlush is called first so that batched drawing has reached the bits.
 */
#include "artwork/artwork.h"

#include <algorithm>
#include <memory>
#include <type_traits>

namespace drafthold::art {

namespace {

// ExtTextOutW with ETO_OPAQUE and no text fills the rectangle with the background colour, giving a
// solid fill without creating a brush. The old background colour is put back so that later text
// drawing on this DC is unaffected.
void Fill(HDC dc, const RECT& rect, COLORREF color) {
  const COLORREF old = SetBkColor(dc, color);
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
  SetBkColor(dc, old);
}

// Interpolates each channel linearly, with integer division truncating. For example, a channel
// going from 0 to 255 at step 1 of 2 gives 0 + 255 * 1 / 2 = 127. When steps is zero or less, the
// result is `from`, which avoids a division by zero.
COLORREF Mix(COLORREF from, COLORREF to, int step, int steps) {
  if (steps <= 0) return from;
  auto channel = [&](int a, int b) { return a + (b - a) * step / steps; };
  return RGB(channel(GetRValue(from), GetRValue(to)), channel(GetGValue(from), GetGValue(to)),
             channel(GetBValue(from), GetBValue(to)));
}

void VerticalGradient(HDC dc, const RECT& rect, COLORREF top, COLORREF bottom) {
  const int height = rect.bottom - rect.top;
  for (int y = 0; y < height; ++y) {
    RECT line = {rect.left, rect.top + y, rect.right, rect.top + y + 1};
    // The steps are height - 1, so the first line gets exactly `top` and the last exactly
    // `bottom`. A one-line rectangle gives steps 0 and is painted `top`, and a height of zero or
    // less paints nothing.
    Fill(dc, line, Mix(top, bottom, y, height - 1));
  }
}

// Starts from the system message font so that the face matches the rest of the interface. A
// negative lfHeight asks for a character height in pixels, and a width of 0 lets the font mapper
// keep the face's proportions.
UniqueFont MakeFont(int pixelHeight, int weight) {
  NONCLIENTMETRICSW metrics = {sizeof metrics};
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  LOGFONTW font = metrics.lfMessageFont;
  font.lfHeight = -pixelHeight;
  font.lfWidth = 0;
  font.lfWeight = weight;
  font.lfQuality = CLEARTYPE_QUALITY;
  return UniqueFont(CreateFontIndirectW(&font));
}

void DrawTextIn(HDC dc, const wchar_t* text, RECT rect, HFONT font, COLORREF color, UINT format) {
  SelectInDc select(dc, font);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColor = SetTextColor(dc, color);
  // DT_NOPREFIX draws an ampersand literally instead of treating it as an underline prefix. The
  // text colour and background mode are restored afterwards.
  DrawTextW(dc, text, -1, &rect, format | DT_NOPREFIX);
  SetTextColor(dc, oldColor);
  SetBkMode(dc, oldMode);
}

void SolidRect(HDC dc, int left, int top, int right, int bottom, COLORREF color) {
  RECT rect = {left, top, right, bottom};
  Fill(dc, rect, color);
}

// A negative biHeight makes the section top-down, with row 0 at the top. The bits pointer is not
// kept; DibBits finds it again through GetObjectW. If CreateDIBSection fails, the result holds a
// null bitmap.
UniqueBitmap CreateCanvas(int width, int height) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  WindowDc screen(nullptr);
  return UniqueBitmap(CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
}

// The program's mark, as on its icon: a drawing sheet with a red title bar
// and a floor plan, on a rounded navy square of side `size`.
void PaintMark(HDC dc, int left, int top, int size) {
  // Turns a fraction of `size` into pixels, rounded to the nearest: with size 32, at(0.3) =
  // int(9.6 + 0.5) = 10.
  auto at = [&](double fraction) { return static_cast<int>(fraction * size + 0.5); };
  {
    UniqueBrush navy(CreateSolidBrush(kNavy));
    UniqueBrush white(CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF)));
    HPEN whitePen = static_cast<HPEN>(GetStockObject(WHITE_PEN));
    SelectInDc pen(dc, whitePen);
    // The selections are declared after the brushes, so they are destroyed first, before the
    // brushes they select.
    SelectInDc brush(dc, navy.get());
    RoundRect(dc, left, top, left + size, top + size, at(0.3), at(0.3));
  }
  // The sheet is two rectangles, which leaves a notch at the top right for the folded-corner
  // triangle below.
  SolidRect(dc, left + at(0.22), top + at(0.13), left + at(0.66), top + at(0.87), RGB(0xFF, 0xFF, 0xFF));
  SolidRect(dc, left + at(0.66), top + at(0.27), left + at(0.78), top + at(0.87), RGB(0xFF, 0xFF, 0xFF));
  {
    // The folded corner.
    UniqueBrush pale(CreateSolidBrush(kPaleBlue));
    SelectInDc brush(dc, pale.get());
    SelectInDc pen(dc, GetStockObject(NULL_PEN));
    POINT corner[3] = {{left + at(0.66), top + at(0.13)},
                       {left + at(0.78), top + at(0.27)},
                       {left + at(0.66), top + at(0.27)}};
    Polygon(dc, corner, 3);
  }
  SolidRect(dc, left + at(0.29), top + at(0.25), left + at(0.55), top + at(0.30), kSignalRed);
  // The plan's wall thickness is at least one pixel, even for very small marks.
  const int line = std::max(1, at(0.035));
  const int l = left + at(0.31), r = left + at(0.69), t = top + at(0.41), b = top + at(0.76);
  // The next four rectangles are the outer walls of the plan box from l,t to r,b. The two after
  // them are an inner wall across and a wall down from the top to meet it.
  SolidRect(dc, l, t, r, t + line, kNavy);
  SolidRect(dc, l, b - line, r, b, kNavy);
  SolidRect(dc, l, t, l + line, b, kNavy);
  SolidRect(dc, r - line, t, r, b, kNavy);
  SolidRect(dc, l, top + at(0.56), left + at(0.58), top + at(0.56) + line, kNavy);
  SolidRect(dc, left + at(0.49), t, left + at(0.49) + line, top + at(0.56), kNavy);
}

void RoundedPanel(HDC dc, const RECT& rect, int radius, COLORREF top, COLORREF bottom, COLORREF border) {
  UniqueRegion region(
      CreateRoundRectRgn(rect.left, rect.top, rect.right + 1, rect.bottom + 1, radius, radius));
  // The gradient is clipped to the rounded region. The region is one pixel wider and taller than
  // the rectangle and is framed with the same outline. The clip is removed before framing so that
  // later painting on the DC is not clipped.
  SelectClipRgn(dc, region.get());
  VerticalGradient(dc, rect, top, bottom);
  SelectClipRgn(dc, nullptr);
  UniqueBrush frame(CreateSolidBrush(border));
  FrameRgn(dc, region.get(), frame.get(), 1, 1);
}

}  // namespace

// Builds a two-image list with orange and grey padlocks. Magenta is the mask colour, so it is
// transparent where the list draws. Any failure returns null and drops the partly built list.
UniqueImageList CreateLockBadges(int size) {
  UniqueImageList badges(ImageList_Create(size, size, ILC_COLOR24 | ILC_MASK, 2, 0));
  if (!badges) return nullptr;
  constexpr COLORREF kClear = RGB(0xFF, 0x00, 0xFF);
  // State image n of a list is image n - 1 of its list.
  for (const COLORREF ink : {RGB(0xE0, 0x6A, 0x10), RGB(0x8A, 0x8F, 0x96)}) {
    UniqueBitmap bitmap = CreateCanvas(size, size);
    UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
    if (!bitmap || !dc) return nullptr;
    {
      SelectInDc select(dc.get(), bitmap.get());
      const RECT all = {0, 0, size, size};
      Fill(dc.get(), all, kClear);
      {
        // A shackle over a body, in proportion to the size.
        UniquePen pen(CreatePen(PS_SOLID, std::max(1, size / 8), ink));
        SelectInDc usePen(dc.get(), pen.get());
        SelectInDc noFill(dc.get(), GetStockObject(NULL_BRUSH));
        // The shackle is the upper half of an ellipse, drawn counter-clockwise from its right mid
        // point over the top to its left mid point. With size 16, the pen is 2 px wide and the
        // ellipse box runs from (4,1) to (12,12).
        Arc(dc.get(), size / 4, size / 16, size - size / 4, size * 3 / 4, size - size / 4, size / 2, size / 4,
            size / 2);
        SolidRect(dc.get(), size / 8, size * 7 / 16, size - size / 8, size - size / 16, ink);
        // Draws a 2-pixel white keyhole slot in the middle of the body.
        SolidRect(dc.get(), size / 2 - 1, size * 9 / 16, size / 2 + 1, size * 13 / 16, RGB(0xFF, 0xFF, 0xFF));
      }
      // Flushes so that the drawing is in the DIB bits. The selection scope then ends, so the
      // bitmap is no longer selected into the DC when the list copies it.
      GdiFlush();
    }
    if (ImageList_AddMasked(badges.get(), bitmap.get(), kClear) < 0) return nullptr;
  }
  return badges;
}

// Scales the placeholder's design size by the thumbnail's size relative to the standard thumbnail
// size, never going below one pixel on either side.
SIZE PlaceholderSize(ThumbnailSize thumbnail) {
  return {std::max(1, thumbnail.width * kPlaceholderWidth / kThumbnailWidth),
          std::max(1, thumbnail.height * kPlaceholderHeight / kThumbnailHeight)};
}

UniqueBitmap CreatePlaceholder(ThumbnailSize thumbnail) {
  const SIZE size = PlaceholderSize(thumbnail);
  // Drawn at its own size, not stretched: sharp on a large thumbnail.
  const auto x = [&](int at) { return at * static_cast<int>(size.cx) / kPlaceholderWidth; };
  const auto y = [&](int at) { return at * static_cast<int>(size.cy) / kPlaceholderHeight; };
  UniqueBitmap bitmap = CreateCanvas(size.cx, size.cy);
  UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
  if (!bitmap || !dc) return nullptr;
  SelectInDc select(dc.get(), bitmap.get());
  RECT all = {0, 0, size.cx, size.cy};
  Fill(dc.get(), all, RGB(0xF3, 0xF4, 0xF6));
  UniqueBrush border(CreateSolidBrush(RGB(0xB4, 0xBA, 0xC2)));
  FrameRect(dc.get(), &all, border.get());
  // A faint sheet behind the words says "drawing" before they are read.
  SolidRect(dc.get(), x(62), y(14), x(110), y(85), RGB(0xE3, 0xE7, 0xEC));
  SolidRect(dc.get(), x(68), y(22), x(92), y(25), RGB(0xEB, 0xC4, 0xC0));
  // The font height tracks the bitmap but is never less than 6 px, so the words stay legible on
  // tiny thumbnails.
  UniqueFont font = MakeFont(std::max(6, y(15)), FW_BOLD);
  RECT upper = {0, y(26), size.cx, y(48)};
  RECT lower = {0, y(49), size.cx, y(71)};
  const COLORREF ink = RGB(0x6B, 0x73, 0x7D);
  DrawTextIn(dc.get(), L"NO PREVIEW", upper, font.get(), ink, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
  DrawTextIn(dc.get(), L"AVAILABLE", lower, font.get(), ink, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
  GdiFlush();
  return bitmap;
}

// Compares aspect ratios by cross-multiplying in long long, which avoids overflow and division.
// For a 400x100 picture in 200x150, 400*150 >= 100*200, so the width is 200 and the height is
// 100*200/400 = 50, placed at {0,50,200,100}. A 50x40 picture is not enlarged and is centred at
// {75,55,125,95}.
RECT ThumbnailPlace(SIZE size, ThumbnailSize thumbnail) {
  // Fit by the tighter side; a picture smaller than the canvas keeps its size.
  const int maxWidth = thumbnail.width, maxHeight = thumbnail.height;
  int width = std::max(1L, size.cx), height = std::max(1L, size.cy);
  if (width > maxWidth || height > maxHeight) {
    if (static_cast<long long>(size.cx) * maxHeight >= static_cast<long long>(size.cy) * maxWidth) {
      width = maxWidth;
      height = std::max(1, static_cast<int>(static_cast<long long>(size.cy) * maxWidth / size.cx));
    } else {
      height = maxHeight;
      width = std::max(1, static_cast<int>(static_cast<long long>(size.cx) * maxHeight / size.cy));
    }
  }
  const int left = (maxWidth - width) / 2, top = (maxHeight - height) / 2;
  return {left, top, left + width, top + height};
}

// The bitmap and the memory DC are created separately, and either may be null if creation fails.
ThumbnailCanvas::ThumbnailCanvas(ThumbnailSize size)
    : size_(size), bitmap_(CreateCanvas(size.width, size.height)), dc_(CreateCompatibleDC(nullptr)) {}

namespace {

// The bits of a 24-bit top-down DIB section, and their size.
std::span<std::uint8_t> DibBits(HBITMAP bitmap, ThumbnailSize size) {
  // Returns an empty span unless the bitmap is a DIB section with bits, 24 bits per pixel, and
  // exactly the canvas's width and height.
  DIBSECTION section = {};
  if (bitmap == nullptr || GetObjectW(bitmap, sizeof section, &section) != sizeof section ||
      section.dsBm.bmBits == nullptr || section.dsBm.bmBitsPixel != 24 ||
      section.dsBm.bmWidth != size.width || section.dsBm.bmHeight != size.height)
    return {};
  // Each DIB row is padded to a multiple of four bytes. For example, width 7 gives 21 bytes padded
  // to 24, so a 7x5 canvas holds 120 bytes.
  const std::size_t stride = (static_cast<std::size_t>(size.width) * 3 + 3) / 4 * 4;
  return {static_cast<std::uint8_t*>(section.dsBm.bmBits), stride * static_cast<std::size_t>(size.height)};
}

}  // namespace

// Returns the raw rows, padding included, or an empty vector when the bitmap is not a matching DIB
// section.
std::vector<std::uint8_t> ThumbnailCanvas::Pixels() const {
  GdiFlush();
  const std::span<std::uint8_t> bits = DibBits(bitmap_.get(), size_);
  return {bits.begin(), bits.end()};
}

// The input must match the padded size exactly. Otherwise the method returns false and leaves the
// canvas as it was.
bool ThumbnailCanvas::SetPixels(std::span<const std::uint8_t> pixels) {
  GdiFlush();
  const std::span<std::uint8_t> bits = DibBits(bitmap_.get(), size_);
  if (bits.empty() || pixels.size() != bits.size()) return false;
  std::copy(pixels.begin(), pixels.end(), bits.begin());
  return true;
}

void ThumbnailCanvas::FillMargin(HDC dc, COLORREF margin) const {
  RECT all = {0, 0, size_.width, size_.height};
  Fill(dc, all, margin);
}

bool ThumbnailCanvas::Fit(HBITMAP picture, SIZE size) {
  if (picture == nullptr) return false;
  UniqueMemoryDc source(CreateCompatibleDC(nullptr));
  if (!source) return false;
  SelectInDc selectSource(source.get(), picture);
  // The margin colour is the picture's top-left pixel, so the bands around a letterboxed picture
  // blend with its background. If the colour cannot be read, the margin is white.
  COLORREF margin = GetPixel(source.get(), 0, 0);
  if (margin == CLR_INVALID) margin = RGB(0xFF, 0xFF, 0xFF);
  return Fit(size, margin, [&](HDC dc, const RECT& place) {
    // HALFTONE averages source pixels when shrinking. The brush origin must be set after choosing
    // it, as StretchBlt requires. The whole picture is scaled into `place`.
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    return StretchBlt(dc, place.left, place.top, place.right - place.left, place.bottom - place.top,
                      source.get(), 0, 0, size.cx, size.cy, SRCCOPY) != FALSE;
  });
}

// Returns null when the picture is null or cannot be fitted; otherwise it returns the bitmap taken
// out of the canvas.
UniqueBitmap FitIntoThumbnail(HBITMAP picture, SIZE size, ThumbnailSize thumbnail) {
  ThumbnailCanvas canvas(thumbnail);
  if (!canvas.Fit(picture, size)) return nullptr;
  return canvas.Release();
}

void PaintMainBackground(HDC dc, const RECT& client, int headerHeight) {
  RECT header = {client.left, client.top, client.right, client.top + headerHeight};
  VerticalGradient(dc, header, RGB(0x2A, 0x5F, 0x9E), kNavy);
  SolidRect(dc, client.left, header.bottom - 2, client.right, header.bottom, kSignalRed);
  RECT rest = {client.left, header.bottom, client.right, client.bottom};
  Fill(dc, rest, kWindowGrey);

  // The mark is three quarters of the header height, centred in the header above the 2-pixel red
  // rule. With a header of 64, markSize is 48 and markTop is (64 - 2 - 48) / 2 = 7, and the text
  // starts at 7 + 4 + 48 + 16 = 75.
  const int markSize = headerHeight * 3 / 4;
  const int markTop = (headerHeight - 2 - markSize) / 2;
  PaintMark(dc, client.left + markTop + 4, markTop, markSize);
  UniqueFont title = MakeFont(headerHeight * 2 / 5, FW_BOLD);
  UniqueFont subtitle = MakeFont(std::max(9, headerHeight / 5 + 1), FW_NORMAL);
  const int textLeft = client.left + markTop + 4 + markSize + headerHeight / 4;
  RECT titleRect = {textLeft, markTop - 2, client.right, headerHeight / 2 + 4};
  DrawTextIn(dc, L"Drafthold", titleRect, title.get(), RGB(0xFF, 0xFF, 0xFF),
             DT_LEFT | DT_SINGLELINE | DT_BOTTOM);
  RECT subtitleRect = {textLeft, headerHeight / 2 + 4, client.right, headerHeight - 2};
  DrawTextIn(dc, L"drawing launcher  \u00b7  three folders in view", subtitleRect, subtitle.get(), kPaleBlue,
             DT_LEFT | DT_SINGLELINE | DT_TOP);
}

void PaintPictureButton(HDC dc, const RECT& bounds, ButtonLook look, bool pressed, bool focused) {
  RECT face = bounds;
  // Pressing swaps the gradient so that the face looks sunken, and the label moves down one pixel.
  // With a height of 30, the lamp is 12 px, 10 px from the left and 9 px from the top, and the
  // font is 13 px.
  const int radius = (bounds.bottom - bounds.top) * 2 / 3;
  const bool on = look == ButtonLook::kRefreshOn;
  COLORREF top = on ? RGB(0x4C, 0xB8, 0x5C) : RGB(0xFB, 0xFC, 0xFD);
  COLORREF bottom = on ? RGB(0x2B, 0x85, 0x3A) : RGB(0xD6, 0xDE, 0xE8);
  if (pressed) std::swap(top, bottom);
  const COLORREF border = on ? RGB(0x1B, 0x5E, 0x20) : RGB(0x0F, 0x2E, 0x55);
  RoundedPanel(dc, face, radius, top, bottom, border);

  // A lamp at the left: lit while auto-refresh is on, a question mark for HELP.
  const int height = bounds.bottom - bounds.top;
  const int lamp = std::max(6, height * 2 / 5);
  const int lampLeft = bounds.left + height / 3, lampTop = bounds.top + (height - lamp) / 2;
  UniqueFont font = MakeFont(std::max(9, height * 9 / 20), FW_BOLD);
  // For HELP, the lamp becomes a navy disc, 2 px wider and taller than the plain lamp, with a
  // white question mark in its box.
  if (look == ButtonLook::kHelp) {
    UniqueBrush fill(CreateSolidBrush(kNavy));
    SelectInDc brush(dc, fill.get());
    SelectInDc pen(dc, GetStockObject(NULL_PEN));
    Ellipse(dc, lampLeft, lampTop - 1, lampLeft + lamp + 2, lampTop + lamp + 1);
    RECT mark = {lampLeft, lampTop - 1, lampLeft + lamp + 2, lampTop + lamp + 1};
    UniqueFont small = MakeFont(std::max(7, lamp - 1), FW_BOLD);
    DrawTextIn(dc, L"?", mark, small.get(), RGB(0xFF, 0xFF, 0xFF), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  } else {
    UniqueBrush fill(CreateSolidBrush(on ? RGB(0xC8, 0xFF, 0xD0) : RGB(0x9A, 0xA5, 0xB1)));
    UniquePen ring(CreatePen(PS_SOLID, 1, on ? RGB(0xE8, 0xFF, 0xEA) : RGB(0x70, 0x7A, 0x86)));
    SelectInDc brush(dc, fill.get());
    SelectInDc pen(dc, ring.get());
    Ellipse(dc, lampLeft, lampTop, lampLeft + lamp, lampTop + lamp);
  }
  RECT text = bounds;
  text.left = lampLeft + lamp;
  if (pressed) OffsetRect(&text, 0, 1);
  DrawTextIn(dc, look == ButtonLook::kHelp ? L"HELP" : L"REFRESH", text, font.get(),
             on ? RGB(0xFF, 0xFF, 0xFF) : kNavy, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (focused) {
    RECT focus = bounds;
    // The focus rectangle is drawn 3 px inside the edge, within the rounded border.
    InflateRect(&focus, -3, -3);
    DrawFocusRect(dc, &focus);
  }
}

void PaintAboutBackground(HDC dc, const RECT& client, int headerHeight) {
  // The whole client area is filled first and the header is painted over its top. The red rule
  // here is 3 px.
  Fill(dc, client, kAboutGrey);
  RECT header = {client.left, client.top, client.right, client.top + headerHeight};
  VerticalGradient(dc, header, RGB(0x2A, 0x5F, 0x9E), kNavy);
  SolidRect(dc, client.left, header.bottom - 3, client.right, header.bottom, kSignalRed);
  // The mark is three fifths of the header height and centred vertically. The text begins one
  // markTop gap to the right of the mark.
  const int markSize = headerHeight * 3 / 5;
  const int markTop = (headerHeight - markSize) / 2;
  PaintMark(dc, client.left + markTop, markTop, markSize);
  UniqueFont title = MakeFont(headerHeight * 3 / 10, FW_BOLD);
  UniqueFont subtitle = MakeFont(std::max(9, headerHeight / 7), FW_NORMAL);
  const int textLeft = client.left + markTop * 2 + markSize;
  RECT titleRect = {textLeft, markTop, client.right, headerHeight / 2 + 2};
  DrawTextIn(dc, L"Drafthold", titleRect, title.get(), RGB(0xFF, 0xFF, 0xFF),
             DT_LEFT | DT_SINGLELINE | DT_BOTTOM);
  RECT subtitleRect = {textLeft, headerHeight / 2 + 4, client.right, headerHeight - markTop};
  DrawTextIn(dc, L"Pick a drawing by its picture.", subtitleRect, subtitle.get(), kPaleBlue,
             DT_LEFT | DT_SINGLELINE | DT_TOP);
}

void PaintWordMark(HDC dc, const RECT& bounds) {
  const int height = bounds.bottom - bounds.top;
  // The mark is a square whose side is the height of the bounds. The name follows after a gap of a
  // quarter of that height, and a red underline spans the first 2 * height pixels of the text.
  PaintMark(dc, bounds.left, bounds.top, height);
  UniqueFont font = MakeFont(height * 3 / 5, FW_HEAVY);
  RECT text = {bounds.left + height + height / 4, bounds.top, bounds.right, bounds.bottom - height / 8};
  DrawTextIn(dc, L"Drafthold", text, font.get(), kNavy, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  SolidRect(dc, text.left + 2, bounds.bottom - height / 8 - 2, text.left + height * 2, bounds.bottom - 2 - 1,
            kSignalRed);
}

void PaintSheetPicture(HDC dc, const RECT& bounds) {
  const int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
  // Three thumbnail cards fanned out behind a drawing sheet.
  const COLORREF cards[3] = {RGB(0x8F, 0x9C, 0xAB), RGB(0xA9, 0xB6, 0xC4), RGB(0xFF, 0xFF, 0xFF)};
  for (int i = 0; i < 3; ++i) {
    // Cards are painted from back to front. Card i is inset (2 - i) * width / 14 from the left,
    // and its top and bottom are moved (2 - i) * 4 and i * 4 px inwards, so the front white card
    // sits at the left edge and reaches the full height.
    const int inset = (2 - i) * width / 14;
    RECT card = {bounds.left + inset, bounds.top + (2 - i) * 4, bounds.left + inset + width * 3 / 5,
                 bounds.bottom - i * 4};
    Fill(dc, card, cards[i]);
    UniqueBrush frame(CreateSolidBrush(RGB(0x5A, 0x66, 0x73)));
    FrameRect(dc, &card, frame.get());
    // Only the front card gets a title bar and a small floor plan, drawn 10 to 12 px inside its
    // frame.
    if (i == 2) {
      const int l = card.left + 10, t = card.top + 12, r = card.right - 10, b = card.bottom - 10;
      SolidRect(dc, l, t, l + (r - l) / 2, t + 4, kSignalRed);
      SolidRect(dc, l, t + 12, r, t + 14, kNavy);
      SolidRect(dc, l, b - 2, r, b, kNavy);
      SolidRect(dc, l, t + 12, l + 2, b, kNavy);
      SolidRect(dc, r - 2, t + 12, r, b, kNavy);
      SolidRect(dc, l + (r - l) * 3 / 5, t + 12, l + (r - l) * 3 / 5 + 2, b - (b - t) / 3, kNavy);
      SolidRect(dc, l, b - (b - t) / 3, l + (r - l) * 3 / 5 + 2, b - (b - t) / 3 + 2, kNavy);
    }
  }
  // A pointer dragging the front card out to the right.
  const int tipX = bounds.left + width * 4 / 5, tipY = bounds.top + height / 3;
  POINT arrow[7] = {{tipX, tipY},          {tipX, tipY + 22},      {tipX + 5, tipY + 17},
                    {tipX + 9, tipY + 26}, {tipX + 12, tipY + 25}, {tipX + 8, tipY + 16},
                    {tipX + 15, tipY + 16}};
  // The pointer polygon is painted last so that it lies over the cards, with a white fill and a
  // black outline.
  SelectInDc brush(dc, GetStockObject(WHITE_BRUSH));
  SelectInDc pen(dc, GetStockObject(BLACK_PEN));
  Polygon(dc, arrow, 7);
}

}  // namespace drafthold::art
