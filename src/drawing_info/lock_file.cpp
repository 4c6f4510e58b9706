#include "drawing_info/lock_file.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "drawing_info/case_fold.h"

namespace drafthold::info {
namespace {

bool IsControl(char32_t c) noexcept { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Blanks that would show as nothing at either end of a field.
bool IsBlank(char32_t c) noexcept {
  return c == U' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// A field as the user is to see it. The cap is applied after trimming, so
// leading padding cannot push the text out, and the trim is repeated after
// the cap in case it cut just after a blank.
std::wstring CleanField(std::u32string_view raw) {
  std::u32string text(raw);
  for (char32_t& c : text) {
    if (IsControl(c)) c = U' ';
  }
  const auto trim = [](std::u32string& s) {
    const auto first = std::find_if_not(s.begin(), s.end(), IsBlank);
    const auto last = std::find_if_not(s.rbegin(), s.rend(), IsBlank).base();
    s = first < last ? std::u32string(first, last) : std::u32string();
  };
  trim(text);
  if (text.size() > kLockFieldLimit) {
    text.resize(kLockFieldLimit);
    trim(text);
  }
  return WideTextOf(text);
}

// UTF-16 without a byte order mark, recognised by its first two characters
// being ASCII: one byte of each is NUL.
std::optional<TextEncoding> Utf16ByPattern(std::string_view bytes) noexcept {
  if (bytes.size() < 4) return std::nullopt;
  const auto zero = [&](std::size_t i) { return bytes[i] == '\0'; };
  if (!zero(0) && zero(1) && !zero(2) && zero(3)) return TextEncoding::kUtf16Le;
  if (zero(0) && !zero(1) && zero(2) && !zero(3)) return TextEncoding::kUtf16Be;
  return std::nullopt;
}

// The bytes as code points, up to the first NUL: a writer that pads its
// file with NULs ends the text there.
// `declared` is the encoding a document names for itself, when it names one
// that is not UTF-8.
std::u32string DecodeLockText(std::string_view bytes, const AnsiDecoder& ansi,
                              std::optional<TextEncoding> declared = std::nullopt) {
  const bool mayBeCut = bytes.size() >= kLockFileReadLimit;
  bytes = bytes.substr(0, kLockFileReadLimit);
  std::optional<TextEncoding> encoding;
  if (const auto bom = FindByteOrderMark(bytes)) {
    encoding = bom->encoding;
    bytes.remove_prefix(bom->length);
  } else if (const auto utf16 = Utf16ByPattern(bytes)) {
    encoding = utf16;
  } else if (declared) {
    encoding = declared;
  } else {
    encoding = IsValidUtf8(bytes, mayBeCut) ? TextEncoding::kUtf8 : TextEncoding::kAnsi;
  }
  std::u32string text;
  switch (*encoding) {
    case TextEncoding::kUtf8:
      text = DecodeUtf8(bytes, mayBeCut);
      break;
    case TextEncoding::kUtf16Le:
    case TextEncoding::kUtf16Be:
      text = DecodeUtf16(bytes, *encoding == TextEncoding::kUtf16Be, mayBeCut);
      break;
    case TextEncoding::kWindows1252:
      text = DecodeWindows1252(bytes);
      break;
    case TextEncoding::kAnsi:
      // A NUL never occurs inside a multi-byte character of an ANSI code
      // page, so the text can be cut there before the decoder sees it.
      bytes = bytes.substr(0, bytes.find('\0'));
      if (ansi) text = CodePointsOf(ansi(bytes));
      break;
  }
  text.resize(std::min(text.size(), text.find(U'\0')));
  return text;
}

bool HasText(const LockInfo& info) noexcept {
  return !info.user.empty() || !info.machine.empty() || !info.fullName.empty() || !info.since.empty();
}

// --- The XML of NAME.dwl2 -------------------------------------------------

bool AsciiEqualsIgnoringCase(std::u32string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char32_t c = a[i];
    if (c >= U'A' && c <= U'Z') c += 0x20;
    if (c != static_cast<unsigned char>(b[i])) return false;
  }
  return true;
}

// Whether a tag's name is `name`, with any namespace prefix left out.
bool TagNameIs(std::u32string_view tagName, std::string_view name) noexcept {
  const std::size_t colon = tagName.rfind(U':');
  if (colon != std::u32string_view::npos) tagName.remove_prefix(colon + 1);
  return AsciiEqualsIgnoringCase(tagName, name);
}

bool IsXmlSpace(char32_t c) noexcept { return c == U' ' || c == U'\t' || c == U'\r' || c == U'\n'; }

// Where a tag's name ends: at a blank, a slash, or the bracket of this or
// (in a broken document) the next tag.
std::size_t TagNameEnd(std::u32string_view doc, std::size_t from) noexcept {
  while (from < doc.size() && !IsXmlSpace(doc[from]) && doc[from] != U'/' && doc[from] != U'>' &&
         doc[from] != U'<')
    ++from;
  return from;
}

// Past the end of the markup that starts at `at` (a '<'): a comment, CDATA
// section, processing instruction, declaration or tag. A construct that never
// ends runs to the end of the document.
std::size_t MarkupEnd(std::u32string_view doc, std::size_t at) noexcept {
  const auto past = [&](std::u32string_view closer, std::size_t from) {
    const std::size_t found = doc.find(closer, from);
    return found == std::u32string_view::npos ? doc.size() : found + closer.size();
  };
  const std::u32string_view rest = doc.substr(at);
  if (rest.starts_with(U"<!--")) return past(U"-->", at + 4);
  if (rest.starts_with(U"<![CDATA[")) return past(U"]]>", at + 9);
  return past(U">", at + 1);
}

// One reference after '&' at `at`: the character and the length of the
// reference, or none when it is no reference we know (it stays as written).
struct Reference {
  char32_t codePoint;
  std::size_t length;
};
std::optional<Reference> ReadReference(std::u32string_view doc, std::size_t at) {
  // The longest reference we decode is "&#x10FFFF;" with a few leading
  // zeros; a semicolon further away belongs to something else.
  constexpr std::size_t kLongest = 16;
  const std::size_t semicolon = doc.substr(at, kLongest).find(U';');
  if (semicolon == std::u32string_view::npos) return std::nullopt;
  const std::u32string_view name = doc.substr(at + 1, semicolon - 1);
  const std::size_t length = semicolon + 1;
  static constexpr std::array<std::pair<std::u32string_view, char32_t>, 5> kNamed = {
      {{U"lt", U'<'}, {U"gt", U'>'}, {U"amp", U'&'}, {U"quot", U'"'}, {U"apos", U'\''}}};
  for (const auto& [entity, c] : kNamed) {
    if (name == entity) return Reference{c, length};
  }
  if (name.size() < 2 || name[0] != U'#') return std::nullopt;
  const bool hex = name[1] == U'x' || name[1] == U'X';
  const std::u32string_view digits = name.substr(hex ? 2 : 1);
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char32_t d : digits) {
    int digit;
    if (d >= U'0' && d <= U'9') {
      digit = static_cast<int>(d - U'0');
    } else if (hex && d >= U'a' && d <= U'f') {
      digit = static_cast<int>(d - U'a' + 10);
    } else if (hex && d >= U'A' && d <= U'F') {
      digit = static_cast<int>(d - U'A' + 10);
    } else {
      return std::nullopt;
    }
    // Saturates instead of overflowing; anything past U+10FFFF is replaced below.
    value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + digit, 0x110000);
  }
  const bool valid = value != 0 && value < 0x110000 && !(value >= 0xD800 && value <= 0xDFFF);
  return Reference{valid ? value : kReplacementChar, length};
}

void AppendDecodedText(std::u32string& out, std::u32string_view doc, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to;) {
    if (doc[i] == U'&') {
      if (const auto reference = ReadReference(doc.substr(0, to), i)) {
        out.push_back(reference->codePoint);
        i += reference->length;
        continue;
      }
    }
    out.push_back(doc[i++]);
  }
}

