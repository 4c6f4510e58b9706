// The lock files that the CAD program leaves beside the drawings it has open,
// found in a folder's listing and read as outside data.
#pragma once

#include <windows.h>

#include <functional>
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
  // False when the lock file is there but could not be read or told nothing:
  // the CAD program writes it just as it opens the drawing.
  bool detailsKnown = true;
};

// What asking whether a program holds a lock file open answered: the open
// succeeded (0), or the error it failed with.
using LockProbe = std::function<DWORD(const std::wstring& path)>;
// The probe of the file system: an open for deletion with every kind of
// sharing granted, closed at once.
DWORD ProbeLockFile(const std::wstring& path);
// Whether a probe's answer shows the lock as possibly left behind: only an
// open that succeeded proves that nobody holds the file. A sharing violation
// proves it held; any other error (access denied on a share where the user
// may read but not delete, a server's hiccup) proves nothing, and the lock
// then counts as found.
bool ProbeSaysStale(DWORD answer);

// The lock files of a folder's listing, by the drawing's base name (letter
// case folded).
class FolderLocks {
 public:
  FolderLocks() = default;
  explicit FolderLocks(const std::vector<std::wstring>& lockFileNames, LockProbe probe = ProbeLockFile);

  // The lock of drawing `fileName` in `folder` (a path ending in a
  // backslash), read from its lock file now; none without one. A lock file
  // that cannot be read or parsed still gives a lock, its details unknown.
  // Only a drawing's own .dwg counts.
  std::optional<DrawingLock> LockOf(const std::wstring& folder, const std::wstring& fileName) const;

  bool empty() const noexcept { return byBase_.empty(); }

 private:
  struct Names {
    std::wstring dwl, dwl2;
  };
  std::unordered_map<std::wstring, Names> byBase_;
  LockProbe probe_;
};

}  // namespace drafthold
