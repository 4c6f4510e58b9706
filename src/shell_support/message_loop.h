// The program's message loop and the "process pending window messages" step
// that long operations (the scan, launching, navigation) take in their midst.
#pragma once

#include <windows.h>

#include <functional>

namespace drafthold {

// Sees each message before it is translated and dispatched; returns true when
// it has dealt with the message (a dialog's keyboard handling, a key preview).
class MessageFilter {
 public:
  virtual ~MessageFilter() = default;
  virtual bool PreTranslate(MSG& message) = 0;
};

// Filters run newest first in both the main loop and ProcessPendingMessages.
void AddMessageFilter(MessageFilter* filter);
void RemoveMessageFilter(MessageFilter* filter);

// Dispatches the messages already queued for this thread and returns. A
// WM_QUIT met here is posted again, so that the main loop still ends, and
// QuitRequested() turns true: long operations check it and stop early.
void ProcessPendingMessages();

bool QuitRequested();

// The one wait of a long operation on a window's thread: until `event` is
// signalled, the thread's messages are answered. `onMessages` runs when
// messages wake the wait (it processes them, usually through
// ProcessPendingMessages), `onIdle` when `idleMs` pass without either; each
// returns whether to go on waiting. True when the event came, false when one
// of them ended the wait.
bool PumpingWait(HANDLE event, const std::function<bool()>& onMessages,
                 const std::function<bool()>& onIdle = {}, DWORD idleMs = INFINITE);

// Runs until WM_QUIT; returns its exit code.
int RunMessageLoop();

}  // namespace drafthold
