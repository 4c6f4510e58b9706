#include "folder_watch/folder_watch.h"

#include <algorithm>
#include <cstddef>
#include <condition_variable>
#include <future>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "folder_watch/change_records.h"
#include "shell_support/disk_file.h"
#include "shell_support/handles.h"

namespace drafthold {

// The records are read by ParseChangeRecords, which knows their layout without
// the system's header.
static_assert(offsetof(FILE_NOTIFY_INFORMATION, FileName) == kChangeRecordHeaderBytes);

namespace {

// Names (added, removed, renamed), sizes and write times: a drawing saved,
// copied in, replaced or deleted, and a lock file appearing or going. Not
// attributes or access times, which change as drawings are merely read.
constexpr DWORD kNotifyFilter =
    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;

std::wstring WithBackslash(std::wstring path) {
  if (path.empty() || path.back() != L'\\') path += L'\\';
  return path;
}

// Whether another program still has the drawing open for writing. Asking to
// read while sharing reading and deletion, but not writing, fails with a
// sharing violation while any handle with write access is open (and while a
// program holds the file without sharing reading at all); a program that only
// reads does not hold it back. While this handle is open, a program that opens
// the drawing for writing is refused in turn (the CAD program saving at that
// moment would be told that the file is in use), so it is closed at once.
// Sharing deletion keeps a rename or delete from failing meanwhile. Any other
// failure (gone, no access) leaves the drawing to the window.
bool StillBeingWritten(const std::wstring& path) {
  const HANDLE file =
      CreateFileW(NonDevicePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(file);
  return false;
}

// The folder's handle with its one request for changes. The system writes
// into the buffer until the request completes, so nothing of it is freed
// while a request is out, whatever way the thread leaves: the destructor
// cancels it and waits for the cancel to complete (which, on a server that
// does not answer, may take long; the thread is then on its own).
class DirectoryRequest {
 public:
  DirectoryRequest(const std::wstring& folder, DWORD bufferBytes)
      : done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        // DWORDs, since the records must be DWORD-aligned; at least one.
        buffer_(std::max<std::size_t>((std::size_t{bufferBytes} + 3) / sizeof(DWORD), 1)),
        bufferBytes_(bufferBytes) {
    // A trailing backslash keeps a folder named like a device (COM1) from
    // opening the device.
    folder_.reset(CreateFileW(WithBackslash(folder).c_str(), FILE_LIST_DIRECTORY,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
    if (folder_.get() == INVALID_HANDLE_VALUE) folder_.reset();
  }
  ~DirectoryRequest() {
    if (!out_) return;
    CancelIoEx(folder_.get(), &overlapped_);
    DWORD ignored = 0;
    GetOverlappedResult(folder_.get(), &overlapped_, &ignored, TRUE);
  }
  DirectoryRequest(const DirectoryRequest&) = delete;
  DirectoryRequest& operator=(const DirectoryRequest&) = delete;

  // Signalled when the request completes.
  HANDLE Done() const noexcept { return done_.get(); }

  // Asks for the next changes; false (with the system's error) when refused.
  bool Ask() {
    if (!folder_ || !done_) return false;
    overlapped_ = {};
    overlapped_.hEvent = done_.get();
    out_ = ReadDirectoryChangesW(folder_.get(), buffer_.data(), bufferBytes_, FALSE, kNotifyFilter, nullptr,
                                 &overlapped_, nullptr) != FALSE;
    return out_;
  }

  // After Done(): the records, or the error that ended the request.
  struct Answer {
    DWORD error = ERROR_SUCCESS;
    std::span<const unsigned char> records;
  };
  Answer Take() {
    Answer answer;
    DWORD got = 0;
    out_ = false;
    if (!GetOverlappedResult(folder_.get(), &overlapped_, &got, FALSE)) {
      answer.error = GetLastError();
      return answer;
    }
    // The count comes from outside (a server); no more than the buffer holds
    // is ever read.
    answer.records = std::span(reinterpret_cast<const unsigned char*>(buffer_.data()),
                               std::min<std::size_t>(got, bufferBytes_));
    return answer;
  }

 private:
  UniqueFile folder_;
  UniqueFile done_;
  std::vector<DWORD> buffer_;
  DWORD bufferBytes_;
  OVERLAPPED overlapped_{};
  bool out_ = false;  // a request is with the system
};

ULONGLONG Now() { return GetTickCount64(); }

DWORD Until(ULONGLONG deadline, ULONGLONG now) {
  return deadline <= now ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, INFINITE - 1));
}

}  // namespace

// Who owns what: the constants are set before the thread starts; the thread
// alone owns the folder's handle, its buffer and what it is gathering (locals
// of Run and Watch); the members below `mutex` are shared with the owner, who
// may be gone while the thread still runs.
struct FolderWatch::Shared {
  Shared(std::wstring folder, HWND window, UINT message, WPARAM cookie, FolderWatchOptions options)
      : folder(std::move(folder)),
        window(window),
        message(message),
        cookie(cookie),
        options(std::move(options)),
        stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

