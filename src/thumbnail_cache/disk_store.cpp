#include "thumbnail_cache/disk_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <climits>
#include <string_view>
#include <vector>

#include "thumbnail_cache/memory_lru.h"
#include "thumbnail_cache/packing.h"

namespace drafthold {

namespace {

// The layout, byte for byte as SQLite keeps it in sqlite_schema: a file whose
// schema reads differently is not ours. The previews have a table of their
// own: in the rows of the drawings, a preview of tens of kilobytes could
// fill a page by itself, and a folder shown again needs only the thumbnails
// of a few kilobytes. A drawing's preview goes with it (the trigger); one
// that is stored again keeps its row (an upsert), so its preview's row is
// simply replaced.
constexpr const char* kCreateTable =
    "CREATE TABLE drawings(path BLOB PRIMARY KEY NOT NULL, size INTEGER NOT NULL, "
    "write_time INTEGER NOT NULL, format_version INTEGER NOT NULL, preview_type INTEGER NOT NULL, "
    "preview_size INTEGER NOT NULL, preview_packed INTEGER NOT NULL, last_used INTEGER NOT NULL, "
    "thumbnail_width INTEGER NOT NULL, thumbnail_height INTEGER NOT NULL, thumbnail BLOB NOT NULL)";
constexpr const char* kCreatePreviews =
    "CREATE TABLE previews(drawing INTEGER PRIMARY KEY NOT NULL, preview BLOB NOT NULL)";
constexpr const char* kCreateIndex = "CREATE INDEX drawings_last_used ON drawings(last_used)";
constexpr const char* kCreateTrigger =
    "CREATE TRIGGER drawings_gone AFTER DELETE ON drawings BEGIN "
    "DELETE FROM previews WHERE drawing = old.rowid; END";

struct SchemaRow {
  std::string_view type, name, table;
  const char* sql;  // null for the primary key's own index
};
// In the order of the query below (by name).
constexpr std::array<SchemaRow, 5> kSchema = {{
    {"table", "drawings", "drawings", kCreateTable},
    {"trigger", "drawings_gone", "drawings", kCreateTrigger},
    {"index", "drawings_last_used", "drawings", kCreateIndex},
    {"table", "previews", "previews", kCreatePreviews},
    {"index", "sqlite_autoindex_drawings_1", "drawings", nullptr},
}};

// An entry's cost in the database's size bound, as SQL over a row `d` of
// the drawings, so the bound counts what the rows really hold rather than
// what they claim.
#define DH_ROW_COST                                \
  "(length(d.thumbnail) + length(d.path) + 128 + " \
  "coalesce((SELECT length(preview) FROM previews WHERE drawing = d.rowid), 0))"
static_assert(kEntryOverhead == 128);

constexpr std::array<const char*, 13> kStatementSql = {
    "SELECT size, write_time, format_version, preview_type, preview_size, rowid, thumbnail_width, "
    "thumbnail_height, thumbnail FROM drawings WHERE path = ?1",
    "SELECT d.preview_packed, p.preview FROM drawings AS d, previews AS p WHERE d.rowid = ?1 AND "
    "p.drawing = ?1",
    "UPDATE drawings SET last_used = ?1 WHERE rowid = ?2",
    "INSERT INTO drawings(path, size, write_time, format_version, preview_type, preview_size, "
    "preview_packed, last_used, thumbnail_width, thumbnail_height, thumbnail) "
    "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) ON CONFLICT(path) DO UPDATE SET "
    "size = excluded.size, write_time = excluded.write_time, format_version = excluded.format_version, "
    "preview_type = excluded.preview_type, preview_size = excluded.preview_size, "
    "preview_packed = excluded.preview_packed, last_used = excluded.last_used, "
    "thumbnail_width = excluded.thumbnail_width, thumbnail_height = excluded.thumbnail_height, "
    "thumbnail = excluded.thumbnail",
    "INSERT OR REPLACE INTO previews(drawing, preview) VALUES((SELECT rowid FROM drawings WHERE path = ?1), "
    "?2)",
    "SELECT count(*), coalesce(sum(" DH_ROW_COST "), 0) FROM drawings AS d",
    "SELECT " DH_ROW_COST " FROM drawings AS d WHERE d.path = ?1",
    "PRAGMA data_version",
    "SELECT d.rowid, " DH_ROW_COST " FROM drawings AS d ORDER BY d.last_used, d.rowid",
    "DELETE FROM drawings WHERE rowid = ?1",
    "DELETE FROM drawings WHERE path = ?1",
    "DELETE FROM drawings",
    "SELECT path FROM drawings",
};

bool IsDamage(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
    case SQLITE_TOOBIG:
    case SQLITE_MISMATCH:
    case SQLITE_SCHEMA:
    // Our statements are fixed and checked against a fixed layout: an error
    // in one means the file holds something else.
    case SQLITE_ERROR:
      return true;
    default:
      return false;
  }
}

std::string_view ColumnText(sqlite3_stmt* s, int column) {
  const auto* text = sqlite3_column_text(s, column);
  if (text == nullptr) return {};
  return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(s, column))};
}

