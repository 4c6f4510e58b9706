// Helpers shared by the main window and the explorer pane that need Windows.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace drafthold {

// The application's title: the caption of the program's message boxes.
inline constexpr wchar_t kAppTitle[] = L"Drafthold";

// The NUL-terminated ANSI string at `address`, converted from the ANSI code
// page; empty for a null address.
std::wstring GetStrFromPtrA(const char* address);

// At most `capacity` bytes of ANSI text, up to its first NUL, converted from
// the ANSI code page. For fixed-size fields that need not hold a terminator.
std::wstring AnsiToWide(const char* text, size_t capacity);

std::string WideToUtf8(std::wstring_view text);

// A window's whole text.
std::wstring WindowText(HWND window);
std::wstring Utf8ToWide(std::string_view text);

// Holds a window's redrawing off for the life of the scope and lets it
// through again, repainting the whole window, at its end. `hold` false makes
// it do nothing: the default handling of WM_SETREDRAW marks a window visible
// when redrawing is turned back on, so a caller whose window may be hidden
// holds only a shown one.
class RedrawPause {
 public:
  explicit RedrawPause(HWND window, bool hold = true) : window_(hold ? window : nullptr) {
    if (window_ != nullptr) SendMessageW(window_, WM_SETREDRAW, FALSE, 0);
  }
  ~RedrawPause() {
    if (window_ == nullptr) return;
    SendMessageW(window_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(window_, nullptr, TRUE);
  }
  RedrawPause(const RedrawPause&) = delete;
  RedrawPause& operator=(const RedrawPause&) = delete;

 private:
  HWND window_;
};

// Whether two texts are equal with letter case ignored as the file system
// and the shell compare names (Windows' ordinal comparison): the one such
// comparison of paths and names on the window's side.
bool SameTextIgnoringCase(std::wstring_view a, std::wstring_view b);

// The outermost ancestor of a window (GetParent applied until it gives none);
// a window without a parent is its own result.
HWND GetTopParentWindow(HWND hwnd);

// Whether the shell opens items with a single click: the shell's "double click
// in web view" setting reads 0. False when the setting cannot be read.
bool IsSingleClickMode();

}  // namespace drafthold
