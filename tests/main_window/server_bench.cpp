// Benchmark (not a test): the scan of a folder of drawings on a local disk
// and of the same drawings behind a slow file server (scripts/bench-server
// mounts one that waits on every open, read, write and listing), with the
// real main window shown and a thumbnail cache in a fresh folder per
// location:
//   (1) the first scan, the cache empty,
//   (2) the scan of the unchanged folder after the view left it and came back,
//   (3) the scan after the program was closed and started again,
// each timed from the pane's navigation report until the view's status line
// reads the count; after (3), F5 pressed on the unchanged folder a few times
// (the window's thread's processor time per rescan, the fewest items the list
// held, its inserts and deletes), and a drawing copied into the folder until
// its thumbnail shows, then deleted until it is gone. Then the floor: a bare
// program (no window) whose eight threads open and read every drawing of the
// folder whole, against which (1) is a ratio; the first scan without the
// cache, on reader threads and (slow folder) read serially; and, each in a
// process of its own so that its peak working set is its own,
//   (4) a large local folder shown in all three views, as at start, and
//   (5) a large folder behind the server in one view, with F5 in each.
// A second process (this program, --ping) sends the window a message every
// 10 ms and reports the longest wait for an answer.
//
//   main_window_server_bench.exe --count N --local DIR --drawing FILE
//       [--slow DIR --delay MS] [--many DIR --many-count N]
//       [--slow-many DIR --slow-many-count N] [--serial] --out RESULT_FILE
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>
#include <psapi.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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
// A rescan, or a drawing copied in, that has not shown by then.
constexpr double kChangeLimitSeconds = 60;
// F5 presses per folder: the thread's processor time comes in clock ticks
// of 10 ms, so one rescan of a few milliseconds would read as 0 or 10.
constexpr int kRescanRounds = 10;
constexpr int kLargeRescanRounds = 3;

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
std::optional<double> Show(Program& program, const std::vector<int>& views, const std::wstring& folder,
                           int count) {
  MainWindow& window = *program.window;
  const std::wstring expected = StatusText(count, 0);
  // The label still shows the last scan's count until the new scan clears it.
  for (int v : views) SetWindowTextW(window.StatusLabel(v), L"-");
  const auto start = Clock::now();
  for (int v : views) program.panes[v]->Navigate(folder);
  const bool listed = PumpUntil(
      [&] {
        return std::all_of(views.begin(), views.end(), [&](int v) {
          return window.FolderPath(v) == folder + L"\\" && StatusOf(window, v) == expected;
        });
      },
      kPassLimitSeconds);
  if (listed) return Seconds(start);
  std::fwprintf(stderr, L"%ls: not listed after %.0f s; view 0 shows \"%ls\"\n", folder.c_str(),
                kPassLimitSeconds, StatusOf(window, 0).c_str());
  return std::nullopt;
}

// F5 pressed on a shown folder that has not changed, round after round.
struct Rescans {
  int rounds = 0;  // that ended
  // The window's thread's processor time, user and kernel, in all rounds
  // together and the most of one; from the key until the thread is idle
  // again after the status line was set (the list painted).
  double processorMs = 0, mostProcessorMs = 0;
  // From the key until the status line was set again.
  double seconds = 0, mostSeconds = 0;
  int listed = 0, fewest = -1;  // the list's items before, the fewest it held
  int inserted = 0, deleted = 0;
  int imagesReplaced = 0;  // rounds after which the view had another image list
  double longestWait = -1;

  void Write(FILE* file) const {
    std::fprintf(file, " %d %.3f %.3f %.5f %.5f %d %d %d %d %d %.1f", rounds, processorMs, mostProcessorMs,
                 seconds, mostSeconds, listed, fewest, inserted, deleted, imagesReplaced, longestWait);
  }
  bool Read(FILE* file) {
    return std::fscanf(file, "%d %lf %lf %lf %lf %d %d %d %d %d %lf", &rounds, &processorMs, &mostProcessorMs,
                       &seconds, &mostSeconds, &listed, &fewest, &inserted, &deleted, &imagesReplaced,
                       &longestWait) == 11;
  }
};

