// Decides whether a Windows metafile may be handed to the system's metafile
// player.
//
// The player trusts what a record says: it reads as many points as a polygon
// claims, indexes its object table with whatever a SelectObject record holds,
// and takes a bitmap's size from the bitmap's own header. So a metafile is
// only played when every record is one we know and every count, index and
// size in it stays inside its record, its object table and the picture
// (fonts and pens no larger than the window the picture shows).
// Portable (no Windows header), so that it is tested natively and fuzzed.
//
//   drafthold::dwg::WmfVerdict verdict = drafthold::dwg::CheckMetafile(bytes, frame_width, frame_height);
//   if (verdict.fault == drafthold::dwg::WmfFault::kNone) { ... play it ... }
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace drafthold::dwg {

enum class WmfFault {
  kNone,
  kHeader,         // the metafile header is not one the player takes
  kRecordSize,     // a record runs past the metafile or is larger than declared
  kNoEnd,          // the records end without an end record
  kUnknownRecord,  // a record we do not let the player see
  kParameters,     // a count, size or value that its record does not hold
  kObjectIndex,    // an object index outside the table or at an empty slot
  kObjectTable,    // more live objects than the header declares
  kBitmap,         // an embedded bitmap larger than its record, or of a form we refuse
};

std::string_view WmfFaultText(WmfFault fault);

struct WmfVerdict {
  WmfFault fault = WmfFault::kNone;
  std::size_t offset = 0;      // of the record at fault, from the metafile's start
  std::uint16_t function = 0;  // that record's function number
};

// Checks a standard metafile: the 18-byte header and the records behind it
// (no placeable header in front). The player starts with its window set to
// the placeable frame's extent, `frame_width` × `frame_height` logical units.
WmfVerdict CheckMetafile(std::span<const std::uint8_t> metafile, std::int32_t frame_width,
                         std::int32_t frame_height);

}  // namespace drafthold::dwg
