/*
 * Builds the cache's form of a path and the UTF-8 bytes of any wide text, with its own encoder,
 * which writes lone surrogates out rather than replacing them.
 */
#include "thumbnail_cache/cache_key.h"

#include "drawing_info/case_fold.h"

namespace drafthold {

std::wstring NormalisePath(std::wstring_view path) {
  std::wstring result;
  result.reserve(path.size());
  for (wchar_t c : path) result.push_back(c == L'/' ? L'\\' : info::FoldCaseChar(c));
  while (result.size() > 1 && result.back() == L'\\') result.pop_back();
  return result;
}

namespace {

// Callers pass at most 0x10FFFF, so the four-byte branch never needs more than four bytes.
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
      // A high surrogate joins only a following low one: 0xD83D then 0xDE00 gives 0x10000 + 0xF400
      // + 0x200 = 0x1F600. Unpaired, it is encoded alone as three bytes.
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
