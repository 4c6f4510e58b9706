/*
 * Converts text among the ANSI code page, UTF-8 and UTF-16 through two-pass calls that first ask
 * for the needed length. It also reads a window's text and climbs from a window to its topmost
 * parent. Other helpers read the shell's click setting through the installable environment and
 * compare wide text ordinally, ignoring case.
 */
#include "shell_support/win_helpers.h"

#include <shlobj.h>

#include <cstring>

#include "shell_support/environment.h"

namespace drafthold {

namespace {
std::wstring MultiByteToWide(UINT codePage, const char* text, int length) {
  if (text == nullptr || length <= 0) return {};
  // The first call, with no buffer, returns the count of wide characters needed. Because an
  // explicit length is passed, no terminator is counted, and the result carries no trailing NUL.
  const int needed = MultiByteToWideChar(codePage, 0, text, length, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring result(static_cast<size_t>(needed), L'\0');
  MultiByteToWideChar(codePage, 0, text, length, result.data(), needed);
  return result;
}
}  // namespace

std::wstring GetStrFromPtrA(const char* address) {
  if (address == nullptr) return {};
  return MultiByteToWide(CP_ACP, address, lstrlenA(address));
}

std::wstring WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  // The buffer gets one extra character because GetWindowTextW counts the terminator in its size.
  // Resizing to the count it returns drops that terminator, along with any slack if the text got
  // shorter in between.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), length + 1)));
  return text;
}

std::wstring AnsiToWide(const char* text, size_t capacity) {
  if (text == nullptr) return {};
  const void* nul = std::memchr(text, 0, capacity);
  // A field with no NUL is taken whole, for example all `capacity` bytes of a full fixed-size
  // buffer.
  const size_t length = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - text) : capacity;
  return MultiByteToWide(CP_ACP, text, static_cast<int>(length));
}

std::string WideToUtf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int needed = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string result(static_cast<size_t>(needed), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, result.data(), needed, nullptr, nullptr);
  return result;
}

std::wstring Utf8ToWide(std::string_view text) {
  return MultiByteToWide(CP_UTF8, text.data(), static_cast<int>(text.size()));
}

HWND GetTopParentWindow(HWND hwnd) {
  HWND top = hwnd;
  // For an owned top-level window, GetParent returns the owner, so this walk can climb through
  // owners as well as through parents.
  for (HWND parent = GetParent(top); parent != nullptr; parent = GetParent(top)) top = parent;
  return top;
}

bool IsSingleClickMode() {
  // Wine's SHGetSettings reports single-click mode, so under Wine this is true
  // unless a test installs an environment that says otherwise.
  try {
    SHELLFLAGSTATE state;
    std::memset(&state, 0, sizeof state);
    CurrentEnvironment().GetShellSettings(&state, SSF_DOUBLECLICKINWEBVIEW);
    // A zeroed state reads as single-click mode, so a settings call that fills nothing also gives
    // true.
    return state.fDoubleClickInWebView == 0;
  } catch (...) {
    return false;
  }
}

bool SameTextIgnoringCase(std::wstring_view a, std::wstring_view b) {
  // Texts of different lengths are refused before the ordinal compare, which then only has to
  // match the units position by position.
  if (a.size() != b.size()) return false;
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                              TRUE) == CSTR_EQUAL;
}

}  // namespace drafthold
