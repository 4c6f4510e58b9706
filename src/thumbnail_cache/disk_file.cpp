// The cache's file: opening it, checking its layout, and setting aside a
// file that is not ours. Reading and writing rows is in disk_store.cpp.
#include "thumbnail_cache/disk_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "thumbnail_cache/memory_lru.h"
#include "thumbnail_cache/sqlite_columns.h"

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

}  // namespace

DiskStore::DiskStore(std::filesystem::path file, const CacheLimits& limits, CacheClock clock)
    : file_(std::move(file)), limits_(limits), clock_(std::move(clock)) {
  // A damaged file is kept for whoever looks into what went wrong, for a
  // week; then it is only room taken.
  std::error_code ec;
  const auto setAside = std::filesystem::last_write_time(Damaged(), ec);
  if (!ec && std::filesystem::file_time_type::clock::now() - setAside > kDamagedKept)
    std::filesystem::remove(Damaged(), ec);
  Ready(kBoth);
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

void DiskStore::Backoff(Use use) {
  const auto until = Now() + limits_.diskRetry;
  if (use & kRead) retryReads_ = until;
  if (use & kWrite) retryWrites_ = until;
}

int DiskStore::Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

bool DiskStore::Ready(Use use) {
  if (leftAlone_) return false;
  const auto now = Now();
  if (((use & kRead) && now < retryReads_) || ((use & kWrite) && now < retryWrites_)) {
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
      Backoff(kBoth);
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
  auto readLayout = [this](bool& empty, bool& ours, bool& older, bool& newer) {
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
    newer = applicationId == kCacheApplicationId && userVersion > kCacheSchemaVersion;
    return SQLITE_OK;
  };

  bool empty = false, ours = false, older = false, newer = false;
  int rc = readLayout(empty, ours, older, newer);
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
    if (rc == SQLITE_OK) rc = readLayout(empty, ours, older, newer);
    if (rc == SQLITE_OK && empty) {
      const std::string create = std::string(kCreateTable) + ";" + kCreatePreviews + ";" + kCreateIndex +
                                 ";" + kCreateTrigger +
                                 ";PRAGMA application_id = " + std::to_string(kCacheApplicationId) +
                                 ";PRAGMA user_version = " + std::to_string(kCacheSchemaVersion);
      rc = Exec(create.c_str());
    }
    if (rc == SQLITE_OK) rc = Exec("COMMIT");
    if (rc != SQLITE_OK) Exec("ROLLBACK");
    if (rc == SQLITE_OK) rc = readLayout(empty, ours, older, newer);
  }
  if (rc != SQLITE_OK) {
    Failed(rc, kBoth);
    return ready_;
  }
  if (newer) {
    // A newer version of the program shares the folder (two versions
    // installed, or one started from a share): its layout is not ours to
    // read, and renaming or removing its file would cost it everything it
    // cached at every start of either. This copy works in memory only.
    Close();
    leftAlone_ = true;
    return false;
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
      Failed(rc, kBoth);
      return ready_;
    }
  }
  ready_ = true;
  return true;
}

void DiskStore::Failed(int rc, Use use) {
  if (db_ != nullptr && !sqlite3_get_autocommit(db_)) Exec("ROLLBACK");
  if (IsDamage(rc)) {
    SetAsideAndReopen();
    return;
  }
  // Busy (another process holds the file), full, read-only or failing: the
  // cache goes on in memory and tries this use of the file again later. A
  // refused write leaves reading alone: another copy's commit, or a disk
  // that is full, must not turn every hit into a miss for a while.
  ++busy_;
  Backoff(use);
}

void DiskStore::SetAsideAndReopen(Aside aside) {
  Close();
  std::error_code ec;
  if (aside == Aside::kRemove) {
    std::filesystem::remove(file_, ec);
  } else {
    // One damaged file at most, the latest: each may be as large as the
    // cache's bound. The rename would replace it on most systems; removing
    // it first does not leave that to the library.
    std::error_code ignored;
    std::filesystem::remove(Damaged(), ignored);
    std::filesystem::rename(file_, Damaged(), ec);
    // Its week starts now, not at its last write as a database.
    if (!ec)
      std::filesystem::last_write_time(Damaged(), std::filesystem::file_time_type::clock::now(), ignored);
  }
  if (ec) {
    // Another process may hold it open (Windows refuses to rename or remove
    // it then).
    ++busy_;
    Backoff(kBoth);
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
    Backoff(kBoth);
    return;
  }
  reopening_ = true;
  TryOpen();
  reopening_ = false;
}

}  // namespace drafthold
