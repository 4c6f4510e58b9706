#include "hosted/web_browser/web_browser.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "hosted/folder_tree/folder_tree.h"
#include "shell_support/shell_namespace.h"
#include "shell_support/subclass_registry.h"
#include "support/fake_environment.h"
#include "support/test_support.h"

namespace drafthold {
namespace {

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[128] = {};
  GetClassNameW(hwnd, name, 128);
  return name;
}

std::vector<BYTE> BytesOf(const ITEMIDLIST* pidl) {
  const auto* bytes = reinterpret_cast<const BYTE*>(pidl);
  return std::vector<BYTE>(bytes, bytes + GetPidlSize(pidl));
}

// Hooks "Shell Embedding" the way the explorer pane does and writes each
// child window it is told about into the same log as the browser's events.
class EmbeddingSpy : public SubclassOwner {
 public:
  explicit EmbeddingSpy(std::vector<std::wstring>& log) : log_(log) {}

  static LRESULT CALLBACK Hook(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) return PassOnDestroyAndUnsubclass(hwnd, message, wParam, lParam);
    if (message == WM_PARENTNOTIFY && LOWORD(wParam) == WM_CREATE) {
      if (std::shared_ptr<EmbeddingSpy> spy = GetSubclassOwnerAs<EmbeddingSpy>(hwnd)) {
        HWND child = reinterpret_cast<HWND>(lParam);
        spy->log_.push_back(L"created " + ClassOf(child));
        spy->children.push_back(child);
        // What the explorer pane's hook looks for at this very moment.
        spy->listViews.push_back(FindWindowExW(child, nullptr, L"SysListView32", nullptr));
      }
    }
    return CallPreviousWindowProc(hwnd, message, wParam, lParam);
  }

  std::vector<HWND> children;
  std::vector<HWND> listViews;  // the new child's list view when it was announced

 private:
  std::vector<std::wstring>& log_;
};

class WebBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(browser.Create(parent.get(), RECT{0, 0, 500, 400}));
    browser.BeforeNavigate2 = [this](const std::wstring& url) { log.push_back(L"before " + url); };
    browser.NavigateComplete2 = [this](const std::wstring& url) {
      log.push_back(L"complete " + url);
      ++completed;
    };
    browser.NavigateError = [this](const std::wstring& url) {
      log.push_back(L"error " + url);
      ++failed;
    };
    browser.CommandStateChange = [this](long command, bool enable) {
      if (command == WebBrowser::kCommandBack) back = enable;
      if (command == WebBrowser::kCommandForward) forward = enable;
      ++commandReports;
    };
    browser.StatusTextChange = [this](const std::wstring& text) { statusTexts.push_back(text); };
  }

  // Navigates and waits until the navigation has ended either way.
  bool Go(const std::wstring& url) {
    const int ends = completed + failed;
    return browser.Navigate(url) && test::PumpUntil([&] { return completed + failed > ends; });
  }
  bool WaitForCompletion(int count) {
    return test::PumpUntil([&] { return completed >= count; });
  }

  UniqueHwnd parent = test::MakeHiddenWindow();
  WebBrowser browser;
  std::vector<std::wstring> log;
  std::vector<std::wstring> statusTexts;
  int completed = 0, failed = 0, commandReports = 0;
  bool back = false, forward = false;
  test::TempDir dir;
};

