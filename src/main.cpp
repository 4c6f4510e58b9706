// The program's entry: sets up OLE and the common controls, opens the main
// window and runs the message loop until it closes.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include "main_window/main_window.h"
#include "shell_support/message_loop.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
  // OLE, not only COM: drags out of the thumbnail lists need it.
  const HRESULT ole = OleInitialize(nullptr);
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_TAB_CLASSES | ICC_PROGRESS_CLASS |
                                                        ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);

  int exitCode = 1;
  {
    drafthold::MainWindowOptions options;
    options.onDestroyed = [] { PostQuitMessage(0); };
    options.cache = drafthold::OpenUserThumbnailCache();
    drafthold::MainWindow window(std::move(options));
    if (window.Create()) {
      ShowWindow(window.Window(), show);
      UpdateWindow(window.Window());
      exitCode = drafthold::RunMessageLoop();
    }
  }
  if (SUCCEEDED(ole)) OleUninitialize();
  return exitCode;
}
