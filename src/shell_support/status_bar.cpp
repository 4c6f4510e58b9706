#include "shell_support/status_bar.h"

#include <commctrl.h>

namespace drafthold {

bool StatusBarSimple(HWND status, bool simple) {
  return SendMessageW(status, SB_SIMPLE, simple ? 1 : 0, 0) != 0;
}

std::int16_t StatusBarGetTextType(HWND status, std::uint8_t part) {
  return static_cast<std::int16_t>(HIWORD(SendMessageW(status, SB_GETTEXTLENGTHW, part, 0)));
}

LRESULT StatusBarSetText(HWND status, std::uint8_t part, int drawingType, const std::wstring& text) {
  // Wine's status bar answers for no part 255 (the simple text's type reads
  // 0 there), so each borderless simple text redraws the whole bar: harmless.
  const std::int16_t old = StatusBarGetTextType(status, part);
  const LRESULT result = SendMessageW(status, SB_SETTEXTW, static_cast<WPARAM>(part | drawingType),
                                      reinterpret_cast<LPARAM>(text.c_str()));
  if (old != drawingType) InvalidateRect(status, nullptr, TRUE);
  return result;
}

bool StatusBarGetRect(HWND status, std::uint8_t part, RECT* rect) {
  return SendMessageW(status, SB_GETRECT, part, reinterpret_cast<LPARAM>(rect)) != 0;
}

}  // namespace drafthold
