#include "hosted/dwg_preview/wmf_check.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <queue>
#include <vector>

#include "hosted/dwg_preview/preview_reader.h"

namespace drafthold::dwg {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t kHeaderBytes = 18;
constexpr std::size_t kRecordHeadBytes = 6;  // size in words, function

// Record functions, as the metafile format numbers them.
enum Function : std::uint16_t {
  kEof = 0x0000,
  kSaveDc = 0x001E,
  kSetBkMode = 0x0102,
  kSetMapMode = 0x0103,
  kSetRop2 = 0x0104,
  kSetPolyFillMode = 0x0106,
  kSetStretchBltMode = 0x0107,
  kSetTextCharExtra = 0x0108,
  kRestoreDc = 0x0127,
  kSelectObject = 0x012D,
  kSetTextAlign = 0x012E,
  kDibCreatePatternBrush = 0x0142,
  kDeleteObject = 0x01F0,
  kSetBkColor = 0x0201,
  kSetTextColor = 0x0209,
  kSetTextJustification = 0x020A,
  kSetWindowOrg = 0x020B,
  kSetWindowExt = 0x020C,
  kSetViewportOrg = 0x020D,
  kOffsetWindowOrg = 0x020F,
  kOffsetViewportOrg = 0x0211,
  kLineTo = 0x0213,
  kMoveTo = 0x0214,
  kOffsetClipRgn = 0x0220,
  kSetMapperFlags = 0x0231,
  kCreatePenIndirect = 0x02FA,
  kCreateFontIndirect = 0x02FB,
  kCreateBrushIndirect = 0x02FC,
  kPolygon = 0x0324,
  kPolyline = 0x0325,
  kScaleWindowExt = 0x0410,
  kExcludeClipRect = 0x0415,
  kIntersectClipRect = 0x0416,
  kEllipse = 0x0418,
  kRectangle = 0x041B,
  kSetPixel = 0x041F,
  kTextOut = 0x0521,
  kPolyPolygon = 0x0538,
  kRoundRect = 0x061C,
  kPatBlt = 0x061D,
  kEscape = 0x0626,
  kArc = 0x0817,
  kPie = 0x081A,
  kChord = 0x0830,
  kDibBitBlt = 0x0940,
  kExtTextOut = 0x0A32,
  kDibStretchBlt = 0x0B41,
  kStretchDib = 0x0F43,
};

constexpr std::uint16_t kMfComment = 15;  // the one escape that draws nothing
constexpr std::uint16_t kEtoOpaque = 0x0002, kEtoClipped = 0x0004, kEtoRtlReading = 0x0080;
constexpr std::uint16_t kDibRgbColors = 0;
constexpr std::uint32_t kBiRgb = 0, kBiBitfields = 3;
constexpr std::size_t kFaceNameBytes = 32;
constexpr std::size_t kLogFontFixedWords = 9;  // LOGFONT16 before its face name

std::uint16_t Le16(Bytes b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }
std::uint32_t Le32(Bytes b, std::size_t at) { return Le16(b, at) | (std::uint32_t{Le16(b, at + 2)} << 16); }

enum class ObjectKind : std::uint8_t { kFree, kPen, kBrush, kFont };

// The player's object table: a created object takes the lowest free slot,
// and the records that use objects name them by slot. Slots from `unused_`
// on were never taken, so the lowest free one is the least freed slot if
// any, else `unused_`: a heap keeps each step logarithmic even for a table
// of 65,535 slots churned by millions of records.
class ObjectTable {
 public:
  explicit ObjectTable(std::size_t slots) : slots_(slots, ObjectKind::kFree) {}

  bool Create(ObjectKind kind) {
    std::size_t slot = unused_;
    if (!freed_.empty()) {
      slot = freed_.top();
      freed_.pop();
    } else if (unused_ < slots_.size()) {
      ++unused_;
    } else {
      return false;
    }
    slots_[slot] = kind;
    return true;
  }
  bool Live(std::uint16_t index) const { return index < slots_.size() && slots_[index] != ObjectKind::kFree; }
  void Delete(std::uint16_t index) {
    slots_[index] = ObjectKind::kFree;
    freed_.push(index);
  }

