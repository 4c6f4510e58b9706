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
struct FileHandleDeleter {
  void operator()(HANDLE file) const noexcept {
    if (file != nullptr && file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
};
// Frees a handle with the system call that owns its kind. unique_ptr never
// calls its deleter for a null handle.
template <auto Free>
struct FreeWith {
  template <typename Handle>
  void operator()(Handle handle) const noexcept {
    Free(handle);
  }
};
}  // namespace detail

using UniqueHwnd = std::unique_ptr<std::remove_pointer_t<HWND>, detail::WindowDeleter>;
using UniqueBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, detail::FreeWith<DeleteObject>>;
using UniqueBrush = std::unique_ptr<std::remove_pointer_t<HBRUSH>, detail::FreeWith<DeleteObject>>;
using UniqueFont = std::unique_ptr<std::remove_pointer_t<HFONT>, detail::FreeWith<DeleteObject>>;
using UniquePen = std::unique_ptr<std::remove_pointer_t<HPEN>, detail::FreeWith<DeleteObject>>;
using UniqueRegion = std::unique_ptr<std::remove_pointer_t<HRGN>, detail::FreeWith<DeleteObject>>;
using UniqueIcon = std::unique_ptr<std::remove_pointer_t<HICON>, detail::FreeWith<DestroyIcon>>;
using UniqueMenu = std::unique_ptr<std::remove_pointer_t<HMENU>, detail::FreeWith<DestroyMenu>>;
using UniqueImageList =
    std::unique_ptr<std::remove_pointer_t<HIMAGELIST>, detail::FreeWith<ImageList_Destroy>>;
using UniqueMemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, detail::FreeWith<DeleteDC>>;
using UniqueFile = std::unique_ptr<void, detail::FileHandleDeleter>;
using UniqueLibrary = std::unique_ptr<std::remove_pointer_t<HMODULE>, detail::FreeWith<FreeLibrary>>;
// Item id lists and strings handed over by the shell come from its task
// allocator; CoTaskMemFree is the same allocator's Free.
using UniquePidl = std::unique_ptr<ITEMIDLIST, detail::FreeWith<CoTaskMemFree>>;
using UniqueCoString = std::unique_ptr<wchar_t, detail::FreeWith<CoTaskMemFree>>;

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
