/*
 * Checks Pack and Unpack together. Packed pixels come back only when the whole stream is given,
 * nothing follows it, and it inflates to exactly the size asked; every other case is refused.
 * Refusals leave later calls working, and the same bytes pack the same way. Bytes that do not
 * shrink still come back whole, within PackedBound.
 */
#include "thumbnail_cache/packing.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace drafthold {
namespace {

std::vector<std::uint8_t> Pixels(std::size_t bytes) {
  std::vector<std::uint8_t> pixels(bytes, 0xFF);
  // Every 37th byte carries its index and the rest stay 0xFF: 1428 marked bytes in 52800, so the
  // buffer packs to well under a quarter.
  for (std::size_t i = 0; i < bytes; i += 37) pixels[i] = static_cast<std::uint8_t>(i);
  return pixels;
}

TEST(PackingTest, PixelsComeBackOnlyFromWhatWasPackedForTheirSize) {
  const std::vector<std::uint8_t> pixels = Pixels(52800);
  const std::vector<std::uint8_t> packed = Pack(pixels);
  ASSERT_FALSE(packed.empty());
  EXPECT_LT(packed.size(), pixels.size() / 4);  // mostly background
  EXPECT_EQ(Unpack(packed, pixels.size()), pixels);

  // A stream that inflates far beyond the size asked for.
  const std::vector<std::uint8_t> bomb = Pack(std::vector<std::uint8_t>(1 << 20, 0));
  // The good stream with one stray zero byte after it.
  std::vector<std::uint8_t> trailing = packed;
  trailing.push_back(0);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> packed;
    std::size_t expected;
  };
  const Case wrong[] = {
      {"nothing", {}, pixels.size()},
      {"cut short", {packed.begin(), packed.end() - 1}, pixels.size()},
      {"bytes after the stream", trailing, pixels.size()},
      {"a smaller size asked", packed, pixels.size() - 1},
      {"a larger size asked", packed, pixels.size() + 1},
      {"not a stream", std::vector<std::uint8_t>(64, 0x42), pixels.size()},
      {"a bomb", bomb, pixels.size()},
      {"nothing asked", packed, 0},
  };
  for (const Case& c : wrong) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Unpack(c.packed, c.expected));
  }
  EXPECT_TRUE(Pack({}).empty());
  // The thread's streams serve again after every refusal, and the same
  // bytes pack the same way.
  EXPECT_EQ(Pack(pixels), packed);
  EXPECT_EQ(Unpack(packed, pixels.size()), pixels);
}

TEST(PackingTest, WhatDoesNotShrinkComesBackWholeThroughSeveralPieces) {
  std::vector<std::uint8_t> noise(200000);
  std::uint32_t state = 12345;
  for (std::uint8_t& byte : noise) {
    // A fixed seed gives the same noise on every run; the top byte is taken because the low bits
    // of this kind of generator repeat after a short cycle.
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  const std::vector<std::uint8_t> packed = Pack(noise);
  ASSERT_GT(packed.size(), noise.size() / 2);
  EXPECT_LE(packed.size(), PackedBound(noise.size()));
  EXPECT_EQ(Unpack(packed, noise.size()), noise);
}

}  // namespace
}  // namespace drafthold
