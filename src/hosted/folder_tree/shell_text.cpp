#include "hosted/folder_tree/shell_text.h"

#include <shlwapi.h>

#include <cstring>
#include <cwctype>

#include "shell_support/shell_namespace.h"
#include "shell_support/win_helpers.h"

namespace drafthold {

namespace {

std::wstring DesktopDirectory() {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
  return path;
}

// Paths are compared as text, so one folder must always be spelt one way:
// without a trailing backslash, except at a drive's root ("C:\").
std::wstring WithoutTrailingBackslash(std::wstring path) {
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

bool LooksLikeParsingName(const std::wstring& text) {
  if (text.size() >= 2 && std::iswalpha(text[0]) && text[1] == L':') return true;  // "C:" and below
  if (text.rfind(L"\\\\", 0) == 0) return true;                                    // UNC
  return text.rfind(L"::{", 0) == 0;                                               // virtual folder
}

}  // namespace

UniquePidl ClonePidl(const ITEMIDLIST* pidl) {
  if (pidl == nullptr) return {};
  return UniquePidl(ILClone(pidl));
}

bool IsDesktopPidl(const ITEMIDLIST* pidl) { return pidl != nullptr && GetItemIdSize(pidl) == 0; }

ComPtr<IShellFolder> DesktopFolder() {
  ComPtr<IShellFolder> desktop;
  if (FAILED(SHGetDesktopFolder(&desktop))) return {};
  return desktop;
}

bool SamePidl(const ITEMIDLIST* a, const ITEMIDLIST* b) {
  if (a == nullptr || b == nullptr) return a == b;
  if (IsDesktopPidl(a) || IsDesktopPidl(b)) return IsDesktopPidl(a) && IsDesktopPidl(b);
  const std::int16_t size = GetPidlSize(a);
  if (size != 0 && size == GetPidlSize(b) && std::memcmp(a, b, static_cast<size_t>(size)) == 0) return true;
  ComPtr<IShellFolder> desktop = DesktopFolder();
  if (!desktop) return false;
  const HRESULT result = desktop->CompareIDs(0, a, b);
  if (SUCCEEDED(result) && static_cast<short>(HRESULT_CODE(result)) == 0) return true;
  // Wine's desktop tells two spellings of one file-system item apart (the
  // list from a change notification and the one from parsing its path), so
  // the parsing names have the last word.
  const std::wstring first = ShellParsingName(a);
  return !first.empty() && SameTextIgnoringCase(first, ShellParsingName(b));
}

UniquePidl ParentPidl(const ITEMIDLIST* pidl) {
  UniquePidl parent = ClonePidl(pidl);
  if (parent && !IsDesktopPidl(parent.get())) ILRemoveLastID(parent.get());
  return parent;
}

ComPtr<IShellFolder> BindToFolder(const ITEMIDLIST* absolute) {
  if (absolute == nullptr) return {};
  ComPtr<IShellFolder> desktop = DesktopFolder();
  if (!desktop) return {};
  if (IsDesktopPidl(absolute)) return desktop;
  ComPtr<IShellFolder> folder;
  if (FAILED(desktop->BindToObject(absolute, nullptr, IID_PPV_ARGS(&folder)))) return {};
  return folder;
}

SFGAOF ItemAttributes(const ITEMIDLIST* absolute, SFGAOF wanted) {
  if (absolute == nullptr) return 0;
  if (IsDesktopPidl(absolute)) {
    // The root has no parent to ask; it is a folder and has sub-folders.
    return wanted & (SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_BROWSABLE);
  }
  ComPtr<IShellFolder> parent;
  PCUITEMID_CHILD child = nullptr;
  if (FAILED(SHBindToParent(absolute, IID_PPV_ARGS(&parent), &child))) return 0;
  SFGAOF attributes = wanted;
  if (FAILED(parent->GetAttributesOf(1, &child, &attributes))) return 0;
  return attributes & wanted;
}

namespace {
std::wstring NameOf(const ITEMIDLIST* absolute, SHGDNF flags) {
  if (absolute == nullptr) return {};
  if (IsDesktopPidl(absolute)) {
    ComPtr<IShellFolder> desktop = DesktopFolder();
    return GetItemDisplayName(desktop.Get(), absolute, flags);
  }
  ComPtr<IShellFolder> parent;
  PCUITEMID_CHILD child = nullptr;
  if (FAILED(SHBindToParent(absolute, IID_PPV_ARGS(&parent), &child))) return {};
  return GetItemDisplayName(parent.Get(), child, flags);
}
}  // namespace

std::wstring ShellDisplayName(const ITEMIDLIST* absolute) { return NameOf(absolute, SHGDN_NORMAL); }

std::wstring ShellParsingName(const ITEMIDLIST* absolute) {
  std::wstring name = NameOf(absolute, SHGDN_FORPARSING);
  if (name.empty() && IsDesktopPidl(absolute)) name = DesktopDirectory();
  // Wine spells some special folders' paths with a trailing backslash.
  return name.rfind(L"::", 0) == 0 ? name : WithoutTrailingBackslash(name);
}

std::wstring FileSystemPath(const ITEMIDLIST* absolute) {
  // The desktop root is the namespace, not its folder on disk: it shows My
  // Computer and the Recycle Bin beside the files, so it has no path.
  if (absolute == nullptr || IsDesktopPidl(absolute)) return {};
  if ((ItemAttributes(absolute, SFGAO_FILESYSTEM) & SFGAO_FILESYSTEM) == 0) return {};
  wchar_t path[MAX_PATH] = {};
  if (!SHGetPathFromIDListW(absolute, path)) return {};
  // Wine calls its Network folder a file-system folder and gives its parsing
  // name as its path; a virtual folder has no path.
  if (path[0] == L':' && path[1] == L':') return {};
  return WithoutTrailingBackslash(path);
}

std::wstring FolderText(const ITEMIDLIST* absolute) {
  std::wstring path = FileSystemPath(absolute);
  return path.empty() ? ShellDisplayName(absolute) : path;
}

UniquePidl SpecialFolderPidl(int csidl) {
  LPITEMIDLIST raw = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &raw))) return {};
  return UniquePidl(raw);
}

