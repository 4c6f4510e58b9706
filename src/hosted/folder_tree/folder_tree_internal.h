// What the folder tree's source files share among themselves: the messages
// the outer window posts to itself and the few shell look-ups that more than
// one of them needs. Not for the tree's users.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include "hosted/folder_tree/folder_tree.h"

namespace drafthold::folder_tree_internal {

inline constexpr UINT kShellChangeMessage = WM_APP + 1;
// Posted to ourselves so that what the user did in the tree view is reported,
// or acted on, only after the tree view's own handling has returned.
inline constexpr UINT kUserSelectionMessage = WM_APP + 2;
inline constexpr UINT kUserExpandMessage = WM_APP + 3;
inline constexpr UINT kIconMessage = WM_APP + 4;

// Whether an absolute list names a folder that exists now. A file-system
// folder is asked of the disk: its parent may answer attribute questions from
// the id list alone, even after the folder is gone. A virtual folder exists
// when the shell can open it (Wine's Network folder, for one, calls itself a
// stream and not a folder).
bool FolderExists(const ITEMIDLIST* absolute);

// The number of item ids in an absolute list.
int ItemCount(const ITEMIDLIST* absolute);

// The system image of a folder that has no icon of its own; -1 unknown.
int PlainFolderIcon(UINT extra);

// A folder on disk that carries no mark of an icon of its own: not a drive,
// and neither read-only nor system (the shell's mark of a desktop.ini).
bool LooksPlain(const Folder& folder);

}  // namespace drafthold::folder_tree_internal
