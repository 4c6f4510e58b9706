#include "drawing_reading/drawing_locks.h"

#include <string_view>
#include <utility>

#include "drawing_info/case_fold.h"
#include "main_window/view_rules.h"
#include "shell_support/disk_file.h"
#include "shell_support/win_helpers.h"

namespace drafthold {

namespace {

// The lock-file parsers' way to the ANSI code page.
std::wstring FromAnsi(std::string_view bytes) { return AnsiToWide(bytes.data(), bytes.size()); }

// At most the parsers' limit of a lock file's bytes; none when it cannot be
// read. A lock file is a few hundred bytes: anything larger is cut.
std::optional<std::string> ReadLockFile(const std::wstring& path) {
  DiskFile file = OpenDiskFile(path);
  if (!file) return std::nullopt;
  const size_t want = static_cast<size_t>(std::min<std::uint64_t>(file.size, info::kLockFileReadLimit));
  std::string bytes(want, '\0');
  DWORD got = 0;
  if (want > 0 && !ReadFile(file.handle.get(), bytes.data(), static_cast<DWORD>(want), &got, nullptr))
    return std::nullopt;
  bytes.resize(got);
  return bytes;
}

std::wstring BaseNameOf(std::wstring_view fileName) {
  const size_t dot = fileName.find_last_of(L'.');
  return std::wstring(dot == std::wstring_view::npos ? fileName : fileName.substr(0, dot));
}

}  // namespace

FolderLocks::FolderLocks(const std::vector<std::wstring>& lockFileNames, LockProbe probe)
    : probe_(std::move(probe)) {
  for (const std::wstring& name : lockFileNames) {
    const std::optional<info::LockFileOwner> owner = info::DrawingOfLockFile(name);
    if (!owner) continue;
    Names& names = byBase_[info::FoldCase(owner->baseName)];
    (owner->kind == info::LockFileKind::kDwl2 ? names.dwl2 : names.dwl) = name;
  }
}

std::optional<DrawingLock> FolderLocks::LockOf(const std::wstring& folder,
                                               const std::wstring& fileName) const {
  if (byBase_.empty() || DrawingKindOf(fileName) != DrawingKind::kDrawing) return std::nullopt;
  const auto found = byBase_.find(info::FoldCase(BaseNameOf(fileName)));
  if (found == byBase_.end()) return std::nullopt;
  const Names& names = found->second;
  // The XML one first: it names the user in full.
  // The one probed is the one that told, else the one there is.
  std::optional<info::LockInfo> lock;
  std::wstring probed = names.dwl2.empty() ? names.dwl : names.dwl2;
  if (!names.dwl2.empty()) {
    if (std::optional<std::string> bytes = ReadLockFile(folder + names.dwl2))
      lock = info::ParseDwl2(*bytes, FromAnsi);
  }
  if (!lock && !names.dwl.empty()) {
    if (std::optional<std::string> bytes = ReadLockFile(folder + names.dwl)) {
      lock = info::ParseDwl(*bytes, FromAnsi);
      if (lock) probed = names.dwl;
    }
  }
  DrawingLock result{lock.value_or(info::LockInfo{}), false, lock.has_value()};
  result.mayBeStale = probe_ && ProbeSaysStale(probe_(folder + probed));
  return result;
}

DWORD ProbeLockFile(const std::wstring& path) {
  // While this handle is open, a program that opens the lock file without
  // sharing deletion fails, so it is closed at once.
  UniqueFile file(CreateFileW(NonDevicePath(path).c_str(), DELETE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.get() != INVALID_HANDLE_VALUE ? ERROR_SUCCESS : GetLastError();
}

bool ProbeSaysStale(DWORD answer) { return answer == ERROR_SUCCESS; }

}  // namespace drafthold