// Where the end tag of `name` starts, at or after `from`; none when there is
// no such tag before the end of the document.
std::optional<std::size_t> FindEndTag(std::u32string_view doc, std::size_t from, std::string_view name) {
  for (std::size_t at = doc.find(U"</", from); at != std::u32string_view::npos;
       at = doc.find(U"</", at + 2)) {
    if (TagNameIs(doc.substr(at + 2, TagNameEnd(doc, at + 2) - (at + 2)), name)) return at;
  }
  return std::nullopt;
}

// The text of the element whose start tag ends just before `contentStart`.
std::u32string ElementContent(std::u32string_view doc, std::size_t contentStart, std::string_view name) {
  std::u32string text;
  const std::optional<std::size_t> end = FindEndTag(doc, contentStart, name);
  if (!end) {
    // Without an end tag nothing says where the element stops; the text up
    // to the next tag is the most that surely belongs to it.
    AppendDecodedText(text, doc, contentStart, std::min(doc.size(), doc.find(U'<', contentStart)));
    return text;
  }
  for (std::size_t i = contentStart; i < *end;) {
    const std::size_t bracket = std::min(*end, doc.find(U'<', i));
    AppendDecodedText(text, doc, i, bracket);
    if (bracket == *end) break;
    const std::size_t markupEnd = std::min(*end, MarkupEnd(doc, bracket));
    if (doc.substr(bracket).starts_with(U"<![CDATA[")) {
      const std::size_t contentEnd = doc.substr(0, markupEnd).rfind(U"]]>");
      const std::size_t cdataStart = bracket + 9;
      text.append(doc.substr(
          cdataStart,
          (contentEnd == std::u32string_view::npos || contentEnd < cdataStart ? markupEnd : contentEnd) -
              cdataStart));
    }
    i = markupEnd;
  }
  return text;
}

