// The crash report's rules that need no Windows header: the report's names,
// its text, which older reports go, and the marker the next start reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace drafthold::crash {

// At most this many reports are kept; older ones go as a new one comes.
inline constexpr std::size_t kKeptReports = 5;

struct CrashTime {
  int year, month, day, hour, minute, second;
};

// "crash-20241214-162530-1234": sorts by time, and the process id keeps two
// crashes of the same second apart. The report is NAME.txt beside NAME.dmp.
std::wstring ReportName(const CrashTime& time, std::uint32_t processId);

// The report's text: the version, the time, the exception's code and address.
std::string ReportText(const std::string& version, const CrashTime& time, std::uint32_t code,
                       std::uint64_t address, bool dumpWritten);

// Whether a file name is one of a report's (NAME.txt or NAME.dmp) and which
// report's NAME it is.
std::optional<std::wstring> ReportOf(const std::wstring& fileName);

// The reports of a folder's files that go so that the newest `keep` stay.
std::vector<std::wstring> ReportsToRemove(const std::vector<std::wstring>& fileNames, std::size_t keep);

// The marker the crash leaves for the next start holds the report's NAME;
// it is outside input: anything but one report name reads as none.
std::optional<std::wstring> ReadMarker(const std::string& bytes);

// View 1's status line at the next start.
std::wstring CrashNotice(const std::wstring& reportPath);

}  // namespace drafthold::crash
