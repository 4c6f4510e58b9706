// The hooks on the windows of the shell's folder view, which the pane does not
// own: "Shell Embedding" learns of each new folder view, the folder view's
// context menu opens folders inside the pane, and its list view turns pointing
// and clicking at items into thumbnail selections in the container and
// opening folders into selections in the pane's tree, which then navigates.
//
// Every hook runs inside the shell's own message handling, and a navigation
// that a hook starts may destroy the very window whose hook is running. Each
// hook holds its pane by a shared_ptr for as long as it runs, and after any
// call that may process messages it touches a window only if it still exists.
#pragma once

#include <windows.h>

#include <string>

#include "hosted/folder_tree/folder_tree.h"

namespace drafthold {

class ExplorerViewControl;

// On the browser's "Shell Embedding" window: records each new folder view
// (and its list view) in the pane, forces the pane's view mode on it and
// hooks both.
LRESULT CALLBACK ShellEmbeddingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// On the shell's folder view window: redirects the "open" item of a folder's
// context menu to the pane, and keeps the status bar simple while a menu is
// open.
LRESULT CALLBACK ShellViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// On the folder view's list view: thumbnail selection by pointing and
// clicking, opening folders in the pane's tree (double click, Enter), going
// up (Backspace), and the ContextMenu setting.
LRESULT CALLBACK ListViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// What `message` (WM_CONTEXTMENU, WM_KEYDOWN or WM_LBUTTONDBLCLK) does to
// item `item` of the pane's list view when the item is a folder in the tree's
// selected folder: a double click or Enter selects it in the tree, a context
// menu arms the menu redirection with its name. True when the message has
// been dealt with and must not reach the list view.
bool FolderItemAction(ExplorerViewControl& pane, HWND listView, int item, UINT message);

// Expands `folder` and selects its child folder whose display name is `name`
// exactly (case significant); false when it has none. The selection
// navigates the pane, which may process messages.
bool SelectChildFolder(const FolderPtr& folder, const std::wstring& name);

}  // namespace drafthold
