// Results that worker threads hand back to a window which may be gone by
// the time they come: the one way a thread of this program answers a window.
#pragma once

#include <windows.h>

#include <mutex>
#include <utility>
#include <vector>

namespace drafthold {

// Held by a shared pointer in the window and in each thread that answers it.
// A posted result waits here, and the window is woken by `message`; once the
// window is gone, what comes is dropped on the thread that brought it.
template <typename T>
class WindowMailbox {
 public:
  // From now on each result wakes `window` with `message`.
  void Open(HWND window, UINT message) {
    std::lock_guard lock(mutex_);
    window_ = window;
    message_ = message;
    woken_ = false;
  }
  // The window is going: nothing more reaches it, and what waits is dropped.
  void Close() {
    std::vector<T> dropped;
    {
      std::lock_guard lock(mutex_);
      window_ = nullptr;
      woken_ = false;
      dropped.swap(items_);
    }
  }
  // On any thread; false when no window takes it any more. The value is then
  // destroyed here, outside the lock.
  bool Post(T value) {
    {
      std::lock_guard lock(mutex_);
      if (window_ != nullptr) {
        items_.push_back(std::move(value));
        // One wake-up for all that waits, as the window takes everything; a
        // wake-up that could not be posted is tried again by the next result.
        if (!woken_) woken_ = PostMessageW(window_, message_, 0, 0) != FALSE;
        return true;
      }
    }
    return false;
  }
  // On the window's thread, when woken.
  std::vector<T> Take() {
    std::vector<T> taken;
    std::lock_guard lock(mutex_);
    taken.swap(items_);
    woken_ = false;
    return taken;
  }

 private:
  std::mutex mutex_;
  HWND window_ = nullptr;
  UINT message_ = 0;
  bool woken_ = false;  // a wake-up is on its way
  std::vector<T> items_;
};

}  // namespace drafthold
