// Owners for the Windows handles and shell memory that the program holds, so
// that no path has to free anything by hand.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>
#include <wrl/client.h>

#include <memory>
#include <type_traits>

namespace drafthold {

using Microsoft::WRL::ComPtr;

namespace detail {
struct WindowDeleter {
  void operator()(HWND hwnd) const noexcept {
    if (hwnd != nullptr && IsWindow(hwnd)) DestroyWindow(hwnd);
  }
};
struct GdiObjectDeleter {
  void operator()(HGDIOBJ object) const noexcept {
    if (object != nullptr) DeleteObject(object);
  }
};
struct IconDeleter {
  void operator()(HICON icon) const noexcept {
    if (icon != nullptr) DestroyIcon(icon);
  }
};
struct ImageListDeleter {
  void operator()(HIMAGELIST list) const noexcept {
    if (list != nullptr) ImageList_Destroy(list);
  }
};
struct MemoryDcDeleter {
  void operator()(HDC dc) const noexcept {
    if (dc != nullptr) DeleteDC(dc);
  }
};
struct FileHandleDeleter {
  void operator()(HANDLE file) const noexcept {
    if (file != nullptr && file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
};
struct LibraryDeleter {
  void operator()(HMODULE module) const noexcept {
    if (module != nullptr) FreeLibrary(module);
  }
};
struct CoTaskMemDeleter {
  void operator()(void* memory) const noexcept { CoTaskMemFree(memory); }
};
}  // namespace detail

using UniqueHwnd = std::unique_ptr<std::remove_pointer_t<HWND>, detail::WindowDeleter>;
using UniqueBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, detail::GdiObjectDeleter>;
using UniqueBrush = std::unique_ptr<std::remove_pointer_t<HBRUSH>, detail::GdiObjectDeleter>;
using UniqueFont = std::unique_ptr<std::remove_pointer_t<HFONT>, detail::GdiObjectDeleter>;
using UniqueIcon = std::unique_ptr<std::remove_pointer_t<HICON>, detail::IconDeleter>;
using UniqueImageList = std::unique_ptr<std::remove_pointer_t<HIMAGELIST>, detail::ImageListDeleter>;
using UniqueMemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, detail::MemoryDcDeleter>;
using UniqueFile = std::unique_ptr<void, detail::FileHandleDeleter>;
using UniqueLibrary = std::unique_ptr<std::remove_pointer_t<HMODULE>, detail::LibraryDeleter>;
// Item id lists and strings handed over by the shell come from its task
// allocator; CoTaskMemFree is the same allocator's Free.
using UniquePidl = std::unique_ptr<ITEMIDLIST, detail::CoTaskMemDeleter>;
using UniqueCoString = std::unique_ptr<wchar_t, detail::CoTaskMemDeleter>;

// A DC borrowed with GetDC and given back with ReleaseDC.
class WindowDc {
 public:
  explicit WindowDc(HWND hwnd) noexcept : hwnd_(hwnd), dc_(GetDC(hwnd)) {}
  ~WindowDc() {
    if (dc_ != nullptr) ReleaseDC(hwnd_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC get() const noexcept { return dc_; }
  explicit operator bool() const noexcept { return dc_ != nullptr; }

 private:
  HWND hwnd_;
  HDC dc_;
};

// Selects an object into a DC for the life of the scope.
class SelectInDc {
 public:
  SelectInDc(HDC dc, HGDIOBJ object) noexcept : dc_(dc), old_(SelectObject(dc, object)) {}
  ~SelectInDc() {
    if (old_ != nullptr && old_ != HGDI_ERROR) SelectObject(dc_, old_);
  }
  SelectInDc(const SelectInDc&) = delete;
  SelectInDc& operator=(const SelectInDc&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

}  // namespace drafthold
