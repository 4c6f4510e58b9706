// Liveness: whether an object that raised an event still exists once the
// event's handler has returned. A handler may do anything: pump messages,
// navigate, or destroy the object that called it. An object that raises
// events holds a Liveness as a member; its raising code takes a Watch before
// the call and touches no member afterwards unless the watch says it lives.
//
// This is no owner: it keeps nothing alive. What keeps an object in memory
// across a nested loop is its counted owner (see subclass_registry.h).
#pragma once

#include <memory>
#include <utility>

namespace drafthold {

class Liveness {
 public:
  class Watch {
   public:
    bool Alive() const noexcept { return !life_.expired(); }

   private:
    friend class Liveness;
    explicit Watch(const std::shared_ptr<const int>& life) : life_(life) {}
    std::weak_ptr<const int> life_;
  };

  Liveness() = default;
  ~Liveness() { End(); }
  Liveness(const Liveness&) = delete;
  Liveness& operator=(const Liveness&) = delete;

  Watch Watched() const { return Watch(life_); }
  // Ends the object's life early: the owner calls this first in its
  // destructor, before any member that a watcher might touch is gone.
  void End() noexcept { life_.reset(); }

 private:
  std::shared_ptr<const int> life_ = std::make_shared<const int>(0);
};

// Raises an event on a copy of its handler (a handler may replace itself)
// and keeps the handler's exceptions on this side of the window procedure
// or COM method that raised it. True when the owner of `life` still lives
// afterwards, also when there was no handler.
template <typename Handler, typename... Args>
bool RaiseEvent(const Liveness& life, const Handler& handler, Args&&... args) {
  const Liveness::Watch watch = life.Watched();
  if (!handler) return watch.Alive();
  Handler copy = handler;
  try {
    copy(std::forward<Args>(args)...);
  } catch (...) {
    // A handler's failure is its own; the object that raised it carries on.
  }
  return watch.Alive();
}

}  // namespace drafthold
