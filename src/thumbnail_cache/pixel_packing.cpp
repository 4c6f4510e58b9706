#include "thumbnail_cache/pixel_packing.h"

#include <zlib.h>

#include <climits>

namespace drafthold {

std::vector<std::uint8_t> PackPixels(std::span<const std::uint8_t> pixels) {
  if (pixels.empty() || pixels.size() > ULONG_MAX / 2) return {};
  std::vector<std::uint8_t> packed(PackedBound(pixels.size()));
  auto length = static_cast<uLongf>(packed.size());
  if (compress2(packed.data(), &length, pixels.data(), static_cast<uLong>(pixels.size()), Z_BEST_SPEED) !=
      Z_OK)
    return {};
  packed.resize(length);
  return packed;
}

std::size_t PackedBound(std::size_t bytes) {
  return bytes > ULONG_MAX / 2 ? 0 : compressBound(static_cast<uLong>(bytes));
}

std::optional<std::vector<std::uint8_t>> UnpackPixels(std::span<const std::uint8_t> packed,
                                                      std::size_t expected) {
  if (packed.empty() || expected == 0 || expected > ULONG_MAX / 2 || packed.size() > PackedBound(expected))
    return std::nullopt;
  std::vector<std::uint8_t> pixels(expected);
  auto length = static_cast<uLongf>(expected);
  auto consumed = static_cast<uLong>(packed.size());
  // uncompress2 stops at the stream's end: bytes after it, or a stream that
  // ends early or would run past `expected`, are not the packed pixels.
  if (uncompress2(pixels.data(), &length, packed.data(), &consumed) != Z_OK || length != expected ||
      consumed != packed.size())
    return std::nullopt;
  return pixels;
}

}  // namespace drafthold
