// The texts by which the folder tree and the web browser name a location of
// the shell namespace. The explorer pane compares the two controls' texts with
// each other, so both take them from here and nowhere else:
//   - a folder's text value is its file-system path, or its display name when
//     it has none (the desktop root, My Computer, the Recycle Bin);
//   - its full path is the file-system path, empty for the desktop root and
//     for virtual folders;
//   - its location URL is its parsing name: a folder's path, the desktop's own
//     folder path for the desktop, a name beginning with "::{" for a virtual
//     folder.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <memory>
#include <string>

#include "shell_support/handles.h"

namespace drafthold {

// An icon handle that stays valid for as long as someone holds it.
using SharedIcon = std::shared_ptr<std::remove_pointer_t<HICON>>;

UniquePidl ClonePidl(const ITEMIDLIST* pidl);

// Whether a list holds no item id: the desktop, the root of the namespace.
bool IsDesktopPidl(const ITEMIDLIST* pidl);

// Whether two absolute lists name the same item, as the desktop folder
// compares them (so that two spellings of one item count as equal).
bool SamePidl(const ITEMIDLIST* a, const ITEMIDLIST* b);

// The list without its last item id; the desktop stays the desktop.
UniquePidl ParentPidl(const ITEMIDLIST* pidl);

// The desktop folder, the root that every absolute list is relative to.
ComPtr<IShellFolder> DesktopFolder();

// The folder an absolute list names; none when it names no folder.
ComPtr<IShellFolder> BindToFolder(const ITEMIDLIST* absolute);

// The SFGAO attributes of an absolute list among `wanted`; 0 on failure.
SFGAOF ItemAttributes(const ITEMIDLIST* absolute, SFGAOF wanted);

// The display name as the shell shows it on its own (SHGDN_NORMAL).
std::wstring ShellDisplayName(const ITEMIDLIST* absolute);

// The parsing name (SHGDN_FORPARSING): a path, or "::{...}" for a virtual
// folder, or the desktop folder's path for the desktop.
std::wstring ShellParsingName(const ITEMIDLIST* absolute);

// The file-system path; empty for the desktop root and for virtual folders.
std::wstring FileSystemPath(const ITEMIDLIST* absolute);

// The text value of a folder: its file-system path, else its display name.
std::wstring FolderText(const ITEMIDLIST* absolute);

// The list of a CSIDL special folder; none when the shell has no such folder.
UniquePidl SpecialFolderPidl(int csidl);

// The display name of a CSIDL special folder; empty when there is none.
std::wstring SpecialFolderDisplayName(int csidl);

// Whether a text is the address of a web document rather than a location of
// the shell namespace: it has a URL scheme of its own, and that scheme is not
// "file:" (a drive letter with a colon is not a scheme).
bool IsWebAddress(const std::wstring& text);

// Turns a parsing name into an absolute list: a path (with or without a
// trailing backslash), a "file:" URL, a "::{...}" name, or the desktop
// folder's own path (which gives the desktop root, so that a location URL
// always leads back to the same place). None for any other text.
UniquePidl ParseShellName(const std::wstring& text);

}  // namespace drafthold
