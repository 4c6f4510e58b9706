// The large preview: one drawing's own preview picture, as large as it is
// stored (up to nine tenths of the screen's work area), in a window of its
// own above the main window. The arrow keys ask for the neighbouring
// drawings; Esc, Space and the close box close it. One at a time: showing
// another drawing reuses the open window.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "drawing_reading/drawing_pictures.h"
#include "shell_support/handles.h"

namespace drafthold {

class PreviewWindow {
 public:
  PreviewWindow() = default;
  ~PreviewWindow();
  PreviewWindow(const PreviewWindow&) = delete;
  PreviewWindow& operator=(const PreviewWindow&) = delete;

  // Shows `picture` (none: a text that says there is no preview, or that it
  // is being read when `reading`) with `title` in the caption, opening the
  // window over `owner` if need be.
  void Show(HWND owner, const std::wstring& title, std::optional<DrawingPicture> picture,
            bool reading = false);
  void Close();

  // Asked for the drawing `step` places before (-1) or after (+1) the one
  // shown.
  std::function<void(int step)> onStep;

  HWND Window() const noexcept { return hwnd_; }
  // The size the picture is shown at, in pixels of the client area.
  SIZE ShownSize() const noexcept { return shown_; }
  // The picture is still being read.
  bool Reading() const noexcept { return reading_; }

 private:
  LRESULT Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void Paint(HDC dc) const;
  // The DPI the window is shown at, and its font for it.
  void SetDpi(int dpi);
  // The window moved to a monitor of another DPI: it takes the suggested
  // rectangle and fits the picture into its new client area.
  void OnDpiChanged(int dpi, const RECT& suggested);

  HWND hwnd_ = nullptr;
  std::optional<DrawingPicture> picture_;
  SIZE shown_{};
  int dpi_ = 0;
  UniqueFont font_;
  // Show is placing the window for its picture.
  bool placing_ = false;
  bool reading_ = false;
};

}  // namespace drafthold