 private:
  std::vector<ObjectKind> slots_;
  std::size_t unused_ = 0;
  std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> freed_;
};

// One record's parameters: the words after its size and function.
class Params {
 public:
  explicit Params(Bytes bytes) : bytes_(bytes) {}
  std::size_t Words() const { return bytes_.size() / 2; }
  std::uint16_t Word(std::size_t index) const { return Le16(bytes_, index * 2); }
  std::int16_t Signed(std::size_t index) const { return static_cast<std::int16_t>(Word(index)); }
  Bytes From(std::size_t word) const { return bytes_.subspan(word * 2); }

 private:
  Bytes bytes_;
};

// A source rectangle (x, y, width, height; a negative extent mirrors) that
// lies inside a bitmap of `width` × `rows`.
bool InsideBitmap(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, const DibInfo& dib) {
  const std::int64_t rows = dib.height < 0 ? -std::int64_t{dib.height} : dib.height;
  return std::min(x, x + w) >= 0 && std::max(x, x + w) <= dib.width && std::min(y, y + h) >= 0 &&
         std::max(y, y + h) <= rows;
}

// A bitmap embedded in a record: its header, palette and pixels must all lie
// inside the record. Compressed pixels are refused, since the player would
// decode them with no length to stop at.
bool EmbeddedDib(Bytes dib, DibInfo& info) {
  if (!ParseDibHeader(dib, dib.size(), info)) return false;
  return info.compression == kBiRgb || info.compression == kBiBitfields;
}

bool ValidPenStyle(std::uint16_t style) {
  // A line style (solid to inside-frame) with the end-cap and join bits that
  // a plain pen may carry; user styles would need an array the record lacks.
  const std::uint16_t line = style & 0x000F, cap = style & 0x0F00, join = style & 0xF000;
  return line <= 6 && (style & 0x00F0) == 0 && cap <= 0x0200 && join <= 0x2000;
}

bool ValidBrushStyle(std::uint16_t style, std::uint16_t hatch) {
  // Solid, hollow or hatched. Pattern styles would make the player take the
  // hatch field for a bitmap handle or a pointer.
  return style <= 1 || (style == 2 && hatch <= 5);
}

// The face name of a font record must end inside the record, or the player
// copies up to its full length from whatever follows.
bool FaceNameEnds(Bytes face) {
  if (face.size() >= kFaceNameBytes) return true;
  return std::find(face.begin(), face.end(), 0) != face.end();
}

// The player's window extent in logical units, as far as the records change
// it. The viewport is ours (the picture's size), so a font or pen no larger
// than the window's smaller side stays within the picture's pixels; a glyph
// of thousands of pixels costs the rasteriser seconds before any clipping.
// For the same reason the records that set the viewport are not played.
struct Window {
  std::int64_t width, height;
  std::int64_t Smaller() const { return std::min(width, height); }
};

std::int64_t Magnitude(std::int16_t value) { return value < 0 ? -std::int64_t{value} : value; }

// MM_ISOTROPIC and MM_ANISOTROPIC: the modes in which our viewport maps the
// window onto the picture. Any other mode would draw in fixed units.
bool ScalesToPicture(std::uint16_t mode) { return mode == 7 || mode == 8; }

WmfFault CheckRecord(std::uint16_t function, const Params& p, ObjectTable& objects, Window& window) {
  const std::size_t n = p.Words();
  const auto exactly = [n](std::size_t words) {
    return n == words ? WmfFault::kNone : WmfFault::kParameters;
  };
  // Records whose one parameter may be followed by a reserved word.
  const auto one_or_two = [n] { return n == 1 || n == 2 ? WmfFault::kNone : WmfFault::kParameters; };
  const auto create = [&objects](ObjectKind kind) {
    return objects.Create(kind) ? WmfFault::kNone : WmfFault::kObjectTable;
  };
  switch (function) {
    case kSaveDc:
      return exactly(0);
    case kSetMapMode:
      return (n == 1 || n == 2) && ScalesToPicture(p.Word(0)) ? WmfFault::kNone : WmfFault::kParameters;
    case kSetBkMode:
    case kSetRop2:
    case kSetPolyFillMode:
    case kSetStretchBltMode:
    case kSetTextAlign:
      return one_or_two();
    case kSetTextCharExtra:
    case kRestoreDc:
      return exactly(1);
    case kSetBkColor:
    case kSetTextColor:
    case kSetTextJustification:
    case kSetWindowOrg:
    case kSetViewportOrg:
    case kOffsetWindowOrg:
    case kOffsetViewportOrg:
    case kLineTo:
    case kMoveTo:
    case kOffsetClipRgn:
    case kSetMapperFlags:
      return exactly(2);
    case kSetWindowExt:
      // A zero extent would divide by zero in the mapping.
      if (n != 2 || p.Word(0) == 0 || p.Word(1) == 0) return WmfFault::kParameters;
      window = {Magnitude(p.Signed(1)), Magnitude(p.Signed(0))};
      return WmfFault::kNone;
    case kScaleWindowExt: {
      if (n != 4 || p.Word(0) == 0 || p.Word(2) == 0) return WmfFault::kParameters;
      const Window scaled = {window.width * Magnitude(p.Signed(3)) / Magnitude(p.Signed(2)),
                             window.height * Magnitude(p.Signed(1)) / Magnitude(p.Signed(0))};
      if (scaled.width == 0 || scaled.height == 0 || scaled.width > 0x7FFF || scaled.height > 0x7FFF)
        return WmfFault::kParameters;
      window = scaled;
      return WmfFault::kNone;
    }
    case kExcludeClipRect:
    case kIntersectClipRect:
    case kEllipse:
    case kRectangle:
    case kSetPixel:
      return exactly(4);
    case kRoundRect:
    case kPatBlt:
      return exactly(6);
    case kArc:
    case kPie:
    case kChord:
      return exactly(8);
    case kPolygon:
    case kPolyline:
      if (n < 1) return WmfFault::kParameters;
      return n - 1 >= 2 * std::size_t{p.Word(0)} ? WmfFault::kNone : WmfFault::kParameters;
    case kPolyPolygon: {
      if (n < 1) return WmfFault::kParameters;
      const std::size_t polygons = p.Word(0);
      if (n - 1 < polygons) return WmfFault::kParameters;
      std::size_t points = 0;
      for (std::size_t i = 0; i < polygons; ++i) points += p.Word(1 + i);
      return n - 1 - polygons >= 2 * points ? WmfFault::kNone : WmfFault::kParameters;
    }
    case kTextOut: {
      // Length, the string padded to a word, then y and x.
      if (n < 1) return WmfFault::kParameters;
      return n >= 1 + (std::size_t{p.Word(0)} + 1) / 2 + 2 ? WmfFault::kNone : WmfFault::kParameters;
    }
    case kExtTextOut: {
      // y, x, length, options, an optional rectangle, the string, and
      // optional character widths that the player finds by the record size.
      if (n < 4) return WmfFault::kParameters;
      const std::uint16_t options = p.Word(3);
      if ((options & ~(kEtoOpaque | kEtoClipped | kEtoRtlReading)) != 0) return WmfFault::kParameters;
      const std::size_t rect = (options & (kEtoOpaque | kEtoClipped)) != 0 ? 4 : 0;
      return n >= 4 + rect + (std::size_t{p.Word(2)} + 1) / 2 ? WmfFault::kNone : WmfFault::kParameters;
    }
    case kEscape:
      if (n < 2 || p.Word(0) != kMfComment) return n < 2 ? WmfFault::kParameters : WmfFault::kUnknownRecord;
      return n - 2 >= (std::size_t{p.Word(1)} + 1) / 2 ? WmfFault::kNone : WmfFault::kParameters;
    case kCreatePenIndirect:
      if (n < 5 || !ValidPenStyle(p.Word(0)) || Magnitude(p.Signed(1)) > window.Smaller())
        return WmfFault::kParameters;
      return create(ObjectKind::kPen);
    case kCreateBrushIndirect:
      if (n < 4 || !ValidBrushStyle(p.Word(0), p.Word(3))) return WmfFault::kParameters;
      return create(ObjectKind::kBrush);
    case kCreateFontIndirect:
      if (n < kLogFontFixedWords || !FaceNameEnds(p.From(kLogFontFixedWords)) ||
          Magnitude(p.Signed(0)) > window.Smaller() || Magnitude(p.Signed(1)) > window.Smaller())
        return WmfFault::kParameters;
      return create(ObjectKind::kFont);
    case kDibCreatePatternBrush: {
      if (n < 2 || p.Word(1) != kDibRgbColors) return WmfFault::kParameters;
      DibInfo dib;
      if (!EmbeddedDib(p.From(2), dib)) return WmfFault::kBitmap;
      return create(ObjectKind::kBrush);
    }
    case kSelectObject:
      if (n != 1) return WmfFault::kParameters;
      return objects.Live(p.Word(0)) ? WmfFault::kNone : WmfFault::kObjectIndex;
    case kDeleteObject:
      if (n != 1) return WmfFault::kParameters;
      if (!objects.Live(p.Word(0))) return WmfFault::kObjectIndex;
      objects.Delete(p.Word(0));
      return WmfFault::kNone;
    case kDibBitBlt: {
      // Without a bitmap it is a pattern fill of nine words.
      if (n == 9) return WmfFault::kNone;
      DibInfo dib;
      if (n < 8 || !EmbeddedDib(p.From(8), dib)) return WmfFault::kBitmap;
      return InsideBitmap(p.Signed(3), p.Signed(2), p.Signed(5), p.Signed(4), dib) ? WmfFault::kNone
                                                                                   : WmfFault::kBitmap;
    }
    case kDibStretchBlt: {
      // Only the form with a bitmap: Wine's player reads a bitmap from the
      // form without one too (its parameters run into the next record).
      DibInfo dib;
      if (n < 10 || !EmbeddedDib(p.From(10), dib)) return WmfFault::kBitmap;
      return InsideBitmap(p.Signed(5), p.Signed(4), p.Signed(3), p.Signed(2), dib) ? WmfFault::kNone
                                                                                   : WmfFault::kBitmap;
    }
    case kStretchDib: {
      DibInfo dib;
      if (n < 11 || p.Word(2) != kDibRgbColors || !EmbeddedDib(p.From(11), dib)) return WmfFault::kBitmap;
      return InsideBitmap(p.Signed(6), p.Signed(5), p.Signed(4), p.Signed(3), dib) ? WmfFault::kNone
                                                                                   : WmfFault::kBitmap;
    }
    default:
      return WmfFault::kUnknownRecord;
  }
}

}  // namespace