bool IntegerColumn(sqlite3_stmt* s, int column, std::int64_t& value) {
  if (sqlite3_column_type(s, column) != SQLITE_INTEGER) return false;
  value = sqlite3_column_int64(s, column);
  return true;
}

}  // namespace

DiskStore::DiskStore(std::filesystem::path file, const CacheLimits& limits)
    : file_(std::move(file)), limits_(limits) {
  Ready();
}

DiskStore::~DiskStore() {
  FlushTouches();
  Close();
}

void DiskStore::Close() {
  touches_.clear();  // their row ids are this file's
  totals_.reset();
  for (auto*& statement : statements_) {
    sqlite3_finalize(statement);
    statement = nullptr;
  }
  sqlite3_close_v2(db_);
  db_ = nullptr;
  ready_ = false;
}

void DiskStore::Backoff() { retryAfter_ = std::chrono::steady_clock::now() + limits_.diskRetry; }

int DiskStore::Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

std::int64_t DiskStore::NextTick() {
  // Wall-clock milliseconds, so that two processes sharing the file order
  // their uses alike; never the same twice in one process.
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  lastTick_ = std::max<std::int64_t>(now, lastTick_ + 1);
  return lastTick_;
}

bool DiskStore::Ready() {
  if (std::chrono::steady_clock::now() < retryAfter_) {
    ++busy_;
    return false;
  }
  return ready_ || TryOpen();
}

