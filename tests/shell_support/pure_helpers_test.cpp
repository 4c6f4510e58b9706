/*
 * Checks the pure helpers table by table: splitting a message parameter into signed 16-bit halves
 * and joining them back, cutting text at its first NUL, and rounding a double to a byte or
 * refusing it. Each table-driven loop streams its input on failure, so a failing row names itself.
 */
#include "shell_support/pure_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace drafthold {
namespace {

TEST(WordHelpers, SplitA32BitValueIntoSignedHalves) {
  struct Case {
    std::uint64_t value;
    // The halves are signed, so 0xFFFF reads as -1 and 0x8000 as -32768.
    std::int16_t low, high;
  } const cases[] = {
      {0x00000000u, 0, 0},
      {0x00020001u, 1, 2},
      {0xFFFFFFFFu, -1, -1},
      {0x7FFF8000u, -32768, 32767},
      {0x0000FFFFu, -1, 0},
      {0xFFFF0000u, 0, -1},
      // Only the low 32 bits of a wider message parameter count.
      {0x123400020001ull, 1, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LoWord(c.value), c.low) << std::hex << c.value;
    EXPECT_EQ(HiWord(c.value), c.high) << std::hex << c.value;
  }
}

TEST(WordHelpers, MakeLongTakesTheLow16BitsOfEachHalf) {
  EXPECT_EQ(MakeLong(1, 2), 0x00020001u);
  EXPECT_EQ(MakeLong(-1, 0), 0x0000FFFFu);
  EXPECT_EQ(MakeLong(0, -1), 0xFFFF0000u);
  // Only the low 16 bits of each argument are kept: 0x12345 gives 0x2345 and 0x6789A gives 0x789A,
  // joined as 0x789A2345.
  EXPECT_EQ(MakeLong(0x12345, 0x6789A), 0x789A2345u);
  EXPECT_EQ(MakeLParam(3, 0), 3);
  // Zero-extended like a message parameter built from two words.
  EXPECT_EQ(MakeLParam(0, 0xFFFF), 0xFFFF0000ll);
  // Splitting and then joining gives back each value, including values whose halves are negative
  // as signed words.
  for (std::uint32_t value : {0u, 0x00020001u, 0xFFFFFFFFu, 0x80007FFFu})
    EXPECT_EQ(MakeLong(LoWord(value), HiWord(value)), value);
}

TEST(TrimNull, CutsAtTheFirstNulOrKeepsTheWholeText) {
  using namespace std::string_literals;
  // The s suffix builds a string that keeps its embedded NULs, so TrimNull really sees text after
  // the first one.
  EXPECT_EQ(TrimNull(L"abc\0def"s), L"abc");
  EXPECT_EQ(TrimNull(L"abc"s), L"abc");
  EXPECT_EQ(TrimNull(L"\0abc"s), L"");
  // A fixed-size buffer that holds nothing but NULs trims to empty.
  EXPECT_EQ(TrimNull(std::wstring(260, L'\0')), L"");
  EXPECT_EQ(TrimNull(L""s), L"");
  EXPECT_EQ(TrimNull("menu\0\0\0"s), "menu");
  EXPECT_EQ(TrimNull("no nul"s), "no nul");
}

TEST(Rounding, ToByteRoundsHalvesToEvenAndRefusesWhatDoesNotFit) {
  struct Case {
    double value;
    std::optional<std::uint8_t> byte;
  };
  // Halves round to even: 2.5 gives 2, 3.5 gives 4, -0.5 gives 0 and 254.5 gives 254. Then 255.5
  // would round to 256 and -0.51 to -1, which are both outside 0..255, so they give nullopt, as do
  // huge values and NaN.
  const Case cases[] = {
      {0.0, 0},
      {2.5, 2},
      {3.5, 4},
      {34.99999999, 35},
      {-0.5, 0},
      {254.5, 254},
      {255.49, 255},
      {255.5, std::nullopt},
      {-0.51, std::nullopt},
      {-20.0, std::nullopt},
      {1e300, std::nullopt},
      {std::nan(""), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundToByte(c.value), c.byte) << c.value;
}

}  // namespace
}  // namespace drafthold
