/*
 * Tests the DWG preview reader: ReadPreview over a ByteSource, CheckPicture on picture bytes held
 * outside a drawing, FileSource, and the DIB helpers ParseDibHeader and BmpFileHeader. Real
 * drawings from the test data folder run through one parameterized suite that checks the stored
 * picture and how many bytes the reader asked for. A second suite builds or patches drawings in
 * memory to reach versions, entry orders and kinds of damage the files lack, each tied to an
 * expected Reason. Two wrapping sources sit between reader and bytes: RecordingSource counts reads
 * and flags any past the end, and PaddedSource reports a size far beyond its real bytes so huge
 * offsets can be tried. The remaining tests cover buffer reuse, 64-bit address arithmetic, files
 * on disk and DIB offsets.
 */
#include "hosted/dwg_preview/preview_reader.h"

#include <gtest/gtest.h>

#include <tuple>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "hosted/dwg_preview/drawing_builder.h"
#ifdef _WIN32
#include "support/test_support.h"
#endif

namespace drafthold::dwg {
namespace {

using testing::Blob;
using testing::Entry;
namespace fs = std::filesystem;

// Folder holding the DWG fixtures; on other platforms the build has to define
// DRAFTHOLD_TEST_DATA_DIR or this does not compile.
fs::path DataDir() {
#ifdef _WIN32
  // Under Wine the data folder is reached through drive Z:.
  return fs::path(drafthold::test::TestDataPath(L"dwg"));
#else
  return fs::path(DRAFTHOLD_TEST_DATA_DIR) / "dwg";
#endif
}

// An empty result fails the current test with the file name, but non-fatally, so the caller still
// gets an empty Blob back.
Blob Fixture(const std::string& name) {
  const Blob bytes = testing::ReadFileBytes(DataDir() / name);
  EXPECT_FALSE(bytes.empty()) << name;
  return bytes;
}

// Records every read, so that tests can check what the parser touched.
class RecordingSource final : public ByteSource {
 public:
  explicit RecordingSource(ByteSource& inner) : inner_(inner) {}
  std::uint64_t Size() const override { return inner_.Size(); }
  // The requested length is counted even when the inner read fails, so bytes_read is what the
  // parser asked for, not what it got.
  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    bytes_read += out.size();
    // Two comparisons instead of offset + size > Size(), so a huge offset or length cannot wrap
    // the unsigned sum; a read ending exactly at Size() is not outside.
    if (offset > Size() || out.size() > Size() - offset) outside = true;
    return inner_.ReadAt(offset, out);
  }
  // Sum of every requested length since construction; nothing resets it.
  std::uint64_t bytes_read = 0;
  // Sticky: once any read passes the end it stays true.
  bool outside = false;

 private:
  // Held by reference, so the wrapped source has to outlive the recorder.
  ByteSource& inner_;
};

// Serves a real drawing followed by zeros up to a much larger reported size,
// so that huge entries can be tried without a huge file.
class PaddedSource final : public ByteSource {
 public:
  PaddedSource(const Blob& head, std::uint64_t size) : head_(head), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  // Every read succeeds at any offset and bytes past head_ read as zero, so Size() is the only
  // bound the parser meets.
  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    // offset + i stays 64-bit for the comparison; the narrowing cast to an index happens only once
    // the byte is known to lie inside head_.
    for (std::size_t i = 0; i < out.size(); ++i)
      out[i] = offset + i < head_.size() ? head_[static_cast<std::size_t>(offset + i)] : 0;
    return true;
  }

 private:
  // A reference, not a copy: the Blob passed in has to outlive this source.
  const Blob& head_;
  std::uint64_t size_;
};

// Runs ReadPreview over bytes in memory through a RecordingSource and fails the test, without
// stopping it, if any read went past the end.
PreviewResult ReadBlob(const Blob& bytes) {
  MemorySource memory(bytes);
  RecordingSource recorder(memory);
  PreviewResult result = ReadPreview(recorder);
  EXPECT_FALSE(recorder.outside) << "read outside the file";
  return result;
}

// --- The real drawings -------------------------------------------------------

struct FixtureCase {
  const char* file;
  const char* version;
  PictureKind kind;
  std::uint32_t width;
  std::uint32_t height;
  // Expected length of the returned picture bytes; zero where no picture is expected.
  std::size_t bytes;
  Reason reason;
};

