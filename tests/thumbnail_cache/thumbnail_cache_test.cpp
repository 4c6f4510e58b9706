/*
 * Drives ThumbnailCache end to end in a scratch folder: key rules, entries read back by a new
 * cache, bounds on thumbnails and entries, refused entries, least-recently-used dropping on disk,
 * size accounting, and damaged, foreign, older and newer database files, as well as a folder that
 * cannot hold one. Opening a second cache on the same folder is how a test reads from the file
 * rather than from memory. Quick limits let the file be tried again without a wait. Results are
 * judged through Find's answers and the counters of Stats.
 */
#include "thumbnail_cache/thumbnail_cache.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "thumbnail_cache/cache_test_support.h"
#include "thumbnail_cache/disk_store.h"

namespace drafthold {
namespace {

using namespace test;

TEST(ThumbnailCacheTest, KeyRulesHoldInMemoryAndOnDisk) {
  const CacheKey stored{L"C:\\Projects\\Plans\\House.dwg", 52000, 133500000000000000};
  struct Case {
    const char* what;
    CacheKey probe;
    bool found;
  };
  // Size, write time and folder make another key; letter case, slashes and a trailing separator do
  // not.
  const Case cases[] = {
      {"the same drawing", stored, true},
      {"size changed", {stored.path, 52001, stored.lastWrite}, false},
      {"write time changed", {stored.path, stored.size, stored.lastWrite + 1}, false},
      {"same name in another folder",
       {L"C:\\Projects\\Old\\House.dwg", stored.size, stored.lastWrite},
       false},
      {"letter case and separators", {L"c:/PROJECTS/plans/house.DWG/", stored.size, stored.lastWrite}, true},
  };
  const CachedDrawing drawing = WithThumbnail(Drawing(PreviewType::kBmp, 3000), 3, 2);
  // As the scan asks: the thumbnail, which shows the drawing without its preview.
  const CachedDrawing shown = Shown(drawing);
  // Every case runs twice: on the cache that stored the entry, and on a new cache on the same
  // folder, which starts with nothing in memory.
  for (bool reopen : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (reopen ? ", from disk" : ", from memory"));
      // A fresh folder for each case, so no entry of an earlier case can answer.
      TempFolder folder;
      auto cache = ThumbnailCache::Open(folder.path(), Quick());
      cache->Store(stored, drawing);
      if (reopen) cache = ThumbnailCache::Open(folder.path(), Quick());
      const auto found = cache->Find(c.probe, 3, 2);
      ASSERT_EQ(found.has_value(), c.found);
      if (found) {
        EXPECT_EQ(*found, shown);
      }
      // Only a hit after reopening is a disk hit: 1 for found cases read from disk, 0 for misses
      // and for hits from memory.
      EXPECT_EQ(cache->Stats().diskHits, c.found && reopen ? 1u : 0u);
    }
  }
}

