#include "drawing_reading/drawing_files.h"

#include <shlwapi.h>

#include <algorithm>
#include <memory>

#include "drawing_info/lock_file.h"
#include "main_window/view_rules.h"
#include "shell_support/disk_file.h"

namespace drafthold {

namespace {
struct FindCloser {
  void operator()(HANDLE find) const noexcept {
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
  }
};
}  // namespace

std::vector<FolderFile> ListFolderEntries(const std::wstring& folder, std::vector<std::wstring>* lockFiles) {
  std::vector<FolderFile> files;
  WIN32_FIND_DATAW data;
  // The large fetch asks a file server for the listing in fewer, larger
  // answers: a round trip each, on a folder of thousands of drawings.
  std::unique_ptr<void, FindCloser> find(FindFirstFileExW((folder + L"*").c_str(), FindExInfoBasic, &data,
                                                          FindExSearchNameMatch, nullptr,
                                                          FIND_FIRST_EX_LARGE_FETCH));
  if (find.get() == INVALID_HANDLE_VALUE) return files;
  do {
    // Lock files are hidden: they are collected before hidden files are
    // passed over.
    if (lockFiles != nullptr && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
        info::DrawingOfLockFile(data.cFileName))
      lockFiles->push_back(data.cFileName);
    constexpr DWORD kNotListed = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    if ((data.dwFileAttributes & kNotListed) != 0) continue;
    files.push_back(
        {data.cFileName, (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow,
         (std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime});
  } while (FindNextFileW(find.get(), &data));
  // NTFS returns names sorted, but Wine returns them in the order of the
  // Linux directory, which is no order at all. Sorting as the shell's folder
  // view does gives the thumbnails the order of the pane beside them.
  std::stable_sort(files.begin(), files.end(), [](const FolderFile& a, const FolderFile& b) {
    return StrCmpLogicalW(a.name.c_str(), b.name.c_str()) < 0;
  });
  return files;
}

std::vector<std::wstring> ListFolderFiles(const std::wstring& folder) {
  std::vector<std::wstring> names;
  for (FolderFile& file : ListFolderEntries(folder)) names.push_back(std::move(file.name));
  return names;
}

std::optional<std::string> ReadFirstLine(HANDLE file, std::uint64_t size) {
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, kFirstLineLimit));
  if (want == 0) return std::nullopt;
  std::string bytes(want, '\0');
  // The file may have shrunk since its size was taken: what could be read
  // counts.
  std::size_t filled = 0;
  while (filled < want) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(filled);
    DWORD got = 0;
    if (!ReadFile(file, bytes.data() + filled, static_cast<DWORD>(want - filled), &got, &at)) {
      if (GetLastError() != ERROR_HANDLE_EOF) return std::nullopt;
      break;
    }
    if (got == 0) break;
    filled += got;
  }
  if (filled == 0) return std::nullopt;
  bytes.resize(filled);
  return std::string(FirstLineOf(bytes));
}

std::optional<std::string> ReadFirstLine(const std::wstring& path) {
  const DiskFile file = OpenDiskFile(path, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
  if (!file) return std::nullopt;
  return ReadFirstLine(file.handle.get(), file.size);
}

}  // namespace drafthold
