// The explorer pane with its real tree and browser over real folders:
// persistence, the View property, layout, navigation and the tree's sync.
#include "explorer_pane/explorer_view_control.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cwctype>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hosted/folder_tree/shell_text.h"
#include "shell_support/dpi.h"
#include "shell_support/shell_namespace.h"
#include "shell_support/window_binding.h"
#include "support/fake_environment.h"
#include "support/test_support.h"

namespace drafthold {
namespace {

using Report = std::pair<std::wstring, std::wstring>;

std::wstring StatusText(HWND status, int part) {
  wchar_t text[512] = {};
  SendMessageW(status, SB_GETTEXTW, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(text));
  return text;
}

std::array<int, 2> StatusParts(HWND status) {
  std::array<int, 2> parts = {};
  SendMessageW(status, SB_GETPARTS, parts.size(), reinterpret_cast<LPARAM>(parts.data()));
  return parts;
}

// The progress bar lies one pixel inside the status bar's right part.
void ExpectProgressOverItsPart(ExplorerViewControl& pane) {
  RECT part = {}, bar = {};
  SendMessageW(pane.StatusWnd(), SB_GETRECT, 1, reinterpret_cast<LPARAM>(&part));
  GetWindowRect(pane.ProgressWnd(), &bar);
  MapWindowPoints(nullptr, pane.StatusWnd(), reinterpret_cast<POINT*>(&bar), 2);
  EXPECT_EQ(bar.left, part.left + 1);
  EXPECT_EQ(bar.top, part.top + 1);
  EXPECT_EQ(bar.right, part.right - 1);
  EXPECT_EQ(bar.bottom, part.bottom - 1);
}

std::wstring LastPart(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }

class PaneTest : public testing::Test {
 protected:
  PaneTest() { LastNavigatedUrl().clear(); }

  std::shared_ptr<ExplorerViewControl> Make(const PropertyBag* bag = nullptr) {
    ExplorerViewHost host;
    host.propertyChanged = [this](const std::wstring& name) { changes.push_back(name); };
    host.navigateComplete = [this](const std::wstring& name, const std::wstring& path) {
      reports.emplace_back(name, path);
    };
    auto pane = ExplorerViewControl::Create(parent.get(), host, bag);
    if (pane) SetWindowPos(pane->Window(), nullptr, 0, 0, 600, 400, SWP_NOZORDER | SWP_NOACTIVATE);
    return pane;
  }

  // Until the browser has ended its navigation and the pane its busy state.
  static bool Settle(ExplorerViewControl& pane) {
    return test::PumpUntil(
        [&] { return pane.Browser().ReadyState() == READYSTATE_COMPLETE && !pane.Navigating(); });
  }
  bool WaitForReports(size_t count) {
    return test::PumpUntil([&] { return reports.size() >= count; });
  }
  // A new pane, settled on `folder` with its reports so far cleared.
  std::shared_ptr<ExplorerViewControl> MakeAt(const std::wstring& folder) {
    auto pane = Make();
    if (!pane || !Settle(*pane)) return nullptr;
    reports.clear();
    pane->NavigateTo(folder);
    if (!WaitForReports(1) || !Settle(*pane)) return nullptr;
    reports.clear();
    changes.clear();
    return pane;
  }