bool DiskStore::TryOpen() {
  if (db_ == nullptr) {
    std::error_code ignored;
    std::filesystem::create_directories(file_.parent_path(), ignored);
    // SQLite takes UTF-8 file names on every system.
    const auto name = file_.u8string();
    const std::string utf8(name.begin(), name.end());
    const int rc = sqlite3_open_v2(utf8.c_str(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      Close();
      ++busy_;
      Backoff();
      return false;
    }
    sqlite3_busy_timeout(db_,
                         static_cast<int>(std::clamp<std::int64_t>(limits_.busyTimeout.count(), 0, 1000)));
    // No value read from the file can be larger than an entry may be (with
    // room for its path), whatever a damaged file claims.
    const std::size_t longest = std::min<std::size_t>(limits_.entryBytes, 1u << 29) + (1u << 18);
    sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, static_cast<int>(longest));
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  }

  // The header and the schema: empty (a new file), ours, an older layout of
  // ours, or anything else.
  auto readLayout = [this](bool& empty, bool& ours, bool& older) {
    std::int64_t applicationId = 0, userVersion = 0;
    for (auto [sql, value] : {std::pair{"PRAGMA application_id", &applicationId},
                              std::pair{"PRAGMA user_version", &userVersion}}) {
      sqlite3_stmt* s = nullptr;
      int rc = sqlite3_prepare_v2(db_, sql, -1, &s, nullptr);
      if (rc == SQLITE_OK) rc = sqlite3_step(s);
      if (rc == SQLITE_ROW) *value = sqlite3_column_int64(s, 0);
      sqlite3_finalize(s);
      if (rc != SQLITE_ROW) return rc;
    }
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db_, "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY name", -1,
                                &s, nullptr);
    std::size_t rows = 0;
    bool matches = true;
    while (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
      if (rows < kSchema.size()) {
        const SchemaRow& want = kSchema[rows];
        const bool sqlMatches = want.sql == nullptr ? sqlite3_column_type(s, 3) == SQLITE_NULL
                                                    : ColumnText(s, 3) == std::string_view(want.sql);
        matches = matches && ColumnText(s, 0) == want.type && ColumnText(s, 1) == want.name &&
                  ColumnText(s, 2) == want.table && sqlMatches;
      }
      ++rows;
      rc = SQLITE_OK;
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) return rc;
    empty = rows == 0 && applicationId == 0 && userVersion == 0;
    ours = matches && rows == kSchema.size() && applicationId == kCacheApplicationId &&
           userVersion == kCacheSchemaVersion;
    older = applicationId == kCacheApplicationId && userVersion > 0 && userVersion < kCacheSchemaVersion;
    return SQLITE_OK;
  };

  bool empty = false, ours = false, older = false;
  int rc = readLayout(empty, ours, older);
  if (rc == SQLITE_OK && empty) {
    // Set before the first table exists, so that dropped entries give their
    // pages back to the file system. WAL lets another running copy read
    // while this one writes; each waits for the other's writes only up to
    // the busy timeout.
    Exec("PRAGMA auto_vacuum = INCREMENTAL");
    // Rows hold a preview and a thumbnail of tens of kilobytes: large pages
    // read one in a few steps instead of dozens (set before WAL, which
    // fixes the page size).
    Exec("PRAGMA page_size = 32768");
    Exec("PRAGMA journal_mode = WAL");
    rc = Exec("BEGIN IMMEDIATE");
    // Another process may have made the tables meanwhile: look again inside
    // the transaction.
    if (rc == SQLITE_OK) rc = readLayout(empty, ours, older);
    if (rc == SQLITE_OK && empty) {
      const std::string create = std::string(kCreateTable) + ";" + kCreatePreviews + ";" + kCreateIndex +
                                 ";" + kCreateTrigger +
                                 ";PRAGMA application_id = " + std::to_string(kCacheApplicationId) +
                                 ";PRAGMA user_version = " + std::to_string(kCacheSchemaVersion);
      rc = Exec(create.c_str());
    }
    if (rc == SQLITE_OK) rc = Exec("COMMIT");
    if (rc != SQLITE_OK) Exec("ROLLBACK");
    if (rc == SQLITE_OK) rc = readLayout(empty, ours, older);
  }
  if (rc != SQLITE_OK) {
    Failed(rc);
    return ready_;
  }
  if (!ours) {
    // A cache left by an earlier version of the program holds only what the
    // drawings give again: it goes, rather than lie beside the new one as a
    // damaged file of its size. Anything else is kept for whoever looks.
    SetAsideAndReopen(older ? Aside::kRemove : Aside::kKeep);
    return ready_;
  }

  // A file made by an older run may still be in rollback mode; another
  // process holding it keeps it so (the busy result is ignored), and both
  // modes are safe across processes.
  Exec("PRAGMA journal_mode = WAL");
  Exec("PRAGMA synchronous = NORMAL");
  // No memory-mapped reads: under Wine, a database read through SQLite's
  // file mapping still gave the old rows after another handle had replaced
  // the file with damaged bytes, so the damage went unseen (platform fact).
  Exec("PRAGMA mmap_size = 0");
  for (int i = 0; i < kStatementCount; ++i) {
    // Left from an attempt that found the file busy half-way.
    sqlite3_finalize(statements_[i]);
    statements_[i] = nullptr;
    rc = sqlite3_prepare_v3(db_, kStatementSql[i], -1, SQLITE_PREPARE_PERSISTENT, &statements_[i], nullptr);
    if (rc != SQLITE_OK) {
      Failed(rc);
      return ready_;
    }
  }
  ready_ = true;
  return true;
}

void DiskStore::Failed(int rc) {
  if (db_ != nullptr && !sqlite3_get_autocommit(db_)) Exec("ROLLBACK");
  if (IsDamage(rc)) {
    SetAsideAndReopen();
    return;
  }
  // Busy (another process holds the file), full, read-only or failing: the
  // cache goes on in memory and tries the file again later.
  ++busy_;
  Backoff();
}

void DiskStore::SetAsideAndReopen(Aside aside) {
  Close();
  std::error_code ec;
  if (aside == Aside::kRemove) {
    std::filesystem::remove(file_, ec);
  } else {
    auto damaged = file_;
    damaged += ".damaged";
    std::filesystem::rename(file_, damaged, ec);
  }
  if (ec) {
    // Another process may hold it open (Windows refuses to rename or remove
    // it then).
    ++busy_;
    Backoff();
    return;
  }
  ++setAside_;
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    auto sidecar = file_;
    sidecar += suffix;
    std::filesystem::remove(sidecar, ec);
  }
  if (reopening_) {
    // A new file that is damaged at once is not retried in a loop.
    Backoff();
    return;
  }
  reopening_ = true;
  TryOpen();
  reopening_ = false;
}

