/*
 * Parameterised tests point a DwgPreview at real fixture drawings or at synthetic drawings written
 * into a temp folder. Each case checks whether a picture comes back, the reason reported, the
 * bitmap's size, and chosen pixels read back through GDI. Each PictureCase produces its path from
 * the fixture's temp folder, so synthetic drawings are written inside the test body. A separate
 * test checks that a picture already handed out stays usable after the preview moves on to another
 * file.
 */
#include "hosted/dwg_preview/dwg_preview.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "hosted/dwg_preview/drawing_builder.h"
#include "support/test_support.h"

namespace drafthold::dwg {
namespace {

using testing::Blob;
namespace fs = std::filesystem;

// The colour of one pixel as 0xRRGGBB, with the fourth byte in bits 24-31,
// read back through GDI the way any user of the bitmap would see it.
std::uint32_t PixelAt(HBITMAP bitmap, SIZE size, int x, int y) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = size.cx;
  // A negative height asks GetDIBits for a top-down copy, so row y of `pixels` is row y counted
  // from the top, as the Pixel coordinates are.
  info.bmiHeader.biHeight = -size.cy;
  info.bmiHeader.biPlanes = 1;
  // With 32-bit BI_RGB, each pixel fits one uint32. The little-endian blue, green, red, fourth
  // byte order reads back as 0xRRGGBB with the fourth byte in bits 24-31.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.cx) * size.cy);
  HDC screen = GetDC(nullptr);
  const int lines = GetDIBits(screen, bitmap, 0, size.cy, pixels.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  // After a short read this only records a failure; the pixel is still returned, from a
  // zero-filled buffer.
  EXPECT_EQ(lines, size.cy);
  return pixels[static_cast<std::size_t>(y) * size.cx + x];
}

// An expected colour. A value above 0xFFFFFF also makes the fourth byte part of the comparison.
struct Pixel {
  int x;
  int y;
  std::uint32_t rgb;
};

// When `has_picture` is false, `width`, `height` and `pixels` are not checked.
struct PictureCase {
  const char* name;
  // A real fixture's file name, or a drawing written to a temp file.
  std::function<fs::path(const fs::path& temp)> file;
  bool has_picture;
  LONG width;
  LONG height;
  std::vector<Pixel> pixels;
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

fs::path Fixture(const char* name) { return fs::path(test::TestDataPath(L"dwg")) / name; }

fs::path Written(const fs::path& temp, const char* name, const Blob& bytes) {
  const fs::path path = temp / name;
  testing::WriteFileBytes(path, bytes);
  return path;
}

// MakeDib's 256-entry palette is a grey ramp where entry i is i*255/255 = i, so index 200 is
// 0xC8C8C8 and index 1 is overridden to red. In `red_grey`, (2,1) gives 3 % 3 == 0, so red; (7,4)
// gives 11 % 3 == 2, so grey.
Blob RedGreyDib() {
  // Index 1 (red) where (x + y) % 3 == 0, index 200 (grey 200) elsewhere.
  return testing::MakeDib(9, 5, 8, [](int x, int y) { return (x + y) % 3 == 0 ? 1u : 200u; });
}

std::vector<PictureCase> Cases() {
  const auto fixture = [](const char* name) { return [name](const fs::path&) { return Fixture(name); }; };
  const std::vector<Pixel> red_grey = {
      {0, 0, 0xFF0000}, {1, 0, 0xC8C8C8}, {2, 1, 0xFF0000}, {7, 4, 0xC8C8C8}};
  return {
      {"r11_blank", fixture("r11_BLANK.DWG"), false, 0, 0, {}},
      {"r11_line", fixture("r11_LINE1.DWG"), false, 0, 0, {}},
      {"r14_sample",
       fixture("r14_sample_AC1014.dwg"),
       true,
       184,
       66,
       {{21, 0, 0xFFFFFF}, {21, 65, 0x212830}}},
      {"r14_ixmilia", fixture("r14_R14.dwg"), true, 512, 512, {}},
      {"r2000_24bpp", fixture("r2000_807_1.dwg"), true, 512, 265, {{0, 0, 0x000000}, {146, 116, 0x808080}}},
      {"r2004", fixture("r2004_sample_AC1018.dwg"), true, 184, 66, {}},
      {"r2007", fixture("r2007_sample_AC1021.dwg"), true, 256, 94, {}},
      {"r2010", fixture("r2010_sample_AC1024.dwg"), true, 256, 94, {}},
      {"r2013_png_rgb",
       fixture("r2013_dimtad-dimjust.dwg"),
       true,
       512,
       318,
       {{0, 0, 0xFFFFFF}, {80, 64, 0x0000FF}}},
      {"r2018_png_palette",
       fixture("r2018_geoloc.dwg"),
       true,
       256,
       113,
       {{2, 0, 0xFFCCCC}, {3, 0, 0x333333}}},
      {"r2018_header_only", fixture("r2018_BLOCKPOLARPARAMETER.dwg"), false, 0, 0, {}},
      {"bmp_8bpp",
       [](const fs::path& temp) {
         return Written(temp, "8bpp.dwg",
                        testing::MakeDrawing("AC1024", {testing::TitleEntry(), {2, RedGreyDib()}}));
       },
       true, 9, 5, red_grey},
      {"bmp_rle8_same_pixels",
       [](const fs::path& temp) {
         // The same bitmap as RLE8, in an R13 drawing with no title entry, must decode to exactly
         // the pixels of the uncompressed case.
         return Written(temp, "rle8.dwg",
                        testing::MakeDrawing("AC1012", {{2, testing::ToRle8(RedGreyDib())}}));
       },
       true, 9, 5, red_grey},
      {"bmp_32bpp_fourth_byte_unused",
       [](const fs::path& temp) {
         // The file stores 0 in each fourth byte, yet the expected 0xFF112233 requires the
         // read-back bitmap to be opaque.
         return Written(temp, "32bpp.dwg",
                        testing::MakeDrawing(
                            "AC1021", {{2, testing::MakeDib(6, 4, 32, [](int, int) { return 0x112233u; })}}));
       },
       true,
       6,
       4,
       {{0, 0, 0xFF112233}, {5, 3, 0xFF112233}}},
      {"wmf_played_into_a_bitmap",
       [](const fs::path& temp) {
         // MakeWmf takes a COLORREF (0x00BBGGRR), so 0x0000FF is red and the frame's centre must
         // read 0xFF0000.
         return Written(temp, "wmf.dwg",
                        testing::MakeDrawing("AC1012", {{3, testing::MakeWmf(120, 60, 0x0000FF)}}));
       },
       true,
       120,
       60,
       {{60, 30, 0xFF0000}}},
      {"png_with_broken_crcs",
       [](const fs::path& temp) {
         Blob bytes = testing::ReadFileBytes(Fixture("r2013_dimtad-dimjust.dwg"));
         // Damage the image data (IDAT follows IHDR and any ancillary chunks),
         // leaving the chunk structure intact.
         for (std::size_t i = 567 + 200; i < 567 + 8000; i += 97) bytes[i] ^= 0x5A;
         return Written(temp, "broken_png.dwg", bytes);
       },
       false,
       0,
       0,
       {}},
      {"name_outside_the_ansi_code_page",
       [](const fs::path& temp) {
         // A name with characters outside any ANSI code page: the file is only found if the path
         // stays wide all the way to the open.
         const fs::path path = temp / L"Zeichnung \u00FC \u65E5\u672C \u0416.dwg";
         fs::copy_file(Fixture("r2018_geoloc.dwg"), path, fs::copy_options::overwrite_existing);
         return path;
       },
       true,
       256,
       113,
       {}},
      {"missing_file", [](const fs::path& temp) { return temp / "missing.dwg"; }, false, 0, 0, {}},
  };
}

class DwgPreviewPicture : public ::testing::TestWithParam<PictureCase> {
 protected:
  test::TempDir temp_;
};

TEST_P(DwgPreviewPicture, HasTheStoredPictureSizeAndColours) {
  const PictureCase& c = GetParam();
  DwgPreview preview;
  // The case builds or names its file here, inside this test's own temp folder.
  const fs::path path = c.file(fs::path(temp_.path()));
  preview.SetDwgFileName(path.wstring());
  EXPECT_EQ(preview.DwgFileName(), path.wstring());

  const auto picture = preview.Picture();
  ASSERT_EQ(picture != nullptr, c.has_picture) << ReasonText(preview.LastReason());
  if (!picture) {
    EXPECT_NE(preview.LastReason(), Reason::kOk);
    return;
  }
  EXPECT_EQ(preview.LastReason(), Reason::kOk);
  BITMAP info{};
  ASSERT_EQ(GetObjectW(picture->Bitmap(), sizeof(info), &info), static_cast<int>(sizeof(info)));
  EXPECT_EQ(info.bmWidth, c.width);
  // The height is compared as an absolute value so that a top-down bitmap, whose height GDI
  // reports as negative, also passes.
  EXPECT_EQ(std::abs(info.bmHeight), c.height);
  EXPECT_EQ(picture->Size().cx, c.width);
  EXPECT_EQ(picture->Size().cy, c.height);
  for (const Pixel& p : c.pixels) {
    const std::uint32_t got = PixelAt(picture->Bitmap(), picture->Size(), p.x, p.y);
    // Only cases that state the fourth byte check it: it must be opaque.
    const std::uint32_t mask = (p.rgb >> 24) != 0 ? 0xFFFFFFFFu : 0x00FFFFFFu;
    EXPECT_EQ(got & mask, p.rgb) << "pixel " << p.x << "," << p.y << " got " << std::hex << got;
  }
}

// Each case's name becomes the test name, so names must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Drawings, DwgPreviewPicture, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DwgPreview, KeepsAnEarlierPictureAliveAfterTheNextFileIsRead) {
  DwgPreview preview;
  preview.SetDwgFileName(Fixture("r14_sample_AC1014.dwg").wstring());
  const auto first = preview.Picture();
  ASSERT_NE(first, nullptr);
  preview.SetDwgFileName(Fixture("r11_BLANK.DWG").wstring());
  EXPECT_EQ(preview.Picture(), nullptr);
  // Reading an R11 drawing yields no picture and reports kPreR13.
  EXPECT_EQ(preview.LastReason(), Reason::kPreR13);
  // The scan may still be adding the first picture to its image list.
  BITMAP info{};
  // Holding `first` must keep its bitmap a valid GDI object even after the preview has moved to a
  // file with no picture.
  EXPECT_EQ(GetObjectW(first->Bitmap(), sizeof(info), &info), static_cast<int>(sizeof(info)));
  EXPECT_EQ(info.bmWidth, 184);
}

}  // namespace
}  // namespace drafthold::dwg