TEST_F(WebBrowserTest, EachFolderGetsANewViewWindowUnderShellEmbedding) {
  EXPECT_EQ(GetParent(browser.hwnd()), parent.get());
  EXPECT_EQ(ClassOf(browser.hwnd()), L"Shell Embedding");
  EXPECT_EQ(browser.ReadyState(), 0);
  auto owner = std::make_shared<EmbeddingSpy>(log);
  EmbeddingSpy& spy = *owner;
  ASSERT_TRUE(SubclassWindow(browser.hwnd(), EmbeddingSpy::Hook, owner.get()));

  const std::wstring first = dir.MakeDir(L"First");
  const std::wstring second = dir.MakeDir(L"Second");
  ASSERT_TRUE(browser.Navigate(first));
  EXPECT_EQ(browser.ReadyState(), READYSTATE_LOADING);
  EXPECT_TRUE(log.empty());  // nothing happens before the message loop runs
  ASSERT_TRUE(WaitForCompletion(1));
  EXPECT_EQ(log, (std::vector<std::wstring>{L"before " + first, L"created SHELLDLL_DefView",
                                            L"complete " + first}));
  EXPECT_EQ(browser.ReadyState(), READYSTATE_COMPLETE);
  EXPECT_EQ(browser.LocationURL(), first);
  EXPECT_EQ(browser.LocationName(), L"First");
  ASSERT_EQ(spy.children.size(), 1u);
  HWND firstView = spy.children[0];
  EXPECT_EQ(browser.ViewHwnd(), firstView);
  EXPECT_EQ(GetParent(firstView), browser.hwnd());
  EXPECT_NE(spy.listViews[0], nullptr);
  EXPECT_EQ(FindWindowExW(firstView, nullptr, L"SysListView32", nullptr), spy.listViews[0]);
  EXPECT_FALSE(browser.InWebView());

  log.clear();
  ASSERT_TRUE(browser.Navigate(second));
  ASSERT_TRUE(WaitForCompletion(2));
  EXPECT_EQ(log, (std::vector<std::wstring>{L"before " + second, L"created SHELLDLL_DefView",
                                            L"complete " + second}));
  ASSERT_EQ(spy.children.size(), 2u);
  EXPECT_NE(spy.children[1], firstView);
  EXPECT_FALSE(IsWindow(firstView));  // the old view is gone
  EXPECT_EQ(browser.ViewHwnd(), spy.children[1]);
  UnsubclassWindow(browser.hwnd());
}

TEST_F(WebBrowserTest, TheViewWindowObeysTheViewModeCommands) {
  ASSERT_TRUE(Go(dir.path()));
  HWND list = FindWindowExW(browser.ViewHwnd(), nullptr, L"SysListView32", nullptr);
  ASSERT_NE(list, nullptr);
  const struct {
    WPARAM command;
    LONG_PTR mode;
  } modes[] = {{28713, LVS_ICON}, {28716, LVS_REPORT}, {28714, LVS_SMALLICON}, {28715, LVS_LIST}};
  for (const auto& mode : modes) {
    SendMessageW(browser.ViewHwnd(), WM_COMMAND, mode.command, 0);
    EXPECT_EQ(GetWindowLongPtrW(list, GWL_STYLE) & LVS_TYPEMASK, mode.mode) << mode.command;
  }
}

TEST_F(WebBrowserTest, HistoryGoesBackAndForwardAndReportsTheCommandStates) {
  EXPECT_FALSE(browser.GoBack());  // no history: nothing happens, nothing is reported
  EXPECT_FALSE(browser.GoForward());
  test::PumpMessages();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(commandReports, 0);

  const std::wstring a = dir.MakeDir(L"A"), b = dir.MakeDir(L"B"), c = dir.MakeDir(L"C"),
                     d = dir.MakeDir(L"D");
  ASSERT_TRUE(Go(a));
  EXPECT_FALSE(back);
  EXPECT_FALSE(forward);
  ASSERT_TRUE(Go(b));
  ASSERT_TRUE(Go(c));
  EXPECT_TRUE(back);
  EXPECT_FALSE(forward);

  const struct {
    bool backwards;
    std::wstring location;
    bool back, forward;
  } steps[] = {{true, b, true, true}, {true, a, false, true}, {false, b, true, true}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.location);
    const int before = completed;
    ASSERT_TRUE(step.backwards ? browser.GoBack() : browser.GoForward());
    ASSERT_TRUE(WaitForCompletion(before + 1));
    EXPECT_EQ(browser.LocationURL(), step.location);
    EXPECT_EQ(back, step.back);
    EXPECT_EQ(forward, step.forward);
  }
  // A new location drops what lay ahead; the same location again adds nothing.
  ASSERT_TRUE(Go(d));
  EXPECT_TRUE(back);
  EXPECT_FALSE(forward);
  ASSERT_TRUE(Go(d));
  ASSERT_TRUE(browser.GoBack());
  ASSERT_TRUE(WaitForCompletion(completed + 1));
  EXPECT_EQ(browser.LocationURL(), b);
}

