#include "hosted/folder_tree/folder_tree.h"

#include <gtest/gtest.h>

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace drafthold {
namespace {

// One raised event, in the order raised.
struct Event {
  enum Kind { Selection, ShellChange, GuardSet, GuardClear } kind;
  std::wstring text;  // the folder's text value, if there is a folder
  bool moving = false;
  TreeSelectionCause cause = TreeSelectionCause::Program;
  long code = 0;
};

std::wstring TextOf(const FolderPtr& folder) { return folder ? folder->Text() : std::wstring(); }

class FolderTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tree.Create(parent.get(), RECT{0, 0, 300, 400}));
    tree.TreeSelectionEvent = [this](const FolderPtr& folder, bool moving, TreeSelectionCause cause) {
      events.push_back({Event::Selection, TextOf(folder), moving, cause});
    };
    tree.TreeShellChangeEvent = [this](const FolderPtr& folder, long code) {
      events.push_back({Event::ShellChange, TextOf(folder), false, {}, code});
    };
    tree.TreeGuardSetEvent = [this](TreeWork, const FolderPtr& folder) {
      events.push_back({Event::GuardSet, TextOf(folder)});
    };
    tree.TreeGuardClearEvent = [this](TreeWork, const FolderPtr& folder) {
      events.push_back({Event::GuardClear, TextOf(folder)});
    };
  }

  std::vector<Event> Selections() const {
    std::vector<Event> found;
    for (const Event& event : events)
      if (event.kind == Event::Selection) found.push_back(event);
    return found;
  }

  // The child of `folder` with this display name, or none.
  static FolderPtr ChildNamed(const FolderPtr& folder, const std::wstring& name) {
    for (FolderPtr child = folder->Child(); child; child = child->NextSibling())
      if (child->DisplayName() == name) return child;
    return {};
  }

  UniqueHwnd parent = test::MakeHiddenWindow();
  FolderTreeview tree;
  std::vector<Event> events;
  test::TempDir dir;
};

TEST_F(FolderTreeTest, IsATreeViewInsideItsOuterWindowRootedAtTheDesktop) {
  EXPECT_EQ(GetParent(tree.hwnd()), parent.get());
  EXPECT_EQ(GetParent(tree.TreeHwnd()), tree.hwnd());
  wchar_t name[64] = {};
  GetClassNameW(tree.TreeHwnd(), name, 64);
  EXPECT_STREQ(name, WC_TREEVIEWW);

  FolderPtr root = tree.RootFolder();
  ASSERT_TRUE(root);
  EXPECT_EQ(tree.SelectedFolder(), root);
  EXPECT_FALSE(root->Parent());
  EXPECT_TRUE(root->Expanded());
  EXPECT_TRUE(root->FullPath().empty());
  EXPECT_EQ(root->Text(), tree.SpecialFolderText(CSIDL_DESKTOP));
  EXPECT_TRUE(IsDesktopPidl(root->pidlFQ()));
  EXPECT_TRUE(root->ShellFolder());
  EXPECT_TRUE(root->SmallIcon());
  EXPECT_TRUE(root->LargeIcon());
  EXPECT_GE(tree.TreeShellVersion(), 5.0);
  EXPECT_TRUE(tree.TreeOption());
  EXPECT_EQ(tree.TreeTimingSetting(), 500);
  tree.SetTreeTimingSetting(0);
  EXPECT_EQ(tree.TreeTimingSetting(), 0);
  EXPECT_TRUE(events.empty());  // creating the tree raises nothing
}

