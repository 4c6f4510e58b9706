// The hooks on the shell's folder view with a real pane over a real folder of
// drawings and a subfolder: the pointer is placed over the folder view's
// items, and the messages go through the hooks to the shell's own windows.
// A spy of the test's own sits below the hooks on each folder view: it
// records what reached the view and keeps the shell from opening the files
// and context menus it would open for real.
#include "explorer_pane/shell_view_hooks.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "explorer_pane/explorer_view_control.h"
#include "explorer_pane/shell_menu.h"
#include "explorer_pane/shell_view_calls.h"
#include "support/fake_environment.h"
#include "support/test_support.h"

namespace drafthold {
namespace {

using Report = std::pair<std::wstring, std::wstring>;

constexpr wchar_t kSpyProperty[] = L"DraftholdTestSpy";
constexpr wchar_t kSpyPreviousProperty[] = L"DraftholdTestSpyPrevious";
constexpr wchar_t kNonAnsiDrawing[] = L"\u043f\u043b\u0430\u043d \u56f3\u9762.dwg";  // план 図面
constexpr wchar_t kOpenItemText[] = L"E&xplore in pane";
// The string of the test library that holds an item text of Wine's own
// context menu for a folder.
constexpr UINT kWineMenuItemStringId = 8504;

// A procedure of the test's own on a window: sees each message first and
// swallows it when `onMessage` says so. Once the spy goes it only passes
// messages on, unless it can take itself out of the window's chain.
class Spy {
 public:
  using Handler = std::function<bool(UINT message, WPARAM wParam, LPARAM lParam)>;
  Spy(HWND hwnd, Handler onMessage) : hwnd_(hwnd), onMessage_(std::move(onMessage)) {
    SetPropW(hwnd_, kSpyProperty, this);
    const LONG_PTR previous = SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Proc));
    SetPropW(hwnd_, kSpyPreviousProperty, reinterpret_cast<HANDLE>(previous));
  }
  ~Spy() {
    if (!IsWindow(hwnd_) || GetPropW(hwnd_, kSpyProperty) != this) return;
    RemovePropW(hwnd_, kSpyProperty);
    if (GetWindowLongPtrW(hwnd_, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(Proc)) return;
    SetWindowLongPtrW(hwnd_, GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(RemovePropW(hwnd_, kSpyPreviousProperty)));
  }
  Spy(const Spy&) = delete;
  Spy& operator=(const Spy&) = delete;

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* spy = static_cast<Spy*>(GetPropW(hwnd, kSpyProperty));
    const auto previous = reinterpret_cast<WNDPROC>(GetPropW(hwnd, kSpyPreviousProperty));
    if (message == WM_NCDESTROY) {
      RemovePropW(hwnd, kSpyProperty);
      RemovePropW(hwnd, kSpyPreviousProperty);
    }
    if (spy != nullptr && spy->onMessage_ && spy->onMessage_(message, wParam, lParam)) return 0;
    if (previous == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
    return CallWindowProcW(previous, hwnd, message, wParam, lParam);
  }

  HWND hwnd_;
  Handler onMessage_;
};

// What reached one folder view window.
struct ViewRecord {
  HWND view = nullptr;
  std::vector<WPARAM> commands;  // WM_COMMAND without a control
  std::vector<UINT> notes;       // the list view's activations and keys
  int contextMenus = 0;
};

std::wstring TestLibraryPath() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder = path;
  return folder.substr(0, folder.find_last_of(L'\\') + 1) + L"test_menu_strings.dll";
}