std::wstring SpecialFolderDisplayName(int csidl) {
  UniquePidl pidl = SpecialFolderPidl(csidl);
  return pidl ? ShellDisplayName(pidl.get()) : std::wstring();
}

bool IsWebAddress(const std::wstring& text) {
  const size_t colon = text.find(L':');
  // A scheme is a letter followed by letters, digits, '+', '-' or '.'; one
  // letter alone is a drive.
  if (colon == std::wstring::npos || colon < 2 || !std::iswalpha(text[0])) return false;
  for (size_t i = 1; i < colon; ++i) {
    const wchar_t c = text[i];
    if (!std::iswalnum(c) && c != L'+' && c != L'-' && c != L'.') return false;
  }
  return !SameTextIgnoringCase(text.substr(0, colon), L"file");
}

UniquePidl ParseShellName(const std::wstring& original) {
  std::wstring text = original;
  if (text.size() > 5 && SameTextIgnoringCase(text.substr(0, 5), L"file:")) {
    wchar_t path[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    if (FAILED(PathCreateFromUrlW(text.c_str(), path, &length, 0))) return {};
    text = path;
  }
  if (!LooksLikeParsingName(text)) return {};
  text = WithoutTrailingBackslash(text);
  const std::wstring desktop = DesktopDirectory();
  if (!desktop.empty() && SameTextIgnoringCase(text, desktop)) {
    auto* root = static_cast<ITEMIDLIST*>(CoTaskMemAlloc(sizeof(USHORT)));
    if (root == nullptr) return {};
    root->mkid.cb = 0;
    return UniquePidl(root);
  }
  ComPtr<IShellFolder> folder = DesktopFolder();
  if (!folder) return {};
  LPITEMIDLIST raw = nullptr;
  if (FAILED(folder->ParseDisplayName(nullptr, nullptr, text.data(), nullptr, &raw, nullptr))) return {};
  return UniquePidl(raw);
}

}  // namespace drafthold