TEST_F(FolderTreeTest, SelectsAFolderByEveryTextThatNamesIt) {
  const std::wstring folder = dir.MakeDir(L"Drawings");
  std::wstring url = L"file:///";
  for (wchar_t c : folder) url += c == L'\\' ? L'/' : c;
  const std::wstring forms[] = {folder, folder + L"\\", url, dir.path() + L"\\DRAWINGS"};
  for (const std::wstring& form : forms) {
    SCOPED_TRACE(form);
    tree.RootFolder()->SetSelected(true);
    events.clear();
    ASSERT_TRUE(tree.SetSelectedFolder(form));
    FolderPtr selected = tree.SelectedFolder();
    ASSERT_TRUE(selected);
    EXPECT_TRUE(selected->Selected());
    EXPECT_EQ(selected->FullPath(), folder);
    EXPECT_EQ(selected->Text(), folder);
    EXPECT_EQ(selected->DisplayName(), L"Drawings");
    for (FolderPtr ancestor = selected->Parent(); ancestor; ancestor = ancestor->Parent())
      EXPECT_TRUE(ancestor->Expanded()) << ancestor->Text();
    ASSERT_EQ(Selections().size(), 1u);
    EXPECT_EQ(Selections()[0].text, folder);
    EXPECT_FALSE(Selections()[0].moving);
    EXPECT_EQ(Selections()[0].cause, TreeSelectionCause::Program);
  }

  // Selecting the selected folder again still raises the event: a program
  // asking for a folder wants it shown.
  events.clear();
  ASSERT_TRUE(tree.SetSelectedFolder(folder));
  EXPECT_EQ(Selections().size(), 1u);

  // A folder the tree has read is found by its display name too.
  ASSERT_TRUE(tree.SetSelectedFolder(dir.path()));
  ASSERT_TRUE(tree.SetSelectedFolder(L"drawings"));
  EXPECT_EQ(TextOf(tree.SelectedFolder()), folder);
}

TEST_F(FolderTreeTest, SelectsSpecialFoldersByTheirTextInAnyCase) {
  for (int csidl : {CSIDL_DESKTOP, CSIDL_INTERNET, CSIDL_CONTROLS, CSIDL_PRINTERS, CSIDL_BITBUCKET,
                    CSIDL_DRIVES, CSIDL_NETWORK}) {
    const std::wstring text = tree.SpecialFolderText(csidl);
    SCOPED_TRACE(text);
    ASSERT_FALSE(text.empty());
    std::wstring upper = text;
    CharUpperW(upper.data());
    for (const std::wstring& form : {text, upper}) {
      tree.SetSelectedFolder(dir.path());
      ASSERT_TRUE(tree.SetSelectedFolder(form));
      FolderPtr selected = tree.SelectedFolder();
      UniquePidl expected = SpecialFolderPidl(csidl);
      EXPECT_TRUE(SamePidl(selected->pidlFQ(), expected.get()));
      // A virtual folder has no path: its text is its display name, which is
      // what SpecialFolderText gives.
      EXPECT_TRUE(selected->FullPath().empty());
      EXPECT_EQ(selected->Text(), text);
    }
  }
  // The parsing name of a virtual folder selects it as well.
  UniquePidl drives = SpecialFolderPidl(CSIDL_DRIVES);
  ASSERT_TRUE(tree.SetSelectedFolder(ShellParsingName(drives.get())));
  EXPECT_TRUE(SamePidl(tree.SelectedFolder()->pidlFQ(), drives.get()));
}

TEST_F(FolderTreeTest, EveryTopFolderIsSelectedAgainByItsOwnText) {
  // What the explorer pane stores and compares is the text value; each must
  // lead back to a folder with that text. (A path leads to its place under My
  // Computer, which need not be the desktop's shortcut node to it.)
  std::vector<FolderPtr> top;
  for (FolderPtr child = tree.RootFolder()->Child(); child; child = child->NextSibling())
    top.push_back(child);
  ASSERT_GE(top.size(), 2u);
  for (const FolderPtr& folder : top) {
    SCOPED_TRACE(folder->Text());
    tree.RootFolder()->SetSelected(true);
    ASSERT_TRUE(tree.SetSelectedFolder(folder->Text()));
    EXPECT_EQ(tree.SelectedFolder()->Text(), folder->Text());
    if (folder->FullPath().empty()) {
      EXPECT_EQ(tree.SelectedFolder(), folder);
    }
  }
}

