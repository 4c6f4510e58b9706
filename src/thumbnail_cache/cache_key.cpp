#include "thumbnail_cache/cache_key.h"

namespace drafthold {

wchar_t FoldCase(wchar_t c) {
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

std::wstring NormalisePath(std::wstring_view path) {
  std::wstring result;
  result.reserve(path.size());
  for (wchar_t c : path) result.push_back(c == L'/' ? L'\\' : FoldCase(c));
  while (result.size() > 1 && result.back() == L'\\') result.pop_back();
  return result;
}

namespace {

void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

}  // namespace

std::string ToUtf8Bytes(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t code = static_cast<std::uint32_t>(text[i]);
    if constexpr (sizeof(wchar_t) == 2) {
      code &= 0xFFFF;
      if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size()) {
        const auto low = static_cast<std::uint32_t>(text[i + 1]) & 0xFFFF;
        if (low >= 0xDC00 && low <= 0xDFFF) {
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
    }
    // Beyond Unicode (only possible with a 32-bit wchar_t, and in no file
    // name Windows has): clamped, so the bytes stay UTF-8 in form.
    if (code > 0x10FFFF) code = 0x10FFFF;
    AppendUtf8(out, code);
  }
  return out;
}

}  // namespace drafthold
