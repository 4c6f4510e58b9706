#include "thumbnail_cache/packing.h"

#include <zlib.h>

#include <climits>

namespace drafthold {

std::vector<std::uint8_t> Pack(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > ULONG_MAX / 2) return {};
  std::vector<std::uint8_t> packed(PackedBound(bytes.size()));
  auto length = static_cast<uLongf>(packed.size());
  if (compress2(packed.data(), &length, bytes.data(), static_cast<uLong>(bytes.size()), Z_BEST_SPEED) != Z_OK)
    return {};
  // Kept for long (in memory, or waiting to be written): its room for the
  // worst case, the size of what was packed, goes.
  packed.resize(length);
  packed.shrink_to_fit();
  return packed;
}

std::size_t PackedBound(std::size_t bytes) {
  return bytes > ULONG_MAX / 2 ? 0 : compressBound(static_cast<uLong>(bytes));
}

std::optional<std::vector<std::uint8_t>> Unpack(std::span<const std::uint8_t> packed, std::size_t expected) {
  if (packed.empty() || expected == 0 || expected > ULONG_MAX / 2 || packed.size() > PackedBound(expected))
    return std::nullopt;
  std::vector<std::uint8_t> bytes(expected);
  auto length = static_cast<uLongf>(expected);
  auto consumed = static_cast<uLong>(packed.size());
  // uncompress2 stops at the stream's end: bytes after it, or a stream that
  // ends early or would run past `expected`, are not what was packed.
  if (uncompress2(bytes.data(), &length, packed.data(), &consumed) != Z_OK || length != expected ||
      consumed != packed.size())
    return std::nullopt;
  return bytes;
}

}  // namespace drafthold
