// The key under which the thumbnail cache keeps a drawing: its full path,
// compared the way Windows compares file names, with its size and last write
// time. Portable: no Windows header.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace drafthold {

// A file as the program tells whether it changed: while its path, size and
// last write stay the same, so does what was read from it. The one key of a
// drawing from the scan's listing through the readers to the cache.
struct FileKey {
  std::wstring path;            // the drawing's full path, as the scan has it
  std::uint64_t size = 0;       // bytes
  std::uint64_t lastWrite = 0;  // last write time in FILETIME ticks
  bool SameFile(const FileKey& other) const {
    return path == other.path && size == other.size && lastWrite == other.lastWrite;
  }
};
using CacheKey = FileKey;

// `path` as the cache compares it: slashes turned into backslashes, no
// trailing separator, and letter case folded by info::FoldCaseChar, the
// program's one rule. "c:/Plans/ÄRA.dwg" and "C:\PLANS\ära.DWG"
// are one drawing.
std::wstring NormalisePath(std::wstring_view path);

// `text` in UTF-8. A code unit that is no valid UTF-16 (a lone surrogate,
// which Windows allows in file names) is written as its own three-byte
// sequence, so two different names never give the same bytes.
std::string ToUtf8Bytes(std::wstring_view text);

}  // namespace drafthold
