#include "thumbnail_cache/memory_lru.h"

#include <gtest/gtest.h>

namespace drafthold {
namespace {

CachedDrawing Png(std::size_t bytes) {
  return CachedDrawing{15, PreviewType::kPng, std::vector<std::uint8_t>(bytes, 0x89)};
}

TEST(MemoryLruTest, DropsTheLeastRecentlyUsedToStayInItsBound) {
  const std::size_t cost = 1000 + 1 + kEntryOverhead;  // one-byte paths
  MemoryLru lru(3 * cost);
  lru.Put("a", 1, 1, Png(1000));
  lru.Put("b", 1, 1, Png(1000));
  lru.Put("c", 1, 1, Png(1000));
  ASSERT_TRUE(lru.Find("a", 1, 1));
  lru.Put("d", 1, 1, Png(1000));

  EXPECT_FALSE(lru.Find("b", 1, 1));
  EXPECT_TRUE(lru.Find("a", 1, 1));
  EXPECT_TRUE(lru.Find("c", 1, 1));
  EXPECT_TRUE(lru.Find("d", 1, 1));
  EXPECT_EQ(lru.Entries(), 3u);
  EXPECT_EQ(lru.Bytes(), 3 * cost);

  // Replacing an entry counts only the new one; one larger than the whole
  // bound is not kept and takes nothing with it.
  lru.Put("a", 1, 2, Png(10));
  EXPECT_EQ(lru.Bytes(), 2 * cost + 10 + 1 + kEntryOverhead);
  lru.Put("e", 1, 1, Png(4 * cost));
  EXPECT_FALSE(lru.Find("e", 1, 1));
  EXPECT_EQ(lru.Entries(), 3u);
}

TEST(MemoryLruTest, AStaleEntryIsForgottenWhenAskedForAtAnotherSizeOrTime) {
  MemoryLru lru(1 << 20);
  lru.Put("a", 10, 20, Png(5));
  EXPECT_FALSE(lru.Find("a", 11, 20));
  EXPECT_EQ(lru.Entries(), 0u);
  EXPECT_EQ(lru.Bytes(), 0u);
  lru.Put("a", 10, 20, Png(5));
  lru.Clear();
  EXPECT_FALSE(lru.Find("a", 10, 20));
  EXPECT_EQ(lru.Bytes(), 0u);
}

}  // namespace
}  // namespace drafthold
