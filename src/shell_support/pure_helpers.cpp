/*
 * Trims text at the first NUL for both character widths through one template, and rounds halves to
 * even on top of floor, which the byte conversion builds on.
 */
#include "shell_support/pure_helpers.h"

#include <cmath>

namespace drafthold {

namespace {
template <typename Char>
std::basic_string<Char> TrimAtNul(std::basic_string_view<Char> text) {
  const auto nul = text.find(Char{0});
  return std::basic_string<Char>(nul == std::basic_string_view<Char>::npos ? text : text.substr(0, nul));
}
}  // namespace

std::wstring TrimNull(std::wstring_view text) { return TrimAtNul(text); }
std::string TrimNull(std::string_view text) { return TrimAtNul(text); }

long long RoundHalfEven(double value) {
  const double floor = std::floor(value);
  const double fraction = value - floor;
  long long result = static_cast<long long>(floor);
  // For 2.5, floor is 2 and the fraction is 0.5; 2 is even, so the result stays 2. For -2.5, floor
  // is -3; since -3 % 2 is -1 (odd), the result rises to -2.
  if (fraction > 0.5 || (fraction == 0.5 && result % 2 != 0)) ++result;
  return result;
}

std::optional<std::uint8_t> RoundToByte(double value) {
  // Out-of-range and NaN values are refused before the conversion, which
  // would otherwise be undefined for them.
  if (!(value >= -0.5 && value < 255.5)) return std::nullopt;
  // At -0.5, floor is -1, which is odd, so the half rounds up to 0. The value 255.5 is refused
  // earlier because it would round to 256.
  const long long rounded = RoundHalfEven(value);
  if (rounded < 0 || rounded > 255) return std::nullopt;
  return static_cast<std::uint8_t>(rounded);
}

}  // namespace drafthold
