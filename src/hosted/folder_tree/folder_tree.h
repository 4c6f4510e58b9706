// FolderTreeview: a tree of the shell namespace's folders, the desktop at its
// root, with the system's small icons. A node's children are read from the
// shell the first time they are needed (the node is expanded, its first child
// is asked for, or a folder below it is selected), so that a tree over a large
// namespace opens at once. The tree follows the shell's change notifications.
//
// The control is an outer window holding a common-controls tree view. Its
// owner reaches it through this class and subscribes to its events; every
// event may be handled re-entrantly (a handler may pump messages, select
// another folder or even destroy the tree).
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "hosted/folder_tree/shell_text.h"
#include "shell_support/handles.h"

namespace drafthold {

class FolderTreeview;
class Folder;
using FolderPtr = std::shared_ptr<Folder>;

// Why the selection event was raised.
enum class TreeSelectionCause {
  Program,   // SelectedFolder or Folder::SetSelected
  Mouse,     // the user clicked a node
  Keyboard,  // the user moved the selection with a key
  Settled,   // a keyboard selection rested for TreeTimingSetting milliseconds
  Tree,      // the tree moved the selection itself (a collapse or removal hid the selected node)
};

// The tree's own work that the guard events enclose.
enum class TreeWork {
  LoadChildren,  // reading a node's children from the shell
  Collapse,      // collapsing nodes (CollapseAllButMe)
  Refresh,       // TreeRefresh rebuilding the tree
  ShellChange,   // following a shell change notification
  RevealFolder,  // expanding the ancestors of a folder that is being selected
};

// One folder of the tree. A folder object stays usable after its node left
// the tree (a refresh, the folder was removed, the tree was destroyed): its
// values remain, while the members that need the node (Child, NextSibling,
// Parent, Selected, Expanded) then answer "none" and do nothing.
class Folder : public std::enable_shared_from_this<Folder> {
 public:
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // The absolute item id list; owned by the folder object.
  const ITEMIDLIST* pidlFQ() const noexcept { return pidl_.get(); }
  // The folder's IShellFolder, bound on first use; none when it cannot be bound.
  ComPtr<IShellFolder> ShellFolder();

  bool Expanded() const;
  // true reads the children and expands the node; false collapses it.
  void SetExpanded(bool expanded);

  bool Selected() const;
  // true selects the node and raises the selection event (moving false, cause
  // Program), also when it was selected already. false does nothing: a tree
  // always has a selection.
  void SetSelected(bool selected);

  // The first child folder (read from the shell if not read yet), or none.
  FolderPtr Child();
  FolderPtr NextSibling() const;
  // None at the root.
  FolderPtr Parent() const;

  // The name the tree shows: the shell's in-folder name, as its folder view
  // shows the same item.
  const std::wstring& DisplayName() const noexcept { return displayName_; }
  // The file-system path; empty for the desktop root and virtual folders.
  const std::wstring& FullPath() const noexcept { return fullPath_; }
  // The text that names the folder: FullPath, else DisplayName.
  std::wstring Text() const { return fullPath_.empty() ? displayName_ : fullPath_; }

  // The folder's icons, made on first use; each handle lives as long as
  // someone holds it.
  SharedIcon LargeIcon();
  SharedIcon SmallIcon();

  // Collapses every node of the tree that is not an ancestor of this one.
  void CollapseAllButMe();

  // Whether the folder still has its node in a tree.
  bool InTree() const noexcept { return tree_ != nullptr; }

 private:
  friend class FolderTreeview;
  // Without `path`, the path is found from the list.
  Folder(FolderTreeview* tree, UniquePidl pidl, std::wstring displayName, std::optional<std::wstring> path);

  FolderTreeview* tree_;
  HTREEITEM item_ = nullptr;
  UniquePidl pidl_;
  std::wstring displayName_;
  std::wstring fullPath_;
  bool childrenRead_ = false;
  bool special_ = false;  // a special folder given its node though the listing left it out
  ComPtr<IShellFolder> shellFolder_;
  SharedIcon largeIcon_, smallIcon_;
  bool iconsKnown_ = false;   // the tree's images, asked for when first drawn
  bool iconsQueued_ = false;  // shown as a plain folder's until asked for
  int icon_ = 0, openIcon_ = 0;
};

class FolderTreeview {
 public:
  FolderTreeview();
  ~FolderTreeview();
  FolderTreeview(const FolderTreeview&) = delete;
  FolderTreeview& operator=(const FolderTreeview&) = delete;

  // Creates the outer window as a child of `parent` with the tree inside it,
  // loads the desktop's children and selects the desktop (raising nothing).
  bool Create(HWND parent, const RECT& rect, UINT id = 0);

  // The outer window (the one to move and size) and the tree view inside it.
  HWND hwnd() const noexcept { return outer_.get(); }
  HWND TreeHwnd() const noexcept { return tree_; }

  FolderPtr RootFolder() const;
  FolderPtr SelectedFolder() const;
  // Selects the folder that `text` names and raises the selection event
  // (moving false, cause Program), also when that folder was selected
  // already. Accepted: a path, a "file:" URL, a parsing name ("::{...}"), the
  // desktop folder's path (the root), a SpecialFolderText, or the display
  // name of a folder the tree has read (the root's children first); names
  // compare ignoring case. False, with nothing changed and nothing raised,
  // when the text names no folder.
  bool SetSelectedFolder(const std::wstring& text);

  // The display name of a CSIDL special folder (0 desktop, 1 Internet,
  // 3 Control Panel, 4 Printers, 10 Recycle Bin, 17 My Computer, 18 Network);
  // empty when the shell has no such folder.
  std::wstring SpecialFolderText(int csidl) const;

