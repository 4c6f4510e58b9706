// Metafiles whose record chain is intact but whose record contents lie (an
// object index with no object table, a bitmap larger than its record, a count
// of points the record does not hold), and sound ones that must still play.
// Shared by the metafile check's tests, the main window's scan tests and the
// picture fuzz loop, which starts from them.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "hosted/dwg_preview/drawing_builder.h"
#include "hosted/dwg_preview/wmf_check.h"

namespace drafthold::dwg::testing {

struct CraftedWmf {
  std::string name;
  Blob wmf;           // a placeable metafile
  WmfFault expected;  // kNone: the picture must still play
};

inline void PrintTo(const CraftedWmf& c, std::ostream* os) { *os << c.name; }

// A bitmap's bytes as the parameter words of a record.
inline std::vector<std::uint16_t> Words(const Blob& bytes) {
  std::vector<std::uint16_t> words;
  for (std::size_t i = 0; i < bytes.size(); i += 2)
    words.push_back(static_cast<std::uint16_t>(bytes[i] | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0)));
  return words;
}

inline std::vector<std::uint16_t> Concat(std::vector<std::uint16_t> head,
                                         const std::vector<std::uint16_t>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// A BITMAPINFOHEADER that declares `width` × `height` × `bits` and no pixels
// behind it, padded with `padding` bytes.
inline Blob LyingDibHeader(std::int32_t width, std::int32_t height, std::uint16_t bits, std::size_t padding) {
  Blob dib = DibHeader(width, height, bits);
  dib.resize(dib.size() + padding, 0x5A);
  return dib;
}

inline Blob SmallDib() {
  return MakeDib(4, 2, 24, [](int x, int y) { return x == y ? 0x0000FFu : 0x00FF00u; });
}

inline constexpr std::uint16_t kSrcCopyLow = 0x0020, kSrcCopyHigh = 0x00CC;  // SRCCOPY

// STRETCHDIB and DIBSTRETCHBLT records drawing `dib` from (sx, sy, sw, sh).
inline WmfRecord StretchDib(const Blob& dib, std::uint16_t sw, std::uint16_t sh, std::uint16_t sx = 0,
                            std::uint16_t sy = 0) {
  return {0x0F43, Concat({kSrcCopyLow, kSrcCopyHigh, 0, sh, sw, sy, sx, 40, 66, 0, 0}, Words(dib))};
}
inline WmfRecord DibStretchBlt(const Blob& dib, std::uint16_t sw, std::uint16_t sh) {
  return {0x0B41, Concat({kSrcCopyLow, kSrcCopyHigh, sh, sw, 0, 0, 40, 66, 0, 0}, Words(dib))};
}

// A font record: LOGFONT16's fixed part and `face` as stored (no NUL added).
inline WmfRecord Font(const std::string& face, std::uint16_t height = 12) {
  Blob bytes(face.begin(), face.end());
  return {0x02FB, Concat({height, 0, 0, 0, 400, 0, 0, 0, 0}, Words(bytes))};
}

inline std::vector<CraftedWmf> CraftedWmfs() {
  const std::uint16_t solid_red[] = {0, 0x00FF, 0, 0};  // CREATEBRUSHINDIRECT: BS_SOLID, red
  const std::vector<std::uint16_t> brush(std::begin(solid_red), std::end(solid_red));
  // The bitmap cases of a damaged disk: 4096 × 4096 × 32 declared inside a
  // picture of 385 bytes in all (the padding and a byte after the end record
  // bring them to that size).
  const auto in_385_bytes = [](Blob wmf) {
    wmf.push_back(0);
    return wmf;
  };
  const Blob huge_stretch = LyingDibHeader(4096, 4096, 32, 270);
  const Blob huge_blt = LyingDibHeader(4096, 4096, 32, 272);
  const Blob rle = [] {
    Blob dib = MakeDib(
        4, 2, 8, [](int, int) { return 1u; }, 2);
    PutLe32(dib, 16, 1);  // BI_RLE8, with the rows' bytes as its "stream"
    return dib;
  }();

  std::vector<CraftedWmf> cases = {
      {"solid_rectangle", MakeWmf(120, 60, 0x0000FF), WmfFault::kNone},
      {"pens_fonts_text_shapes_and_bitmaps",
       MakeWmfOf(66, 40,
                 {{0x0103, {8}},  // SETMAPMODE: MM_ANISOTROPIC
                  {0x020B, {0, 0}},
                  {0x020C, {40, 66}},
                  {0x0410, {1, 1, 1, 1}},          // SCALEWINDOWEXT
                  {0x02FA, {0, 1, 0, 0x00FF, 0}},  // CREATEPENINDIRECT -> slot 0
                  {0x012D, {0}},
                  {0x02FC, brush},  // -> slot 1
                  {0x012D, {1}},
                  {0x041B, {30, 50, 2, 2}},
                  {0x0325, {3, 0, 0, 20, 10, 40, 0}},                             // POLYLINE
                  {0x0538, {2, 3, 3, 1, 1, 5, 1, 3, 5, 10, 10, 15, 10, 12, 15}},  // POLYPOLYGON
                  Font(std::string("Arial\0", 6)),                                // -> slot 2
                  {0x012D, {2}},
                  {0x0521, {2, 'A' | ('B' << 8), 20, 5}},                                      // TEXTOUT
                  {0x0A32, {25, 5, 3, 0x0004, 0, 0, 30, 30, 'x' | ('y' << 8), 'z', 6, 6, 6}},  // EXTTEXTOUT
                  StretchDib(SmallDib(), 4, 2),
                  DibStretchBlt(SmallDib(), 4, 2),
                  {0x0940, Concat({kSrcCopyLow, kSrcCopyHigh, 0, 0, 2, 4, 30, 30}, Words(SmallDib()))},
                  {0x0142, Concat({5, 0}, Words(SmallDib()))},  // DIBCREATEPATTERNBRUSH -> slot 3
                  {0x012D, {3}},
                  {0x0418, {38, 64, 32, 56}},  // ELLIPSE
                  {0x01F0, {1}},
                  {0x0626, {15, 4, 'a' | ('b' << 8), 'c' | ('d' << 8)}},  // MFCOMMENT
                  {0x001E, {}},
                  {0x0127, {0xFFFF}}},
                 4),
       WmfFault::kNone},
      {"polygon_claims_65535_points", MakeWmfOf(66, 40, {{0x0324, {65535, 0, 0, 10, 0, 10, 10}}}, 0),
       WmfFault::kParameters},
      {"stretchdib_4096_x_4096_x_32_in_385_bytes",
       in_385_bytes(MakeWmfOf(66, 40, {StretchDib(huge_stretch, 4096, 4096)}, 0)), WmfFault::kBitmap},
      {"dibstretchblt_4096_x_4096_x_32_in_385_bytes",
       in_385_bytes(MakeWmfOf(66, 40, {DibStretchBlt(huge_blt, 4096, 4096)}, 0)), WmfFault::kBitmap},
      {"polypolygon_counts_past_record", MakeWmfOf(66, 40, {{0x0538, {2, 3, 60000, 0, 0, 5, 0, 5, 5}}}, 0),
       WmfFault::kParameters},
      {"textout_longer_than_record", MakeWmfOf(66, 40, {{0x0521, {200, 'a' | ('b' << 8), 0, 0}}}, 0),
       WmfFault::kParameters},
      {"exttextout_longer_than_record", MakeWmfOf(66, 40, {{0x0A32, {0, 0, 5000, 0, 'a'}}}, 0),
       WmfFault::kParameters},
      {"exttextout_with_pairs_of_widths", MakeWmfOf(66, 40, {{0x0A32, {0, 0, 1, 0x2000, 'a', 6}}}, 0),
       WmfFault::kParameters},
      {"font_face_without_end", MakeWmfOf(66, 40, {Font("Helvetica Narrow")}, 1), WmfFault::kParameters},
      {"brush_with_a_pointer_for_pattern", MakeWmfOf(66, 40, {{0x02FC, {6, 0, 0, 0x1234}}}, 1),
       WmfFault::kParameters},
      {"more_objects_than_declared", MakeWmfOf(66, 40, {{0x02FC, brush}, {0x02FC, brush}}, 1),
       WmfFault::kObjectTable},
      {"select_after_delete", MakeWmfOf(66, 40, {{0x02FC, brush}, {0x01F0, {0}}, {0x012D, {0}}}, 1),
       WmfFault::kObjectIndex},
      // A new object takes the lowest free slot, as the player assigns them.
      {"deleted_slot_taken_again",
       MakeWmfOf(
           66, 40,
           {{0x02FC, brush}, {0x02FC, brush}, {0x01F0, {0}}, {0x02FC, brush}, {0x012D, {0}}, {0x012D, {1}}},
           2),
       WmfFault::kNone},
      {"object_expected_in_a_later_slot",
       MakeWmfOf(66, 40, {{0x02FC, brush}, {0x02FC, brush}, {0x01F0, {0}}, {0x02FC, brush}, {0x012D, {2}}},
                 3),
       WmfFault::kObjectIndex},
      {"region_record", MakeWmfOf(66, 40, {{0x06FF, {0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0}}}, 1),
       WmfFault::kUnknownRecord},
      {"escape_other_than_comment", MakeWmfOf(66, 40, {{0x0626, {1, 0}}}, 0), WmfFault::kUnknownRecord},
      {"dibstretchblt_without_bitmap",
       MakeWmfOf(66, 40, {{0x0B41, {kSrcCopyLow, kSrcCopyHigh, 0, 4, 4, 0, 0, 40, 66, 0, 0}}}, 0),
       WmfFault::kBitmap},
      {"source_outside_bitmap", MakeWmfOf(66, 40, {StretchDib(SmallDib(), 8, 2)}, 0), WmfFault::kBitmap},
      {"compressed_bitmap", MakeWmfOf(66, 40, {StretchDib(rle, 4, 2)}, 0), WmfFault::kBitmap},
      {"record_larger_than_header_says", MakeWmfOf(66, 40, {{0x041B, {30, 50, 2, 2}}}, 0, 5),
       WmfFault::kRecordSize},
      {"zero_window_extent", MakeWmfOf(66, 40, {{0x020C, {0, 0}}}, 0), WmfFault::kParameters},
      // Glyphs and pens far larger than the picture: seconds of rasterising.
      {"font_taller_than_the_window",
       MakeWmfOf(66, 40, {Font(std::string("Arial\0", 6), 8204), {0x012D, {0}}, {0x0521, {1, 'A', 0, 0}}}, 1),
       WmfFault::kParameters},
      {"font_taller_than_a_scaled_window",
       MakeWmfOf(66, 40, {{0x0410, {2, 1, 2, 1}}, Font(std::string("Arial\0", 6), 30)}, 1),
       WmfFault::kParameters},
      {"pen_wider_than_the_window", MakeWmfOf(66, 40, {{0x02FA, {0, 30000, 0, 0, 0}}}, 1),
       WmfFault::kParameters},
      {"viewport_extent", MakeWmfOf(66, 40, {{0x020E, {30000, 30000}}}, 0), WmfFault::kUnknownRecord},
      {"mapping_mode_in_fixed_units", MakeWmfOf(66, 40, {{0x0103, {1}}}, 0), WmfFault::kParameters},
  };
  // An object index at the top of the range with no object table at all,
  // for both records that use one.
  for (const std::uint16_t index : {std::uint16_t{0xFFFF}, std::uint16_t{0xFFF0}}) {
    const std::string suffix = index == 0xFFFF ? "ffff" : "fff0";
    cases.push_back({"deleteobject_" + suffix + "_without_table", MakeWmfOf(66, 40, {{0x01F0, {index}}}, 0),
                     WmfFault::kObjectIndex});
    cases.push_back({"selectobject_" + suffix + "_without_table", MakeWmfOf(66, 40, {{0x012D, {index}}}, 0),
                     WmfFault::kObjectIndex});
  }
  return cases;
}

// A drawing of format AC1014 whose only picture is `wmf` (after the header
// entry that real blocks start with).
inline Blob DrawingWithWmf(const Blob& wmf) { return MakeDrawing("AC1014", {TitleEntry(), {3, wmf}}); }

}  // namespace drafthold::dwg::testing