TEST(ThumbnailCacheTest, EntriesComeBackFromANewCacheOnTheSameFolder) {
  TempFolder folder;
  CacheLimits limits = Quick();
  // The png's preview is exactly this bound and is kept; huge.dwg's is one byte over.
  limits.entryBytes = 64 * 1024;
  const CachedDrawing none{9, PreviewType::kNone, {}};  // an old drawing: no preview, remembered as such
  const CachedDrawing wmf = Drawing(PreviewType::kWmf, 1);
  // With the thumbnail made from it, 3 x 2 pixels in rows of 12 bytes.
  const CachedDrawing png = WithThumbnail(Drawing(PreviewType::kPng, limits.entryBytes, 3, 32), 3, 2);
  ASSERT_EQ(png.thumbnail.size(), 24u);
  {
    auto cache = ThumbnailCache::Open(folder.path(), limits);
    EXPECT_TRUE(cache->Stats().diskAvailable);
    cache->Store(Key(L"old.dwg"), none);
    cache->Store(Key(L"wmf.dwg"), wmf);
    cache->Store(Key(L"png.dwg"), png);
    cache->Store(Key(L"huge.dwg"), Drawing(PreviewType::kPng, limits.entryBytes + 1));
    // An entry over the bound is not kept even in memory.
    EXPECT_FALSE(cache->Find(Key(L"huge.dwg")));
  }
  auto cache = ThumbnailCache::Open(folder.path(), limits);
  const auto old = cache->Find(Key(L"old.dwg"));
  ASSERT_TRUE(old);
  EXPECT_FALSE(old->HasPreview());
  EXPECT_EQ(*old, none);
  EXPECT_EQ(cache->Find(Key(L"wmf.dwg")), wmf);
  EXPECT_EQ(cache->Find(Key(L"png.dwg")), png);
  EXPECT_FALSE(cache->Find(Key(L"huge.dwg")));
  const CacheStats stats = cache->Stats();
  // old, wmf and png are read from the file, huge misses, and the file holds those three rows.
  EXPECT_EQ(stats.diskHits, 3u);
  EXPECT_EQ(stats.misses, 1u);
  EXPECT_EQ(stats.diskEntries, 3u);
  // A second look at its thumbnail comes from memory, without the preview;
  // a thumbnail of another size is made from the preview, read from disk.
  EXPECT_EQ(cache->Find(Key(L"png.dwg"), 3, 2), Shown(png));
  EXPECT_EQ(cache->Stats().memoryHits, 1u);
  // At 6 x 4 the remembered thumbnail does not fit, so the whole entry is read from disk: disk
  // hits go from 3 to 4, memory hits stay at 1, and the stored 3 x 2 thumbnail comes back with it.
  EXPECT_EQ(cache->Find(Key(L"png.dwg"), 6, 4), png);
  EXPECT_EQ(cache->Stats().memoryHits, 1u);
  EXPECT_EQ(cache->Stats().diskHits, 4u);

  // A bitmap's preview is kept packed, and comes back as it was, from the
  // entries waiting to be written as from the database.
  const CachedDrawing bmp = Drawing(PreviewType::kBmp, 40000);
  const std::uint64_t before = cache->Stats().diskBytes;
  cache->Store(Key(L"bmp.dwg"), bmp);
  // Found at once, before any reopening, already unpacked to its 40000 bytes.
  EXPECT_EQ(cache->Find(Key(L"bmp.dwg")), bmp);
  // The file grows by under 10000 bytes, row overhead included, for 40000 bytes of patterned
  // preview.
  EXPECT_LT(cache->Stats().diskBytes - before, 40000u / 4);
  EXPECT_EQ(ThumbnailCache::Open(folder.path(), limits)->Find(Key(L"bmp.dwg")), bmp);
}