// The text of the first element named `name` outside comments, CDATA and
// declarations; none when there is no such element.
std::optional<std::u32string> ElementText(std::u32string_view doc, std::string_view name) {
  for (std::size_t at = doc.find(U'<'); at != std::u32string_view::npos; at = doc.find(U'<', at)) {
    const std::u32string_view rest = doc.substr(at);
    if (rest.starts_with(U"<!") || rest.starts_with(U"<?") || rest.starts_with(U"</")) {
      at = MarkupEnd(doc, at);
      continue;
    }
    const std::size_t nameEnd = TagNameEnd(doc, at + 1);
    if (!TagNameIs(doc.substr(at + 1, nameEnd - at - 1), name)) {
      at = nameEnd;
      continue;
    }
    const std::size_t close = doc.find_first_of(U"<>", nameEnd);
    if (close == std::u32string_view::npos || doc[close] == U'<') return std::u32string();
    if (doc[close - 1] == U'/') return std::u32string();
    return ElementContent(doc, close + 1, name);
  }
  return std::nullopt;
}

// The encoding that an XML declaration at the start names, when it names one
// other than UTF-8 or UTF-16: those are told by the bytes themselves. The
// declaration is read loosely, since some writers get its syntax wrong.
std::optional<TextEncoding> DeclaredEncoding(std::string_view bytes) {
  const std::string_view head = bytes.substr(0, 256);
  std::string lower(head.substr(0, head.find('>')));
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; });
  const std::size_t start = lower.find_first_not_of(" \t\r\n");
  if (start == std::string::npos || lower.compare(start, 5, "<?xml") != 0) return std::nullopt;
  std::size_t at = lower.find("encoding", start);
  if (at == std::string::npos) return std::nullopt;
  at = lower.find_first_not_of(" \t\r\n=\"'", at + 8);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t end = lower.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789._:-", at);
  const std::string label = lower.substr(at, end - at);
  if (label.empty() || label == "utf-8" || label == "utf8" || label.starts_with("utf-16") ||
      label == "unicode")
    return std::nullopt;
  static constexpr std::array<std::string_view, 8> kWestern = {
      "windows-1252", "cp1252", "iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "us-ascii", "ascii"};
  if (std::find(kWestern.begin(), kWestern.end(), label) != kWestern.end()) return TextEncoding::kWindows1252;
  return TextEncoding::kAnsi;
}

// --- Names ---------------------------------------------------------------

// Where the extension of the last path element starts (its dot), or the
// length of the name when it has none.
std::size_t ExtensionStart(std::wstring_view name) noexcept {
  const std::size_t dot = name.rfind(L'.');
  const std::size_t separator = name.find_last_of(L"\\/");
  if (dot == std::wstring_view::npos || (separator != std::wstring_view::npos && dot < separator))
    return name.size();
  return dot;
}

}  // namespace

std::optional<LockInfo> ParseDwl(std::string_view bytes, const AnsiDecoder& ansi) {
  const std::u32string text = DecodeLockText(bytes, ansi);
  const bool binary = std::any_of(text.begin(), text.end(), [](char32_t c) {
    return IsControl(c) && c != U'\t' && c != U'\r' && c != U'\n';
  });
  if (binary) return std::nullopt;
  std::array<std::u32string_view, 3> lines;
  std::u32string_view rest = text;
  for (std::u32string_view& line : lines) {
    const std::size_t end = rest.find_first_of(U"\r\n");
    line = rest.substr(0, end);
    if (end == std::u32string_view::npos) break;
    const bool crlf = rest[end] == U'\r' && end + 1 < rest.size() && rest[end + 1] == U'\n';
    rest.remove_prefix(end + (crlf ? 2 : 1));
  }
  LockInfo info{CleanField(lines[0]), CleanField(lines[1]), {}, CleanField(lines[2])};
  if (!HasText(info)) return std::nullopt;
  return info;
}

std::optional<LockInfo> ParseDwl2(std::string_view bytes, const AnsiDecoder& ansi) {
  const std::u32string doc = DecodeLockText(bytes, ansi, DeclaredEncoding(bytes));
  const auto field = [&](std::string_view name) {
    return CleanField(ElementText(doc, name).value_or(std::u32string()));
  };
  LockInfo info{field("username"), field("machinename"), field("fullname"), field("datetime")};
  if (!HasText(info)) return std::nullopt;
  return info;
}

LockFilePair LockFileNames(std::wstring_view drawingFileName) {
  const std::wstring base(drawingFileName.substr(0, ExtensionStart(drawingFileName)));
  return {base + L".dwl", base + L".dwl2"};
}

std::optional<LockFileOwner> DrawingOfLockFile(std::wstring_view lockFileName) {
  const std::size_t dot = ExtensionStart(lockFileName);
  const std::wstring_view extension = lockFileName.substr(dot);
  std::optional<LockFileKind> kind;
  if (EqualsIgnoringCase(extension, L".dwl")) kind = LockFileKind::kDwl;
  if (EqualsIgnoringCase(extension, L".dwl2")) kind = LockFileKind::kDwl2;
  if (!kind) return std::nullopt;
  return LockFileOwner{std::wstring(lockFileName.substr(0, dot)), *kind};
}

bool IsLockFileOf(std::wstring_view lockFileName, std::wstring_view drawingFileName) {
  const LockFilePair names = LockFileNames(drawingFileName);
  return EqualsIgnoringCase(lockFileName, names.dwl) || EqualsIgnoringCase(lockFileName, names.dwl2);
}

}  // namespace drafthold::info
