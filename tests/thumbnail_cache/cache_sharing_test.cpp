// The cache beside other connections to its file (another running copy of
// the program) and between threads: locks, failed writes and their retry.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "thumbnail_cache/cache_test_support.h"

namespace drafthold {
namespace {

using namespace test;

TEST(CacheSharingTest, ALockedDatabaseNeitherBlocksNorFailsTheCache) {
  TempFolder folder;
  Populate(folder.path(), 1);
  const auto start = std::chrono::steady_clock::now();
  {
    // Another copy writing: this one still reads, and stores in memory.
    auto cache = ThumbnailCache::Open(folder.path(), Quick());
    OtherProcess other(folder.Database(), "BEGIN IMMEDIATE; DELETE FROM drawings WHERE 0");
    EXPECT_EQ(cache->Find(Key(L"0.dwg")), Populated(0));
    cache->Store(Key(L"new.dwg"), WithThumbnail(Drawing(PreviewType::kPng, 100), 3, 2));
    EXPECT_EQ(cache->Find(Key(L"new.dwg"), 3, 2),
              Shown(WithThumbnail(Drawing(PreviewType::kPng, 100), 3, 2)));
    EXPECT_GT(cache->Stats().diskBusy, 0u);
  }
  auto cache = [&] {
    // Another copy holding the file exclusively, before this one starts.
    OtherProcess other(folder.Database(),
                       "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; DELETE FROM drawings WHERE 0");
    auto cache = ThumbnailCache::Open(folder.path(), Quick());
    EXPECT_FALSE(cache->Find(Key(L"0.dwg")));
    cache->Store(Key(L"new.dwg"), WithThumbnail(Drawing(PreviewType::kPng, 100), 3, 2));
    EXPECT_EQ(cache->Find(Key(L"new.dwg"), 3, 2),
              Shown(WithThumbnail(Drawing(PreviewType::kPng, 100), 3, 2)));
    const CacheStats stats = cache->Stats();
    EXPECT_GT(stats.diskBusy, 0u);
    EXPECT_EQ(stats.setAside, 0u);
    EXPECT_FALSE(stats.diskAvailable);
    return cache;
  }();
  // Each call waits at most the busy timeout (5 ms) for a lock; the bound
  // leaves room for a loaded machine and the sanitizers.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
  EXPECT_FALSE(fs::exists(folder.Damaged()));

  // The lock gone, the same cache uses the file again. Entries are written
  // in batches, within a moment; Stats writes what waits.
  cache->Store(Key(L"later.dwg"), Drawing(PreviewType::kPng, 200));
  cache->Stats();
  auto after = ThumbnailCache::Open(folder.path(), Quick());
  EXPECT_EQ(after->Find(Key(L"0.dwg")), Populated(0));
  EXPECT_EQ(after->Find(Key(L"later.dwg")), Drawing(PreviewType::kPng, 200));
}

TEST(CacheSharingTest, AFailedWriteNeitherStopsReadsNorLosesItsBatch) {
  TempFolder folder;
  Populate(folder.path(), 1);
  FakeClock clock;
  CacheLimits limits;      // the program's wait before the file is tried again
  limits.memoryBytes = 0;  // every look-up reads the file and marks its row as used
  auto cache = ThumbnailCache::Open(folder.path(), limits, clock.Function());
  const CachedDrawing later = WithThumbnail(Drawing(PreviewType::kPng, 100), 3, 2);
  {
    // Another copy writes during one batch; reads go on meanwhile, plain
    // hits too, however many marks of use they leave to be written.
    OtherProcess other(folder.Database(), "BEGIN IMMEDIATE; DELETE FROM drawings WHERE 0");
    cache->Store(Key(L"later.dwg"), later);
    EXPECT_GT(cache->Stats().diskBusy, 0u);  // its batch was refused
    for (int i = 0; i < 300; ++i) ASSERT_EQ(cache->Find(Key(L"0.dwg")), Populated(0)) << i;
  }
  // The lock gone, at once: a row on disk is a hit, and the refused batch
  // is still the cache's.
  EXPECT_EQ(cache->Find(Key(L"0.dwg")), Populated(0));
  EXPECT_EQ(cache->Find(Key(L"later.dwg")), later);
  EXPECT_EQ(Rows(folder.Database()), 1);
  // Once the wait is over, the batch is written.
  clock.Advance(limits.diskRetry);
  cache->Stats();
  EXPECT_EQ(Rows(folder.Database()), 2);
  EXPECT_EQ(ThumbnailCache::Open(folder.path(), Quick())->Find(Key(L"later.dwg")), later);
}

TEST(CacheSharingTest, BatchesKeptWhileTheFileRefusesWritesAreBounded) {
  TempFolder folder;
  Populate(folder.path(), 1);
  FakeClock clock;
  auto cache = ThumbnailCache::Open(folder.path(), CacheLimits{}, clock.Function());
  const int stored = 1000;
  {
    OtherProcess other(folder.Database(), "BEGIN IMMEDIATE; DELETE FROM drawings WHERE 0");
    for (int i = 0; i < stored; ++i) cache->Store(Key(std::to_wstring(i) + L"-new.dwg"), Populated(i % 7));
  }
  clock.Advance(CacheLimits{}.diskRetry);
  cache->Stats();
  // The newest are written, not every one stored meanwhile.
  const auto last = std::to_wstring(stored - 1) + L"-new.dwg";
  EXPECT_EQ(ThumbnailCache::Open(folder.path(), Quick())->Find(Key(last)), Populated((stored - 1) % 7));
  EXPECT_GT(Rows(folder.Database()), 1);
  EXPECT_LT(Rows(folder.Database()), stored / 4);
}

// Writer `t`'s entry for drawing `k`: every byte tells the writer apart, so
// that a row mixing two writers' parts matches no one's.
CachedDrawing WritersEntry(int t, int k) {
  const auto fill = static_cast<std::uint8_t>(16 * t + k);
  return WithThumbnail(Drawing(PreviewType::kPng, 500 + 10 * t + k, fill, 10 + t), 3, 2, fill);
}

// Whether `found` is exactly one writer's whole entry for drawing `k`, as
// a look-up gives it (`shown`: without its preview).
bool IsOneWritersEntry(const CachedDrawing& found, int k, bool shown) {
  for (int t = 0; t < 4; ++t) {
    if (found == (shown ? Shown(WritersEntry(t, k)) : WritersEntry(t, k))) return true;
  }
  return false;
}

TEST(CacheSharingTest, ThreadsAndTwoConnectionsShareOneFileSafely) {
  TempFolder folder;
  // Two caches on one file stand for two running copies of the program.
  auto first = ThumbnailCache::Open(folder.path(), Quick());
  auto second = ThumbnailCache::Open(folder.path(), Quick());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      ThumbnailCache& cache = t % 2 ? *first : *second;
      for (int i = 0; i < 40; ++i) {
        const int k = i % 10;
        const CacheKey key = Key(std::to_wstring(k) + L".dwg");
        cache.Store(key, WritersEntry(t, k));
        // Just stored, its thumbnail is in this copy's memory, unless the
        // other thread of this copy (writer 0) cleared it.
        const auto shown = cache.Find(key, 3, 2);
        if (t != 2) {
          EXPECT_TRUE(shown) << t << " " << i;
        }
        if (shown) {
          EXPECT_TRUE(IsOneWritersEntry(*shown, k, true)) << t << " " << i;
        }
        if (const auto whole = cache.Find(key)) {
          EXPECT_TRUE(IsOneWritersEntry(*whole, k, false)) << t << " " << i;
        }
        if (t == 0 && i == 20) cache.Clear();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Writer 0 stored every drawing again after its clear; its copy closes
  // last, when nobody else holds the file, so every batch it kept is written.
  first.reset();
  second.reset();
  auto fresh = ThumbnailCache::Open(folder.path(), Quick());
  for (int k = 0; k < 10; ++k) {
    const auto found = fresh->Find(Key(std::to_wstring(k) + L".dwg"));
    ASSERT_TRUE(found) << k;
    EXPECT_TRUE(IsOneWritersEntry(*found, k, false)) << k;
  }
  EXPECT_EQ(fresh->Stats().setAside, 0u);
}

}  // namespace
}  // namespace drafthold