TEST(ThumbnailCacheTest, AThumbnailOutsideTheBoundsLeavesTheRestOfItsEntryCached) {
  // "Extra large" at about 282 dpi and above is wider than the largest side
  // kept; the drawing's version and preview are still worth keeping.
  struct Case {
    int width, height;
    bool kept;
  };
  const Case cases[] = {
      {kMaxThumbnailSide, 586, true}, {1100, 629, false}, {600, kMaxThumbnailSide + 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    CachedDrawing drawing = Drawing(PreviewType::kBmp, 3000);
    drawing.thumbnailWidth = c.width;
    drawing.thumbnailHeight = c.height;
    // Rows of 3 bytes a pixel, padded to a multiple of 4: 1100 x 629 gives 3300 bytes a row and
    // 2075700 in all.
    drawing.thumbnail.assign((static_cast<std::size_t>(c.width) * 3 + 3) / 4 * 4 * c.height, 0x33);
    // When the thumbnail is refused, the entry still keeps its version and preview, without a
    // thumbnail.
    const CachedDrawing expected = c.kept ? drawing : Drawing(PreviewType::kBmp, 3000);
    TempFolder folder;
    // The same folder for both passes: the second stores nothing and reads what the first left in
    // the file.
    for (bool reopen : {false, true}) {
      SCOPED_TRACE(reopen ? "from disk" : "from memory");
      auto cache = ThumbnailCache::Open(folder.path(), Quick());
      if (!reopen) cache->Store(Key(L"a.dwg"), drawing);
      // A kept thumbnail answers without the preview; without one, the whole drawing comes back,
      // preview included.
      EXPECT_EQ(cache->Find(Key(L"a.dwg"), c.width, c.height), c.kept ? Shown(expected) : expected);
    }
  }
}

TEST(ThumbnailCacheTest, InvalidEntriesAreNotStored) {
  TempFolder folder;
  auto cache = ThumbnailCache::Open(folder.path(), Quick());
  const CachedDrawing invalid[] = {
      {18, PreviewType::kNone, {1, 2, 3}},              // no preview, yet bytes
      {18, PreviewType::kPng, {}},                      // a preview of no bytes
      {18, static_cast<PreviewType>(9), {1}},           // no such type
      {kMaxFormatVersion + 1, PreviewType::kBmp, {1}},  // version out of range
      {kNoFormatVersion - 1, PreviewType::kNone, {}},
  };
  for (const CachedDrawing& drawing : invalid) {
    // Every attempt uses the same key, so a miss afterwards shows that none was kept.
    cache->Store(Key(L"a.dwg"), drawing);
    EXPECT_FALSE(cache->Find(Key(L"a.dwg")));
  }
  // Nothing reached the file either.
  EXPECT_EQ(cache->Stats().diskEntries, 0u);
}

TEST(ThumbnailCacheTest, TheDatabaseDropsTheLeastRecentlyUsedToStayInItsBound) {
  TempFolder folder;
  CacheLimits limits = Quick();
  limits.memoryBytes = 0;  // every Find reads the database and marks the entry used
  const std::size_t preview = 10000;
  // A row costs its preview, the UTF-8 path as the cache keys it and 128 bytes: 10000 + 17 + 128 =
  // 10145 here, for each of a to d, and the bound holds three.
  const std::uint64_t cost = preview + ToUtf8Bytes(NormalisePath(Key(L"a.dwg").path)).size() + 128;
  limits.diskBytes = 3 * cost;
  {
    auto cache = ThumbnailCache::Open(folder.path(), limits);
    cache->Store(Key(L"a.dwg"), Drawing(PreviewType::kPng, preview, 1));
    cache->Store(Key(L"b.dwg"), Drawing(PreviewType::kPng, preview, 2));
    cache->Store(Key(L"c.dwg"), Drawing(PreviewType::kPng, preview, 3));
    // Reading a marks it used, so b becomes the least recently used.
    ASSERT_TRUE(cache->Find(Key(L"a.dwg")));
    // A fourth row would pass the bound; b is dropped, and the file stays at exactly three rows.
    cache->Store(Key(L"d.dwg"), Drawing(PreviewType::kPng, preview, 4));
    const CacheStats stats = cache->Stats();
    EXPECT_EQ(stats.diskEntries, 3u);
    EXPECT_EQ(stats.diskBytes, 3 * cost);
    EXPECT_EQ(stats.memoryEntries, 0u);
  }
  auto cache = ThumbnailCache::Open(folder.path(), limits);
  // The dropped row is gone from the file itself, not only from one cache's view.
  EXPECT_FALSE(cache->Find(Key(L"b.dwg")));
  for (const wchar_t* name : {L"a.dwg", L"c.dwg", L"d.dwg"}) EXPECT_TRUE(cache->Find(Key(name))) << name;
}

TEST(ThumbnailCacheTest, ItsSizeFollowsReplacedEntriesAndAnotherProgramsChanges) {
  TempFolder folder;
  // Path bytes plus 128: 17 + 128 = 145 for each key here.
  const std::uint64_t row = ToUtf8Bytes(NormalisePath(Key(L"a.dwg").path)).size() + 128;
  auto cache = ThumbnailCache::Open(folder.path(), Quick());
  cache->Store(Key(L"a.dwg"), Drawing(PreviewType::kPng, 1000));
  cache->Store(Key(L"b.dwg"), Drawing(PreviewType::kPng, 2000));
  // 1000 + 2000 + 2 x 145 = 3290.
  EXPECT_EQ(cache->Stats().diskBytes, 1000 + 2000 + 2 * row);
  // Stored again, larger: counted once, at its new size.
  cache->Store(Key(L"a.dwg", 1001), Drawing(PreviewType::kPng, 3000));
  CacheStats stats = cache->Stats();
  EXPECT_EQ(stats.diskEntries, 2u);
  EXPECT_EQ(stats.diskBytes, 3000 + 2000 + 2 * row);
  // Another program (another copy of this one) changes the file meanwhile.
  Sql(folder.Database(), "DELETE FROM drawings WHERE size = 1000");
  stats = cache->Stats();
  EXPECT_EQ(stats.diskEntries, 1u);
  EXPECT_EQ(stats.diskBytes, 3000 + row);
}

TEST(ThumbnailCacheTest, ADamagedOrForeignDatabaseIsSetAsideAndANewOneStarted) {
  struct Case {
    const char* what;
    void (*damage)(const TempFolder&);
  };
  const Case cases[] = {
      {"truncated to half",
       [](const TempFolder& f) {
         // Moves the write-ahead log into the main file and leaves that mode, so the cut reaches
         // all data.
         Sql(f.Database(), "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode = DELETE");
         fs::resize_file(f.Database(), fs::file_size(f.Database()) / 2);
       }},
      {"truncated into its header",
       [](const TempFolder& f) {
         Sql(f.Database(), "PRAGMA journal_mode = DELETE");
         // 60 bytes fall within SQLite's 100-byte file header.
         fs::resize_file(f.Database(), 60);
       }},
      {"random bytes",
       [](const TempFolder& f) {
         Sql(f.Database(), "PRAGMA journal_mode = DELETE");
         std::mt19937 random(42);
         std::ofstream out(f.Database(), std::ios::binary | std::ios::trunc);
         for (int i = 0; i < 100000; ++i) out.put(static_cast<char>(random()));
       }},
      {"another program's schema",
       [](const TempFolder& f) {
         fs::remove(f.Database());
         Sql(f.Database(),
             "CREATE TABLE notes(id INTEGER PRIMARY KEY, text TEXT); INSERT INTO notes VALUES(1, 'x')");
       }},
      {"an older layout",
       [](const TempFolder& f) {
         // One layout below ours.
         Sql(f.Database(), "PRAGMA user_version = " + std::to_string(kCacheSchemaVersion - 1));
       }},
      {"our layout with a column changed",
       [](const TempFolder& f) { Sql(f.Database(), "ALTER TABLE drawings ADD COLUMN extra INTEGER"); }},
      {"rows that lie about their preview",
       [](const TempFolder& f) {
         // Caught by the checks on each value: the row goes, not the file.
         Sql(f.Database(), "UPDATE drawings SET preview_size = preview_size + 1 WHERE size = 1000");
       }},
      {"rows that lie about their thumbnail",
       [](const TempFolder& f) {
         Sql(f.Database(),
             "UPDATE drawings SET thumbnail_width = 5000, thumbnail_height = 1 WHERE size = 1000;"
             "UPDATE drawings SET thumbnail_width = 4 WHERE rowid % 2 = 0 AND size <> 1000");
       }},
      {"rows whose preview is missing",
       [](const TempFolder& f) { Sql(f.Database(), "DELETE FROM previews WHERE drawing % 3 = 0"); }},
      {"rows whose packed bytes are not what was packed",
       [](const TempFolder& f) {
         // Cut short, or unpacking to another size than the row claims.
         Sql(f.Database(),
             "UPDATE drawings SET thumbnail = substr(thumbnail, 2) WHERE rowid % 4 = 0;"
             "UPDATE drawings SET thumbnail_width = 9 - thumbnail_width WHERE rowid % 4 = 1;"
             "UPDATE previews SET preview = substr(preview, 2) WHERE drawing IN "
             "(SELECT rowid FROM drawings WHERE rowid % 4 = 2 AND preview_packed = 1);"
             "UPDATE drawings SET preview_size = preview_size - 1 WHERE rowid % 4 = 3 AND preview_packed = "
             "1");
       }},
  };
  // Each case starts from a fresh folder of 20 drawings written by the cache itself.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    Populate(folder.path(), 20);
    c.damage(folder);

    auto cache = ThumbnailCache::Open(folder.path(), Quick());
    // Nothing read back from a damaged file may differ from what was stored.
    for (int i = 0; i < 20; ++i) {
      // A miss is allowed; a wrong answer is not.
      const auto found = cache->Find(Key(std::to_wstring(i) + L".dwg"));
      if (found) {
        EXPECT_EQ(*found, Populated(i)) << i;
      }
    }
    // Cases named "rows" lose rows only and keep the file; every other case sets the file aside
    // once.
    const bool rowsOnly = std::string(c.what).starts_with("rows");
    EXPECT_EQ(cache->Stats().setAside, rowsOnly ? 0u : 1u);
    // An earlier version's cache is not kept as if it were damaged.
    const bool older = std::string(c.what) == "an older layout";
    EXPECT_EQ(fs::exists(folder.Damaged()), !rowsOnly && !older);
    // Whatever happened, a new file takes stores at once.
    cache->Store(Key(L"new.dwg"), Drawing(PreviewType::kBmp, 500));
    EXPECT_TRUE(cache->Stats().diskAvailable);

    // A new cache finds the new entry and sets nothing aside, so the file started in its place is
    // whole.
    cache = ThumbnailCache::Open(folder.path(), Quick());
    EXPECT_EQ(cache->Find(Key(L"new.dwg")), Drawing(PreviewType::kBmp, 500));
    EXPECT_EQ(cache->Stats().setAside, 0u);
  }
}

