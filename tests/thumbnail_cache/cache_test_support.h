// What the cache's tests share: a scratch folder, entries with patterned
// bytes, a database of ours, and connections standing for another process.
#pragma once

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "thumbnail_cache/thumbnail_cache.h"

namespace drafthold::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// SQLite takes UTF-8 file names on every system; path::string() is the ANSI
// code page under Windows.
inline std::string Utf8(const fs::path& path) {
  const auto name = path.u8string();
  return std::string(name.begin(), name.end());
}

class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = fs::temp_directory_path() /
            ("drafthold-cache-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  fs::path Database() const { return path_ / ThumbnailCache::kFileName; }
  fs::path Damaged() const { return path_ / (std::string(ThumbnailCache::kFileName) + ".damaged"); }

 private:
  fs::path path_;
};

inline CachedDrawing Drawing(PreviewType type, std::size_t bytes, std::uint8_t fill = 7, int version = 18) {
  CachedDrawing drawing{version, type, {}};
  drawing.preview.resize(bytes);
  for (std::size_t i = 0; i < bytes; ++i) drawing.preview[i] = static_cast<std::uint8_t>(fill + i * 31);
  return drawing;
}

// `drawing` with a thumbnail of `width` x `height` whose bytes follow a pattern
// (packed, a repeated byte would hide a mix-up of rows).
inline CachedDrawing WithThumbnail(CachedDrawing drawing, int width, int height, std::uint8_t fill = 0x5A) {
  drawing.thumbnailWidth = width;
  drawing.thumbnailHeight = height;
  drawing.thumbnail.resize(ThumbnailBytes(width, height));
  for (std::size_t i = 0; i < drawing.thumbnail.size(); ++i)
    drawing.thumbnail[i] = static_cast<std::uint8_t>(fill + i / 4);
  return drawing;
}

// What the memory layer gives back of `drawing`: all but its preview.
inline CachedDrawing Shown(CachedDrawing drawing) {
  drawing.preview.clear();
  return drawing;
}

inline CacheKey Key(const std::wstring& name, std::uint64_t size = 1000,
                    std::uint64_t time = 133500000000000000) {
  return CacheKey{L"C:\\Projects\\" + name, size, time};
}

// Limits for tests: no wait before the database is tried again.
inline CacheLimits Quick() {
  CacheLimits limits;
  limits.diskRetry = 0ms;
  return limits;
}

// A clock that moves only when told: the cache's waits before it tries its
// file again pass without sleeping.
class FakeClock {
 public:
  CacheClock Function() {
    return [this] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(now_.load())); };
  }
  void Advance(std::chrono::milliseconds by) { now_ += by.count(); }

 private:
  // Far from zero, so that a wait set before the first call has passed.
  std::atomic<std::int64_t> now_{1000000};
};

// The rows of the database file, counted through a connection of its own.
inline std::int64_t Rows(const fs::path& file) {
  sqlite3* db = nullptr;
  std::int64_t rows = -1;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_open(Utf8(file).c_str(), &db) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "SELECT count(*) FROM drawings", -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW)
    rows = sqlite3_column_int64(s, 0);
  sqlite3_finalize(s);
  sqlite3_close(db);
  return rows;
}

// Runs SQL on the database file through a connection of its own.
inline void Sql(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(Utf8(file).c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// Entry `i` of a database of ours; the keys are Key(i). Every other one a
// bitmap, whose preview the database keeps packed.
inline CachedDrawing Populated(int i) {
  const PreviewType type = i % 2 == 0 ? PreviewType::kPng : PreviewType::kBmp;
  return WithThumbnail(Drawing(type, 3000 + i * 100, static_cast<std::uint8_t>(i)), 4 + i % 3, 3,
                       static_cast<std::uint8_t>(i));
}

// Writes a database of ours holding `count` drawings.
inline void Populate(const fs::path& folder, int count) {
  auto cache = ThumbnailCache::Open(folder, Quick());
  for (int i = 0; i < count; ++i) {
    cache->Store(Key(std::to_wstring(i) + L".dwg"), Populated(i));
  }
}

// A connection of another process: the lock it takes lasts until it is closed.
struct OtherProcess {
  sqlite3* db = nullptr;
  OtherProcess(const fs::path& file, const char* lockSql) {
    EXPECT_EQ(sqlite3_open(Utf8(file).c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, lockSql, nullptr, nullptr, nullptr), SQLITE_OK) << lockSql;
  }
  ~OtherProcess() {
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  OtherProcess(const OtherProcess&) = delete;
  OtherProcess& operator=(const OtherProcess&) = delete;
};

}  // namespace drafthold::test
