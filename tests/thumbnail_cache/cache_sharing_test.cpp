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
        const CacheKey key = Key(std::to_wstring(i % 10) + L".dwg");
        cache.Store(key, Drawing(PreviewType::kPng, 500 + i % 10, static_cast<std::uint8_t>(i % 10)));
        if (const auto found = cache.Find(key)) {
          EXPECT_EQ(*found, Drawing(PreviewType::kPng, 500 + i % 10, static_cast<std::uint8_t>(i % 10)));
        }
        if (t == 0 && i == 20) cache.Clear();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  auto fresh = ThumbnailCache::Open(folder.path(), Quick());
  for (int i = 0; i < 10; ++i) {
    if (const auto found = fresh->Find(Key(std::to_wstring(i) + L".dwg"))) {
      EXPECT_EQ(*found, Drawing(PreviewType::kPng, 500 + i, static_cast<std::uint8_t>(i)));
    }
  }
  EXPECT_EQ(fresh->Stats().setAside, 0u);
}

}  // namespace
}  // namespace drafthold
