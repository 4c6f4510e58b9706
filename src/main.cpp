// The program's entry: sets up OLE and the common controls, opens the main
// window and runs the message loop until it closes.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "main_window/main_window.h"
#include "settings/start_paths.h"
#include "shell_support/message_loop.h"

namespace {

// The arguments after the program's name, split the way every Windows
// program splits them (quotes, and backslashes before quotes).
std::vector<std::wstring> Arguments() {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> result;
  for (int i = 1; arguments != nullptr && i < count; ++i) result.emplace_back(arguments[i]);
  LocalFree(arguments);
  return result;
}

std::wstring CurrentDirectory() {
  std::wstring folder(GetCurrentDirectoryW(0, nullptr), L'\0');
  folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
  return folder;
}

}  // namespace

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
    options.settings = std::make_shared<drafthold::settings::SettingsStore>();
    drafthold::settings::StartPaths start =
        drafthold::settings::ReadStartPaths(Arguments(), CurrentDirectory());
    options.startPaths = std::move(start.paths);
    options.startLeftOut = std::move(start.leftOut);
    drafthold::MainWindow window(std::move(options));
    if (window.Create()) {
      // Maximized as it was left, unless the shortcut asks for a minimized start.
      const bool minimized = show == SW_SHOWMINIMIZED || show == SW_SHOWMINNOACTIVE || show == SW_MINIMIZE;
      ShowWindow(window.Window(), window.StartsMaximized() && !minimized ? SW_SHOWMAXIMIZED : show);
      UpdateWindow(window.Window());
      exitCode = drafthold::RunMessageLoop();
    }
  }
  if (SUCCEEDED(ole)) OleUninitialize();
  return exitCode;
}
