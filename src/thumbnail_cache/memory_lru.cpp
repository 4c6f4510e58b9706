/*
 * Keeps drawings in a list ordered by use, most recent first, with a map from path to list node;
 * Find moves a hit to the front, Put evicts from the back until the new cost fits, and Erase keeps
 * bytes_, map and list in step.
 */
#include "thumbnail_cache/memory_lru.h"

namespace drafthold {

std::optional<CachedDrawing> MemoryLru::Find(const std::string& path, std::uint64_t size,
                                             std::uint64_t writeTime) {
  const auto found = index_.find(path);
  if (found == index_.end()) return std::nullopt;
  const auto it = found->second;
  if (it->size != size || it->writeTime != writeTime) {
    Erase(it);
    return std::nullopt;
  }
  // Splicing moves the node without invalidating the iterator the map holds.
  order_.splice(order_.begin(), order_, it);
  return it->drawing;
}

void MemoryLru::Put(const std::string& path, std::uint64_t size, std::uint64_t writeTime,
                    const CachedDrawing& drawing) {
  if (const auto found = index_.find(path); found != index_.end()) Erase(found->second);
  const std::size_t cost = drawing.preview.size() + drawing.thumbnail.size() + path.size() + kEntryOverhead;
  // The old entry is already gone, so a too-large drawing leaves none for `path`.
  if (cost > capacity_) return;
  while (bytes_ + cost > capacity_) Erase(std::prev(order_.end()));
  order_.push_front(Entry{path, size, writeTime, drawing, cost});
  index_.emplace(path, order_.begin());
  bytes_ += cost;
}

void MemoryLru::Clear() {
  index_.clear();
  order_.clear();
  bytes_ = 0;
}

void MemoryLru::Erase(Order::iterator it) {
  bytes_ -= it->cost;
  // Before the list erase, which frees the path used as key.
  index_.erase(it->path);
  order_.erase(it);
}

}  // namespace drafthold
