// Window classes of the program's own windows, and the tie between a window
// and the C++ object that runs it. The object's address comes in
// the creation parameters and is kept in the window's user data from
// WM_NCCREATE on, the first message that carries it; messages that arrive
// before that (WM_GETMINMAXINFO) find no object and go to DefWindowProcW.
#pragma once

#include <windows.h>

namespace drafthold {

// For a static window procedure: binds the object at WM_NCCREATE and returns
// the object bound to `hwnd`, or null when there is none (yet, or any more).
template <typename T>
T* BindWindowObject(HWND hwnd, UINT message, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  return reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// The static window procedure of a class T that runs its window through a
// member `LRESULT Handle(HWND, UINT, WPARAM, LPARAM)`. The object is bound at
// WM_NCCREATE, which hands the member its window first, and forgotten at
// WM_NCDESTROY before the member sees it, so that nothing reaches the object
// after its window is gone; the member clears its own handle there. An
// exception never leaves the procedure: the message gets the default answer.
//
// The program's own windows are run this way. The shell's windows and the
// common controls that the pane hooks are another matter: they belong to
// their own code, which may replace their procedure or destroy them inside
// our hook, so they go through the subclassing registry
// (subclass_registry.h), whose counted owners outlive such calls. The main
// window's own child controls use SetWindowSubclass with a plain pointer:
// the main window creates, outlives and destroys them, and no hook of theirs
// runs a nested loop.
template <typename T, LRESULT (T::*Handle)(HWND, UINT, WPARAM, LPARAM)>
LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  T* self = BindWindowObject<T>(hwnd, message, lParam);
  if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  try {
    return (self->*Handle)(hwnd, message, wParam, lParam);
  } catch (...) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// Registers a window class of this module with the arrow pointer unless
// another is given. A class that is already registered counts as success, so
// that a second window of the same kind needs no bookkeeping.
inline bool RegisterWindowClass(const wchar_t* name, WNDPROC procedure, HBRUSH background = nullptr,
                                HCURSOR cursor = LoadCursorW(nullptr, IDC_ARROW)) {
  WNDCLASSEXW windowClass = {sizeof windowClass};
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = cursor;
  windowClass.hbrBackground = background;
  windowClass.lpszClassName = name;
  return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace drafthold
