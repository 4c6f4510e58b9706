// The lock files that the CAD program leaves beside the drawings it has open,
// found in a folder's listing and read as outside data.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "drawing_info/lock_file.h"

namespace drafthold {

struct DrawingLock {
  info::LockInfo info;
  // No program holds the lock file open: the CAD program may have crashed
  // and left it behind.
  bool mayBeStale = false;
};

// The lock files of a folder's listing, by the drawing's base name (letter
// case folded).
class FolderLocks {
 public:
  FolderLocks() = default;
  explicit FolderLocks(const std::vector<std::wstring>& lockFileNames);

  // The lock of drawing `fileName` in `folder` (a path ending in a
  // backslash), read from its lock file now; none without one, or when
  // neither lock file tells anything. Only a drawing's own .dwg counts.
  std::optional<DrawingLock> LockOf(const std::wstring& folder, const std::wstring& fileName) const;

  bool empty() const noexcept { return byBase_.empty(); }

 private:
  struct Names {
    std::wstring dwl, dwl2;
  };
  std::unordered_map<std::wstring, Names> byBase_;
};

// Whether a program holds `path` open without letting others delete it. Asked
// by opening it for deletion with every kind of sharing granted: that open
// keeps nobody from reading, writing or deleting the file.
bool IsHeldOpen(const std::wstring& path);

}  // namespace drafthold
