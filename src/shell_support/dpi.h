// The DPI a window is shown at, and sizes of the system at a DPI. A window
// that moves to a monitor of another scaling keeps nothing sized at the
// system's DPI: what it measures in pixels it takes again at its own.
//
// The calls that answer per window and per DPI came with Windows 10 (1607);
// the program also runs where they are missing, so they are looked up in
// user32 at run time, and their absence gives the system's DPI and its
// metrics scaled in proportion.
#pragma once

#include <windows.h>

#include "shell_support/handles.h"

namespace drafthold {

// The screen's logical pixels per inch: the system's DPI, which the metrics
// of GetSystemMetrics and SystemParametersInfo are sized for. 96 when the
// screen does not answer.
int ScreenDpi();

// The DPI `hwnd` is shown at (a child's is its top-level window's): what
// GetDpiForWindow says, else the screen's.
int WindowDpi(HWND hwnd);

// GetSystemMetrics(index) at `dpi`: what GetSystemMetricsForDpi says, else
// the value at the system's DPI scaled to `dpi` (rounded).
int SystemMetricAt(int index, int dpi);

// A font as `look` describes it at the system's DPI, with its height scaled
// to `dpi`.
UniqueFont FontAtDpi(LOGFONTW look, int dpi);

}  // namespace drafthold
