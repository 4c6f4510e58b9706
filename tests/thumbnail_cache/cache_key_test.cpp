#include "thumbnail_cache/cache_key.h"

#include <gtest/gtest.h>

namespace drafthold {
namespace {

TEST(NormalisePathTest, NamesWindowsTakesForOneFileCompareEqual) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    bool same;
  };
  const Case cases[] = {
      {L"C:\\Plans\\a.dwg", L"c:/plans/A.DWG", true},
      {L"\\\\server\\share\\Plans\\", L"\\\\SERVER\\share\\plans", true},
      {L"C:\\Plans\\a.dwg\\\\", L"C:\\Plans\\a.dwg", true},
      {L"C:\\Pläne\\Übersicht.dwg", L"C:\\PLÄNE\\übersicht.dwg", true},      // Latin-1
      {L"C:\\\u00FF.dwg", L"C:\\\u0178.dwg", true},                          // ÿ and Ÿ
      {L"C:\\\u0142\u017E.dwg", L"C:\\\u0141\u017D.dwg", true},              // łž and ŁŽ
      {L"C:\\\u0434\u0451.dwg", L"C:\\\u0414\u0401.dwg", true},              // дё and ДЁ
      {L"C:\\\u03C3\u03C2\u03AC.dwg", L"C:\\\u03A3\u03A3\u0386.dwg", true},  // σςά and ΣΣΆ
      {L"C:\\Plans\\a.dwg", L"C:\\Other\\a.dwg", false},
      {L"C:\\a.dwg", L"C:\\\u00E4.dwg", false},             // a and ä
      {L"C:\\Stra\u00DFe.dwg", L"C:\\STRASSE.dwg", false},  // ß has no one-letter capital
      {L"C:\\\u00F7.dwg", L"C:\\\u00D7.dwg", false},        // ÷ and × are no pair
      {L"C:\\\u0131.dwg", L"C:\\I.dwg", false},             // dotless ı is not I
      {L"C:\\a.dwg", L"C:\\a.dwg ", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NormalisePath(c.a) == NormalisePath(c.b), c.same)
        << ToUtf8Bytes(c.a) << " / " << ToUtf8Bytes(c.b);
  }
  EXPECT_EQ(NormalisePath(L"c:/plans/"), L"C:\\PLANS");
  EXPECT_EQ(NormalisePath(L"\\"), L"\\");
}

TEST(ToUtf8BytesTest, EveryNameGivesItsOwnBytes) {
  EXPECT_EQ(ToUtf8Bytes(L"A\u00C4\u20AC"), "A\xC3\x84\xE2\x82\xAC");
  EXPECT_EQ(ToUtf8Bytes(L"\U0001F600"), "\xF0\x9F\x98\x80");
  // Lone surrogates (allowed in Windows file names) stay apart.
  const std::wstring high(1, static_cast<wchar_t>(0xD800));
  const std::wstring low(1, static_cast<wchar_t>(0xDC00));
  EXPECT_EQ(ToUtf8Bytes(high), "\xED\xA0\x80");
  EXPECT_NE(ToUtf8Bytes(high), ToUtf8Bytes(low));
  EXPECT_NE(ToUtf8Bytes(high + L"x"), ToUtf8Bytes(L"x" + high));
}

}  // namespace
}  // namespace drafthold
