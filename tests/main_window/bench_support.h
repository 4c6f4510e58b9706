// What the main window's benchmarks share: a pane that reports navigations
// when told to, and a second process that measures how long the window
// leaves a message unanswered.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "explorer_pane/explorer_view.h"
#include "main_window/view_rules.h"
#include "shell_support/message_loop.h"

namespace drafthold::bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double SecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Processes messages until `done` holds, waiting for messages (and `event`,
// when given) between looks; false when `limitSeconds` passed first.
inline bool PumpUntil(const std::function<bool()>& done, double limitSeconds, HANDLE event = nullptr) {
  const auto start = Clock::now();
  for (;;) {
    ProcessPendingMessages();
    if (done()) return true;
    if (Seconds(start) > limitSeconds) return false;
    MsgWaitForMultipleObjects(event != nullptr ? 1 : 0, &event, FALSE, 5, QS_ALLINPUT);
  }
}

// Runs `work` on a thread of its own, as another program acts on a folder,
// while this (the window's) thread processes messages until the work has
// ended and `done` holds; false when `limitSeconds` passed first.
inline bool PumpWhile(const std::function<void()>& work, const std::function<bool()>& done,
                      double limitSeconds) {
  HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (ended == nullptr) return false;
  std::thread worker([&] {
    work();
    SetEvent(ended);
  });
  bool workEnded = false;
  const bool reached = PumpUntil(
      [&] {
        workEnded = workEnded || WaitForSingleObject(ended, 0) == WAIT_OBJECT_0;
        return workEnded && done();
      },
      limitSeconds, ended);
  worker.join();
  CloseHandle(ended);
  return reached;
}

// Runs this program again with `arguments`, and waits for it; whether it
// ended well.
inline bool RunChild(const std::wstring& self, const std::wstring& arguments) {
  std::wstring command = L"\"" + self + L"\" " + arguments;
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

// The processor time this thread has had, user and kernel, in milliseconds.
// Under Wine it comes from the system's per-thread accounting in clock ticks
// (10 ms): a figure of a few milliseconds needs several rounds to mean much.
inline double ThreadProcessorMs() {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
  const auto ticks = [](const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  return static_cast<double>(ticks(kernel) + ticks(user)) / 10000.0;
}

// What a scan does to a view's list and status line, seen from inside the
// window's thread: the items it inserts and deletes, the fewest items the list
// holds at any moment, and when the status line is set to an awaited text.
// Polling from the benchmark's loop would see none of it, since a scan
// processes messages inside its own handler and returns only when it ends.
//
// The list's notifications are taken at its parent, not by subclassing the
// list: under Wine each message to a subclassed window asks the server for
// the subclass's window property, and a rescan sends the list thousands.
class ListWatch {
 public:
  ListWatch(HWND list, HWND status) : list_(list), parent_(GetParent(list)), status_(status) {
    SetWindowSubclass(parent_, ParentProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    SetWindowSubclass(status_, StatusProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    Reset();
  }
  ~ListWatch() {
    RemoveWindowSubclass(parent_, ParentProc, kSubclassId);
    RemoveWindowSubclass(status_, StatusProc, kSubclassId);
  }
  ListWatch(const ListWatch&) = delete;
  ListWatch& operator=(const ListWatch&) = delete;

  // Starts counting afresh from the list as it is now.
  void Reset() {
    inserted_ = deleted_ = 0;
    fewest_ = ListView_GetItemCount(list_);
  }
  // From now on, keeps the moment the status line is first set to `text`.
  void Await(std::wstring text) {
    awaited_ = std::move(text);
    reached_.reset();
  }
  std::optional<Clock::time_point> Reached() const { return reached_; }
  int Fewest() const { return fewest_; }
  int Inserted() const { return inserted_; }
  int Deleted() const { return deleted_; }

 private:
  static constexpr UINT_PTR kSubclassId = 0xBE7C;

  static LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                     DWORD_PTR self) {
    auto& watch = *reinterpret_cast<ListWatch*>(self);
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (message != WM_NOTIFY || header == nullptr || header->hwndFrom != watch.list_)
      return DefSubclassProc(window, message, wParam, lParam);
    const int count = ListView_GetItemCount(watch.list_);
    if (header->code == LVN_INSERTITEM) ++watch.inserted_;
    // Both are sent before the items go.
    if (header->code == LVN_DELETEITEM) {
      ++watch.deleted_;
      watch.fewest_ = std::min(watch.fewest_, count - 1);
    }
    if (header->code == LVN_DELETEALLITEMS) watch.fewest_ = 0;
    const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
    // A parent that answers TRUE is told of no item on its own.
    if (header->code == LVN_DELETEALLITEMS && result != FALSE) watch.deleted_ += count;
    return result;
  }

  static LRESULT CALLBACK StatusProc(HWND label, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                     DWORD_PTR self) {
    auto& watch = *reinterpret_cast<ListWatch*>(self);
    if (message == WM_SETTEXT && lParam != 0 && !watch.reached_ && !watch.awaited_.empty() &&
        watch.awaited_ == reinterpret_cast<const wchar_t*>(lParam))
      watch.reached_ = Clock::now();
    return DefSubclassProc(label, message, wParam, lParam);
  }

  HWND list_, parent_, status_;
  int inserted_ = 0, deleted_ = 0, fewest_ = 0;
  std::wstring awaited_;
  std::optional<Clock::time_point> reached_;
};

class BenchPane final : public ExplorerView {
 public:
  BenchPane(HWND parent, NavigateCompleteHandler handler)
      : window_(
            CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr)),
        handler_(std::move(handler)) {}
  void Navigate(const std::wstring& folder) override {
    location_ = folder;
    if (handler_) handler_(L"bench", folder);
  }
  std::wstring Location() const override { return location_; }
  std::uint8_t SplitPercent() const override { return 45; }
  HWND Window() const override { return window_; }
  void Refresh() override {}
  void CancelSplit() override {}
  void SetDpi(int) override {}
  HICON SmallIcon() const override { return nullptr; }
  HICON LargeIcon() const override { return nullptr; }
  float ShellVersion() const override { return 6.0f; }
  std::uint32_t View() const override { return kViewList; }
  void SetView(std::uint32_t) override {}

 private:
  HWND window_;
  NavigateCompleteHandler handler_;
  std::wstring location_;
};

// Sets up OLE and the common controls as the program does, and gives a
// scratch folder's path under the temporary folder, named for `prefix` and
// this process (not made yet).
inline std::wstring StartBench(const wchar_t* prefix) {
  OleInitialize(nullptr);
  INITCOMMONCONTROLSEX controls = {sizeof controls,
                                   ICC_WIN95_CLASSES | ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  wchar_t temp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, temp);
  return std::wstring(temp) + prefix + std::to_wstring(GetCurrentProcessId());
}

// Prints a benchmark's report and writes it to `file` as well.
inline void PrintReport(const std::string& report, const std::wstring& file) {
  std::fputs(report.c_str(), stdout);
  if (FILE* out = _wfopen(file.c_str(), L"w")) {
    std::fputs(report.c_str(), out);
    std::fclose(out);
  }
}

inline void RemoveFolder(const std::wstring& folder) {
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

// The pinging process: sends WM_NULL to the window every 10 ms until the
// stop event is set, then writes the longest wait in milliseconds to `out`.
inline int Ping(HWND window, const std::wstring& stopName, const std::wstring& out) {
  HANDLE stop = OpenEventW(SYNCHRONIZE, FALSE, stopName.c_str());
  if (stop == nullptr) return 1;
  double longest = 0;
  int pings = 0;
  while (WaitForSingleObject(stop, 10) == WAIT_TIMEOUT) {
    const auto start = Clock::now();
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
    longest = std::max(longest, Seconds(start) * 1000);
    ++pings;
  }
  if (FILE* file = _wfopen(out.c_str(), L"w")) {
    std::fprintf(file, "%.1f %d\n", longest, pings);
    std::fclose(file);
  }
  CloseHandle(stop);
  return 0;
}

// Whether the arguments ask for the pinging process; if so, runs it.
inline bool RunPingerIfAsked(int argc, wchar_t** argv, int& status) {
  if (argc != 5 || std::wstring(argv[1]) != L"--ping") return false;
  status = Ping(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(_wtoi64(argv[2]))), argv[3], argv[4]);
  return true;
}

// Runs `pass` while another process (`self` started with --ping) pings
// `window`; returns the longest wait it saw, in milliseconds (-1: unknown).
inline double WithPinger(HWND window, const std::wstring& self, const std::wstring& scratch,
                         const std::function<void()>& pass) {
  const std::wstring stopName = L"drafthold-bench-stop-" + std::to_wstring(GetCurrentProcessId());
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, stopName.c_str());
  const std::wstring out = scratch + L"\\ping.txt";
  std::wstring command = L"\"" + self + L"\" --ping " +
                         std::to_wstring(reinterpret_cast<std::uintptr_t>(window)) + L" " + stopName +
                         L" \"" + out + L"\"";
  STARTUPINFOW startup = {sizeof startup};
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    pass();
    CloseHandle(stop);
    return -1;
  }
  // Let the pinger start before the pass begins.
  for (int i = 0; i < 50; ++i) {
    ProcessPendingMessages();
    Sleep(10);
  }
  pass();
  SetEvent(stop);
  while (MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0)
    ProcessPendingMessages();
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(stop);
  double longest = -1;
  int pings = 0;
  if (FILE* file = _wfopen(out.c_str(), L"r")) {
    if (std::fscanf(file, "%lf %d", &longest, &pings) != 2) longest = -1;
    std::fclose(file);
  }
  DeleteFileW(out.c_str());
  return longest;
}

}  // namespace drafthold::bench