TEST_F(FolderTreeTest, TextsThatNameNoFolderChangeNothing) {
  const std::wstring file = dir.WriteFile(L"plan.dwg", "AC1015");
  ASSERT_TRUE(tree.SetSelectedFolder(dir.path()));
  events.clear();
  for (const std::wstring& text :
       {std::wstring(), dir / L"missing", file, std::wstring(L"No Such Folder"),
        std::wstring(L"http://example.com/"), std::wstring(L"::{00000000-0000-0000-0000-000000000000}")}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(tree.SetSelectedFolder(text));
    EXPECT_EQ(TextOf(tree.SelectedFolder()), dir.path());
  }
  EXPECT_TRUE(Selections().empty());
}

TEST_F(FolderTreeTest, ChildrenAreReadWhenFirstNeeded) {
  const std::wstring outer = dir.MakeDir(L"Outer");
  ASSERT_TRUE(tree.SetSelectedFolder(dir.path()));
  FolderPtr node = ChildNamed(tree.SelectedFolder(), L"Outer");
  ASSERT_TRUE(node);
  EXPECT_FALSE(node->Expanded());

  // Made after the tree read Outer's parent, but before Outer was opened.
  CreateDirectoryW((outer + L"\\Inner").c_str(), nullptr);
  CreateDirectoryW((outer + L"\\Annex").c_str(), nullptr);
  const UINT before = TreeView_GetCount(tree.TreeHwnd());
  node->SetExpanded(true);
  EXPECT_TRUE(node->Expanded());
  EXPECT_EQ(TreeView_GetCount(tree.TreeHwnd()), before + 2);
  FolderPtr first = node->Child();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->DisplayName(), L"Annex");  // the shell's order
  ASSERT_TRUE(first->NextSibling());
  EXPECT_EQ(first->NextSibling()->DisplayName(), L"Inner");
  EXPECT_FALSE(first->NextSibling()->NextSibling());
  EXPECT_EQ(first->Parent(), node);

  // Asking for the first child reads the children without expanding.
  FolderPtr inner = first->NextSibling();
  CreateDirectoryW((outer + L"\\Inner\\Deep").c_str(), nullptr);
  FolderPtr deep = inner->Child();
  ASSERT_TRUE(deep);
  EXPECT_EQ(deep->FullPath(), outer + L"\\Inner\\Deep");
  EXPECT_FALSE(inner->Expanded());
  // A folder without sub-folders has none, and files never appear.
  dir.WriteFile(L"Outer\\Inner\\Deep\\note.txt", "x");
  EXPECT_FALSE(deep->Child());
}

// Nodes take their images late, and plain folders without asking the shell
// each time; every node must still show what the shell shows for it. The
// desktop's and the user profile's folders are the ones with icons of their
// own, if any.
TEST_F(FolderTreeTest, EachNodeShowsTheShellsImagesForItsFolder) {
  dir.MakeDir(L"Plain");
  wchar_t profile[MAX_PATH] = {};
  ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, profile)));
  ASSERT_TRUE(tree.SetSelectedFolder(profile));
  tree.SelectedFolder()->SetExpanded(true);
  ASSERT_TRUE(tree.SetSelectedFolder(dir.path()));
  tree.SelectedFolder()->SetExpanded(true);

  // Each node with the shell's images for its folder.
  struct Node {
    HTREEITEM item;
    std::wstring text;
    int image, openImage;
  };
  std::vector<Node> nodes;
  std::vector<HTREEITEM> pending = {TreeView_GetRoot(tree.TreeHwnd())};
  while (!pending.empty()) {
    HTREEITEM item = pending.back();
    pending.pop_back();
    for (HTREEITEM child = TreeView_GetChild(tree.TreeHwnd(), item); child != nullptr;
         child = TreeView_GetNextSibling(tree.TreeHwnd(), child))
      pending.push_back(child);
    TVITEMW shown = {};
    shown.mask = TVIF_PARAM;
    shown.hItem = item;
    ASSERT_TRUE(TreeView_GetItem(tree.TreeHwnd(), &shown));
    const auto* folder = reinterpret_cast<const Folder*>(shown.lParam);
    Node node = {item, folder->Text()};
    for (UINT open : {0u, static_cast<UINT>(SHGFI_OPENICON)}) {
      SHFILEINFOW info = {};
      ASSERT_TRUE(SHGetFileInfoW(reinterpret_cast<LPCWSTR>(folder->pidlFQ()), 0, &info, sizeof info,
                                 SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | open));
      (open != 0 ? node.openImage : node.image) = info.iIcon;
    }
    nodes.push_back(node);
  }
  ASSERT_GT(nodes.size(), 5u);
  auto shownImages = [&](const Node& node) {
    TVITEMW shown = {};
    shown.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    shown.hItem = node.item;
    TreeView_GetItem(tree.TreeHwnd(), &shown);
    return std::pair(shown.iImage, shown.iSelectedImage);
  };
  // Asking shows them all; the images of some come from the message loop.
  for (const Node& node : nodes) shownImages(node);
  test::PumpUntil([&] {
    return std::all_of(nodes.begin(), nodes.end(), [&](const Node& node) {
      return shownImages(node) == std::pair(node.image, node.openImage);
    });
  });
  for (const Node& node : nodes)
    EXPECT_EQ(shownImages(node), std::pair(node.image, node.openImage)) << node.text;
}

