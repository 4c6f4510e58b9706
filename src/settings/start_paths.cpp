/*
 * Turns command-line arguments into absolute paths and decides where each view starts, with all
 * path handling done as plain text. ReadStartPaths runs each argument through AbsolutePath and
 * keeps at most kViewCount of them. PlanViewStart then weighs a view's given path against the
 * folder it remembered, using the caller's FolderCheck for every question to the file system.
 * ParentFolder and NearestExisting climb a path towards its root, and the text functions build the
 * status line messages.
 */
#include "settings/start_paths.h"

#include <algorithm>

#include "settings/settings.h"

namespace drafthold::settings {

namespace {

bool IsLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

wchar_t Upper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool StartsWith(const std::wstring& text, std::wstring_view prefix) {
  return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin());
}

bool HasDrive(const std::wstring& path) { return path.size() >= 2 && IsLetter(path[0]) && path[1] == L':'; }

// The length of a path's root: "C:" or "\\server\share" (no backslash after
// it); 0 when it has none.
size_t RootLength(const std::wstring& path) {
  // A drive root counts as two characters, so "C:\x" gives "C:" and the backslash after it is read
  // as a separator.
  if (HasDrive(path)) return 2;
  if (!StartsWith(path, L"\\\\")) return 0;
  const size_t server = path.find(L'\\', 2);
  // "\\server" with no share: the whole text is the root.
  if (server == std::wstring::npos) return path.size();
  const size_t share = path.find(L'\\', server + 1);
  return share == std::wstring::npos ? path.size() : share;
}

// Resolves "." and ".." after the root; ".." never climbs above it.
std::wstring Normalise(const std::wstring& path) {
  const size_t rootLength = RootLength(path);
  const std::wstring root = path.substr(0, rootLength);
  std::vector<std::wstring> parts;
  size_t at = rootLength;
  // The loop runs while at equals the size too, so a last part is still read. Empty parts from
  // doubled or trailing backslashes are dropped.
  while (at <= path.size()) {
    size_t end = path.find(L'\\', at);
    if (end == std::wstring::npos) end = path.size();
    const std::wstring part = path.substr(at, end - at);
    if (part == L"..") {
      // With no part left, ".." is dropped: "C:\..\a" gives "C:\a".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != L".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::wstring result = root;
  for (const std::wstring& part : parts) result += L"\\" + part;
  // A drive with no parts keeps its backslash ("C:\"), while a share root stays "\\server\share".
  if (parts.empty() && HasDrive(root)) result += L"\\";
  return result;
}

std::wstring Joined(const std::vector<std::wstring>& paths) {
  std::wstring text;
  for (const std::wstring& path : paths) text += (text.empty() ? L"" : L", ") + path;
  return text;
}

}  // namespace

std::wstring AbsolutePath(std::wstring path, const std::wstring& currentDirectory) {
  // CommandLineToArgvW reads the backslash of "C:\My Folder\" as escaping
  // the closing quote, which then stays in the argument in the backslash's
  // place. Explorer's verb on a drive gives "C:\" that way, and a bare "C:"
  // would be that drive's current folder. A quote that a caller escaped or
  // left unclosed stays too; no Windows path holds one.
  if (!path.empty() && path.back() == L'"') {
    // `C:\My Folder"` becomes `C:\My Folder\`. A lone quote leaves an empty path and gets no
    // backslash.
    path.pop_back();
    if (!path.empty()) path.push_back(L'\\');
  }
  path.erase(std::remove(path.begin(), path.end(), L'"'), path.end());
  std::replace(path.begin(), path.end(), L'/', L'\\');
  if (path.empty()) return {};
  // A virtual folder name is returned before any root or ".." rule can change it.
  if (IsVirtualFolder(path)) return path;
  if (StartsWith(path, L"\\\\?\\UNC\\")) {
    // "\\?\UNC\server\share\x" drops its eight prefix characters and becomes "\\server\share\x".
    path = L"\\\\" + path.substr(8);
  } else if (StartsWith(path, L"\\\\?\\")) {
    path = path.substr(4);
  }
  const std::wstring current = Normalise(currentDirectory);
  if (StartsWith(path, L"\\\\") || (HasDrive(path) && path.size() > 2 && path[2] == L'\\')) {
    // Absolute already.
  } else if (HasDrive(path)) {
    // "D:x": the current folder of that drive is known only for the current
    // drive; another drive's is taken to be its root.
    const bool currentDrive = HasDrive(current) && Upper(current[0]) == Upper(path[0]);
    // With current "C:\work", "C:x" gives "C:\work\x" and "D:x" gives "D:\x".
    path = (currentDrive ? current : path.substr(0, 2)) + L"\\" + path.substr(2);
  } else if (path[0] == L'\\') {
    // "\x" keeps only the current root: with current "\\srv\sh\a" it gives "\\srv\sh\x".
    path = current.substr(0, RootLength(current)) + path;
  } else {
    path = current + L"\\" + path;
  }
  // Relative input "..\y" against "C:\work" gives "C:\work\..\y", which this turns into "C:\y".
  return Normalise(path);
}

bool IsVirtualFolder(const std::wstring& path) { return StartsWith(path, L"::{"); }

StartPaths ReadStartPaths(const std::vector<std::wstring>& arguments, const std::wstring& currentDirectory) {
  StartPaths start;
  for (const std::wstring& argument : arguments) {
    std::wstring path = AbsolutePath(argument, currentDirectory);
    // Arguments that come out empty, such as a lone quote, take no view and are not counted as
    // left out.
    if (path.empty()) continue;
    if (start.paths.size() < kViewCount) {
      start.paths.push_back(std::move(path));
    } else {
      // The original argument is kept, not its absolute form, so the message shows what the user
      // typed.
      start.leftOut.push_back(argument);
    }
  }
  return start;
}

PathKind KindOf(const std::wstring& path, std::optional<bool> isFolder) {
  if (!isFolder) return PathKind::kMissing;
  if (*isFolder) return PathKind::kFolder;
  // A backslash after the last dot means the dot belongs to a folder name: "C:\a.b\file" has no
  // extension.
  const size_t dot = path.find_last_of(L".\\");
  if (dot == std::wstring::npos || path[dot] != L'.') return PathKind::kOtherFile;
  std::wstring extension = path.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(), Upper);
  return extension == L"DWG" || extension == L"BAK" || extension == L"AC$" ? PathKind::kDrawing
                                                                           : PathKind::kOtherFile;
}

std::wstring ParentFolder(const std::wstring& path) {
  const size_t rootLength = IsVirtualFolder(path) ? 0 : RootLength(path);
  std::wstring trimmed = path;
  while (trimmed.size() > rootLength && trimmed.back() == L'\\') trimmed.pop_back();
  const size_t slash = trimmed.rfind(L'\\');
  // A root ("C:\", "\\srv\sh") or a virtual folder without a backslash has no parent.
  if (trimmed.size() <= rootLength || slash == std::wstring::npos || slash < rootLength) return {};
  // "C:\a" gives "C:\", but "\\srv\sh\a" gives "\\srv\sh" without a backslash.
  if (slash == rootLength && HasDrive(trimmed)) return trimmed.substr(0, slash + 1);  // "C:\"
  return trimmed.substr(0, slash);
}

std::wstring LastPart(const std::wstring& path) {
  const size_t slash = path.rfind(L'\\');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring NearestExisting(const std::wstring& path,
                             const std::function<bool(const std::wstring&)>& exists) {
  // "C:\a\b" asks about "C:\a\b", "C:\a" and "C:\", then stops because a root has no parent.
  for (std::wstring folder = path; !folder.empty(); folder = ParentFolder(folder)) {
    if (exists(folder)) return folder;
  }
  return {};
}

ViewStart PlanViewStart(const std::wstring& given, const std::wstring& remembered,
                        const FolderCheck& isFolder) {
  ViewStart start;
  if (!given.empty()) {
    start.givenKind = KindOf(given, isFolder(given));
    // isFolder is asked about the given path only once. A missing given path or one that is not a
    // drawing falls through to the remembered folder, and givenKind records why.
    if (start.givenKind == PathKind::kFolder) {
      start.folder = given;
      return start;
    }
    if (start.givenKind == PathKind::kDrawing) {
      start.folder = ParentFolder(given);
      start.drawing = given;
      return start;
    }
  }
  if (remembered.empty()) return start;
  // A remembered path that is a file counts the same as a missing one.
  if (isFolder(remembered).value_or(false)) {
    start.folder = remembered;
    return start;
  }
  start.folder = NearestExisting(ParentFolder(remembered), [&isFolder](const std::wstring& path) {
    return isFolder(path).value_or(false);
  });
  // Nothing on the way up answered, not even the root, so the view keeps the remembered folder and
  // waits for it. A virtual folder has no root to wait for and shows the desktop instead.
  if (start.folder.empty() && !IsVirtualFolder(remembered)) {
    start.waitingFor = remembered;
    start.notice = NotAnsweringText(remembered);
    return start;
  }
  start.notice = NotFoundText(remembered, start.folder);
  return start;
}

std::wstring NotFoundText(const std::wstring& requested, const std::wstring& shown) {
  return L"Folder not found: " + requested + L" \u2014 showing " + (shown.empty() ? L"the desktop" : shown) +
         L".";
}

std::wstring NotAnsweringText(const std::wstring& requested) {
  return L"Waiting for " + requested + L" to answer\u2026";
}

std::wstring StartProblemText(const std::vector<std::wstring>& missing,
                              const std::vector<std::wstring>& notDrawings,
                              const std::vector<std::wstring>& leftOut) {
  std::wstring text;
  // The sentences are joined with single spaces, so the text is empty when all three lists are.
  const auto add = [&text](const std::wstring& part) { text += (text.empty() ? L"" : L" ") + part; };
  if (!missing.empty()) add(L"Not found: " + Joined(missing) + L".");
  if (!notDrawings.empty()) add(L"Neither a folder nor a drawing: " + Joined(notDrawings) + L".");
  if (!leftOut.empty()) add(L"Only three paths open, one per view; left out: " + Joined(leftOut) + L".");
  return text;
}

}  // namespace drafthold::settings
