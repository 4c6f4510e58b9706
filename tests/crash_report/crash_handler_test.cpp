// Crash reports written by a program that crashes on purpose, and the notice
// that the next start shows in view 1's status line.
#include "crash_report/crash_handler.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "main_window_fixture.h"

namespace drafthold::test {
namespace {

constexpr DWORD kProbeCode = 0xE0C0FFEE;  // as crash_probe.cpp raises it

std::wstring ProbePath() {
  const std::string built = DRAFTHOLD_CRASH_PROBE;
  // Under Wine the build tree's Linux path is reached through drive Z:.
  std::wstring path = !built.empty() && built[0] == '/' ? L"Z:" : L"";
  for (char c : built) path += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
  return path;
}

// Runs the probe against `folder` and gives its exit code.
DWORD Crash(const std::wstring& folder) {
  std::wstring line = L"\"" + ProbePath() + L"\" \"" + folder + L"\"";
  STARTUPINFOW startup = {sizeof startup};
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return 0;
  CloseHandle(process.hThread);
  DWORD code = 0;
  // Wine's dbghelp takes seconds over a minidump (7 s here, 20 to 28 s
  // with heap checking), most of it the processor's.
  if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0)
    GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  return code;
}

std::set<std::wstring> Files(const std::wstring& folder) {
  std::set<std::wstring> names;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.insert(found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

std::string Read(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class CrashReportTest : public MainWindowTest {};

TEST_F(CrashReportTest, ACrashLeavesAReportThatTheNextStartNames) {
  TempDir root;
  // The folder does not exist until a crash makes it.
  const std::wstring folder = root / L"Crash reports";
  EXPECT_EQ(Crash(folder), kProbeCode);
  // Four older reports beside the first crash's: the oldest goes when the
  // sixth comes.
  const wchar_t* older[] = {L"crash-20010101-000000-1", L"crash-20010102-000000-1",
                            L"crash-20010103-000000-1", L"crash-20010104-000000-1"};
  for (const wchar_t* name : older) {
    std::ofstream((folder + L"\\" + name + L".txt").c_str()) << "old";
    std::ofstream((folder + L"\\" + name + L".dmp").c_str()) << "old";
  }
  EXPECT_TRUE(crash::TakeCrashNotice(folder).find(L"crash-2") != std::wstring::npos);
  EXPECT_EQ(Crash(folder), kProbeCode);

  const std::set<std::wstring> files = Files(folder);
  std::set<std::wstring> reports;
  for (const std::wstring& file : files) {
    if (file.size() > 4 && file.compare(file.size() - 4, 4, L".txt") == 0)
      reports.insert(file.substr(0, file.size() - 4));
  }
  ASSERT_EQ(reports.size(), 5u) << testing::PrintToString(files);
  EXPECT_FALSE(reports.count(L"crash-20010101-000000-1"));
  EXPECT_FALSE(files.count(L"crash-20010101-000000-1.dmp"));
  // The newest: the second crash's.
  const std::wstring newest = *reports.rbegin();
  const std::string text = Read(folder + L"\\" + newest + L".txt");
  EXPECT_NE(text.find("Drafthold 9.8.7 ended unexpectedly."), std::string::npos) << text;
  EXPECT_NE(text.find("Exception code: 0xE0C0FFEE"), std::string::npos) << text;
  EXPECT_NE(text.find("Address: 0x"), std::string::npos) << text;
  EXPECT_EQ(Read(folder + L"\\" + newest + L".dmp").substr(0, 4), "MDMP");

  // The next start: view 1 names the report, once.
  const std::wstring notice = crash::TakeCrashNotice(folder);
  EXPECT_NE(notice.find(folder + L"\\" + newest + L".txt"), std::wstring::npos) << notice;
  EXPECT_EQ(crash::TakeCrashNotice(folder), L"");
  MakeWindow([&](MainWindowOptions& options) { options.startNotice = notice; });
  EXPECT_TRUE(PumpUntil([&] { return Status(0).find(notice) != std::wstring::npos; })) << Status(0);
}

TEST_F(CrashReportTest, AMarkerThatNamesNoReportIsForgotten) {
  TempDir folder;
  const struct {
    const char* why;
    std::string marker;
  } cases[] = {
      {"the report is gone", "crash-20240101-000000-1"},
      {"not a report's name", "..\\..\\Windows\\win.ini"},
      {"too long", std::string(4096, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::ofstream((folder / L"last-crash").c_str(), std::ios::binary) << c.marker;
    folder.WriteFile(L"crash-20240101-000000-2.txt", "another report");
    EXPECT_EQ(crash::TakeCrashNotice(folder.path()), L"");
    EXPECT_EQ(GetFileAttributesW((folder / L"last-crash").c_str()), INVALID_FILE_ATTRIBUTES);
  }
}

}  // namespace
}  // namespace drafthold::test
