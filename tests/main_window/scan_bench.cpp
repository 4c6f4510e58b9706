// Benchmark (not a test): the scan of one folder of 1,000 real drawings with
// previews, under the real main window, measured side by side in one run:
//   (a) a bare loop that reads, decodes and scales the same previews,
//   (b) the scan with the window hidden, (c) with the window shown, and
//   (d) a rescan of the unchanged folder, shown.
// During the shown scans a second process (this program, started with
// --ping) sends the window a message every 10 ms and reports the longest
// wait for an answer. Reports drawings per second and the process's peak
// memory, on standard output and into the file named by the second argument.
//
//   main_window_scan_bench.exe DRAWINGS_DIR RESULT_FILE [COUNT]
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "drawing_reading/drawing_files.h"
#include "drawing_reading/drawing_pictures.h"
#include "main_window/main_window.h"
#include "main_window/view_rules.h"
#include "shell_support/message_loop.h"

namespace {

using namespace drafthold;
using namespace drafthold::bench;

// The drawings of the test data that carry a preview picture.
constexpr const wchar_t* kWithPreview[] = {
    L"r14_R14.dwg",
    L"r14_sample_AC1014.dwg",
    L"r2000_807_1.dwg",
    L"r2004_sample_AC1018.dwg",
    L"r2007_sample_AC1021.dwg",
    L"r2010_sample_AC1024.dwg",
    L"r2013_dimtad-dimjust.dwg",
    L"r2018_geoloc.dwg",
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (int status = 0; RunPingerIfAsked(argc, argv, status)) return status;
  if (argc < 3) {
    std::fwprintf(stderr, L"usage: %ls DRAWINGS_DIR RESULT_FILE [COUNT]\n", argv[0]);
    return 2;
  }
  const std::wstring source = argv[1];
  const std::wstring resultFile = argv[2];
  const int count = argc > 3 ? std::max(1, _wtoi(argv[3])) : 1000;

  const std::wstring scratch = StartBench(L"drafthold-scan-bench-");
  // Two folders of the same files (the second of hard links to the first):
  // a scan of one after the other reads every drawing, a scan of the same
  // one again is a rescan.
  const std::wstring folders[2] = {scratch + L"\\a", scratch + L"\\b"};
  CreateDirectoryW(scratch.c_str(), nullptr);
  for (const std::wstring& folder : folders) CreateDirectoryW(folder.c_str(), nullptr);
  unsigned long long bytes = 0;
  for (int i = 0; i < count; ++i) {
    const wchar_t* name = kWithPreview[i % std::size(kWithPreview)];
    wchar_t target[64];
    std::swprintf(target, 64, L"\\drawing%04d.dwg", i);
    const std::wstring from = source + L"\\" + name;
    if (!CopyFileW(from.c_str(), (folders[0] + target).c_str(), FALSE) ||
        !CreateHardLinkW((folders[1] + target).c_str(), (folders[0] + target).c_str(), nullptr)) {
      std::fwprintf(stderr, L"cannot copy %ls\n", from.c_str());
      for (const std::wstring& folder : folders) RemoveFolder(folder);
      RemoveDirectoryW(scratch.c_str());
      return 1;
    }
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (GetFileAttributesExW(from.c_str(), GetFileExInfoStandard, &attributes))
      bytes += attributes.nFileSizeLow;
  }

  // (a): what the scan does for each drawing, without any window.
  std::shared_ptr<DrawingPictureSource> pictures = MakeDrawingPictureSource();
  auto bareLoop = [&](const std::wstring& folder) {
    art::ThumbnailCanvas canvas;
    int painted = 0;
    for (const std::wstring& name : ListFolderFiles(folder + L"\\")) {
      const std::wstring path = folder + L"\\" + name;
      DiskFile file = OpenDiskFile(path, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
      const std::optional<std::string> line =
          file ? ReadFirstLine(file.handle.get(), file.size) : std::nullopt;
      if (line && DrawingVersionOf(*line) && pictures->PaintThumbnail(path, file, canvas)) ++painted;
    }
    return painted;
  };

  BenchPane* pane = nullptr;
  MainWindowOptions options;
  options.paneFactory = [&pane](HWND parent, const ExplorerViewSettings&, ExplorerViewHost host) {
    auto created = std::make_shared<BenchPane>(parent, std::move(host.navigateComplete));
    if (pane == nullptr) pane = created.get();
    return created;
  };
  options.pictures = pictures;
  std::vector<double> bare, hidden, shown, rescan, longestWait;
  int listed = 0, painted = 0;
  {
    MainWindow window(std::move(options));
    if (!window.Create() || pane == nullptr) return 1;
    auto scan = [&](const std::wstring& folder) {
      const auto start = Clock::now();
      pane->Navigate(folder);
      // The report posts the scan; it runs from the loop, as in the program.
      ProcessPendingMessages();
      const double seconds = Seconds(start);
      listed = ListView_GetItemCount(window.ThumbnailList(0));
      return seconds;
    };
    // The first pass warms the file cache; the measured rounds follow it.
    scan(folders[0]);
    for (int round = 0; round < 3; ++round) {
      auto start = Clock::now();
      painted = bareLoop(folders[0]);
      bare.push_back(Seconds(start));
      hidden.push_back(scan(folders[1]));
      ShowWindow(window.Window(), SW_SHOWNOACTIVATE);
      UpdateWindow(window.Window());
      ProcessPendingMessages();
      longestWait.push_back(WithPinger(window.Window(), argv[0], scratch, [&] {
        shown.push_back(scan(folders[0]));
        rescan.push_back(scan(folders[0]));
      }));
      ShowWindow(window.Window(), SW_HIDE);
      ProcessPendingMessages();
    }
  }
  PROCESS_MEMORY_COUNTERS memory = {sizeof memory};
  GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
  for (const std::wstring& folder : folders) RemoveFolder(folder);
  RemoveDirectoryW(scratch.c_str());

  const double a = Median(bare), b = Median(hidden), c = Median(shown), d = Median(rescan);
  const double wait = *std::max_element(longestWait.begin(), longestWait.end());
  char report[2048];
  std::snprintf(report, sizeof report,
                "scan of %d drawings with previews (%.0f MB), %d listed, under Wine; medians of 3 rounds\n"
                "(a) bare read + decode + scale loop: %.2f s = %.0f drawings per second (%d pictures)\n"
                "(b) scan, window hidden:             %.2f s = %.0f drawings per second\n"
                "(c) scan, window shown:              %.2f s = %.0f drawings per second\n"
                "(d) rescan of the unchanged folder:  %.2f s = %.0f drawings per second\n"
                "ratios: c/b %.2f (target <= 1.2), b/a %.2f (target <= 1.5), d/c %.2f (target <= 0.25)\n"
                "longest wait for an answer to a message sent every 10 ms during (c) and (d): %.0f ms\n"
                "peak memory (working set) of the program: %.1f MB\n",
                count, bytes / 1048576.0, listed, a, count / a, painted, b, count / b, c, count / c, d,
                count / d, c / b, b / a, d / c, wait, memory.PeakWorkingSetSize / 1048576.0);
  PrintReport(report, resultFile);
  OleUninitialize();
  return listed == count ? 0 : 1;
}
