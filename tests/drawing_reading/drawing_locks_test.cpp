// The lock files beside the drawings, as a folder's listing finds them: what
// the probe of each answers decides whether its lock may be left behind.
#include "drawing_reading/drawing_locks.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace drafthold::test {
namespace {

TEST(FolderLocksTest, OnlyAnOpenThatSucceededShowsTheLockAsMaybeStale) {
  TempDir folder;
  folder.WriteFile(L"a.dwl", "ann\r\nCAD-01\r\n");
  struct Case {
    DWORD answer;
    bool stale;
  };
  const Case cases[] = {
      {ERROR_SUCCESS, true},
      {ERROR_SHARING_VIOLATION, false},
      // A share where the user may read but not delete refuses DELETE access
      // before it looks at sharing: that proves nothing.
      {ERROR_ACCESS_DENIED, false},
      {ERROR_NETNAME_DELETED, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    std::vector<std::wstring> probed;
    const FolderLocks locks({L"a.dwl"}, [&](const std::wstring& path) {
      probed.push_back(path);
      return c.answer;
    });
    const std::optional<DrawingLock> lock = locks.LockOf(folder.path() + L"\\", L"a.dwg");
    ASSERT_TRUE(lock);
    EXPECT_EQ(lock->mayBeStale, c.stale);
    EXPECT_EQ(lock->info.user, L"ann");
    EXPECT_EQ(probed, std::vector<std::wstring>{folder / L"a.dwl"});
  }
}

}  // namespace
}  // namespace drafthold::test
