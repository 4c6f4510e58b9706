// Pictures as the cache keeps them. A thumbnail's pixels and an uncompressed
// preview (a bitmap, a metafile) are mostly the drawing's background: kept
// as they are, thumbnails would fill the memory layer with a few hundred
// drawings, and previews would make the first scan of a folder write
// hundreds of megabytes into the database. Portable: no Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace drafthold {

// `bytes` deflated (zlib's format, its fastest level); empty when that fails.
std::vector<std::uint8_t> Pack(std::span<const std::uint8_t> bytes);

// The most bytes Pack gives for `bytes` bytes.
std::size_t PackedBound(std::size_t bytes);

// The bytes back from `packed`, which is outside input: none unless it
// inflates to exactly `expected` bytes and ends there.
std::optional<std::vector<std::uint8_t>> Unpack(std::span<const std::uint8_t> packed, std::size_t expected);

}  // namespace drafthold
