// The program's entry: hands its command line to the window that already
// runs for this user, or sets up OLE and the common controls, opens the main
// window and runs the message loop until it closes.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <system_error>
#include <vector>

#include "crash_report/crash_handler.h"
#include "drafthold_version.h"
#include "main_window/main_window.h"
#include "settings/hand_over.h"
#include "settings/single_instance.h"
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

// How long a start waits for another that is still making its window.
constexpr DWORD kStartLockMs = 10000;
// How long a running window that is well takes at most to answer a
// hand-over; one that takes longer may still answer while this start
// makes its own window, which then goes unseen.
constexpr std::chrono::milliseconds kPromptAnswer{200};

// What is left of the hand-over's patience once this process has come up:
// the user has waited since the start, and Wine takes a second over a start
// on a busy machine.
DWORD HandOverPatience() {
  FILETIME created, exited, kernel, user, now;
  GetSystemTimeAsFileTime(&now);
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
    return drafthold::settings::kHandOverPatienceMs;
  const auto ticks = [](const FILETIME& time) {
    return static_cast<ULONGLONG>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
  };
  const ULONGLONG upMs = ticks(now) > ticks(created) ? (ticks(now) - ticks(created)) / 10000 : 0;
  const ULONGLONG left =
      upMs < drafthold::settings::kHandOverPatienceMs ? drafthold::settings::kHandOverPatienceMs - upMs : 0;
  return static_cast<DWORD>(std::max<ULONGLONG>(left, drafthold::settings::kHandOverLeastMs));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
  const std::wstring crashFolder = drafthold::crash::UserCrashFolder();
  drafthold::crash::InstallCrashHandler(crashFolder, DRAFTHOLD_VERSION_TEXT);
  std::vector<std::wstring> arguments = Arguments();
  const auto newSwitch =
      std::remove_if(arguments.begin(), arguments.end(), drafthold::settings::IsNewWindowSwitch);
  const bool ownWindow = newSwitch != arguments.end();
  arguments.erase(newSwitch, arguments.end());
  drafthold::settings::StartPaths start = drafthold::settings::ReadStartPaths(arguments, CurrentDirectory());

  using HandOver = drafthold::settings::InstanceSlot::HandOver;
  drafthold::settings::InstanceSlot instance(drafthold::settings::InstanceName());
  instance.Lock(kStartLockMs);
  // The hand-over waits for its answer on a thread of its own. A window
  // that answers does so at once; past that, this start makes its window
  // meanwhile, so that a running window that is hung (and gets nothing
  // after 2 s) costs the user no more than the wait.
  std::future<HandOver> handOver;
  if (!ownWindow) {
    const DWORD patience = HandOverPatience();
    const auto send = [&instance, patience,
                       message = drafthold::settings::PackHandOver({start, GetTickCount64() + patience})] {
      return instance.HandTo(message, patience);
    };
    try {
      handOver = std::async(std::launch::async, send);
    } catch (const std::system_error&) {
      // No thread to spare: the start waits for the answer itself.
      std::promise<HandOver> answer;
      answer.set_value(send());
      handOver = answer.get_future();
    }
    if (handOver.wait_for(kPromptAnswer) == std::future_status::ready && handOver.get() == HandOver::kDone)
      return 0;
  }

  // OLE, not only COM: drags out of the thumbnail lists need it.
  const HRESULT ole = OleInitialize(nullptr);
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_TAB_CLASSES | ICC_PROGRESS_CLASS |
                                                        ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);

  int exitCode = 1;
  {
    drafthold::MainWindowOptions options;
    HWND published = nullptr;
    // Withdrawn as the window goes, so that a start meanwhile opens a window
    // of its own instead of handing over to one that is ending.
    options.onDestroyed = [&instance, &published] {
      instance.Withdraw(published);
      PostQuitMessage(0);
    };
    options.cache = drafthold::OpenUserThumbnailCache();
    options.settings = std::make_shared<drafthold::settings::SettingsStore>();
    options.startNotice = drafthold::crash::TakeCrashNotice(crashFolder);
    options.startPaths = std::move(start.paths);
    options.startLeftOut = std::move(start.leftOut);
    drafthold::MainWindow window(std::move(options));
    const bool created = window.Create();
    // A running window that answered late, but in time, has the paths: this
    // one goes unseen, and its end writes no settings over that window's.
    const bool handedLate = handOver.valid() && handOver.get() == HandOver::kDone;
    if (handedLate) {
      window.StopRemembering();
      exitCode = 0;
    }
    // A window of its own (/new) leaves the hand-overs to the one that
    // takes them, if any; a hung one loses them to this window.
    if (created && !handedLate && (!ownWindow || instance.Window() == nullptr)) {
      published = window.Window();
      instance.Publish(published);
    }
    instance.Unlock();
    if (created && !handedLate) {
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