TEST_F(FolderTreeTest, GuardEventsEncloseTheTreesOwnWorkAndNoSelection) {
  const std::wstring outer = dir.MakeDir(L"Outer");
  CreateDirectoryW((outer + L"\\Inner").c_str(), nullptr);
  ASSERT_TRUE(tree.SetSelectedFolder(outer + L"\\Inner"));
  FolderPtr node = tree.SelectedFolder()->Parent();
  ASSERT_EQ(TextOf(node), outer);
  events.clear();

  // Collapsing the branch that holds the selection makes the tree view move
  // its selection; that is reported after the work, not inside it.
  node->SetExpanded(false);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, Event::GuardSet);
  EXPECT_EQ(events[1].kind, Event::GuardClear);
  EXPECT_EQ(events[2].kind, Event::Selection);
  EXPECT_EQ(events[2].text, outer);
  EXPECT_FALSE(events[2].moving);
  EXPECT_EQ(events[2].cause, TreeSelectionCause::Tree);

  // Reading children is enclosed as well.
  events.clear();
  CreateDirectoryW((dir / L"Fresh").c_str(), nullptr);
  CreateDirectoryW((dir / L"Fresh\\Sub").c_str(), nullptr);
  tree.TreeRefresh();
  FolderPtr fresh = ChildNamed(tree.SelectedFolder()->Parent(), L"Fresh");
  ASSERT_TRUE(fresh);
  events.clear();
  fresh->SetExpanded(true);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, Event::GuardSet);
  EXPECT_EQ(events[1].kind, Event::GuardClear);
}

