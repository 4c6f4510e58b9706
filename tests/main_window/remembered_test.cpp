// What the window remembers between runs, and the command line's paths, with
// the settings on a scratch registry key and test panes that record where
// the window sends them.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "main_window_fixture.h"
#include "settings/settings_store.h"

namespace drafthold::test {
namespace {

using settings::Settings;
using settings::SettingsStore;

class RememberedTest : public MainWindowTest {
 protected:
  ~RememberedTest() override {
    window_.reset();
    PumpMessages();
    RegDeleteTreeW(HKEY_CURRENT_USER, store_->KeyPath().c_str());
  }
  // A new run of the program over the scratch key.
  void Run(const Tweak& tweak = {}) {
    MakeWindow([&](MainWindowOptions& options) {
      options.settings = store_;
      if (tweak) tweak(options);
    });
  }
  bool AllAnswered() {
    for (int v = 0; v < 3; ++v) {
      if (window_->WaitsForFolder(v)) return false;
    }
    return true;
  }
  std::wstring BoxText(int view) {
    wchar_t text[256] = {};
    GetWindowTextW(window_->NameFilterBox(view), text, 256);
    return text;
  }
  bool Ticked(int view, DrawingKind kind) {
    return SendMessageW(window_->FilterBox(view, kind), BM_GETCHECK, 0, 0) == BST_CHECKED;
  }

