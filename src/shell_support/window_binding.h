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
