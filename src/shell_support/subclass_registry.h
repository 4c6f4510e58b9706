// Hooks on windows that the program did not create (the shell's folder view
// and its list view). Everything the registry knows about a hooked window is
// stored on that window as two properties: "OldWndProc", the procedure that
// was in place before the hook, and "ObjectPtr", the address of the object
// that installed it. The registry keeps no table of its own.
#pragma once

#include <windows.h>

#include <utility>

namespace drafthold {

// An object that hooks windows. "ObjectPtr" holds only its address, never a
// reference, so an owner must be findable again from that address while it
// lives and unfindable once it is gone: owners register themselves as live on
// construction and leave on destruction, and a hook that looks up its owner
// gets a counted reference that keeps it alive while the hook uses it.
//
// A new owner carries one reference, its creator's. An owner that lives on
// the stack or in a member simply never gives that reference back; one made
// with MakeOwner is deleted when its last OwnerRef goes.
class SubclassOwner {
 public:
  SubclassOwner(const SubclassOwner&) = delete;
  SubclassOwner& operator=(const SubclassOwner&) = delete;

  void AddRef() const noexcept;
  void Release() const noexcept;

 protected:
  SubclassOwner();
  virtual ~SubclassOwner();

 private:
  mutable long references_ = 1;
};

// A counted reference to an owner.
template <typename T>
class OwnerRef {
 public:
  OwnerRef() noexcept = default;
  OwnerRef(const OwnerRef& other) noexcept : owner_(other.owner_) {
    if (owner_ != nullptr) owner_->AddRef();
  }
  OwnerRef(OwnerRef&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
  OwnerRef& operator=(OwnerRef other) noexcept {
    std::swap(owner_, other.owner_);
    return *this;
  }
  ~OwnerRef() {
    if (owner_ != nullptr) owner_->Release();
  }

  // Takes over a reference that the caller already holds.
  static OwnerRef Adopt(T* owner) noexcept {
    OwnerRef ref;
    ref.owner_ = owner;
    return ref;
  }

  T* get() const noexcept { return owner_; }
  T* operator->() const noexcept { return owner_; }
  T& operator*() const noexcept { return *owner_; }
  explicit operator bool() const noexcept { return owner_ != nullptr; }

 private:
  T* owner_ = nullptr;
};

template <typename T, typename... Args>
OwnerRef<T> MakeOwner(Args&&... args) {
  return OwnerRef<T>::Adopt(new T(std::forward<Args>(args)...));
}

// Puts `hook` in place as the window's procedure and records the previous
// procedure and `owner` on the window. A window that is already registered is
// left exactly as it is and the call reports success. On failure the previous
// procedure is put back, the failure is shown in a message box whose text
// begins "Error subclassing window &H", and the result is false.
bool SubclassWindow(HWND hwnd, WNDPROC hook, SubclassOwner* owner);

// Puts the recorded previous procedure back and removes both properties.
// False when the window is not registered or the procedure cannot be set.
bool UnsubclassWindow(HWND hwnd);

// The owner recorded on the window, or none when there is none or it no
// longer lives.
OwnerRef<SubclassOwner> GetSubclassOwner(HWND hwnd);

// The owner as the type that the hook procedure expects, or none.
template <typename T>
OwnerRef<T> GetSubclassOwnerAs(HWND hwnd) {
  OwnerRef<SubclassOwner> owner = GetSubclassOwner(hwnd);
  T* typed = dynamic_cast<T*>(owner.get());
  if (typed == nullptr) return {};
  typed->AddRef();
  return OwnerRef<T>::Adopt(typed);
}

// For hook procedures: passes a message on to the procedure recorded in
// "OldWndProc", read from the window at the moment of the call.
LRESULT CallPreviousWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// For hook procedures at WM_DESTROY: passes the message on while both
// properties are still present, then leaves the registry. Returns 0.
LRESULT PassOnDestroyAndUnsubclass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace drafthold
