/*
 * Pure string rules for crash reports: building a report's name and text, recognising report
 * files, choosing which to prune and checking the marker. IsReportName accepts exactly the shape
 * ReportName writes, and both ReportOf and ReadMarker rely on it.
 */
#include "crash_report/crash_text.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace drafthold::crash {

namespace {

constexpr wchar_t kPrefix[] = L"crash-";
constexpr std::size_t kPrefixLength = 6;
// "crash-" YYYYMMDD "-" HHMMSS "-" then 1 to 10 digits of the process id.
constexpr std::size_t kShortest = kPrefixLength + 8 + 1 + 6 + 1 + 1, kLongest = kShortest + 9;

// Checks the length, the prefix, dashes at indexes 14 and 21, and digits everywhere else; in
// "crash-20241214-162530-1234" index 14 and 21 are the two dashes. Digit values such as month 13
// are not checked.
bool IsReportName(const std::wstring& name) {
  if (name.size() < kShortest || name.size() > kLongest || name.compare(0, kPrefixLength, kPrefix) != 0)
    return false;
  for (std::size_t i = kPrefixLength; i < name.size(); ++i) {
    const bool dash = i == kPrefixLength + 8 || i == kPrefixLength + 15;
    if (dash ? name[i] != L'-' : (name[i] < L'0' || name[i] > L'9')) return false;
  }
  return true;
}

}  // namespace

std::wstring ReportName(const CrashTime& t, std::uint32_t processId) {
  wchar_t name[64];
  // The process id takes 1 to 10 digits with %u, matching the name's length range.
  std::swprintf(name, 64, L"crash-%04d%02d%02d-%02d%02d%02d-%u", t.year, t.month, t.day, t.hour, t.minute,
                t.second, static_cast<unsigned>(processId));
  return name;
}

std::string ReportText(const std::string& version, const CrashTime& t, std::uint32_t code,
                       std::uint64_t address, bool dumpWritten) {
  char text[512];
  // A version too long for the buffer is cut by snprintf rather than overflowing it.
  std::snprintf(text, sizeof text,
                "Drafthold %s ended unexpectedly.\r\n"
                "Time: %04d-%02d-%02d %02d:%02d:%02d\r\n"
                "Exception code: 0x%08X\r\n"
                "Address: 0x%016llX\r\n"
                "%s",
                version.c_str(), t.year, t.month, t.day, t.hour, t.minute, t.second,
                static_cast<unsigned>(code), static_cast<unsigned long long>(address),
                dumpWritten ? "The minidump beside this file shows where it happened.\r\n"
                            : "No minidump could be written.\r\n");
  return text;
}

// The extension must be exactly lower-case .txt or .dmp; "crash-20241214-162530-1234.dmp" gives
// "crash-20241214-162530-1234".
std::optional<std::wstring> ReportOf(const std::wstring& fileName) {
  if (fileName.size() < 4) return std::nullopt;
  const std::wstring extension = fileName.substr(fileName.size() - 4);
  if (extension != L".txt" && extension != L".dmp") return std::nullopt;
  std::wstring name = fileName.substr(0, fileName.size() - 4);
  if (!IsReportName(name)) return std::nullopt;
  return name;
}

std::vector<std::wstring> ReportsToRemove(const std::vector<std::wstring>& fileNames, std::size_t keep) {
  // The set merges a report's .txt and .dmp into one name and sorts the names ascending, oldest
  // first.
  std::set<std::wstring> reports;
  for (const std::wstring& file : fileNames) {
    if (std::optional<std::wstring> report = ReportOf(file)) reports.insert(std::move(*report));
  }
  // Names sort by their time; the process id breaks ties only within a
  // second, where either order will do.
  std::vector<std::wstring> old(reports.begin(), reports.end());
  // Keeps the oldest surplus: seven reports with keep 5 leave the first two to remove; fewer than
  // keep leaves none.
  old.resize(old.size() > keep ? old.size() - keep : 0);
  return old;
}

std::optional<std::wstring> ReadMarker(const std::string& bytes) {
  // Too long a marker is rejected before widening; each byte then becomes one character and must
  // pass IsReportName.
  if (bytes.size() > kLongest) return std::nullopt;
  std::wstring name(bytes.begin(), bytes.end());
  if (!IsReportName(name)) return std::nullopt;
  return name;
}

std::wstring CrashNotice(const std::wstring& reportPath) {
  return L"The last run of Drafthold ended unexpectedly; its report is in " + reportPath + L".";
}

}  // namespace drafthold::crash
