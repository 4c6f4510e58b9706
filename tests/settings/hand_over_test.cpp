/*
 * Checks the text that a start packs for the window to read: PackHandOver turns start paths,
 * left-out arguments and a deadline into one string, and UnpackHandOver must either give all of
 * them back or refuse the whole string. The hand-built cases spell out the layout. It is a header,
 * then a time entry of sixteen hex digits, then NUL-ended entries tagged P for a path and L for a
 * left-out argument. Left-out arguments are cut to fit the message's bounds, while a malformed
 * string yields no HandOver at all.
 */
#include "settings/hand_over.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drafthold::settings {
namespace {

// Every pack here uses the same deadline, and its sixteen hex digits all differ, so a digit lost
// or moved in the time entry shows in the deadline check.
std::wstring Pack(std::vector<std::wstring> paths, std::vector<std::wstring> leftOut = {}) {
  return PackHandOver({{std::move(paths), std::move(leftOut)}, 0x0123456789abcdefull});
}

// The length is passed along with the pointer because the packed text holds NULs inside it;
// reading only up to the first NUL would stop right after the header.
std::optional<HandOver> Unpack(const std::wstring& text) { return UnpackHandOver(text.data(), text.size()); }

TEST(HandOver, WhatAStartPacksTheWindowReadsBack) {
  // The last set holds one path of exactly kLongestPath characters: the three of "D:\" plus the
  // x's. That is the longest a path may be and still pass.
  const std::vector<std::vector<std::wstring>> pathSets = {
      {},
      {L"C:\\Projects\\Bridge"},
      {L"C:\\", L"\\\\server\\share\\Job 12\\plan.dwg", L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"},
      {L"D:\\" + std::wstring(kLongestPath - 3, L'x')},
  };
  for (const auto& paths : pathSets) {
    SCOPED_TRACE(paths.size());
    const std::optional<HandOver> read = Unpack(Pack(paths, {L"fourth", L"..\\fifth"}));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->deadlineMs, 0x0123456789abcdefull);
    EXPECT_EQ(read->start.paths, paths);
    EXPECT_EQ(read->start.leftOut, (std::vector<std::wstring>{L"fourth", L"..\\fifth"}));
  }
}

TEST(HandOver, LeftOutArgumentsAreCutToTheMessagesBounds) {
  // Only named in the status line: those past the bounds go, the paths stay.
  const std::vector<std::wstring> many(kMostLeftOut + 5, L"extra");
  // Each of these is kLongestPath characters long, so three paths take up the room the left-out
  // arguments would need. The test expects all three paths kept, every left-out argument dropped,
  // and the text still within kHandOverMaxChars.
  const std::vector<std::wstring> long3(3, L"C:\\" + std::wstring(kLongestPath - 3, L'y'));
  const std::vector<std::wstring> longLeft(3, std::wstring(kLongestPath, L'z'));
  std::optional<HandOver> read = Unpack(Pack({L"C:\\a"}, many));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->start.leftOut.size(), kMostLeftOut);
  const std::wstring big = Pack(long3, longLeft);
  EXPECT_LE(big.size(), kHandOverMaxChars);
  read = Unpack(big);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->start.paths, long3);
  EXPECT_EQ(read->start.leftOut.size(), 0u);
  // One that no path could be is not passed on.
  read = Unpack(Pack({}, {L"a\x01", L"ok"}));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->start.leftOut, std::vector<std::wstring>{L"ok"});
}

TEST(HandOver, AnythingAStartCouldNotHaveSentIsRefusedWhole) {
  const std::wstring good = Pack({L"C:\\a"});
  const std::wstring time = good.substr(0, 22);  // "DH1\0T" + 16 digits + NUL
  ASSERT_TRUE(Unpack(time));
  ASSERT_TRUE(Unpack(good));
  struct Case {
    const char* why;
    std::wstring text;
  };
  const Case cases[] = {
      {"empty", L""},
      {"another header", L"DH2" + good.substr(3)},
      {"no time", std::wstring(L"DH1\0PC:\\a\0", 10)},
      {"time not hex", std::wstring(L"DH1\0T0123456789ABCDEF\0", 22)},
      {"not ended", good.substr(0, good.size() - 1)},
      {"unknown entry", time + std::wstring(L"XC:\\a\0", 6)},
      {"empty entry", time + std::wstring(L"\0", 1)},
      {"empty path", time + std::wstring(L"P\0", 2)},
      {"relative path", time + std::wstring(L"Pplans\0", 7)},
      {"unresolved path", time + std::wstring(L"PC:\\a\\..\\b\0", 11)},
      {"trailing backslash", time + std::wstring(L"PC:\\a\\\0", 7)},
      {"drive-relative path", time + std::wstring(L"PC:a\0", 5)},
      {"long form", time + std::wstring(L"P\\\\?\\C:\\a\0", 10)},
      {"stream name", time + std::wstring(L"PC:\\a:b\0", 8)},
      {"control character", time + std::wstring(L"PC:\\a\nb\0", 8)},
      {"wildcard", time + std::wstring(L"PC:\\*\0", 6)},
      {"quote", time + std::wstring(L"PC:\\a\"\0", 7)},
      {"four paths", time + std::wstring(L"PC:\\a\0PC:\\b\0PC:\\c\0PC:\\d\0", 24)},
      {"path after a left-out one", time + std::wstring(L"Lx\0PC:\\a\0", 9)},
      {"path too long", time + L"PC:\\" + std::wstring(kLongestPath, L'x') + std::wstring(1, L'\0')},
      {"too long", time + std::wstring(kHandOverMaxChars, L'\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_FALSE(Unpack(c.text));
  }
  // A null pointer with a length of zero is refused like the empty string.
  EXPECT_FALSE(UnpackHandOver(nullptr, 0));
}

TEST(HandOver, NewWindowSwitch) {
  // The switch matches /new in any letter case, but only as the whole argument and only with the
  // slash.
  for (const wchar_t* yes : {L"/new", L"/NEW", L"/New"}) EXPECT_TRUE(IsNewWindowSwitch(yes)) << yes;
  for (const wchar_t* no : {L"new", L"/news", L"-new", L"/ne", L"C:\\new"})
    EXPECT_FALSE(IsNewWindowSwitch(no)) << no;
}

}  // namespace
}  // namespace drafthold::settings