  test::FakeEnvironment environment;
  ScopedEnvironment scopedEnvironment{environment};
  UniqueHwnd parent = test::MakeHiddenWindow();
  std::vector<std::wstring> changes;
  std::vector<Report> reports;
  test::TempDir dir;
};

TEST_F(PaneTest, SavesOnlyWhatDiffersFromTheDefaults) {
  auto pane = Make();
  ASSERT_TRUE(pane);
  ASSERT_TRUE(Settle(*pane));
  const std::wstring desktop = pane->FolderTree().SpecialFolderText(CSIDL_DESKTOP);
  EXPECT_TRUE(pane->ContextMenu());
  EXPECT_EQ(pane->SplitPercent(), 35);
  EXPECT_EQ(pane->StoredView(), 3);
  EXPECT_EQ(pane->SelectedFolder(), desktop);

  // Saved at once, a new pane differs from the defaults only in its View:
  // its folder is the desktop, whose text is the folder's default.
  PropertyBag fresh;
  pane->WriteProperties(fresh);
  EXPECT_EQ(fresh.Values(), (std::map<std::wstring, PropertyValue>{{kViewKey, 3}}));

  // Selecting the folder that is selected already notifies nothing.
  pane->SetSelectedFolder(desktop);
  EXPECT_TRUE(changes.empty());
  pane->SetSelectedFolder(dir.path());
  EXPECT_EQ(changes, std::vector<std::wstring>{kSelectedFolderKey});
  PropertyBag moved;
  pane->WriteProperties(moved);
  EXPECT_EQ(moved.Values(),
            (std::map<std::wstring, PropertyValue>{{kSelectedFolderKey, dir.path()}, {kViewKey, 3}}));

  // A loaded bag without "View" gives 0, which is then not saved either.
  PropertyBag saved;
  saved.Set(kSelectedFolderKey, dir.path());
  saved.Set(kContextMenuKey, false);
  saved.Set(kSplitPercentKey, 45);
  auto loaded = Make(&saved);
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(Settle(*loaded));
  EXPECT_EQ(loaded->StoredView(), 0);
  EXPECT_EQ(loaded->View(), 0u);
  EXPECT_FALSE(loaded->ContextMenu());
  EXPECT_EQ(loaded->SplitPercent(), 45);
  EXPECT_EQ(loaded->SelectedFolder(), dir.path());
  EXPECT_EQ(loaded->Browser().LocationURL(), dir.path());
  PropertyBag again;
  loaded->WriteProperties(again);
  EXPECT_EQ(again.Values(), saved.Values());
}

TEST_F(PaneTest, SplitPercentWrittenBeforeTheFirstWidthPlacesTheBarThere) {
  ExplorerViewHost host;
  auto pane = ExplorerViewControl::Create(parent.get(), host, nullptr);
  ASSERT_TRUE(pane);
  RECT client = {};
  GetClientRect(pane->Window(), &client);
  ASSERT_EQ(client.right, 0);
  pane->SetSplitPercent(50);
  EXPECT_EQ(pane->SplitPercent(), 50);
  SetWindowPos(pane->Window(), nullptr, 0, 0, 600, 400, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(pane->Splitter().Left(), 300);
  EXPECT_EQ(pane->Splitter().Percent(), 50);
  EXPECT_EQ(pane->SplitPercent(), 50);
  ASSERT_TRUE(Settle(*pane));
}

TEST_F(PaneTest, ViewTakesTheFourListModesAndReadsThumbnails) {
  auto pane = Make();
  ASSERT_TRUE(pane);
  // The hooks recorded the desktop's list view; this test brings its own.
  pane->SetListViewWnd(nullptr);
  for (std::uint32_t bad : {4u, static_cast<std::uint32_t>(-1), 0x8000u}) pane->SetView(bad);
  // Without a list view its style reads as 0, so icon mode counts as set.
  pane->SetView(0);
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(pane->View(), 3u);
  pane->SetView(1);
  EXPECT_EQ(pane->View(), 1u);
  EXPECT_EQ(changes, std::vector<std::wstring>{kViewKey});

  UniqueHwnd list(CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | LVS_ICON, 0, 0, 100, 100, parent.get(),
                                  nullptr, nullptr, nullptr));
  pane->SetListViewWnd(list.get());
  EXPECT_EQ(pane->View(), 0u) << "the live mode, not the stored one";
  pane->SetView(2);
  EXPECT_EQ(GetWindowLongPtrW(list.get(), GWL_STYLE) & LVS_TYPEMASK, LVS_SMALLICON);
  EXPECT_EQ(pane->View(), 2u);
  EXPECT_EQ(pane->StoredView(), 2);
  pane->SetView(0x8000);
  EXPECT_EQ(pane->StoredView(), 2);

  // A thumbnail view window anywhere below the browser's children (telling
  // the browser nothing, or the hooks would take it for a new folder view).
  ASSERT_TRUE(RegisterWindowClass(L"ThumbnailVwExtWnd32", DefWindowProcW));
  UniqueHwnd holder(CreateWindowExW(WS_EX_NOPARENTNOTIFY, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10,
                                    pane->ShellEmbeddingWnd(), nullptr, nullptr, nullptr));
  HWND inner =
      CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, holder.get(), nullptr, nullptr, nullptr);
  CreateWindowExW(0, L"ThumbnailVwExtWnd32", L"", WS_CHILD, 0, 0, 10, 10, inner, nullptr, nullptr, nullptr);
  EXPECT_EQ(pane->View(), ExplorerViewControl::kViewThumbnails);
  holder.reset();
  EXPECT_EQ(pane->View(), 2u);
  pane->SetListViewWnd(nullptr);
}

TEST_F(PaneTest, DesignModeDisablesTheTreeAndKeepsNoHooks) {
  struct Case {
    std::optional<bool> userMode;
    bool design;
  };
  for (const Case& c : {Case{true, false}, Case{false, true}, Case{std::nullopt, false}}) {
    SCOPED_TRACE(c.design ? "design" : "user");
    ExplorerViewHost host;
    host.userMode = c.userMode;
    auto pane = ExplorerViewControl::Create(parent.get(), host, nullptr);
    ASSERT_TRUE(pane);
    EXPECT_EQ(IsWindowEnabled(pane->FolderTree().hwnd()) == FALSE, c.design);
    EXPECT_EQ((GetWindowLongPtrW(pane->StatusWnd(), GWL_STYLE) & SBARS_SIZEGRIP) == 0, c.design);
    EXPECT_EQ(GetPropW(pane->ShellEmbeddingWnd(), L"OldWndProc") == nullptr, c.design);
    // A View write in design mode hooks only for the span of the change.
    pane->SetView(1);
    EXPECT_EQ(GetPropW(pane->ShellEmbeddingWnd(), L"OldWndProc") == nullptr, c.design);
    Settle(*pane);
  }
}

TEST_F(PaneTest, StatusBarHasTwoPartsWithTheProgressBarOverTheSecond) {
  auto pane = Make();
  ASSERT_TRUE(pane);
  ASSERT_NE(pane->StatusWnd(), nullptr);
  ASSERT_NE(pane->ProgressWnd(), nullptr);
  EXPECT_EQ(GetParent(pane->ProgressWnd()), pane->StatusWnd());
  EXPECT_EQ(GetWindowLongPtrW(pane->ProgressWnd(), GWL_EXSTYLE) & WS_EX_STATICEDGE, 0);
  EXPECT_EQ(StatusParts(pane->StatusWnd()), (std::array<int, 2>{600 - 150, -1}));
  ExpectProgressOverItsPart(*pane);
  // Narrower than the progress part: the parts are handed on as they come.
  SetWindowPos(pane->Window(), nullptr, 0, 0, 100, 300, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(StatusParts(pane->StatusWnd()), (std::array<int, 2>{-50, -1}));
}

TEST_F(PaneTest, ADpiChangeSizesTheSplitterAndTheProgressPartAndKeepsTheSplit) {
  auto pane = Make();
  ASSERT_TRUE(pane);
  ASSERT_TRUE(Settle(*pane));
  ASSERT_EQ(WindowDpi(pane->Window()), 96);
  const SplitterGeometry& geometry = pane->Splitter().Geometry();
  const int width = geometry.Width(), least = geometry.MinPaneWidth();
  pane->SetDpi(144);
  // The system's metrics at 144 dpi: a wider bar, and panes kept at least
  // half as wide again.
  EXPECT_GT(geometry.Width(), width);
  EXPECT_GE(geometry.MinPaneWidth(), least * 3 / 2);
  EXPECT_EQ(pane->SplitPercent(), 35);
  RECT bar = {};
  GetWindowRect(pane->SplitterBarWnd(), &bar);
  MapWindowPoints(nullptr, pane->Window(), reinterpret_cast<POINT*>(&bar), 2);
  EXPECT_EQ(bar.left, pane->Splitter().Left());
  EXPECT_EQ(bar.right - bar.left, geometry.Width());
  EXPECT_EQ(StatusParts(pane->StatusWnd()), (std::array<int, 2>{600 - 225, -1}));
  ExpectProgressOverItsPart(*pane);
}

TEST_F(PaneTest, NavigateToSelectsASpecialFolderByItsTextInAnyCase) {
  auto pane = Make();
  ASSERT_TRUE(pane);
  ASSERT_TRUE(Settle(*pane));
  reports.clear();
  const std::wstring computer = pane->FolderTree().SpecialFolderText(CSIDL_DRIVES);
  ASSERT_FALSE(computer.empty());
  std::wstring shouted = computer;
  for (wchar_t& c : shouted) c = static_cast<wchar_t>(std::towupper(c));
  pane->NavigateTo(shouted);
  ASSERT_TRUE(WaitForReports(1));
  // A virtual folder is reported by its name twice.
  EXPECT_EQ(reports, (std::vector<Report>{{computer, computer}}));
  EXPECT_EQ(pane->SelectedFolder(), computer);
  EXPECT_EQ(pane->Browser().LocationName(), computer);
  EXPECT_EQ(pane->Browser().LocationURL().rfind(L"::{", 0), 0u);
  EXPECT_EQ(LastNavigatedUrl(), pane->Browser().LocationURL());
}

TEST_F(PaneTest, NavigateToWhereTheBrowserIsDoesNothing) {
  const std::wstring a = dir.MakeDir(L"a"), b = dir.MakeDir(L"b");
  auto pane = MakeAt(a);
  ASSERT_TRUE(pane);
  pane->NavigateTo(a);
  EXPECT_FALSE(pane->Navigating());
  // On a folder the browser shows, a refresh only reads the tree anew.
  pane->Refresh();
  EXPECT_FALSE(pane->Navigating());
  // The next navigation is the only one reported.
  pane->NavigateTo(b);
  ASSERT_TRUE(WaitForReports(1));
  ASSERT_TRUE(Settle(*pane));
  EXPECT_EQ(reports, (std::vector<Report>{{L"b", b}}));
  EXPECT_EQ(pane->SelectedFolder(), b) << "the tree follows the browser";
  EXPECT_TRUE(pane->CanNavigateBack());
  EXPECT_FALSE(pane->CanNavigateForward());
}

TEST_F(PaneTest, ATreeSelectionRightAfterACompletedNavigationNavigates) {
  const std::wstring a = dir.MakeDir(L"a"), b = dir.MakeDir(L"b");
  auto pane = MakeAt(a);
  ASSERT_TRUE(pane);
  pane->NavigateTo(dir.path());
  ASSERT_TRUE(WaitForReports(1));
  // The busy state lasts until the timer's next tick; the user's selection
  // in that span is not lost.
  ASSERT_TRUE(pane->Navigating());
  ASSERT_TRUE(pane->FolderTree().SetSelectedFolder(b));
  ASSERT_TRUE(WaitForReports(2));
  EXPECT_EQ(reports.back(), (Report{L"b", b}));
  EXPECT_EQ(pane->Browser().LocationURL(), b);
}

TEST_F(PaneTest, AFolderPastMaxPathIsAskedOfTheBrowserByItsItemIdList) {
  // Five nested folders whose last one's path reaches 300 characters, which
  // the shell cannot parse as text, while its parent's stays under MAX_PATH
  // (Wine's shell lists nothing inside a folder past it).
  const size_t step = std::max<size_t>(52, (300 - dir.path().size() + 4) / 5);
  std::wstring path = dir.path();
  std::vector<std::wstring> names;
  for (wchar_t letter = L'a'; letter < L'f'; ++letter) {
    names.push_back(std::wstring(step - 1, letter));
    path += L"\\" + names.back();
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + path).c_str(), nullptr));
  }
  ASSERT_GE(path.size(), 300u);
  ASSERT_LT(path.size() - step, static_cast<size_t>(MAX_PATH));
  auto pane = MakeAt(dir.path());
  ASSERT_TRUE(pane);
  FolderPtr node = pane->FolderTree().SelectedFolder();
  for (const std::wstring& name : names) {
    ASSERT_TRUE(node);
    node->SetExpanded(true);
    FolderPtr child = node->Child();
    while (child && child->DisplayName() != name) child = child->NextSibling();
    ASSERT_TRUE(child) << "the tree lists " << testing::PrintToString(name);
    node = child;
  }
  node->SetSelected(true);
  test::PumpMessages();
  ASSERT_TRUE(Settle(*pane));
  // Wine's shell makes no folder view of such a folder (the pane then says
  // "Cannot open"); where it can, the pane shows it. Either way tree and browser agree, and the browser was
  // never asked to find the folder by its text.
  FolderPtr selected = pane->FolderTree().SelectedFolder();
  ASSERT_TRUE(selected);
  ASSERT_NE(pane->Browser().LocationPidl(), nullptr);
  EXPECT_TRUE(SamePidl(selected->pidlFQ(), pane->Browser().LocationPidl()));
  if (pane->Browser().LocationURL() == path) {
    EXPECT_EQ(reports.back(), (Report{names.back(), path}));
  } else {
    EXPECT_EQ(StatusText(pane->StatusWnd(), 0).rfind(L"Cannot find", 0), std::wstring::npos)
        << testing::PrintToString(StatusText(pane->StatusWnd(), 0));
  }
}

