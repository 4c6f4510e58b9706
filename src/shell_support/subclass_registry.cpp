#include "shell_support/subclass_registry.h"

#include <cwchar>
#include <new>
#include <string>
#include <unordered_set>

#include "shell_support/environment.h"
#include "shell_support/win_helpers.h"

namespace drafthold {

namespace {

constexpr wchar_t kOldWndProc[] = L"OldWndProc";
constexpr wchar_t kObjectPtr[] = L"ObjectPtr";

// The owners alive now; the program has one user-interface thread, so no lock.
std::unordered_set<const SubclassOwner*>& LiveOwners() {
  static std::unordered_set<const SubclassOwner*> owners;
  return owners;
}

std::wstring HexUpper(ULONG_PTR value) {
  wchar_t buffer[2 * sizeof(ULONG_PTR) + 1];
  std::swprintf(buffer, sizeof buffer / sizeof buffer[0], L"%llX", static_cast<unsigned long long>(value));
  return buffer;
}

void ReportSubclassFailure(HWND hwnd, long errorNumber, const std::wstring& description) {
  try {
    const HWND owner = IsWindow(hwnd) ? GetAncestor(hwnd, GA_ROOT) : nullptr;
    std::wstring text = L"Error subclassing window &H" + HexUpper(reinterpret_cast<ULONG_PTR>(hwnd));
    text += L"\r\n\r\nErr# " + std::to_wstring(errorNumber) + L": " + description;
    CurrentEnvironment().ShowMessage(owner, text, kAppTitle, MB_OK | MB_ICONEXCLAMATION);
  } catch (...) {
    // Nothing more can be said when even the message cannot be built.
  }
}

}  // namespace

SubclassOwner::SubclassOwner() { LiveOwners().insert(this); }

SubclassOwner::~SubclassOwner() { LiveOwners().erase(this); }

bool SubclassWindow(HWND hwnd, WNDPROC hook, SubclassOwner* owner) {
  if (GetPropW(hwnd, kOldWndProc) != nullptr) return true;

  LONG_PTR previous = 0;
  long errorNumber = 0;
  std::wstring description;
  try {
    previous = SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(hook));
    if (previous != 0 && SetPropW(hwnd, kOldWndProc, reinterpret_cast<HANDLE>(previous)) &&
        SetPropW(hwnd, kObjectPtr, static_cast<HANDLE>(owner))) {
      return true;
    }
  } catch (const std::bad_alloc&) {
    errorNumber = 7;
    description = L"Out of memory";
  } catch (...) {
    errorNumber = 5;
    description = L"Invalid procedure call or argument";
  }

  if (previous != 0) {
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, previous);
    // A half-registered window would report "already hooked" to the next
    // attempt without being hooked; leave no trace of this one instead.
    RemovePropW(hwnd, kOldWndProc);
    RemovePropW(hwnd, kObjectPtr);
  }
  ReportSubclassFailure(hwnd, errorNumber, description);
  return false;
}

bool UnsubclassWindow(HWND hwnd) {
  const auto previous = reinterpret_cast<LONG_PTR>(GetPropW(hwnd, kOldWndProc));
  if (previous == 0) return false;
  if (SetWindowLongPtrW(hwnd, GWLP_WNDPROC, previous) == 0) return false;
  RemovePropW(hwnd, kOldWndProc);
  RemovePropW(hwnd, kObjectPtr);
  return true;
}

std::shared_ptr<SubclassOwner> GetSubclassOwner(HWND hwnd) {
  auto* owner = static_cast<SubclassOwner*>(GetPropW(hwnd, kObjectPtr));
  // The live set says whether the address may be touched at all; the weak
  // reference says whether the owner is still wanted. Once its count has
  // reached 0 the lock fails, though the destructor may still be running.
  if (owner == nullptr || LiveOwners().count(owner) == 0) return {};
  return owner->weak_from_this().lock();
}

LRESULT CallPreviousWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto previous = reinterpret_cast<WNDPROC>(GetPropW(hwnd, kOldWndProc));
  if (previous == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  return CallWindowProcW(previous, hwnd, message, wParam, lParam);
}

LRESULT PassOnDestroyAndUnsubclass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CallPreviousWindowProc(hwnd, message, wParam, lParam);
  UnsubclassWindow(hwnd);
  return 0;
}

}  // namespace drafthold
