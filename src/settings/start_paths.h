// The program's command line, `drafthold.exe [FOLDER | DRAWING]...`, and the
// path rules the start shares with the restore of remembered folders. Needs
// no Windows header: the file system is asked by the caller.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace drafthold::settings {

// The command line's paths: each opens in the next view, from view 1.
struct StartPaths {
  std::vector<std::wstring> paths;    // absolute, at most kViewCount
  std::vector<std::wstring> leftOut;  // those after the third, as given
};
StartPaths ReadStartPaths(const std::vector<std::wstring>& arguments, const std::wstring& currentDirectory);

// `path` made absolute against `currentDirectory` (itself absolute): a drive
// path ("C:\x"), a UNC path ("\\server\share\x"), a long path ("\\?\C:\x",
// "\\?\UNC\server\share\x", given back without its prefix, which the shell's
// name parsing does not take), one from the current drive's root ("\x"),
// one relative to a drive's current folder ("D:x") or to the current folder.
// "." and ".." are resolved, "/" counts as "\" and the trailing backslash
// goes (except a drive root's). Empty for an empty path.
std::wstring AbsolutePath(std::wstring path, const std::wstring& currentDirectory);

// A shell parsing name of a virtual folder ("::{20D04FE0-...}").
bool IsVirtualFolder(const std::wstring& path);

enum class PathKind { kFolder, kDrawing, kOtherFile, kMissing };
// What a path is, given what the file system said: none when it does not
// exist, else whether it is a folder. A drawing is a file named *.dwg, *.bak
// or *.ac$ (any letter case).
PathKind KindOf(const std::wstring& path, std::optional<bool> isFolder);

// The folder that holds `path` (absolute); empty for a root or a name
// without a folder.
std::wstring ParentFolder(const std::wstring& path);
// The last part of a path: a drawing's file name.
std::wstring LastPart(const std::wstring& path);

// The first of `path` and its parents for which `exists` holds; empty when
// none does.
std::wstring NearestExisting(const std::wstring& path,
                             const std::function<bool(const std::wstring&)>& exists);

// Where a view starts: the command line's path for it (empty: none) over
// the folder it remembered (empty: none). `isFolder` asks the file system
// (none: the path does not exist); it may take long for a server that does
// not answer, so this runs away from the window's thread.
struct ViewStart {
  std::wstring folder;                     // where the view goes; empty: where its pane starts
  std::wstring drawing;                    // the drawing to select once its folder is listed
  std::wstring notice;                     // for the view's status line
  PathKind givenKind = PathKind::kFolder;  // what the command line's path was
  // The remembered folder when it cannot be reached: not even its root
  // answers (a server that is away, a drive that is not there). The view
  // keeps it and waits for it rather than giving a project folder up for
  // good. Empty otherwise.
  std::wstring waitingFor;
};
using FolderCheck = std::function<std::optional<bool>(const std::wstring& path)>;
ViewStart PlanViewStart(const std::wstring& given, const std::wstring& remembered,
                        const FolderCheck& isFolder);

// Status line texts.
std::wstring NotFoundText(const std::wstring& requested, const std::wstring& shown);
std::wstring NotAnsweringText(const std::wstring& requested);
std::wstring StartProblemText(const std::vector<std::wstring>& missing,
                              const std::vector<std::wstring>& notDrawings,
                              const std::vector<std::wstring>& leftOut);

}  // namespace drafthold::settings
