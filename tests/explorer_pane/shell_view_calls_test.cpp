// The calls of the shell view hooks: view-mode commands, a real list view's
// hit test and items, real menus, and string resources of a library of our
// own (Wine's shell32 has no string 8502, the text the hooks look for).
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "explorer_pane/shell_view_calls.h"
#include "explorer_pane/shell_menu.h"
#include "support/test_support.h"

namespace drafthold::test {
namespace {

// The texts of the test library's string table (test_menu_strings.rc).
constexpr wchar_t kOpenItemText[] = L"E&xplore in pane";
// A second string id in the test library, holding text outside the ANSI code page.
constexpr UINT kNonAnsiStringId = 8503;
constexpr wchar_t kNonAnsiText[] = L"\u00d6ffnen \u958b\u304f";  // Öffnen 開く

// The test library is looked for beside the running executable: the module's own file name is cut
// after its last backslash.
std::wstring TestLibraryPath() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder = path;
  return folder.substr(0, folder.find_last_of(L'\\') + 1) + L"test_menu_strings.dll";
}

// Set only for the span of one test, so the window procedure records nothing outside it.
std::vector<WPARAM>* g_commands = nullptr;

LRESULT CALLBACK RecordCommands(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Only WM_COMMAND messages with lParam 0 are recorded, that is, commands not sent by a child
  // control.
  if (message == WM_COMMAND && g_commands != nullptr && lParam == 0) g_commands->push_back(wParam);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST(ShellViewCalls, ViewModesSendTheirCommandsAndAnythingElseZero) {
  std::vector<WPARAM> commands;
  g_commands = &commands;
  UniqueHwnd view = MakeHiddenWindow(RecordCommands);
  // Modes 0 to 3 and the thumbnail mode each map to one command. 4, 28713 and 0xFFFFFFFF are
  // outside the range and send 0, so a command value passed as a mode is not taken as one. The
  // call with a null window sends nothing, which leaves eight entries.
  const std::uint32_t modes[] = {0, 1, 2, 3, kShellViewThumbnailCommand, 4, 28713, 0xFFFFFFFFu};
  for (std::uint32_t mode : modes) SetShellViewMode(view.get(), mode);
  SetShellViewMode(nullptr, 0);
  g_commands = nullptr;
  EXPECT_EQ(commands, (std::vector<WPARAM>{28713, 28716, 28714, 28715, 28721, 0, 0, 0}));
}

class ListViewCallsTest : public testing::Test {
 protected:
  // A visible report-mode list view with two 150-pixel columns inside a hidden overlapped window.
  // Its items are kNames in order, so an item's index matches its index in kNames, and each has
  // "Drawing" in column 1.
  ListViewCallsTest() {
    list_ = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 400, 300,
                            parent_.get(), nullptr, GetModuleHandleW(nullptr), nullptr);
    LVCOLUMNW column = {};
    column.mask = LVCF_WIDTH;
    column.cx = 150;
    ListView_InsertColumn(list_, 0, &column);
    ListView_InsertColumn(list_, 1, &column);
    for (const wchar_t* name : kNames) {
      LVITEMW item = {};
      item.mask = LVIF_TEXT;
      // Inserting at the current count appends, which keeps the order of kNames.
      item.iItem = ListView_GetItemCount(list_);
      item.pszText = const_cast<wchar_t*>(name);
      const int index = ListView_InsertItem(list_, &item);
      ListView_SetItemText(list_, index, 1, const_cast<wchar_t*>(L"Drawing"));
    }
  }

  // Only the point is filled in; the hit test writes iItem and flags.
  LVHITTESTINFO HitAt(POINT point) {
    LVHITTESTINFO info = {};
    info.pt = point;
    return info;
  }

  static constexpr const wchar_t* kNames[] = {L"site.dwg", L"\u043f\u043b\u0430\u043d \u56f3\u9762.dwg",
                                              L"Sub folder"};
  UniqueHwnd parent_ = MakeHiddenWindow(nullptr, nullptr, WS_OVERLAPPEDWINDOW);
  HWND list_ = nullptr;  // destroyed with its parent
};

TEST_F(ListViewCallsTest, HitTestFindsTheItemUnderAPointAndNothingElsewhere) {
  for (int item = 0; item < 3; ++item) {
    RECT label = {};
    ListView_GetItemRect(list_, item, &label, LVIR_LABEL);
    // A point four pixels inside the label's left edge, at its vertical middle, lies on the item
    // in report mode.
    LVHITTESTINFO info = HitAt({label.left + 4, (label.top + label.bottom) / 2});
    EXPECT_EQ(ListViewHitTest(list_, info), item);
    EXPECT_EQ(info.iItem, item);
    EXPECT_NE(info.flags & LVHT_ONITEM, 0u);
  }
  // There is no item below the three rows of the 300-pixel list.
  LVHITTESTINFO below = HitAt({10, 290});
  EXPECT_EQ(ListViewHitTest(list_, below), -1);
  EXPECT_EQ(below.flags & LVHT_ONITEM, 0u);
}

TEST_F(ListViewCallsTest, ItemTextsComeBackWholeOutsideTheAnsiCodePage) {
  // Column 0 holds the item's name and the third argument picks a subitem; an index past the three
  // items gives an empty string.
  for (int item = 0; item < 3; ++item) EXPECT_EQ(GetListItemText(list_, item), kNames[item]);
  EXPECT_EQ(GetListItemText(list_, 1, 1), L"Drawing");
  EXPECT_EQ(GetListItemText(list_, 7), L"");
}

TEST_F(ListViewCallsTest, EnterActsOnTheItemThatIsBothFocusedAndSelected) {
  // GetFocusedListItem counts an item only when it has both states. GetNextListItem searches after
  // the start index, and -1 starts from the top.
  EXPECT_EQ(GetFocusedListItem(list_), -1);
  ListView_SetItemState(list_, 2, LVIS_FOCUSED, LVIS_FOCUSED);
  EXPECT_EQ(GetFocusedListItem(list_), -1) << "focused, not selected";
  ListView_SetItemState(list_, 0, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(GetFocusedListItem(list_), -1) << "selected, not focused";
  ListView_SetItemState(list_, 2, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(GetFocusedListItem(list_), 2);

  EXPECT_EQ(GetNextListItem(list_, -1, LVNI_SELECTED), 0);
  EXPECT_EQ(GetNextListItem(list_, 0, LVNI_SELECTED), 2);
  EXPECT_EQ(GetNextListItem(list_, 2, LVNI_SELECTED), -1);
}

// Each failure gives an empty string: an id the library lacks, a library that is not there, or an
// empty path.
TEST(ShellMenu, LoadDllStringReadsALibrarysStringsAndNothingOnFailure) {
  const std::wstring library = TestLibraryPath();
  EXPECT_EQ(LoadDllString(library, kOpenFolderStringId), kOpenItemText);
  EXPECT_EQ(LoadDllString(library, kNonAnsiStringId), kNonAnsiText);
  EXPECT_EQ(LoadDllString(library, 4711), L"");
  EXPECT_EQ(LoadDllString(L"no_such_library_here.dll", kOpenFolderStringId), L"");
  EXPECT_EQ(LoadDllString(L"", kOpenFolderStringId), L"");
}

TEST(ShellMenu, OpenItemTextComesFromTheResourceInForce) {
  // By default the resource in force is string 8502 of shell32.dll; the scoped override lasts only
  // to the end of its block.
  EXPECT_EQ(OpenItemResource().library, L"shell32.dll");
  EXPECT_EQ(OpenItemResource().id, 8502u);
  {
    ScopedOpenItemResource scoped({TestLibraryPath(), kOpenFolderStringId});
    EXPECT_EQ(OpenItemText(), kOpenItemText);
  }
  EXPECT_EQ(OpenItemResource().library, L"shell32.dll");
  // Wine's shell32 has no string 8502: the real text is empty there.
}

struct MenuItem {
  UINT id;
  const wchar_t* text;  // null: a separator
};

// Separators get id 0 and no text, and items are appended in list order, so a position equals its
// index in the list.
HMENU MakeMenu(std::initializer_list<MenuItem> items) {
  HMENU menu = CreatePopupMenu();
  for (const MenuItem& item : items) {
    if (item.text == nullptr) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuW(menu, MF_STRING, item.id, item.text);
    }
  }
  return menu;
}

using UniqueMenu = std::unique_ptr<std::remove_pointer_t<HMENU>, detail::FreeWith<DestroyMenu>>;

TEST(ShellMenu, FindMenuItemByTextMatchesWholeTextsAndTheLowestItemWins) {
  UniqueMenu menu(MakeMenu({{10, L"&Open"},
                            {11, kOpenItemText},
                            {0, nullptr},
                            {12, kNonAnsiText},
                            {13, L"E&xplore in pane..."},
                            {14, kOpenItemText}}));
  HMENU sub = CreatePopupMenu();
  AppendMenuW(sub, MF_STRING, 20, L"inner");
  // A submenu with the same text as item 10, appended after all the items; MF_POPUP passes the
  // submenu's handle as the item id.
  AppendMenuW(menu.get(), MF_POPUP, reinterpret_cast<UINT_PTR>(sub), L"&Open");

  struct Case {
    const wchar_t* text;
    UINT id;
  };
  // Matching is exact on the whole text, so item 13's text with trailing dots does not count for
  // kOpenItemText.
  const Case cases[] = {
      {kOpenItemText, 14},       // two items have it: the lower one
      {kNonAnsiText, 12},        // read back with the wide call
      {L"&Open", 10},            // the submenu of that name has no command
      {L"Open", 0},              // "&" counts
      {L"e&xplore in pane", 0},  // so does letter case
      {L"inner", 0},             // submenus are not searched
      {L"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
    // 0 means that no item matched.
    EXPECT_EQ(FindMenuItemByText(menu.get(), c.text), c.id);
  }
}

// The id and state of each item of a menu, top to bottom.
std::vector<std::pair<UINT, bool>> IdsAndDefaults(HMENU menu) {
  std::vector<std::pair<UINT, bool>> items;
  for (int position = 0; position < GetMenuItemCount(menu); ++position) {
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_STATE;
    // TRUE makes the index a position rather than a command id, so items that share an id are
    // still read one by one.
    GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info);
    items.emplace_back(info.wID, (info.fState & MFS_DEFAULT) != 0);
  }
  return items;
}

TEST(ShellMenu, RedirectionMakesTheLowestItemWithTheTextTheDefaultWithCommandOne) {
  ScopedOpenItemResource scoped({TestLibraryPath(), kOpenFolderStringId});
  const std::wstring text = OpenItemText();
  ASSERT_EQ(text, kOpenItemText);

  // Of items 31 and 33, which both have the text, the bottom one, 33, gets kRedirectedCommandId
  // and becomes the default, and item 30 loses the default it had.
  UniqueMenu menu(MakeMenu({{30, L"&Open"}, {31, kOpenItemText}, {32, L"Properties"}, {33, kOpenItemText}}));
  // Here FALSE makes 30 a command id rather than a position.
  SetMenuDefaultItem(menu.get(), 30, FALSE);
  EXPECT_TRUE(RedirectMenuItem(menu.get(), text));
  EXPECT_EQ(IdsAndDefaults(menu.get()),
            (std::vector<std::pair<UINT, bool>>{
                {30, false}, {31, false}, {32, false}, {kRedirectedCommandId, true}}));
  // With FALSE, GetMenuDefaultItem reports the default by its command id.
  EXPECT_EQ(GetMenuDefaultItem(menu.get(), FALSE, 0), kRedirectedCommandId);

  // Two items under one command identifier: the lower one is still the one.
  UniqueMenu shared(MakeMenu({{40, kOpenItemText}, {40, kOpenItemText}}));
  // Both items share id 40, so only a change by position can tell them apart; the second item is
  // the one rewritten.
  EXPECT_TRUE(RedirectMenuItem(shared.get(), text));
  EXPECT_EQ(IdsAndDefaults(shared.get()),
            (std::vector<std::pair<UINT, bool>>{{40, false}, {kRedirectedCommandId, true}}));
}

TEST(ShellMenu, WithoutTheTextTheMenuKeepsNoDefaultItem) {
  struct Case {
    const char* name;
    std::wstring text;
  };
  const Case cases[] = {
      {"no item has it", L"Explore"},
      {"the resource gave nothing", L""},
  };
  // When no item carries the text, RedirectMenuItem returns false, yet the default set before is
  // still cleared and no id changes. An empty text does not match item 31's empty text either.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UniqueMenu menu(MakeMenu({{30, L"&Open"}, {31, L""}, {32, L"Properties"}}));
    SetMenuDefaultItem(menu.get(), 30, FALSE);
    EXPECT_FALSE(RedirectMenuItem(menu.get(), c.text));
    // -1 as a UINT is what GetMenuDefaultItem gives when the menu has no default.
    EXPECT_EQ(GetMenuDefaultItem(menu.get(), FALSE, 0), static_cast<UINT>(-1));
    EXPECT_EQ(IdsAndDefaults(menu.get()),
              (std::vector<std::pair<UINT, bool>>{{30, false}, {31, false}, {32, false}}));
  }
}

}  // namespace
}  // namespace drafthold::test
