// The program's window with its real panes: clicks in a pane's folder view
// select the drawings' thumbnails, and opening a folder there navigates the
// pane, whose tree and the view's thumbnails follow.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "explorer_pane/explorer_view_control.h"
#include "explorer_pane/shell_view_calls.h"
#include "main_window_fixture.h"

namespace drafthold::test {
namespace {

// Builds a project folder with two drawings, one with a name outside the ANSI code page, and a
// subfolder holding a third, then opens the real main window and drives pane 0's folder tree to
// the project. Each click is made by posting the button-up and then sending the button-down, so
// the release is already queued while the down handler runs. Every clicked drawing must then be
// among view 0's selected thumbnails. A double click on the subfolder navigates the pane, and the
// test checks tree, browser, keys and caption. ItemOf scans rows by text and gives -1 when none
// matches.
int ItemOf(HWND list, const std::wstring& text) {
  const int count = ListView_GetItemCount(list);
  for (int i = 0; i < count; ++i) {
    if (GetListItemText(list, i) == text) return i;
  }
  return -1;
}

// The keys of the thumbnails selected in a view.
std::vector<std::wstring> SelectedKeys(const MainWindow& window, int view) {
  std::vector<std::wstring> keys;
  HWND list = window.ThumbnailList(view);
  for (int i = ListView_GetNextItem(list, -1, LVNI_SELECTED); i >= 0;
       i = ListView_GetNextItem(list, i, LVNI_SELECTED))
    keys.push_back(window.ItemKey(view, i));
  return keys;
}

TEST(MainWindowFolderView, ClicksSelectThumbnailsAndOpeningAFolderNavigatesThePane) {
  FakeEnvironment environment;  // double-click mode
  ScopedEnvironment scoped{environment};
  LastNavigatedUrl().clear();
  TempDir project;
  const std::wstring nonAnsi = L"\u043f\u043b\u0430\u043d \u56f3\u9762.dwg";  // план 図面
  project.CopyTestData(kVersion27, L"site.dwg");
  project.CopyTestData(kVersion32, nonAnsi);
  const std::wstring sub = project.MakeDir(L"sub");
  // The subfolder is a plain path string, not a TempDir, so its drawing is copied with CopyFileW.
  CopyFileW(TestDataPath(kVersion15).c_str(), (sub + L"\\inner.dwg").c_str(), FALSE);

  MainWindowOptions options;
  options.pictures = std::make_shared<RecordingPictures>();
  MainWindow window(std::move(options));
  ASSERT_TRUE(window.Create());
  ASSERT_TRUE(PumpUntil([&] { return !window.FirstNavigationPending(); }));
  auto& pane = dynamic_cast<ExplorerViewControl&>(window.Pane(0));
  ASSERT_TRUE(pane.FolderTree().SetSelectedFolder(project.path()));
  // FolderPath ends in a backslash, and a count of two means only the drawings are thumbnails, not
  // the subfolder.
  ASSERT_TRUE(PumpUntil([&] {
    return window.FolderPath(0) == project.path() + L"\\" &&
           ListView_GetItemCount(window.ThumbnailList(0)) == 2 && !pane.Navigating();
  }));

  // Clicks go to the shell pane's own list, while selection is read back from the window's
  // thumbnail list for view 0.
  HWND list = pane.ListViewWnd();
  for (const std::wstring& name : {std::wstring(L"site.dwg"), nonAnsi}) {
    SCOPED_TRACE(testing::PrintToString(name));
    const LPARAM point = PointAtListItem(list, ItemOf(list, name));
    ASSERT_NE(point, 0);
    PostMessageW(list, WM_LBUTTONUP, 0, point);
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, point);
    PumpMessages();
    const std::vector<std::wstring> selected = SelectedKeys(window, 0);
    EXPECT_NE(std::find(selected.begin(), selected.end(), project / name), selected.end())
        << testing::PrintToString(selected);
  }

  const LPARAM point = PointAtListItem(list, ItemOf(list, L"sub"));
  ASSERT_NE(point, 0);
  PostMessageW(list, WM_LBUTTONUP, 0, point);
  SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, point);
  // One thumbnail is left after the navigation: inner.dwg.
  ASSERT_TRUE(PumpUntil([&] {
    return window.FolderPath(0) == sub + L"\\" && ListView_GetItemCount(window.ThumbnailList(0)) == 1 &&
           !pane.Navigating();
  }));
  EXPECT_EQ(pane.SelectedFolder(), sub);
  EXPECT_EQ(pane.Browser().LocationURL(), sub);
  EXPECT_EQ(window.ItemKey(0, 0), sub + L"\\inner.dwg");
  EXPECT_EQ(window.ViewCaption(0), L"sub");
}

}  // namespace
}  // namespace drafthold::test
