// Hooks on windows that the program did not create (the shell's folder view
// and its list view). Everything the registry knows about a hooked window is
// stored on that window as two properties: "OldWndProc", the procedure that
// was in place before the hook, and "ObjectPtr", the address of the object
// that installed it. The registry keeps no table of its own.
#pragma once

#include <windows.h>

#include <memory>

namespace drafthold {

// An object that hooks windows. "ObjectPtr" holds only its address, never a
// reference. Owners are shared: whoever creates one holds it by a
// std::shared_ptr (std::make_shared, or a std::unique_ptr handed to a
// shared_ptr), and a hook that looks its owner up gets a std::shared_ptr of
// its own, which keeps the owner alive while the hook uses it, even across a
// nested message loop in which everyone else lets go. The owner's destructor
// runs once, when the last of them goes; from the moment its count has
// reached 0 a lookup finds nothing, so nothing its teardown sets off (the
// WM_DESTROY of a hooked window, say) can reach it again.
//
// An owner that no shared_ptr holds (one on the stack or in a member) can
// hook windows but is never found by a lookup.
class SubclassOwner : public std::enable_shared_from_this<SubclassOwner> {
 public:
  SubclassOwner(const SubclassOwner&) = delete;
  SubclassOwner& operator=(const SubclassOwner&) = delete;

 protected:
  SubclassOwner();
  virtual ~SubclassOwner();
};

// Puts `hook` in place as the window's procedure and records the previous
// procedure and `owner` on the window. A window that is already registered is
// left exactly as it is and the call reports success. On failure the previous
// procedure is put back, the failure is shown in a message box whose text
// begins "Error subclassing window &H", and the result is false. The message
// box is owned by the window's top-level window, which stays disabled while
// it is shown, so that the user cannot start another navigation underneath.
bool SubclassWindow(HWND hwnd, WNDPROC hook, SubclassOwner* owner);

// Puts the recorded previous procedure back and removes both properties.
// False when the window is not registered or the procedure cannot be set.
bool UnsubclassWindow(HWND hwnd);

// The owner recorded on the window, or none when there is none, when no
// shared_ptr holds it, or when it is being destroyed or gone.
std::shared_ptr<SubclassOwner> GetSubclassOwner(HWND hwnd);

// The owner as the type that the hook procedure expects, or none.
template <typename T>
std::shared_ptr<T> GetSubclassOwnerAs(HWND hwnd) {
  return std::dynamic_pointer_cast<T>(GetSubclassOwner(hwnd));
}

// For hook procedures: passes a message on to the procedure recorded in
// "OldWndProc", read from the window at the moment of the call.
LRESULT CallPreviousWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// For hook procedures at WM_DESTROY: passes the message on while both
// properties are still present, then leaves the registry. Returns 0.
LRESULT PassOnDestroyAndUnsubclass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace drafthold
