/*
 * Turns a buffer of change records into the names they carry, sorts a name into drawing, lock file
 * or neither, and keeps a set of names in first-added order. ParseChangeRecords steps from record
 * to record by each record's own distance and stops at the first that does not fit.
 */
#include "folder_watch/change_records.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "drawing_info/lock_file.h"
#include "main_window/view_rules.h"

namespace drafthold {

namespace {

// The caller has checked that at least a header's bytes are left, so all four bytes lie inside the
// span.
std::uint32_t ReadLe32(std::span<const unsigned char> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

bool IsFileName(std::wstring_view name) {
  return !name.empty() && name.find_first_of(std::wstring_view(L"\\/\0", 3)) == std::wstring_view::npos;
}

}  // namespace

ChangeRecordNames ParseChangeRecords(std::span<const unsigned char> bytes) {
  ChangeRecordNames result;
  std::size_t at = 0;
  while (at < bytes.size()) {
    // Every bound is checked against what is left, never by adding to `at`,
    // so that no length from the buffer can wrap the arithmetic.
    const std::size_t left = bytes.size() - at;
    if (left < kChangeRecordHeaderBytes) {
      result.damaged = true;
      break;
    }
    const std::uint32_t next = ReadLe32(bytes, at);
    const std::uint32_t nameBytes = ReadLe32(bytes, at + 8);
    // For example, with 20 bytes left a name of 8 bytes fits after the 12-byte header, and one of
    // 10 does not.
    if (nameBytes % 2 != 0 || nameBytes > left - kChangeRecordHeaderBytes) {
      result.damaged = true;
      break;
    }
    std::wstring name(nameBytes / 2, L'\0');
    const std::size_t nameAt = at + kChangeRecordHeaderBytes;
    for (std::size_t i = 0; i < name.size(); ++i)
      name[i] = static_cast<wchar_t>(bytes[nameAt + 2 * i] | bytes[nameAt + 2 * i + 1] << 8);
    if (IsFileName(name)) result.names.push_back(std::move(name));
    if (next == 0) break;
    // The next record must start past this one's name and still inside the buffer; next equal to
    // left would start exactly at the end.
    if (next < kChangeRecordHeaderBytes + nameBytes || next >= left) {
      result.damaged = true;
      break;
    }
    at += next;
  }
  return result;
}

std::optional<WatchedKind> WatchedKindOf(std::wstring_view name) {
  if (DrawingKindOf(name)) return WatchedKind::kDrawing;
  if (info::DrawingOfLockFile(name)) return WatchedKind::kLockFile;
  return std::nullopt;
}

bool NameSet::Add(const std::wstring& name) {
  if (!seen_.insert(name).second) return false;
  order_.push_back(name);
  return true;
}

bool NameSet::Remove(const std::wstring& name) {
  if (seen_.erase(name) == 0) return false;
  // `seen_` and `order_` hold the same names, so the find always lands on one.
  order_.erase(std::find(order_.begin(), order_.end(), name));
  return true;
}

std::vector<std::wstring> NameSet::Take() {
  // Clearing `seen_` lets a name taken now be added again later.
  seen_.clear();
  return std::exchange(order_, {});
}

}  // namespace drafthold
