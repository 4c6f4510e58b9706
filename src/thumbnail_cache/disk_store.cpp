// The cache's rows: finding, storing, marking as used, dropping and counting
// them. Opening the file and checking its layout is in disk_file.cpp.
#include "thumbnail_cache/disk_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "thumbnail_cache/memory_lru.h"
#include "thumbnail_cache/packing.h"
#include "thumbnail_cache/sqlite_columns.h"

namespace drafthold {

std::int64_t DiskStore::NextTick() {
  // Wall-clock milliseconds, so that two processes sharing the file order
  // their uses alike; never the same twice in one process.
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  lastTick_ = std::max<std::int64_t>(now, lastTick_ + 1);
  return lastTick_;
}

std::optional<CachedDrawing> DiskStore::Find(const std::string& path, std::uint64_t size,
                                             std::uint64_t writeTime, int width, int height) {
  if (!Ready(kRead)) return std::nullopt;
  sqlite3_stmt* s = statements_[kFind];
  sqlite3_bind_blob(s, 1, path.data(), static_cast<int>(path.size()), SQLITE_STATIC);
  const int rc = sqlite3_step(s);
  if (rc != SQLITE_ROW) {
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) Failed(rc, kRead);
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
      Failed(found, kRead);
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

  if (touches_.size() < kTouchBatch) touches_.emplace_back(rowid, NextTick());
  if (touches_.size() >= kTouchBatch) FlushTouches();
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
  // A row that stays is found invalid again, and dropped then.
  if (!Ready(kWrite)) return;
  totals_.reset();
  sqlite3_stmt* remove = statements_[kDelete];
  sqlite3_bind_int64(remove, 1, rowid);
  const int removed = sqlite3_step(remove);
  sqlite3_reset(remove);
  if (removed != SQLITE_DONE) Failed(removed, kWrite);
}

void DiskStore::Drop(const std::string& path) {
  if (!Ready(kWrite)) return;
  totals_.reset();
  sqlite3_stmt* s = statements_[kDropPath];
  sqlite3_bind_blob(s, 1, path.data(), static_cast<int>(path.size()), SQLITE_STATIC);
  const int rc = sqlite3_step(s);
  sqlite3_reset(s);
  if (rc != SQLITE_DONE) Failed(rc, kWrite);
}

bool DiskStore::Paths(const std::function<void(std::string_view)>& each) {
  if (!Ready(kRead)) return false;
  sqlite3_stmt* s = statements_[kPaths];
  int rc = SQLITE_OK;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) each(ColumnText(s, 0));
  sqlite3_reset(s);
  if (rc == SQLITE_DONE) return true;
  Failed(rc, kRead);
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
  // While writes wait, the marks wait too (a plain hit is no write attempt);
  // the next batch stored takes them along.
  if (touches_.empty() || !ready_ || Now() < retryWrites_) return;
  int rc = Exec("BEGIN IMMEDIATE");
  if (rc == SQLITE_OK) rc = ApplyTouches();
  if (rc == SQLITE_OK) rc = Exec("COMMIT");
  touches_.clear();
  // A busy file only leaves the entries' ages as they were.
  if (rc != SQLITE_OK) Failed(rc, kWrite);
}

bool DiskStore::StoreMany(const std::vector<DiskEntry>& entries) {
  if (entries.empty()) return true;
  if (!Ready(kWrite)) return false;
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
    Failed(rc, kWrite);
    return false;
  }
  if (!oldest.empty()) Exec("PRAGMA incremental_vacuum");
  return true;
}

void DiskStore::Clear() {
  touches_.clear();
  totals_.reset();
  if (!Ready(kWrite)) return;
  sqlite3_stmt* s = statements_[kClear];
  const int rc = sqlite3_step(s);
  sqlite3_reset(s);
  if (rc != SQLITE_DONE) {
    Failed(rc, kWrite);
    return;
  }
  Exec("PRAGMA incremental_vacuum");
}

DiskStore::Totals DiskStore::Count() {
  Totals totals;
  if (!Ready(kRead)) return totals;
  const int rc = FreshTotals();
  if (rc != SQLITE_OK) {
    Failed(rc, kRead);
    return totals;
  }
  totals.entries = static_cast<std::uint64_t>(std::max<std::int64_t>(totals_->entries, 0));
  totals.bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(totals_->bytes, 0));
  totals.available = true;
  return totals;
}

}  // namespace drafthold