  std::shared_ptr<SettingsStore> store_ =
      std::make_shared<SettingsStore>(L"Software\\Drafthold-test-" + std::to_wstring(GetCurrentProcessId()));
};

TEST_F(RememberedTest, ANewRunShowsWhatTheLastOneLeft) {
  TempDir a, b, c;
  a.CopyTestData(kVersion27, L"a.dwg");
  b.CopyTestData(kVersion32, L"b.dwg");
  Settings left;
  left.shownTab = 2;
  left.autoRefresh = true;
  left.views[0].folder = a.path();
  left.views[1] = {b.path(), {false, true, true}, L"plan", 30, 0.3, 2};
  left.views[2].folder = c.path();
  ASSERT_TRUE(store_->Save(left));

  Run();
  ASSERT_TRUE(PumpUntil([&] { return AllAnswered(); }));
  PumpMessages();
  for (int v = 0; v < 3; ++v) {
    SCOPED_TRACE(v);
    EXPECT_EQ(pane(v).navigations, std::vector<std::wstring>{left.views[v].folder});
    EXPECT_EQ(window_->FolderPath(v), left.views[v].folder + L"\\");
  }
  EXPECT_EQ(TabCtrl_GetCurSel(window_->TabControl()), 2);
  EXPECT_TRUE(Shown(list(2)));
  EXPECT_FALSE(Shown(list(0)));
  EXPECT_TRUE(window_->AutoRefreshOn());
  EXPECT_EQ(pane(1).SplitPercent(), 30);
  EXPECT_EQ(pane(0).SplitPercent(), 45);
  EXPECT_FALSE(Ticked(1, DrawingKind::kDrawing));
  EXPECT_TRUE(Ticked(1, DrawingKind::kBackup));
  EXPECT_TRUE(Ticked(0, DrawingKind::kDrawing));
  EXPECT_EQ(BoxText(1), L"plan");
  EXPECT_EQ(Items(0).size(), 1u);
  EXPECT_EQ(Items(1).size(), 0u);  // b.dwg is neither ticked nor named like "plan"
  EXPECT_EQ(window_->Remembered().views[1].thumbnailStep, 2);

  // What the user changes is what the next run finds.
  ClickBox(0, DrawingKind::kAutosave);
  SetWindowTextW(window_->NameFilterBox(0), L"a");
  ClickTab(1);
  NavigateTo(2, b.path());
  window_.reset();
  const Settings next = store_->Load();
  EXPECT_EQ(next.shownTab, 1);
  EXPECT_EQ(next.views[0].filters, (std::array<bool, 3>{true, false, true}));
  EXPECT_EQ(next.views[0].nameFilter, L"a");
  EXPECT_EQ(next.views[1].folder, b.path());
  EXPECT_EQ(next.views[1].paneShare, 0.3);
  EXPECT_EQ(next.views[1].splitPercent, 30);
  EXPECT_EQ(next.views[1].thumbnailStep, 2);
  EXPECT_EQ(next.views[2].folder, b.path());
  EXPECT_TRUE(next.normal);
}

TEST_F(RememberedTest, APlaceLargerThanTheScreenIsShrunkOntoIt) {
  Settings left;
  left.normal = settings::Rect{-300, -200, 2600, 2100};  // remembered on a larger screen
  ASSERT_TRUE(store_->Save(left));
  Run();
  ExpectOnItsWorkArea(window_->Window());
}

TEST_F(RememberedTest, AFolderThatWentOpensItsNearestParentAndSaysSo) {
  TempDir a;
  a.CopyTestData(kVersion27, L"a.dwg");
  Settings left;
  left.views[0].folder = a / L"gone\\deeper";
  ASSERT_TRUE(store_->Save(left));

  Run();
  ASSERT_TRUE(PumpUntil([&] { return !pane(0).navigations.empty() && !Items(0).empty(); }));
  EXPECT_EQ(pane(0).navigations, std::vector<std::wstring>{a.path()});
  EXPECT_EQ(Status(0), L"Folder not found: " + left.views[0].folder + L" \u2014 showing " + a.path() +
                           L". 1 drawing found.");
  // Until the user goes elsewhere.
  TempDir b;
  NavigateTo(0, b.path());
  EXPECT_EQ(Status(0), L"");
}

TEST_F(RememberedTest, AFolderThatDoesNotAnswerHoldsNeitherTheWindowNorTheView) {
  TempDir a;
  a.CopyTestData(kVersion27, L"a.dwg");
  Settings left;
  left.views[0].folder = a.path();
  ASSERT_TRUE(store_->Save(left));
  // The server answers when the test lets it; on every way out of the test.
  std::shared_ptr<void> answer(CreateEventW(nullptr, TRUE, FALSE, nullptr), [](HANDLE event) {
    SetEvent(event);
    CloseHandle(event);
  });
  struct Release {
    HANDLE event;
    ~Release() { SetEvent(event); }
  } release{answer.get()};

  Run([&](MainWindowOptions& options) {
    options.folderPatienceMs = 10;
    options.folderCheck = [answer](const std::wstring& path) -> std::optional<bool> {
      WaitForSingleObject(answer.get(), INFINITE);
      return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    };
  });
  // Create has returned: the window is there, and says what it waits for.
  ASSERT_TRUE(PumpUntil([&] { return Status(0) == L"Waiting for " + a.path() + L" to answer\u2026"; }));
  EXPECT_TRUE(pane(0).navigations.empty());
  SetEvent(answer.get());
  ASSERT_TRUE(PumpUntil([&] { return !Items(0).empty(); }));
  EXPECT_EQ(pane(0).navigations, std::vector<std::wstring>{a.path()});
  EXPECT_EQ(Status(0), L"1 drawing found.");
}

TEST_F(RememberedTest, AFolderThatCannotBeReachedIsKeptAndWaitedForUntilTheUserGoesElsewhere) {
  TempDir a, desktop;
  a.CopyTestData(kVersion27, L"a.dwg");
  const std::wstring away = L"\\\\server\\share\\Job 12";
  Settings left;
  left.views[2].folder = away;
  ASSERT_TRUE(store_->Save(left));
  // The server comes back when the test says so; until then not even its
  // share answers.
  auto back = std::make_shared<std::atomic<bool>>(false);
  const auto run = [&] {
    Run([&](MainWindowOptions& options) {
      options.folderRetryMs = 10;
      options.folderCheck = [back](const std::wstring& path) -> std::optional<bool> {
        if (path.rfind(L"\\\\server\\", 0) == 0) return *back ? std::optional<bool>(true) : std::nullopt;
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      };
    });
  };
  const std::wstring waiting = L"Waiting for " + away + L" to answer\u2026";

  run();
  ASSERT_TRUE(PumpUntil([&] { return window_->UnreachableFolder(2) == away && Status(2) == waiting; }));
  // The pane's own reports of where it starts change nothing.
  pane(2).Navigate(L"Desktop", desktop.path());
  pane(2).Navigate(L"Desktop", desktop.path());
  EXPECT_EQ(Status(2), waiting);
  EXPECT_TRUE(pane(2).navigations.empty());
  window_->SaveSettings();
  EXPECT_EQ(store_->Load().views[2].folder, away) << "kept for the next run";

  // The server answers: the view goes there.
  *back = true;
  ASSERT_TRUE(PumpUntil([&] { return pane(2).navigations == std::vector<std::wstring>{away}; }));
  EXPECT_EQ(window_->UnreachableFolder(2), L"");
  EXPECT_EQ(Status(2), L"");

  // Away again at the next run, and the user chooses another folder: that
  // one is kept, and the server's return moves the view no more.
  *back = false;
  run();
  ASSERT_TRUE(PumpUntil([&] { return window_->UnreachableFolder(2) == away; }));
  pane(2).Navigate(L"Desktop", desktop.path());
  NavigateTo(2, a.path());
  EXPECT_EQ(window_->UnreachableFolder(2), L"");
  EXPECT_EQ(Status(2), L"1 drawing found.");
  *back = true;
  window_->SaveSettings();
  EXPECT_EQ(store_->Load().views[2].folder, a.path());
  PumpMessages();
  EXPECT_TRUE(pane(2).navigations.empty());
}

TEST_F(RememberedTest, TheCommandLineOpensOverWhatWasRemembered) {
  TempDir a, b, remembered;
  for (int i = 0; i < 40; ++i) a.CopyTestData(kVersion9, L"d" + std::to_wstring(100 + i) + L".dwg");
  const std::wstring drawing = a.CopyTestData(kVersion27, L"z last.bak");
  Settings left;
  for (auto& view : left.views) view.folder = remembered.path();
  ASSERT_TRUE(store_->Save(left));
  const std::wstring missing = b / L"missing.dwg";
  const std::wstring notDrawing = b.WriteFile(L"notes.txt", "x");

  Run([&](MainWindowOptions& options) {
    options.startPaths = {b.path(), drawing, missing};
    options.startLeftOut = {notDrawing};
  });
  ASSERT_TRUE(PumpUntil([&] { return AllAnswered() && !SelectedItems(1).empty(); }));
  EXPECT_EQ(pane(0).navigations, std::vector<std::wstring>{b.path()});
  EXPECT_EQ(pane(1).navigations, std::vector<std::wstring>{a.path()});
  EXPECT_EQ(pane(2).navigations, std::vector<std::wstring>{remembered.path()});
  // The drawing, a backup, ticked its box, and is selected and in view.
  EXPECT_TRUE(Ticked(1, DrawingKind::kBackup));
  const std::vector<int> selected = SelectedItems(1);
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(window_->ItemKey(1, selected[0]), drawing);
  RECT item = {}, client = {};
  ListView_GetItemRect(list(1), selected[0], &item, LVIR_BOUNDS);
  GetClientRect(list(1), &client);
  EXPECT_TRUE(item.top >= client.top && item.bottom <= client.bottom);
  EXPECT_EQ(Status(0), L"Not found: " + missing + L". Only three paths open, one per view; left out: " +
                           notDrawing + L".");
}

}  // namespace
}  // namespace drafthold::test