// Presses F5 in view 0 (the shown one) `rounds` times, each once the last
// rescan has ended, as the user does: the key goes to the list, where the
// window's key preview takes it.
Rescans PressF5(Program& program, int count, int rounds, const std::wstring& self,
                const std::wstring& scratch) {
  MainWindow& window = *program.window;
  HWND list = window.ThumbnailList(0);
  Rescans result;
  result.listed = ListView_GetItemCount(list);
  ListWatch watch(list, window.StatusLabel(0));
  const std::wstring expected = StatusText(count, 0);
  result.longestWait = WithPinger(window.Window(), self, scratch, [&] {
    for (int round = 0; round < rounds; ++round) {
      watch.Await(expected);
      HIMAGELIST images = window.ImageList(0);
      const double processor = ThreadProcessorMs();
      const auto start = Clock::now();
      PostMessageW(list, WM_KEYDOWN, VK_F5, 0);
      // The rescan runs inside a message this loop dispatches: once the
      // status line has been set and the queue is empty again, it has ended
      // and what it changed has been painted.
      if (!PumpUntil([&] { return watch.Reached().has_value(); }, kChangeLimitSeconds)) {
        std::fwprintf(stderr, L"F5: the status line did not read the count again; it shows \"%ls\"\n",
                      StatusOf(window, 0).c_str());
        return;
      }
      const double used = ThreadProcessorMs() - processor;
      if (window.ImageList(0) != images) ++result.imagesReplaced;
      const double seconds = SecondsBetween(start, *watch.Reached());
      result.processorMs += used;
      result.mostProcessorMs = std::max(result.mostProcessorMs, used);
      result.seconds += seconds;
      result.mostSeconds = std::max(result.mostSeconds, seconds);
      ++result.rounds;
    }
  });
  result.fewest = watch.Fewest();
  result.inserted = watch.Inserted();
  result.deleted = watch.Deleted();
  return result;
}

// A drawing copied into the shown folder from elsewhere, then deleted again.
struct Arrival {
  bool watched = false;  // the window watched the folder before the copy
  bool listed = false;   // the copy's item was found in the list, with an image
  // From the end of the copy until the status line counts it (its picture
  // in: no drawing without one), and from the deletion until it no longer
  // counts it.
  std::optional<double> shown, gone;
  // The window's thread's processor time over each of the two, from the
  // start of the copy (or the deletion) until the thread is idle after the
  // status line was set.
  double shownProcessorMs = 0, goneProcessorMs = 0;
  // Whether the view's image list was another one after each: the rescan
  // replaced (copied) the store of pictures.
  bool imagesReplaced = false;
  double copySeconds = 0;
  double longestWait = -1;
};

bool ListedWithImage(const MainWindow& window, const std::wstring& path) {
  HWND list = window.ThumbnailList(0);
  const int images = ImageList_GetImageCount(window.ImageList(0));
  for (int i = ListView_GetItemCount(list) - 1; i >= 0; --i) {
    if (window.ItemKey(0, i) != path) continue;
    LVITEMW item = {LVIF_IMAGE, i};
    return ListView_GetItem(list, &item) && item.iImage > 0 && item.iImage < images;
  }
  return false;
}

