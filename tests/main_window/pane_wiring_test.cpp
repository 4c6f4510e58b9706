// The main window with its panes: reports that come while the panes are being
// made, and the whole window with its three real explorer panes.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "explorer_pane/explorer_view_control.h"
#include "main_window_fixture.h"
#include "settings/settings_store.h"

namespace drafthold::test {
namespace {

struct EarlyFolders {
  TempDir a, b;
};

// Each pane reports as soon as it exists, before the window has it; pane 1
// reports again while pane 2 is being made.
class EarlyReportTest : public EarlyFolders, public MainWindowTest {
 protected:
  EarlyReportTest()
      : MainWindowTest(false, [this](int view, TestPane& pane) {
          if (view == 0) {
            a.CopyTestData(kVersion27, L"first.dwg");
            pane.Navigate(L"Old", b.path());
          } else if (view == 1) {
            this->pane(0).Navigate(L"Project A", a.path());
            pane.Navigate(L"Project B", b.path());
          }
        }) {}
};

TEST_F(EarlyReportTest, ReportsWhileThePanesAreMadeReachTheWindowOnceEveryViewExists) {
  EXPECT_FALSE(window_->FirstNavigationPending());
  EXPECT_EQ(window_->FolderPath(0), a.path() + L"\\") << "pane 1's last report";
  EXPECT_EQ(window_->FolderPath(1), b.path() + L"\\");
  EXPECT_EQ(window_->ViewCaption(0), L"Project A");
  EXPECT_EQ(Items(0).size(), 1u);
  EXPECT_EQ(pane(1).refreshes, 1);
  EXPECT_EQ(pane(2).refreshes, 1);
  EXPECT_TRUE(Shown(pane(0).Window()));
  EXPECT_FALSE(Shown(pane(1).Window()));
  // Every pane can reach the window's thumbnail selection.
  for (int v = 0; v < MainWindow::kViewCount; ++v) EXPECT_TRUE(pane(v).Host().showDwgThumbnail);
}

// Every pane reports the same folder while it is made, as the three panes
// of a new window all show the desktop, and again when it is refreshed.
class StartUpTest : public EarlyFolders, public MainWindowTest {
 protected:
  StartUpTest()
      : MainWindowTest(false, [this](int, TestPane& pane) {
          a.CopyTestData(kVersion27, L"one.dwg");
          a.CopyTestData(kVersion32, L"two.dwg");
          pane.Navigate(L"Desktop", a.path());
          pane.onRefresh = [this, &pane] { pane.Navigate(L"Desktop", a.path()); };
        }) {}
};

TEST_F(StartUpTest, NothingIsReadBeforeTheWindowIsShownAndEachViewIsScannedOnce) {
  EXPECT_EQ(readsInCreate_, 0u) << "Create reads no drawing";
  EXPECT_EQ(pane(1).refreshes, 1);
  EXPECT_EQ(pane(2).refreshes, 1);
  for (int v = 0; v < MainWindow::kViewCount; ++v) {
    SCOPED_TRACE(v);
    EXPECT_EQ(pane(v).viewWrites, 1) << "one scan sets the pane's list mode once";
    EXPECT_EQ(Items(v).size(), 2u);
  }
  EXPECT_EQ(pictures_->asked.size(), 2u) << "each drawing read once for all three views";
}

// The program's window, real panes and all, over a folder of real drawings.
TEST(MainWindowWithPanes, ListsTheDrawingsOfAFolderChosenInViewOnesTree) {
  FakeEnvironment environment;
  ScopedEnvironment scoped{environment};
  LastNavigatedUrl().clear();
  TempDir project;
  for (const wchar_t* drawing : {kVersion27, kVersion32, kVersion9}) project.CopyTestData(drawing);
  const std::wstring name = project.path().substr(project.path().find_last_of(L'\\') + 1);

  MainWindowOptions options;
  auto pictures = std::make_shared<RecordingPictures>();
  options.pictures = pictures;
  MainWindow window(std::move(options));
  ASSERT_TRUE(window.Create());
  auto& pane = dynamic_cast<ExplorerViewControl&>(window.Pane(0));
  ASSERT_TRUE(PumpUntil([&] { return !window.FirstNavigationPending(); }));
  for (int v = 0; v < MainWindow::kViewCount; ++v) {
    auto& each = dynamic_cast<ExplorerViewControl&>(window.Pane(v));
    EXPECT_NE(each.ShellEmbeddingWnd(), nullptr);
    EXPECT_EQ(each.SplitPercent(), 45);
    EXPECT_EQ(each.StoredView(), 3);
  }

  ASSERT_TRUE(pane.FolderTree().SetSelectedFolder(project.path()));
  HWND list = window.ThumbnailList(0);
  ASSERT_TRUE(PumpUntil(
      [&] { return window.FolderPath(0) == project.path() + L"\\" && ListView_GetItemCount(list) == 3; }));
  ASSERT_TRUE(PumpUntil([&] { return !pane.Navigating(); }));
  EXPECT_EQ(pane.Browser().LocationURL(), project.path());
  EXPECT_EQ(window.ViewCaption(0), name);
  std::vector<std::wstring> keys;
  for (int i = 0; i < 3; ++i) keys.push_back(window.ItemKey(0, i));
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys,
            (std::vector<std::wstring>{project / L"r11_LINE1.DWG", project / L"r2013_dimtad-dimjust.dwg",
                                       project / L"r2018_geoloc.dwg"}));
  wchar_t status[256] = {};
  GetWindowTextW(window.StatusLabel(0), status, 256);
  EXPECT_EQ(std::wstring(status), StatusText(3, 1));