  void Run(std::promise<bool>& started);
  void Watch(DirectoryRequest& request);
  bool Stopping() const { return WaitForSingleObject(stop.get(), 0) == WAIT_OBJECT_0; }
  // Adds to what the window takes, and tells the window unless it has been
  // told already; false when its message queue was full (try again later).
  bool Hand(std::vector<std::wstring> names, bool overflowed, bool failed);

  const std::wstring folder;
  const HWND window;
  const UINT message;
  const WPARAM cookie;
  const FolderWatchOptions options;
  const UniqueFile stop;  // set by the owner: the thread ends

  std::mutex mutex;
  std::condition_variable ended;
  NameSet ready;
  bool overflowed = false, failed = false;
  bool posted = false;    // the window has a message it has not answered with Take
  bool stopping = false;  // the owner has gone or is going: nothing more is posted
  bool finished = false;  // the thread has closed the folder
};

bool FolderWatch::Shared::Hand(std::vector<std::wstring> names, bool lost, bool broken) {
  std::lock_guard lock(mutex);
  // Checked under the lock that the destructor takes first, so that nothing
  // is posted once the owner has begun to go.
  if (stopping) return true;
  for (const std::wstring& name : names) ready.Add(name);
  overflowed = overflowed || lost;
  failed = failed || broken;
  if (posted || (ready.empty() && !overflowed && !failed)) return true;
  posted = PostMessageW(window, message, cookie, 0) != FALSE;
  // A window that is gone will not take anything: no use trying again.
  return posted || GetLastError() != ERROR_NOT_ENOUGH_QUOTA;
}

void FolderWatch::Shared::Run(std::promise<bool>& started) {
  DirectoryRequest request(folder, options.bufferBytes);
  // The first request is made here, not on the thread that called Start: a
  // request is cancelled when the thread that made it ends.
  const bool asked = !(options.refuses && options.refuses(folder)) && request.Ask();
  started.set_value(asked);
  if (!asked) return;
  try {
    Watch(request);
  } catch (...) {
    // Out of memory among the names: the window is told that the watch is
    // over rather than left with a folder that silently went stale.
    try {
      Hand({}, false, true);
    } catch (...) {
    }
  }
}

void FolderWatch::Shared::Watch(DirectoryRequest& request) {
  NameSet gathered;  // changed since the last hand-over, waiting for quiet
  NameSet held;      // drawings still open for writing elsewhere
  bool lost = false;
  bool gathering = false, unposted = false;
  ULONGLONG firstChange = 0, lastChange = 0, nextTry = 0;

  // Since when each held drawing has been held.
  std::unordered_map<std::wstring, ULONGLONG> heldSince;

  // The names that may go to the window now: drawings that are still being
  // written stay in `held`, for at most longestHoldMs: a CAD program keeps
  // the drawing it edits open for writing after each save, and the user
  // would not see a colleague's save until the colleague closes it.
  const auto settled = [&](std::vector<std::wstring> names) {
    std::vector<std::wstring> out;
    for (const std::wstring& name : names) {
      if (Stopping()) break;
      if (WatchedKindOf(name) == WatchedKind::kDrawing) {
        if (options.beforeSettleCheck) options.beforeSettleCheck(name);
        const ULONGLONG since = heldSince.try_emplace(name, Now()).first->second;
        if (Now() - since < options.longestHoldMs && StillBeingWritten(WithBackslash(folder) + name)) {
          if (held.empty()) nextTry = Now() + options.settleRetryMs;
          held.Add(name);
          continue;
        }
        heldSince.erase(name);
      }
      held.Remove(name);
      out.push_back(name);
    }
    return out;
  };

  for (;;) {
    ULONGLONG now = Now();
    DWORD wait = INFINITE;
    if (gathering)
      wait = std::min(
          wait, Until(std::min(lastChange + options.quietMs, firstChange + options.longestGatherMs), now));
    if (!held.empty() || unposted) wait = std::min(wait, Until(nextTry, now));
    const HANDLE events[] = {stop.get(), request.Done()};
    const DWORD woke = WaitForMultipleObjects(2, events, FALSE, wait);
    if (woke == WAIT_OBJECT_0) return;
    now = Now();
    if (woke == WAIT_OBJECT_0 + 1) {
      const DirectoryRequest::Answer answer = request.Take();
      bool relevant = false;
      if (answer.error == ERROR_SUCCESS && !answer.records.empty()) {
        const ChangeRecordNames records = ParseChangeRecords(answer.records);
        for (const std::wstring& name : records.names) {
          if (!WatchedKindOf(name)) continue;
          // A name seen already still counts: a drawing written in many
          // pieces keeps the folder from being quiet.
          gathered.Add(name);
          relevant = true;
        }
        relevant = relevant || records.damaged;
        lost = lost || records.damaged;
      } else if (answer.error == ERROR_SUCCESS || answer.error == ERROR_NOTIFY_ENUM_DIR) {
        // More changed than the buffer could hold: Windows completes with no
        // bytes or with ERROR_NOTIFY_ENUM_DIR; Wine with the error.
        relevant = lost = true;
      }
      const bool broken = answer.error != ERROR_SUCCESS && answer.error != ERROR_NOTIFY_ENUM_DIR;
      if (broken || !request.Ask()) {
        // The server went, the folder was deleted or the handle broke: what
        // was gathered goes out unchecked with the news, once. Wine (a
        // platform fact) never comes here when the watched folder is deleted
        // or renamed: its inotify watch stays pending and silent.
        std::vector<std::wstring> names = held.Take();
        for (std::wstring& name : gathered.Take()) names.push_back(std::move(name));
        Hand(std::move(names), lost, true);
        return;
      }
      if (relevant) {
        if (!gathering) firstChange = now;
        gathering = true;
        lastChange = now;
      }
      continue;
    }
    if (woke != WAIT_TIMEOUT) {
      Hand({}, false, true);
      return;
    }
    std::vector<std::wstring> out;
    bool overflowed = false;
    if (gathering && (now >= lastChange + options.quietMs || now >= firstChange + options.longestGatherMs)) {
      gathering = false;
      overflowed = std::exchange(lost, false);
      out = settled(gathered.Take());
    } else if (!held.empty() && now >= nextTry) {
      // An overflow waits for the quiet too: the window lists the folder
      // again once the burst that caused it is over, not in its midst.
      out = settled(held.names());
      nextTry = Now() + options.settleRetryMs;
    }
    if (out.empty() && !overflowed && !unposted) continue;
    unposted = !Hand(std::move(out), overflowed, false);
    // A full message queue: the window is told again at the next try.
    if (unposted && held.empty()) nextTry = Now() + options.settleRetryMs;
  }
}

FolderWatch::FolderWatch(std::wstring folder, std::shared_ptr<Shared> shared)
    : folder_(std::move(folder)), shared_(std::move(shared)) {}

std::unique_ptr<FolderWatch> FolderWatch::Start(const std::wstring& folder, HWND window, UINT message,
                                                WPARAM cookie, FolderWatchOptions options) {
  auto shared = std::make_shared<Shared>(folder, window, message, cookie, std::move(options));
  if (!shared->stop) return nullptr;
  std::promise<bool> started;
  std::future<bool> asked = started.get_future();
  try {
    std::thread([shared, started = std::move(started)]() mutable {
      try {
        shared->Run(started);
      } catch (...) {
        // Only making the request can throw here (its buffer); Start then
        // hears of it through the promise, which goes unanswered.
      }
      std::lock_guard lock(shared->mutex);
      shared->finished = true;
      shared->ended.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return nullptr;
  }
  try {
    if (!asked.get()) return nullptr;
  } catch (const std::future_error&) {
    return nullptr;  // the thread could not even make its buffer
  }
  return std::unique_ptr<FolderWatch>(new FolderWatch(folder, std::move(shared)));
}

FolderWatch::~FolderWatch() {
  std::unique_lock lock(shared_->mutex);
  shared_->stopping = true;
  SetEvent(shared_->stop.get());
  shared_->ended.wait_for(lock, std::chrono::milliseconds(shared_->options.stopWaitMs),
                          [&] { return shared_->finished; });
}

FolderChanges FolderWatch::Take() {
  std::lock_guard lock(shared_->mutex);
  FolderChanges changes;
  changes.names = shared_->ready.Take();
  changes.overflowed = std::exchange(shared_->overflowed, false);
  changes.failed = std::exchange(shared_->failed, false);
  shared_->posted = false;
  return changes;
}

}  // namespace drafthold
