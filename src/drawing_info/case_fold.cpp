#include "drawing_info/case_fold.h"

#include <cstdint>

namespace drafthold::info {

wchar_t FoldCaseChar(wchar_t c) noexcept {
  const auto u = static_cast<std::uint32_t>(c);
  if (u >= 'a' && u <= 'z') return static_cast<wchar_t>(u - 0x20);
  // The micro sign (U+00B5) stays: whether Windows pairs it with capital mu
  // is not certain, and folding too little costs a miss, too much a wrong
  // picture.
  if (u < 0xE0) return c;
  // Latin-1: à to þ, except the division sign; ÿ's capital lies elsewhere.
  if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<wchar_t>(u - 0x20);
  if (u == 0xFF) return static_cast<wchar_t>(0x178);
  if (u >= 0x100 && u <= 0x17F) {
    // Latin Extended-A pairs a capital with the small letter after it: on
    // even code points in two runs, on odd ones in two others. ı (U+0131),
    // ĸ (U+0138), ŉ (U+0149) and ſ (U+017F) have no partner here.
    const bool evenRun = (u <= 0x137 && u != 0x131 && u != 0x130) || (u >= 0x14A && u <= 0x177);
    const bool oddRun = (u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E);
    if (evenRun && (u & 1) == 1) return static_cast<wchar_t>(u - 1);
    if (oddRun && (u & 1) == 0) return static_cast<wchar_t>(u - 1);
    return c;
  }
  // Greek: α to ω, final sigma with sigma; accented small letters.
  if (u == 0x3C2) return static_cast<wchar_t>(0x3A3);
  if (u >= 0x3B1 && u <= 0x3CB) return static_cast<wchar_t>(u - 0x20);
  if (u == 0x3AC) return static_cast<wchar_t>(0x386);
  if (u >= 0x3AD && u <= 0x3AF) return static_cast<wchar_t>(u - 0x25);
  if (u == 0x3CC) return static_cast<wchar_t>(0x38C);
  if (u == 0x3CD || u == 0x3CE) return static_cast<wchar_t>(u - 0x3F);
  // Cyrillic: а to я, and ѐ to џ.
  if (u >= 0x430 && u <= 0x44F) return static_cast<wchar_t>(u - 0x20);
  if (u >= 0x450 && u <= 0x45F) return static_cast<wchar_t>(u - 0x50);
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
