#include "main_window/drawing_files.h"

#include <windows.h>
#include <shlwapi.h>

#include <algorithm>
#include <memory>

#include "main_window/view_rules.h"
#include "shell_support/handles.h"

namespace drafthold {

namespace {
struct FindCloser {
  void operator()(HANDLE find) const noexcept {
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
  }
};
}  // namespace

std::vector<std::wstring> ListFolderFiles(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  std::unique_ptr<void, FindCloser> find(
      FindFirstFileExW((folder + L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
  if (find.get() == INVALID_HANDLE_VALUE) return names;
  do {
    constexpr DWORD kNotListed = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    if ((data.dwFileAttributes & kNotListed) == 0) names.emplace_back(data.cFileName);
  } while (FindNextFileW(find.get(), &data));
  // NTFS returns names sorted, but Wine returns them in the order of the
  // Linux directory, which is no order at all. Sorting as the shell's folder
  // view does gives the thumbnails the order of the pane beside them.
  std::stable_sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
    return StrCmpLogicalW(a.c_str(), b.c_str()) < 0;
  });
  return names;
}

std::optional<std::string> ReadFirstLine(const std::wstring& path) {
  // Shared for reading, writing and deleting: a drawing open in the CAD
  // application is still read, and nobody is kept from removing it.
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes(kFirstLineLimit, '\0');
  size_t filled = 0;
  while (filled < bytes.size()) {
    DWORD read = 0;
    if (!ReadFile(file.get(), bytes.data() + filled, static_cast<DWORD>(bytes.size() - filled), &read,
                  nullptr))
      return std::nullopt;
    if (read == 0) break;
    filled += read;
    if (bytes.find('\r', filled - read) < filled) break;
  }
  if (filled == 0) return std::nullopt;
  bytes.resize(filled);
  return std::string(FirstLineOf(bytes));
}

}  // namespace drafthold