TEST_F(WebBrowserTest, Navigate2TakesTheBytesOfAnItemIdList) {
  const std::wstring folder = dir.MakeDir(L"ById");
  UniquePidl pidl = ParseShellName(folder);
  ASSERT_TRUE(pidl);
  ASSERT_TRUE(browser.Navigate2(BytesOf(pidl.get())));
  ASSERT_TRUE(WaitForCompletion(1));
  EXPECT_EQ(browser.LocationURL(), folder);
  EXPECT_EQ(log.back(), L"complete " + folder);

  // Byte arrays that hold no whole list are refused without a navigation.
  std::vector<BYTE> bytes = BytesOf(pidl.get());
  const std::vector<BYTE> refused[] = {
      {},
      {0x00},
      std::vector<BYTE>(bytes.begin(), bytes.end() - 2),  // no terminator
      {0x01, 0x00, 0x00, 0x00},                           // an item shorter than its count
      {0x40, 0x00, 0x00, 0x00},                           // an item running past the end
  };
  for (const std::vector<BYTE>& list : refused) EXPECT_FALSE(browser.Navigate2(list)) << list.size();
  EXPECT_EQ(browser.ReadyState(), READYSTATE_COMPLETE);
}

TEST_F(WebBrowserTest, AWebAddressIsShownAsADocumentThatOffersToOpenIt) {
  test::FakeEnvironment environment;
  ScopedEnvironment installed(environment);
  auto spy = std::make_shared<EmbeddingSpy>(log);
  ASSERT_TRUE(SubclassWindow(browser.hwnd(), EmbeddingSpy::Hook, spy.get()));
  ASSERT_TRUE(Go(dir.path()));
  HWND folderView = browser.ViewHwnd();

  const std::wstring url = L"https://example.com/drawings/index.html";
  log.clear();
  ASSERT_TRUE(Go(url));
  EXPECT_EQ(log, (std::vector<std::wstring>{L"before " + url, L"created Shell DocObject View",
                                            L"complete " + url}));
  HWND document = FindWindowExW(browser.hwnd(), nullptr, L"Shell DocObject View", nullptr);
  ASSERT_NE(document, nullptr);
  EXPECT_TRUE(browser.InWebView());
  EXPECT_FALSE(IsWindow(folderView));
  EXPECT_EQ(browser.ViewHwnd(), nullptr);
  EXPECT_EQ(browser.LocationURL(), url);
  EXPECT_EQ(browser.LocationName(), url);

  HWND open = FindWindowExW(document, nullptr, L"BUTTON", nullptr);
  ASSERT_NE(open, nullptr);
  SendMessageW(open, BM_CLICK, 0, 0);
  ASSERT_EQ(environment.launches.size(), 1u);
  EXPECT_EQ(environment.launches[0].verb, L"open");
  EXPECT_EQ(environment.launches[0].file, url);

  // Back to a folder: the document goes, a folder view comes.
  ASSERT_TRUE(browser.GoBack());
  ASSERT_TRUE(WaitForCompletion(completed + 1));
  EXPECT_EQ(FindWindowExW(browser.hwnd(), nullptr, L"Shell DocObject View", nullptr), nullptr);
  EXPECT_FALSE(browser.InWebView());
  EXPECT_EQ(ClassOf(browser.ViewHwnd()), L"SHELLDLL_DefView");
  UnsubclassWindow(browser.hwnd());
}

TEST_F(WebBrowserTest, ALocationThatCannotBeShownLeavesTheViewAsItWas) {
  const std::wstring file = dir.WriteFile(L"plan.dwg", "AC1015");
  // Even a first navigation that fails ends the loading state.
  ASSERT_TRUE(Go(dir / L"missing"));
  EXPECT_EQ(browser.ReadyState(), READYSTATE_COMPLETE);
  EXPECT_EQ(browser.ViewHwnd(), nullptr);
  EXPECT_TRUE(browser.LocationURL().empty());
  failed = 0;
  ASSERT_TRUE(Go(dir.path()));
  HWND view = browser.ViewHwnd();
  const int commandsBefore = commandReports;
  EXPECT_FALSE(browser.Navigate(L""));
  for (const std::wstring& bad :
       {dir / L"missing", file, std::wstring(L"Q:\\no\\such\\drive"),
        std::wstring(L"::{00000000-0000-0000-0000-000000000000}"), std::wstring(L"not a location")}) {
    SCOPED_TRACE(bad);
    log.clear();
    statusTexts.clear();
    ASSERT_TRUE(Go(bad));
    EXPECT_EQ(log, (std::vector<std::wstring>{L"before " + bad, L"error " + bad}));
    EXPECT_FALSE(statusTexts.empty());  // the reason, for the status bar
    EXPECT_EQ(browser.ViewHwnd(), view);
    EXPECT_NE(GetWindowLongPtrW(view, GWL_STYLE) & WS_VISIBLE, 0);
    EXPECT_EQ(browser.LocationURL(), dir.path());
    EXPECT_EQ(browser.ReadyState(), READYSTATE_COMPLETE);
  }
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(commandReports, commandsBefore);
  EXPECT_FALSE(back);
}

