// Small helpers over the common controls' status bar messages.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace drafthold {

// The part number that addresses the text of a status bar in simple mode.
inline constexpr std::uint8_t kSimplePart = 255;  // SB_SIMPLEID
// The drawing type of a text drawn without borders.
inline constexpr int kNoBorders = 0x100;  // SBT_NOBORDERS

// Puts the status bar in or out of simple mode; true when it answered.
bool StatusBarSimple(HWND status, bool simple);

// The drawing type with which `part`'s text was set (0, SBT_NOBORDERS, ...).
std::int16_t StatusBarGetTextType(HWND status, std::uint8_t part);

// Sets `part`'s text with a drawing type, and redraws the whole bar when the
// type changed, so that the part gets its new borders. Gives the bar's answer.
LRESULT StatusBarSetText(HWND status, std::uint8_t part, int drawingType, const std::wstring& text);

// `part`'s rectangle in the status bar's client pixels; false when the bar
// did not give it.
bool StatusBarGetRect(HWND status, std::uint8_t part, RECT* rect);

}  // namespace drafthold