TEST_F(PaneTest, TheDesktopKeepsTheTreesSelection) {
  const std::wstring a = dir.MakeDir(L"a");
  auto pane = MakeAt(a);
  ASSERT_TRUE(pane);
  UniquePidl desktop = SpecialFolderPidl(CSIDL_DESKTOP);
  const auto* bytes = reinterpret_cast<const BYTE*>(desktop.get());
  ASSERT_TRUE(pane->Browser().Navigate2(std::vector<BYTE>(bytes, bytes + GetPidlSize(desktop.get()))));
  ASSERT_TRUE(WaitForReports(1));
  EXPECT_EQ(reports, (std::vector<Report>{{L"a", pane->Browser().LocationURL()}}));
  EXPECT_EQ(LastNavigatedUrl(), pane->Browser().LocationURL());
  EXPECT_EQ(pane->SelectedFolder(), a);
}

TEST_F(PaneTest, AnEmptyUrlRaisesNothingButFocusesTheFirstItem) {
  const std::wstring a = dir.MakeDir(L"a");
  auto pane = MakeAt(a);
  ASSERT_TRUE(pane);
  UniqueHwnd list(CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | LVS_LIST, 0, 0, 100, 100, parent.get(),
                                  nullptr, nullptr, nullptr));
  for (int i = 0; i < 2; ++i) {
    LVITEMW item = {};
    item.mask = LVIF_TEXT;
    item.iItem = i;
    item.pszText = const_cast<wchar_t*>(L"item");
    ListView_InsertItem(list.get(), &item);
  }
  ListView_SetItemState(list.get(), 0, LVIS_SELECTED, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_SetItemState(list.get(), 1, LVIS_FOCUSED, LVIS_FOCUSED);
  pane->SetListViewWnd(list.get());
  // The browser's report as it would come.
  pane->Browser().NavigateComplete2(L"");
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(ListView_GetItemState(list.get(), 0, LVIS_SELECTED | LVIS_FOCUSED), LVIS_FOCUSED);
  EXPECT_EQ(pane->SelectedFolder(), a);
  pane->SetListViewWnd(nullptr);
}