Arrival CopyIn(Program& program, const std::wstring& folder, int count, const std::wstring& drawing,
               const std::wstring& self, const std::wstring& scratch) {
  MainWindow& window = *program.window;
  Arrival result;
  // The watch starts on a thread of its own as the folder is first listed.
  result.watched = PumpUntil([&] { return window.Watching(0); }, kChangeLimitSeconds);
  if (!result.watched) return result;
  const std::wstring copy = folder + L"\\copied-in.dwg";
  ListWatch watch(window.ThumbnailList(0), window.StatusLabel(0));
  result.longestWait = WithPinger(window.Window(), self, scratch, [&] {
    watch.Await(StatusText(count + 1, 0));
    bool copied = false;
    Clock::time_point began, ended;
    HIMAGELIST images = window.ImageList(0);
    double processor = ThreadProcessorMs();
    PumpWhile(
        [&] {
          began = Clock::now();
          copied = CopyFileW(drawing.c_str(), copy.c_str(), TRUE) != FALSE;
          ended = Clock::now();
        },
        [&] { return !copied || watch.Reached().has_value(); }, kChangeLimitSeconds);
    if (!copied) {
      std::fwprintf(stderr, L"could not copy %ls to %ls (error %lu)\n", drawing.c_str(), copy.c_str(),
                    GetLastError());
      return;
    }
    result.shownProcessorMs = ThreadProcessorMs() - processor;
    result.imagesReplaced = window.ImageList(0) != images;
    result.copySeconds = SecondsBetween(began, ended);
    if (watch.Reached()) result.shown = SecondsBetween(ended, *watch.Reached());
    result.listed = ListedWithImage(window, copy);
    watch.Await(StatusText(count, 0));
    images = window.ImageList(0);
    processor = ThreadProcessorMs();
    Clock::time_point deleted;
    DWORD refused = 0;
    if (PumpWhile(
            [&] {
              if (!DeleteFileW(copy.c_str())) refused = GetLastError();
              deleted = Clock::now();
            },
            [&] { return refused != 0 || watch.Reached().has_value(); }, kChangeLimitSeconds) &&
        refused == 0) {
      result.gone = SecondsBetween(deleted, *watch.Reached());
      result.goneProcessorMs = ThreadProcessorMs() - processor;
      result.imagesReplaced = result.imagesReplaced || window.ImageList(0) != images;
    } else if (refused != 0)
      std::fwprintf(stderr, L"could not delete %ls (error %lu)\n", copy.c_str(), refused);
    else
      std::fwprintf(stderr, L"%ls: deleted, but after %.0f s the status line shows \"%ls\"\n", copy.c_str(),
                    kChangeLimitSeconds, StatusOf(window, 0).c_str());
  });
  // A copy left behind would count in the passes that follow.
  DeleteFileW(copy.c_str());
  return result;
}

struct Location {
  std::optional<double> first, back, restart;
  double longestWait = -1;
  CacheStats afterFirst, afterBack, afterRestart;
  Rescans rescans;
  Arrival arrival;
  double peakMb = 0;  // the process's, after (3)
};

double PeakWorkingSetMb() {
  PROCESS_MEMORY_COUNTERS memory = {sizeof memory};
  GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
  return memory.PeakWorkingSetSize / 1048576.0;
}

