// Benchmark (not a test): the scan of a folder of drawings on a local disk
// and of the same drawings behind a slow file server (scripts/bench-server
// mounts one that waits on every open, read and listing), with the real main
// window shown and a thumbnail cache in a fresh folder per location:
//   (1) the first scan, the cache empty,
//   (2) the scan of the unchanged folder after the view left it and came back,
//   (3) the scan after the program was closed and started again,
// each timed from the pane's navigation report until the view's status line
// reads the count; then the first scan without the cache, on reader threads
// and (slow folder) read serially, and
//   (4) a large local folder shown in all three views, as at start, in a
// process of its own so that its peak working set is its own.
// A second process (this program, --ping) sends the window a message every
// 10 ms and reports the longest wait for an answer.
//
//   main_window_server_bench.exe --count N --local DIR [--slow DIR --delay MS]
//       [--many DIR --many-count N] [--serial] --out RESULT_FILE
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>
#include <psapi.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "bench_support.h"
#include "main_window/main_window.h"
#include "main_window/view_rules.h"
#include "shell_support/message_loop.h"
#include "thumbnail_cache/thumbnail_cache.h"

namespace {

using namespace drafthold;
using namespace drafthold::bench;

// A pass that has not ended by then is reported as not finished.
constexpr double kPassLimitSeconds = 300;

// The program as the user starts it: the window shown, its three panes ours.
struct Program {
  std::array<BenchPane*, MainWindow::kViewCount> panes{};
  std::shared_ptr<ThumbnailCache> cache;
  std::unique_ptr<MainWindow> window;
};

std::unique_ptr<Program> Start(std::shared_ptr<ThumbnailCache> cache, int readerThreads) {
  auto program = std::make_unique<Program>();
  program->cache = cache;
  MainWindowOptions options;
  options.paneFactory = [panes = &program->panes, made = 0](HWND parent, const ExplorerViewSettings&,
                                                            ExplorerViewHost host) mutable {
    auto pane = std::make_shared<BenchPane>(parent, std::move(host.navigateComplete));
    if (made < MainWindow::kViewCount) (*panes)[made++] = pane.get();
    return std::shared_ptr<ExplorerView>(pane);
  };
  options.cache = std::move(cache);
  options.readerThreads = readerThreads;
  program->window = std::make_unique<MainWindow>(std::move(options));
  if (!program->window->Create() || program->panes[MainWindow::kViewCount - 1] == nullptr) return nullptr;
  ShowWindow(program->window->Window(), SW_SHOWNOACTIVATE);
  UpdateWindow(program->window->Window());
  ProcessPendingMessages();
  return program;
}

// Closes the window first, then the cache, as the program ends.
void Stop(std::unique_ptr<Program>& program) {
  if (!program) return;
  program->window.reset();
  program->cache.reset();
  program.reset();
}

std::wstring StatusOf(const MainWindow& window, int view) {
  wchar_t text[256] = L"";
  GetWindowTextW(window.StatusLabel(view), text, 256);
  return text;
}

// Reports a navigation of `views`' panes to `folder` and processes messages
// until each of those views lists `count` drawings; the seconds that took,
// or none past the limit.
std::optional<double> Show(Program& program, std::initializer_list<int> views, const std::wstring& folder,
                           int count) {
  MainWindow& window = *program.window;
  const std::wstring expected = StatusText(count, 0);
  // The label still shows the last scan's count until the new scan clears it.
  for (int v : views) SetWindowTextW(window.StatusLabel(v), L"-");
  const auto start = Clock::now();
  for (int v : views) program.panes[v]->Navigate(folder);
  for (;;) {
    ProcessPendingMessages();
    bool done = true;
    for (int v : views)
      done = done && window.FolderPath(v) == folder + L"\\" && StatusOf(window, v) == expected;
    if (done) return Seconds(start);
    if (Seconds(start) > kPassLimitSeconds) {
      std::fwprintf(stderr, L"%ls: not listed after %.0f s; view 0 shows \"%ls\"\n", folder.c_str(),
                    kPassLimitSeconds, StatusOf(window, 0).c_str());
      return std::nullopt;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

struct Location {
  std::optional<double> first, back, restart;
  double longestWait = -1;
  CacheStats afterFirst, afterBack, afterRestart;
};

// Passes (1) to (3) on one folder, with a cache in `cacheFolder`.
Location Measure(const std::wstring& folder, int count, const std::wstring& empty,
                 const std::wstring& cacheFolder, const std::wstring& self, const std::wstring& scratch) {
  Location result;
  std::unique_ptr<Program> program =
      Start(ThumbnailCache::Open(cacheFolder, ProgramCacheLimits()), MainWindowOptions{}.readerThreads);
  if (!program) return result;
  // The waits of the passes alone: the cache's figures are taken between
  // them, on the window's thread, and wait for its writer.
  auto timed = [&](auto pass) {
    result.longestWait =
        std::max(result.longestWait, WithPinger(program->window->Window(), self, scratch, pass));
  };
  timed([&] { result.first = Show(*program, {0}, folder, count); });
  result.afterFirst = program->cache->Stats();
  timed([&] {
    Show(*program, {0}, empty, 0);
    result.back = Show(*program, {0}, folder, count);
  });
  result.afterBack = program->cache->Stats();
  Stop(program);
  program = Start(ThumbnailCache::Open(cacheFolder, ProgramCacheLimits()), MainWindowOptions{}.readerThreads);
  if (!program) return result;
  timed([&] { result.restart = Show(*program, {0}, folder, count); });
  result.afterRestart = program->cache->Stats();
  Stop(program);
  return result;
}

// Paths come from the shell script as Z:/...; the scan takes only Windows
// paths, so the slashes are turned round.
std::wstring Argument(int argc, wchar_t** argv, const wchar_t* name) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::wstring(argv[i]) != name) continue;
    std::wstring value = argv[i + 1];
    std::replace(value.begin(), value.end(), L'/', L'\\');
    return value;
  }
  return {};
}

bool Flag(int argc, wchar_t** argv, const wchar_t* name) {
  for (int i = 1; i < argc; ++i) {
    if (std::wstring(argv[i]) == name) return true;
  }
  return false;
}

double PeakWorkingSetMb() {
  PROCESS_MEMORY_COUNTERS memory = {sizeof memory};
  GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
  return memory.PeakWorkingSetSize / 1048576.0;
}

// (4), in the process started with --many-child DIR COUNT OUT: writes the
// seconds until all three views list the folder, the longest wait and the
// peak working set to OUT.
int ManyChild(const std::wstring& folder, int count, const std::wstring& out, const std::wstring& self,
              const std::wstring& scratch) {
  const std::wstring cacheFolder = scratch + L"\\cache-many";
  std::unique_ptr<Program> program =
      Start(ThumbnailCache::Open(cacheFolder, ProgramCacheLimits()), MainWindowOptions{}.readerThreads);
  if (!program) return 1;
  std::optional<double> seconds;
  const double wait = WithPinger(program->window->Window(), self, scratch, [&] {
    seconds = Show(*program, {0, 1, 2}, folder, count);
  });
  Stop(program);
  FILE* file = _wfopen(out.c_str(), L"w");
  if (file == nullptr) return 1;
  std::fprintf(file, "%.3f %.1f %.1f\n", seconds.value_or(-1), wait, PeakWorkingSetMb());
  std::fclose(file);
  return seconds ? 0 : 1;
}

bool RunChild(const std::wstring& self, const std::wstring& folder, int count, const std::wstring& out) {
  std::wstring command =
      L"\"" + self + L"\" --many-child \"" + folder + L"\" " + std::to_wstring(count) + L" \"" + out + L"\"";
  STARTUPINFOW startup = {sizeof startup};
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return false;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code == 0;
}

double FolderMegabytes(const std::wstring& folder) {
  unsigned long long bytes = 0;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    bytes += (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return bytes / 1048576.0;
}

std::string Figure(const std::optional<double>& seconds) {
  char text[32];
  if (seconds)
    std::snprintf(text, sizeof text, "%8.2f s", *seconds);
  else
    std::snprintf(text, sizeof text, "%10s", "not done");
  return text;
}

std::string Hits(const CacheStats& before, const CacheStats& after) {
  char text[128];
  std::snprintf(text, sizeof text, "%llu memory, %llu disk, %llu missed (%llu of them busy)",
                static_cast<unsigned long long>(after.memoryHits - before.memoryHits),
                static_cast<unsigned long long>(after.diskHits - before.diskHits),
                static_cast<unsigned long long>(after.misses - before.misses),
                static_cast<unsigned long long>(after.diskBusy - before.diskBusy));
  return text;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (int status = 0; RunPingerIfAsked(argc, argv, status)) return status;
  const std::wstring scratch = StartBench(L"drafthold-server-bench-");
  CreateDirectoryW(scratch.c_str(), nullptr);
  const std::wstring self = argv[0];
  auto cleanUp = [&] {
    for (const wchar_t* name : {L"\\cache-local", L"\\cache-slow", L"\\cache-many", L"\\empty"})
      RemoveFolder(scratch + name);
    RemoveDirectoryW(scratch.c_str());
    OleUninitialize();
  };

  if (argc == 5 && std::wstring(argv[1]) == L"--many-child") {
    const int status =
        ManyChild(Argument(argc, argv, L"--many-child"), _wtoi(argv[3]), argv[4], self, scratch);
    cleanUp();
    return status;
  }

  const int count = _wtoi(Argument(argc, argv, L"--count").c_str());
  const std::wstring local = Argument(argc, argv, L"--local"), slow = Argument(argc, argv, L"--slow");
  const std::wstring many = Argument(argc, argv, L"--many"), resultFile = Argument(argc, argv, L"--out");
  const std::wstring delay = Argument(argc, argv, L"--delay");
  const int manyCount = _wtoi(Argument(argc, argv, L"--many-count").c_str());
  if (count <= 0 || local.empty() || resultFile.empty()) {
    std::fwprintf(stderr,
                  L"usage: %ls --count N --local DIR [--slow DIR --delay MS] [--many DIR --many-count N] "
                  L"[--serial] --out RESULT_FILE\n",
                  argv[0]);
    cleanUp();
    return 2;
  }
  const std::wstring empty = scratch + L"\\empty";
  CreateDirectoryW(empty.c_str(), nullptr);

  const Location onDisk = Measure(local, count, empty, scratch + L"\\cache-local", self, scratch);
  // The local folder is measured first, in a fresh process: its peak is that
  // of (1) to (3) alone, the two programs one after the other.
  const double localPeak = PeakWorkingSetMb();
  std::optional<Location> onServer;
  if (!slow.empty()) onServer = Measure(slow, count, empty, scratch + L"\\cache-slow", self, scratch);
  // Without the cache, to tell what it costs from what the reading costs.
  auto uncached = [&](const std::wstring& folder, int readerThreads) {
    std::optional<double> seconds;
    if (std::unique_ptr<Program> program = Start(nullptr, readerThreads)) {
      seconds = Show(*program, {0}, folder, count);
      Stop(program);
    }
    return seconds;
  };
  std::optional<double> uncachedLocal, uncachedSlow, serial;
  if (onServer && Flag(argc, argv, L"--serial")) {
    uncachedLocal = uncached(local, MainWindowOptions::kDefaultReaderThreads);
    uncachedSlow = uncached(slow, MainWindowOptions::kDefaultReaderThreads);
    serial = uncached(slow, 0);
  }
  const double peak = PeakWorkingSetMb();
  std::optional<double> manySeconds;
  double manyWait = -1, manyPeak = 0;
  if (!many.empty() && manyCount > 0) {
    const std::wstring out = scratch + L"\\many.txt";
    if (RunChild(self, many, manyCount, out)) {
      if (FILE* file = _wfopen(out.c_str(), L"r")) {
        double seconds = -1;
        if (std::fscanf(file, "%lf %lf %lf", &seconds, &manyWait, &manyPeak) == 3 && seconds >= 0)
          manySeconds = seconds;
        std::fclose(file);
      }
    }
    DeleteFileW(out.c_str());
  }
  cleanUp();

  std::string report;
  char line[512];
  auto add = [&](const char* format, auto... values) {
    std::snprintf(line, sizeof line, format, values...);
    report += line;
  };
  const std::string delayText = delay.empty() ? std::string("?") : std::string(delay.begin(), delay.end());
  add("scan of %d drawings with previews (%.0f MB) under Wine, window shown, %d reader threads,\n"
      "thumbnail cache in a fresh folder per location; slow: every open, read and listing waits %s ms\n\n",
      count, FolderMegabytes(local), MainWindowOptions::kDefaultReaderThreads, delayText.c_str());
  add("%-36s %10s %10s   %s\n", "", "local", "slow", "target (slow)");
  auto row = [&](const char* name, std::optional<double> Location::*pass, const char* target) {
    add("%-36s %10s %10s   %s\n", name, Figure(onDisk.*pass).c_str(),
        onServer ? Figure((*onServer).*pass).c_str() : "skipped", target);
  };
  row("(1) first scan, empty cache", &Location::first, "<= 4 s");
  row("(2) back in the unchanged folder", &Location::back, "<= 0.5 s");
  row("(3) after the program started again", &Location::restart, "<= 1 s");
  add("%-36s %7.0f ms %7.0f ms\n", "longest wait for an answer", onDisk.longestWait,
      onServer ? onServer->longestWait : -1.0);
  auto hits = [&](const char* name, const Location& at) {
    add("cache lookups, %s:\n  (1) %s\n  (2) %s\n  (3) %s\n", name, Hits({}, at.afterFirst).c_str(),
        Hits(at.afterFirst, at.afterBack).c_str(), Hits({}, at.afterRestart).c_str());
  };
  hits("local", onDisk);
  if (onServer) hits("slow", *onServer);
  if (serial) {
    add("%-36s %10s %10s\n", "(1) without cache, reader threads", Figure(uncachedLocal).c_str(),
        Figure(uncachedSlow).c_str());
    add("%-36s %10s %10s\n", "(1) without cache, read serially", "", Figure(serial).c_str());
  }
  add("peak working set of (1) to (3), local: %.1f MB; of the whole run: %.1f MB\n", localPeak, peak);
  if (!many.empty())
    add("(4) %d drawings shown in all three views (local, fresh cache): %s until all three listed;\n"
        "    longest wait for an answer %.0f ms; peak working set %.1f MB\n",
        manyCount, Figure(manySeconds).c_str(), manyWait, manyPeak);
  PrintReport(report, resultFile);
  const bool finished = onDisk.first && onDisk.back && onDisk.restart &&
                        (!onServer || (onServer->first && onServer->back && onServer->restart)) &&
                        (many.empty() || manySeconds);
  return finished ? 0 : 1;
}