  // shell32's version, major + minor / 100 (6.0 for version 6.00); 0 unknown.
  double TreeShellVersion() const;

  // Whether the tree follows the shell's change notifications (on at start):
  // it then adds, removes and re-reads the folders that change and raises
  // TreeShellChangeEvent.
  bool TreeOption() const noexcept { return followChanges_; }
  void SetTreeOption(bool follow);

  // How long, in milliseconds, a selection made with the keyboard must rest
  // before it counts as settled (500 at start; 0 or less settles at once).
  int TreeTimingSetting() const noexcept { return timing_; }
  void SetTreeTimingSetting(int milliseconds) noexcept { timing_ = milliseconds; }

  // Reads the tree anew from the shell, keeping the expanded nodes and the
  // selection where those folders still exist. A selection that no longer
  // exists moves to its nearest existing ancestor, with a selection event.
  void TreeRefresh();

  // Raised whenever the selection changes and whenever a program selects a
  // folder. `moving` is true while the user's keyboard selection is still
  // moving: raised once, at the first key of a run of moves; the event with
  // `moving` false (cause Settled) follows once the selection has rested for
  // TreeTimingSetting milliseconds. Clicks and program selections raise only
  // `moving` false. The owner navigates on `moving` false. What the user does
  // in the tree view is raised from the message loop once the tree view has
  // finished handling the key or click (only the latest of several, and not
  // at all when a program selection came first); a program's selection is
  // raised before the call returns.
  std::function<void(const FolderPtr& folder, bool moving, TreeSelectionCause cause)> TreeSelectionEvent;

  // Raised for each shell change notification, with the shell's event code
  // (SHCNE_*, without SHCNE_INTERRUPT): 4096 (SHCNE_UPDATEDIR) when a folder's
  // contents changed. `folder` is the tree's node for the item the
  // notification names, or none when the tree has not read that folder.
  std::function<void(const FolderPtr& folder, long code)> TreeShellChangeEvent;

  // Enclose the tree's own restructuring (reading children, collapsing,
  // refreshing, following a shell change, revealing a folder to select), in
  // which the tree view may move its selection by itself. No selection event
  // is ever raised between the two: a selection that moved during the work is
  // reported once the clear event has been raised.
  std::function<void(TreeWork work, const FolderPtr& folder)> TreeGuardSetEvent;
  std::function<void(TreeWork work, const FolderPtr& folder)> TreeGuardClearEvent;

 private:
  friend class Folder;
  LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnNotify(NMHDR& header);
  void OnSelectionChanged(const NMTREEVIEWW& change);
  void OnSettleTimer();
  void PostUserSelection(const FolderPtr& folder, bool moving, TreeSelectionCause cause);
  void OnUserSelection();
  void OnUserExpand();
  void QueueIcons(const FolderPtr& folder);
  void OnIconMessage();
  void ResolveIcons(Folder& folder);
  void OnShellChange(WPARAM wParam, LPARAM lParam);

  FolderPtr FolderOf(HTREEITEM item) const;
  FolderPtr InsertNode(HTREEITEM parent, UniquePidl pidl, std::wstring displayName, bool hasChildren,
                       HTREEITEM after = TVI_LAST, std::optional<std::wstring> path = std::nullopt);
  bool ReadChildren(const FolderPtr& folder);
  void ReloadChildren(const FolderPtr& folder);
  void Expand(const FolderPtr& folder, bool expand);
  // The node of an absolute list among the children read so far; with
  // `read`, children are read as needed and a folder that the listing left
  // out gets a node if it exists (or, `trusted`, whether or not the shell can
  // open it).
  FolderPtr FindChild(const FolderPtr& parent, const ITEMIDLIST* absolute, bool read, bool trusted = false);
  FolderPtr FindNode(const ITEMIDLIST* absolute, bool reveal, bool trusted = false);
  FolderPtr FindByDisplayName(const std::wstring& name);
  void Select(const FolderPtr& folder, TreeSelectionCause cause);
  void CollapseAllBut(const FolderPtr& keep);
  // Collapses one node inside guarded work, moving a selection it would hide.
  void Collapse(HTREEITEM item);
  void Register();
  void Unregister();
  void DetachAll();

  void BeginWork(TreeWork work, const FolderPtr& folder);
  // False when the tree was destroyed by a handler.
  bool EndWork(TreeWork work, const FolderPtr& folder);
  void RaiseSelection(const FolderPtr& folder, bool moving, TreeSelectionCause cause);

  UniqueHwnd outer_;
  HWND tree_ = nullptr;
  HIMAGELIST systemImages_ = nullptr;        // the shell's, shared by every program: never destroyed
  int plainIcon_ = -1, plainOpenIcon_ = -1;  // a plain folder's images in it
  std::unordered_map<HTREEITEM, FolderPtr> nodes_;
  FolderPtr root_;
  bool followChanges_ = true;
  ULONG changeRegistration_ = 0;
  int timing_ = 500;
  bool settling_ = false;        // a keyboard run of moves has begun and not yet settled
  int settleDelay_ = 0;          // the delay fixed at the start of that run
  int workDepth_ = 0;            // nesting of guarded work
  bool selectionMoved_ = false;  // the tree view moved its selection during guarded work
  int programSelecting_ = 0;     // our own TVM_SELECTITEM is running
  struct PendingSelection {
    FolderPtr folder;
    bool moving;
    TreeSelectionCause cause;
  };
  std::optional<PendingSelection> pendingSelection_;  // posted, not yet raised
  std::vector<FolderPtr> pendingExpands_;             // refused by the tree view, to expand
  std::deque<std::weak_ptr<Folder>> iconQueue_;       // drawn with a plain folder's images for now
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace drafthold