// Passes (1) to (3) on one folder, with a cache in `cacheFolder`, then F5
// and a drawing copied in.
Location Measure(const std::wstring& folder, int count, const std::wstring& empty,
                 const std::wstring& drawing, const std::wstring& cacheFolder, const std::wstring& self,
                 const std::wstring& scratch) {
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
  result.peakMb = PeakWorkingSetMb();
  if (result.restart) {
    result.rescans = PressF5(*program, count, kRescanRounds, self, scratch);
    result.arrival = CopyIn(*program, folder, count, drawing, self, scratch);
  }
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

// A large folder shown in a process of its own, and F5 there.
struct Large {
  int count = 0;
  std::optional<double> seconds;  // until every view lists it
  double longestWait = -1, peakMb = 0;
  Rescans rescans;
};

// In the process started with --large-child DIR COUNT VIEWS OUT: shows the
// folder in the first VIEWS views, as at start, then presses F5 in the
// shown one; writes the figures to OUT. The peak working set is taken
// before F5.
int LargeChild(const std::wstring& folder, int count, int views, const std::wstring& out,
               const std::wstring& self, const std::wstring& scratch) {
  const std::wstring cacheFolder = scratch + L"\\cache-large";
  std::unique_ptr<Program> program =
      Start(ThumbnailCache::Open(cacheFolder, ProgramCacheLimits()), MainWindowOptions{}.readerThreads);
  if (!program) return 1;
  std::vector<int> shown;
  for (int v = 0; v < std::clamp(views, 1, MainWindow::kViewCount); ++v) shown.push_back(v);
  std::optional<double> seconds;
  const double wait = WithPinger(program->window->Window(), self, scratch,
                                 [&] { seconds = Show(*program, shown, folder, count); });
  const double peak = PeakWorkingSetMb();
  Rescans rescans;
  if (seconds) rescans = PressF5(*program, count, kLargeRescanRounds, self, scratch);
  Stop(program);
  FILE* file = _wfopen(out.c_str(), L"w");
  if (file == nullptr) return 1;
  std::fprintf(file, "%.3f %.1f %.1f", seconds.value_or(-1), wait, peak);
  rescans.Write(file);
  std::fprintf(file, "\n");
  std::fclose(file);
  return seconds && rescans.rounds == kLargeRescanRounds ? 0 : 1;
}

Large RunLarge(const std::wstring& self, const std::wstring& scratch, const std::wstring& folder, int count,
               int views) {
  Large result;
  result.count = count;
  const std::wstring out = scratch + L"\\large.txt";
  RunChild(self, L"--large-child \"" + folder + L"\" " + std::to_wstring(count) + L" " +
                     std::to_wstring(views) + L" \"" + out + L"\"");
  if (FILE* file = _wfopen(out.c_str(), L"r")) {
    double seconds = -1;
    if (std::fscanf(file, "%lf %lf %lf", &seconds, &result.longestWait, &result.peakMb) == 3 && seconds >= 0)
      result.seconds = seconds;
    if (!result.rescans.Read(file)) result.rescans = {};
    std::fclose(file);
  }
  DeleteFileW(out.c_str());
  return result;
}

// The floor of a first scan: what any program that shows the drawings' own
// pictures must do at least, list the folder and open and read each drawing.
struct Floor {
  std::optional<double> seconds;
  double listingSeconds = 0, megabytes = 0;
  int files = 0;
};

// In the process started with --floor-child DIR OUT, a bare program with no
// window: lists the folder, then reads every drawing in it whole on as many
// threads as the window has readers, each taking the next drawing; writes
// the figures to OUT.
int FloorChild(const std::wstring& folder, const std::wstring& out) {
  const auto start = Clock::now();
  std::vector<std::wstring> paths;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                 nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return 1;
  do {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && DrawingKindOf(data.cFileName))
      paths.push_back(folder + L"\\" + data.cFileName);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  const double listed = Seconds(start);
  std::atomic<size_t> next{0};
  std::atomic<unsigned long long> bytes{0};
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < MainWindowOptions::kDefaultReaderThreads; ++t) {
    threads.emplace_back([&] {
      std::vector<char> buffer(1 << 20);
      for (size_t n = next++; n < paths.size(); n = next++) {
        HANDLE file = CreateFileW(paths[n].c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
          ++failed;
          continue;
        }
        DWORD got = 0;
        while (ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0)
          bytes += got;
        CloseHandle(file);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  const double seconds = Seconds(start);
  FILE* file = _wfopen(out.c_str(), L"w");
  if (file == nullptr) return 1;
  std::fprintf(file, "%.3f %.3f %d %.1f\n", seconds, listed, static_cast<int>(paths.size()) - failed.load(),
               bytes.load() / 1048576.0);
  std::fclose(file);
  return failed == 0 ? 0 : 1;
}

Floor RunFloor(const std::wstring& self, const std::wstring& scratch, const std::wstring& folder) {
  Floor result;
  const std::wstring out = scratch + L"\\floor.txt";
  if (RunChild(self, L"--floor-child \"" + folder + L"\" \"" + out + L"\"")) {
    if (FILE* file = _wfopen(out.c_str(), L"r")) {
      double seconds = -1;
      if (std::fscanf(file, "%lf %lf %d %lf", &seconds, &result.listingSeconds, &result.files,
                      &result.megabytes) == 4)
        result.seconds = seconds;
      std::fclose(file);
    }
  }
  DeleteFileW(out.c_str());
  return result;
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

std::string Ratio(const std::optional<double>& seconds, const Floor& floor) {
  char text[32];
  if (seconds && floor.seconds && *floor.seconds > 0)
    std::snprintf(text, sizeof text, "%10.2f", *seconds / *floor.seconds);
  else
    std::snprintf(text, sizeof text, "%10s", "-");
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

// The figures of a set of rescans, each in a column of ten characters.
struct RescanTexts {
  std::string processor, most, seconds, items, changes, replaced, wait;
};

RescanTexts TextsOf(const Rescans& rescans) {
  RescanTexts texts;
  char text[64];
  if (rescans.rounds == 0) {
    std::snprintf(text, sizeof text, "%10s", "not done");
    texts.processor = texts.most = texts.seconds = texts.items = texts.changes = texts.replaced = texts.wait =
        text;
    return texts;
  }
  std::snprintf(text, sizeof text, "%7.0f ms", rescans.processorMs / rescans.rounds);
  texts.processor = text;
  std::snprintf(text, sizeof text, "%7.0f ms", rescans.mostProcessorMs);
  texts.most = text;
  std::snprintf(text, sizeof text, "%7.0f ms", rescans.seconds / rescans.rounds * 1000);
  texts.seconds = text;
  std::snprintf(text, sizeof text, "%10s",
                (std::to_string(rescans.fewest) + "/" + std::to_string(rescans.listed)).c_str());
  texts.items = text;
  std::snprintf(text, sizeof text, "%10s",
                (std::to_string(rescans.inserted) + ", " + std::to_string(rescans.deleted)).c_str());
  texts.changes = text;
  std::snprintf(text, sizeof text, "%10d", rescans.imagesReplaced);
  texts.replaced = text;
  std::snprintf(text, sizeof text, "%7.0f ms", rescans.longestWait);
  texts.wait = text;
  return texts;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (int status = 0; RunPingerIfAsked(argc, argv, status)) return status;
  // The floor's process stays bare: no OLE, no window.
  if (argc == 4 && std::wstring(argv[1]) == L"--floor-child")
    return FloorChild(Argument(argc, argv, L"--floor-child"), argv[3]);
  const std::wstring scratch = StartBench(L"drafthold-server-bench-");
  CreateDirectoryW(scratch.c_str(), nullptr);
  const std::wstring self = argv[0];
  auto cleanUp = [&] {
    for (const wchar_t* name : {L"\\cache-local", L"\\cache-slow", L"\\cache-large", L"\\empty"})
      RemoveFolder(scratch + name);
    RemoveDirectoryW(scratch.c_str());
    OleUninitialize();
  };

  if (argc == 6 && std::wstring(argv[1]) == L"--large-child") {
    const int status = LargeChild(Argument(argc, argv, L"--large-child"), _wtoi(argv[3]), _wtoi(argv[4]),
                                  argv[5], self, scratch);
    cleanUp();
    return status;
  }

  const int count = _wtoi(Argument(argc, argv, L"--count").c_str());
  const std::wstring local = Argument(argc, argv, L"--local"), slow = Argument(argc, argv, L"--slow");
  const std::wstring drawing = Argument(argc, argv, L"--drawing");
  const std::wstring many = Argument(argc, argv, L"--many"), resultFile = Argument(argc, argv, L"--out");
  const std::wstring slowMany = Argument(argc, argv, L"--slow-many");
  const std::wstring delay = Argument(argc, argv, L"--delay");
  const int manyCount = _wtoi(Argument(argc, argv, L"--many-count").c_str());
  const int slowManyCount = _wtoi(Argument(argc, argv, L"--slow-many-count").c_str());
  if (count <= 0 || local.empty() || drawing.empty() || resultFile.empty()) {
    std::fwprintf(stderr,
                  L"usage: %ls --count N --local DIR --drawing FILE [--slow DIR --delay MS] "
                  L"[--many DIR --many-count N] [--slow-many DIR --slow-many-count N] [--serial] "
                  L"--out RESULT_FILE\n",
                  argv[0]);
    cleanUp();
    return 2;
  }
  const std::wstring empty = scratch + L"\\empty";
  CreateDirectoryW(empty.c_str(), nullptr);

  // The local folder is measured first, in a fresh process: its peak after
  // (3) is that of (1) to (3) alone, the two programs one after the other;
  // after F5 and the copy, of the local passes.
  const Location onDisk = Measure(local, count, empty, drawing, scratch + L"\\cache-local", self, scratch);
  const double localPeak = PeakWorkingSetMb();
  // Each floor just before the first scan it is set against, so that both
  // meet the machine's load of the same moment.
  const Floor floorLocal = RunFloor(self, scratch, local);
  std::optional<Floor> floorSlow;
  std::optional<Location> onServer;
  if (!slow.empty()) {
    floorSlow = RunFloor(self, scratch, slow);
    onServer = Measure(slow, count, empty, drawing, scratch + L"\\cache-slow", self, scratch);
  }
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
  std::optional<Large> manyLocal, manySlow;
  if (!many.empty() && manyCount > 0)
    manyLocal = RunLarge(self, scratch, many, manyCount, MainWindow::kViewCount);
  if (!slowMany.empty() && slowManyCount > 0) manySlow = RunLarge(self, scratch, slowMany, slowManyCount, 1);
  cleanUp();

  std::string report;
  char line[512];
  auto add = [&](const char* format, auto... values) {
    std::snprintf(line, sizeof line, format, values...);
    report += line;
  };
  const std::string delayText = delay.empty() ? std::string("?") : std::string(delay.begin(), delay.end());
  add("scan of %d drawings with previews (%.0f MB) under Wine, window shown, %d reader threads,\n"
      "thumbnail cache in a fresh folder per location; slow: every open, read, write and listing waits %s "
      "ms\n\n",
      count, FolderMegabytes(local), MainWindowOptions::kDefaultReaderThreads, delayText.c_str());
  add("%-44s %10s %10s   %s\n", "", "local", "slow", "target");
  auto texts = [&](const std::string& name, const std::string& atDisk, const std::string& atServer,
                   const char* target) {
    add("%-44s %10s %10s   %s\n", name.c_str(), atDisk.c_str(), onServer ? atServer.c_str() : "skipped",
        target);
  };
  auto row = [&](const char* name, std::optional<double> Location::*pass, const char* target) {
    texts(name, Figure(onDisk.*pass), onServer ? Figure((*onServer).*pass) : "", target);
  };
  auto milliseconds = [](double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%7.0f ms", value);
    return std::string(text);
  };
  row("(1) first scan, empty cache", &Location::first, "<= 4 s (slow)");
  row("(2) back in the unchanged folder", &Location::back, "<= 0.5 s (slow)");
  row("(3) after the program started again", &Location::restart, "<= 1 s (slow)");
  texts("longest wait for an answer in (1) to (3)", milliseconds(onDisk.longestWait),
        milliseconds(onServer ? onServer->longestWait : -1.0), "50 ms");
  texts("floor: 8 threads of a bare program reading", Figure(floorLocal.seconds),
        floorSlow ? Figure(floorSlow->seconds) : "", "");
  add("  every drawing whole (%d drawings, %.0f MB; listing %.2f s local, %.2f s slow)\n", floorLocal.files,
      floorLocal.megabytes, floorLocal.listingSeconds, floorSlow ? floorSlow->listingSeconds : -1.0);
  texts("(1) as a ratio to the floor", Ratio(onDisk.first, floorLocal),
        floorSlow && onServer ? Ratio(onServer->first, *floorSlow) : "", "<= 1.25 (slow)");
  const RescanTexts f5Disk = TextsOf(onDisk.rescans);
  const RescanTexts f5Server = onServer ? TextsOf(onServer->rescans) : RescanTexts{};
  // The rows of F5's rescans, in either table.
  const auto rescanRows = [](const auto& row, const RescanTexts& a, const RescanTexts& b,
                             const char* target) {
    row("  window's thread, processor time per rescan", a.processor, b.processor, target);
    row("  the most of one rescan", a.most, b.most, "");
    row("  from F5 to the status line, per rescan", a.seconds, b.seconds, "");
    row("  fewest items in the list, of those before", a.items, b.items, "never empty");
    row("  items inserted, deleted", a.changes, b.changes, "0, 0");
    row("  rescans that replaced the image list", a.replaced, b.replaced, "0");
    row("  longest wait for an answer", a.wait, b.wait, "");
  };
  add("F5 on the unchanged folder, %d times:\n", kRescanRounds);
  rescanRows(texts, f5Disk, f5Server, "<= 100 ms");
  auto arrival = [&](const std::optional<double> Arrival::*figure, const Arrival& at) {
    if (!at.watched) return std::string("unwatched");
    return Figure(at.*figure);
  };
  add("a drawing copied into the shown folder:\n");
  texts("  from the copy's end to its thumbnail", arrival(&Arrival::shown, onDisk.arrival),
        onServer ? arrival(&Arrival::shown, onServer->arrival) : "", "<= 1 s (local)");
  texts("  from its deletion to its item gone", arrival(&Arrival::gone, onDisk.arrival),
        onServer ? arrival(&Arrival::gone, onServer->arrival) : "", "");
  auto processor = [&](double Arrival::*figure, const Arrival& at) {
    return at.watched ? milliseconds(at.*figure) : std::string("-");
  };
  texts("  window's thread, processor time (copy)", processor(&Arrival::shownProcessorMs, onDisk.arrival),
        onServer ? processor(&Arrival::shownProcessorMs, onServer->arrival) : "", "");
  texts("  window's thread, processor time (delete)", processor(&Arrival::goneProcessorMs, onDisk.arrival),
        onServer ? processor(&Arrival::goneProcessorMs, onServer->arrival) : "", "");
  texts("  the view's image list replaced", onDisk.arrival.imagesReplaced ? "yes" : "no",
        onServer && onServer->arrival.imagesReplaced ? "yes" : "no", "");
  texts("  the copy itself", Figure(onDisk.arrival.copySeconds),
        Figure(onServer ? onServer->arrival.copySeconds : 0.0), "");
  texts("  its item in the list, with its image", onDisk.arrival.listed ? "yes" : "no",
        onServer && onServer->arrival.listed ? "yes" : "no", "");
  texts("  longest wait for an answer", milliseconds(onDisk.arrival.longestWait),
        milliseconds(onServer ? onServer->arrival.longestWait : -1.0), "");
  auto hits = [&](const char* name, const Location& at) {
    add("cache lookups, %s:\n  (1) %s\n  (2) %s\n  (3) %s\n", name, Hits({}, at.afterFirst).c_str(),
        Hits(at.afterFirst, at.afterBack).c_str(), Hits({}, at.afterRestart).c_str());
  };
  hits("local", onDisk);
  if (onServer) hits("slow", *onServer);
  if (serial) {
    texts("(1) without cache, reader threads", Figure(uncachedLocal), Figure(uncachedSlow), "");
    texts("(1) without cache, read serially", "", Figure(serial), "");
  }
  add("peak working set of (1) to (3), local: %.1f MB; with F5 and the copy: %.1f MB; of the whole run: %.1f "
      "MB\n",
      onDisk.peakMb, localPeak, peak);
  if (manyLocal || manySlow) {
    const Large none;
    const Large& largeLocal = manyLocal ? *manyLocal : none;
    const Large& largeSlow = manySlow ? *manySlow : none;
    auto both = [&](const std::string& name, const std::string& atDisk, const std::string& atServer,
                    const char* target) {
      add("%-44s %10s %10s   %s\n", name.c_str(), manyLocal ? atDisk.c_str() : "skipped",
          manySlow ? atServer.c_str() : "skipped", target);
    };
    auto megabytes = [](double value) {
      char text[32];
      std::snprintf(text, sizeof text, "%7.1f MB", value);
      return std::string(text);
    };
    add("\nlarge folders, fresh cache: (4) local in all three views, as at start; (5) slow in one view\n");
    add("%-44s %10s %10s   %s\n", "", "(4) local", "(5) slow", "target");
    both("drawings", std::to_string(largeLocal.count), std::to_string(largeSlow.count), "");
    both("until every view lists them", Figure(largeLocal.seconds), Figure(largeSlow.seconds), "");
    both("longest wait for an answer", milliseconds(largeLocal.longestWait),
         milliseconds(largeSlow.longestWait), "50 ms (4)");
    both("peak working set", megabytes(largeLocal.peakMb), megabytes(largeSlow.peakMb), "350 MB (4)");
    const RescanTexts f5Local = TextsOf(largeLocal.rescans), f5Slow = TextsOf(largeSlow.rescans);
    add("F5 there, %d times:\n", kLargeRescanRounds);
    rescanRows(both, f5Local, f5Slow, "");
  }
  PrintReport(report, resultFile);
  const bool finished = onDisk.first && onDisk.back && onDisk.restart &&
                        (!onServer || (onServer->first && onServer->back && onServer->restart)) &&
                        (!manyLocal || manyLocal->seconds) && (!manySlow || manySlow->seconds);
  return finished ? 0 : 1;
}