// version is the six characters at offset 0 of the file, as the b[4] and b[5] edits further down
// show; drawings without a picture expect zero sizes.
const FixtureCase kFixtures[] = {
    {"r11_BLANK.DWG", "AC1009", PictureKind::None, 0, 0, 0, Reason::kPreR13},
    {"r11_LINE1.DWG", "AC1009", PictureKind::None, 0, 0, 0, Reason::kPreR13},
    {"r14_sample_AC1014.dwg", "AC1014", PictureKind::Bmp, 184, 66, 13208, Reason::kOk},
    {"r14_R14.dwg", "AC1014", PictureKind::Bmp, 512, 512, 263208, Reason::kOk},
    {"r2000_807_1.dwg", "AC1015", PictureKind::Bmp, 512, 265, 407080, Reason::kOk},
    {"r2004_sample_AC1018.dwg", "AC1018", PictureKind::Bmp, 184, 66, 13208, Reason::kOk},
    {"r2007_sample_AC1021.dwg", "AC1021", PictureKind::Bmp, 256, 94, 25128, Reason::kOk},
    {"r2010_sample_AC1024.dwg", "AC1024", PictureKind::Bmp, 256, 94, 25128, Reason::kOk},
    {"r2013_dimtad-dimjust.dwg", "AC1027", PictureKind::Png, 512, 318, 8354, Reason::kOk},
    {"r2018_geoloc.dwg", "AC1032", PictureKind::Png, 256, 113, 12481, Reason::kOk},
    {"r2018_BLOCKPOLARPARAMETER.dwg", "AC1032", PictureKind::None, 0, 0, 0, Reason::kNoImage},
};

// Lets gtest name a failing case by its file instead of dumping the struct's bytes.
void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.file; }

class RealDrawing : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(RealDrawing, GivesItsStoredPictureReadingOnlyHeaderBlockAndPicture) {
  const FixtureCase& c = GetParam();
  FileSource file;
  ASSERT_TRUE(file.Open(DataDir() / c.file));
  RecordingSource recorder(file);
  const PreviewResult preview = ReadPreview(recorder);

  EXPECT_EQ(preview.reason, c.reason) << ReasonText(preview.reason);
  EXPECT_EQ(preview.version, c.version);
  EXPECT_EQ(preview.kind, c.kind);
  EXPECT_EQ(preview.width, c.width);
  EXPECT_EQ(preview.height, c.height);
  EXPECT_EQ(preview.bytes.size(), c.bytes);
  EXPECT_FALSE(recorder.outside);
  // Header, block head, descriptors and a DIB header come to well under 1 KB;
  // everything else read must be the picture itself.
  EXPECT_LE(recorder.bytes_read, c.bytes + 1024) << "read more than header, block and picture";
  // Byte 1 of every PNG is 'P', part of the fixed PNG signature.
  if (c.kind == PictureKind::Png) {
    EXPECT_EQ(preview.bytes[1], 'P');
    EXPECT_EQ(preview.bytes.back(), 0x82);  // the IEND CRC's last byte
  }
  // The first field of a DIB is its header size, and 40 is a BITMAPINFOHEADER, so a BMP picture
  // comes back as a bare DIB without a file header.
  if (c.kind == PictureKind::Bmp) {
    EXPECT_EQ(testing::GetLe32(preview.bytes, 0), 40u);
  }
  // Nothing below applies without picture bytes.
  if (c.kind == PictureKind::None) return;

  // The picture kept outside the drawing (by the thumbnail cache) passes the
  // same checks; cut short, or under another kind, it does not.
  const PreviewResult again = CheckPicture(preview.kind, preview.bytes);
  EXPECT_EQ(again.reason, Reason::kOk) << ReasonText(again.reason);
  EXPECT_EQ(std::tie(again.kind, again.width, again.height),
            std::tie(preview.kind, preview.width, preview.height));
  // Compares contents element by element, whatever container types the two byte ranges are.
  EXPECT_TRUE(std::equal(again.bytes.begin(), again.bytes.end(), preview.bytes.begin(), preview.bytes.end()));
  const std::span<const std::uint8_t> all(preview.bytes.data(), preview.bytes.size());
  // Half the bytes, 30 bytes (shorter than a 40-byte DIB header) and no bytes are each expected to
  // fail, so the whole picture is checked, not just its start.
  EXPECT_NE(CheckPicture(preview.kind, all.first(all.size() / 2)).reason, Reason::kOk);
  EXPECT_NE(CheckPicture(preview.kind, all.first(30)).reason, Reason::kOk);
  EXPECT_NE(CheckPicture(preview.kind, {}).reason, Reason::kOk);
  // The same bytes under the wrong kind, or under None, are expected to fail too.
  const PictureKind other = preview.kind == PictureKind::Png ? PictureKind::Bmp : PictureKind::Png;
  EXPECT_NE(CheckPicture(other, all).reason, Reason::kOk);
  EXPECT_NE(CheckPicture(PictureKind::None, all).reason, Reason::kOk);
}

