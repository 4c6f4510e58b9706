/*
 * Decodes bytes into code points (UTF-8, UTF-16 in either byte order, Windows-1252) and converts
 * between wchar_t text and code points. IsValidUtf8 and DecodeUtf8 share DecodeUtf8Step, so both
 * judge a sequence alike. Broken input never fails: each broken piece becomes kReplacementChar.
 * When mayBeCut says the bytes stopped at a read limit, an incomplete sequence at the very end is
 * dropped instead.
 */
#include "drawing_info/text_decoding.h"

#include <array>
#include <cstdint>

namespace drafthold::info {
namespace {

bool IsSurrogate(char32_t c) noexcept { return c >= 0xD800 && c <= 0xDFFF; }

// One step of UTF-8 decoding at `bytes[at]`: the code point, or none for an
// ill-formed sequence, and how many bytes were consumed. An ill-formed
// sequence consumes its maximal valid prefix (at least one byte), so one
// replacement stands for each broken piece, as Unicode recommends.
struct Utf8Step {
  std::optional<char32_t> codePoint;
  std::size_t length;
  bool endsEarly;  // the input ended inside an otherwise valid sequence
};

Utf8Step DecodeUtf8Step(std::string_view bytes, std::size_t at) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) return {lead, 1, false};
  std::size_t need;
  // For some leads only the second byte's range is narrowed. After E0 it must be A0 or more, since
  // E0 80 would be an overlong form.
  std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  char32_t value;
  // C0 and C1 would only start overlong two-byte forms, and F5 and above, or a continuation byte,
  // can lead nothing. All of these fall to the else as a one-byte error.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1, value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2, value = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3, value = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
  } else {
    return {std::nullopt, 1, false};
  }
  std::size_t i = 1;
  for (; i <= need; ++i) {
    // The input ended inside the sequence. The lead and the continuation bytes seen so far are
    // consumed, and endsEarly lets a cut input drop them.
    if (at + i >= bytes.size()) return {std::nullopt, i, true};
    const std::uint8_t next = byte(at + i);
    const std::uint8_t min = i == 1 ? low : 0x80, max = i == 1 ? high : 0xBF;
    // The byte out of range is not consumed, so it is read again as a lead. E2 82 41 gives one
    // replacement for E2 82, then 'A'.
    if (next < min || next > max) return {std::nullopt, i, false};
    value = (value << 6) | (next & 0x3Fu);
  }
  return {value, i, false};
}

}  // namespace

std::optional<ByteOrderMark> FindByteOrderMark(std::string_view bytes) noexcept {
  if (bytes.starts_with("\xEF\xBB\xBF")) return ByteOrderMark{TextEncoding::kUtf8, 3};
  if (bytes.starts_with("\xFF\xFE")) return ByteOrderMark{TextEncoding::kUtf16Le, 2};
  if (bytes.starts_with("\xFE\xFF")) return ByteOrderMark{TextEncoding::kUtf16Be, 2};
  return std::nullopt;
}

bool IsValidUtf8(std::string_view bytes, bool mayBeCut) noexcept {
  for (std::size_t at = 0; at < bytes.size();) {
    const Utf8Step step = DecodeUtf8Step(bytes, at);
    // A sequence cut by the end of the input counts as valid only when mayBeCut. Any other broken
    // piece makes the whole text invalid.
    if (!step.codePoint) return mayBeCut && step.endsEarly;
    at += step.length;
  }
  return true;
}

std::u32string DecodeUtf8(std::string_view bytes, bool mayBeCut) {
  std::u32string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const Utf8Step step = DecodeUtf8Step(bytes, at);
    if (!step.codePoint && step.endsEarly && mayBeCut) break;
    out.push_back(step.codePoint.value_or(kReplacementChar));
    at += step.length;
  }
  return out;
}

std::u32string DecodeUtf16(std::string_view bytes, bool bigEndian, bool mayBeCut) {
  const auto unit = [&](std::size_t i) -> char32_t {
    const auto first = static_cast<std::uint8_t>(bytes[2 * i]);
    const auto second = static_cast<std::uint8_t>(bytes[2 * i + 1]);
    return bigEndian ? (first << 8 | second) : (second << 8 | first);
  };
  const std::size_t units = bytes.size() / 2;
  std::u32string out;
  out.reserve(units);
  for (std::size_t i = 0; i < units; ++i) {
    const char32_t c = unit(i);
    if (c >= 0xD800 && c <= 0xDBFF) {
      // A high surrogate as the last unit of a cut input has its partner past the cut, so it is
      // dropped rather than replaced.
      if (i + 1 == units && mayBeCut) break;
      if (i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
        // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        out.push_back(0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
        ++i;
        continue;
      }
    }
    out.push_back(IsSurrogate(c) ? kReplacementChar : c);
  }
  // A leftover odd byte gives one replacement, unless the input may be cut, where it is half of a
  // unit beyond the read.
  if (bytes.size() % 2 != 0 && !mayBeCut) out.push_back(kReplacementChar);
  return out;
}

std::u32string DecodeWindows1252(std::string_view bytes) {
  // 0x80..0x9F; the five bytes the code page leaves unassigned keep their C1
  // value, as browsers do.
  static constexpr std::array<char16_t, 32> kHigh = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::u32string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const auto b = static_cast<std::uint8_t>(ch);
    // Every other byte equals its code point, since the code page agrees with Latin-1 there.
    out.push_back(b >= 0x80 && b <= 0x9F ? kHigh[b - 0x80] : b);
  }
  return out;
}

std::u32string CodePointsOf(std::wstring_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = static_cast<char32_t>(text[i]);
    if constexpr (sizeof(wchar_t) == 2) {
      c &= 0xFFFF;
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
        const char32_t next = static_cast<char32_t>(text[i + 1]) & 0xFFFF;
        if (next >= 0xDC00 && next <= 0xDFFF) {
          out.push_back(0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00));
          ++i;
          continue;
        }
      }
    }
    // Lone surrogates become replacements, and so do values past U+10FFFF on a 4-byte wchar_t.
    out.push_back(IsSurrogate(c) || c > 0x10FFFF ? kReplacementChar : c);
  }
  return out;
}

std::wstring WideTextOf(std::u32string_view codePoints) {
  std::wstring out;
  out.reserve(codePoints.size());
  for (char32_t c : codePoints) {
    if (IsSurrogate(c) || c > 0x10FFFF) c = kReplacementChar;
    if constexpr (sizeof(wchar_t) == 2) {
      // Example: U+1F600 leaves 0xF600, giving 0xD800 + 0x3D = D83D and 0xDC00 + 0x200 = DE00.
      if (c >= 0x10000) {
        c -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
        continue;
      }
    }
    out.push_back(static_cast<wchar_t>(c));
  }
  return out;
}

}  // namespace drafthold::info