TEST_F(WebBrowserTest, ANewerRequestReplacesOneNotStartedAndStopDropsIt) {
  const std::wstring a = dir.MakeDir(L"A"), b = dir.MakeDir(L"B");
  ASSERT_TRUE(browser.Navigate(a));
  ASSERT_TRUE(browser.Navigate(b));
  ASSERT_TRUE(WaitForCompletion(1));
  EXPECT_EQ(log, (std::vector<std::wstring>{L"before " + b, L"complete " + b}));

  ASSERT_TRUE(browser.Navigate(a));
  browser.Stop();
  EXPECT_EQ(browser.ReadyState(), READYSTATE_COMPLETE);
  ASSERT_TRUE(Go(dir.path()));
  EXPECT_EQ(log.back(), L"complete " + dir.path());
  for (const std::wstring& line : log) EXPECT_NE(line, L"before " + a);
}

TEST_F(WebBrowserTest, ANavigationAskedForInsideAnEventWins) {
  const std::wstring a = dir.MakeDir(L"A"), b = dir.MakeDir(L"B"), c = dir.MakeDir(L"C");
  // A handler that navigates elsewhere and pumps messages runs the newer
  // navigation inside the older one; the older must not be shown after it.
  auto before = browser.BeforeNavigate2;
  browser.BeforeNavigate2 = [&, before](const std::wstring& url) {
    before(url);
    if (url == a) {
      browser.Navigate(b);
      test::PumpMessages();
    }
  };
  ASSERT_TRUE(browser.Navigate(a));
  ASSERT_TRUE(WaitForCompletion(1));
  test::PumpMessages();
  EXPECT_EQ(browser.LocationURL(), b);
  EXPECT_EQ(log, (std::vector<std::wstring>{L"before " + a, L"before " + b, L"complete " + b}));

  // The same once the location is shown: the older completion is not
  // reported after the newer one.
  browser.BeforeNavigate2 = before;
  log.clear();
  bool once = true;
  browser.CommandStateChange = [&](long, bool) {
    if (once && browser.LocationURL() == c) {
      once = false;
      browser.Navigate(a);
      test::PumpMessages();
    }
  };
  ASSERT_TRUE(browser.Navigate(c));
  ASSERT_TRUE(test::PumpUntil([&] { return browser.LocationURL() == a && !browser.Busy(); }));
  test::PumpMessages();
  EXPECT_EQ(log, (std::vector<std::wstring>{L"before " + c, L"before " + a, L"complete " + a}));
  browser.CommandStateChange = nullptr;
}