TEST_F(PaneTest, ARunOfArrowKeysInTheTreeNavigatesOnceWhenItRests) {
  for (const wchar_t* name : {L"a", L"b", L"c", L"d"}) dir.MakeDir(name);
  auto pane = MakeAt(dir / L"a");
  ASSERT_TRUE(pane);
  HWND tree = pane->FolderTree().TreeHwnd();
  for (int i = 0; i < 3; ++i) SendMessageW(tree, WM_KEYDOWN, VK_DOWN, 0);
  ASSERT_TRUE(WaitForReports(1));
  ASSERT_TRUE(Settle(*pane));
  // A navigation after the run shows that the run made only one.
  pane->NavigateTo(dir.path());
  ASSERT_TRUE(WaitForReports(2));
  EXPECT_EQ(reports, (std::vector<Report>{{L"d", dir / L"d"}, {LastPart(dir.path()), dir.path()}}));
  EXPECT_EQ(pane->FolderTree().TreeTimingSetting(), 500) << "the keyboard delay survives";
}

TEST_F(PaneTest, AFailedNavigationLeavesTreeAndBrowserInAgreement) {
  const std::wstring a = dir.MakeDir(L"a");
  auto pane = MakeAt(a);
  ASSERT_TRUE(pane);
  // Wine's browser cannot show these; where one can be shown the two agree
  // all the same. The Recycle Bin is left out: Wine's listing of it frees a
  // pointer it never allocated, which the heap check reports.
  for (int csidl : {CSIDL_PRINTERS, CSIDL_NETWORK, CSIDL_INTERNET}) {
    const std::wstring text = pane->FolderTree().SpecialFolderText(csidl);
    if (text.empty()) continue;
    SCOPED_TRACE(text);
    reports.clear();
    pane->NavigateTo(text);
    ASSERT_TRUE(Settle(*pane));
    EXPECT_FALSE(pane->BusyPointer());
    FolderPtr selected = pane->FolderTree().SelectedFolder();
    ASSERT_TRUE(selected);
    ASSERT_NE(pane->Browser().LocationPidl(), nullptr);
    EXPECT_TRUE(SamePidl(selected->pidlFQ(), pane->Browser().LocationPidl()));
    if (pane->Browser().LocationURL() == a) {
      EXPECT_TRUE(reports.empty());
      EXPECT_FALSE(StatusText(pane->StatusWnd(), 0).empty()) << "the status bar says why";
    } else {
      pane->NavigateTo(a);
      ASSERT_TRUE(Settle(*pane));
    }
  }
}

