// A cache opened in the background: the caller has it at once, and calls
// made before its file is open wait for it and then see what the file holds.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "thumbnail_cache/cache_test_support.h"

namespace drafthold {
namespace {

using namespace test;

// A clock whose first reading waits until the test lets it go. The cache's
// open reads it before it touches the file, on whichever thread opens: the
// open is held there while the test makes its calls.
class HeldClock {
 public:
  CacheClock Function() {
    return [this] {
      std::unique_lock lock(mutex_);
      if (!held_) {
        held_ = true;
        holder_ = std::this_thread::get_id();
        changed_.notify_all();
        // Bounded: an open on the caller's thread fails the test instead of
        // hanging it.
        changed_.wait_for(lock, kBound, [&] { return released_; });
      }
      return std::chrono::steady_clock::now();
    };
  }
  // Whether the open has reached the clock (waiting for it, bounded).
  bool WaitUntilHeld() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kBound, [&] { return held_; });
  }
  std::thread::id Holder() {
    std::lock_guard lock(mutex_);
    return holder_;
  }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

 private:
  static constexpr std::chrono::seconds kBound{30};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false, released_ = false;
  std::thread::id holder_;
};

TEST(BackgroundOpenTest, TheCacheIsThereAtOnceAndCallsMadeMeanwhileSeeTheFile) {
  TempFolder folder;
  Populate(folder.path(), 2);
  HeldClock clock;
  auto cache = ThumbnailCache::OpenInBackground(folder.path(), Quick(), clock.Function());
  ASSERT_TRUE(clock.WaitUntilHeld());
  EXPECT_NE(clock.Holder(), std::this_thread::get_id()) << "opened on the caller's thread";

  // A reader's look-up and a store, on threads of their own as the program
  // makes them, both before the file is open.
  const CachedDrawing added = WithThumbnail(Drawing(PreviewType::kBmp, 700), 3, 2);
  std::promise<void> lookingUp, storing;
  auto found = std::async(std::launch::async, [&] {
    lookingUp.set_value();
    return cache->Find(Key(L"0.dwg"));
  });
  auto counted = std::async(std::launch::async, [&] {
    storing.set_value();
    cache->Store(Key(L"added.dwg"), added);
    return cache->Stats();
  });
  lookingUp.get_future().wait();
  storing.get_future().wait();
  clock.Release();

  EXPECT_EQ(found.get(), Populated(0));
  const CacheStats stats = counted.get();
  EXPECT_TRUE(stats.diskAvailable);
  EXPECT_EQ(stats.diskEntries, 3u);
  EXPECT_EQ(stats.setAside, 0u);
  cache.reset();
  EXPECT_EQ(ThumbnailCache::Open(folder.path(), Quick())->Find(Key(L"added.dwg")), added);
}

}  // namespace
}  // namespace drafthold