TEST_F(FolderTreeTest, KeyboardSelectionMovesFirstAndSettlesAfterTheTimingSetting) {
  dir.MakeDir(L"A");
  dir.MakeDir(L"B");
  dir.MakeDir(L"C");
  ASSERT_TRUE(tree.SetSelectedFolder(dir / L"A"));
  tree.SetTreeTimingSetting(50);
  events.clear();

  SendMessageW(tree.TreeHwnd(), WM_KEYDOWN, VK_DOWN, 0);
  SendMessageW(tree.TreeHwnd(), WM_KEYDOWN, VK_DOWN, 0);
  // Nothing is raised inside the tree view's own key handling.
  EXPECT_TRUE(Selections().empty());
  // One moving event for the run, at its first key.
  ASSERT_TRUE(test::PumpUntil([&] { return !Selections().empty(); }));
  EXPECT_TRUE(Selections()[0].moving);
  EXPECT_EQ(Selections()[0].cause, TreeSelectionCause::Keyboard);
  EXPECT_EQ(Selections()[0].text, dir / L"B");
  // An owner may change the setting while the run goes on; the run still settles.
  tree.SetTreeTimingSetting(0);
  ASSERT_TRUE(test::PumpUntil([&] { return Selections().size() == 2; }));
  EXPECT_FALSE(Selections()[1].moving);
  EXPECT_EQ(Selections()[1].cause, TreeSelectionCause::Settled);
  EXPECT_EQ(Selections()[1].text, dir / L"C");

  // With no wait, a key settles at once: one event, not moving.
  events.clear();
  SendMessageW(tree.TreeHwnd(), WM_KEYDOWN, VK_UP, 0);
  ASSERT_TRUE(test::PumpUntil([&] { return !Selections().empty(); }));
  ASSERT_EQ(Selections().size(), 1u);
  EXPECT_FALSE(Selections()[0].moving);
  EXPECT_EQ(Selections()[0].text, dir / L"B");

  // A click has settled already, whatever the setting.
  tree.SetTreeTimingSetting(500);
  events.clear();
  HTREEITEM next = TreeView_GetNextSibling(tree.TreeHwnd(), TreeView_GetSelection(tree.TreeHwnd()));
  RECT label = {};
  ASSERT_TRUE(TreeView_GetItemRect(tree.TreeHwnd(), next, &label, TRUE));
  const LPARAM at = MAKELPARAM(label.left + 2, (label.top + label.bottom) / 2);
  // The tree view waits for the button's release inside its button-down
  // handling (to tell a click from a drag), so the release is queued first.
  PostMessageW(tree.TreeHwnd(), WM_LBUTTONUP, 0, at);
  SendMessageW(tree.TreeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  ASSERT_TRUE(test::PumpUntil([&] { return !Selections().empty(); }));
  ASSERT_EQ(Selections().size(), 1u);
  EXPECT_FALSE(Selections()[0].moving);
  EXPECT_EQ(Selections()[0].cause, TreeSelectionCause::Mouse);
  EXPECT_EQ(Selections()[0].text, dir / L"C");
}

TEST_F(FolderTreeTest, ShellChangeNotificationsReachTheOwnerAndTheTree) {
  ASSERT_TRUE(tree.SetSelectedFolder(dir.path()));
  events.clear();
  SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW | SHCNF_FLUSH, dir.path().c_str(), nullptr);
  auto changeFor = [&](long code, const std::wstring& text) {
    for (const Event& event : events)
      if (event.kind == Event::ShellChange && event.code == code && event.text == text) return true;
    return false;
  };
  ASSERT_TRUE(test::PumpUntil([&] { return changeFor(SHCNE_UPDATEDIR, dir.path()); }));
  EXPECT_EQ(SHCNE_UPDATEDIR, 4096);

  // A folder made inside a folder the tree has read appears in the tree.
  EXPECT_FALSE(tree.SelectedFolder()->Child());
  const std::wstring made = dir.MakeDir(L"Made");
  SHChangeNotify(SHCNE_MKDIR, SHCNF_PATHW | SHCNF_FLUSH, made.c_str(), nullptr);
  ASSERT_TRUE(test::PumpUntil([&] { return changeFor(SHCNE_MKDIR, made); }));
  EXPECT_TRUE(ChildNamed(tree.SelectedFolder(), L"Made"));

  // The selected folder removed: the selection moves to its parent, and says so.
  ASSERT_TRUE(tree.SetSelectedFolder(made));
  RemoveDirectoryW(made.c_str());
  events.clear();
  SHChangeNotify(SHCNE_RMDIR, SHCNF_PATHW | SHCNF_FLUSH, made.c_str(), nullptr);
  ASSERT_TRUE(test::PumpUntil([&] { return !Selections().empty(); }));
  EXPECT_EQ(TextOf(tree.SelectedFolder()), dir.path());
  EXPECT_EQ(Selections()[0].text, dir.path());
  EXPECT_EQ(Selections()[0].cause, TreeSelectionCause::Tree);

  // Without TreeOption the tree no longer listens.
  tree.SetTreeOption(false);
  events.clear();
  SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW | SHCNF_FLUSH, dir.path().c_str(), nullptr);
  test::PumpMessages();
  EXPECT_TRUE(events.empty());
}

