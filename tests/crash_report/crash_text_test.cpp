/*
 * Checks the pure text side of crash reporting with literal inputs and no files or crashes. It
 * covers the report name built from a time and a number, and the report text. It covers which
 * reports a cleanup removes once more than a kept count exist. It also covers the marker parser,
 * which turns stored bytes back into one report name or nothing.
 */
#include "crash_report/crash_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drafthold::crash {
namespace {

TEST(CrashText, ReportNameAndText) {
  const CrashTime time = {2024, 3, 7, 9, 5, 2};
  // Every field is zero padded: March 7 gives 20240307 and 9:05:02 gives 090502, and the number
  // follows the last dash.
  EXPECT_EQ(ReportName(time, 4321), L"crash-20240307-090502-4321");
  const std::string text = ReportText("2.1.0", time, 0xC0000005u, 0x7ff612345678ull, true);
  EXPECT_NE(text.find("Drafthold 2.1.0 ended unexpectedly."), std::string::npos) << text;
  EXPECT_NE(text.find("Time: 2024-03-07 09:05:02"), std::string::npos) << text;
  EXPECT_NE(text.find("Exception code: 0xC0000005"), std::string::npos) << text;
  // The address is written as sixteen upper-case hex digits, so 0x7ff612345678 gains four leading
  // zeros.
  EXPECT_NE(text.find("Address: 0x00007FF612345678"), std::string::npos) << text;
  EXPECT_NE(ReportText("2.1.0", time, 1, 2, false).find("No minidump"), std::string::npos);
}

TEST(CrashText, OnlyTheNewestReportsStay) {
  const std::vector<std::wstring> files = {
      L"crash-20240101-000000-1.txt", L"crash-20240101-000000-1.dmp", L"crash-20240102-000000-1.txt",
      L"crash-20240103-000000-1.dmp", L"crash-20240104-000000-1.txt", L"crash-20240105-000000-1.txt",
      L"crash-20240106-000000-1.txt", L"crash-20240106-000000-1.dmp",
      // Not reports: never removed, never counted.
      L"last-crash", L"crash-2024-01-01.txt", L"crash-20240101-000000-1.log", L"thumbnails.db"};
  // A .txt, a .dmp or both with one base name count as one report, giving six reports here;
  // keeping five removes only the oldest, named without an extension.
  EXPECT_EQ(ReportsToRemove(files, 5), std::vector<std::wstring>{L"crash-20240101-000000-1"});
  EXPECT_EQ(ReportsToRemove(files, 3),
            (std::vector<std::wstring>{L"crash-20240101-000000-1", L"crash-20240102-000000-1",
                                       L"crash-20240103-000000-1"}));
  EXPECT_TRUE(ReportsToRemove(files, 6).empty());
  EXPECT_TRUE(ReportsToRemove({}, 5).empty());
}

TEST(CrashText, TheMarkerNamesOneReportOrNothing) {
  EXPECT_EQ(ReadMarker("crash-20240307-090502-4321"), L"crash-20240307-090502-4321");
  // 4294967295, the largest 32-bit unsigned value, is accepted, while the same digits followed by
  // a 0 are rejected below.
  EXPECT_EQ(ReadMarker("crash-20240307-090502-4294967295"), L"crash-20240307-090502-4294967295");
  for (const char* bad : {"", "crash-", "crash-20240307-090502-", "crash-20240307-090502-42949672950",
                          "crash-20240307-090502-12\r\n", "..\\..\\crash-20240307-090502-1",
                          "crash-2024030a-090502-1", "crash-20240307_090502-1", "Crash-20240307-090502-1"}) {
    EXPECT_FALSE(ReadMarker(bad)) << bad;
  }
  // The notice carries the report path exactly as given.
  EXPECT_NE(CrashNotice(L"C:\\x\\crash-1.txt").find(L"C:\\x\\crash-1.txt"), std::wstring::npos);
}

}  // namespace
}  // namespace drafthold::crash
