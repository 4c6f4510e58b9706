// The folder tree's window: the outer window and its messages, the tree
// view's notifications, the user's and the program's selections with the
// events they raise, the guarded work around the tree's own restructuring,
// expanding and collapsing, and the tree's public settings.
#include "hosted/folder_tree/folder_tree.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hosted/folder_tree/folder_tree_internal.h"
#include "shell_support/shell_namespace.h"
#include "shell_support/window_binding.h"
#include "shell_support/win_helpers.h"

namespace drafthold {

using namespace folder_tree_internal;

namespace {

constexpr wchar_t kOuterClass[] = L"DraftholdFolderTreeview";
constexpr UINT_PTR kSettleTimer = 1;
constexpr int kTreeId = 1;

}  // namespace

// ---------------------------------------------------------------------------
// FolderTreeview

FolderTreeview::FolderTreeview() = default;

FolderTreeview::~FolderTreeview() {
  life_.End();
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
      RegisterWindowClass(kOuterClass, WindowProcedure<FolderTreeview, &FolderTreeview::HandleMessage>,
                          reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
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

LRESULT FolderTreeview::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCDESTROY:
      // Destroyed from outside (with its parent): the object lives on without
      // a window, and its folders leave the tree.
      Unregister();
      DetachAll();
      outer_.release();
      tree_ = nullptr;
      break;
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

void FolderTreeview::OnUserExpand() {
  std::vector<FolderPtr> folders = std::move(pendingExpands_);
  pendingExpands_.clear();
  const Liveness::Watch watch = life_.Watched();
  for (const FolderPtr& folder : folders) {
    Expand(folder, true);
    if (!watch.Alive()) return;
  }
}

void FolderTreeview::OnSettleTimer() {
  KillTimer(outer_.get(), kSettleTimer);
  if (!settling_) return;
  settling_ = false;
  if (FolderPtr folder = SelectedFolder()) RaiseSelection(folder, false, TreeSelectionCause::Settled);
}

void FolderTreeview::RaiseSelection(const FolderPtr& folder, bool moving, TreeSelectionCause cause) {
  RaiseEvent(life_, TreeSelectionEvent, folder, moving, cause);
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

void FolderTreeview::BeginWork(TreeWork work, const FolderPtr& folder) {
  if (workDepth_++ > 0) return;
  selectionMoved_ = false;
  RaiseEvent(life_, TreeGuardSetEvent, work, folder);
}

bool FolderTreeview::EndWork(TreeWork work, const FolderPtr& folder) {
  if (--workDepth_ > 0) return true;
  const Liveness::Watch watch = life_.Watched();
  if (!RaiseEvent(life_, TreeGuardClearEvent, work, folder)) return false;
  if (selectionMoved_ && workDepth_ == 0) {
    selectionMoved_ = false;
    if (settling_) {
      settling_ = false;
      KillTimer(outer_.get(), kSettleTimer);
    }
    if (FolderPtr selected = SelectedFolder()) RaiseSelection(selected, false, TreeSelectionCause::Tree);
  }
  return watch.Alive();
}

void FolderTreeview::Expand(const FolderPtr& folder, bool expand) {
  if (!folder || folder->tree_ != this) return;
  if (expand) {
    // TVM_EXPAND sends no TVN_ITEMEXPANDING, so the children are read here.
    if (!ReadChildren(folder) || folder->tree_ != this) return;
    TreeView_Expand(tree_, folder->item_, TVE_EXPAND);
    return;
  }
  const Liveness::Watch watch = life_.Watched();
  BeginWork(TreeWork::Collapse, folder);
  if (!watch.Alive()) return;
  if (folder->tree_ == this) Collapse(folder->item_);
  EndWork(TreeWork::Collapse, folder);
}

void FolderTreeview::CollapseAllBut(const FolderPtr& keep) {
  if (!keep || keep->tree_ != this) return;
  const Liveness::Watch watch = life_.Watched();
  BeginWork(TreeWork::Collapse, keep);
  if (!watch.Alive()) return;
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
  const Liveness::Watch watch = life_.Watched();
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
    if (!watch.Alive()) return false;
    if (target) break;
  }
  if (!target) {
    UniquePidl pidl = ParseShellName(text);
    if (pidl && FolderExists(pidl.get())) target = FindNode(pidl.get(), true);
    if (!watch.Alive()) return false;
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
