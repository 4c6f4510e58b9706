/*
 * Tests the window helpers. It walks up the parent chain of real hidden windows, and it reads the
 * single-click setting through a fake environment installed for the test's scope. It also converts
 * ANSI and UTF-8 text to and from wide strings.
 */
#include "shell_support/win_helpers.h"

#include <gtest/gtest.h>

#include "support/fake_environment.h"
#include "support/test_support.h"

namespace drafthold {
namespace {

TEST(GetTopParentWindow, WalksUpToTheOutermostAncestor) {
  UniqueHwnd top = test::MakeHiddenWindow();
  ASSERT_TRUE(top);
  UniqueHwnd child = test::MakeHiddenWindow(nullptr, top.get());
  UniqueHwnd grandchild = test::MakeHiddenWindow(nullptr, child.get());
  ASSERT_TRUE(grandchild);
  EXPECT_EQ(GetTopParentWindow(grandchild.get()), top.get());
  EXPECT_EQ(GetTopParentWindow(child.get()), top.get());
  // A window without a parent is its own result.
  EXPECT_EQ(GetTopParentWindow(top.get()), top.get());
}

TEST(IsSingleClickMode, FollowsTheShellsDoubleClickSetting) {
  test::FakeEnvironment environment;
  ScopedEnvironment scoped(environment);
  // IsSingleClickMode reads the setting from the fake installed for this scope, so flipping
  // singleClick flips its answer.
  environment.singleClick = true;
  EXPECT_TRUE(IsSingleClickMode());
  environment.singleClick = false;
  EXPECT_FALSE(IsSingleClickMode());
}

TEST(IsSingleClickMode, IsFalseWhenTheSettingCannotBeRead) {
  struct Failing : test::FakeEnvironment {
    // The read throws here, and IsSingleClickMode must answer false rather than let the exception
    // out.
    void GetShellSettings(SHELLFLAGSTATE*, DWORD) override { throw std::runtime_error("no shell"); }
  } environment;
  ScopedEnvironment scoped(environment);
  EXPECT_FALSE(IsSingleClickMode());
}

TEST(AnsiText, ConvertsFromTheAnsiCodePage) {
  EXPECT_EQ(GetStrFromPtrA(nullptr), L"");
  EXPECT_EQ(GetStrFromPtrA("plan.dwg"), L"plan.dwg");
  EXPECT_EQ(GetStrFromPtrA(""), L"");
  // A fixed field without a terminator is read up to its size only.
  const char field[4] = {'a', 'b', 'c', 'd'};
  // The field has no NUL, so the size bound alone stops the read, and all four letters come back.
  EXPECT_EQ(AnsiToWide(field, sizeof field), L"abcd");
  // Within the 5-byte bound the embedded NUL ends the text after "ab".
  EXPECT_EQ(AnsiToWide("ab\0cd", 5), L"ab");
}

TEST(Utf8Text, RoundTripsCharactersOutsideTheAnsiCodePage) {
  const std::wstring name = L"\u05E9\u05E8\u05D8\u05D5\u05D8 \u56FE\u7EB8.dwg";
  // A name outside the ANSI code page comes back whole through UTF-8.
  EXPECT_EQ(Utf8ToWide(WideToUtf8(name)), name);
  EXPECT_EQ(WideToUtf8(L""), "");
}

}  // namespace
}  // namespace drafthold
