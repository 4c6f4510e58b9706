/*
 * Windows test helpers: draining the thread's message queue, with or without a deadline; building
 * paths into the test data folder; a TempDir that makes a fresh folder and deletes it, with
 * everything in it, when it is destroyed; a hidden window factory; and placing the cursor over a
 * list-view item. TempDir names join the process id and a process-wide counter, so runs and
 * instances do not collide, and deletion accepts only paths of that shape.
 */
#include "support/test_support.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <atomic>
#include <cwctype>
#include <iterator>
#include <fstream>
#include <stdexcept>

#include "shell_support/message_loop.h"
#include "shell_support/window_binding.h"

namespace drafthold::test {

// Handles only what is queued now and returns once the queue is empty, without waiting.
void PumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    // At the deadline the condition is checked once more, so a condition met by the last pump
    // still counts as success.
    if (std::chrono::steady_clock::now() >= deadline) return done();
    PumpMessages();
    // Wake for the next message or after a short while, whichever comes first.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

std::wstring TestDataPath(const std::wstring& relative) {
  std::wstring path;
  const std::string root = DRAFTHOLD_TEST_DATA_DIR;
  // Under Wine the build tree's Linux path is reached through drive Z:.
  if (!root.empty() && root[0] == '/') path = L"Z:";
  // Each narrow character is widened as an unsigned byte, not decoded, and forward slashes in both
  // parts become backslashes.
  for (char c : root) path += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
  path += L'\\';
  for (wchar_t c : relative) path += c == L'/' ? L'\\' : c;
  return path;
}

namespace {
// Atomic, so TempDirs made on several threads get distinct numbers.
std::atomic<unsigned> g_tempCounter{0};

// Removes a test's folder and everything in it, by our own walk over the
// `\\?\` form of its path, so that names past MAX_PATH go too. Only an
// absolute drive path is taken: Wine's SHFileOperation, given a path it
// could not use, went on deleting in the process's current folder. And only
// a folder this support made: its last name carries the test prefix.
constexpr wchar_t kTempPrefix[] = L"drafthold-test-";

bool IsOwnTempFolder(const std::wstring& path) {
  const size_t last = path.find_last_of(L'\\');
  // For example, C:\Temp\drafthold-test-12-3 passes, while C:\Temp\..\drafthold-test-1 and a
  // relative path fail.
  return path.size() > 3 && iswalpha(path[0]) && path[1] == L':' && path[2] == L'\\' &&
         path.find(L"\\..") == std::wstring::npos && last != std::wstring::npos &&
         path.compare(last + 1, std::size(kTempPrefix) - 1, kTempPrefix) == 0;
}

// Depth first: every entry is removed before RemoveDirectoryW is called on its folder.
void RemoveTreeLong(const std::wstring& longPath) {
  WIN32_FIND_DATAW found = {};
  HANDLE search = FindFirstFileW((longPath + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring child = longPath + L"\\" + name;
      // A link to a folder is removed, never followed.
      const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                          (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
      if (folder) {
        RemoveTreeLong(child);
      } else {
        // The read-only attribute is cleared first because DeleteFileW refuses read-only files.
        SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(longPath.c_str());
}

void RemoveTree(const std::wstring& path) {
  if (!IsOwnTempFolder(path)) return;
  RemoveTreeLong(L"\\\\?\\" + path);
}
}  // namespace

TempDir::TempDir() {
  wchar_t base[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, base);
  // GetTempPathW returns the length without the terminator, or the size it needs when the buffer
  // is too small, hence the second test.
  if (length == 0 || length > MAX_PATH) throw std::runtime_error("no temporary folder");
  std::wstring root(base, length);
  if (root.back() == L'\\') root.pop_back();
  for (;;) {
    path_ = root + L"\\" + kTempPrefix + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++g_tempCounter);
    if (CreateDirectoryW(path_.c_str(), nullptr)) break;
    // An existing name moves on to the next counter value; any other error gives up.
    if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("cannot create a temporary folder");
  }
}

TempDir::~TempDir() { RemoveTree(path_); }

std::wstring TempDir::WriteFile(const std::wstring& name, const std::string& bytes) const {
  const std::wstring full = *this / name;
  UniqueFile file(
      CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create a test file");
  DWORD written = 0;
  // Empty content skips the write and leaves an empty file.
  if (!bytes.empty() &&
      !::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
    throw std::runtime_error("cannot write a test file");
  return full;
}

std::wstring TempDir::CopyTestData(const std::wstring& relative, const std::wstring& name) const {
  std::wstring target = name;
  if (target.empty()) {
    const auto slash = relative.find_last_of(L"/\\");
    target = slash == std::wstring::npos ? relative : relative.substr(slash + 1);
  }
  const std::wstring full = *this / target;
  // FALSE lets the copy overwrite an existing target.
  if (!CopyFileW(TestDataPath(relative).c_str(), full.c_str(), FALSE))
    throw std::runtime_error("cannot copy test data");
  return full;
}

std::wstring TempDir::MakeDir(const std::wstring& name) const {
  const std::wstring full = *this / name;
  if (!CreateDirectoryW(full.c_str(), nullptr)) throw std::runtime_error("cannot create a test folder");
  return full;
}

UniqueHwnd MakeHiddenWindow(WNDPROC procedure, HWND parent, DWORD style) {
  static const wchar_t kClass[] = L"DraftholdTestWindow";
  // The static local registers the class once per process; its result is not used.
  static const bool registered = RegisterWindowClass(kClass, DefWindowProcW, nullptr, nullptr);
  (void)registered;
  const DWORD windowStyle = style != 0 ? style : (parent != nullptr ? WS_CHILD : WS_OVERLAPPEDWINDOW);
  HWND hwnd = CreateWindowExW(0, kClass, L"test", windowStyle, 0, 0, 400, 300, parent, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  // The procedure is swapped in only after creation, so messages sent during CreateWindowExW reach
  // DefWindowProcW instead.
  if (hwnd != nullptr && procedure != nullptr)
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
  return UniqueHwnd(hwnd);
}

LPARAM PointAtListItem(HWND listView, int item) {
  RECT label = {};
  // LVM_GETITEMRECT reads the kind of rectangle from left on input.
  label.left = LVIR_LABEL;
  if (SendMessageW(listView, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&label)) ==
      0)
    return 0;
  const POINT client = {(label.left + label.right) / 2, (label.top + label.bottom) / 2};
  POINT screen = client;
  ClientToScreen(listView, &screen);
  // The cursor is set in screen coordinates, while the returned value carries client coordinates,
  // as mouse messages do.
  SetCursorPos(screen.x, screen.y);
  return MAKELPARAM(client.x, client.y);
}

}  // namespace drafthold::test