TEST_F(FolderTreeTest, RefreshKeepsTheSelectionOrMovesItToTheNearestFolderLeft) {
  const std::wstring outer = dir.MakeDir(L"Outer");
  const std::wstring inner = outer + L"\\Inner";
  CreateDirectoryW(inner.c_str(), nullptr);
  ASSERT_TRUE(tree.SetSelectedFolder(inner));
  FolderPtr old = tree.SelectedFolder();
  events.clear();

  tree.TreeRefresh();
  EXPECT_EQ(TextOf(tree.SelectedFolder()), inner);
  EXPECT_TRUE(Selections().empty());  // same folder: nothing to report
  // The old objects left the tree but keep their values.
  EXPECT_FALSE(old->InTree());
  EXPECT_EQ(old->FullPath(), inner);
  EXPECT_FALSE(old->Parent());
  old->SetSelected(true);
  EXPECT_TRUE(Selections().empty());

  RemoveDirectoryW(inner.c_str());
  CreateDirectoryW((dir / L"Later").c_str(), nullptr);
  tree.TreeRefresh();
  EXPECT_EQ(TextOf(tree.SelectedFolder()), outer);
  ASSERT_EQ(Selections().size(), 1u);
  EXPECT_EQ(Selections()[0].text, outer);
  EXPECT_FALSE(Selections()[0].moving);
  EXPECT_TRUE(ChildNamed(tree.SelectedFolder()->Parent(), L"Later"));
}

TEST_F(FolderTreeTest, CollapseAllButMeKeepsOnlyThePathToTheFolder) {
  dir.MakeDir(L"A");
  dir.MakeDir(L"A\\A1");
  dir.MakeDir(L"B");
  dir.MakeDir(L"B\\B1");
  ASSERT_TRUE(tree.SetSelectedFolder(dir / L"A\\A1"));
  FolderPtr a1 = tree.SelectedFolder();
  ASSERT_TRUE(tree.SetSelectedFolder(dir / L"B\\B1"));
  FolderPtr b1 = tree.SelectedFolder();
  ASSERT_TRUE(a1->Parent()->Expanded());

  b1->CollapseAllButMe();
  EXPECT_FALSE(a1->Parent()->Expanded());
  for (FolderPtr ancestor = b1->Parent(); ancestor; ancestor = ancestor->Parent())
    EXPECT_TRUE(ancestor->Expanded()) << ancestor->Text();
  EXPECT_TRUE(b1->Selected());
}

TEST_F(FolderTreeTest, AHandlerMaySelectAnotherFolderInsideTheEvent) {
  const std::wstring first = dir.MakeDir(L"First");
  const std::wstring second = dir.MakeDir(L"Second");
  auto record = tree.TreeSelectionEvent;
  // Holds its own copies: the tree outlives this test's locals.
  tree.TreeSelectionEvent = [this, record, first, second](const FolderPtr& folder, bool moving,
                                                          TreeSelectionCause cause) {
    record(folder, moving, cause);
    if (folder->Text() == first) tree.SetSelectedFolder(second);
  };
  ASSERT_TRUE(tree.SetSelectedFolder(first));
  EXPECT_EQ(TextOf(tree.SelectedFolder()), second);
  ASSERT_EQ(Selections().size(), 2u);
  EXPECT_EQ(Selections()[0].text, first);
  EXPECT_EQ(Selections()[1].text, second);
}

TEST(FolderTreeLifetime, AHandlerMayDestroyTheTreeAndFoldersOutliveIt) {
  UniqueHwnd parent = test::MakeHiddenWindow();
  test::TempDir dir;
  dir.MakeDir(L"Sub");
  auto tree = std::make_unique<FolderTreeview>();
  ASSERT_TRUE(tree->Create(parent.get(), RECT{0, 0, 200, 200}));
  FolderPtr kept;
  tree->TreeSelectionEvent = [&](const FolderPtr& folder, bool, TreeSelectionCause) {
    kept = folder;
    tree.reset();
  };
  ASSERT_TRUE(tree->SetSelectedFolder(dir / L"Sub"));
  EXPECT_FALSE(tree);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->FullPath(), dir / L"Sub");
  EXPECT_FALSE(kept->InTree());
  EXPECT_FALSE(kept->Child());
  EXPECT_FALSE(kept->Parent());
  kept->SetExpanded(true);
  kept->CollapseAllButMe();
  EXPECT_TRUE(kept->ShellFolder());
}

