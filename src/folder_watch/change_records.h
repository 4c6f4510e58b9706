// What a folder's change notifications tell the thumbnail list, without a
// Windows header so that the native tree sanitises and fuzzes it: the records
// a directory watch returns (they come from the file system, or from a file
// server, and are read as outside data), which names matter, and the set that
// gathers them until they are handed over.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace drafthold {

// The names a buffer of change records gives, in the order of the records. A
// record is three 32-bit little-endian numbers (the distance from this record
// to the next, 0 for the last; the action; the name's length in bytes) and the
// name in UTF-16, each unit kept as one wchar_t as Windows holds it. The action
// is not looked at: whatever happened, the name needs a look. A name that is
// empty or holds a path separator or a NUL is no file of a watched folder and
// is passed over. `damaged` is set when a record does not fit the bytes, a
// name's length is odd, or the next record starts inside this one; the names
// before it are kept, and what followed is lost, as after an overflow.
struct ChangeRecordNames {
  std::vector<std::wstring> names;
  bool damaged = false;
};
ChangeRecordNames ParseChangeRecords(std::span<const unsigned char> bytes);

// The size of a record without its name, which is also the least a buffer
// must hold to take one.
inline constexpr std::size_t kChangeRecordHeaderBytes = 12;

// What a watched file is to the thumbnail list: a drawing of one of the three
// kinds the scan lists (the scan's own rule, DrawingKindOf, so that what the
// list shows and what the watch reports cannot disagree), or a lock file of
// the CAD program (.dwl, .dwl2). Letter case is ignored. None for any other
// name, which the watch leaves out.
enum class WatchedKind { kDrawing, kLockFile };
std::optional<WatchedKind> WatchedKindOf(std::wstring_view name);

// Names in the order they were first added, each once (compared exactly: a
// rename that changes only the letter case gives both spellings).
class NameSet {
 public:
  // True when the name was not in the set yet.
  bool Add(const std::wstring& name);
  bool Remove(const std::wstring& name);
  bool Contains(const std::wstring& name) const { return seen_.contains(name); }
  bool empty() const noexcept { return order_.empty(); }
  std::size_t size() const noexcept { return order_.size(); }
  const std::vector<std::wstring>& names() const noexcept { return order_; }
  // The names, leaving the set empty.
  std::vector<std::wstring> Take();

 private:
  std::vector<std::wstring> order_;
  std::unordered_set<std::wstring> seen_;
};

}  // namespace drafthold
