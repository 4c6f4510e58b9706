// Watching the folder a view shows, so that its thumbnail list stays live as
// colleagues save, copy, rename and delete drawings and as the CAD program
// creates and removes its lock files. One watch per folder, on a thread of its
// own; the window hears of changes by a posted message and takes them.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace drafthold {

// What changed in a watched folder since the window last took it.
struct FolderChanges {
  // The file names (without the folder) of drawings (by the scan's rule:
  // ending in dwg, bak or ac$, in any case) and lock files (.dwl, .dwl2)
  // that were added, changed, removed or renamed (both names of a rename),
  // each once, in the order they first changed. A name may be gone again by
  // now, or may be back: the window looks.
  std::vector<std::wstring> names;
  // The system lost changes (its buffer overflowed, or a file server sent
  // records that do not fit together): the folder must be listed again.
  // `names` then holds only what was not lost.
  bool overflowed = false;
  // The watch stopped working (the server went, the folder was deleted, a
  // handle error): the folder is no longer watched, and no further message
  // comes. Reported once.
  bool failed = false;

  bool empty() const noexcept { return names.empty() && !overflowed && !failed; }
};

struct FolderWatchOptions {
  // Changes are gathered until the folder has been quiet this long...
  unsigned quietMs = 300;
  // ...or at most this long after the first of them, so that a long copy
  // into the folder shows as it goes rather than only at its end.
  unsigned longestGatherMs = 2000;
  // A drawing that another program still has open for writing is held back,
  // and tried again this often until it is free (or gone); the other names
  // are reported meanwhile.
  unsigned settleRetryMs = 1000;
  // ...but for at most this long: a CAD program may keep the drawing it
  // edits open for writing until it closes it, long after each save.
  unsigned longestHoldMs = 5000;
  // The system's notification buffer. A file server takes at most 64 KB;
  // tests make it tiny to force an overflow.
  DWORD bufferBytes = 64 * 1024;
  // How long the destructor waits for the watch's thread to close the folder
  // before it leaves the thread to end on its own.
  unsigned stopWaitMs = 200;
  // For tests: called on the watch's thread just before a drawing is tried,
  // with its name; it may block, as a call to a file server that does not
  // answer would.
  std::function<void(const std::wstring& name)> beforeSettleCheck;
  // For tests: whether the first request for changes in `folder` is refused,
  // as some servers and NAS devices refuse every one.
  std::function<bool(const std::wstring& folder)> refuses;
};

class FolderWatch {
 public:
  // Starts watching `folder` (an absolute path; a trailing backslash is
  // allowed) on a thread of its own. Null when the folder cannot be watched:
  // it cannot be opened, or the system refuses the first request for changes
  // (some servers and NAS devices answer ERROR_INVALID_FUNCTION or
  // ERROR_NOT_SUPPORTED), or no thread can be started; the window then has
  // only its own refreshes.
  //
  // When changes are ready, posts `message` to `window` with wParam `cookie`
  // and lParam 0, once, and not again until Take() is called.
  //
  // Start takes as long as opening the folder does, which on a file server
  // that does not answer may be long: it may be called from any thread, and
  // the watch keeps working after that thread has ended.
  static std::unique_ptr<FolderWatch> Start(const std::wstring& folder, HWND window, UINT message,
                                            WPARAM cookie, FolderWatchOptions options = {});

  // Stops watching: no message is posted once this has begun. Waits for the
  // watch's thread at most FolderWatchOptions::stopWaitMs; a thread stuck in
  // a call to a file server ends by itself later, owning all it uses.
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  const std::wstring& Folder() const noexcept { return folder_; }

  // What changed since the last call; after the message, usually on the
  // window's thread (any thread may call it).
  FolderChanges Take();

 private:
  struct Shared;
  FolderWatch(std::wstring folder, std::shared_ptr<Shared> shared);

  std::wstring folder_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace drafthold
