// Thumbnails as the cache keeps them: a thumbnail's pixels are mostly the
// drawing's background, and kept as they are they would fill the memory
// layer with a few hundred drawings and make every read from the database
// tens of kilobytes. Portable: no Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace drafthold {

// `pixels` deflated (zlib's format, its fastest level); empty when that fails.
std::vector<std::uint8_t> PackPixels(std::span<const std::uint8_t> pixels);

// The most bytes PackPixels gives for `bytes` pixel bytes.
std::size_t PackedBound(std::size_t bytes);

// The pixels back from `packed`, which is outside input: none unless it
// inflates to exactly `expected` bytes and ends there.
std::optional<std::vector<std::uint8_t>> UnpackPixels(std::span<const std::uint8_t> packed,
                                                      std::size_t expected);

}  // namespace drafthold
