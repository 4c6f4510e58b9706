// Small value helpers shared by every subsystem. Nothing here needs a Windows
// header, so the native tree builds and sanitises it too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace drafthold {

// The low and the high 16 bits of a 32-bit value, each read as a signed 16-bit
// number: a half of 0xFFFF reads as -1. Wider values (a 64-bit WPARAM) are
// first cut to their low 32 bits, as a message parameter is.
constexpr std::int16_t LoWord(std::uint64_t value) noexcept {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFFu));
}
constexpr std::int16_t HiWord(std::uint64_t value) noexcept {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>((value >> 16) & 0xFFFFu));
}

// The 32-bit value whose bits 0-15 are the low 16 bits of `low` and whose
// bits 16-31 are the low 16 bits of `high`.
constexpr std::uint32_t MakeLong(std::int64_t low, std::int64_t high) noexcept {
  return (static_cast<std::uint32_t>(static_cast<std::uint64_t>(low) & 0xFFFFu)) |
         (static_cast<std::uint32_t>(static_cast<std::uint64_t>(high) & 0xFFFFu) << 16);
}

// MakeLong under the name used for message parameters. The value is
// zero-extended, as a message's lParam built from two words is.
constexpr std::int64_t MakeLParam(std::int64_t low, std::int64_t high) noexcept {
  return static_cast<std::int64_t>(MakeLong(low, high));
}

// The text up to, not including, its first NUL; the whole text when it holds
// none. Fixed-size buffers filled by the system come back this way.
std::wstring TrimNull(std::wstring_view text);
std::string TrimNull(std::string_view text);

// Rounds to the nearest integer, halves to the even neighbour (2.5 gives 2,
// 3.5 gives 4), as every real value of the program becomes an integer.
long long RoundHalfEven(double value);

// The value rounded as RoundHalfEven does, when that lies in 0..255; none
// otherwise.
std::optional<std::uint8_t> RoundToByte(double value);

}  // namespace drafthold