// Writes random bytes over the database file, as a damaged disk would.
void Damage(const TempFolder& folder, unsigned seed) {
  // Leaves write-ahead mode first, so all data is in the one file that is overwritten.
  Sql(folder.Database(), "PRAGMA journal_mode = DELETE");
  std::mt19937 random(seed);
  std::ofstream out(folder.Database(), std::ios::binary | std::ios::trunc);
  for (int i = 0; i < 100000; ++i) out.put(static_cast<char>(random()));
}

TEST(ThumbnailCacheTest, OneDamagedFileIsKeptForAWeek) {
  TempFolder folder;
  const auto now = fs::file_time_type::clock::now();
  std::uintmax_t lastSize = 0;
  // Each round writes a new file where the previous one was set aside, then damages it with that
  // round's seed.
  for (unsigned round = 0; round < 2; ++round) {
    Populate(folder.path(), 3 + static_cast<int>(round));
    Damage(folder, round);
    lastSize = fs::file_size(folder.Database());
    auto cache = ThumbnailCache::Open(folder.path(), Quick());
    EXPECT_EQ(cache->Stats().setAside, 1u);
  }
  // At most one: the latest.
  int damaged = 0;
  // Counts every name holding ".damaged", not only the expected one.
  for (const auto& item : fs::directory_iterator(folder.path()))
    damaged += item.path().filename().string().find(".damaged") != std::string::npos;
  EXPECT_EQ(damaged, 1);
  ASSERT_TRUE(fs::exists(folder.Damaged()));
  {
    // Closed at once: Windows removes no file that is open.
    std::ifstream in(folder.Damaged(), std::ios::binary);
    std::mt19937 random(1);
    // The first byte matches seed 1, so the file kept is round 1's: the latest replaced the
    // earlier.
    EXPECT_EQ(in.get(), static_cast<int>(static_cast<unsigned char>(random())));
  }
  EXPECT_EQ(fs::file_size(folder.Damaged()), lastSize);

  struct Age {
    int days;
    bool kept;
  };
  // Aged 6 days the file stays; aged 8 it goes at the next opening.
  for (const Age age : {Age{6, true}, Age{8, false}}) {
    SCOPED_TRACE(age.days);
    // After a pass has removed it, there is nothing left to age.
    if (fs::exists(folder.Damaged()))
      fs::last_write_time(folder.Damaged(), now - std::chrono::hours(24 * age.days));
    // Opening alone removes the old file; the cache is dropped at once.
    ThumbnailCache::Open(folder.path(), Quick());
    EXPECT_EQ(fs::exists(folder.Damaged()), age.kept);
  }
}