TEST_F(PaneTest, ShowingThePaneReportsItsFolderUnlessItWasTheLastReport) {
  const std::wstring a = dir.MakeDir(L"a");
  auto pane = MakeAt(a);
  ASSERT_TRUE(pane);
  ShowWindow(pane->Window(), SW_SHOW);
  test::PumpMessages();
  EXPECT_TRUE(reports.empty()) << "the container has this folder already";

  // A navigation the container did not hear of is reported on the next show.
  ShowWindow(pane->Window(), SW_HIDE);
  pane->SetNavigateCompleteHandler({});
  pane->NavigateTo(dir.path());
  ASSERT_TRUE(Settle(*pane));
  pane->SetNavigateCompleteHandler(
      [this](const std::wstring& name, const std::wstring& path) { reports.emplace_back(name, path); });
  ShowWindow(pane->Window(), SW_SHOW);
  ASSERT_TRUE(WaitForReports(1));
  EXPECT_EQ(reports, (std::vector<Report>{{LastPart(dir.path()), dir.path()}}));
}

TEST_F(PaneTest, APaneOutlivesItsWindowsAndItsWindowsItsHooks) {
  auto pane = Make();
  ASSERT_TRUE(pane);
  HWND embedding = pane->ShellEmbeddingWnd();
  ASSERT_NE(embedding, nullptr);
  EXPECT_NE(GetPropW(embedding, L"OldWndProc"), nullptr);
  DestroyWindow(parent.get());
  parent.release();
  EXPECT_EQ(pane->Window(), nullptr);
  pane->CancelSplit();
  pane->Refresh();
  EXPECT_EQ(pane->View(), 3u);
  pane.reset();
  test::PumpMessages();
}

}  // namespace
}  // namespace drafthold
