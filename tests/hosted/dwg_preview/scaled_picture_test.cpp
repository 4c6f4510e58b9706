// ScaledPicture against the full-size decode of the same previews: at the
// picture's own size it gives the same pixels, scaled down it gives the
// average of the area each pixel covers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "hosted/dwg_preview/drawing_builder.h"
#include "hosted/dwg_preview/dwg_preview.h"
#include "support/test_support.h"

namespace drafthold::dwg {
namespace {

namespace fs = std::filesystem;
using testing::Blob;

// A 32-bpp top-down DIB section, white, and its pixels.
struct Surface {
  UniqueBitmap bitmap;
  UniqueMemoryDc dc;
  std::uint32_t* pixels = nullptr;
  int width = 0, height = 0;

  Surface(int w, int h) : dc(CreateCompatibleDC(nullptr)), width(w), height(h) {
    BITMAPINFO info{};
    // A negative height makes the rows top-down, so row y starts at y * width; at 32 bits per
    // pixel each pixel is one uint32 and rows need no padding.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB};
    void* bits = nullptr;
    bitmap.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    pixels = static_cast<std::uint32_t*>(bits);
    // Starting white lets the checks below tell pixels a draw touched from those it left alone.
    std::fill(pixels, pixels + static_cast<size_t>(w) * h, 0xFFFFFFu);
    // Once the bitmap is selected, drawing into dc writes straight into pixels.
    SelectObject(dc.get(), bitmap.get());
  }
  std::uint32_t At(int x, int y) const {
    // GDI may batch drawing calls, so they are flushed before the DIB memory is read directly.
    GdiFlush();
    // Only the three colour bytes are compared; the top byte is masked off.
    return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF;
  }
};

// Returns the decoded picture's pixels row by row, copied unscaled into a white surface, or an
// empty vector when decoding fails, which the test's ASSERT catches.
std::vector<std::uint32_t> FullSize(const PreviewResult& preview) {
  const auto picture = PreviewPicture::Decode(preview);
  if (!picture) return {};
  Surface copy(picture->Size().cx, picture->Size().cy);
  UniqueMemoryDc source(CreateCompatibleDC(nullptr));
  SelectInDc select(source.get(), picture->Bitmap());
  BitBlt(copy.dc.get(), 0, 0, copy.width, copy.height, source.get(), 0, 0, SRCCOPY);
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < copy.height; ++y)
    for (int x = 0; x < copy.width; ++x) pixels.push_back(copy.At(x, y));
  return pixels;
}

// Gives one 8-bit channel: shift 16 for red, 8 for green and 0 for blue of a 0x00RRGGBB pixel.
int Channel(std::uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

struct Case {
  const char* name;
  Blob drawing;
};

std::vector<Case> Cases() {
  using namespace testing;
  std::vector<Case> cases;
  for (const char* name : {"r14_R14.dwg", "r2000_807_1.dwg", "r2007_sample_AC1021.dwg",
                           "r2013_dimtad-dimjust.dwg", "r2018_geoloc.dwg"})
    cases.push_back({name, ReadFileBytes(fs::path(test::TestDataPath(L"dwg")) / name)});
  const Blob dib = MakeDib(300, 200, 8, [](int x, int y) { return (x / 10 + y / 10) % 2 ? 1u : 200u; });
  cases.push_back({"bmp 8 bpp", MakeDrawing("AC1024", {TitleEntry(), {2, dib}})});
  cases.push_back({"bmp rle8", MakeDrawing("AC1024", {TitleEntry(), {2, ToRle8(dib)}})});
  cases.push_back({"wmf", MakeDrawing("AC1012", {{3, MakeWmf(240, 120, 0x0000FF)}})});
  return cases;
}

TEST(ScaledPicture, MatchesTheFullSizeDecodeAtItsSizeAndAveragesWhenScaledDown) {
  // One object serves every case, so each Load has to replace the picture left by the case before.
  ScaledPicture scaled;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    MemorySource source(c.drawing);
    const PreviewResult preview = ReadPreview(source);
    const std::vector<std::uint32_t> full = FullSize(preview);
    ASSERT_FALSE(full.empty());
    ASSERT_TRUE(scaled.Load(preview));
    const int width = scaled.Size().cx, height = scaled.Size().cy;
    // The scaled and full-size decodes must agree on dimensions, since full is indexed as y *
    // width + x.
    ASSERT_EQ(full.size(), static_cast<size_t>(width) * height);
    const COLORREF corner = scaled.TopLeft();
    // A DIB pixel holds 0x00RRGGBB and a COLORREF holds 0x00BBGGRR, so the channels are taken
    // apart and rebuilt with RGB.
    EXPECT_EQ(RGB(Channel(full[0], 16), Channel(full[0], 8), Channel(full[0], 0)), corner);

    // At its own size, placed off the origin: the same pixels, and nothing
    // drawn outside the place.
    Surface same(width + 4, height + 4);
    // The target sits 2 pixels in on a surface 4 pixels larger, leaving a white 2-pixel border to
    // check.
    ASSERT_TRUE(scaled.Draw(same.dc.get(), {2, 2, width + 2, height + 2}));
    int differing = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        differing += same.At(x + 2, y + 2) != full[static_cast<size_t>(y) * width + x];
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(same.At(0, 0), 0xFFFFFFu);
    EXPECT_EQ(same.At(width + 3, height + 3), 0xFFFFFFu);

    // At a third of its size: each pixel near the average of what it covers.
    const int w = std::max(1, width / 3), h = std::max(1, height / 3);
    // Both sides are at least 1, so a picture narrower or shorter than 3 pixels still gives a
    // surface to draw into.
    Surface small(w, h);
    ASSERT_TRUE(scaled.Draw(small.dc.get(), {0, 0, w, h}));
    long long difference = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        for (int shift : {0, 8, 16}) {
          long long sum = 0, n = 0;
          // Integer bounds split the source without gaps: for width 100 and w 33, x = 0 covers
          // columns 0 to 2 and x = 32 covers columns 96 to 99.
          for (int sy = y * height / h; sy < (y + 1) * height / h; ++sy)
            for (int sx = x * width / w; sx < (x + 1) * width / w; ++sx, ++n)
              sum += Channel(full[static_cast<size_t>(sy) * width + sx], shift);
          difference += std::abs(Channel(small.At(x, y), shift) - static_cast<int>(sum / std::max(1LL, n)));
        }
      }
    }
    // Divides by 3 * w * h to give the mean absolute error per channel sample on the 0 to 255
    // scale.
    EXPECT_LT(difference / (3.0 * w * h), 24.0) << "mean difference per channel";
  }
}

}  // namespace
}  // namespace drafthold::dwg
