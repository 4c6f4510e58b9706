// Reading a column of a row: each value is checked for its type before use,
// since a damaged or foreign file may hold anything in any column. Internal
// to the cache's layer on disk.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace drafthold {

inline std::string_view ColumnText(sqlite3_stmt* s, int column) {
  const auto* text = sqlite3_column_text(s, column);
  if (text == nullptr) return {};
  return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(s, column))};
}

inline bool IntegerColumn(sqlite3_stmt* s, int column, std::int64_t& value) {
  if (sqlite3_column_type(s, column) != SQLITE_INTEGER) return false;
  value = sqlite3_column_int64(s, column);
  return true;
}

}  // namespace drafthold
