// Benchmark (not a test): the memory of one view that goes back and forth
// between a large folder and a small one, as a user looking into a folder
// and back does, with the program's reader threads and thumbnail cache.
// Reports the working set once the large folder is shown (the steady set),
// again after ROUNDS switches, and the peak over the whole run.
//
// With "cold" the switches begin at once, while the large folder is read
// for the first time; with "panes" the program's own explorer panes (the
// shell's folder view lists every file) stand where a bare pane does; with
// "shared" view 2 shows the large folder too, and shares its thumbnails.
//
//   main_window_switch_bench.exe DRAWINGS_DIR RESULT_FILE [COUNT] [ROUNDS] [INTERVAL_MS] [cold] [panes]
//       [shared]
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "main_window/main_window.h"
#include "shell_support/message_loop.h"
#include "thumbnail_cache/thumbnail_cache.h"

namespace {

using namespace drafthold;
using namespace drafthold::bench;

PROCESS_MEMORY_COUNTERS Memory() {
  PROCESS_MEMORY_COUNTERS memory = {sizeof memory};
  GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
  return memory;
}

double Megabytes(SIZE_T bytes) { return bytes / 1048576.0; }

// Pumps the window's messages for `ms` milliseconds; a scan that runs meanwhile
// runs inside.
void PumpFor(DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
    ProcessPendingMessages();
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fwprintf(stderr, L"usage: %ls DRAWINGS_DIR RESULT_FILE [COUNT] [ROUNDS] [INTERVAL_MS]\n", argv[0]);
    return 2;
  }
  const std::wstring source = argv[1];
  const std::wstring resultFile = argv[2];
  const int count = argc > 3 ? std::max(1, _wtoi(argv[3])) : 5000;
  const int rounds = argc > 4 ? std::max(1, _wtoi(argv[4])) : 100;
  const DWORD interval = argc > 5 ? static_cast<DWORD>(std::max(1, _wtoi(argv[5]))) : 800;
  bool cold = false, panes = false, shared = false;
  for (int i = 6; i < argc; ++i) {
    cold = cold || std::wstring(argv[i]) == L"cold";
    panes = panes || std::wstring(argv[i]) == L"panes";
    shared = shared || std::wstring(argv[i]) == L"shared";
  }

  const std::wstring scratch = StartBench(L"drafthold-switch-bench-");
  const std::wstring large = scratch + L"\\large", small = scratch + L"\\small", cache = scratch + L"\\cache";
  // Wine gives a new process an identifier an earlier one had: what a run
  // that did not end left behind goes first.
  for (const std::wstring& folder : {large, small, cache}) RemoveFolder(folder);
  CreateDirectoryW(scratch.c_str(), nullptr);
  for (const std::wstring& folder : {large, small, cache}) CreateDirectoryW(folder.c_str(), nullptr);
  // One drawing with a preview, linked under every name: the large folder
  // costs no disk space, and every name is a drawing of its own.
  const std::wstring original = scratch + L"\\original.dwg";
  if (!CopyFileW((source + L"\\r2013_dimtad-dimjust.dwg").c_str(), original.c_str(), FALSE)) {
    std::fwprintf(stderr, L"cannot copy the drawing from %ls\n", source.c_str());
    return 1;
  }
  for (int i = 0; i < count; ++i) {
    wchar_t name[32];
    std::swprintf(name, 32, L"\\drawing%05d.dwg", i);
    if (!CreateHardLinkW((large + name).c_str(), original.c_str(), nullptr)) {
      std::fwprintf(stderr, L"cannot link %ls\n", (large + name).c_str());
      return 1;
    }
    if (i < 12) CreateHardLinkW((small + name).c_str(), original.c_str(), nullptr);
  }

  ExplorerView* pane = nullptr;
  MainWindowOptions options;
  if (!panes) {
    options.paneFactory = [&pane](HWND parent, const ExplorerViewSettings&, ExplorerViewHost host) {
      auto created = std::make_shared<BenchPane>(parent, std::move(host.navigateComplete));
      if (pane == nullptr) pane = created.get();
      return created;
    };
  }
  options.cache = ThumbnailCache::Open(std::filesystem::path(cache));
  SIZE_T steadyFirst = 0, steadyLast = 0, peak = 0;
  {
    MainWindow window(std::move(options));
    if (!window.Create()) {
      std::fputs("the main window was not created\n", stderr);
      return 1;
    }
    if (pane == nullptr) pane = &window.Pane(0);
    ShowWindow(window.Window(), SW_SHOWNOACTIVATE);
    if (shared) {
      window.Pane(1).Navigate(large);
      while (ListView_GetItemCount(window.ThumbnailList(1)) != count) PumpFor(50);
    }
    HWND list = window.ThumbnailList(0);
    const auto showLarge = [&] {
      pane->Navigate(large);
      // Until the scan has listed every drawing and ended; a view that has
      // not after two minutes is reported as it stands.
      const ULONGLONG giveUp = GetTickCount64() + 120000;
      while (ListView_GetItemCount(list) != count || window.FolderPath(0) != large + L"\\") {
        if (GetTickCount64() > giveUp) {
          std::fwprintf(stderr,
                        L"the view did not list the large folder: %d items, folder %ls, pane at %ls\n",
                        ListView_GetItemCount(list), window.FolderPath(0).c_str(), pane->Location().c_str());
          return false;
        }
        PumpFor(50);
      }
      PumpFor(500);
      return true;
    };
    if (cold) {
      pane->Navigate(large);
    } else {
      if (!showLarge()) return 1;
      steadyFirst = Memory().WorkingSetSize;
    }
    // The switches come from a timer, as the user's clicks come from the
    // loop: inside a scan that is still filling the list.
    struct Switch {
      ExplorerView* pane;
      std::wstring folders[2];
      int done = 0;
    };
    static Switch* current = nullptr;
    Switch switching{pane, {small, large}};
    current = &switching;
    const UINT_PTR timer = SetTimer(nullptr, 0, interval, [](HWND, UINT, UINT_PTR, DWORD) {
      current->pane->Navigate(current->folders[current->done % 2]);
      ++current->done;
    });
    while (switching.done < 2 * rounds) PumpFor(interval);
    KillTimer(nullptr, timer);
    current = nullptr;
    if (!showLarge()) return 1;
    steadyLast = Memory().WorkingSetSize;
    peak = Memory().PeakWorkingSetSize;
  }
  for (const std::wstring& folder : {large, small, cache}) RemoveFolder(folder);
  DeleteFileW(original.c_str());
  RemoveDirectoryW(scratch.c_str());
  char report[1024];
  std::snprintf(
      report, sizeof report,
      "one view switching between %d drawings and 12, %d times each way, %lu ms apart, under Wine%s%s%s\n"
      "working set with the large folder shown: %.1f MB at first, %.1f MB after the switches\n"
      "peak working set: %.1f MB (%.0f%% above the steady set; target <= 20%%)\n",
      count, rounds, static_cast<unsigned long>(interval), cold ? ", from a cold cache" : "",
      panes ? ", with the explorer panes" : "", shared ? ", another view showing the large folder" : "",
      Megabytes(steadyFirst), Megabytes(steadyLast), Megabytes(peak),
      100.0 * (double(peak) / double(steadyLast) - 1));
  PrintReport(report, resultFile);
  OleUninitialize();
  return 0;
}
