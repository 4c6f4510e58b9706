#include "hosted/folder_tree/folder_tree.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "shell_support/shell_namespace.h"
#include "shell_support/window_binding.h"

namespace drafthold {

namespace {

constexpr wchar_t kOuterClass[] = L"DraftholdFolderTreeview";
constexpr UINT kShellChangeMessage = WM_APP + 1;
// Posted to ourselves so that what the user did in the tree view is reported,
// or acted on, only after the tree view's own handling has returned.
constexpr UINT kUserSelectionMessage = WM_APP + 2;
constexpr UINT kUserExpandMessage = WM_APP + 3;
constexpr UINT kIconMessage = WM_APP + 4;
constexpr UINT_PTR kSettleTimer = 1;
constexpr int kTreeId = 1;

// Raises an event on a copy of the handler (a handler may replace itself) and
// keeps its exceptions on this side of the window procedure. False when the
// handler destroyed the object that raised it.
template <typename Event, typename... Args>
bool Raise(const std::shared_ptr<int>& life, const Event& event, Args&&... args) {
  if (!event) return true;
  std::weak_ptr<int> alive = life;
  Event handler = event;
  try {
    handler(std::forward<Args>(args)...);
  } catch (...) {
    // A handler's failure is its own; the tree carries on.
  }
  return !alive.expired();
}

std::wstring InFolderName(const ITEMIDLIST* absolute) {
  if (IsDesktopPidl(absolute)) return ShellDisplayName(absolute);
  ComPtr<IShellFolder> parent;
  PCUITEMID_CHILD child = nullptr;
  if (FAILED(SHBindToParent(absolute, IID_PPV_ARGS(&parent), &child))) return {};
  return GetItemDisplayName(parent.Get(), child, SHGDN_INFOLDER);
}

// Whether an absolute list names a folder that exists now. A file-system
// folder is asked of the disk: its parent may answer attribute questions from
// the id list alone, even after the folder is gone. A virtual folder exists
// when the shell can open it (Wine's Network folder, for one, calls itself a
// stream and not a folder).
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

int ItemCount(const ITEMIDLIST* absolute) {
  int count = 0;
  for (const ITEMIDLIST* item = absolute; item != nullptr && GetItemIdSize(item) != 0;
       item = GetNextItemId(item))
    ++count;
  return count;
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

// The system image of a folder that has no icon of its own; -1 unknown.
int PlainFolderIcon(UINT extra) {
  SHFILEINFOW info = {};
  if (!SHGetFileInfoW(L"folder", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info,
                      SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | extra))
    return -1;
  return info.iIcon;
}

// A folder on disk that carries no mark of an icon of its own: not a drive,
// and neither read-only nor system (the shell's mark of a desktop.ini).
bool LooksPlain(const Folder& folder) {
  const std::wstring& path = folder.FullPath();
  if (path.size() <= 3) return false;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  constexpr DWORD kMarks = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM;
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & kMarks) == FILE_ATTRIBUTE_DIRECTORY;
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

SharedIcon FolderIcon(const ITEMIDLIST* pidl, UINT size) {
  SHFILEINFOW info = {};
  if (!SHGetFileInfoW(reinterpret_cast<LPCWSTR>(pidl), 0, &info, sizeof info,
                      SHGFI_PIDL | SHGFI_ICON | size) ||
      info.hIcon == nullptr)
    return {};
  return SharedIcon(info.hIcon, [](HICON icon) { DestroyIcon(icon); });
}

int IconIndex(const ITEMIDLIST* pidl, UINT extra) {
  SHFILEINFOW info = {};
  if (!SHGetFileInfoW(reinterpret_cast<LPCWSTR>(pidl), 0, &info, sizeof info,
                      SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | extra))
    return 0;
  return info.iIcon;
}

// The bytes of a list's first item id.
std::string ItemIdBytes(const ITEMIDLIST* id) {
  if (id == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(id), GetItemIdSize(id));
}

// Keeps the tree view from drawing while many nodes come and go: Wine's tree
// view updates its scroll bars and repaints on every single insert and
// delete into a shown, expanded branch.
class RedrawPause {
 public:
  explicit RedrawPause(HWND tree) : tree_(tree) { SendMessageW(tree_, WM_SETREDRAW, FALSE, 0); }
  ~RedrawPause() {
    SendMessageW(tree_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(tree_, nullptr, TRUE);
  }
  RedrawPause(const RedrawPause&) = delete;
  RedrawPause& operator=(const RedrawPause&) = delete;

 private:
  HWND tree_;
};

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
// Folder

Folder::Folder(FolderTreeview* tree, UniquePidl pidl, std::wstring displayName,
               std::optional<std::wstring> path)
    : tree_(tree), pidl_(std::move(pidl)), displayName_(std::move(displayName)) {
  fullPath_ = path ? std::move(*path) : FileSystemPath(pidl_.get());
}

ComPtr<IShellFolder> Folder::ShellFolder() {
  if (!shellFolder_) shellFolder_ = BindToFolder(pidl_.get());
  return shellFolder_;
}

bool Folder::Expanded() const {
  if (tree_ == nullptr) return false;
  return (TreeView_GetItemState(tree_->tree_, item_, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

void Folder::SetExpanded(bool expanded) {
  if (tree_ != nullptr) tree_->Expand(shared_from_this(), expanded);
}

bool Folder::Selected() const { return tree_ != nullptr && TreeView_GetSelection(tree_->tree_) == item_; }

void Folder::SetSelected(bool selected) {
  if (selected && tree_ != nullptr) tree_->Select(shared_from_this(), TreeSelectionCause::Program);
}

FolderPtr Folder::Child() {
  if (tree_ == nullptr) return {};
  FolderPtr self = shared_from_this();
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
// FolderTreeview

FolderTreeview::FolderTreeview() = default;

FolderTreeview::~FolderTreeview() {
  Unregister();
  if (outer_) {
    KillTimer(outer_.get(), kSettleTimer);
    // The tree view reports the removal of every node while it is destroyed;
    // this object is already half gone by then, so nothing is dispatched to it.
    SetWindowLongPtrW(outer_.get(), GWLP_USERDATA, 0);
  }
  DetachAll();
  outer_.reset();
}

bool FolderTreeview::Create(HWND parent, const RECT& rect, UINT id) {
  if (outer_) return false;
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  static const bool registered =
      RegisterWindowClass(kOuterClass, OuterProc, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  if (!registered) return false;

  HWND outer = CreateWindowExW(0, kOuterClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect.left,
                               rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, this);
  if (outer == nullptr) return false;
  outer_.reset(outer);

  RECT client = {};
  GetClientRect(outer, &client);
  tree_ = CreateWindowExW(WS_EX_CLIENTEDGE, WC_TREEVIEWW, L"",
                          WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES |
                              TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                          0, 0, client.right, client.bottom, outer,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTreeId)), instance, nullptr);
  if (tree_ == nullptr) {
    outer_.reset();
    return false;
  }
  SHFILEINFOW info = {};
  systemImages_ = reinterpret_cast<HIMAGELIST>(
      SHGetFileInfoW(L"C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
  if (systemImages_ != nullptr) TreeView_SetImageList(tree_, systemImages_, TVSIL_NORMAL);
  plainIcon_ = PlainFolderIcon(0);
  plainOpenIcon_ = PlainFolderIcon(SHGFI_OPENICON);

  UniquePidl desktop = SpecialFolderPidl(CSIDL_DESKTOP);
  if (!desktop) return false;
  std::wstring name = ShellDisplayName(desktop.get());
  root_ = InsertNode(TVI_ROOT, std::move(desktop), std::move(name), true);
  if (!root_) return false;
  ReadChildren(root_);
  TreeView_Expand(tree_, root_->item_, TVE_EXPAND);
  ++programSelecting_;
  TreeView_SelectItem(tree_, root_->item_);
  --programSelecting_;
  Register();
  return true;
}

LRESULT CALLBACK FolderTreeview::OuterProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = BindWindowObject<FolderTreeview>(hwnd, message, lParam);
  if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    // Destroyed from outside (with its parent): the object lives on without
    // a window, and its folders leave the tree.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->Unregister();
    self->DetachAll();
    self->outer_.release();
    self->tree_ = nullptr;
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  try {
    return self->HandleMessage(hwnd, message, wParam, lParam);
  } catch (...) {
    return 0;
  }
}

LRESULT FolderTreeview::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      if (tree_ != nullptr) MoveWindow(tree_, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    case WM_SETFOCUS:
      if (tree_ != nullptr) SetFocus(tree_);
      return 0;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (header != nullptr && header->hwndFrom == tree_ && tree_ != nullptr) return OnNotify(*header);
      break;
    }
    case WM_TIMER:
      if (wParam == kSettleTimer && outer_) {
        OnSettleTimer();
        return 0;
      }
      break;
    case kShellChangeMessage:
      OnShellChange(wParam, lParam);
      return 0;
    case kUserSelectionMessage:
      OnUserSelection();
      return 0;
    case kUserExpandMessage:
      OnUserExpand();
      return 0;
    case kIconMessage:
      OnIconMessage();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT FolderTreeview::OnNotify(NMHDR& header) {
  switch (header.code) {
    case TVN_GETDISPINFOW: {
      // Icons are asked of the shell only for the nodes that are drawn: a
      // large folder would otherwise cost two shell look-ups per child.
      auto& info = reinterpret_cast<NMTVDISPINFOW&>(header);
      FolderPtr folder = FolderOf(info.item.hItem);
      if (!folder) return 0;
      if (!folder->iconsKnown_) {
        if (LooksPlain(*folder)) {
          // Asking the shell costs Wine over 10 ms a folder, and a large
          // folder shows dozens at once: a plain folder shows the shell's
          // folder images until its own are known, which are asked for one
          // at a time from the message loop. Wine gives some folders without
          // any mark (Documents, the Windows folder) images of their own.
          info.item.iImage = plainIcon_;
          info.item.iSelectedImage = plainOpenIcon_;
          QueueIcons(folder);
          return 0;
        }
        ResolveIcons(*folder);
      }
      info.item.iImage = folder->icon_;
      info.item.iSelectedImage = folder->openIcon_;
      info.item.mask |= TVIF_DI_SETITEM;
      return 0;
    }
    case TVN_ITEMEXPANDINGW: {
      const auto& change = reinterpret_cast<const NMTREEVIEWW&>(header);
      if ((change.action & TVE_EXPAND) != 0) {
        if (FolderPtr folder = FolderOf(change.itemNew.hItem); folder && !folder->childrenRead_) {
          // Reading the children raises the guard events, whose handlers may
          // destroy the tree; the tree view must not be inside its own
          // handling then. The expansion is refused now and done on our own
          // message, children first.
          pendingExpands_.push_back(folder);
          PostMessageW(outer_.get(), kUserExpandMessage, 0, 0);
          return TRUE;
        }
      }
      return FALSE;
    }
    case TVN_SELCHANGEDW:
      OnSelectionChanged(reinterpret_cast<const NMTREEVIEWW&>(header));
      return 0;
    case TVN_DELETEITEMW: {
      const auto& change = reinterpret_cast<const NMTREEVIEWW&>(header);
      auto it = nodes_.find(change.itemOld.hItem);
      if (it != nodes_.end()) {
        it->second->tree_ = nullptr;
        it->second->item_ = nullptr;
        nodes_.erase(it);
      }
      return 0;
    }
    default:
      return 0;
  }
}

void FolderTreeview::OnSelectionChanged(const NMTREEVIEWW& change) {
  if (programSelecting_ > 0) return;
  if (workDepth_ > 0) {
    selectionMoved_ = true;
    return;
  }
  FolderPtr folder = FolderOf(change.itemNew.hItem);
  if (!folder) return;
  if (change.action == TVC_BYKEYBOARD) {
    if (settling_) {
      // Every further key restarts the wait; the run was already announced.
      SetTimer(outer_.get(), kSettleTimer, static_cast<UINT>(settleDelay_), nullptr);
      return;
    }
    // The delay is fixed for the whole run: an owner may change the setting
    // while it handles the moving event, and the run must still settle.
    settleDelay_ = timing_;
    if (settleDelay_ <= 0) {
      PostUserSelection(folder, false, TreeSelectionCause::Keyboard);
      return;
    }
    settling_ = true;
    SetTimer(outer_.get(), kSettleTimer, static_cast<UINT>(settleDelay_), nullptr);
    PostUserSelection(folder, true, TreeSelectionCause::Keyboard);
    return;
  }
  if (settling_) {
    settling_ = false;
    KillTimer(outer_.get(), kSettleTimer);
  }
  PostUserSelection(folder, false,
                    change.action == TVC_BYMOUSE ? TreeSelectionCause::Mouse : TreeSelectionCause::Tree);
}

void FolderTreeview::PostUserSelection(const FolderPtr& folder, bool moving, TreeSelectionCause cause) {
  // The tree view sends TVN_SELCHANGED from inside its key and mouse
  // handling and goes on using its own data when we return. A handler may
  // close the window the tree is in, so the event waits for our own message.
  // Only the latest selection is worth reporting.
  const bool posted = pendingSelection_.has_value();
  pendingSelection_ = PendingSelection{folder, moving, cause};
  if (!posted) PostMessageW(outer_.get(), kUserSelectionMessage, 0, 0);
}

void FolderTreeview::OnUserSelection() {
  if (!pendingSelection_) return;
  PendingSelection pending = std::move(*pendingSelection_);
  pendingSelection_.reset();
  if (pending.moving) {
    // Announces a keyboard run that is still under way, with the folder of
    // its first key while that is still in the tree.
    if (!settling_) return;
    FolderPtr folder = pending.folder && pending.folder->tree_ == this ? pending.folder : SelectedFolder();
    if (folder) RaiseSelection(folder, true, pending.cause);
    return;
  }
  // A selection that was overtaken (by the program, or by the tree's own
  // work, which reported its own) is not reported late.
  if (pending.folder && pending.folder->tree_ == this && pending.folder->Selected())
    RaiseSelection(pending.folder, false, pending.cause);
}

void FolderTreeview::QueueIcons(const FolderPtr& folder) {
  if (folder->iconsQueued_) return;
  folder->iconsQueued_ = true;
  iconQueue_.push_back(folder);
  if (iconQueue_.size() == 1) PostMessageW(outer_.get(), kIconMessage, 0, 0);
}

void FolderTreeview::OnIconMessage() {
  while (!iconQueue_.empty()) {
    FolderPtr folder = iconQueue_.front().lock();
    iconQueue_.pop_front();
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
  ComPtr<IShellFolder> parentFolder = parent ? parent->ShellFolder() : nullptr;
  const int closed = parentFolder ? SHMapPIDLToSystemImageListIndex(parentFolder.Get(),
                                                                    ILFindLastID(folder.pidlFQ()), nullptr)
                                  : -1;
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

void FolderTreeview::OnUserExpand() {
  std::vector<FolderPtr> folders = std::move(pendingExpands_);
  pendingExpands_.clear();
  std::weak_ptr<int> alive = life_;
  for (const FolderPtr& folder : folders) {
    Expand(folder, true);
    if (alive.expired()) return;
  }
}

void FolderTreeview::OnSettleTimer() {
  KillTimer(outer_.get(), kSettleTimer);
  if (!settling_) return;
  settling_ = false;
  if (FolderPtr folder = SelectedFolder()) RaiseSelection(folder, false, TreeSelectionCause::Settled);
}

void FolderTreeview::RaiseSelection(const FolderPtr& folder, bool moving, TreeSelectionCause cause) {
  Raise(life_, TreeSelectionEvent, folder, moving, cause);
}

FolderPtr FolderTreeview::FolderOf(HTREEITEM item) const {
  if (item == nullptr) return {};
  auto it = nodes_.find(item);
  return it == nodes_.end() ? FolderPtr() : it->second;
}

FolderPtr FolderTreeview::RootFolder() const { return root_; }

FolderPtr FolderTreeview::SelectedFolder() const {
  if (tree_ == nullptr) return {};
  return FolderOf(TreeView_GetSelection(tree_));
}

FolderPtr FolderTreeview::InsertNode(HTREEITEM parent, UniquePidl pidl, std::wstring displayName,
                                     bool hasChildren, HTREEITEM after, std::optional<std::wstring> path) {
  if (!pidl || tree_ == nullptr) return {};
  FolderPtr folder(new Folder(this, std::move(pidl), std::move(displayName), std::move(path)));
  TVINSERTSTRUCTW insert = {};
  insert.hParent = parent;
  insert.hInsertAfter = after;
  insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_PARAM;
  insert.item.pszText = folder->displayName_.data();
  insert.item.iImage = I_IMAGECALLBACK;
  insert.item.iSelectedImage = I_IMAGECALLBACK;
  insert.item.cChildren = hasChildren ? 1 : 0;
  insert.item.lParam = reinterpret_cast<LPARAM>(folder.get());
  HTREEITEM item = TreeView_InsertItem(tree_, &insert);
  if (item == nullptr) return {};
  folder->item_ = item;
  nodes_[item] = folder;
  return folder;
}

void FolderTreeview::BeginWork(TreeWork work, const FolderPtr& folder) {
  if (workDepth_++ > 0) return;
  selectionMoved_ = false;
  Raise(life_, TreeGuardSetEvent, work, folder);
}

bool FolderTreeview::EndWork(TreeWork work, const FolderPtr& folder) {
  if (--workDepth_ > 0) return true;
  std::weak_ptr<int> alive = life_;
  if (!Raise(life_, TreeGuardClearEvent, work, folder)) return false;
  if (selectionMoved_ && workDepth_ == 0) {
    selectionMoved_ = false;
    if (settling_) {
      settling_ = false;
      KillTimer(outer_.get(), kSettleTimer);
    }
    if (FolderPtr selected = SelectedFolder()) RaiseSelection(selected, false, TreeSelectionCause::Tree);
  }
  return !alive.expired();
}

bool FolderTreeview::ReadChildren(const FolderPtr& folder) {
  if (!folder || folder->tree_ != this) return true;
  if (folder->childrenRead_) return true;
  folder->childrenRead_ = true;
  std::weak_ptr<int> alive = life_;
  BeginWork(TreeWork::LoadChildren, folder);
  if (alive.expired()) return false;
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
  std::weak_ptr<int> alive = life_;
  BeginWork(TreeWork::ShellChange, folder);
  if (alive.expired()) return;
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

void FolderTreeview::Expand(const FolderPtr& folder, bool expand) {
  if (!folder || folder->tree_ != this) return;
  if (expand) {
    // TVM_EXPAND sends no TVN_ITEMEXPANDING, so the children are read here.
    if (!ReadChildren(folder) || folder->tree_ != this) return;
    TreeView_Expand(tree_, folder->item_, TVE_EXPAND);
    return;
  }
  std::weak_ptr<int> alive = life_;
  BeginWork(TreeWork::Collapse, folder);
  if (alive.expired()) return;
  if (folder->tree_ == this) Collapse(folder->item_);
  EndWork(TreeWork::Collapse, folder);
}

void FolderTreeview::CollapseAllBut(const FolderPtr& keep) {
  if (!keep || keep->tree_ != this) return;
  std::weak_ptr<int> alive = life_;
  BeginWork(TreeWork::Collapse, keep);
  if (alive.expired()) return;
  std::vector<HTREEITEM> path;
  for (HTREEITEM item = keep->item_; item != nullptr; item = TreeView_GetParent(tree_, item))
    path.push_back(item);
  std::vector<HTREEITEM> expanded;
  for (const auto& [item, folder] : nodes_) {
    if (std::find(path.begin(), path.end(), item) != path.end()) continue;
    if ((TreeView_GetItemState(tree_, item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0) expanded.push_back(item);
  }
  for (HTREEITEM item : expanded) Collapse(item);
  EndWork(TreeWork::Collapse, keep);
}

void FolderTreeview::Collapse(HTREEITEM item) {
  HTREEITEM selected = TreeView_GetSelection(tree_);
  bool hidesSelection = false;
  for (HTREEITEM at = selected != item ? selected : nullptr; at != nullptr;
       at = TreeView_GetParent(tree_, at)) {
    if (at == item) {
      hidesSelection = true;
      break;
    }
  }
  TreeView_Expand(tree_, item, TVE_COLLAPSE);
  // The selection must not stay hidden in the collapsed branch: it moves to
  // the collapsed node. Windows' tree view moves it and reports the move;
  // Wine's may move it without a report, so the move is reported from here.
  if (hidesSelection) {
    if (TreeView_GetSelection(tree_) != item) {
      ++programSelecting_;
      TreeView_SelectItem(tree_, item);
      --programSelecting_;
    }
    selectionMoved_ = true;
  }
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
  std::weak_ptr<int> alive = life_;
  if (reveal) {
    BeginWork(TreeWork::RevealFolder, root_);
    if (alive.expired()) return {};
  }
  FolderPtr node = root_;
  const int count = ItemCount(absolute);
  for (int i = 1; i <= count && node; ++i) {
    UniquePidl prefix = Prefix(absolute, i);
    node = FindChild(node, prefix.get(), reveal, trusted && i == count);
    if (alive.expired()) return {};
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

void FolderTreeview::Select(const FolderPtr& folder, TreeSelectionCause cause) {
  if (!folder || folder->tree_ != this) return;
  pendingSelection_.reset();  // The program's choice overrides what the user did before it.
  if (settling_) {
    // A program's choice overrides a keyboard run that had not yet settled.
    settling_ = false;
    KillTimer(outer_.get(), kSettleTimer);
  }
  ++programSelecting_;
  TreeView_SelectItem(tree_, folder->item_);
  TreeView_EnsureVisible(tree_, folder->item_);
  --programSelecting_;
  if (workDepth_ > 0) {
    // Selected from inside the tree's own work (by a guard event handler):
    // reported when the work is over, like any other move.
    selectionMoved_ = true;
    return;
  }
  RaiseSelection(folder, false, cause);
}

bool FolderTreeview::SetSelectedFolder(const std::wstring& text) {
  if (!root_ || tree_ == nullptr || text.empty()) return false;
  std::weak_ptr<int> alive = life_;
  FolderPtr target;
  static constexpr int kSpecialFolders[] = {CSIDL_DESKTOP,   CSIDL_DRIVES,   CSIDL_NETWORK, CSIDL_INTERNET,
                                            CSIDL_BITBUCKET, CSIDL_CONTROLS, CSIDL_PRINTERS};
  for (int csidl : kSpecialFolders) {
    const std::wstring special = SpecialFolderText(csidl);
    if (special.empty() || !SameTextIgnoringCase(special, text)) continue;
    // The shell named this folder itself: it gets a node even where the shell
    // cannot open it (Wine has an Internet folder that cannot be bound).
    UniquePidl pidl = SpecialFolderPidl(csidl);
    target = FindNode(pidl.get(), true, true);
    if (alive.expired()) return false;
    if (target) break;
  }
  if (!target) {
    UniquePidl pidl = ParseShellName(text);
    if (pidl && FolderExists(pidl.get())) target = FindNode(pidl.get(), true);
    if (alive.expired()) return false;
  }
  if (!target) target = FindByDisplayName(text);
  if (!target || target->tree_ != this) return false;
  Select(target, TreeSelectionCause::Program);
  return true;
}

std::wstring FolderTreeview::SpecialFolderText(int csidl) const { return SpecialFolderDisplayName(csidl); }

double FolderTreeview::TreeShellVersion() const {
  HMODULE shell = GetModuleHandleW(L"shell32.dll");
  if (shell == nullptr) return 0;
  FARPROC proc = GetProcAddress(shell, "DllGetVersion");
  if (proc == nullptr) return 0;
  // Through the generic function type, which converts to any other.
  auto getVersion = reinterpret_cast<DLLGETVERSIONPROC>(reinterpret_cast<void (*)()>(proc));
  DLLVERSIONINFO info = {sizeof info};
  if (FAILED(getVersion(&info))) return 0;
  return info.dwMajorVersion + info.dwMinorVersion / 100.0;
}

void FolderTreeview::SetTreeOption(bool follow) {
  followChanges_ = follow;
  if (follow)
    Register();
  else
    Unregister();
}

void FolderTreeview::TreeRefresh() {
  if (!root_ || tree_ == nullptr) return;
  std::weak_ptr<int> alive = life_;
  FolderPtr root = root_;
  BeginWork(TreeWork::Refresh, root);
  if (alive.expired()) return;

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
  if (alive.expired()) return;
  TreeView_Expand(tree_, root->item_, TVE_EXPAND);
  for (const UniquePidl& pidl : expanded) {
    FolderPtr node = FindNode(pidl.get(), false);
    if (alive.expired()) return;
    if (node) Expand(node, true);
    if (alive.expired()) return;
  }

  // The selection goes back where it was, or to the nearest ancestor left.
  FolderPtr target;
  for (UniquePidl at = ClonePidl(selected.get()); at && !target; at = ParentPidl(at.get())) {
    target = FindNode(at.get(), true, special && SamePidl(at.get(), selected.get()));
    if (alive.expired()) return;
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
  std::weak_ptr<int> alive = life_;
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
      if (alive.expired()) return;
      reloadParentOf(second);
      break;
    case SHCNE_UPDATEDIR:
      if (first) ReloadChildren(FindNode(first.get(), false));
      break;
    default:
      break;
  }
  if (alive.expired()) return;
  FolderPtr folder = first ? FindNode(first.get(), false) : FolderPtr();
  Raise(life_, TreeShellChangeEvent, folder, code);
}

void FolderTreeview::DetachAll() {
  pendingSelection_.reset();
  pendingExpands_.clear();
  iconQueue_.clear();
  for (auto& [item, folder] : nodes_) {
    folder->tree_ = nullptr;
    folder->item_ = nullptr;
  }
  nodes_.clear();
  root_.reset();
}

}  // namespace drafthold