// gtest accepts only letters, digits and '_' in parameter names, so every other character of the
// file name becomes '_'.
INSTANTIATE_TEST_SUITE_P(Fixtures, RealDrawing, ::testing::ValuesIn(kFixtures), [](const auto& info) {
  std::string name = info.param.file;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

// --- Drawings changed or built at test time ------------------------------------

// Offsets of the blocks in the real files (see the fixtures README).
constexpr std::size_t kR14Block = 88;     // r14_sample_AC1014.dwg
constexpr std::size_t kR2013Block = 448;  // r2013_dimtad-dimjust.dwg
// Start of the PNG inside the r2013 drawing; with its 8354-byte size from kFixtures it bounds what
// Png() copies.
constexpr std::size_t kR2013Png = 567;

// Palette index pattern for 8-bit DIBs: 1 where x + y is a multiple of 3, else 200; e.g. (0,0)
// gives 1, (1,0) gives 200, (2,1) gives 1.
std::uint8_t RedIndex(std::int32_t x, std::int32_t y) { return (x + y) % 3 == 0 ? 1 : 200; }

Blob Dib8(std::int32_t w, std::int32_t h) {
  return testing::MakeDib(w, h, 8, [](std::int32_t x, std::int32_t y) { return RedIndex(x, y); });
}
// Every pixel gets the same 24-bit colour.
Blob Dib24(std::int32_t w, std::int32_t h) {
  return testing::MakeDib(w, h, 24, [](std::int32_t, std::int32_t) { return 0x00FF00u; });
}
// Cuts the known-good PNG out of the r2013 drawing so built drawings can carry it; drawing has to
// be that fixture.
Blob Png(const Blob& drawing) {
  return Blob(drawing.begin() + kR2013Png, drawing.begin() + kR2013Png + 8354);
}
// dib is taken by value, so the caller's Blob is unchanged; the cases also use it on WMF bytes.
Blob WithDibField(Blob dib, std::size_t at, std::uint32_t value) {
  testing::PutLe32(dib, at, value);
  return dib;
}

struct BuiltCase {
  const char* name;
  // Called only when the test runs; lambdas capturing [=] hold their own copies of the fixture
  // Blobs, so they still work after BuiltCases() returns.
  std::function<Blob()> make;
  PictureKind kind;
  std::uint32_t width;
  std::uint32_t height;
  Reason reason;
};

// The three fixtures are loaded once here and each case copies what it needs.
std::vector<BuiltCase> BuiltCases() {
  using K = PictureKind;
  using R = Reason;
  const Blob r14 = Fixture("r14_sample_AC1014.dwg");
  const Blob r2013 = Fixture("r2013_dimtad-dimjust.dwg");
  const Blob r2018_none = Fixture("r2018_BLOCKPOLARPARAMETER.dwg");
  // Takes the Blob by value and patches one little-endian 32-bit word, so calls nest: edit(edit(b,
  // ...), ...) changes two fields.
  const auto edit = [](Blob bytes, std::size_t at, std::uint32_t value) {
    testing::PutLe32(bytes, at, value);
    return bytes;
  };
  // Descriptor k of a block at `block`: code at +21+9k, start +22+9k, size +26+9k.
  const auto start_of = [](std::size_t block, int k) { return block + 22 + 9 * k; };
  // Example: descriptor 1 of the r2013 block at 448 has its start at 448 + 22 + 9 = 479 and its
  // size at 448 + 26 + 9 = 483.
  const auto size_of = [](std::size_t block, int k) { return block + 26 + 9 * k; };

  return {
      // Versions and layouts the real files do not show.
      {"r13_same_layout_as_r14",
       [=] {
         Blob b = r14;
         b[5] = '2';  // AC1014 -> AC1012
         return b;
       },
       K::Bmp, 184, 66, R::kOk},
      {"bmp_32bpp",
       [] {
         // Builder entries pair a descriptor code with its bytes; these cases use 2 for DIBs, 3
         // for WMF and 6 for PNG.
         return testing::MakeDrawing(
             "AC1024",
             {testing::TitleEntry(), {2, testing::MakeDib(30, 20, 32, [](int, int) { return 0x112233u; })}});
       },
       K::Bmp, 30, 20, R::kOk},
      {"bmp_rle8",
       [] {
         return testing::MakeDrawing("AC1012", {{2, testing::ToRle8(Dib8(40, 25))}});
       },
       K::Bmp, 40, 25, R::kOk},
      {"wmf_only",
       [] {
         return testing::MakeDrawing("AC1012",
                                     {testing::TitleEntry(), {3, testing::MakeWmf(120, 60, 0x0000FF)}});
       },
       K::Wmf, 120, 60, R::kOk},
      {"png_before_larger_bmp",
       [=] {
         // The PNG is expected although its 512x318 is fewer pixels than the 600x400 DIB and it
         // comes second, so PNG outranks BMP.
         return testing::MakeDrawing("AC1032", {{2, Dib24(600, 400)}, {6, Png(r2013)}});
       },
       K::Png, 512, 318, R::kOk},
      {"largest_bmp_not_the_second",
       [] {
         // With the next case this shows that the pick among DIBs does not depend on their order.
         return testing::MakeDrawing("AC1021",
                                     {testing::TitleEntry(), {2, Dib24(64, 40)}, {2, Dib8(18, 11)}});
       },
       K::Bmp, 64, 40, R::kOk},
      {"largest_bmp_when_it_comes_second",
       [] {
         return testing::MakeDrawing("AC1021", {{2, Dib8(18, 11)}, {2, Dib24(64, 40)}});
       },
       K::Bmp, 64, 40, R::kOk},
      {"largest_bmp_by_pixels_not_bytes",
       [] {
         // 20,000 pixels in 2,848 bytes against 1,600 pixels in 4,840 bytes.
         const Blob one_bit = testing::MakeDib(200, 100, 1, [](int, int) { return 0u; });
         // The 1-bit picture wins while being the smaller entry, so the pick cannot be by byte
         // count.
         return testing::MakeDrawing("AC1021", {{2, Dib24(40, 40)}, {2, one_bit}});
       },
       K::Bmp, 200, 100, R::kOk},
      {"bmp_before_wmf",
       [] {
         // The DIB is expected over an earlier and far larger WMF.
         return testing::MakeDrawing("AC1012", {{3, testing::MakeWmf(500, 500, 0)}, {2, Dib8(8, 8)}});
       },
       K::Bmp, 8, 8, R::kOk},
      {"falls_back_past_a_damaged_png",
       [=] {
         Blob png = Png(r2013);
         png[0] = 'X';
         // With the PNG spoiled the reader is expected to move on to the DIB instead of reporting
         // kBadPng.
         return testing::MakeDrawing("AC1032", {{6, png}, {2, Dib8(10, 10)}});
       },
       K::Bmp, 10, 10, R::kOk},
      {"unknown_codes_skipped",
       [] {
         return testing::MakeDrawing(
             "AC1018", {{0, Blob(9, 1)}, {44, Blob(30, 2)}, {2, Dib8(12, 7)}, {255, Blob(3, 0)}});
       },
       K::Bmp, 12, 7, R::kOk},
      {"descriptors_in_another_order",
       [=] {
         // Swap the header and BMP descriptors of the real block.
         Blob b = r14;
         // Descriptors are 9 bytes each from +21, so this swaps the first two whole descriptors.
         for (std::size_t i = 0; i < 9; ++i) std::swap(b[kR14Block + 21 + i], b[kR14Block + 30 + i]);
         return b;
       },
       K::Bmp, 184, 66, R::kOk},
      {"missing_end_sentinel_is_tolerated",
       [=] {
         Blob b = r14;
         // The 32-bit value at +16 counts bytes from +20, so this index is the first byte after
         // them; inverting it spoils the end sentinel there.
         b[kR14Block + 20 + testing::GetLe32(b, kR14Block + 16)] ^= 0xFF;
         return b;
       },
       K::Bmp, 184, 66, R::kOk},

      // Legitimate drawings without a picture.
      {"zero_entries", [] { return testing::MakeDrawing("AC1015", {}); }, K::None, 0, 0, R::kNoEntries},
      {"header_entry_only", [] { return testing::MakeDrawing("AC1032", {testing::TitleEntry()}); }, K::None,
       0, 0, R::kNoImage},
      {"address_points_at_version", [=] { return edit(r2013, 0x0D, 0); }, K::None, 0, 0, R::kNoBlock},
      {"flipped_start_sentinel_byte",
       [=] {
         Blob b = r2013;
         // One flipped bit in the start sentinel is expected to read as no block at all, not as a
         // damaged one.
         b[kR2013Block + 7] ^= 0x01;
         return b;
       },
       K::None, 0, 0, R::kNoBlock},
      {"pre_r13_version_with_a_preview_block",
       [=] {
         // Only the version changes and the block is intact, yet kPreR13 is expected, so the
         // version alone decides.
         Blob b = r2013;
         b[4] = '0';
         b[5] = '2';  // AC1002
         return b;
       },
       K::None, 0, 0, R::kPreR13},

      // Damaged blocks.
      {"address_beyond_end", [=] { return edit(r2013, 0x0D, static_cast<std::uint32_t>(r2013.size()) + 5); },
       K::None, 0, 0, R::kBlockOutOfRange},
      {"address_at_last_byte",
       [=] { return edit(r2013, 0x0D, static_cast<std::uint32_t>(r2013.size()) - 1); }, K::None, 0, 0,
       R::kBlockOutOfRange},
      {"address_0xFFFFFFFF", [=] { return edit(r2013, 0x0D, 0xFFFFFFFFu); }, K::None, 0, 0,
       R::kBlockOutOfRange},
      {"descriptor_table_past_end",
       [=] {
         Blob b = r2018_none;
         // The count byte sits at +20, right before the descriptors.
         b[kR2013Block + 20] = 200;  // count claims 200 entries
         // The file now ends after the first two descriptors, at +21 + 2 * 9, far short of the 200
         // * 9 bytes claimed.
         b.resize(kR2013Block + 21 + 9 * 2);
         return b;
       },
       K::None, 0, 0, R::kBlockOutOfRange},
      {"entry_start_plus_size_overflows_32_bits",
       [=] {
         // Each value fits in 32 bits, but start plus size is 7,419,576,139, past 2^32;
         // kEntryOutOfRange means the sum is not allowed to wrap.
         return edit(edit(r2013, start_of(kR2013Block, 1), 4185910830u), size_of(kR2013Block, 1),
                     3233665309u);
       },
       K::None, 0, 0, R::kEntryOutOfRange},
      {"entry_passes_end_of_file",
       [=] { return edit(r2013, size_of(kR2013Block, 1), static_cast<std::uint32_t>(r2013.size())); },
       K::None, 0, 0, R::kEntryOutOfRange},
      {"entry_of_1_4_GB", [=] { return edit(r2013, size_of(kR2013Block, 1), 1400000000u); }, K::None, 0, 0,
       R::kEntryOutOfRange},
      {"truncated_in_the_middle_of_its_picture",
       [=] { return Blob(r2013.begin(), r2013.begin() + kR2013Png + 4000); }, K::None, 0, 0,
       R::kEntryOutOfRange},
      {"dib_bisize_2097192", [=] { return edit(r14, 207, 2097192u); }, K::None, 0, 0, R::kBadBmp},
      {"dib_biclrused_2071690107", [=] { return edit(r14, 207 + 32, 2071690107u); }, K::None, 0, 0,
       R::kBadBmp},
      {"dib_negative_palette_count", [=] { return edit(r14, 207 + 32, 0xFFFFFFFFu); }, K::None, 0, 0,
       R::kBadBmp},
      {"dib_palette_larger_than_8_bits_allow", [=] { return edit(r14, 207 + 32, 257); }, K::None, 0, 0,
       R::kBadBmp},
      {"dib_palette_larger_than_1_bit_allows_with_room_for_it",
       [] {
         // The trailing 3 gives this 1-bit image more palette entries than its two indexable
         // colours, with the bytes present, so the count alone is expected to fail it.
         return testing::MakeDrawing("AC1015", {{2, testing::MakeDib(
                                                        8, 2, 1, [](int, int) { return 0u; }, 3)}});
       },
       K::None, 0, 0, R::kBadBmp},
      {"dib_rows_past_the_entry", [=] { return edit(r14, 207 + 8, 67); }, K::None, 0, 0, R::kBadBmp},
      {"dib_two_planes", [=] { return edit(r14, 207 + 12, 0x00080002); }, K::None, 0, 0, R::kBadBmp},
      {"dib_7_bits_per_pixel", [=] { return edit(r14, 207 + 12, 0x00070001); }, K::None, 0, 0, R::kBadBmp},
      {"dib_jpeg_compression", [=] { return edit(r14, 207 + 16, 4); }, K::None, 0, 0, R::kBadBmp},
      {"dib_width_negative", [=] { return edit(r14, 207 + 4, 0x80000000u); }, K::None, 0, 0, R::kBadBmp},
      {"dib_height_int_min", [=] { return edit(r14, 207 + 8, 0x80000000u); }, K::None, 0, 0, R::kBadBmp},
      {"dib_rle8_stream_cut_in_a_literal_run",
       [] {
         Blob rle = testing::ToRle8(Dib8(40, 25));
         // Inserted before the last two bytes, which the next line then drops, so the stream ends
         // 198 bytes into a 200-byte literal.
         rle.insert(rle.end() - 2, {0, 200, 1, 2});  // a 200-byte literal with 2 bytes
         rle.resize(rle.size() - 2);
         // Offset 20 is the image size field; zeroing it leaves the cut to be found in the stream
         // itself.
         testing::PutLe32(rle, 20, 0);
         return testing::MakeDrawing("AC1012", {{2, rle}});
       },
       K::None, 0, 0, R::kBadBmp},
      {"dib_rle8_with_bits_not_8",
       [] {
         // 0x00180001 is 1 plane of 24 bits on a stream that stays RLE8-compressed.
         return testing::MakeDrawing("AC1012",
                                     {{2, WithDibField(testing::ToRle8(Dib8(4, 4)), 12, 0x00180001)}});
       },
       K::None, 0, 0, R::kBadBmp},
      {"png_chunk_runs_past_entry",
       [=] {
         Blob b = r2013;
         // 8 signature bytes plus the 25-byte IHDR chunk (length, type, 13 data bytes, CRC) put
         // the next chunk's length at 33.
         testing::PutLe32(b, kR2013Png + 33, 0x00FFFFFF);  // length of the chunk after IHDR
         return b;
       },
       K::None, 0, 0, R::kBadPng},
      {"png_without_iend",
       [=] {
         Blob b = r2013;
         // The last 12 bytes of a PNG are the IEND chunk (length, type, CRC), so +4 lands on its
         // type.
         b[kR2013Png + 8354 - 12 + 4] = 'X';  // IEND -> XEND
         return b;
       },
       K::None, 0, 0, R::kBadPng},
      {"wmf_without_placeable_key",
       [] {
         Blob wmf = testing::MakeWmf(10, 10, 0);
         // Spoils the first byte of the placeable key.
         wmf[0] = 0;
         return testing::MakeDrawing("AC1012", {{3, wmf}});
       },
       K::None, 0, 0, R::kBadWmf},
      {"wmf_record_runs_past_the_metafile",
       [] {
         // The first record (SETWINDOWORG, 5 words) claims 5,000 words.
         return testing::MakeDrawing("AC1012", {{3, WithDibField(testing::MakeWmf(10, 10, 0), 40, 5000)}});
       },
       K::None, 0, 0, R::kBadWmf},
      {"wmf_without_end_record",
       [] {
         Blob wmf = testing::MakeWmf(10, 10, 0);
         wmf[wmf.size() - 2] = 0x01;  // the end record's function becomes 0x0001
         return testing::MakeDrawing("AC1012", {{3, wmf}});
       },
       K::None, 0, 0, R::kBadWmf},
      {"wmf_zero_units_per_inch",
       [] {
         // A 32-bit zero at 14 clears the 16-bit units-per-inch word of the placeable header and
         // the two bytes after it.
         return testing::MakeDrawing("AC1012", {{3, WithDibField(testing::MakeWmf(10, 10, 0), 14, 0)}});
       },
       K::None, 0, 0, R::kBadWmf},
      {"descriptors_230_of_garbage",
       [=] {
         Blob b = r2013;
         b[kR2013Block + 20] = 230;
         // A fixed seed makes the garbage identical on every run.
         std::uint32_t seed = 12345;
         for (std::size_t i = 0; i < 230 * 9; ++i) {
           seed = seed * 1103515245u + 12345u;
           // Bits 16 to 23 of each state become one byte; 230 * 9 = 2,070 bytes are overwritten
           // from +21.
           b[kR2013Block + 21 + i] = static_cast<std::uint8_t>(seed >> 16);
         }
         return b;
       },
       K::None, 0, 0, R::kEntryOutOfRange},

      // Not drawings at all.
      {"empty_file", [] { return Blob(); }, K::None, 0, 0, R::kNotDrawing},
      {"shorter_than_17_bytes", [=] { return Blob(r2013.begin(), r2013.begin() + 16); }, K::None, 0, 0,
       R::kNotDrawing},
      {"text_file", [] { return Blob{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}; }, K::None,
       0, 0, R::kNotDrawing},
  };
}

void PrintTo(const BuiltCase& c, std::ostream* os) { *os << c.name; }

class BuiltDrawing : public ::testing::TestWithParam<BuiltCase> {};

TEST_P(BuiltDrawing, GivesTheExpectedPictureOrReason) {
  const BuiltCase& c = GetParam();
  // The drawing is built here, inside the test, so a throwing builder fails only this case.
  const Blob bytes = c.make();
  const PreviewResult preview = ReadBlob(bytes);
  EXPECT_EQ(preview.reason, c.reason) << ReasonText(preview.reason);
  EXPECT_EQ(preview.kind, c.kind);
  EXPECT_EQ(preview.width, c.width);
  EXPECT_EQ(preview.height, c.height);
  // The picture is cut from the drawing, so it cannot be longer than the drawing.
  EXPECT_LE(preview.bytes.size(), bytes.size());
  // Bytes are empty exactly when no picture is expected, whatever the reason.
  EXPECT_EQ(preview.bytes.empty(), c.kind == PictureKind::None);
}

// BuiltCases() runs once at instantiation; names are used unchanged, so each has to be unique and
// made of letters, digits and '_'.
INSTANTIATE_TEST_SUITE_P(Cases, BuiltDrawing, ::testing::ValuesIn(BuiltCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Sizes no test file can have -----------------------------------------------

TEST(PreviewReader, ReadsDrawingAfterDrawingIntoTheRoomItIsHandedBack) {
  // reuse is moved into ReadPreview, so the caller gives up the buffer it passes.
  auto read = [](const char* name, PictureBytes reuse) {
    FileSource file;
    EXPECT_TRUE(file.Open(DataDir() / name));
    return ReadPreview(file, std::move(reuse));
  };
  PreviewResult largest = read("r2000_807_1.dwg", {});
  ASSERT_EQ(largest.reason, Reason::kOk);
  // Kept to check that the next read writes into this same storage.
  const std::uint8_t* room = largest.bytes.data();
  const PreviewResult fresh = read("r14_R14.dwg", {});
  // The 263,208-byte r14 picture fits in the 407,080 bytes of the r2000 one, so no new allocation
  // is expected.
  const PreviewResult again = read("r14_R14.dwg", std::move(largest.bytes));
  EXPECT_EQ(again.reason, Reason::kOk);
  EXPECT_EQ(again.bytes, fresh.bytes);
  EXPECT_EQ(again.bytes.data(), room) << "the room handed back was not used";
  // Without a picture, nothing of the earlier one comes back.
  const PreviewResult none = read("r2018_BLOCKPOLARPARAMETER.dwg", PictureBytes(fresh.bytes));
  EXPECT_EQ(none.reason, Reason::kNoImage);
  EXPECT_TRUE(none.bytes.empty());
}

TEST(PreviewReader, RefusesAHugeEntryInAHugeFileWithoutAllocatingIt) {
  // A 3 GB "file" whose only picture entry claims 1.4 GB: inside the file, so
  // only the size cap can stop the allocation.
  Blob head = Fixture("r2013_dimtad-dimjust.dwg");
  // kR2013Block + 26 + 9 is the size field of descriptor 1.
  testing::PutLe32(head, kR2013Block + 26 + 9, 1400000000u);
  // 3 << 30 is 3,221,225,472 bytes, so the 1.4 GB entry lies inside the file and kEntryOutOfRange
  // cannot apply; head has to outlive source, which holds it by reference.
  PaddedSource source(head, 3ull << 30);
  const PreviewResult preview = ReadPreview(source);
  EXPECT_EQ(preview.reason, Reason::kTooLarge);
  EXPECT_TRUE(preview.bytes.empty());
}

TEST(PreviewReader, RefusesABlockAddressThatOnlyFitsIn64Bits) {
  // 0xFFFFFFF0 + 21 overflows 32 bits; the file is bigger than 4 GB so a
  // 32-bit sum would wrap to a small in-range offset.
  Blob head = Fixture("r2013_dimtad-dimjust.dwg");
  testing::PutLe32(head, 0x0D, 0xFFFFFFF0u);
  // The address lies 8 bytes before the reported end, too few for the block's first 21 bytes; in
  // 32 bits 0xFFFFFFF0 + 21 would wrap to 5.
  PaddedSource source(head, 0xFFFFFFF8ull);
  EXPECT_EQ(ReadPreview(source).reason, Reason::kBlockOutOfRange);
}

// --- Files on disk ---------------------------------------------------------------

TEST(FileSource, ReadsABakCopyLikeTheDrawingAndRefusesWhatIsNoFile) {
  const fs::path dir = fs::temp_directory_path() / "dh_dwg_file_source_test";
  fs::create_directories(dir);
  const fs::path bak = dir / "plan.bak";
  // A .bak name with drawing content: the reader is expected to go by the bytes, not the
  // extension.
  fs::copy_file(DataDir() / "r2007_sample_AC1021.dwg", bak, fs::copy_options::overwrite_existing);

  FileSource file;
  ASSERT_TRUE(file.Open(bak));
  const PreviewResult preview = ReadPreview(file);
  EXPECT_EQ(preview.kind, PictureKind::Bmp);
  EXPECT_EQ(preview.width, 256u);

  // The same FileSource is reused; a failed Open on a path that is not there returns false.
  EXPECT_FALSE(file.Open(dir / "missing.dwg"));
  EXPECT_FALSE(file.Open(dir)) << "a folder is not a drawing";
  // After the failed Open the source is expected to serve no bytes, though it had a file open
  // before.
  EXPECT_EQ(ReadPreview(file).reason, Reason::kNotDrawing) << "a closed source has no bytes";
  // Removes the folder and the copy so reruns start clean.
  fs::remove_all(dir);
}

// --- The DIB check ----------------------------------------------------------------

TEST(DibHeader, GivesPixelOffsetAndSizeThatAFileHeaderCanUse) {
  // 5 pixels * 3 bytes = 15 bytes a row, padded to 16; 3 rows give the 48 pixel bytes checked
  // below.
  const Blob dib = Dib24(5, 3);  // stride 16 bytes
  DibInfo info;
  ASSERT_TRUE(ParseDibHeader(dib, dib.size(), info));
  EXPECT_EQ(info.pixel_offset, 40u);
  EXPECT_EQ(info.pixel_bytes, 48u);
  // One byte short leaves the last row incomplete.
  EXPECT_FALSE(ParseDibHeader(dib, dib.size() - 1, info)) << "last row cut short";

  const Blob paletted = Dib8(3, 2);
  ASSERT_TRUE(ParseDibHeader(paletted, paletted.size(), info));
  // An 8-bit DIB carries 256 palette entries of 4 bytes, so pixels start at 40 + 1024 = 1064.
  EXPECT_EQ(info.pixel_offset, 40u + 1024u);
  const Blob file_header = BmpFileHeader(info, paletted.size());
  // A BMP file header is 14 bytes: the file size at +2 counts it plus the DIB, and the pixel
  // offset at +10 is shifted by the same 14.
  EXPECT_EQ(testing::GetLe32(file_header, 2), 14 + paletted.size());
  EXPECT_EQ(testing::GetLe32(file_header, 10), 14u + 40u + 1024u);
}

}  // namespace
}  // namespace drafthold::dwg
