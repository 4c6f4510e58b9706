// Helpers for the Windows tests: pumping messages until something happens,
// paths of the test data, temporary folders and plain hidden windows.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

#include "shell_support/handles.h"

namespace drafthold::test {

// Dispatches this thread's queued messages once.
void PumpMessages();

// Pumps messages until `done` holds or `timeout` passes; returns `done()`.
// Tests wait this way, never with a fixed sleep.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

// A file below tests/data as a Windows path ("dwg/r14_R14.dwg" ->
// Z:\...\tests\data\dwg\r14_R14.dwg under Wine, whose Z: drive is the root).
std::wstring TestDataPath(const std::wstring& relative);

// A fresh, empty folder under the temporary folder, removed with everything
// in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder's path, without a trailing backslash.
  const std::wstring& path() const { return path_; }
  // path() joined with a relative name.
  std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

  // Writes `bytes` to a file of the folder and returns its full path.
  std::wstring WriteFile(const std::wstring& name, const std::string& bytes) const;
  // Copies a file of tests/data into the folder, under `name` if given.
  std::wstring CopyTestData(const std::wstring& relative, const std::wstring& name = {}) const;
  // Creates a sub-folder and returns its full path.
  std::wstring MakeDir(const std::wstring& name) const;

 private:
  std::wstring path_;
};

// A hidden top-level window of a plain class, for tests that need a parent or
// a window to hook. `procedure` defaults to DefWindowProcW.
UniqueHwnd MakeHiddenWindow(WNDPROC procedure = nullptr, HWND parent = nullptr, DWORD style = 0);

// Puts the pointer over the middle of a list view item's label and returns
// that point in the list view's coordinates, as a mouse message carries it.
// Code that hit-tests where the pointer is, not where a message says, then
// finds the item. Zero when the item has no label.
LPARAM PointAtListItem(HWND listView, int item);

}  // namespace drafthold::test
