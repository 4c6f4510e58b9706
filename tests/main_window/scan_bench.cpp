// Benchmark (not a test): the scan of one folder of 1,000 real drawings with
// previews, under the real main window, hidden. Reports drawings per second
// and the process's peak memory, on standard output and into the file named
// by the second argument.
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

#include "explorer_pane/explorer_view.h"
#include "main_window/main_window.h"

namespace {

using namespace drafthold;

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

class BenchPane final : public ExplorerView {
 public:
  BenchPane(HWND parent, NavigateCompleteHandler handler)
      : window_(
            CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr)),
        handler_(std::move(handler)) {}
  void Navigate(const std::wstring& folder) {
    if (handler_) handler_(L"bench", folder);
  }
  HWND Window() const override { return window_; }
  void Refresh() override {}
  void CancelSplit() override {}
  HICON SmallIcon() const override { return nullptr; }
  HICON LargeIcon() const override { return nullptr; }
  float ShellVersion() const override { return 6.0f; }
  std::uint32_t View() const override { return kViewList; }
  void SetView(std::uint32_t) override {}

 private:
  HWND window_;
  NavigateCompleteHandler handler_;
};

void RemoveFolder(const std::wstring& folder) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        DeleteFileW((folder + L"\\" + data.cFileName).c_str());
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  RemoveDirectoryW(folder.c_str());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fwprintf(stderr, L"usage: %ls DRAWINGS_DIR RESULT_FILE [COUNT]\n", argv[0]);
    return 2;
  }
  const std::wstring source = argv[1];
  const std::wstring resultFile = argv[2];
  const int count = argc > 3 ? std::max(1, _wtoi(argv[3])) : 1000;

  OleInitialize(nullptr);
  INITCOMMONCONTROLSEX controls = {sizeof controls,
                                   ICC_WIN95_CLASSES | ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);

  wchar_t temp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, temp);
  const std::wstring folder =
      std::wstring(temp) + L"drafthold-scan-bench-" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(folder.c_str(), nullptr);
  unsigned long long bytes = 0;
  for (int i = 0; i < count; ++i) {
    const wchar_t* name = kWithPreview[i % std::size(kWithPreview)];
    wchar_t target[64];
    std::swprintf(target, 64, L"drawing%04d.dwg", i);
    const std::wstring from = source + L"\\" + name;
    if (!CopyFileW(from.c_str(), (folder + L"\\" + target).c_str(), FALSE)) {
      std::fwprintf(stderr, L"cannot copy %ls\n", from.c_str());
      RemoveFolder(folder);
      return 1;
    }
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (GetFileAttributesExW(from.c_str(), GetFileExInfoStandard, &attributes))
      bytes += attributes.nFileSizeLow;
  }

  BenchPane* pane = nullptr;
  MainWindowOptions options;
  options.paneFactory = [&pane](HWND parent, const ExplorerViewSettings&, ExplorerViewHost host) {
    auto created = std::make_shared<BenchPane>(parent, std::move(host.navigateComplete));
    if (pane == nullptr) pane = created.get();
    return created;
  };
  std::vector<double> seconds;
  int listed = 0;
  {
    MainWindow window(std::move(options));
    if (!window.Create() || pane == nullptr) return 1;
    // The first pass warms the file cache; the timed passes follow it.
    for (int pass = 0; pass < 4; ++pass) {
      const auto start = std::chrono::steady_clock::now();
      pane->Navigate(folder);
      const auto end = std::chrono::steady_clock::now();
      if (pass > 0) seconds.push_back(std::chrono::duration<double>(end - start).count());
      listed = ListView_GetItemCount(window.ThumbnailList(0));
    }
  }
  PROCESS_MEMORY_COUNTERS memory = {sizeof memory};
  GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
  RemoveFolder(folder);

  std::sort(seconds.begin(), seconds.end());
  const double median = seconds[seconds.size() / 2];
  char report[1024];
  std::snprintf(
      report, sizeof report,
      "scan of %d drawings with previews (%.0f MB), %d listed, under Wine\n"
      "median of %zu warm passes: %.2f s = %.0f drawings per second (fastest %.2f s, slowest %.2f s)\n"
      "peak memory (working set) of the program: %.1f MB\n",
      count, bytes / 1048576.0, listed, seconds.size(), median, count / median, seconds.front(),
      seconds.back(), memory.PeakWorkingSetSize / 1048576.0);
  std::fputs(report, stdout);
  if (FILE* out = _wfopen(resultFile.c_str(), L"w")) {
    std::fputs(report, out);
    std::fclose(out);
  }
  OleUninitialize();
  return listed == count ? 0 : 1;
}
