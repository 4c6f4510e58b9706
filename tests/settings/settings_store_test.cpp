// The registry store, on a scratch key of its own under HKEY_CURRENT_USER.
#include "settings/settings_store.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace drafthold::settings {
namespace {

// Each test works on a key of its own, and Put writes raw values so the test can see how the store
// reads values it did not write itself.
class SettingsStoreTest : public testing::Test {
 protected:
  // Deleting the whole tree after each test means the next test in this process starts with no
  // key, which the defaults test checks first.
  ~SettingsStoreTest() override { RegDeleteTreeW(HKEY_CURRENT_USER, store_.KeyPath().c_str()); }

  void Put(const wchar_t* subkey, const wchar_t* name, DWORD type, const void* data, DWORD size) {
    // A null subkey puts the value on the store's key itself, where the window-wide values sit;
    // view values go under View1 to View3.
    const std::wstring key = subkey ? store_.KeyPath() + L"\\" + subkey : store_.KeyPath();
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name, type, data, size), ERROR_SUCCESS);
  }

  // The process id in the key name keeps test runs that go at the same time from sharing a key.
  SettingsStore store_{L"Software\\Drafthold-test-" + std::to_wstring(GetCurrentProcessId())};
};

TEST_F(SettingsStoreTest, WhatIsSavedIsLoaded) {
  Settings saved;
  // Negative coordinates, as on a monitor left of the primary one, must survive the round trip.
  saved.normal = Rect{-900, 10, -100, 610};
  saved.maximized = true;
  saved.shownTab = 1;
  saved.autoRefresh = true;
  saved.views[1] = {L"\\\\server\\share\\\u00C6ble", {false, true, true}, L"plan", 30, 0.625, -2};
  ASSERT_TRUE(store_.Save(saved));
  const Settings loaded = store_.Load();
  EXPECT_EQ(loaded.normal, saved.normal);
  EXPECT_TRUE(loaded.maximized);
  EXPECT_EQ(loaded.shownTab, 1);
  EXPECT_TRUE(loaded.autoRefresh);
  EXPECT_EQ(loaded.views[1].folder, saved.views[1].folder);
  EXPECT_EQ(loaded.views[1].filters, saved.views[1].filters);
  EXPECT_EQ(loaded.views[1].nameFilter, L"plan");
  EXPECT_EQ(loaded.views[1].splitPercent, 30);
  EXPECT_EQ(loaded.views[1].paneShare, 0.625);
  EXPECT_EQ(loaded.views[1].thumbnailStep, -2);
  // The subkeys are where a user looking with regedit finds them.
  DWORD filters = 0, size = sizeof filters;
  // views[1] is stored under View2, because the subkeys count from one while the array counts from
  // zero.
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, (store_.KeyPath() + L"\\View2").c_str(), L"Filters",
                         RRF_RT_REG_DWORD, nullptr, &filters, &size),
            ERROR_SUCCESS);
  // Filter i is bit i, so {false, true, true} gives 0 + 2 + 4 = 6.
  EXPECT_EQ(filters, 6u);
}

