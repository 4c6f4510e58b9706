#include "shell_support/pure_helpers.h"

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

}  // namespace drafthold
