// How the folder tree learns its folders from the shell: reading a node's
// children, finding the node of a folder (reading and revealing on the way),
// reading the whole tree anew, and following the shell's change
// notifications, where a fresh listing is paired with the nodes already read.
#include "hosted/folder_tree/folder_tree.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "hosted/folder_tree/folder_tree_internal.h"
#include "shell_support/win_helpers.h"
#include "shell_support/shell_namespace.h"

namespace drafthold {

namespace folder_tree_internal {

bool FolderExists(const ITEMIDLIST* absolute) {
  if (absolute == nullptr) return false;
  if (IsDesktopPidl(absolute)) return true;
  const std::wstring path = FileSystemPath(absolute);
  if (!path.empty()) {
    const DWORD fileAttributes = GetFileAttributesW(path.c_str());
    return fileAttributes != INVALID_FILE_ATTRIBUTES && (fileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }
  return (ItemAttributes(absolute, SFGAO_FOLDER) & SFGAO_FOLDER) != 0 || BindToFolder(absolute) != nullptr;
}

int ItemCount(const ITEMIDLIST* absolute) {
  int count = 0;
  for (const ITEMIDLIST* item = absolute; item != nullptr && GetItemIdSize(item) != 0;
       item = GetNextItemId(item))
    ++count;
  return count;
}

}  // namespace folder_tree_internal

using namespace folder_tree_internal;

namespace {

std::wstring InFolderName(const ITEMIDLIST* absolute) {
  if (IsDesktopPidl(absolute)) return ShellDisplayName(absolute);
  ComPtr<IShellFolder> parent;
  PCUITEMID_CHILD child = nullptr;
  if (FAILED(SHBindToParent(absolute, IID_PPV_ARGS(&parent), &child))) return {};
  return GetItemDisplayName(parent.Get(), child, SHGDN_INFOLDER);
}

// The first `count` item ids of an absolute list.
UniquePidl Prefix(const ITEMIDLIST* absolute, int count) {
  UniquePidl prefix = ClonePidl(absolute);
  if (!prefix) return {};
  ITEMIDLIST* item = prefix.get();
  for (int i = 0; i < count && GetItemIdSize(item) != 0; ++i)
    item = const_cast<ITEMIDLIST*>(GetNextItemId(item));
  if (item != nullptr) item->mkid.cb = 0;
  return prefix;
}

struct ChildEntry {
  UniquePidl relative;
  bool hasChildren;
  bool fileSystem;
};

// The sub-folders of a folder, in the shell's own order. Zip files and the
// like, which the shell also calls folders, are files to the user and stay
// out: a file-system item that is a stream. No owner window is given: a folder that would need to ask the
// user (a drive without a disc) then yields nothing instead of a dialog.
std::vector<ChildEntry> ListChildren(IShellFolder* folder) {
  std::vector<ChildEntry> children;
  if (folder == nullptr) return children;
  ComPtr<IEnumIDList> items;
  if (folder->EnumObjects(nullptr, SHCONTF_FOLDERS, &items) != S_OK || !items) return children;
  for (;;) {
    LPITEMIDLIST raw = nullptr;
    ULONG fetched = 0;
    if (items->Next(1, &raw, &fetched) != S_OK || raw == nullptr) break;
    UniquePidl child(raw);
    SFGAOF attributes = SFGAO_FOLDER | SFGAO_STREAM | SFGAO_FILESYSTEM | SFGAO_HASSUBFOLDER;
    PCUITEMID_CHILD list[] = {child.get()};
    if (FAILED(folder->GetAttributesOf(1, list, &attributes))) continue;
    constexpr SFGAOF kFileStream = SFGAO_STREAM | SFGAO_FILESYSTEM;
    if ((attributes & SFGAO_FOLDER) == 0 || (attributes & kFileStream) == kFileStream) continue;
    children.push_back(
        {std::move(child), (attributes & SFGAO_HASSUBFOLDER) != 0, (attributes & SFGAO_FILESYSTEM) != 0});
  }
  std::stable_sort(children.begin(), children.end(), [folder](const ChildEntry& a, const ChildEntry& b) {
    const HRESULT result = folder->CompareIDs(0, a.relative.get(), b.relative.get());
    return SUCCEEDED(result) && static_cast<short>(HRESULT_CODE(result)) < 0;
  });
  return children;
}

// What a new node of a listed child is made from. The path is asked of the
// parent folder that listed it: finding it from the absolute list instead
// binds every folder from the desktop down, twice, which made reading a
// large folder take seconds.
struct NewNode {
  UniquePidl absolute;
  std::wstring name;
  std::optional<std::wstring> path;  // none: found from the absolute list
};

NewNode DescribeChild(const Folder& parent, IShellFolder* shellFolder, const ChildEntry& child) {
  NewNode node;
  node.absolute.reset(ILCombine(parent.pidlFQ(), child.relative.get()));
  node.name = GetItemDisplayName(shellFolder, child.relative.get(), SHGDN_INFOLDER);
  if (parent.FullPath().empty()) return node;  // the desktop and virtual folders: ask the long way
  if (!child.fileSystem) {
    node.path.emplace();
    return node;
  }
  std::wstring path = GetItemDisplayName(shellFolder, child.relative.get(), SHGDN_FORPARSING);
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  const std::wstring& above = parent.FullPath();
  // Only a plain path below the parent's is taken as it stands.
  if (path.size() > above.size() && path.compare(0, above.size(), above) == 0) node.path = std::move(path);
  return node;
}

// The bytes of a list's first item id.
std::string ItemIdBytes(const ITEMIDLIST* id) {
  if (id == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(id), GetItemIdSize(id));
}

// One node of the tree as a fresh listing is matched against it.
struct ChildNode {
  HTREEITEM item;
  FolderPtr folder;
};

// For each entry of a fresh listing of the folder `parent`, the node among
// its children that stands for it, or none.
std::vector<HTREEITEM> MatchChildren(const ITEMIDLIST* parent, IShellFolder* shellFolder,
                                     const std::vector<ChildEntry>& children,
                                     const std::vector<ChildNode>& nodes) {
  std::vector<HTREEITEM> matched(children.size(), nullptr);
  // Most children are listed with the very bytes their nodes were made from:
  // those are paired by their bytes, without asking the shell anything.
  std::unordered_map<std::string, size_t> byBytes;
  for (size_t i = 0; i < children.size(); ++i) byBytes.emplace(ItemIdBytes(children[i].relative.get()), i);
  std::vector<const ChildNode*> left;
  for (const ChildNode& node : nodes) {
    auto it = byBytes.find(ItemIdBytes(ILFindLastID(node.folder->pidlFQ())));
    if (it != byBytes.end() && matched[it->second] == nullptr) {
      matched[it->second] = node.item;
    } else {
      left.push_back(&node);
    }
  }
  // The few left (a folder whose own entry changed, one renamed, one gone)
  // are compared by the folder itself, then as the desktop compares them,
  // which may read their parsing names.
  for (int pass = 0; pass < 2 && !left.empty(); ++pass) {
    for (auto node = left.begin(); node != left.end();) {
      const ITEMIDLIST* pidl = (*node)->folder->pidlFQ();
      bool found = false;
      for (size_t i = 0; i < children.size() && !found; ++i) {
        if (matched[i] != nullptr) continue;
        if (pass == 0) {
          const HRESULT result = shellFolder != nullptr ? shellFolder->CompareIDs(0, ILFindLastID(pidl),
                                                                                  children[i].relative.get())
                                                        : E_FAIL;
          found = SUCCEEDED(result) && static_cast<short>(HRESULT_CODE(result)) == 0;
        } else {
          UniquePidl absolute(ILCombine(parent, children[i].relative.get()));
          found = absolute && SamePidl(absolute.get(), pidl);
        }
        if (found) matched[i] = (*node)->item;
      }
      node = found ? left.erase(node) : node + 1;
    }
  }
  return matched;
}

}  // namespace

// ---------------------------------------------------------------------------
// FolderTreeview: reading and finding folders

bool FolderTreeview::ReadChildren(const FolderPtr& folder) {
  if (!folder || folder->tree_ != this) return true;
  if (folder->childrenRead_) return true;
  folder->childrenRead_ = true;
  const Liveness::Watch watch = life_.Watched();
  BeginWork(TreeWork::LoadChildren, folder);
  if (!watch.Alive()) return false;
  if (folder->tree_ == this) {
    ComPtr<IShellFolder> shellFolder = folder->ShellFolder();
    std::vector<ChildEntry> children = ListChildren(shellFolder.Get());
    for (const ChildEntry& child : children) {
      NewNode node = DescribeChild(*folder, shellFolder.Get(), child);
      if (node.absolute)
        InsertNode(folder->item_, std::move(node.absolute), std::move(node.name), child.hasChildren, TVI_LAST,
                   std::move(node.path));
    }
    if (children.empty()) {
      // Without children the node loses its expand button.
      TVITEMW item = {};
      item.mask = TVIF_CHILDREN | TVIF_HANDLE;
      item.hItem = folder->item_;
      item.cChildren = 0;
      TreeView_SetItem(tree_, &item);
    }
  }
  return EndWork(TreeWork::LoadChildren, folder);
}

void FolderTreeview::ReloadChildren(const FolderPtr& folder) {
  if (!folder || folder->tree_ != this) return;
  if (!folder->childrenRead_) {
    // Nothing read yet: the children are read when needed; only the button
    // has to offer them.
    TVITEMW item = {};
    item.mask = TVIF_CHILDREN | TVIF_HANDLE;
    item.hItem = folder->item_;
    item.cChildren = 1;
    TreeView_SetItem(tree_, &item);
    return;
  }
  const Liveness::Watch watch = life_.Watched();
  BeginWork(TreeWork::ShellChange, folder);
  if (!watch.Alive()) return;
  if (folder->tree_ == this) {
    ComPtr<IShellFolder> shellFolder = folder->ShellFolder();
    std::vector<ChildEntry> children = ListChildren(shellFolder.Get());
    std::vector<ChildNode> nodes;
    for (HTREEITEM item = TreeView_GetChild(tree_, folder->item_); item != nullptr;
         item = TreeView_GetNextSibling(tree_, item)) {
      if (FolderPtr node = FolderOf(item)) nodes.push_back({item, std::move(node)});
    }
    const std::vector<HTREEITEM> matched =
        MatchChildren(folder->pidlFQ(), shellFolder.Get(), children, nodes);
    const std::unordered_set<HTREEITEM> kept(matched.begin(), matched.end());

    std::vector<HTREEITEM> gone;
    for (const ChildNode& node : nodes) {
      // A folder that the listing leaves out but that still exists (a hidden
      // folder someone selected by its path) keeps its node.
      if (kept.count(node.item) == 0 && !node.folder->special_ && !FolderExists(node.folder->pidlFQ()))
        gone.push_back(node.item);
    }
    // Wine's tree view updates its scroll bars and repaints on every single
    // insert and delete into a shown, expanded branch.
    RedrawPause pause(tree_);
    FolderPtr selectedBefore = SelectedFolder();
    for (HTREEITEM item : gone) TreeView_DeleteItem(tree_, item);
    if (selectedBefore && !selectedBefore->InTree()) {
      // The selected folder went away. The tree view moves the selection to a
      // node of its own choosing; like a file explorer, the tree puts it on
      // the folder that held the removed one, and reports that.
      ++programSelecting_;
      TreeView_SelectItem(tree_, folder->item_);
      --programSelecting_;
      selectionMoved_ = true;
    }
    // The listing is in the shell's order, and so are the nodes: a new folder
    // goes in after the one listed before it, and nothing needs sorting.
    HTREEITEM previous = TVI_FIRST;
    for (size_t i = 0; i < children.size(); ++i) {
      if (matched[i] != nullptr) {
        previous = matched[i];
        continue;
      }
      NewNode node = DescribeChild(*folder, shellFolder.Get(), children[i]);
      if (!node.absolute) continue;
      if (FolderPtr added = InsertNode(folder->item_, std::move(node.absolute), std::move(node.name),
                                       children[i].hasChildren, previous, std::move(node.path)))
        previous = added->item_;
    }
    TVITEMW item = {};
    item.mask = TVIF_CHILDREN | TVIF_HANDLE;
    item.hItem = folder->item_;
    item.cChildren = TreeView_GetChild(tree_, folder->item_) != nullptr ? 1 : 0;
    TreeView_SetItem(tree_, &item);
  }
  EndWork(TreeWork::ShellChange, folder);
}

FolderPtr FolderTreeview::FindChild(const FolderPtr& parent, const ITEMIDLIST* absolute, bool read,
                                    bool trusted) {
  if (!parent || parent->tree_ != this) return {};
  if (read && !parent->childrenRead_ && !ReadChildren(parent)) return {};
  if (parent->tree_ != this) return {};
  // First the parent's own comparison of the last item ids, which is cheap;
  // then the full comparison, which may read names (see SamePidl).
  ComPtr<IShellFolder> shellFolder = parent->ShellFolder();
  const ITEMIDLIST* last = ILFindLastID(absolute);
  for (int pass = shellFolder ? 0 : 1; pass < 2; ++pass) {
    for (HTREEITEM item = TreeView_GetChild(tree_, parent->item_); item != nullptr;
         item = TreeView_GetNextSibling(tree_, item)) {
      FolderPtr child = FolderOf(item);
      if (!child) continue;
      if (pass == 0) {
        const HRESULT result = shellFolder->CompareIDs(0, ILFindLastID(child->pidlFQ()), last);
        if (SUCCEEDED(result) && static_cast<short>(HRESULT_CODE(result)) == 0) return child;
      } else if (SamePidl(child->pidlFQ(), absolute)) {
        return child;
      }
    }
  }
  if (!read || (!trusted && !FolderExists(absolute))) return {};
  // A folder that the listing leaves out (a hidden folder, a special folder
  // the shell does not list) can still be selected: it gets a node of its own.
  FolderPtr child = InsertNode(parent->item_, ClonePidl(absolute), InFolderName(absolute), true);
  if (child) {
    child->special_ = trusted;
    TVITEMW item = {};
    item.mask = TVIF_CHILDREN | TVIF_HANDLE;
    item.hItem = parent->item_;
    item.cChildren = 1;
    TreeView_SetItem(tree_, &item);
  }
  return child;
}

FolderPtr FolderTreeview::FindNode(const ITEMIDLIST* absolute, bool reveal, bool trusted) {
  if (!root_ || absolute == nullptr) return {};
  if (IsDesktopPidl(absolute)) return root_;
  const Liveness::Watch watch = life_.Watched();
  if (reveal) {
    BeginWork(TreeWork::RevealFolder, root_);
    if (!watch.Alive()) return {};
  }
  FolderPtr node = root_;
  const int count = ItemCount(absolute);
  for (int i = 1; i <= count && node; ++i) {
    UniquePidl prefix = Prefix(absolute, i);
    node = FindChild(node, prefix.get(), reveal, trusted && i == count);
    if (!watch.Alive()) return {};
  }
  if (reveal && !EndWork(TreeWork::RevealFolder, root_)) return {};
  return node && node->tree_ == this ? node : FolderPtr();
}

FolderPtr FolderTreeview::FindByDisplayName(const std::wstring& name) {
  std::deque<HTREEITEM> queue;
  if (root_ && root_->item_ != nullptr) queue.push_back(root_->item_);
  while (!queue.empty()) {
    HTREEITEM item = queue.front();
    queue.pop_front();
    FolderPtr folder = FolderOf(item);
    if (folder && SameTextIgnoringCase(folder->DisplayName(), name)) return folder;
    for (HTREEITEM child = TreeView_GetChild(tree_, item); child != nullptr;
         child = TreeView_GetNextSibling(tree_, child))
      queue.push_back(child);
  }
  return {};
}

void FolderTreeview::TreeRefresh() {
  if (!root_ || tree_ == nullptr) return;
  const Liveness::Watch watch = life_.Watched();
  FolderPtr root = root_;
  BeginWork(TreeWork::Refresh, root);
  if (!watch.Alive()) return;

  FolderPtr before = SelectedFolder();
  UniquePidl selected = ClonePidl(before ? before->pidlFQ() : root->pidlFQ());
  const bool special = before && before->special_;
  std::vector<UniquePidl> expanded;
  for (const auto& [item, folder] : nodes_) {
    if (folder != root && (TreeView_GetItemState(tree_, item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0)
      expanded.push_back(ClonePidl(folder->pidlFQ()));
  }
  // Parents first, so that each node is found under an expanded parent.
  std::sort(expanded.begin(), expanded.end(),
            [](const UniquePidl& a, const UniquePidl& b) { return ItemCount(a.get()) < ItemCount(b.get()); });

  ++programSelecting_;
  TreeView_SelectItem(tree_, root->item_);
  while (HTREEITEM child = TreeView_GetChild(tree_, root->item_)) TreeView_DeleteItem(tree_, child);
  --programSelecting_;
  root->childrenRead_ = false;
  ReadChildren(root);
  if (!watch.Alive()) return;
  TreeView_Expand(tree_, root->item_, TVE_EXPAND);
  for (const UniquePidl& pidl : expanded) {
    FolderPtr node = FindNode(pidl.get(), false);
    if (!watch.Alive()) return;
    if (node) Expand(node, true);
    if (!watch.Alive()) return;
  }

  // The selection goes back where it was, or to the nearest ancestor left.
  FolderPtr target;
  for (UniquePidl at = ClonePidl(selected.get()); at && !target; at = ParentPidl(at.get())) {
    target = FindNode(at.get(), true, special && SamePidl(at.get(), selected.get()));
    if (!watch.Alive()) return;
    if (IsDesktopPidl(at.get())) break;
  }
  if (!target) target = root;
  ++programSelecting_;
  TreeView_SelectItem(tree_, target->item_);
  TreeView_EnsureVisible(tree_, target->item_);
  --programSelecting_;
  selectionMoved_ = !SamePidl(target->pidlFQ(), selected.get());
  EndWork(TreeWork::Refresh, root);
}

void FolderTreeview::Register() {
  if (changeRegistration_ != 0 || !outer_ || !root_ || !followChanges_) return;
  SHChangeNotifyEntry entry = {root_->pidlFQ(), TRUE};
  changeRegistration_ =
      SHChangeNotifyRegister(outer_.get(), SHCNRF_ShellLevel | SHCNRF_InterruptLevel | SHCNRF_NewDelivery,
                             SHCNE_ALLEVENTS, kShellChangeMessage, 1, &entry);
}

void FolderTreeview::Unregister() {
  if (changeRegistration_ == 0) return;
  SHChangeNotifyDeregister(changeRegistration_);
  changeRegistration_ = 0;
}

void FolderTreeview::OnShellChange(WPARAM wParam, LPARAM lParam) {
  PIDLIST_ABSOLUTE* pidls = nullptr;
  LONG event = 0;
  HANDLE lock =
      SHChangeNotification_Lock(reinterpret_cast<HANDLE>(wParam), static_cast<DWORD>(lParam), &pidls, &event);
  if (lock == nullptr) return;
  UniquePidl first = pidls != nullptr ? ClonePidl(pidls[0]) : UniquePidl();
  UniquePidl second = pidls != nullptr ? ClonePidl(pidls[1]) : UniquePidl();
  SHChangeNotification_Unlock(lock);
  if (!followChanges_) return;

  const long code = event & ~static_cast<long>(SHCNE_INTERRUPT);
  const Liveness::Watch watch = life_.Watched();
  auto reloadParentOf = [this](const UniquePidl& pidl) {
    if (!pidl || IsDesktopPidl(pidl.get())) return;
    UniquePidl parent = ParentPidl(pidl.get());
    ReloadChildren(FindNode(parent.get(), false));
  };
  switch (code) {
    case SHCNE_MKDIR:
    case SHCNE_RMDIR:
    case SHCNE_DRIVEADD:
    case SHCNE_DRIVEREMOVED:
    case SHCNE_MEDIAINSERTED:
    case SHCNE_MEDIAREMOVED:
      reloadParentOf(first);
      break;
    case SHCNE_RENAMEFOLDER:
      reloadParentOf(first);
      if (!watch.Alive()) return;
      reloadParentOf(second);
      break;
    case SHCNE_UPDATEDIR:
      if (first) ReloadChildren(FindNode(first.get(), false));
      break;
    default:
      break;
  }
  if (!watch.Alive()) return;
  FolderPtr folder = first ? FindNode(first.get(), false) : FolderPtr();
  RaiseEvent(life_, TreeShellChangeEvent, folder, code);
}

}  // namespace drafthold