TEST(ThumbnailCacheTest, ANewerVersionsFileIsLeftAlone) {
  // Another version of the program shares the folder; its layout is not
  // ours to read, rename or remove.
  TempFolder folder;
  Populate(folder.path(), 3);
  // One layout above ours.
  Sql(folder.Database(), "PRAGMA user_version = " + std::to_string(kCacheSchemaVersion + 1));
  {
    auto cache = ThumbnailCache::Open(folder.path(), Quick());
    // Its rows are not read.
    EXPECT_FALSE(cache->Find(Key(L"0.dwg")));
    cache->Store(Key(L"new.dwg"), Drawing(PreviewType::kPng, 100));
    EXPECT_EQ(cache->Find(Key(L"new.dwg")), Drawing(PreviewType::kPng, 100));  // in memory
    // Clear leaves the newer file as it was.
    cache->Clear();
    const CacheStats stats = cache->Stats();
    EXPECT_EQ(stats.setAside, 0u);
    EXPECT_FALSE(stats.diskAvailable);
  }
  EXPECT_FALSE(fs::exists(folder.Damaged()));
  // The three rows are still there.
  EXPECT_EQ(Rows(folder.Database()), 3);
}

TEST(ThumbnailCacheTest, WithoutAUsableFolderTheCacheWorksInMemory) {
  TempFolder folder;
  // A file where the folder should be: nothing can be created in it, even
  // by a user whom permissions do not stop.
  const fs::path notAFolder = folder.path() / "file";
  std::ofstream(notAFolder) << "x";
  // A folder under a plain file cannot be created.
  auto cache = ThumbnailCache::Open(notAFolder / "cache", Quick());
  cache->Store(Key(L"a.dwg"), Drawing(PreviewType::kPng, 100));
  EXPECT_EQ(cache->Find(Key(L"a.dwg")), Drawing(PreviewType::kPng, 100));
  cache->Clear();
  // Clear empties memory too.
  EXPECT_FALSE(cache->Find(Key(L"a.dwg")));
  EXPECT_FALSE(cache->Stats().diskAvailable);
}