  // Switching tabs rescans no view whose folder stayed the same.
  const size_t previews = pictures->asked.size();
  for (int tab : {1, 2, 0}) {
    RECT rect = {};
    TabCtrl_GetItemRect(window.TabControl(), tab, &rect);
    const LPARAM point = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    SendMessageW(window.TabControl(), WM_LBUTTONDOWN, MK_LBUTTON, point);
    SendMessageW(window.TabControl(), WM_LBUTTONUP, 0, point);
    PumpMessages();
    EXPECT_FALSE(window.FolderPath(tab).empty());
  }
  EXPECT_EQ(pictures->asked.size(), previews) << testing::PrintToString(pictures->asked);
  EXPECT_EQ(ListView_GetItemCount(list), 3);
}

// A start with a folder for every view, as `drafthold.exe p1 p2 p3` makes
// it, over a new settings key: the three views' start navigations meet view
// 1's first report and the refresh of views 2 and 3 that it brings, in an
// order that varies from run to run.
TEST(MainWindowWithPanes, EveryViewOpensItsStartFolderAndTheNextRunFindsIt) {
  FakeEnvironment environment;
  ScopedEnvironment scoped{environment};
  TempDir p1, p2, p3;
  const std::vector<std::wstring> paths = {p1.path(), p2.path(), p3.path()};
  auto store = std::make_shared<settings::SettingsStore>(L"Software\\Drafthold-test-start-" +
                                                         std::to_wstring(GetCurrentProcessId()));
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE(run);
    RegDeleteTreeW(HKEY_CURRENT_USER, store->KeyPath().c_str());
    LastNavigatedUrl().clear();
    MainWindowOptions options;
    options.settings = store;
    options.startPaths = paths;
    auto window = std::make_unique<MainWindow>(std::move(options));
    ASSERT_TRUE(window->Create());
    const auto settled = [&] {
      if (window->FirstNavigationPending()) return false;
      for (int v = 0; v < MainWindow::kViewCount; ++v) {
        auto& pane = dynamic_cast<ExplorerViewControl&>(window->Pane(v));
        if (window->WaitsForFolder(v) || pane.Navigating() || window->FolderPath(v) != paths[v] + L"\\")
          return false;
      }
      return true;
    };
    EXPECT_TRUE(PumpUntil(settled));
    PumpMessages();
    for (int v = 0; v < MainWindow::kViewCount; ++v) {
      EXPECT_EQ(window->FolderPath(v), paths[v] + L"\\") << v;
      EXPECT_EQ(window->Pane(v).Location(), paths[v]) << v;
    }
    // The caption names the shown view's folder.
    wchar_t caption[MAX_PATH] = {};
    GetWindowTextW(window->Window(), caption, MAX_PATH);
    EXPECT_EQ(caption, window->ViewCaption(0));
    EXPECT_EQ(window->ViewCaption(0), p1.path().substr(p1.path().find_last_of(L'\\') + 1));
    window.reset();
    PumpMessages();
    const settings::Settings saved = store->Load();
    for (int v = 0; v < MainWindow::kViewCount; ++v) EXPECT_EQ(saved.views[v].folder, paths[v]) << v;
  }
  RegDeleteTreeW(HKEY_CURRENT_USER, store->KeyPath().c_str());
}

}  // namespace
}  // namespace drafthold::test
