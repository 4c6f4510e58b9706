/*
 * Exercises the lock file readers and their name helpers. ParseDwl reads the line-based .dwl
 * format, and ParseDwl2 picks named elements out of the XML-like .dwl2 format. The name helpers
 * map a drawing path to its two lock file names and a lock file name back to its drawing. Both
 * parsers take raw bytes plus an ANSI decoder, so the tests build bytes in each encoding with
 * small helpers and pass Latin1 as that decoder. Each case table pairs bytes with the LockInfo
 * expected, or nullopt where the bytes must be rejected.
 */
#include "drawing_info/lock_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace drafthold::info {

// gtest looks PrintTo up by argument-dependent lookup, which ignores the anonymous namespace, so
// it sits outside it; a failed comparison then shows all four fields quoted.
void PrintTo(const LockInfo& info, std::ostream* out) {
  *out << testing::PrintToString(info.user) << " / " << testing::PrintToString(info.machine) << " / "
       << testing::PrintToString(info.fullName) << " / " << testing::PrintToString(info.since);
}

namespace {

// The decoder a Western Windows would pass, near enough: every byte is the
// code point of the same value.
std::wstring Latin1(std::string_view bytes) {
  std::wstring text;
  // Casting through unsigned char keeps bytes from 0x80 up from sign-extending, so 0xFC becomes
  // U+00FC.
  for (const char c : bytes) text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return text;
}

// Writes each UTF-16 unit low byte first, after an optional FF FE mark; characters beyond U+FFFF
// already sit in the u16string as two units, so pairs come out in order.
std::string Utf16Le(std::u16string_view text, bool bom) {
  std::string bytes = bom ? "\xFF\xFE" : "";
  for (const char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

// The big-endian form never gets a mark, so the parser must find the byte order from the text
// alone.
std::string Utf16Be(std::u16string_view text) {
  std::string bytes;
  for (const char16_t c : text) {
    bytes.push_back(static_cast<char>(c >> 8));
    bytes.push_back(static_cast<char>(c & 0xFF));
  }
  return bytes;
}

// Lines in a .dwl file give no full name, so every expected result built here leaves fullName
// empty.
LockInfo Dwl(std::wstring user, std::wstring machine, std::wstring since) {
  return {std::move(user), std::move(machine), L"", std::move(since)};
}

// Shared by both parser tests; expected is nullopt where the bytes must be rejected outright.
struct Case {
  const char* what;
  std::string bytes;
  std::optional<LockInfo> expected;
};

TEST(ParseDwl, EncodingsLinesAndDamage) {
  using namespace std::string_literals;
  // The 300 letters come back capped at 256. The 4000 blanks trim to an empty second line and push
  // late beyond the read limit, so the third field stays empty.
  const std::string padded = std::string(300, 'a') + "\r\n" + std::string(4000, ' ') + "late\r\n";
  // In the UTF-8 case with a surrogate, an overlong form and a code above U+10FFFF, each bad
  // sequence yields one U+FFFD per byte, giving three, two and four replacements. NULs only at the
  // end are dropped. The binary cases, with control bytes or data mixed among NULs, are rejected,
  // as are inputs left empty after trimming.
  const std::vector<Case> cases = {
      {"ANSI, CRLF", "j\xFCrgen\r\nCAD-PC07\r\n12/03/2024 10:14\r\n",
       Dwl(L"j\u00FCrgen", L"CAD-PC07", L"12/03/2024 10:14")},
      {"UTF-8 without a mark, LF", "j\xC3\xBCrgen\nCAD-PC07\n2024-03-12 10:14\n",
       Dwl(L"j\u00FCrgen", L"CAD-PC07", L"2024-03-12 10:14")},
      {"UTF-8 with a mark, no final break", "\xEF\xBB\xBF\xE5\xB1\xB1\xE7\x94\xB0\r\nPC\r\n10:14",
       Dwl(L"\u5C71\u7530", L"PC", L"10:14")},
      {"UTF-16 LE with a mark", Utf16Le(u"\u5C71\u7530\r\nPC-\U0001F600\r\n10:14\r\n", true),
       Dwl(L"\u5C71\u7530", L"PC-\U0001F600", L"10:14")},
      {"UTF-16 LE without a mark", Utf16Le(u"anna\r\nPC\r\n", false), Dwl(L"anna", L"PC", L"")},
      {"UTF-16 BE without a mark", Utf16Be(u"anna\nPC"), Dwl(L"anna", L"PC", L"")},
      {"UTF-16, lone surrogate and odd last byte", Utf16Le(u"an\xD800na\r\nPC", true) + "x",
       Dwl(L"an\uFFFDna", L"PC\uFFFD", L"")},
      {"broken UTF-8 after a mark",
       "\xEF\xBB\xBF"
       "ann\xFF"
       "a\r\n\xE2\x82",
       Dwl(L"ann\uFFFDa", L"\uFFFD", L"")},
      {"UTF-8 surrogate, overlong and past U+10FFFF, one replacement a broken piece",
       "\xEF\xBB\xBF"
       "a\xED\xA0\x80"
       "b\xC0\xAF"
       "c\xF4\x90\x80\x80"
       "d",
       Dwl(L"a\uFFFD\uFFFD\uFFFDb\uFFFD\uFFFDc\uFFFD\uFFFD\uFFFD\uFFFDd", L"", L"")},
      {"UTF-16 cut by the read limit between the halves of a pair",
       Utf16Le(u"anna\r\nPC\r\n" + std::u16string(2036, u' ') + u"\U0001F600tail", true),
       Dwl(L"anna", L"PC", L"")},
      {"trailing NULs", "anna\r\nPC1\r\n10:00\r\n\0\0\0\0"s, Dwl(L"anna", L"PC1", L"10:00")},
      {"UTF-16 with trailing NULs", Utf16Le(u"anna\r\nPC1", true) + "\0\0\0\0"s, Dwl(L"anna", L"PC1", L"")},
      {"lone CR, lone LF and a blank line count as breaks", "a\rb\n\r\nc", Dwl(L"a", L"b", L"")},
      {"blanks, tabs and no-break spaces trimmed", " \t anna \xA0\r\n\tPC 1  \r\n",
       Dwl(L"anna", L"PC 1", L"")},
      {"only one line", "anna", Dwl(L"anna", L"", L"")},
      {"only the second line", "\r\nPC", Dwl(L"", L"PC", L"")},
      {"a fourth line is ignored", "a\nb\nc\nd", Dwl(L"a", L"b", L"c")},
      {"fields capped, nothing past the read limit", padded, Dwl(std::wstring(256, L'a'), L"", L"")},
      {"empty", "", std::nullopt},
      {"only blanks and breaks", "  \r\n \t\r\n", std::nullopt},
      {"only NULs", "\0\0\0\0\0\0"s, std::nullopt},
      {"a mark and nothing else", "\xFF\xFE", std::nullopt},
      {"binary: an executable's start", "MZ\x90\0\x03\0\0\0\x04\0"s, std::nullopt},
      {"binary: a PNG signature", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, std::nullopt},
      {"binary: control bytes before any NUL", "anna\x01\x02\x03\r\nPC", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Bytes that are not UTF go through Latin1, which is why the ANSI case's 0xFC reads as ü.
    EXPECT_EQ(ParseDwl(c.bytes, Latin1), c.expected);
  }
}

TEST(ParseDwl, AnsiDecoderSeesOnlyTheTextBeforeTheFirstNulAndNoMoreThanTheLimit) {
  std::vector<std::size_t> seen;
  // Records how many bytes each call hands over and decodes them as Latin1 does.
  const AnsiDecoder spy = [&](std::string_view bytes) {
    seen.push_back(bytes.size());
    return Latin1(bytes);
  };
  // The NUL sits at index 5, so only the five bytes before it reach the decoder and the junk after
  // it is never decoded.
  ParseDwl(std::string("\xE9t\xE9\r\n\0junk", 9), spy);
  // With no NUL, the decoder gets at most kLockFileReadLimit bytes of the 5000.
  ParseDwl(std::string(5000, '\xE9'), spy);
  EXPECT_EQ(seen, (std::vector<std::size_t>{5, kLockFileReadLimit}));
}

// Wraps a body in a UTF-8 prolog and a whoami root, the shape the well-formed cases start from.
std::string Xml(std::string_view body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<whoami>" + std::string(body) + "</whoami>";
}

TEST(ParseDwl2, ElementsFoundOneByOne) {
  using namespace std::string_literals;
  // The ü in fullname is the UTF-8 pair C3 BC; the no-prolog case shows it is still read as UTF-8
  // without a declaration.
  const std::string full =
      "<username>anna</username><machinename>CAD-07</machinename>"
      "<fullname>Anna M\xC3\xBCller</fullname><datetime>12/03/2024 10:14</datetime>";
  const LockInfo anna{L"anna", L"CAD-07", L"Anna M\u00FCller", L"12/03/2024 10:14"};
  // Elements match by name in any letter case and with any namespace prefix, but a longer name
  // such as usernames does not match. Tags inside comments, CDATA and end tags never start an
  // element, and nested tags inside one are dropped while their text stays. Reference &#0;, a
  // surrogate reference and one past the Unicode range each give U+FFFD, while unknown or
  // unterminated entities stay as written. A declared windows-1252 turns 0x80 into the euro sign,
  // while other code pages fall to Latin1, giving Ã¼.
  const std::vector<Case> cases = {
      {"well formed", Xml(full), anna},
      {"no prolog", full, anna},
      {"prolog without its question mark", "<?xml version=\"1.0\" encoding=\"UTF-8\">" + full, anna},
      {"prolog without quotes, twice", "<?xml version=1.0 encoding=utf-8 ?><?xml ?>" + full, anna},
      {"prolog never closed",
       "<?xml version=\"1.0\" " + full,
       {{L"", L"CAD-07", L"Anna M\u00FCller", L"12/03/2024 10:14"}}},
      {"missing elements stay empty", Xml("<machinename>CAD-07</machinename>"), {{L"", L"CAD-07", L"", L""}}},
      {"self-closing and empty elements",
       Xml("<username/><machinename></machinename><datetime>9:00</datetime>"),
       {{L"", L"", L"", L"9:00"}}},
      {"entities and character references",
       Xml("<fullname>M&amp;M &lt;CAD&gt; &#252;&#xFC;&#X00fc; &quot;x&apos; &bogus; &amp "
           "&#0;&#xD800;&#99999999999;"
           "</fullname>"),
       {{L"", L"", L"M&M <CAD> \u00FC\u00FC\u00FC \"x' &bogus; &amp \uFFFD\uFFFD\uFFFD", L""}}},
      {"astral character reference", Xml("<username>&#x1F600;</username>"), {{L"\U0001F600", L"", L"", L""}}},
      {"UTF-16 LE with a mark",
       Utf16Le(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><username>\u5C71\u7530</username>", true),
       {{L"\u5C71\u7530", L"", L"", L""}}},
      {"UTF-16 LE without a mark",
       Utf16Le(u"<?xml?><username>anna</username>", false),
       {{L"anna", L"", L"", L""}}},
      {"UTF-16 BE without a mark", Utf16Be(u"<username>anna</username>"), {{L"anna", L"", L"", L""}}},
      {"declared Windows-1252 decoded by its own table",
       "<?xml version=\"1.0\" encoding=\"windows-1252\"?><fullname>\x80 M\xFCller</fullname>",
       {{L"", L"", L"\u20AC M\u00FCller", L""}}},
      {"declared another code page goes to the ANSI decoder",
       "<?xml version='1.0' encoding='Shift_JIS'?><fullname>\xC3\xBC</fullname>",
       {{L"", L"", L"\u00C3\u00BC", L""}}},
      {"no declaration and not UTF-8: ANSI",
       "<fullname>M\xFCller</fullname>",
       {{L"", L"", L"M\u00FCller", L""}}},
      {"unterminated element keeps the text up to the next tag",
       Xml("<username>anna<machinename>PC</machinename><datetime> 10:14 "),
       {{L"anna", L"PC", L"", L"10:14"}}},
      {"start tag never closed", "<username anna<machinename>PC</machinename>", {{L"", L"PC", L"", L""}}},
      {"nested junk, comments and CDATA inside",
       Xml("<username><b>an</b><!-- no -->na<![CDATA[ <x> ]]><?pi x?></username>"),
       {{L"anna <x>", L"", L"", L""}}},
      {"elements inside comments, CDATA and end tags do not count",
       Xml("<!-- <username>old</username> --><![CDATA[<machinename>X</machinename>]]></username>"
           "<username>new</username>"),
       {{L"new", L"", L"", L""}}},
      {"any letter case and namespace prefix",
       "<w:UserName a=\"1\">anna</w:UserName><MACHINENAME>PC</MACHINENAME>",
       {{L"anna", L"PC", L"", L""}}},
      {"a longer name is another element", "<usernames>x</usernames><user>y</user>", std::nullopt},
      {"control characters inside become blanks",
       Xml("<fullname>\tAnna\x01M\r\n</fullname>"),
       {{L"", L"", L"Anna M", L""}}},
      {"fields capped",
       Xml("<username>" + std::string(300, 'a') + "</username>"),
       {{std::wstring(256, L'a'), L"", L"", L""}}},
      {"nothing past the read limit",
       "<username>anna</username>" + std::string(kLockFileReadLimit, ' ') + "<machinename>PC</machinename>",
       {{L"anna", L"", L"", L""}}},
      {"every element empty", Xml("<username> </username><datetime/>"), std::nullopt},
      {"not XML", "anna\r\nPC\r\n", std::nullopt},
      {"empty", "", std::nullopt},
      {"binary", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR<<<&&&"s, std::nullopt},
      {"trailing NULs",
       Xml("<username>anna</username>") + "\0\0<machinename>PC</machinename>"s,
       {{L"anna", L"", L"", L""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case is decoded with the same Latin1 decoder as the .dwl tests.
    EXPECT_EQ(ParseDwl2(c.bytes, Latin1), c.expected);
  }
}

// Only the last path element's extension is replaced, always with lower-case .dwl, and the second
// name is the first plus 2. A dot in a folder, as in Jobs.2024, is not taken for an extension.
TEST(LockFileNames, ReplaceTheExtensionOfTheLastPathElement) {
  struct NameCase {
    const wchar_t* drawing;
    const wchar_t* dwl;
  };
  const NameCase cases[] = {
      {L"Plan.dwg", L"Plan.dwl"},
      {L"PLAN.DWG", L"PLAN.dwl"},
      {L"site v2.1.dwg", L"site v2.1.dwl"},
      {L"C:\\Jobs\\\u00D6lplan.dwg", L"C:\\Jobs\\\u00D6lplan.dwl"},
      {L"C:\\Jobs.2024\\plan", L"C:\\Jobs.2024\\plan.dwl"},
      {L"plan", L"plan.dwl"},
      {L".dwg", L".dwl"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.drawing)));
    EXPECT_EQ(LockFileNames(c.drawing), (LockFilePair{c.dwl, std::wstring(c.dwl) + L"2"}));
  }
}

TEST(DrawingOfLockFile, PairsLockFilesWithDrawingsInAnyCase) {
  struct OwnerCase {
    const wchar_t* lockFile;
    std::optional<LockFileOwner> owner;
  };
  // The extension is matched in any case and must be exactly dwl or dwl2; anything after a further
  // dot, or a missing dot, gives no owner. The owner is the name before it, which may be empty.
  const OwnerCase cases[] = {
      {L"Plan.dwl", LockFileOwner{L"Plan", LockFileKind::kDwl}},
      {L"Plan.DWL2", LockFileOwner{L"Plan", LockFileKind::kDwl2}},
      {L"site v2.1.Dwl", LockFileOwner{L"site v2.1", LockFileKind::kDwl}},
      {L".dwl", LockFileOwner{L"", LockFileKind::kDwl}},
      {L"Plan.dwg", std::nullopt},
      {L"Plan.dwl3", std::nullopt},
      {L"Plan.dwl.bak", std::nullopt},
      {L"dwl", std::nullopt},
      {L"", std::nullopt},
  };
  for (const OwnerCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.lockFile)));
    EXPECT_EQ(DrawingOfLockFile(c.lockFile), c.owner);
  }

  // Base names compare case-insensitively through Latin-1 and Latin Extended-A but keep accents,
  // so Olplan is not Ölplan; the drawing side also needs a .dwg extension.
  EXPECT_TRUE(IsLockFileOf(L"\u00F6LPLAN.DWL", L"\u00D6lplan.dwg"));
  EXPECT_TRUE(IsLockFileOf(L"\u00D6lplan.dwl2", L"\u00F6lplan.DWG"));
  EXPECT_TRUE(IsLockFileOf(L"\u0160ACHTA.dwl", L"\u0161achta.dwg"));  // Latin Extended-A
  EXPECT_FALSE(IsLockFileOf(L"Olplan.dwl", L"\u00D6lplan.dwg"));
  EXPECT_FALSE(IsLockFileOf(L"plan.dwl", L"plan2.dwg"));
  EXPECT_FALSE(IsLockFileOf(L"plan.bak", L"plan.dwg"));
}

}  // namespace
}  // namespace drafthold::info
