#include "drawing_info/case_fold.h"

namespace drafthold::info {

wchar_t FoldCaseChar(wchar_t c) noexcept {
  const auto u = static_cast<char32_t>(c);
  if (u < 0x80) return (u >= U'A' && u <= U'Z') ? static_cast<wchar_t>(u + 0x20) : c;
  // Latin-1: U+00C0..U+00DE, except the multiplication sign.
  if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return static_cast<wchar_t>(u + 0x20);
  if (u >= 0x100 && u <= 0x17F) {
    // Latin Extended-A pairs capitals with the next code point, but the
    // pairing switches between even and odd capitals twice, and a few
    // letters (dotted capital I, dotless i, kra, n preceded by apostrophe)
    // have no simple partner.
    if (u == 0x130 || u == 0x131 || u == 0x138 || u == 0x149) return c;
    if (u == 0x178) return static_cast<wchar_t>(0xFF);
    if (u == 0x17F) return L's';  // long s
    const bool oddCapitals = (u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E);
    const bool isCapital = oddCapitals ? (u % 2 == 1) : (u % 2 == 0);
    return isCapital ? static_cast<wchar_t>(u + 1) : c;
  }
  // Greek capitals (U+03A2 is unassigned) and Cyrillic capitals.
  if (u >= 0x391 && u <= 0x3A9 && u != 0x3A2) return static_cast<wchar_t>(u + 0x20);
  if (u >= 0x400 && u <= 0x40F) return static_cast<wchar_t>(u + 0x50);
  if (u >= 0x410 && u <= 0x42F) return static_cast<wchar_t>(u + 0x20);
  return c;
}

std::wstring FoldCase(std::wstring_view text) {
  std::wstring folded(text);
  for (wchar_t& c : folded) c = FoldCaseChar(c);
  return folded;
}

bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCaseChar(a[i]) != FoldCaseChar(b[i])) return false;
  }
  return true;
}

}  // namespace drafthold::info
