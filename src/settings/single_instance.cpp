#include "settings/single_instance.h"

#include <sddl.h>

#include <memory>
#include <vector>

#include "settings/hand_over.h"

namespace drafthold::settings {

namespace {

std::wstring UserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return L"unknown";
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  std::wstring sid = L"unknown";
  if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    LPWSTR text = nullptr;
    if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
      sid = text;
      LocalFree(text);
    }
  }
  CloseHandle(token);
  return sid;
}

}  // namespace

std::wstring InstanceName() { return L"Local\\Drafthold." + UserSid(); }

InstanceSlot::InstanceSlot(const std::wstring& name) {
  // Named objects get the creator's default security, which lets in only
  // the same user (and the system), beside the SID in the name.
  mutex_ = CreateMutexW(nullptr, FALSE, (name + L".Start").c_str());
  mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(LONG64),
                                (name + L".Window").c_str());
  if (mapping_ != nullptr)
    slot_ = static_cast<volatile LONG64*>(MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, sizeof(LONG64)));
}

InstanceSlot::~InstanceSlot() {
  Unlock();
  if (slot_ != nullptr) UnmapViewOfFile(const_cast<LONG64*>(slot_));
  if (mapping_ != nullptr) CloseHandle(mapping_);
  if (mutex_ != nullptr) CloseHandle(mutex_);
}

void InstanceSlot::Lock(DWORD waitMs) {
  if (mutex_ == nullptr || locked_) return;
  // Abandoned: the start that held it ended without letting go (it crashed);
  // the lock is ours all the same. A time-out goes on without it.
  const DWORD waited = WaitForSingleObject(mutex_, waitMs);
  locked_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

void InstanceSlot::Unlock() {
  if (locked_) ReleaseMutex(mutex_);
  locked_ = false;
}

HWND InstanceSlot::Window() const {
  if (slot_ == nullptr) return nullptr;
  const HWND window = reinterpret_cast<HWND>(static_cast<INT_PTR>(InterlockedCompareExchange64(slot_, 0, 0)));
  return window != nullptr && IsWindow(window) ? window : nullptr;
}

void InstanceSlot::Publish(HWND window) {
  if (slot_ != nullptr) InterlockedExchange64(slot_, reinterpret_cast<INT_PTR>(window));
}

void InstanceSlot::Withdraw(HWND window) {
  if (slot_ != nullptr) InterlockedCompareExchange64(slot_, 0, reinterpret_cast<INT_PTR>(window));
}

InstanceSlot::HandOver InstanceSlot::HandTo(const std::wstring& message, DWORD timeoutMs) const {
  const HWND window = Window();
  if (window == nullptr) return HandOver::kNoWindow;
  // The start that the user made may give the foreground away; the running
  // window may not take it by itself.
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  AllowSetForegroundWindow(process);
  COPYDATASTRUCT data = {kHandOverTag, static_cast<DWORD>(message.size() * sizeof(wchar_t)),
                         const_cast<wchar_t*>(message.data())};
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                           SMTO_ABORTIFHUNG | SMTO_BLOCK, timeoutMs, &answer))
    return HandOver::kNoAnswer;
  return answer == TRUE ? HandOver::kDone : HandOver::kRefused;
}

}  // namespace drafthold::settings
