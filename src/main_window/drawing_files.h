// The file system side of the scan: listing a folder's files and reading the
// first line of one.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace drafthold {

// The names of the files (no folders, no hidden or system files) in `folder`,
// a path ending in a backslash, in the order the shell's folder view shows
// them (numbers in names compared by value, letter case ignored). Empty when
// the folder cannot be listed.
std::vector<std::wstring> ListFolderFiles(const std::wstring& folder);

// The first line of the file at `path`: the bytes up to the first carriage
// return, reading at most kFirstLineLimit bytes. None when the file cannot be
// opened or read, or is empty. The file is closed before this returns.
std::optional<std::string> ReadFirstLine(const std::wstring& path);

}  // namespace drafthold
