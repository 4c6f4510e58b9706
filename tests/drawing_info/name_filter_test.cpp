/*
 * Tests how drawing names are filtered and ordered. NameMatches is a case-insensitive substring
 * test whose fold can be passed in. CompareNames ignores case and reads digit runs as numbers.
 * SortedOrder returns item positions ordered by a key and direction.
 */
#include "drawing_info/name_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawing_info/case_fold.h"

namespace drafthold::info {
namespace {

TEST(NameMatches, ContainsIgnoringCase) {
  struct Case {
    const wchar_t* name;
    const wchar_t* filter;
    bool matches;
  };
  // Folding maps one character to one: simple case pairs in Latin-1, Latin Extended-A, Greek and
  // Cyrillic match. ß never expands to SS, capital dotted İ is not i, and accents stay.
  const Case cases[] = {
      {L"Plan.dwg", L"", true},
      {L"", L"", true},
      {L"", L"a", false},
      {L"Site Plan.DWG", L"plan.dwg", true},
      {L"Plan.dwg", L"plan.dwgx", false},
      {L"\u00D6lplan.dwg", L"\u00F6L", true},  // Latin-1
      {L"\u00F6lplan.dwg", L"\u00D6LPLAN", true},
      {L"\u00D6lplan.dwg", L"Ol", false},  // no accent folding
      {L"\u0160achta \u0141\u00F3d\u017A.dwg", L"\u0161ACHTA \u0142\u00D3D\u0179", true},  // Latin Extended-A
      {L"\u00FFvette.dwg", L"\u0178VETTE", true},  // the one Latin-1 letter whose capital is elsewhere
      {L"\u041F\u041B\u0410\u041D.dwg", L"\u043F\u043B\u0430\u043D", true},  // Cyrillic
      {L"\u0394\u03A9.dwg", L"\u03B4\u03C9", true},                          // Greek
      {L"Stra\u00DFe.dwg", L"STRASSE", false},                               // no full folding
      {L"\u0130stanbul.dwg", L"istanbul", false},                            // nor Turkic i
      {L"x\u00D7y.dwg", L"x\u00F7y", false},  // multiplication and division signs are no letters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)) + " / " +
                 testing::PrintToString(std::wstring(c.filter)));
    EXPECT_EQ(NameMatches(c.name, c.filter), c.matches);
  }
}

TEST(NameMatches, UsesTheFoldItIsGiven) {
  // Wraps FoldCase and then writes SS for every ß in its result; the two matching tests below need
  // this fold applied to both name and filter.
  const CaseFolder sharpS = [](std::wstring_view text) {
    std::wstring folded;
    for (const wchar_t c : FoldCase(text)) {
      if (c == L'\u00DF') {
        folded += L"SS";
      } else {
        folded.push_back(c);
      }
    }
    return folded;
  };
  EXPECT_TRUE(NameMatches(L"Stra\u00DFe.dwg", L"STRASSE", sharpS));
  EXPECT_TRUE(NameMatches(L"STRASSE.dwg", L"stra\u00DFe", sharpS));
  EXPECT_FALSE(NameMatches(L"Strasse.dwg", L"Gasse", sharpS));
}

TEST(CompareNames, CaseIgnoredAndDigitsByValue) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    int order;
  };
  // Digit runs compare by value, so 9 sorts before 10 and 010 equals 10, even for runs too long
  // for 64 bits. Digits sort before letters, and letters compare by code after folding, so z
  // precedes Ö.
  const Case cases[] = {
      {L"plan 9.dwg", L"plan 10.dwg", -1},
      {L"Plan.dwg", L"pLAN.DWG", 0},
      {L"a.dwg", L"B.dwg", -1},
      {L"plan 010.dwg", L"plan 10.dwg", 0},
      {L"x2y", L"x10", -1},
      {L"ab", L"abc", -1},
      {L"9", L"a", -1},
      {L"zeta.dwg", L"\u00D6lplan.dwg", -1},  // by code, not by the user's collation
      {L"file99999999999999999999", L"file100000000000000000000", -1},
      {L"", L"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.a)) + " / " +
                 testing::PrintToString(std::wstring(c.b)));
    // Each case is checked both ways on the sign alone, so the result must be antisymmetric
    // whatever magnitude CompareNames returns.
    const int forward = CompareNames(c.a, c.b), backward = CompareNames(c.b, c.a);
    EXPECT_EQ((forward > 0) - (forward < 0), c.order);
    EXPECT_EQ((backward > 0) - (backward < 0), -c.order);
  }
}

TEST(SortedOrder, StableByEveryKeyBothWays) {
  // Positions in the vector differ from the listing order on purpose.
  const std::vector<SortItem> items = {
      {L"plan 10.dwg", 300, 5, 2},
      {L"\u00D6lplan.dwg", 100, 7, 0},
      {L"plan 9.dwg", 100, 5, 3},
      {L"PLAN 9.dwg", 200, 9, 1},
  };
  struct Case {
    SortKey key;
    bool descending;
    std::vector<std::size_t> order;
  };
  // kListing follows each item's last value. Ties are the two plan 9 names under kName, 5 and 5
  // under kWritten, and 100 and 100 under kSize. They fall back to listing position ascending in
  // both directions: under kName item 3, listed 1, precedes item 2, listed 3, either way.
  const Case cases[] = {
      {SortKey::kListing, false, {1, 3, 0, 2}}, {SortKey::kListing, true, {2, 0, 3, 1}},
      {SortKey::kName, false, {3, 2, 0, 1}},    {SortKey::kName, true, {1, 0, 3, 2}},
      {SortKey::kWritten, false, {0, 2, 1, 3}}, {SortKey::kWritten, true, {3, 1, 0, 2}},
      {SortKey::kSize, false, {1, 2, 3, 0}},    {SortKey::kSize, true, {0, 3, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << static_cast<int>(c.key)
                                    << (c.descending ? " descending" : ""));
    EXPECT_EQ(SortedOrder(items, c.key, c.descending), c.order);
  }
  // An empty item list yields an empty order.
  EXPECT_TRUE(SortedOrder({}, SortKey::kName, true).empty());
}

}  // namespace
}  // namespace drafthold::info
