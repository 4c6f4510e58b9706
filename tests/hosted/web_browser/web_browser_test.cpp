#include "hosted/web_browser/web_browser.h"

#include <gtest/gtest.h>

#include "shell_support/shell_namespace.h"
#include "support/test_support.h"

namespace drafthold {
namespace {

TEST(Probe, Basics) {
  UniqueHwnd parent = test::MakeHiddenWindow();
  WebBrowser browser;
  RECT rect = {0, 0, 400, 300};
  ASSERT_TRUE(browser.Create(parent.get(), rect));
  int completes = 0;
  browser.NavigateComplete2 = [&](const std::wstring& url) {
    printf("complete '%ls'\n", url.c_str());
    ++completes;
  };
  browser.BeforeNavigate2 = [&](const std::wstring& url) { printf("before '%ls'\n", url.c_str()); };
  browser.NavigateError = [&](const std::wstring& url) {
    printf("error '%ls'\n", url.c_str());
    ++completes;
  };
  browser.StatusTextChange = [&](const std::wstring& t) { printf("status '%ls'\n", t.c_str()); };
  test::TempDir dir;
  dir.MakeDir(L"sub");
  dir.WriteFile(L"a.txt", "x");
  ASSERT_TRUE(browser.Navigate(dir.path()));
  ASSERT_TRUE(test::PumpUntil([&] { return completes == 1; }));
  printf("name '%ls' url '%ls' view %p\n", browser.LocationName().c_str(), browser.LocationURL().c_str(),
         (void*)browser.ViewHwnd());
  wchar_t cls[100];
  for (HWND c = GetWindow(browser.hwnd(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    GetClassNameW(c, cls, 100);
    printf(" child %ls\n", cls);
    for (HWND g = GetWindow(c, GW_CHILD); g; g = GetWindow(g, GW_HWNDNEXT)) {
      GetClassNameW(g, cls, 100);
      printf("  grandchild %ls\n", cls);
    }
  }
  test::PumpUntil([] { return false; }, std::chrono::milliseconds(300));
  ASSERT_TRUE(browser.Navigate(L"http://example.com/"));
  ASSERT_TRUE(test::PumpUntil([&] { return completes == 2; }));
  ASSERT_TRUE(browser.Navigate(L"Z:\\nonexistent\\x"));
  ASSERT_TRUE(test::PumpUntil([&] { return completes == 3; }));
  UniquePidl desk = SpecialFolderPidl(0);
  ASSERT_TRUE(browser.Navigate2(
      std::vector<BYTE>(reinterpret_cast<BYTE*>(desk.get()), reinterpret_cast<BYTE*>(desk.get()) + 2)));
  ASSERT_TRUE(test::PumpUntil([&] { return completes == 4; }));
  printf("name '%ls' url '%ls' view %p\n", browser.LocationName().c_str(), browser.LocationURL().c_str(),
         (void*)browser.ViewHwnd());
  UniquePidl drives = SpecialFolderPidl(CSIDL_DRIVES);
  ASSERT_TRUE(browser.Navigate2(
      std::vector<BYTE>(reinterpret_cast<BYTE*>(drives.get()),
                        reinterpret_cast<BYTE*>(drives.get()) + GetPidlSize(drives.get()))));
  ASSERT_TRUE(test::PumpUntil([&] { return completes == 5; }));
  printf("name '%ls' url '%ls' view %p\n", browser.LocationName().c_str(), browser.LocationURL().c_str(),
         (void*)browser.ViewHwnd());
}

}  // namespace
}  // namespace drafthold
