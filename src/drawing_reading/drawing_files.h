// The file system side of the scan: listing a folder's files and reading the
// first line of one.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace drafthold {

// A file of a listed folder, with what tells whether it changed since.
struct FolderFile {
  std::wstring name;
  std::uint64_t size = 0;
  std::uint64_t lastWrite = 0;  // FILETIME ticks
};

// The files (no folders, no hidden or system files) in `folder`, a path
// ending in a backslash, in the order the shell's folder view shows them
// (numbers in names compared by value, letter case ignored). Empty when the
// folder cannot be listed. The names of the CAD program's lock files there
// (hidden or not) go to `lockFiles` when it is given.
std::vector<FolderFile> ListFolderEntries(const std::wstring& folder,
                                          std::vector<std::wstring>* lockFiles = nullptr);

// What lists a folder as ListFolderEntries does: a seam for the tests.
using FolderListing =
    std::function<std::vector<FolderFile>(const std::wstring& folder, std::vector<std::wstring>* lockFiles)>;

// The names of ListFolderEntries(folder).
std::vector<std::wstring> ListFolderFiles(const std::wstring& folder);

// The first line of a file opened for reading: the bytes up to the first
// carriage return, reading at most kFirstLineLimit bytes from its start. None
// when it cannot be read or is empty.
std::optional<std::string> ReadFirstLine(HANDLE file, std::uint64_t size);

// The same for the disk file at `path`, which is closed before this returns.
std::optional<std::string> ReadFirstLine(const std::wstring& path);

}  // namespace drafthold
