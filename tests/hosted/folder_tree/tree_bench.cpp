// Benchmark (not a test): the folder tree on one large folder of 400
// sub-folders, shown in a visible window. Times, in milliseconds, until the
// tree shows the result (painted):
//   - reading the folder's children when its node is expanded;
//   - a new folder that sorts first appearing after its change notification;
//   - a contents change after two folders were removed (SHCNE_UPDATEDIR).
// The images of the folders drawn are looked up afterwards, from the message
// loop, and are not counted. Each round uses a fresh tree and a fresh folder;
// the first round warms the caches and is not counted. Prints the median, fastest and slowest of the
// counted rounds, on standard output and into the file named by the argument.
//
//   folder_tree_bench.exe RESULT_FILE [ROUNDS]
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>
#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "hosted/folder_tree/folder_tree.h"

namespace {

using namespace drafthold;
using Clock = std::chrono::steady_clock;

constexpr int kFolders = 400;

std::wstring SubFolderName(int i) {
  wchar_t name[32];
  std::swprintf(name, 32, L"Drawings %03d", i);
  return name;
}

// Dispatches messages until `done` holds; false after 30 s.
bool PumpUntil(const std::function<bool()>& done) {
  const auto limit = Clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (Clock::now() > limit) return false;
    MSG message;
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    } else {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
  }
  return true;
}

// Lets the tree finish what it does in the background (the images of the
// folders drawn) before the next step is timed.
void Drain() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

double Milliseconds(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int ChildCount(HWND tree, HTREEITEM item) {
  int count = 0;
  for (HTREEITEM child = TreeView_GetChild(tree, item); child != nullptr;
       child = TreeView_GetNextSibling(tree, child))
    ++count;
  return count;
}

std::wstring FirstChildName(const FolderPtr& folder) {
  FolderPtr first = folder->Child();
  return first ? first->DisplayName() : std::wstring();
}

struct Round {
  double read = 0, added = 0, removed = 0;
  bool ok = false;
};

Round RunRound(HWND window, const std::wstring& base, int round) {
  Round result;
  const std::wstring folder = base + L"\\round" + std::to_wstring(round);
  CreateDirectoryW(folder.c_str(), nullptr);
  for (int i = 1; i <= kFolders; ++i) CreateDirectoryW((folder + L"\\" + SubFolderName(i)).c_str(), nullptr);

  RECT client = {};
  GetClientRect(window, &client);
  FolderTreeview tree;
  if (!tree.Create(window, client)) return result;
  if (!tree.SetSelectedFolder(folder)) return result;
  FolderPtr node = tree.SelectedFolder();
  UpdateWindow(window);
  Drain();

  auto start = Clock::now();
  node->SetExpanded(true);
  UpdateWindow(tree.TreeHwnd());
  result.read = Milliseconds(start);
  if (ChildCount(tree.TreeHwnd(), TreeView_GetSelection(tree.TreeHwnd())) != kFolders) return result;
  Drain();

  const std::wstring added = folder + L"\\Archive";
  CreateDirectoryW(added.c_str(), nullptr);
  start = Clock::now();
  SHChangeNotify(SHCNE_MKDIR, SHCNF_PATHW | SHCNF_FLUSH, added.c_str(), nullptr);
  if (!PumpUntil([&] { return FirstChildName(node) == L"Archive"; })) return result;
  UpdateWindow(tree.TreeHwnd());
  result.added = Milliseconds(start);
  Drain();

  RemoveDirectoryW((folder + L"\\" + SubFolderName(10)).c_str());
  RemoveDirectoryW((folder + L"\\" + SubFolderName(200)).c_str());
  start = Clock::now();
  SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW | SHCNF_FLUSH, folder.c_str(), nullptr);
  if (!PumpUntil([&] {
        return ChildCount(tree.TreeHwnd(), TreeView_GetSelection(tree.TreeHwnd())) == kFolders - 1;
      }))
    return result;
  UpdateWindow(tree.TreeHwnd());
  result.removed = Milliseconds(start);
  result.ok = true;
  return result;
}

void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        RemoveTree(folder + L"\\" + name);
      else
        DeleteFileW((folder + L"\\" + name).c_str());
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  RemoveDirectoryW(folder.c_str());
}

struct Figures {
  double median, fastest, slowest;
};

Figures Summarise(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fwprintf(stderr, L"usage: %ls RESULT_FILE [ROUNDS]\n", argv[0]);
    return 2;
  }
  const std::wstring resultFile = argv[1];
  const int rounds = argc > 2 ? std::max(1, _wtoi(argv[2])) : 5;

  OleInitialize(nullptr);
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TREEVIEW_CLASSES};
  InitCommonControlsEx(&controls);

  wchar_t temp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, temp);
  const std::wstring base =
      std::wstring(temp) + L"drafthold-tree-bench-" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(base.c_str(), nullptr);

  HWND window = CreateWindowExW(0, L"STATIC", L"tree bench", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 400,
                                700, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(window, SW_SHOW);
  std::vector<double> read, added, removed;
  bool ok = window != nullptr;
  for (int round = 0; ok && round <= rounds; ++round) {
    const Round result = RunRound(window, base, round);
    ok = result.ok;
    std::printf("round %d%s: read %.0f ms, new first %.0f ms, two removed %.0f ms%s\n", round,
                round == 0 ? " (warm-up)" : "", result.read, result.added, result.removed,
                ok ? "" : " FAILED");
    if (round == 0) continue;
    read.push_back(result.read);
    added.push_back(result.added);
    removed.push_back(result.removed);
  }
  if (window != nullptr) DestroyWindow(window);
  RemoveTree(base);
  if (!ok) return 1;

  const Figures r = Summarise(read), a = Summarise(added), m = Summarise(removed);
  char report[1024];
  std::snprintf(
      report, sizeof report,
      "folder tree on a folder of %d sub-folders, under Wine; median of %d rounds (fastest-slowest)\n"
      "reading its children:              %6.0f ms (%.0f-%.0f)\n"
      "a new folder that sorts first:     %6.0f ms (%.0f-%.0f)\n"
      "contents change, two folders gone: %6.0f ms (%.0f-%.0f)\n",
      kFolders, rounds, r.median, r.fastest, r.slowest, a.median, a.fastest, a.slowest, m.median, m.fastest,
      m.slowest);
  std::fputs(report, stdout);
  if (FILE* out = _wfopen(resultFile.c_str(), L"w")) {
    std::fputs(report, out);
    std::fclose(out);
  }
  OleUninitialize();
  return 0;
}
