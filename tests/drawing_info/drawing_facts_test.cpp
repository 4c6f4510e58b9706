#include "drawing_info/drawing_facts.h"

#include <gtest/gtest.h>

#include <string>

namespace drafthold::info {
namespace {

TEST(FormatYearText, NamesEachReleaseAndFallsBackToTheCode) {
  struct Case {
    int version;
    const wchar_t* text;
  };
  const Case cases[] = {
      {32, L"2018 format"},   {27, L"2013 format"},     {24, L"2010 format"},    {21, L"2007 format"},
      {18, L"2004 format"},   {15, L"2000 format"},     {14, L"R14 format"},     {12, L"R13 format"},
      {9, L"R11/12 format"},  {33, L"AC1033 format"},   {7, L"AC1007 format"},   {0, L"AC1000 format"},
      {99, L"AC1099 format"}, {100, L"Unknown format"}, {-1, L"Unknown format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(FormatYearText(c.version), c.text);
  }
}

TEST(LockLine, LeavesOutWhatIsNotKnown) {
  struct Case {
    LockInfo lock;
    bool stale;
    const wchar_t* line;
    bool known = true;
  };
  const Case cases[] = {
      {{L"anna", L"CAD-07", L"Anna M", L"10:14"}, false, L"Open by anna on CAD-07 since 10:14"},
      {{L"anna", L"CAD-07", L"", L"10:14"}, true, L"Open by anna on CAD-07 since 10:14 (may be stale)"},
      {{L"", L"CAD-07", L"Anna M", L""}, false, L"Open by Anna M on CAD-07"},
      {{L"", L"", L"", L"10:14"}, false, L"Open since 10:14"},
      {{L"", L"", L"", L""}, true, L"Open (may be stale)"},
      {{}, false, L"Open - details unknown", false},
      {{}, true, L"Open - details unknown (may be stale)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.line)));
    EXPECT_EQ(LockLine(c.lock, c.stale, c.known), c.line);
  }
}

const DrawingTipParts kParts = {L"\u00D6lplan.dwg", L"2018 format", L"1.2 MB", L"12/03/2024 10:14",
                                L"Open by anna on CAD-07 since 10:14"};

TEST(InfoTipText, OneLinePerPartWithAndWithoutLock) {
  EXPECT_EQ(InfoTipText(kParts, 1024),
            L"\u00D6lplan.dwg\r\n2018 format\r\nSize: 1.2 MB\r\nSaved: 12/03/2024 10:14\r\n"
            L"Open by anna on CAD-07 since 10:14");
  DrawingTipParts unlocked = kParts;
  unlocked.lock = {};
  unlocked.format = {};
  EXPECT_EQ(InfoTipText(unlocked, 1024), L"\u00D6lplan.dwg\r\nSize: 1.2 MB\r\nSaved: 12/03/2024 10:14");
  // A name holding a line break or a NUL must neither add a line nor end the
  // text the list view copies.
  DrawingTipParts hostile = unlocked;
  hostile.name = std::wstring_view(L"a\r\nb\0c.dwg", 10);
  hostile.size = {};
  hostile.saved = {};
  EXPECT_EQ(InfoTipText(hostile, 1024), L"a  b c.dwg");
}

TEST(InfoTipText, FitsTheBufferCuttingAtLineBoundariesWherePossible) {
  const std::wstring full = InfoTipText(kParts, 1024);
  struct Case {
    std::size_t buffer;
    const wchar_t* tip;
  };
  const Case cases[] = {
      {0, L""},
      {1, L""},
      {2, L"\u00D6"},
      {6, L"\u00D6lpl\u2026"},
      {12, L"\u00D6lplan.dwg"},
      // The format line does not fit and too little of it would: it is left
      // out, and so is everything after it that does not fit either.
      {20, L"\u00D6lplan.dwg"},
      {26, L"\u00D6lplan.dwg\r\n2018 format"},
      {40, L"\u00D6lplan.dwg\r\n2018 format\r\nSize: 1.2 MB"},
      // The saved line is cut, since a useful part of it fits.
      {60, L"\u00D6lplan.dwg\r\n2018 format\r\nSize: 1.2 MB\r\nSaved: 12/03/2024 1\u2026"},
      {full.size() + 1, full.c_str()},
      {full.size(),
       L"\u00D6lplan.dwg\r\n2018 format\r\nSize: 1.2 MB\r\nSaved: 12/03/2024 10:14\r\n"
       L"Open by anna on CAD-07 since 10:\u2026"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.buffer);
    const std::wstring tip = InfoTipText(kParts, c.buffer);
    EXPECT_EQ(tip, c.tip);
    EXPECT_LT(tip.size(), std::max<std::size_t>(c.buffer, 1));
  }
  // A short line later on still gets in when a long one before it neither
  // fits nor leaves room for a useful part of it.
  DrawingTipParts longFormat = kParts;
  const std::wstring format(40, L'x');
  longFormat.format = format;
  longFormat.size = L"1 KB";
  longFormat.saved = {};
  longFormat.lock = {};
  EXPECT_EQ(InfoTipText(longFormat, 40), L"\u00D6lplan.dwg\r\n" + std::wstring(26, L'x') + L"\u2026");
  EXPECT_EQ(InfoTipText(longFormat, 24), L"\u00D6lplan.dwg\r\nSize: 1 KB");
}

TEST(InfoTipText, NeverSplitsASurrogatePair) {
  // Where wchar_t holds UTF-16 the emoji is two characters; a cut between
  // them would leave half a character before the ellipsis.
  const std::wstring name = L"ab\U0001F600cd.dwg";
  const std::wstring tip = InfoTipText({name, {}, {}, {}, {}}, 5);
  if constexpr (sizeof(wchar_t) == 2) {
    EXPECT_EQ(tip, L"ab\u2026");
  } else {
    EXPECT_EQ(tip, L"ab\U0001F600\u2026");
  }
}

}  // namespace
}  // namespace drafthold::info
