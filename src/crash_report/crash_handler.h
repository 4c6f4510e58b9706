// Crash reports: an unhandled exception writes a minidump and a short text
// (crash_text.h) into the user's crash folder, keeps the newest five and
// leaves a marker that the next start turns into a notice.
#pragma once

#include <string>

namespace drafthold::crash {

// %LOCALAPPDATA%\Drafthold\Crash reports; empty when the system names no
// local application data folder.
std::wstring UserCrashFolder();

// Makes the process write a report into `folder` when an exception reaches
// no handler, and then end with the exception's code. The folder is made
// only then.
void InstallCrashHandler(const std::wstring& folder, const std::string& version);

// The notice for view 1's status line when the last run left a report in
// `folder`, and forgets it; empty when it left none.
std::wstring TakeCrashNotice(const std::wstring& folder);

}  // namespace drafthold::crash
