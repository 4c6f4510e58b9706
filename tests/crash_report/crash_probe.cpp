// A program that crashes on purpose with the crash handler installed: the
// only way into a crash report, and only the tests build it. Usage:
// crash_probe FOLDER
#include <windows.h>

#include "crash_report/crash_handler.h"

// The code the probe raises, for the test to find in the report.
constexpr DWORD kProbeCode = 0xE0C0FFEE;

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  drafthold::crash::InstallCrashHandler(argv[1], "9.8.7");
  RaiseException(kProbeCode, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  return 3;
}
