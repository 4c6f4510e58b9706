// Decoding the bytes of small text files written by other programs into
// code points. Every decoder accepts any bytes: what is not a valid sequence
// becomes U+FFFD, so a damaged file costs a character, never the read.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace drafthold::info {

// Turns bytes in the system's ANSI code page into text. The Windows side
// passes MultiByteToWideChar with CP_ACP; tests pass Latin-1.
using AnsiDecoder = std::function<std::wstring(std::string_view)>;

inline constexpr char32_t kReplacementChar = 0xFFFD;

enum class TextEncoding { kUtf8, kUtf16Le, kUtf16Be, kWindows1252, kAnsi };

// The encoding a byte order mark names and the mark's length in bytes.
struct ByteOrderMark {
  TextEncoding encoding;
  std::size_t length;
};
std::optional<ByteOrderMark> FindByteOrderMark(std::string_view bytes) noexcept;

// Whether the bytes are well-formed UTF-8. With `mayBeCut`, an incomplete
// sequence at the very end is allowed: a read that stopped at its limit can
// end inside a character.
bool IsValidUtf8(std::string_view bytes, bool mayBeCut) noexcept;

// Each decoder gives code points. `mayBeCut` drops an incomplete sequence at
// the end instead of replacing it.
std::u32string DecodeUtf8(std::string_view bytes, bool mayBeCut);
std::u32string DecodeUtf16(std::string_view bytes, bool bigEndian, bool mayBeCut);
std::u32string DecodeWindows1252(std::string_view bytes);

// Code points to and from wide text: UTF-16 where wchar_t has 16 bits (Windows),
// one code point per wchar_t where it has 32 (the native tree). Lone
// surrogates and values past U+10FFFF become U+FFFD.
std::u32string CodePointsOf(std::wstring_view text);
std::wstring WideTextOf(std::u32string_view codePoints);

}  // namespace drafthold::info