std::string_view WmfFaultText(WmfFault fault) {
  switch (fault) {
    case WmfFault::kNone:
      return "playable";
    case WmfFault::kHeader:
      return "bad metafile header";
    case WmfFault::kRecordSize:
      return "record size outside the metafile";
    case WmfFault::kNoEnd:
      return "no end record";
    case WmfFault::kUnknownRecord:
      return "record not played";
    case WmfFault::kParameters:
      return "record parameters outside the record";
    case WmfFault::kObjectIndex:
      return "object index at no live object";
    case WmfFault::kObjectTable:
      return "more objects than the header declares";
    case WmfFault::kBitmap:
      return "bad embedded bitmap";
  }
  return "unknown";
}

WmfVerdict CheckMetafile(std::span<const std::uint8_t> metafile, std::int32_t frame_width,
                         std::int32_t frame_height) {
  if (metafile.size() < kHeaderBytes) return {WmfFault::kHeader, 0, 0};
  const std::uint16_t type = Le16(metafile, 0);
  const std::uint16_t header_words = Le16(metafile, 2);
  const std::uint16_t version = Le16(metafile, 4);
  const std::uint64_t size_words = Le32(metafile, 6);
  const std::uint16_t object_slots = Le16(metafile, 10);
  const std::uint64_t max_record_words = Le32(metafile, 12);
  if ((type != 1 && type != 2) || header_words != 9 || (version != 0x0100 && version != 0x0300) ||
      size_words * 2 < kHeaderBytes || size_words * 2 > metafile.size())
    return {WmfFault::kHeader, 0, 0};

  // The player walks the records up to the size in the header.
  const Bytes records = metafile.first(static_cast<std::size_t>(size_words * 2));
  ObjectTable objects(object_slots);
  Window window = {std::abs(std::int64_t{frame_width}), std::abs(std::int64_t{frame_height})};
  std::size_t at = kHeaderBytes;
  while (records.size() - at >= kRecordHeadBytes) {
    const std::uint64_t words = Le32(records, at);
    const std::uint16_t function = Le16(records, at + 4);
    if (words < 3 || words * 2 > records.size() - at || words > max_record_words)
      return {WmfFault::kRecordSize, at, function};
    if (function == kEof) return {WmfFault::kNone, at, function};
    const Params params(records.subspan(at + kRecordHeadBytes, static_cast<std::size_t>(words * 2) - 6));
    if (const WmfFault fault = CheckRecord(function, params, objects, window); fault != WmfFault::kNone)
      return {fault, at, function};
    at += static_cast<std::size_t>(words * 2);
  }
  return {WmfFault::kNoEnd, at, 0};
}

}  // namespace drafthold::dwg
