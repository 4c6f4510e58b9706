// The folder watch on real folders: what each kind of change reports, that a
// burst gives one message, that a drawing still being written waits for its
// writer, overflow and failure, and that a watch that goes posts nothing more,
// also while its thread hangs in a call to a file server.
#include "folder_watch/folder_watch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shell_support/handles.h"
#include "support/test_support.h"

namespace drafthold {
namespace {

using test::TempDir;
using testing::ElementsAre;
using testing::UnorderedElementsAreArray;

constexpr UINT kChanged = WM_APP + 26;
constexpr WPARAM kCookie = 0x5EED;
// How long a test waits for a message that should come: far longer than it
// takes, so that a busy machine does not fail a test.
constexpr DWORD kPatienceMs = 10000;

// Options for tests: the program's gathering, but drawings tried again soon.
FolderWatchOptions TestOptions() {
  FolderWatchOptions options;
  options.settleRetryMs = 100;
  return options;
}

class FolderWatchTest : public testing::Test {
 protected:
  void SetUp() override {
    window_.reset(
        CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr));
    ASSERT_NE(window_, nullptr);
  }

  std::unique_ptr<FolderWatch> Watch(const std::wstring& folder, FolderWatchOptions options = TestOptions()) {
    return FolderWatch::Start(folder, window_.get(), kChanged, kCookie, std::move(options));
  }

  // Waits up to `timeoutMs` for the watch's message, dispatching any other.
  bool WaitForMessage(DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.hwnd == window_.get() && message.message == kChanged) {
          EXPECT_EQ(message.wParam, kCookie);
          EXPECT_EQ(message.lParam, 0);
          return true;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      const ULONGLONG now = GetTickCount64();
      if (now >= deadline) return false;
      MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(deadline - now), QS_ALLINPUT,
                                  MWMO_INPUTAVAILABLE);
    }
  }

  // The changes of the next message; none (and a failure) when none comes.
  FolderChanges NextChanges(FolderWatch& watch) {
    if (!WaitForMessage(kPatienceMs)) {
      ADD_FAILURE() << "no message from the watch";
      return {};
    }
    return watch.Take();
  }

  // Whether no message comes for `ms`: by default three quiet periods and a little more.
  bool NoMessageFor(DWORD ms = 3 * FolderWatchOptions{}.quietMs + 100) { return !WaitForMessage(ms); }

  UniqueHwnd window_;
};

