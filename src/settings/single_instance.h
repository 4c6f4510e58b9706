// One window per user and session: the running window's handle is published
// in a named slot that only this user's starts in this session find, and a
// later start hands its command line to that window instead of opening one
// of its own.
#pragma once

#include <windows.h>

#include <string>

namespace drafthold::settings {

// The slot's name for the user this process runs as: the user's SID in it,
// under the session's own namespace ("Local\"), so that neither another user
// nor another session (a second logon, a remote desktop) finds the window.
std::wstring InstanceName();

class InstanceSlot {
 public:
  // `name`: InstanceName() in the program; tests may pass their own.
  explicit InstanceSlot(const std::wstring& name);
  ~InstanceSlot();
  InstanceSlot(const InstanceSlot&) = delete;
  InstanceSlot& operator=(const InstanceSlot&) = delete;

  // Holds back the other starts of the slot, for at most `waitMs`, until
  // Unlock: two starts made at once (Explorer's verb on two folders) would
  // otherwise both find no window and open two.
  void Lock(DWORD waitMs);
  void Unlock();

  // The published window; null when none is, or it has gone.
  HWND Window() const;
  void Publish(HWND window);
  // Clears the slot if it still holds `window`.
  void Withdraw(HWND window);

  enum class HandOver { kDone, kNoWindow, kRefused, kNoAnswer };
  // Sends a hand-over message (settings/hand_over.h) to the published window
  // and waits at most `timeoutMs` for its answer; a window that is hung gets
  // nothing.
  HandOver HandTo(const std::wstring& message, DWORD timeoutMs) const;

 private:
  HANDLE mutex_ = nullptr;
  HANDLE mapping_ = nullptr;
  volatile LONG64* slot_ = nullptr;  // the window's handle as a number
  bool locked_ = false;
};

}  // namespace drafthold::settings
