/*
 * Installs an unhandled-exception filter that, on the first crash only, writes a minidump and a
 * text report into the folder given at install, writes a marker naming that report and prunes
 * older reports. At the next start TakeCrashNotice reads and deletes the marker and turns it into
 * a notice when the named report's text still exists. InstallCrashHandler has to run before a
 * crash to fill the folder and version that the filter reads; with an empty folder the filter
 * writes nothing.
 */
#include "crash_report/crash_handler.h"

#include <windows.h>
#include <dbghelp.h>
#include <shlobj.h>

#include <vector>

#include "crash_report/crash_text.h"

namespace drafthold::crash {

namespace {

// The marker's file name, without an extension; the file holds one report's NAME as narrow
// characters.
constexpr wchar_t kMarker[] = L"last-crash";

// Set once at start, read only by the filter.
std::wstring g_folder;
std::string g_version;
// Zero until the filter is first entered; the interlocked exchange lets only the first crashing
// thread write a report.
LONG g_entered = 0;

// Replaces any file at `path`; true only when every byte went out.
bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool whole = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                     written == bytes.size();
  CloseHandle(file);
  return whole;
}

// Records the current thread and its exception; a failed dump is deleted, so no partial .dmp is
// left beside the text.
bool WriteDump(const std::wstring& path, EXCEPTION_POINTERS* exception) {
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  MINIDUMP_EXCEPTION_INFORMATION where = {GetCurrentThreadId(), exception, FALSE};
  const bool written = MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal,
                                         &where, nullptr, nullptr) != FALSE;
  CloseHandle(file);
  if (!written) DeleteFileW(path.c_str());
  return written;
}

// Collects every name matching crash-*, lets ReportsToRemove choose all but the newest
// kKeptReports reports, and deletes both files of each.
void RemoveOldReports(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((folder + L"\\crash-*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    names.emplace_back(found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  for (const std::wstring& report : ReportsToRemove(names, kKeptReports)) {
    DeleteFileW((folder + L"\\" + report + L".txt").c_str());
    DeleteFileW((folder + L"\\" + report + L".dmp").c_str());
  }
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
  // A second thread's crash while the first one writes adds nothing.
  if (InterlockedExchange(&g_entered, 1) != 0 || g_folder.empty()) return EXCEPTION_EXECUTE_HANDLER;
  SYSTEMTIME now;
  GetLocalTime(&now);
  // Local time, so report names and the text's time sort and read in the user's clock.
  const CrashTime time = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
  // The parent is the cache's folder, which may not exist yet either.
  const size_t parent = g_folder.find_last_of(L'\\');
  if (parent != std::wstring::npos) CreateDirectoryW(g_folder.substr(0, parent).c_str(), nullptr);
  // Fails harmlessly when the folder already exists.
  CreateDirectoryW(g_folder.c_str(), nullptr);
  const std::wstring name = ReportName(time, GetCurrentProcessId());
  const std::wstring base = g_folder + L"\\" + name;
  // The dump goes first so that the text can say whether it was written.
  const bool dumped = WriteDump(base + L".dmp", exception);
  const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
  WriteWholeFile(base + L".txt",
                 ReportText(g_version, time, record.ExceptionCode,
                            reinterpret_cast<std::uintptr_t>(record.ExceptionAddress), dumped));
  // The name holds only ASCII letters, digits and dashes, so copying each character to one byte
  // keeps it: a 26-character name becomes 26 bytes.
  WriteWholeFile(g_folder + L"\\" + kMarker, std::string(name.begin(), name.end()));
  // Pruning after writing makes the new report one of the five kept.
  RemoveOldReports(g_folder);
  // Ends the process with the exception's code, without the system's
  // dialog or a debugger (which under Wine would wait for ever).
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

// Empty when the call fails or names no folder, so callers get no crash folder.
std::wstring UserCrashFolder() {
  wchar_t folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)) ||
      folder[0] == L'\0')
    return {};
  return std::wstring(folder) + L"\\Drafthold\\Crash reports";
}

// Only stores the folder and version for the filter; the folders are made at the crash.
void InstallCrashHandler(const std::wstring& folder, const std::string& version) {
  g_folder = folder;
  g_version = version;
  SetUnhandledExceptionFilter(OnUnhandledException);
}

// The marker is deleted once it has been opened, whether or not the read succeeds, so a crash
// gives at most one notice.
std::wstring TakeCrashNotice(const std::wstring& folder) {
  if (folder.empty()) return {};
  const std::wstring marker = folder + L"\\" + kMarker;
  const HANDLE file = CreateFileW(marker.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  // Bounded: a marker is one report's name, and one byte more tells a longer
  // file apart.
  char bytes[64];
  DWORD read = 0;
  const bool ok = ReadFile(file, bytes, sizeof bytes, &read, nullptr) != FALSE;
  CloseHandle(file);
  DeleteFileW(marker.c_str());
  if (!ok) return {};
  const std::optional<std::wstring> name = ReadMarker(std::string(bytes, read));
  if (!name) return {};
  const std::wstring report = folder + L"\\" + *name + L".txt";
  // The marker may name a report already pruned or deleted; then there is no notice.
  if (GetFileAttributesW(report.c_str()) == INVALID_FILE_ATTRIBUTES) return {};
  return CrashNotice(report);
}

}  // namespace drafthold::crash
