// The key under which the thumbnail cache keeps a drawing: its full path,
// compared the way Windows compares file names, with its size and last write
// time. Portable: no Windows header.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace drafthold {

struct CacheKey {
  std::wstring path;            // the drawing's full path, as the scan has it
  std::uint64_t size = 0;       // bytes
  std::uint64_t writeTime = 0;  // last write time in FILETIME ticks
};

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