std::optional<CachedDrawing> DiskStore::Find(const std::string& path, std::uint64_t size,
                                             std::uint64_t writeTime, int width, int height) {
  if (!Ready()) return std::nullopt;
  sqlite3_stmt* s = statements_[kFind];
  sqlite3_bind_blob(s, 1, path.data(), static_cast<int>(path.size()), SQLITE_STATIC);
  const int rc = sqlite3_step(s);
  if (rc != SQLITE_ROW) {
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) Failed(rc);
    return std::nullopt;
  }

  std::int64_t storedSize = 0, storedTime = 0, version = 0, type = 0, previewSize = 0, rowid = 0;
  std::int64_t thumbnailWidth = 0, thumbnailHeight = 0;
  bool valid = IntegerColumn(s, 0, storedSize) && IntegerColumn(s, 1, storedTime) &&
               IntegerColumn(s, 2, version) && IntegerColumn(s, 3, type) &&
               IntegerColumn(s, 4, previewSize) && IntegerColumn(s, 5, rowid) &&
               IntegerColumn(s, 6, thumbnailWidth) && IntegerColumn(s, 7, thumbnailHeight) &&
               sqlite3_column_type(s, 8) == SQLITE_BLOB;
  if (valid && (static_cast<std::uint64_t>(storedSize) != size ||
                static_cast<std::uint64_t>(storedTime) != writeTime)) {
    // The drawing changed since: the next Store replaces the row.
    sqlite3_reset(s);
    return std::nullopt;
  }
  CachedDrawing drawing;
  // Each size is checked before its bytes are taken: a row may claim any.
  valid = valid && version >= kNoFormatVersion && version <= kMaxFormatVersion && type >= 0 &&
          type <= static_cast<std::int64_t>(PreviewType::kPng) && previewSize >= 0 &&
          static_cast<std::uint64_t>(previewSize) <= limits_.entryBytes && thumbnailWidth >= 0 &&
          thumbnailWidth <= kMaxThumbnailSide && thumbnailHeight >= 0 && thumbnailHeight <= kMaxThumbnailSide;
  if (valid) {
    drawing.formatVersion = static_cast<int>(version);
    drawing.previewType = static_cast<PreviewType>(type);
    drawing.thumbnailWidth = static_cast<int>(thumbnailWidth);
    drawing.thumbnailHeight = static_cast<int>(thumbnailHeight);
    const void* packed = sqlite3_column_blob(s, 8);
    const auto packedBytes = static_cast<std::size_t>(sqlite3_column_bytes(s, 8));
    valid = packedBytes <= PackedBound(ThumbnailBytes(drawing.thumbnailWidth, drawing.thumbnailHeight)) &&
            (packedBytes == 0 || packed != nullptr);
    if (valid && packedBytes > 0) {
      const auto* first = static_cast<const std::uint8_t*>(packed);
      drawing.thumbnail.assign(first, first + packedBytes);
    }
  }
  sqlite3_reset(s);

  // The preview only when the thumbnail asked for is not kept: showing a
  // drawing again reads a few kilobytes, not the picture it was made from.
  if (valid && drawing.HasPreview() && !KeepsThumbnail(drawing, width, height)) {
    sqlite3_stmt* p = statements_[kFindPreview];
    sqlite3_bind_int64(p, 1, rowid);
    const int found = sqlite3_step(p);
    std::int64_t packed = 0;
    if (found == SQLITE_ROW && IntegerColumn(p, 0, packed) && (packed == 0 || packed == 1) &&
        sqlite3_column_type(p, 1) == SQLITE_BLOB) {
      const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(p, 1));
      const auto length = static_cast<std::size_t>(sqlite3_column_bytes(p, 1));
      const auto expected = static_cast<std::size_t>(previewSize);
      valid = length == 0 || bytes != nullptr;
      if (valid && packed == 0) {
        valid = length == expected;
        if (valid) drawing.preview.assign(bytes, bytes + length);
      } else if (valid) {
        // Unpacked only to the size the row claims, which is bounded above.
        auto unpacked = Unpack({bytes, length}, expected);
        valid = unpacked.has_value();
        if (valid) drawing.preview = std::move(*unpacked);
      }
    } else {
      valid = false;
    }
    sqlite3_reset(p);
    if (found != SQLITE_ROW && found != SQLITE_DONE) {
      Failed(found);
      return std::nullopt;
    }
  }
  valid = valid && IsValidPackedEntry(drawing, limits_, !drawing.preview.empty() || !drawing.HasPreview());

  if (!valid) {
    // A row that does not hold what was written is dropped; the drawing is
    // read again and stored anew.
    if (rowid != 0) Delete(rowid);
    return std::nullopt;
  }

  touches_.emplace_back(rowid, NextTick());
  if (touches_.size() >= 128) FlushTouches();
  return drawing;
}