void Remove(const TempDir& folder, const wchar_t* name) { ASSERT_TRUE(DeleteFileW((folder / name).c_str())); }
void Rename(const TempDir& folder, const wchar_t* from, const wchar_t* to) {
  ASSERT_TRUE(MoveFileW((folder / from).c_str(), (folder / to).c_str()));
}
// Writes over the start of a file without changing its size.
void Overwrite(const TempDir& folder, const wchar_t* name) {
  UniqueFile file(CreateFileW((folder / name).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_NE(file.get(), INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file.get(), "AC1032", 6, &written, nullptr));
}

struct ChangeCase {
  const char* what;
  std::vector<const wchar_t*> before;  // files there when the watch starts
  std::function<void(const TempDir&)> change;
  std::vector<std::wstring> names;
};

const ChangeCase kChangeCases[] = {
    {"a drawing copied in", {}, [](const TempDir& d) { d.WriteFile(L"new.dwg", "AC1032"); }, {L"new.dwg"}},
    {"a drawing grown",
     {L"grow.dwg"},
     [](const TempDir& d) { d.WriteFile(L"grow.dwg", std::string(5000, 'x')); },
     {L"grow.dwg"}},
    {"a drawing rewritten at the same size",
     {L"same.dwg"},
     [](const TempDir& d) { Overwrite(d, L"same.dwg"); },
     {L"same.dwg"}},
    {"a drawing deleted", {L"old.dwg"}, [](const TempDir& d) { Remove(d, L"old.dwg"); }, {L"old.dwg"}},
    {"a drawing renamed",
     {L"before.dwg"},
     [](const TempDir& d) { Rename(d, L"before.dwg", L"after.dwg"); },
     {L"before.dwg", L"after.dwg"}},
    {"a save: the drawing kept as backup, a new one written",
     {L"plan.dwg"},
     [](const TempDir& d) {
       Rename(d, L"plan.dwg", L"plan.bak");
       d.WriteFile(L"plan.dwg", "AC1032");
     },
     {L"plan.dwg", L"plan.bak"}},
    {"an autosave and a backup in capitals",
     {},
     [](const TempDir& d) {
       d.WriteFile(L"plan_1_1_0042.ac$", "AC1032");
       d.WriteFile(L"PLAN.BAK", "AC1032");
     },
     {L"plan_1_1_0042.ac$", L"PLAN.BAK"}},
    {"lock files created",
     {},
     [](const TempDir& d) {
       d.WriteFile(L"plan.dwl", "anna");
       d.WriteFile(L"plan.DWL2", "<whoami/>");
     },
     {L"plan.dwl", L"plan.DWL2"}},
    {"a lock file deleted",
     {L"plan.dwl2"},
     [](const TempDir& d) { Remove(d, L"plan.dwl2"); },
     {L"plan.dwl2"}},
};

TEST_F(FolderWatchTest, EachChangeIsReportedByNameInOneMessage) {
  for (const ChangeCase& c : kChangeCases) {
    SCOPED_TRACE(c.what);
    TempDir folder;
    for (const wchar_t* name : c.before) folder.WriteFile(name, "AC1027");
    std::unique_ptr<FolderWatch> watch = Watch(folder.path());
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(watch->Folder(), folder.path());
    c.change(folder);
    const FolderChanges changes = NextChanges(*watch);
    EXPECT_THAT(changes.names, UnorderedElementsAreArray(c.names));
    EXPECT_FALSE(changes.overflowed);
    EXPECT_FALSE(changes.failed);
  }
}

TEST_F(FolderWatchTest, ABurstOfChangesGivesOneMessage) {
  TempDir folder;
  FolderWatchOptions options = TestOptions();
  options.longestGatherMs = kPatienceMs;  // the burst may take its time on a busy machine
  // A quiet period a loaded machine does not make by pausing the writer
  // between two of its writes.
  options.quietMs = 1000;
  std::unique_ptr<FolderWatch> watch = Watch(folder.path(), options);
  ASSERT_NE(watch, nullptr);
  // A burst that lasts twice the quiet period, with no pause in it: fifty
  // drawings written again and again, some removed and written anew.
  std::vector<std::wstring> names;
  for (int i = 0; i < 50; ++i) names.push_back(L"d" + std::to_wstring(i) + L".dwg");
  const ULONGLONG start = GetTickCount64();
  for (size_t i = 0; i < names.size() || GetTickCount64() - start < 2 * options.quietMs; ++i) {
    const std::wstring& name = names[i % names.size()];
    folder.WriteFile(name, "AC1032");
    if (i % 10 == 0) Remove(folder, name.c_str());
  }
  EXPECT_THAT(NextChanges(*watch).names, UnorderedElementsAreArray(names));
  EXPECT_TRUE(NoMessageFor(3 * options.quietMs + 100));
}

TEST_F(FolderWatchTest, FilesOfOtherKindsAreLeftOut) {
  TempDir folder;
  std::unique_ptr<FolderWatch> watch = Watch(folder.path());
  ASSERT_NE(watch, nullptr);
  for (const wchar_t* name : {L"notes.txt", L"plan.dwg.tmp", L"plan.dwt", L"plan.dwl3", L"plan.sv$"})
    folder.WriteFile(name, "x");
  folder.MakeDir(L"sub");
  folder.WriteFile(L"sub\\inner.dwg", "AC1032");  // not watched: the watch is of the folder alone
  folder.WriteFile(L"real.dwg", "AC1032");
  EXPECT_THAT(NextChanges(*watch).names, ElementsAre(L"real.dwg"));
}

TEST_F(FolderWatchTest, MessagesWaitForTheFolderToBeQuiet) {
  TempDir folder;
  std::unique_ptr<FolderWatch> watch = Watch(folder.path());
  ASSERT_NE(watch, nullptr);
  const ULONGLONG written = GetTickCount64();
  folder.WriteFile(L"plan.dwg", "AC1032");
  ASSERT_TRUE(WaitForMessage(kPatienceMs));
  const ULONGLONG waited = GetTickCount64() - written;
  std::printf("from a write to the message: %llu ms (quiet period %u ms)\n", waited, TestOptions().quietMs);
  // The timer's tick may be coarse: a little less still counts.
  EXPECT_GE(waited + 20, TestOptions().quietMs);
}

TEST_F(FolderWatchTest, AFolderThatNeverGoesQuietIsReportedAnyway) {
  TempDir folder;
  FolderWatchOptions options = TestOptions();
  options.quietMs = 10 * kPatienceMs;  // as if changes never stopped
  options.longestGatherMs = 200;
  std::unique_ptr<FolderWatch> watch = Watch(folder.path(), options);
  ASSERT_NE(watch, nullptr);
  folder.WriteFile(L"plan.dwg", "AC1032");
  EXPECT_THAT(NextChanges(*watch).names, ElementsAre(L"plan.dwg"));
}

TEST_F(FolderWatchTest, OneMessageUntilTheWindowTakesTheChanges) {
  TempDir folder;
  std::unique_ptr<FolderWatch> watch = Watch(folder.path());
  ASSERT_NE(watch, nullptr);
  folder.WriteFile(L"a.dwg", "AC1032");
  ASSERT_TRUE(WaitForMessage(kPatienceMs));
  folder.WriteFile(L"b.dwg", "AC1032");
  EXPECT_TRUE(NoMessageFor());
  EXPECT_THAT(watch->Take().names, ElementsAre(L"a.dwg", L"b.dwg"));
  EXPECT_TRUE(watch->Take().empty());
  folder.WriteFile(L"c.dwg", "AC1032");
  EXPECT_THAT(NextChanges(*watch).names, ElementsAre(L"c.dwg"));
}

// Another program with the file open while the watch looks at it.
struct HolderCase {
  const char* what;
  const wchar_t* name;
  DWORD access, share;
  bool heldBack;  // reported only once the holder closes it
};

const HolderCase kHolderCases[] = {
    {"a writer sharing nothing", L"busy.dwg", GENERIC_WRITE, 0, true},
    {"a writer sharing reading", L"busy.dwg", GENERIC_WRITE, FILE_SHARE_READ, true},
    {"a writer sharing everything", L"busy.dwg", GENERIC_WRITE,
     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
    {"a reader sharing only reading", L"busy.dwg", GENERIC_READ, FILE_SHARE_READ, false},
    {"a lock file held by the CAD program", L"busy.dwl", GENERIC_WRITE, FILE_SHARE_READ, false},
};

TEST_F(FolderWatchTest, ADrawingStillBeingWrittenWaitsForItsWriter) {
  for (const HolderCase& c : kHolderCases) {
    SCOPED_TRACE(c.what);
    TempDir folder;
    std::unique_ptr<FolderWatch> watch = Watch(folder.path());
    ASSERT_NE(watch, nullptr);
    folder.WriteFile(c.name, "AC1032");
    UniqueFile holder(
        CreateFileW((folder / c.name).c_str(), c.access, c.share, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(holder.get(), INVALID_HANDLE_VALUE);
    folder.WriteFile(L"other.dwg", "AC1032");
    const std::vector<std::wstring> first = NextChanges(*watch).names;
    if (c.heldBack) {
      EXPECT_THAT(first, ElementsAre(L"other.dwg"));
      holder.reset();
      EXPECT_THAT(NextChanges(*watch).names, ElementsAre(c.name));
    } else {
      EXPECT_THAT(first, UnorderedElementsAreArray({std::wstring(c.name), std::wstring(L"other.dwg")}));
    }
  }
}

// A CAD program keeps the drawing it edits open for writing after each
// save: the save shows once the hold has lasted its longest.
TEST_F(FolderWatchTest, ADrawingHeldOpenForWritingShowsAfterTheLongestHold) {
  TempDir folder;
  FolderWatchOptions options = TestOptions();
  options.longestHoldMs = 400;
  std::unique_ptr<FolderWatch> watch = Watch(folder.path(), options);
  ASSERT_NE(watch, nullptr);
  folder.WriteFile(L"edited.dwg", "AC1032");
  UniqueFile editor(CreateFileW((folder / L"edited.dwg").c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_NE(editor.get(), INVALID_HANDLE_VALUE);
  folder.WriteFile(L"other.dwg", "AC1032");
  EXPECT_THAT(NextChanges(*watch).names, ElementsAre(L"other.dwg"));
  EXPECT_THAT(NextChanges(*watch).names, ElementsAre(L"edited.dwg"));
}

TEST_F(FolderWatchTest, ATinyBufferOverflowsAndTheWatchGoesOn) {
  TempDir folder;
  FolderWatchOptions options = TestOptions();
  // Room for the records of a.dwg (a creation and a write come as up to
  // three records, 70 bytes) but for none of the long names (146 bytes each).
  options.bufferBytes = 128;
  std::unique_ptr<FolderWatch> watch = Watch(folder.path(), options);
  ASSERT_NE(watch, nullptr);
  for (int i = 10; i < 60; ++i)
    folder.WriteFile(
        L"a drawing with a name long enough to overflow a small buffer " + std::to_wstring(i) + L".dwg",
        "AC1032");
  EXPECT_TRUE(NextChanges(*watch).overflowed);
  // After the window has listed the folder again, changes come by name.
  folder.WriteFile(L"a.dwg", "AC1032");
  const FolderChanges after = NextChanges(*watch);
  EXPECT_THAT(after.names, ElementsAre(L"a.dwg"));
  EXPECT_FALSE(after.overflowed);
}

// The window may start a watch from a worker thread, since opening a folder
// on a server can take long; a request for changes is cancelled when the
// thread that made it ends, under Wine as on Windows.
TEST_F(FolderWatchTest, AWatchStartedOnAThreadThatHasEndedKeepsWatching) {
  TempDir folder;
  std::unique_ptr<FolderWatch> watch;
  std::thread([&] { watch = Watch(folder.path()); }).join();
  ASSERT_NE(watch, nullptr);
  folder.WriteFile(L"plan.dwg", "AC1032");
  const FolderChanges changes = NextChanges(*watch);
  EXPECT_THAT(changes.names, ElementsAre(L"plan.dwg"));
  EXPECT_FALSE(changes.failed);
}

TEST_F(FolderWatchTest, AFolderThatCannotBeWatchedGivesNoWatch) {
  TempDir folder;
  const std::wstring file = folder.WriteFile(L"plan.dwg", "AC1032");
  for (const std::wstring& path : {folder / L"missing", folder / L"missing\\deeper", file})
    EXPECT_EQ(Watch(path), nullptr) << testing::PrintToString(path);
}

bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

TEST_F(FolderWatchTest, DeletingTheWatchedFolderReportsFailureOnce) {
  // Wine (a platform fact) watches through inotify and tells nothing when the
  // watched folder itself is deleted or renamed: the request stays pending,
  // and asking again succeeds. Windows ends the request with an error.
  if (UnderWine()) GTEST_SKIP() << "Wine does not report the watched folder's deletion";
  TempDir parent;
  const std::wstring watched = parent.MakeDir(L"watched");
  std::unique_ptr<FolderWatch> watch = Watch(watched);
  ASSERT_NE(watch, nullptr);
  ASSERT_TRUE(RemoveDirectoryW(watched.c_str()));
  EXPECT_TRUE(NextChanges(*watch).failed);
  EXPECT_TRUE(NoMessageFor());
  EXPECT_TRUE(watch->Take().empty());
}

TEST_F(FolderWatchTest, AWatchThatGoesEndsItsThreadAndPostsNothingMore) {
  TempDir folder;
  FolderWatchOptions options = TestOptions();
  // Waiting this long would mean that the thread did not end when told.
  options.stopWaitMs = kPatienceMs;
  std::unique_ptr<FolderWatch> watch = Watch(folder.path(), options);
  ASSERT_NE(watch, nullptr);
  UniqueFile writer(CreateFileW((folder / L"busy.dwg").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_ALWAYS, 0, nullptr));
  ASSERT_NE(writer.get(), INVALID_HANDLE_VALUE);
  folder.WriteFile(L"other.dwg", "AC1032");
  // busy.dwg is held back now, and tried again every 100 ms.
  EXPECT_THAT(NextChanges(*watch).names, ElementsAre(L"other.dwg"));
  const ULONGLONG before = GetTickCount64();
  watch.reset();
  EXPECT_LT(GetTickCount64() - before, kPatienceMs / 2);
  writer.reset();
  folder.WriteFile(L"after.dwg", "AC1032");
  EXPECT_TRUE(NoMessageFor());
}

// What a hanging call of a file server shares with the test: the watch's
// thread may still be in it after the test has let go of the watch.
struct Hang {
  UniqueFile entered{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  UniqueFile release{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  std::atomic<bool> hanging = false;
};

TEST_F(FolderWatchTest, AWatchGoesAtOnceWhileItsThreadHangsInAServerCall) {
  TempDir folder;
  auto hang = std::make_shared<Hang>();
  FolderWatchOptions options = TestOptions();
  options.beforeSettleCheck = [hang](const std::wstring&) {
    hang->hanging = true;
    SetEvent(hang->entered.get());
    WaitForSingleObject(hang->release.get(), kPatienceMs);
    hang->hanging = false;
  };
  std::unique_ptr<FolderWatch> watch = Watch(folder.path(), options);
  ASSERT_NE(watch, nullptr);
  folder.WriteFile(L"plan.dwg", "AC1032");
  ASSERT_EQ(WaitForSingleObject(hang->entered.get(), kPatienceMs), WAIT_OBJECT_0);
  const ULONGLONG before = GetTickCount64();
  watch.reset();
  const ULONGLONG took = GetTickCount64() - before;
  EXPECT_TRUE(hang->hanging) << "the watch waited for the server";
  EXPECT_LT(took, 2 * FolderWatchOptions{}.stopWaitMs + 200);
  SetEvent(hang->release.get());
  EXPECT_TRUE(test::PumpUntil([&] { return !hang->hanging; }));
  EXPECT_TRUE(NoMessageFor());
}

}  // namespace
}  // namespace drafthold
