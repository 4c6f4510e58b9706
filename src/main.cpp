// The program's entry: sets up COM and the common controls, opens the main
// window and runs the message loop until it closes.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include "resources/resource_ids.h"
#include "shell_support/message_loop.h"

namespace {

constexpr wchar_t kMainClass[] = L"DraftholdMainWindow";

LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND CreateMainWindow(HINSTANCE instance) {
  WNDCLASSEXW windowClass = {sizeof windowClass};
  windowClass.lpfnWndProc = MainWindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_DRAFTHOLD));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kMainClass;
  if (RegisterClassExW(&windowClass) == 0) return nullptr;
  return CreateWindowExW(0, kMainClass, L"Corvane", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
                         CW_USEDEFAULT, 720, 520, nullptr, nullptr, instance, nullptr);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  // OLE, not only COM: drags out of the thumbnail lists need it.
  const HRESULT ole = OleInitialize(nullptr);
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_TAB_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);

  int exitCode = 1;
  if (HWND window = CreateMainWindow(instance)) {
    ShowWindow(window, show);
    UpdateWindow(window);
    exitCode = drafthold::RunMessageLoop();
  }
  if (SUCCEEDED(ole)) OleUninitialize();
  return exitCode;
}
