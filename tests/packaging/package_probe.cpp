// What the package test asks of Windows, under Wine in the prefix it
// installs into. Usage:
//   package_probe products UPGRADE-CODE
//       prints one line per installed product of the upgrade code: its
//       product code and version
//   package_probe query MSI-FILE SQL
//       prints the first column of each row the query gives
//   package_probe wordcount MSI-FILE
//       prints the package's Word Count summary property (bit 8: no
//       administrator needed)
//   package_probe shows COMMAND-LINE CAPTION
//       starts the command line and waits for view 1 of its main window to
//       show the folder named CAPTION; then closes it. Exit code 0 when it
//       did.
#include <windows.h>
#include <msi.h>
#include <msidefs.h>
#include <msiquery.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

int Products(const wchar_t* upgradeCode) {
  wchar_t product[39];
  for (DWORD i = 0; MsiEnumRelatedProductsW(upgradeCode, 0, i, product) == ERROR_SUCCESS; ++i) {
    wchar_t version[64] = {};
    DWORD size = 64;
    MsiGetProductInfoW(product, INSTALLPROPERTY_VERSIONSTRING, version, &size);
    std::wprintf(L"%ls %ls\n", product, version);
  }
  return 0;
}

int Query(const wchar_t* package, const wchar_t* sql) {
  MSIHANDLE database = 0, view = 0, record = 0;
  if (MsiOpenDatabaseW(package, MSIDBOPEN_READONLY, &database) != ERROR_SUCCESS) return 1;
  if (MsiDatabaseOpenViewW(database, sql, &view) == ERROR_SUCCESS &&
      MsiViewExecute(view, 0) == ERROR_SUCCESS) {
    while (MsiViewFetch(view, &record) == ERROR_SUCCESS) {
      wchar_t text[1024] = {};
      DWORD size = 1024;
      MsiRecordGetStringW(record, 1, text, &size);
      std::wprintf(L"%ls\n", text);
      MsiCloseHandle(record);
    }
  }
  if (view != 0) MsiCloseHandle(view);
  MsiCloseHandle(database);
  return 0;
}

int WordCount(const wchar_t* package) {
  MSIHANDLE summary = 0;
  if (MsiGetSummaryInformationW(0, package, 0, &summary) != ERROR_SUCCESS) return 1;
  UINT type = 0;
  INT value = 0;
  FILETIME time = {};
  DWORD size = 0;
  const UINT got = MsiSummaryInfoGetPropertyW(summary, PID_WORDCOUNT, &type, &value, &time, nullptr, &size);
  MsiCloseHandle(summary);
  if (got != ERROR_SUCCESS) return 1;
  std::wprintf(L"%d\n", value);
  return 0;
}

struct Search {
  DWORD process;
  HWND found;
};

BOOL CALLBACK FindMainWindow(HWND window, LPARAM data) {
  auto& search = *reinterpret_cast<Search*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if (process != search.process || !IsWindowVisible(window) || std::wstring(name) != L"DraftholdMainWindow")
    return TRUE;
  search.found = window;
  return FALSE;
}

int Shows(const wchar_t* commandLine, const wchar_t* caption) {
  std::wstring line = commandLine;
  STARTUPINFOW startup = {sizeof startup};
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    std::wprintf(L"cannot start: %ls\n", commandLine);
    return 1;
  }
  CloseHandle(process.hThread);
  // A fresh prefix makes the program's first start slow: the shell builds
  // its caches then.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  std::wstring shown;
  HWND window = nullptr;
  while (std::chrono::steady_clock::now() < deadline && shown != caption) {
    if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) break;
    Search search = {process.dwProcessId, nullptr};
    EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&search));
    window = search.found;
    if (window == nullptr) continue;
    // The caption names the folder of the view that navigated last (views 2
    // and 3 follow view 1's first navigation); a click on tab 1, the one
    // shown, gives it back to view 1, as a user would see it.
    if (const HWND tab = FindWindowExW(window, nullptr, L"SysTabControl32", nullptr)) {
      SendMessageW(tab, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 8));
      SendMessageW(tab, WM_LBUTTONUP, 0, MAKELPARAM(12, 8));
    }
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    shown = text;
  }
  std::wprintf(L"the window shows \"%ls\"\n", shown.c_str());
  if (window != nullptr) PostMessageW(window, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
    std::wprintf(L"the program did not end\n");
    TerminateProcess(process.hProcess, 1);
  }
  CloseHandle(process.hProcess);
  return shown == caption ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"products") return Products(argv[2]);
  if (argc == 4 && std::wstring(argv[1]) == L"query") return Query(argv[2], argv[3]);
  if (argc == 3 && std::wstring(argv[1]) == L"wordcount") return WordCount(argv[2]);
  if (argc == 4 && std::wstring(argv[1]) == L"shows") return Shows(argv[2], argv[3]);
  std::fwprintf(
      stderr,
      L"usage: package_probe products CODE | query MSI SQL | wordcount MSI | shows COMMAND-LINE CAPTION\n");
  return 2;
}