TEST(ThumbnailCacheTest, ClearForgetsEverythingAndStatsCount) {
  TempFolder folder;
  auto cache = ThumbnailCache::Open(folder.path(), Quick());
  cache->Store(Key(L"a.dwg"), Drawing(PreviewType::kPng, 1000));
  cache->Store(Key(L"b.dwg"), Drawing(PreviewType::kBmp, 2000));
  // Same key, so the count stays at two.
  cache->Store(Key(L"a.dwg"), Drawing(PreviewType::kPng, 1500));  // replaces
  // A look-up without a thumbnail size needs the preview, which memory does not hold: it counts as
  // a disk hit, not a memory hit.
  EXPECT_TRUE(cache->Find(Key(L"a.dwg")));
  EXPECT_FALSE(cache->Find(Key(L"c.dwg")));
  CacheStats stats = cache->Stats();
  EXPECT_EQ(stats.memoryEntries, 2u);
  EXPECT_EQ(stats.diskEntries, 2u);
  // The memory layer keeps no previews; a look that needs one reads the disk.
  EXPECT_LT(stats.memoryBytes, stats.diskBytes);
  EXPECT_EQ(stats.memoryHits, 0u);
  EXPECT_EQ(stats.diskHits, 1u);
  EXPECT_EQ(stats.misses, 1u);
  EXPECT_TRUE(stats.diskAvailable);

  cache->Clear();
  stats = cache->Stats();
  // Every count drops to zero, in memory and on disk.
  EXPECT_EQ(stats.memoryEntries + stats.diskEntries + stats.memoryBytes + stats.diskBytes, 0u);
  EXPECT_FALSE(cache->Find(Key(L"a.dwg")));
  // A new cache finds nothing either: Clear emptied the file.
  EXPECT_FALSE(ThumbnailCache::Open(folder.path(), Quick())->Find(Key(L"b.dwg")));
}

}  // namespace
}  // namespace drafthold
