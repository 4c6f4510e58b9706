// The cache's in-memory layer: drawings by their normalised path, bounded in
// bytes, the least recently used dropped first. Not thread-safe: the cache
// holds its lock around every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>

#include "thumbnail_cache/thumbnail_cache.h"

namespace drafthold {

// What an entry counts for beyond its preview and path: the list and map
// nodes, the strings' and vector's headers.
inline constexpr std::size_t kEntryOverhead = 128;

class MemoryLru {
 public:
  explicit MemoryLru(std::size_t capacity) : capacity_(capacity) {}

  // The drawing stored for `path` at this size and write time; an entry for
  // `path` at another size or time is stale and goes.
  std::optional<CachedDrawing> Find(const std::string& path, std::uint64_t size, std::uint64_t writeTime);
  void Put(const std::string& path, std::uint64_t size, std::uint64_t writeTime,
           const CachedDrawing& drawing);
  void Clear();

  std::size_t Entries() const { return index_.size(); }
  std::size_t Bytes() const { return bytes_; }

 private:
  struct Entry {
    std::string path;
    std::uint64_t size;
    std::uint64_t writeTime;
    CachedDrawing drawing;
    std::size_t cost;
  };
  using Order = std::list<Entry>;

  void Erase(Order::iterator it);

  std::size_t capacity_;
  std::size_t bytes_ = 0;
  Order order_;  // the most recently used first
  std::unordered_map<std::string, Order::iterator> index_;
};

}  // namespace drafthold