class ShellViewHooksTest : public testing::Test {
 protected:
  ShellViewHooksTest() {
    LastNavigatedUrl().clear();
    drawing = dir.CopyTestData(L"dwg/r2013_dimtad-dimjust.dwg", L"site.dwg");
    dir.CopyTestData(L"dwg/r2018_geoloc.dwg", kNonAnsiDrawing);
    sub = dir.MakeDir(L"sub");
    SetWindowPos(parent.get(), nullptr, 0, 0, 800, 600, SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // A pane settled on the temporary folder, its new folder views spied on.
  void MakePane(const PropertyBag* bag = nullptr) {
    ExplorerViewHost host;
    host.showDwgThumbnail = [this](const std::wstring& item) { thumbnails.push_back(item); };
    host.navigateComplete = [this](const std::wstring& name, const std::wstring& path) {
      reports.emplace_back(name, path);
      if (onReport) onReport();
    };
    pane = ExplorerViewControl::Create(parent.get(), host, bag);
    ASSERT_TRUE(pane);
    SetWindowPos(pane->Window(), nullptr, 0, 0, 700, 500, SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(Settle());
    embeddingSpy =
        std::make_unique<Spy>(pane->ShellEmbeddingWnd(), [this](UINT message, WPARAM wParam, LPARAM lParam) {
          if (message == WM_PARENTNOTIFY && LOWORD(wParam) == WM_CREATE)
            SpyOnView(reinterpret_cast<HWND>(lParam));
          return false;
        });
    NavigateTo(dir.path());
  }

  void SpyOnView(HWND view) {
    auto record = std::make_shared<ViewRecord>();
    record->view = view;
    views.push_back(record);
    spies.push_back(std::make_unique<Spy>(view, [this, record](UINT message, WPARAM wParam, LPARAM lParam) {
      if (message == WM_COMMAND && lParam == 0) record->commands.push_back(wParam);
      if (message == WM_CONTEXTMENU) {
        ++record->contextMenus;
        return !realMenus;  // no modal menu in a test, unless it says so
      }
      if (message == WM_INITMENUPOPUP && onMenu) onMenu(reinterpret_cast<HMENU>(wParam));
      if (message != WM_NOTIFY) return false;
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      switch (header->code) {
        case NM_DBLCLK:
        case NM_RETURN:
        case LVN_ITEMACTIVATE:
          record->notes.push_back(header->code);
          return true;  // the shell would open the file
        case LVN_KEYDOWN: {
          const WORD key = reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey;
          // Wine's folder view would open the item on Enter, and go up a
          // folder itself on Backspace.
          if (key != VK_RETURN && key != VK_BACK) return false;
          record->notes.push_back(header->code);
          return true;
        }
        default:
          return false;
      }
    }));
  }

  bool Settle() {
    return test::PumpUntil(
        [&] { return pane->Browser().ReadyState() == READYSTATE_COMPLETE && !pane->Navigating(); });
  }

  void NavigateTo(const std::wstring& folder) {
    reports.clear();
    pane->NavigateTo(folder);
    ASSERT_TRUE(test::PumpUntil([&] { return !reports.empty(); }));
    ASSERT_TRUE(Settle());
    ASSERT_EQ(pane->Browser().LocationURL(), folder);
    reports.clear();
    thumbnails.clear();
  }

  HWND List() const { return pane->ListViewWnd(); }
  ViewRecord& View() { return *views.back(); }

  int ItemOf(const std::wstring& text) {
    const int count = ListView_GetItemCount(List());
    for (int i = 0; i < count; ++i) {
      if (GetListItemText(List(), i) == text) return i;
    }
    return -1;
  }

  // Puts the pointer over an item's label; the hooks hit-test there.
  LPARAM PointAt(const std::wstring& text) {
    const int item = ItemOf(text);
    EXPECT_GE(item, 0) << testing::PrintToString(text);
    const LPARAM point = test::PointAtListItem(List(), item);
    EXPECT_NE(point, 0);
    return point;
  }

  // A click as the list view gets it; a button-up waits in the queue for a
  // list view that tracks the button inside its button-down.
  void Click(UINT message, LPARAM point) {
    PostMessageW(List(), WM_LBUTTONUP, 0, point);
    SendMessageW(List(), message, MK_LBUTTON, point);
    test::PumpMessages();
  }

  test::FakeEnvironment environment;  // double-click mode unless a test says otherwise
  ScopedEnvironment scopedEnvironment{environment};
  test::TempDir dir;
  std::wstring drawing, sub;
  UniqueHwnd parent = test::MakeHiddenWindow();
  std::shared_ptr<ExplorerViewControl> pane;
  std::vector<Report> reports;
  // The folder view's own menu runs, and what its opening does.
  bool realMenus = false;
  std::function<void(HMENU)> onMenu;
  std::function<void()> onReport;
  std::vector<std::wstring> thumbnails;
  std::unique_ptr<Spy> embeddingSpy;
  std::vector<std::shared_ptr<ViewRecord>> views;
  std::vector<std::unique_ptr<Spy>> spies;
};

TEST_F(ShellViewHooksTest, EachNewFolderViewIsHookedAndGetsIconThenDetailsThenTheStoredMode) {
  struct Case {
    const char* name;
    std::int32_t stored;
    WPARAM last;
  };
  const Case cases[] = {{"a new pane: list", -2, 28715},
                        {"small icon", 2, 28714},
                        {"thumbnails", 28721, 28721},
                        {"no such mode", 7, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PropertyBag bag;
    if (c.stored != -2) bag.Set(kViewKey, c.stored);
    MakePane(c.stored == -2 ? nullptr : &bag);
    ASSERT_FALSE(views.empty());
    EXPECT_EQ(pane->DefViewWnd(), View().view);
    EXPECT_EQ(GetParent(List()), View().view);
    EXPECT_EQ(View().commands, (std::vector<WPARAM>{28713, 28716, c.last}));
    EXPECT_NE(GetPropW(View().view, L"OldWndProc"), nullptr);
    EXPECT_NE(GetPropW(List(), L"OldWndProc"), nullptr);
    if (c.last == 28715) {
      EXPECT_EQ(GetWindowLongPtrW(List(), GWL_STYLE) & LVS_TYPEMASK, LVS_LIST);
    }

    // The next folder's view gets the same; the old one left the registry
    // as it went.
    HWND oldView = View().view;
    HWND oldList = List();
    NavigateTo(sub);
    EXPECT_FALSE(IsWindow(oldView));
    EXPECT_FALSE(IsWindow(oldList));
    EXPECT_NE(View().view, oldView);
    EXPECT_EQ(View().commands, (std::vector<WPARAM>{28713, 28716, c.last}));
    EXPECT_EQ(pane->DefViewWnd(), View().view);

    // The pane's teardown unhooks what remains.
    HWND view = View().view, list = List();
    spies.clear();
    embeddingSpy.reset();
    DestroyWindow(pane->Window());
    EXPECT_FALSE(IsWindow(view));
    EXPECT_FALSE(IsWindow(list));
    pane.reset();
    views.clear();
  }
}

TEST_F(ShellViewHooksTest, AWebPageIsNoFolderView) {
  MakePane();
  HWND oldList = List();
  reports.clear();
  pane->NavigateTo(L"http://example.com/");
  ASSERT_TRUE(test::PumpUntil([&] { return !reports.empty(); }));
  ASSERT_TRUE(Settle());
  ASSERT_TRUE(pane->InWebView());
  EXPECT_EQ(pane->DefViewWnd(), nullptr);
  EXPECT_EQ(pane->ListViewWnd(), nullptr);
  EXPECT_FALSE(IsWindow(oldList));
  NavigateTo(dir.path());
  EXPECT_EQ(pane->DefViewWnd(), View().view);
  EXPECT_NE(GetPropW(List(), L"OldWndProc"), nullptr);
}

TEST_F(ShellViewHooksTest, DoubleClickOnAFolderOpensItInThePaneAndNeverReachesTheListView) {
  MakePane();
  HWND list = List();
  Click(WM_LBUTTONDBLCLK, PointAt(L"sub"));
  ASSERT_TRUE(test::PumpUntil([&] { return !reports.empty(); }));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(thumbnails, std::vector<std::wstring>{L"sub"}) << "a folder's name is asked for too";
  EXPECT_EQ(reports, (std::vector<Report>{{L"sub", sub}}));
  EXPECT_EQ(pane->SelectedFolder(), sub);
  EXPECT_EQ(pane->Browser().LocationURL(), sub);
  EXPECT_TRUE(views.front()->notes.empty()) << "the old list view never saw the double click";
  EXPECT_FALSE(IsWindow(list));
}

// Under Wine the navigation runs inside the hook and takes the list view
// with it, so whether the hook swallows the message shows only in what
// FolderItemAction answers.
TEST_F(ShellViewHooksTest, OnlyADoubleClickOrEnterOnAFolderIsDealtWith) {
  MakePane();
  struct Case {
    const char* name;
    const wchar_t* item;
    UINT message;
  };
  const Case cases[] = {
      {"a drawing's double click", L"site.dwg", WM_LBUTTONDBLCLK},
      {"a drawing's Enter", L"site.dwg", WM_KEYDOWN},
      {"a drawing's menu", L"site.dwg", WM_CONTEXTMENU},
      {"a folder's click", L"sub", WM_LBUTTONDOWN},
      {"a folder's menu: armed, passed on", L"sub", WM_CONTEXTMENU},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(FolderItemAction(*pane, List(), ItemOf(c.item), c.message));
  }
  EXPECT_EQ(pane->GetPendingMenuItem(), L"sub");
  EXPECT_FALSE(FolderItemAction(*pane, List(), -1, WM_KEYDOWN)) << "no item";
  EXPECT_FALSE(FolderItemAction(*pane, List(), 99, WM_KEYDOWN)) << "no such item";
  EXPECT_TRUE(reports.empty());

  EXPECT_TRUE(FolderItemAction(*pane, List(), ItemOf(L"sub"), WM_LBUTTONDBLCLK));
  ASSERT_TRUE(test::PumpUntil([&] { return !reports.empty(); }));
  EXPECT_EQ(reports, (std::vector<Report>{{L"sub", sub}}));
  // Names compare with their case.
  FolderPtr parentFolder = pane->FolderTree().SelectedFolder()->Parent();
  ASSERT_TRUE(parentFolder);
  EXPECT_FALSE(SelectChildFolder(parentFolder, L"SUB"));
  EXPECT_FALSE(SelectChildFolder(nullptr, L"sub"));
}

TEST_F(ShellViewHooksTest, ClicksOnADrawingSelectItsThumbnailAndReachTheListView) {
  MakePane();
  for (const std::wstring& name : {std::wstring(L"site.dwg"), std::wstring(kNonAnsiDrawing)}) {
    SCOPED_TRACE(testing::PrintToString(name));
    thumbnails.clear();
    View().notes.clear();
    const LPARAM point = PointAt(name);
    Click(WM_LBUTTONDOWN, point);
    Click(WM_LBUTTONDBLCLK, point);
    EXPECT_EQ(thumbnails, (std::vector<std::wstring>{name, name}));
    EXPECT_FALSE(View().notes.empty()) << "the double click went on to the list view";
    EXPECT_EQ(pane->Browser().LocationURL(), dir.path());
    EXPECT_TRUE(reports.empty());
  }
  // Pointing alone selects nothing in double-click mode; in single-click
  // mode it does.
  thumbnails.clear();
  SendMessageW(List(), WM_MOUSEMOVE, 0, 0);
  EXPECT_TRUE(thumbnails.empty());
  environment.singleClick = true;
  SendMessageW(List(), WM_MOUSEMOVE, 0, 0);
  EXPECT_EQ(thumbnails, std::vector<std::wstring>{kNonAnsiDrawing});
  // Off the items nothing is asked for.
  thumbnails.clear();
  RECT client = {};
  GetClientRect(List(), &client);
  const POINT corner = {client.right - 2, client.bottom - 2};
  POINT screen = corner;
  ClientToScreen(List(), &screen);
  SetCursorPos(screen.x, screen.y);
  SendMessageW(List(), WM_MOUSEMOVE, 0, 0);
  Click(WM_LBUTTONDBLCLK, MAKELPARAM(corner.x, corner.y));
  EXPECT_TRUE(thumbnails.empty());
}

TEST_F(ShellViewHooksTest, EnterOpensTheFocusedSelectedFolderAndOtherwiseReachesTheListView) {
  MakePane();
  // No item both focused and selected (a navigation focuses the first
  // without selecting it).
  ASSERT_EQ(GetFocusedListItem(List()), -1);
  SendMessageW(List(), WM_KEYDOWN, VK_RETURN, 0);
  test::PumpMessages();
  EXPECT_FALSE(View().notes.empty()) << "the key went on to the list view";
  // On a drawing, the same.
  const int site = ItemOf(L"site.dwg");
  ListView_SetItemState(List(), site, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
  View().notes.clear();
  SendMessageW(List(), WM_KEYDOWN, VK_RETURN, 0);
  test::PumpMessages();
  EXPECT_FALSE(View().notes.empty()) << "the key went on to the list view";
  EXPECT_TRUE(reports.empty());

  ListView_SetItemState(List(), ItemOf(L"sub"), LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
  View().notes.clear();
  auto& before = View();
  SendMessageW(List(), WM_KEYDOWN, VK_RETURN, 0);
  ASSERT_TRUE(test::PumpUntil([&] { return !reports.empty(); }));
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(before.notes.empty());
  EXPECT_EQ(reports, (std::vector<Report>{{L"sub", sub}}));
  EXPECT_EQ(pane->SelectedFolder(), sub);
}

TEST_F(ShellViewHooksTest, BackspaceGoesToTheTreesParentFolder) {
  MakePane();
  NavigateTo(sub);
  SendMessageW(List(), WM_KEYDOWN, VK_BACK, 0);
  ASSERT_TRUE(test::PumpUntil([&] { return !reports.empty(); }));
  ASSERT_TRUE(Settle());
  test::PumpMessages();
  ASSERT_TRUE(Settle());
  // The pane went up, not the shell's own folder view (the spy keeps that
  // from it), and once only.
  EXPECT_EQ(pane->SelectedFolder(), dir.path());
  EXPECT_EQ(pane->Browser().LocationURL(), dir.path());
  EXPECT_EQ(reports.front().second, dir.path());

  // At the tree's root nothing happens.
  reports.clear();
  pane->NavigateTo(pane->FolderTree().SpecialFolderText(CSIDL_DESKTOP));
  ASSERT_TRUE(test::PumpUntil([&] { return !reports.empty(); }));
  ASSERT_TRUE(Settle());
  ASSERT_FALSE(pane->FolderTree().SelectedFolder()->Parent());
  reports.clear();
  SendMessageW(List(), WM_KEYDOWN, VK_BACK, 0);
  test::PumpMessages();
  EXPECT_TRUE(Settle());
  EXPECT_TRUE(reports.empty());
}

TEST_F(ShellViewHooksTest, AUserActsWhileTheContainersHandlerIsStillBusy) {
  // The container's handler processes messages for a while after each
  // report (as a handler that does real work may); the user acts as soon as
  // the folder is reported. Every case ends with tree, browser and the
  // container's last report on one folder: the one the user asked for.
  struct Case {
    const char* name;
    std::function<void()> act;
    bool up;  // the user asked for the parent folder, not "sub"
  };
  const Case cases[] = {
      {"a tree click", [&] { pane->FolderTree().SetSelectedFolder(sub); }, false},
      {"a double click on a folder", [&] { Click(WM_LBUTTONDBLCLK, PointAt(L"sub")); }, false},
      {"Enter on a folder",
       [&] {
         ListView_SetItemState(List(), ItemOf(L"sub"), LVIS_FOCUSED | LVIS_SELECTED,
                               LVIS_FOCUSED | LVIS_SELECTED);
         SendMessageW(List(), WM_KEYDOWN, VK_RETURN, 0);
       },
       false},
      {"Backspace", [&] { SendMessageW(List(), WM_KEYDOWN, VK_BACK, 0); }, true},
  };
  MakePane();
  const std::wstring parentFolder = pane->FolderTree().SelectedFolder()->Parent()->FullPath();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (pane->Browser().LocationURL() != sub) NavigateTo(sub);
    bool acted = false;
    onReport = [&] {
      if (acted) return;
      acted = true;
      c.act();
      test::PumpUntil([] { return false; }, std::chrono::milliseconds(400));
    };
    pane->NavigateTo(dir.path());
    ASSERT_TRUE(test::PumpUntil([&] { return acted && reports.size() >= 2; }));
    ASSERT_TRUE(Settle());
    test::PumpMessages();
    ASSERT_TRUE(Settle());
    onReport = nullptr;
    const std::wstring wanted = c.up ? parentFolder : sub;
    EXPECT_EQ(pane->Browser().LocationURL(), wanted);
    EXPECT_EQ(pane->SelectedFolder(), wanted);
    EXPECT_EQ(reports.back().second, wanted);
  }
}

TEST_F(ShellViewHooksTest, WithoutContextMenuARightClickDoesNothing) {
  PropertyBag bag;
  bag.Set(kContextMenuKey, false);
  bag.Set(kViewKey, 3);
  MakePane(&bag);
  ASSERT_FALSE(pane->ContextMenu());
  PointAt(L"sub");
  POINT point = {};
  GetCursorPos(&point);
  SendMessageW(List(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(List()), MAKELPARAM(point.x, point.y));
  EXPECT_EQ(View().contextMenus, 0);
  EXPECT_TRUE(thumbnails.empty());
  EXPECT_TRUE(pane->GetPendingMenuItem().empty());

  pane->SetContextMenu(true);
  SendMessageW(List(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(List()), MAKELPARAM(point.x, point.y));
  EXPECT_EQ(View().contextMenus, 1);
  EXPECT_EQ(thumbnails, std::vector<std::wstring>{L"sub"});
  EXPECT_EQ(pane->GetPendingMenuItem(), L"sub");
  // A drawing's menu leaves the folder's name in place.
  PointAt(L"site.dwg");
  SendMessageW(List(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(List()), MAKELPARAM(point.x, point.y));
  EXPECT_EQ(View().contextMenus, 2);
  EXPECT_EQ(pane->GetPendingMenuItem(), L"sub");
}

HMENU MakeMenu(std::initializer_list<std::pair<UINT, const wchar_t*>> items) {
  HMENU menu = CreatePopupMenu();
  for (const auto& [id, text] : items) AppendMenuW(menu, MF_STRING, id, text);
  return menu;
}

bool IsDefault(HMENU menu, int position) {
  MENUITEMINFOW info = {};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STATE;
  GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info);
  return (info.fState & MFS_DEFAULT) != 0;
}

TEST_F(ShellViewHooksTest, AFoldersMenuOpensTheFolderInThePaneThroughItsLowerOpenItem) {
  // Wine's shell32 has no string 8502, and its menus never carry the item:
  // a library of our own gives the text, and the menu is one of ours.
  ScopedOpenItemResource resource({TestLibraryPath(), kOpenFolderStringId});
  ASSERT_EQ(OpenItemText(), kOpenItemText);
  MakePane();
  HWND view = View().view;
  auto simple = [&] { return SendMessageW(pane->StatusWnd(), SB_ISSIMPLE, 0, 0) != FALSE; };

  // A menu without the item disarms.
  pane->SetPendingMenuItem(L"sub");
  UniqueMenu plain(MakeMenu({{30, L"&Open"}, {31, L"Properties"}}));
  SetMenuDefaultItem(plain.get(), 30, FALSE);
  SendMessageW(view, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(plain.get()), 0);
  EXPECT_TRUE(simple());
  EXPECT_TRUE(pane->GetPendingMenuItem().empty());
  EXPECT_EQ(GetMenuDefaultItem(plain.get(), FALSE, 0), static_cast<UINT>(-1));
  SendMessageW(view, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  EXPECT_FALSE(simple());

  // Armed by a right click on the folder.
  PointAt(L"sub");
  SendMessageW(List(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(List()), 0);
  ASSERT_EQ(pane->GetPendingMenuItem(), L"sub");
  UniqueMenu menu(MakeMenu({{30, L"&Open"}, {31, kOpenItemText}, {32, L"Properties"}, {33, kOpenItemText}}));
  SetMenuDefaultItem(menu.get(), 30, FALSE);
  SendMessageW(view, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu.get()), 0);
  EXPECT_TRUE(simple());
  // Of the two items with the text, the lower one is redirected.
  EXPECT_EQ(GetMenuItemID(menu.get(), 1), 31u);
  EXPECT_FALSE(IsDefault(menu.get(), 1));
  EXPECT_EQ(GetMenuItemID(menu.get(), 3), kRedirectedCommandId);
  EXPECT_TRUE(IsDefault(menu.get(), 3));

  // Another item was the last one selected: closing disarms.
  SendMessageW(view, WM_MENUSELECT, MAKEWPARAM(32, MF_HILITE), reinterpret_cast<LPARAM>(menu.get()));
  SendMessageW(view, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  EXPECT_TRUE(pane->GetPendingMenuItem().empty());
  EXPECT_TRUE(reports.empty());

  // The redirected item last: closing opens the folder in the pane, and the
  // folder view whose hook is running goes in that navigation.
  SendMessageW(List(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(List()), 0);
  SendMessageW(view, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu.get()), 0);
  SendMessageW(view, WM_MENUSELECT, MAKEWPARAM(kRedirectedCommandId, MF_HILITE),
               reinterpret_cast<LPARAM>(menu.get()));
  SendMessageW(view, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  // Not inside the menu's closing: the shell's menu code still runs on this
  // folder view when it returns.
  EXPECT_TRUE(IsWindow(view));
  EXPECT_TRUE(reports.empty());
  ASSERT_TRUE(test::PumpUntil([&] { return !reports.empty(); }));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(reports, (std::vector<Report>{{L"sub", sub}}));
  EXPECT_FALSE(simple());
  EXPECT_FALSE(IsWindow(view));
  EXPECT_TRUE(pane->GetPendingMenuItem().empty()) << "disarmed once it has acted";

  // A later menu closed with nothing chosen opens nothing, in the new folder
  // or after going back up.
  reports.clear();
  SendMessageW(View().view, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  pane->FolderTree().SelectedFolder()->Parent()->SetSelected(true);
  ASSERT_TRUE(test::PumpUntil([&] { return !reports.empty(); }));
  ASSERT_TRUE(Settle());
  reports.clear();
  SendMessageW(View().view, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  test::PumpMessages();
  EXPECT_TRUE(Settle());
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(pane->Browser().LocationURL(), dir.path());
}

// The items of a menu, as text, for a failure message.
std::wstring MenuTexts(HMENU menu) {
  std::wstring texts;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    wchar_t text[128] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
    texts += L"[" + std::to_wstring(GetMenuItemID(menu, i)) + L" " + text + L"]";
  }
  return texts;
}

// Chooses the item that carries `command` with the keys, as a user would:
// one arrow down for each item that the menu stops at, then Enter. The keys
// wait in the queue for the menu's own loop.
bool ChooseWithKeys(HMENU menu, UINT command, HWND target) {
  int downs = 0;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    if ((GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) == 0) ++downs;
    if (GetMenuItemID(menu, i) != command) continue;
    for (int k = 0; k < downs; ++k) PostMessageW(target, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(target, WM_KEYDOWN, VK_RETURN, 0);
    return true;
  }
  PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, 0);
  return false;
}

TEST_F(ShellViewHooksTest, TheShellsOwnMenuOpensTheFolderOnceItsLoopHasReturnedAndThenDisarms) {
  // An item text of Wine's own folder menu stands in for the shell's string.
  ScopedOpenItemResource resource({TestLibraryPath(), kWineMenuItemStringId});
  MakePane();
  realMenus = true;
  const int item = ItemOf(L"sub");
  ASSERT_GE(item, 0);
  auto rightClickSub = [&] {
    ListView_SetItemState(List(), -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemState(List(), ItemOf(L"sub"), LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    PointAt(L"sub");
    POINT point = {};
    GetCursorPos(&point);
    SendMessageW(List(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(List()), MAKELPARAM(point.x, point.y));
  };

  HWND view = View().view;
  std::wstring texts;
  bool chosen = false;
  onMenu = [&](HMENU menu) {
    texts = MenuTexts(menu);
    chosen = ChooseWithKeys(menu, kRedirectedCommandId, List());
  };
  rightClickSub();
  // The menu's loop ran inside that call, and has returned.
  ASSERT_TRUE(chosen) << testing::PrintToString(texts);
  EXPECT_TRUE(IsWindow(view)) << "the folder view outlives the menu that belongs to it";
  EXPECT_TRUE(reports.empty());
  ASSERT_TRUE(test::PumpUntil([&] { return !reports.empty(); }));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(reports, (std::vector<Report>{{L"sub", sub}}));
  EXPECT_EQ(pane->Browser().LocationURL(), sub);
  EXPECT_TRUE(pane->GetPendingMenuItem().empty());

  // Back in the parent, the folder's menu dismissed with Esc opens nothing.
  NavigateTo(dir.path());
  onMenu = [&](HMENU) { PostMessageW(List(), WM_KEYDOWN, VK_ESCAPE, 0); };
  rightClickSub();
  test::PumpMessages();
  EXPECT_TRUE(Settle());
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(pane->Browser().LocationURL(), dir.path());
  EXPECT_TRUE(pane->GetPendingMenuItem().empty());
}

TEST_F(ShellViewHooksTest, AContainerThatDropsThePaneInsideADoubleClickLeavesNothingBehind) {
  MakePane();
  HWND list = List();
  std::weak_ptr<ExplorerViewControl> watch = pane;
  onReport = [this] {
    // The container ends the pane while the list view's hook is running.
    onReport = nullptr;
    spies.clear();
    embeddingSpy.reset();
    DestroyWindow(pane->Window());
    pane.reset();
  };
  Click(WM_LBUTTONDBLCLK, PointAt(L"sub"));
  ASSERT_TRUE(test::PumpUntil([&] { return watch.expired(); }));
  EXPECT_FALSE(IsWindow(list));
  EXPECT_EQ(reports.size(), 1u);
}

}  // namespace
}  // namespace drafthold