int DiskStore::FreshTotals() {
  sqlite3_stmt* version = statements_[kDataVersion];
  int rc = sqlite3_step(version);
  const std::int64_t now = rc == SQLITE_ROW ? sqlite3_column_int64(version, 0) : 0;
  sqlite3_reset(version);
  if (rc != SQLITE_ROW) {
    totals_.reset();
    return rc;
  }
  if (totals_ && totals_->dataVersion == now) return SQLITE_OK;
  sqlite3_stmt* total = statements_[kTotal];
  rc = sqlite3_step(total);
  if (rc == SQLITE_ROW) {
    totals_ = Kept{std::max<std::int64_t>(sqlite3_column_int64(total, 0), 0),
                   std::max<std::int64_t>(sqlite3_column_int64(total, 1), 0), now};
    rc = SQLITE_OK;
  } else {
    totals_.reset();
  }
  sqlite3_reset(total);
  return rc;
}

void DiskStore::Delete(std::int64_t rowid) {
  totals_.reset();
  sqlite3_stmt* remove = statements_[kDelete];
  sqlite3_bind_int64(remove, 1, rowid);
  const int removed = sqlite3_step(remove);
  sqlite3_reset(remove);
  if (removed != SQLITE_DONE) Failed(removed);
}

void DiskStore::Drop(const std::string& path) {
  if (!Ready()) return;
  totals_.reset();
  sqlite3_stmt* s = statements_[kDropPath];
  sqlite3_bind_blob(s, 1, path.data(), static_cast<int>(path.size()), SQLITE_STATIC);
  const int rc = sqlite3_step(s);
  sqlite3_reset(s);
  if (rc != SQLITE_DONE) Failed(rc);
}

bool DiskStore::Paths(const std::function<void(std::string_view)>& each) {
  if (!Ready()) return false;
  sqlite3_stmt* s = statements_[kPaths];
  int rc = SQLITE_OK;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) each(ColumnText(s, 0));
  sqlite3_reset(s);
  if (rc == SQLITE_DONE) return true;
  Failed(rc);
  return false;
}

int DiskStore::ApplyTouches() {
  int rc = SQLITE_OK;
  for (const auto& [rowid, tick] : touches_) {
    sqlite3_stmt* touch = statements_[kTouch];
    sqlite3_bind_int64(touch, 1, tick);
    sqlite3_bind_int64(touch, 2, rowid);
    rc = sqlite3_step(touch);
    sqlite3_reset(touch);
    if (rc != SQLITE_DONE) break;
    rc = SQLITE_OK;
  }
  touches_.clear();
  return rc;
}

void DiskStore::FlushTouches() {
  if (touches_.empty() || !ready_) return;
  int rc = Exec("BEGIN IMMEDIATE");
  if (rc == SQLITE_OK) rc = ApplyTouches();
  if (rc == SQLITE_OK) rc = Exec("COMMIT");
  touches_.clear();
  // A busy file only leaves the entries' ages as they were.
  if (rc != SQLITE_OK) Failed(rc);
}

