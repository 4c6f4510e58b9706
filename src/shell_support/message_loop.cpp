/*
 * Keeps one process-wide list of message filters and a quit flag. Three users share them: the main
 * loop, the nested pump that long operations call, and a wait that keeps answering messages. Every
 * message taken from the queue passes the filters, newest first, before it is translated and
 * dispatched. A WM_QUIT met by the nested pump is posted again and raises the flag, so the outer
 * loop still ends.
 */
#include "shell_support/message_loop.h"

#include <algorithm>
#include <vector>

namespace drafthold {

namespace {
std::vector<MessageFilter*>& Filters() {
  static std::vector<MessageFilter*> filters;
  return filters;
}

bool g_quitRequested = false;

void TranslateAndDispatch(MSG& message) {
  // A filter may remove itself while it runs, so walk a copy.
  const std::vector<MessageFilter*> filters = Filters();
  // The walk runs in reverse, so the filter added last looks first. The first filter that returns
  // true takes the message, and it is then neither translated nor dispatched.
  for (auto it = filters.rbegin(); it != filters.rend(); ++it) {
    if ((*it)->PreTranslate(message)) return;
  }
  TranslateMessage(&message);
  DispatchMessageW(&message);
}
}  // namespace

void AddMessageFilter(MessageFilter* filter) { Filters().push_back(filter); }

void RemoveMessageFilter(MessageFilter* filter) {
  auto& filters = Filters();
  filters.erase(std::remove(filters.begin(), filters.end(), filter), filters.end());
}

void ProcessPendingMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      g_quitRequested = true;
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    TranslateAndDispatch(message);
  }
}

bool QuitRequested() { return g_quitRequested; }

bool PumpingWait(HANDLE event, const std::function<bool()>& onMessages, const std::function<bool()>& onIdle,
                 DWORD idleMs) {
  for (;;) {
    // With one handle, WAIT_OBJECT_0 + 1 means queued input woke the wait. QS_ALLINPUT makes any
    // kind of message count as input.
    const DWORD woke = MsgWaitForMultipleObjects(1, &event, FALSE, idleMs, QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0) return true;
    if (woke == WAIT_OBJECT_0 + 1) {
      if (!onMessages()) return false;
    } else if (woke == WAIT_TIMEOUT) {
      if (onIdle && !onIdle()) return false;
    } else {
      return false;  // the handle is no good: nothing to wait for
    }
  }
}

int RunMessageLoop() {
  MSG message;
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    // A result of -1 is GetMessage's error result, and it ends the loop the same way as WM_QUIT.
    if (got == 0 || got == -1) break;
    TranslateAndDispatch(message);
  }
  // The flag is also set when the main loop itself ends, so any code that checks it afterwards
  // stops early.
  g_quitRequested = true;
  return static_cast<int>(message.wParam);
}

}  // namespace drafthold