TEST_F(WebBrowserTest, TheFolderViewNavigatesThroughTheSamePath) {
  const std::wstring inner = dir.MakeDir(L"Inner");
  dir.WriteFile(L"plan.dwg", "AC1015");
  ASSERT_TRUE(Go(dir.path()));
  HWND list = FindWindowExW(browser.ViewHwnd(), nullptr, L"SysListView32", nullptr);
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(test::PumpUntil([&] { return ListView_GetItemCount(list) == 2; }));

  // Enter on a folder item opens it here, with the events of any navigation.
  LVFINDINFOW find = {LVFI_STRING, L"Inner"};
  const int item = ListView_FindItem(list, -1, &find);
  ASSERT_GE(item, 0);
  SetFocus(list);
  ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
  ListView_SetItemState(list, item, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
  log.clear();
  SendMessageW(list, WM_KEYDOWN, VK_RETURN, 0);
  ASSERT_TRUE(WaitForCompletion(2));
  EXPECT_EQ(log, (std::vector<std::wstring>{L"before " + inner, L"complete " + inner}));
  EXPECT_TRUE(back);

  // A view asks its browser directly too: here for the parent folder.
  auto* shellBrowser = reinterpret_cast<IShellBrowser*>(SendMessageW(browser.hwnd(), WM_USER + 7, 0, 0));
  ASSERT_NE(shellBrowser, nullptr);
  HWND window = nullptr;
  ASSERT_EQ(shellBrowser->GetWindow(&window), S_OK);
  EXPECT_EQ(window, browser.hwnd());
  ASSERT_EQ(shellBrowser->BrowseObject(nullptr, SBSP_PARENT), S_OK);
  ASSERT_TRUE(WaitForCompletion(3));
  EXPECT_EQ(browser.LocationURL(), dir.path());

  // The view's status texts reach the owner from the message loop.
  shellBrowser->SetStatusTextSB(L"2 objects");
  LRESULT result = 1;
  shellBrowser->SendControlMsg(FCW_STATUS, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(L"1 object selected"),
                               &result);
  EXPECT_TRUE(statusTexts.empty());
  ASSERT_TRUE(test::PumpUntil([&] { return statusTexts.size() == 2; }));
  EXPECT_EQ(statusTexts, (std::vector<std::wstring>{L"2 objects", L"1 object selected"}));
}

TEST_F(WebBrowserTest, TextFormsMatchTheFolderTrees) {
  FolderTreeview tree;
  ASSERT_TRUE(tree.Create(parent.get(), RECT{0, 0, 200, 200}));
  UniquePidl desktop = SpecialFolderPidl(CSIDL_DESKTOP);
  UniquePidl drives = SpecialFolderPidl(CSIDL_DRIVES);
  wchar_t desktopPath[MAX_PATH] = {};
  ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktopPath)));

  // The desktop: named as the tree names it, at the desktop folder's path.
  ASSERT_TRUE(browser.Navigate2(BytesOf(desktop.get())));
  ASSERT_TRUE(WaitForCompletion(1));
  EXPECT_EQ(browser.LocationName(), tree.SpecialFolderText(CSIDL_DESKTOP));
  EXPECT_EQ(browser.LocationURL(), desktopPath);

  // A virtual folder: a "::{" URL; the tree's text for it is its display name.
  ASSERT_TRUE(browser.Navigate2(BytesOf(drives.get())));
  ASSERT_TRUE(WaitForCompletion(2));
  EXPECT_EQ(browser.LocationURL().rfind(L"::{", 0), 0u);
  EXPECT_EQ(browser.LocationName(), tree.SpecialFolderText(CSIDL_DRIVES));

  // Every location URL leads the tree to a folder with matching texts.
  const std::wstring folder = dir.MakeDir(L"Drawings");
  for (const std::wstring& location : {std::wstring(desktopPath), folder, ShellParsingName(drives.get())}) {
    SCOPED_TRACE(location);
    ASSERT_TRUE(Go(location));
    ASSERT_TRUE(tree.SetSelectedFolder(browser.LocationURL()));
    FolderPtr selected = tree.SelectedFolder();
    const std::wstring expected =
        selected->FullPath().empty() ? browser.LocationName() : browser.LocationURL();
    EXPECT_EQ(selected->Text(), expected);
  }
  EXPECT_EQ(tree.SelectedFolder()->DisplayName(), browser.LocationName());
}