// What the user does in the tree, each with a handler that closes the window
// the tree is in and lets the tree go, as a pane does when the program is
// closed while an arrow key navigates. The tree view must be done with the
// key or click by then: Wine's heap checking turns its use of freed memory
// into a crash.
TEST(FolderTreeLifetime, AHandlerMayDestroyTheTreeWhenTheUserSelectsOrExpands) {
  enum class Action { Key, KeyMoving, Click, ExpandKey };
  for (Action action : {Action::Key, Action::KeyMoving, Action::Click, Action::ExpandKey}) {
    SCOPED_TRACE(static_cast<int>(action));
    UniqueHwnd parent = test::MakeHiddenWindow();
    test::TempDir dir;
    dir.MakeDir(L"A");
    dir.MakeDir(L"A\\Inside");
    dir.MakeDir(L"B");
    auto tree = std::make_unique<FolderTreeview>();
    ASSERT_TRUE(tree->Create(parent.get(), RECT{0, 0, 300, 400}));
    ASSERT_TRUE(tree->SetSelectedFolder(dir / L"A"));
    tree->SetTreeTimingSetting(action == Action::KeyMoving ? 500 : 0);
    const HWND treeView = tree->TreeHwnd();

    int raised = 0;
    std::wstring seen;
    auto end = [&](const FolderPtr& folder) {
      ++raised;
      seen = TextOf(folder);
      parent.reset();
      tree.reset();
    };
    if (action == Action::ExpandKey) {
      tree->TreeGuardSetEvent = [&](TreeWork, const FolderPtr& folder) { end(folder); };
    } else {
      tree->TreeSelectionEvent = [&](const FolderPtr& folder, bool, TreeSelectionCause) { end(folder); };
    }

    if (action == Action::Click) {
      HTREEITEM next = TreeView_GetNextSibling(treeView, TreeView_GetSelection(treeView));
      RECT label = {};
      ASSERT_TRUE(TreeView_GetItemRect(treeView, next, &label, TRUE));
      const LPARAM at = MAKELPARAM(label.left + 2, (label.top + label.bottom) / 2);
      PostMessageW(treeView, WM_LBUTTONUP, 0, at);
      SendMessageW(treeView, WM_LBUTTONDOWN, MK_LBUTTON, at);
    } else {
      SendMessageW(treeView, WM_KEYDOWN, action == Action::ExpandKey ? VK_RIGHT : VK_DOWN, 0);
    }
    EXPECT_EQ(raised, 0) << "raised inside the tree view's own handling";
    ASSERT_TRUE(test::PumpUntil([&] { return raised > 0; }));
    test::PumpMessages();
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(seen, action == Action::ExpandKey ? dir / L"A" : dir / L"B");
    EXPECT_FALSE(tree);
    EXPECT_FALSE(IsWindow(treeView));
  }
}

TEST(FolderTreeLifetime, SurvivesItsWindowsBeingDestroyedWithTheParent) {
  UniqueHwnd parent = test::MakeHiddenWindow();
  FolderTreeview tree;
  ASSERT_TRUE(tree.Create(parent.get(), RECT{0, 0, 200, 200}));
  FolderPtr root = tree.RootFolder();
  parent.reset();
  EXPECT_EQ(tree.hwnd(), nullptr);
  EXPECT_FALSE(tree.SelectedFolder());
  EXPECT_FALSE(tree.SetSelectedFolder(L"C:\\"));
  EXPECT_FALSE(root->InTree());
  tree.TreeRefresh();
}

}  // namespace
}  // namespace drafthold