void DiskStore::StoreMany(const std::vector<DiskEntry>& entries) {
  if (entries.empty() || !Ready()) return;
  // One transaction for the lot: a commit costs far more than a row.
  int rc = Exec("BEGIN IMMEDIATE");
  if (rc == SQLITE_OK) rc = ApplyTouches();
  if (rc == SQLITE_OK) rc = FreshTotals();
  // A null pointer would store NULL, which the schema refuses: an empty
  // blob is bound as one of zero length.
  auto bindBytes = [](sqlite3_stmt* statement, int column, const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) {
      sqlite3_bind_zeroblob(statement, column, 0);
    } else {
      sqlite3_bind_blob(statement, column, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
    }
  };
  for (const DiskEntry& entry : entries) {
    if (rc != SQLITE_OK) break;
    const CachedDrawing& drawing = entry.drawing;
    const std::uint64_t cost =
        drawing.preview.size() + drawing.thumbnail.size() + entry.path.size() + kEntryOverhead;
    if (cost > limits_.diskBytes) continue;
    // The row this one replaces, if any, leaves the count.
    sqlite3_stmt* before = statements_[kRowCost];
    sqlite3_bind_blob(before, 1, entry.path.data(), static_cast<int>(entry.path.size()), SQLITE_STATIC);
    rc = sqlite3_step(before);
    if (rc == SQLITE_ROW) {
      --totals_->entries;
      totals_->bytes -= std::max<std::int64_t>(sqlite3_column_int64(before, 0), 0);
      rc = SQLITE_OK;
    }
    sqlite3_reset(before);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
    if (rc != SQLITE_OK) break;
    sqlite3_stmt* s = statements_[kUpsert];
    sqlite3_bind_blob(s, 1, entry.path.data(), static_cast<int>(entry.path.size()), SQLITE_STATIC);
    sqlite3_bind_int64(s, 2, static_cast<std::int64_t>(entry.size));
    sqlite3_bind_int64(s, 3, static_cast<std::int64_t>(entry.writeTime));
    sqlite3_bind_int64(s, 4, drawing.formatVersion);
    sqlite3_bind_int64(s, 5, static_cast<std::int64_t>(drawing.previewType));
    sqlite3_bind_int64(s, 6, static_cast<std::int64_t>(entry.PreviewSize()));
    sqlite3_bind_int64(s, 7, entry.previewPacked ? 1 : 0);
    sqlite3_bind_int64(s, 8, NextTick());
    sqlite3_bind_int64(s, 9, drawing.thumbnailWidth);
    sqlite3_bind_int64(s, 10, drawing.thumbnailHeight);
    bindBytes(s, 11, drawing.thumbnail);
    rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (rc != SQLITE_DONE) break;
    sqlite3_stmt* p = statements_[kUpsertPreview];
    sqlite3_bind_blob(p, 1, entry.path.data(), static_cast<int>(entry.path.size()), SQLITE_STATIC);
    bindBytes(p, 2, drawing.preview);
    rc = sqlite3_step(p);
    sqlite3_reset(p);
    sqlite3_clear_bindings(p);
    if (rc != SQLITE_DONE) break;
    rc = SQLITE_OK;
    ++totals_->entries;
    totals_->bytes += static_cast<std::int64_t>(cost);
  }

  // Over the bound: the least recently used rows go until it holds.
  std::vector<std::int64_t> oldest;
  if (rc == SQLITE_OK) {
    std::int64_t bytes = totals_->bytes;
    const auto limit = static_cast<std::int64_t>(std::min<std::uint64_t>(limits_.diskBytes, INT64_MAX));
    sqlite3_stmt* byAge = statements_[kOldest];
    while (rc == SQLITE_OK && bytes > limit) {
      rc = sqlite3_step(byAge);
      if (rc != SQLITE_ROW) break;
      oldest.push_back(sqlite3_column_int64(byAge, 0));
      bytes -= std::max<std::int64_t>(sqlite3_column_int64(byAge, 1), 0);
      rc = SQLITE_OK;
    }
    sqlite3_reset(byAge);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
    // The rows that go leave the count.
    totals_->entries -= static_cast<std::int64_t>(oldest.size());
    totals_->bytes = std::max<std::int64_t>(bytes, 0);
  }
  for (std::int64_t rowid : oldest) {
    if (rc != SQLITE_OK) break;
    sqlite3_stmt* remove = statements_[kDelete];
    sqlite3_bind_int64(remove, 1, rowid);
    rc = sqlite3_step(remove);
    sqlite3_reset(remove);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  if (rc == SQLITE_OK) rc = Exec("COMMIT");
  if (rc != SQLITE_OK) {
    totals_.reset();  // rolled back: counted again next time
    Failed(rc);
    return;
  }
  if (!oldest.empty()) Exec("PRAGMA incremental_vacuum");
}

void DiskStore::Clear() {
  touches_.clear();
  totals_.reset();
  if (!Ready()) return;
  sqlite3_stmt* s = statements_[kClear];
  const int rc = sqlite3_step(s);
  sqlite3_reset(s);
  if (rc != SQLITE_DONE) {
    Failed(rc);
    return;
  }
  Exec("PRAGMA incremental_vacuum");
}

DiskStore::Totals DiskStore::Count() {
  Totals totals;
  if (!Ready()) return totals;
  const int rc = FreshTotals();
  if (rc != SQLITE_OK) {
    Failed(rc);
    return totals;
  }
  totals.entries = static_cast<std::uint64_t>(std::max<std::int64_t>(totals_->entries, 0));
  totals.bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(totals_->bytes, 0));
  totals.available = true;
  return totals;
}

}  // namespace drafthold