TEST_F(WebBrowserTest, TreeAndBrowserCanDriveEachOtherWithoutLooping) {
  // Wired as the explorer pane wires them: a settled tree selection sends
  // the browser there, and a completed navigation puts the tree on the new
  // location when the texts differ. Both run inside each other's events.
  FolderTreeview tree;
  ASSERT_TRUE(tree.Create(parent.get(), RECT{0, 0, 200, 200}));
  int selections = 0;
  tree.TreeSelectionEvent = [&](const FolderPtr& folder, bool moving, TreeSelectionCause) {
    ++selections;
    if (moving || folder->FullPath() == browser.LocationURL()) return;
    if (!folder->FullPath().empty())
      browser.Navigate(folder->FullPath());
    else
      browser.Navigate2(BytesOf(folder->pidlFQ()));
  };
  auto record = browser.NavigateComplete2;
  browser.NavigateComplete2 = [&, record](const std::wstring& url) {
    record(url);
    FolderPtr selected = tree.SelectedFolder();
    if (selected && selected->FullPath() != url && !url.empty()) tree.SetSelectedFolder(url);
    test::PumpMessages();  // handlers pump messages in their midst
  };

  const std::wstring inner = dir.MakeDir(L"Inner");
  ASSERT_TRUE(tree.SetSelectedFolder(dir.path()));
  ASSERT_TRUE(test::PumpUntil([&] { return browser.LocationURL() == dir.path(); }));
  // The browser moves by itself (the view opens a folder): the tree follows.
  auto* shellBrowser = reinterpret_cast<IShellBrowser*>(SendMessageW(browser.hwnd(), WM_USER + 7, 0, 0));
  UniquePidl innerPidl = ParseShellName(inner);
  ASSERT_EQ(shellBrowser->BrowseObject(innerPidl.get(), SBSP_ABSOLUTE), S_OK);
  ASSERT_TRUE(test::PumpUntil([&] { return tree.SelectedFolder()->FullPath() == inner; }));
  // The tree moves: the browser follows.
  ASSERT_TRUE(tree.SetSelectedFolder(dir.path()));
  ASSERT_TRUE(test::PumpUntil([&] { return browser.LocationURL() == dir.path(); }));
  test::PumpMessages();
  EXPECT_EQ(completed, 3);
  EXPECT_EQ(selections, 3);
  browser.NavigateComplete2 = record;  // the tree goes with this test
}

// Every event, each with a handler that closes the window the browser is in
// and lets the browser go, as a pane does when the program is closed while
// it navigates.
TEST(WebBrowserLifetime, AHandlerOfAnyEventMayDestroyTheBrowser) {
  enum class Event { Before, Progress, Command, Complete, Status, Error };
  test::TempDir dir;
  for (Event event :
       {Event::Before, Event::Progress, Event::Command, Event::Complete, Event::Status, Event::Error}) {
    SCOPED_TRACE(static_cast<int>(event));
    UniqueHwnd window = test::MakeHiddenWindow();
    auto browser = std::make_unique<WebBrowser>();
    ASSERT_TRUE(browser->Create(window.get(), RECT{0, 0, 300, 200}));
    const HWND embedding = browser->hwnd();
    int raised = 0;
    auto end = [&] {
      ++raised;
      window.reset();
      browser.reset();
    };
    const auto endOnText = [&](const std::wstring&) { end(); };
    switch (event) {
      case Event::Before:
        browser->BeforeNavigate2 = endOnText;
        break;
      case Event::Progress:
        browser->ProgressChange = [&](long, long) { end(); };
        break;
      case Event::Command:
        browser->CommandStateChange = [&](long, bool) { end(); };
        break;
      case Event::Complete:
        browser->NavigateComplete2 = endOnText;
        break;
      case Event::Status:
        browser->StatusTextChange = endOnText;
        break;
      case Event::Error:
        browser->NavigateError = endOnText;
        break;
    }
    const bool fails = event == Event::Status || event == Event::Error;
    ASSERT_TRUE(browser->Navigate(fails ? dir / L"missing" : dir.path()));
    ASSERT_TRUE(test::PumpUntil([&] { return raised > 0; }));
    test::PumpMessages();
    EXPECT_EQ(raised, 1);
    EXPECT_FALSE(IsWindow(embedding));
  }

  UniqueHwnd parent = test::MakeHiddenWindow();
  // Destroyed from outside, with its parent: the object lives on, inert.
  WebBrowser orphan;
  ASSERT_TRUE(orphan.Create(parent.get(), RECT{0, 0, 300, 200}));
  ASSERT_TRUE(orphan.Navigate(dir.path()));
  ASSERT_TRUE(test::PumpUntil([&] { return orphan.ViewHwnd() != nullptr; }));
  parent.reset();
  EXPECT_EQ(orphan.hwnd(), nullptr);
  EXPECT_FALSE(orphan.Navigate(dir.path()));
  EXPECT_FALSE(orphan.GoBack());
}

}  // namespace
}  // namespace drafthold