TEST_F(SettingsStoreTest, NoKeyAndValuesOfOtherTypesGiveDefaults) {
  EXPECT_EQ(store_.Load().shownTab, 0);  // the key does not exist yet

  const ULONGLONG qword = 1;
  const wchar_t multi[] = L"C:\\a\0C:\\b\0";
  const DWORD dword = 2;
  const BYTE bytes[] = {1, 2, 3};
  const wchar_t text[] = L"2";
  const wchar_t unterminated[] = {L'C', L':', L'\\', L'x'};
  // Every value below has a name the store reads but a type or size it does not accept. A QWORD of
  // 1 or a big-endian DWORD is refused even though the number would fit.
  Put(nullptr, L"Tab", REG_QWORD, &qword, sizeof qword);
  Put(nullptr, L"Maximized", REG_SZ, text, sizeof text);
  Put(nullptr, L"AutoRefresh", REG_BINARY, bytes, sizeof bytes);
  Put(nullptr, L"Placement", REG_DWORD, &dword, sizeof dword);
  // A multi-string is not taken for its first string, so the folder stays empty.
  Put(L"View1", L"Folder", REG_MULTI_SZ, multi, sizeof multi);
  Put(L"View1", L"Filters", REG_BINARY, bytes, sizeof bytes);
  Put(L"View1", L"SplitPercent", REG_DWORD_BIG_ENDIAN, &dword, sizeof dword);
  Put(L"View1", L"PaneShare", REG_DWORD, &dword, sizeof dword);
  Put(L"View2", L"NameFilter", REG_DWORD, &dword, sizeof dword);
  Put(L"View2", L"ThumbnailStep", REG_SZ, text, sizeof text);
  // A text written without its NUL reads whole.
  Put(L"View3", L"Folder", REG_SZ, unterminated, sizeof unterminated);
  // A DWORD written short is no DWORD.
  Put(L"View3", L"Filters", REG_DWORD, bytes, 2);

  const Settings loaded = store_.Load();
  const Settings defaults;
  EXPECT_EQ(loaded.shownTab, 0);
  EXPECT_FALSE(loaded.maximized);
  EXPECT_FALSE(loaded.autoRefresh);
  EXPECT_FALSE(loaded.normal);
  EXPECT_EQ(loaded.views[0].folder, L"");
  EXPECT_EQ(loaded.views[0].filters, defaults.views[0].filters);
  EXPECT_EQ(loaded.views[0].splitPercent, defaults.views[0].splitPercent);
  // The pane share's default is NaN, so it is checked with isnan rather than equality.
  EXPECT_TRUE(std::isnan(loaded.views[0].paneShare));
  EXPECT_EQ(loaded.views[1].nameFilter, L"");
  EXPECT_EQ(loaded.views[1].thumbnailStep, 0);
  // The text written without its NUL comes back as all four characters.
  EXPECT_EQ(loaded.views[2].folder, L"C:\\x");
  EXPECT_EQ(loaded.views[2].filters, defaults.views[2].filters);
}

TEST_F(SettingsStoreTest, ValuesLongerThanAnySettingAreNotRead) {
  // The longest setting is a folder of kMaxFolderLength characters; a value
  // claiming more is outside input that nothing should allocate for.
  const std::wstring longest(kMaxFolderLength, L'f');
  // 40000 characters is past kMaxFolderLength, so this folder must be dropped rather than read.
  const std::wstring longer(40000, L'g');
  // One mebibyte of sevens, far past the sixteen bytes a placement takes.
  const Bytes huge(1u << 20, 7);
  Put(L"View1", L"Folder", REG_SZ, longest.c_str(),
      static_cast<DWORD>((longest.size() + 1) * sizeof(wchar_t)));
  Put(L"View2", L"Folder", REG_SZ, longer.c_str(), static_cast<DWORD>((longer.size() + 1) * sizeof(wchar_t)));
  Put(nullptr, L"Placement", REG_BINARY, huge.data(), static_cast<DWORD>(huge.size()));

  // ReadValues gives the raw values by subkey-qualified name, so the limit shows in what is read
  // and not only in what Load makes of it.
  const Values values = ReadValues(store_.KeyPath());
  ASSERT_TRUE(values.count(L"View1\\Folder"));
  EXPECT_EQ(std::get<std::wstring>(values.at(L"View1\\Folder")), longest);
  EXPECT_FALSE(values.count(L"View2\\Folder"));
  EXPECT_FALSE(values.count(L"Placement"));
  // The folder of exactly kMaxFolderLength characters is kept, so the limit includes its end.
  EXPECT_EQ(store_.Load().views[0].folder, longest);
}

}  // namespace
}  // namespace drafthold::settings
