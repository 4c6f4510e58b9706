// Opening and dragging drawings through the environment seam, and selecting a
// thumbnail by a shell item's text.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "main_window_fixture.h"
#include "shell_support/message_loop.h"

namespace drafthold::test {
namespace {

class LaunchTest : public MainWindowTest {
 protected:
  explicit LaunchTest(bool singleClick = false) : MainWindowTest(singleClick) {
    for (const wchar_t* name : {L"a.dwg", L"b.dwg", L"c.dwg"}) first_.CopyTestData(kVersion27, name);
    second_.CopyTestData(kVersion32, L"x.dwg");
    second_.CopyTestData(kVersion32, L"y.dwg");
    NavigateTo(0, first_.path());
    NavigateTo(1, second_.path());
  }

  std::vector<std::wstring> LaunchedFiles() {
    std::vector<std::wstring> files;
    for (const auto& launch : environment_.launches) files.push_back(launch.file);
    return files;
  }

  // The list view gets the mouse messages through its queue, as it does from
  // the system; the launch runs from the queue too.
  void Post(int view, std::initializer_list<UINT> messages, LPARAM point) {
    for (UINT message : messages)
      PostMessageW(list(view), message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, point);
    ProcessPendingMessages();
  }
  void Click(int view, int item) { Post(view, {WM_LBUTTONDOWN, WM_LBUTTONUP}, ItemPoint(view, item)); }
  // The second half of a double click only, which leaves a selection of
  // several items as it is.
  void DoubleClick(int view, int item) {
    Post(view, {WM_LBUTTONDBLCLK, WM_LBUTTONUP}, ItemPoint(view, item));
  }
  // What the system sends for a double click: down, up, double click, up.
  void SystemDoubleClick(int view, int item) {
    Post(view, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}, ItemPoint(view, item));
  }
  // Presses the button on an item and moves the pointer by (dx, dy) before
  // letting go: the list starts a drag of its selection.
  TempDir first_, second_;
};

class SingleClickLaunchTest : public LaunchTest {
 protected:
  SingleClickLaunchTest() : LaunchTest(true) {}
};

TEST_F(LaunchTest, DoubleClickOpensTheSelectedDrawingsInListOrder) {
  EXPECT_EQ(ListView_GetExtendedListViewStyle(list(0)) & LVS_EX_TRACKSELECT, 0u);
  SelectItems(0, {2, 0, 1});
  DoubleClick(0, 1);
  ASSERT_EQ(environment_.launches.size(), 3u);
  EXPECT_EQ(LaunchedFiles(),
            (std::vector<std::wstring>{first_ / L"a.dwg", first_ / L"b.dwg", first_ / L"c.dwg"}));
  for (const auto& launch : environment_.launches) {
    EXPECT_EQ(launch.owner, window_->Window());
    EXPECT_EQ(launch.verb, L"open");
    EXPECT_EQ(launch.parameters, L"");
    EXPECT_EQ(launch.directory, first_.path() + L"\\");
    EXPECT_EQ(launch.show, SW_SHOWNORMAL);
  }

  // In double-click mode a click only selects.
  environment_.launches.clear();
  Click(0, 2);
  EXPECT_TRUE(environment_.launches.empty());
}

TEST_F(LaunchTest, OtherViewsOpenInViewOnesFolder) {
  SelectItems(1, {1});
  DoubleClick(1, 1);
  ASSERT_EQ(environment_.launches.size(), 1u);
  EXPECT_EQ(environment_.launches[0].file, second_ / L"y.dwg");
  EXPECT_EQ(environment_.launches[0].directory, first_.path() + L"\\");
}

TEST_F(LaunchTest, OnlyADoubleClickOpensInDoubleClickMode) {
  Click(0, 1);
  EXPECT_TRUE(environment_.launches.empty());
  SystemDoubleClick(0, 1);
  EXPECT_EQ(LaunchedFiles(), std::vector<std::wstring>{first_ / L"b.dwg"});
}

TEST_F(SingleClickLaunchTest, ClickOpensAndADoubleClickOpensOnce) {
  EXPECT_NE(ListView_GetExtendedListViewStyle(list(1)) & LVS_EX_TRACKSELECT, 0u);
  SelectItems(0, {0, 1, 2});
  Click(1, 0);
  // View 2's selection, whatever is selected in view 1.
  EXPECT_EQ(LaunchedFiles(), std::vector<std::wstring>{second_ / L"x.dwg"});

  // A drafter's double click out of habit opens the drawing once, not once
  // for each click.
  environment_.launches.clear();
  SystemDoubleClick(1, 1);
  EXPECT_EQ(LaunchedFiles(), std::vector<std::wstring>{second_ / L"y.dwg"});
}

TEST_F(LaunchTest, DragCarriesTheSelectedFullPathsInListOrder) {
  SelectItems(0, {2, 0});
  Drag(0, 0, 40, 40);

  ASSERT_EQ(environment_.drags.size(), 1u);
  EXPECT_EQ(environment_.drags[0].files, (std::vector<std::wstring>{first_ / L"a.dwg", first_ / L"c.dwg"}));
  EXPECT_EQ(environment_.drags[0].allowedEffects, static_cast<DWORD>(DROPEFFECT_COPY | DROPEFFECT_SCROLL));
  EXPECT_TRUE(environment_.messages.empty());
  EXPECT_TRUE(environment_.launches.empty());
}

// Whether `upper` lies above `lower` in the z-order of top-level windows.
bool IsAbove(HWND upper, HWND lower) {
  for (HWND above = GetWindow(lower, GW_HWNDPREV); above != nullptr; above = GetWindow(above, GW_HWNDPREV)) {
    if (above == upper) return true;
  }
  return false;
}

TEST_F(LaunchTest, LaunchAndDragLeaveTheWindowAtTheBottomInPlace) {
  UniqueHwnd other = MakeHiddenWindow();
  HWND main = window_->Window();
  struct Case {
    const char* name;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"launch", [&] { SystemDoubleClick(0, 1); }},
      {"drag", [&] { Drag(0, 1, 40, 40); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetWindowPos(main, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ASSERT_TRUE(IsAbove(main, other.get()));
    RECT before = {}, after = {};
    GetWindowRect(main, &before);
    c.act();
    EXPECT_TRUE(IsAbove(other.get(), main));
    EXPECT_EQ(GetWindow(main, GW_HWNDNEXT), nullptr);
    GetWindowRect(main, &after);
    EXPECT_TRUE(EqualRect(&before, &after));
    EXPECT_TRUE(IsWindowVisible(main));
  }
  EXPECT_EQ(environment_.launches.size(), 1u);
  EXPECT_EQ(environment_.drags.size(), 1u);
}

TEST_F(LaunchTest, DragThatCannotStartSaysSo) {
  environment_.dragResult = E_OUTOFMEMORY;
  SelectItems(1, {0});
  Drag(1, 0, 40, 0);

  ASSERT_EQ(environment_.messages.size(), 1u);
  EXPECT_EQ(environment_.messages[0].text, L"Unable to initiate drag.");
  EXPECT_EQ(environment_.messages[0].caption, L"Drafthold");
  EXPECT_EQ(environment_.messages[0].type & MB_TYPEMASK, static_cast<UINT>(MB_OK));
}

TEST_F(LaunchTest, ShowDwgThumbnailComparesKeysExactlyInTheShownTabOnly) {
  // Views 2 and 3 show the same folder; tab 2 (view 2) is shown.
  NavigateTo(2, second_.path());
  ClickTab(1);
  struct Case {
    const wchar_t* text;
    std::vector<int> selected;
  };
  const Case cases[] = {
      {L"y.dwg", {1}}, {L"Y.DWG", {}},  // differs in letter case only
      {L"y", {}},                       // a shell view that hides extensions
      {L"", {}},       {L"b.dwg", {}},  // view 1's drawing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
    for (int v = 0; v < 3; ++v) SelectItems(v, {});
    window_->ShowDwgThumbnail(c.text);
    EXPECT_EQ(SelectedItems(1), c.selected);
    EXPECT_TRUE(SelectedItems(0).empty());
    EXPECT_TRUE(SelectedItems(2).empty());
  }
}

TEST_F(LaunchTest, ShowDwgThumbnailScrollsTheItemIntoView) {
  // More drawings than the list shows at once.
  TempDir folder;
  for (int i = 10; i < 22; ++i) folder.CopyTestData(kVersion9, L"d" + std::to_wstring(i) + L".dwg");
  NavigateTo(0, folder.path());
  const int count = ListView_GetItemCount(list(0));
  ASSERT_EQ(count, 12);
  auto inView = [&](int item) {
    RECT client = {}, bounds = {}, common = {};
    GetClientRect(list(0), &client);
    ListView_GetItemRect(list(0), item, &bounds, LVIR_BOUNDS);
    return IntersectRect(&common, &client, &bounds) && EqualRect(&common, &bounds);
  };
  const int last = count - 1;
  ASSERT_FALSE(inView(last));
  const std::wstring key = window_->ItemKey(0, last);
  window_->ShowDwgThumbnail(key.substr(key.find_last_of(L'\\') + 1));
  EXPECT_TRUE(inView(last));
  EXPECT_EQ(SelectedItems(0), std::vector<int>{last});
}

TEST_F(LaunchTest, ADrawingNamedLikeADeviceOpensByItsNonDevicePathAndSaysWhyWhenItCannot) {
  TempDir folder;
  // Created through the \\?\ form, the only one that names these files.
  auto literal = [&](const std::wstring& name) { return L"\\\\?\\" + (folder / name); };
  for (const wchar_t* name : {L"COM1.dwg", L"plan.dwg"})
    ASSERT_TRUE(CopyFileW(TestDataPath(kVersion27).c_str(), literal(name).c_str(), FALSE));
  NavigateTo(0, folder.path());
  ASSERT_EQ(ListView_GetItemCount(list(0)), 2);
  SelectItems(0, {0, 1});

  auto launchedSorted = [&] {
    std::vector<std::wstring> files = LaunchedFiles();
    std::sort(files.begin(), files.end());
    return files;
  };
  std::vector<std::wstring> expected = {literal(L"COM1.dwg"), folder / L"plan.dwg"};
  std::sort(expected.begin(), expected.end());
  DoubleClick(0, 0);
  EXPECT_EQ(launchedSorted(), expected);
  EXPECT_TRUE(environment_.messages.empty());

  // Every launch fails: only the device-named drawing's failure is told.
  environment_.launches.clear();
  environment_.launchResult = SE_ERR_NOASSOC;
  DoubleClick(0, 0);
  EXPECT_EQ(launchedSorted(), expected);
  ASSERT_EQ(environment_.messages.size(), 1u);
  EXPECT_NE(environment_.messages[0].text.find(L"\"COM1.dwg\""), std::wstring::npos);
  EXPECT_NE(environment_.messages[0].text.find(L"device"), std::wstring::npos);
  EXPECT_EQ(environment_.messages[0].caption, L"Drafthold");
  EXPECT_EQ(environment_.messages[0].owner, window_->Window());

  for (const wchar_t* name : {L"COM1.dwg", L"plan.dwg"}) DeleteFileW(literal(name).c_str());
}

TEST_F(LaunchTest, NamesOutsideTheAnsiCodePageAreListedOpenedAndDragged) {
  TempDir folder;
  const std::wstring name = L"\u043f\u043b\u0430\u043d \u56f3\u9762 \u0158.dwg";  // план 図面 Ř.dwg
  folder.CopyTestData(kVersion27, name);
  NavigateTo(0, folder.path());
  EXPECT_EQ(Items(0), (std::vector<ListedItem>{{folder / name, name + L"- Drawing 1", 2}}));
  EXPECT_EQ(pictures_->asked.back(), folder / name);

  SelectItems(0, {0});
  DoubleClick(0, 0);
  ASSERT_EQ(environment_.launches.size(), 1u);
  EXPECT_EQ(environment_.launches[0].file, folder / name);
  EXPECT_NE(GetFileAttributesW(environment_.launches[0].file.c_str()), INVALID_FILE_ATTRIBUTES);

  Drag(0, 0, 40, 40);
  ASSERT_EQ(environment_.drags.size(), 1u);
  EXPECT_EQ(environment_.drags[0].files, std::vector<std::wstring>{folder / name});
}

}  // namespace
}  // namespace drafthold::test
