// The tree's folder objects, what each answers about itself and its node,
// and the images of the nodes: asked of the shell only when a node is first
// drawn, a plain folder on disk one at a time from the message loop.
#include "hosted/folder_tree/folder_tree.h"

#include <shellapi.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "hosted/folder_tree/folder_tree_internal.h"
#include "shell_support/shell_namespace.h"

namespace drafthold {

namespace folder_tree_internal {

// Asks the shell by attributes alone (SHGFI_USEFILEATTRIBUTES), so no folder named "folder" has to
// exist on disk; the answer is an index into the system image list, or -1 when the shell gives
// none, and `extra` can add a flag such as SHGFI_OPENICON.
int PlainFolderIcon(UINT extra) {
  SHFILEINFOW info = {};
  if (!SHGetFileInfoW(L"folder", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info,
                      SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | extra))
    return -1;
  return info.iIcon;
}

// A path of three characters or fewer, such as a drive root "C:\" or the empty path of a virtual
// folder, is never plain.
bool LooksPlain(const Folder& folder) {
  const std::wstring& path = folder.FullPath();
  if (path.size() <= 3) return false;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  constexpr DWORD kMarks = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM;
  // Plain means a directory with neither the read-only nor the system mark; a path whose
  // attributes cannot be read is not plain.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & kMarks) == FILE_ATTRIBUTE_DIRECTORY;
}

}  // namespace folder_tree_internal

using namespace folder_tree_internal;

namespace {

// The handle belongs to the returned pointer, which calls DestroyIcon when its last holder lets
// go; a failed call or a null handle gives an empty pointer.
SharedIcon FolderIcon(const ITEMIDLIST* pidl, UINT size) {
  SHFILEINFOW info = {};
  if (!SHGetFileInfoW(reinterpret_cast<LPCWSTR>(pidl), 0, &info, sizeof info,
                      SHGFI_PIDL | SHGFI_ICON | size) ||
      info.hIcon == nullptr)
    return {};
  return SharedIcon(info.hIcon, [](HICON icon) { DestroyIcon(icon); });
}

// Gives 0 on failure, where PlainFolderIcon gives -1, so a failed lookup still leaves the node
// with the first image of the system list.
int IconIndex(const ITEMIDLIST* pidl, UINT extra) {
  SHFILEINFOW info = {};
  if (!SHGetFileInfoW(reinterpret_cast<LPCWSTR>(pidl), 0, &info, sizeof info,
                      SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | extra))
    return 0;
  return info.iIcon;
}

}  // namespace

// ---------------------------------------------------------------------------
// Folder

Folder::Folder(FolderTreeview* tree, UniquePidl pidl, std::wstring displayName,
               std::optional<std::wstring> path)
    : tree_(tree), pidl_(std::move(pidl)), displayName_(std::move(displayName)) {
  // A path the caller gives wins; otherwise it is taken from the list, and it is empty for the
  // desktop root and for virtual folders.
  fullPath_ = path ? std::move(*path) : FileSystemPath(pidl_.get());
}

ComPtr<IShellFolder> Folder::ShellFolder() {
  // Bound once and cached; a failed bind caches nothing, so the next call tries again.
  if (!shellFolder_) shellFolder_ = BindToFolder(pidl_.get());
  return shellFolder_;
}

bool Folder::Expanded() const {
  if (tree_ == nullptr) return false;
  // A folder whose tree_ is null is no longer in a tree, and each accessor then answers false or
  // an empty pointer.
  return (TreeView_GetItemState(tree_->tree_, item_, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

void Folder::SetExpanded(bool expanded) {
  if (tree_ != nullptr) tree_->Expand(shared_from_this(), expanded);
}

bool Folder::Selected() const { return tree_ != nullptr && TreeView_GetSelection(tree_->tree_) == item_; }

void Folder::SetSelected(bool selected) {
  // Only selecting is passed on; SetSelected(false) does nothing.
  if (selected && tree_ != nullptr) tree_->Select(shared_from_this(), TreeSelectionCause::Program);
}

FolderPtr Folder::Child() {
  if (tree_ == nullptr) return {};
  FolderPtr self = shared_from_this();
  // Children are read on first demand only; tree_ is checked again afterwards because reading them
  // may leave this folder without a tree.
  if (!childrenRead_ && !tree_->ReadChildren(self)) return {};
  if (tree_ == nullptr) return {};
  return tree_->FolderOf(TreeView_GetChild(tree_->tree_, item_));
}

FolderPtr Folder::NextSibling() const {
  if (tree_ == nullptr) return {};
  return tree_->FolderOf(TreeView_GetNextSibling(tree_->tree_, item_));
}

FolderPtr Folder::Parent() const {
  if (tree_ == nullptr) return {};
  return tree_->FolderOf(TreeView_GetParent(tree_->tree_, item_));
}

SharedIcon Folder::LargeIcon() {
  // Cached after the first success; an empty result is fetched again next time.
  if (!largeIcon_) largeIcon_ = FolderIcon(pidl_.get(), SHGFI_LARGEICON);
  return largeIcon_;
}

SharedIcon Folder::SmallIcon() {
  if (!smallIcon_) smallIcon_ = FolderIcon(pidl_.get(), SHGFI_SMALLICON);
  return smallIcon_;
}

void Folder::CollapseAllButMe() {
  if (tree_ != nullptr) tree_->CollapseAllBut(shared_from_this());
}

// ---------------------------------------------------------------------------
// FolderTreeview: nodes and their images

FolderPtr FolderTreeview::InsertNode(HTREEITEM parent, UniquePidl pidl, std::wstring displayName,
                                     bool hasChildren, HTREEITEM after, std::optional<std::wstring> path) {
  // nodes_ keeps the folder alive while the node's lParam holds only its raw pointer, so a node's
  // folder lives as long as its entry in nodes_.
  if (!pidl || tree_ == nullptr) return {};
  FolderPtr folder(new Folder(this, std::move(pidl), std::move(displayName), std::move(path)));
  TVINSERTSTRUCTW insert = {};
  insert.hParent = parent;
  insert.hInsertAfter = after;
  insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_PARAM;
  insert.item.pszText = folder->displayName_.data();
  // The control asks for these images by notification each time it draws the node, until
  // OnIconMessage replaces them with real indices.
  insert.item.iImage = I_IMAGECALLBACK;
  insert.item.iSelectedImage = I_IMAGECALLBACK;
  // A nonzero count shows the expand button before any child has been read.
  insert.item.cChildren = hasChildren ? 1 : 0;
  insert.item.lParam = reinterpret_cast<LPARAM>(folder.get());
  HTREEITEM item = TreeView_InsertItem(tree_, &insert);
  // When the insert fails, the new folder is dropped with its item_ never set.
  if (item == nullptr) return {};
  folder->item_ = item;
  nodes_[item] = folder;
  return folder;
}

void FolderTreeview::QueueIcons(const FolderPtr& folder) {
  // iconsQueued_ is never cleared, so each folder enters the queue at most once.
  if (folder->iconsQueued_) return;
  folder->iconsQueued_ = true;
  iconQueue_.push_back(folder);
  // A message is posted only when the queue goes from empty to one entry; OnIconMessage posts the
  // next while entries remain, so at most one is pending.
  if (iconQueue_.size() == 1) PostMessageW(outer_.get(), kIconMessage, 0, 0);
}

void FolderTreeview::OnIconMessage() {
  while (!iconQueue_.empty()) {
    // A weak pointer: a folder dropped from the tree before its turn is skipped.
    FolderPtr folder = iconQueue_.front().lock();
    iconQueue_.pop_front();
    // Skipped entries cost no message; the loop goes on until one folder is resolved or the queue
    // is empty.
    if (!folder || folder->tree_ != this || folder->iconsKnown_) continue;
    ResolveIcons(*folder);
    TVITEMW item = {};
    item.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    item.hItem = folder->item_;
    item.iImage = folder->icon_;
    item.iSelectedImage = folder->openIcon_;
    TreeView_SetItem(tree_, &item);
    break;  // One folder a message: the user's input goes between them.
  }
  if (!iconQueue_.empty()) PostMessageW(outer_.get(), kIconMessage, 0, 0);
}

void FolderTreeview::ResolveIcons(Folder& folder) {
  // Asked of the parent folder, which is bound already: asking with the
  // absolute list binds every folder from the desktop down first.
  FolderPtr parent = FolderOf(TreeView_GetParent(tree_, folder.item_));
  // The root has no parent node, so `closed` stays -1 and IconIndex is asked instead.
  ComPtr<IShellFolder> parentFolder = parent ? parent->ShellFolder() : nullptr;
  const int closed = parentFolder ? SHMapPIDLToSystemImageListIndex(parentFolder.Get(),
                                                                    ILFindLastID(folder.pidlFQ()), nullptr)
                                  : -1;
  // SHMapPIDLToSystemImageListIndex gives -1 on failure, hence the test for a negative index.
  folder.icon_ = closed >= 0 ? closed : IconIndex(folder.pidlFQ(), 0);
  // Wine's mapping gives the closed image as the open one too; only the
  // shell's file information knows the open folder's image.
  folder.openIcon_ = IconIndex(folder.pidlFQ(), SHGFI_OPENICON);
  folder.iconsKnown_ = true;
  if (folder.iconsQueued_) {
    // Until its own are known, a plain folder shows what the last one had.
    plainIcon_ = folder.icon_;
    plainOpenIcon_ = folder.openIcon_;
  }
}

}  // namespace drafthold
