// Rescans of the folder a view shows: the list is changed in place, never
// emptied, and an item stays an item while its drawing stays in the folder.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "main_window/view_rules.h"
#include "shell_support/message_loop.h"
#include "shell_support/win_helpers.h"
#include "thumbnail_cache/thumbnail_cache.h"
#include "main_window_fixture.h"

namespace drafthold::test {
namespace {

// Counts the list's insert, delete and change notifications, as the window
// gets them, and the fewest items the list held at any of them.
class ListChanges {
 public:
  ListChanges(HWND window, HWND list) : window_(window), list_(list) {
    SetWindowSubclass(window_, Proc, 1, reinterpret_cast<DWORD_PTR>(this));
  }
  ~ListChanges() { RemoveWindowSubclass(window_, Proc, 1); }
  ListChanges(const ListChanges&) = delete;
  ListChanges& operator=(const ListChanges&) = delete;

  int inserts = 0, deletes = 0, changed = 0, fewest = INT_MAX;
  void Reset() { inserts = deletes = changed = 0, fewest = INT_MAX; }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                               DWORD_PTR data) {
    auto* self = reinterpret_cast<ListChanges*>(data);
    if (message == WM_NOTIFY) {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->hwndFrom == self->list_) {
        if (header->code == LVN_INSERTITEM) ++self->inserts;
        if (header->code == LVN_ITEMCHANGED) ++self->changed;
        if (header->code == LVN_DELETEITEM || header->code == LVN_DELETEALLITEMS) {
          ++self->deletes;
          // Told before the item goes.
          self->fewest = std::min(self->fewest, ListView_GetItemCount(self->list_) - 1);
        }
      }
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
  }
  HWND window_, list_;
};

class ScanInPlaceTest : public MainWindowTest {
 protected:
  int Badge(int view, int item) {
    return static_cast<int>(ListView_GetItemState(list(view), item, LVIS_STATEIMAGEMASK) >> 12);
  }
  int Find(int view, const std::wstring& key) {
    const std::vector<ListedItem> items = Items(view);
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].key == key) return static_cast<int>(i);
    }
    return -1;
  }
};

TEST_F(ScanInPlaceTest, ARescanChangesOnlyTheItemsOfTheDrawingsThatChanged) {
  for (const int readers : {0, MainWindowOptions::kDefaultReaderThreads}) {
    SCOPED_TRACE("readers " + std::to_string(readers));
    TempDir folder, cache;
    for (int i = 0; i < 12; ++i) folder.CopyTestData(kVersion27, L"a" + std::to_wstring(100 + i) + L".dwg");
    MakeWindow([&](MainWindowOptions& options) {
      options.readerThreads = readers;
      if (readers > 0) options.cache = ThumbnailCache::Open(std::filesystem::path(cache.path()));
      // Every lock file is held open by its CAD program.
      options.lockProbe = [](const std::wstring&) { return static_cast<DWORD>(ERROR_SHARING_VIOLATION); };
    });
    NavigateTo(0, folder.path());
    const std::vector<ListedItem> before = Items(0);
    ASSERT_EQ(before.size(), 12u);
    SelectItems(0, {8});
    ListChanges changes(window_->Window(), list(0));

    // Nothing changed: however the rescan comes, no item goes or comes.
    struct Trigger {
      const char* what;
      std::function<void()> run;
    };
    const Trigger triggers[] = {
        {"a rescan", [&] { window_->LoadDwgThumbnails(0); }},
        {"F5",
         [&] {
           PostMessageW(list(0), WM_KEYDOWN, VK_F5, 0);
           ProcessPendingMessages();  // the program's own loop, which sees the key first
         }},
        {"a box ticked", [&] { SendMessageW(window_->FilterBox(0, DrawingKind::kBackup), BM_CLICK, 0, 0); }},
        {"the box unticked",
         [&] { SendMessageW(window_->FilterBox(0, DrawingKind::kBackup), BM_CLICK, 0, 0); }},
    };
    for (const Trigger& trigger : triggers) {
      SCOPED_TRACE(trigger.what);
      changes.Reset();
      const int passes = pane(0).viewWrites;
      trigger.run();
      PumpMessages();
      EXPECT_GT(pane(0).viewWrites, passes) << "no rescan";
      EXPECT_EQ(changes.inserts, 0);
      EXPECT_EQ(changes.deletes, 0);
      EXPECT_EQ(Items(0), before);
      EXPECT_EQ(SelectedItems(0), std::vector<int>{8});
      EXPECT_EQ(Status(0), StatusText(12, 0));
    }

    // One drawing copied in, one replaced by a larger one, one deleted and
    // one opened by a colleague.
    const std::vector<unsigned char> pictureOf105 = ImagePixels(0, before[5].icon);
    folder.CopyTestData(kVersion27, L"a200.dwg");
    folder.CopyTestData(kVersion32, L"a105.dwg");
    ASSERT_TRUE(DeleteFileW((folder.path() + L"\\a103.dwg").c_str()));
    folder.CopyTestData(kVersion9, L"a101.dwl");
    changes.Reset();
    window_->LoadDwgThumbnails(0);
    PumpMessages();
    EXPECT_EQ(changes.inserts, 1);
    EXPECT_EQ(changes.deletes, 1);
    EXPECT_GE(changes.fewest, 11);
    // Of the items that stayed, only the opened drawing's changes (its
    // badge): the eight after the deleted one take new numbers, which
    // their labels show without a change of the item.
    EXPECT_LE(changes.changed, 1);
    // Folder order and numbers as a first scan of the folder gives them; each
    // drawing that stayed keeps its image, the new one takes one after all.
    std::vector<std::wstring> names = {L"a100", L"a101", L"a102", L"a104", L"a105", L"a106",
                                       L"a107", L"a108", L"a109", L"a110", L"a111", L"a200"};
    const std::vector<ListedItem> after = Items(0);
    ASSERT_EQ(after.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      const std::wstring key = folder.path() + L"\\" + names[i] + L".dwg";
      EXPECT_EQ(after[i].key, key);
      EXPECT_EQ(after[i].text, ThumbnailText(names[i] + L".dwg", static_cast<int>(i) + 1));
      const auto was =
          std::find_if(before.begin(), before.end(), [&](const ListedItem& b) { return b.key == key; });
      EXPECT_EQ(after[i].icon, was != before.end() ? was->icon : 14) << names[i];
    }
    EXPECT_NE(ImagePixels(0, after[4].icon), pictureOf105) << "the replaced drawing shows its new picture";
    EXPECT_EQ(Badge(0, 1), MainWindow::kOpenBadge);
    EXPECT_EQ(Badge(0, 0), 0);
    // a108 stays selected, one place up.
    EXPECT_EQ(SelectedItems(0), std::vector<int>{Find(0, folder.path() + L"\\a108.dwg")});
    EXPECT_EQ(Status(0), StatusText(12, 0));

    // The colleague closes the drawing.
    ASSERT_TRUE(DeleteFileW((folder.path() + L"\\a101.dwl").c_str()));
    changes.Reset();
    window_->LoadDwgThumbnails(0);
    PumpMessages();
    EXPECT_EQ(Badge(0, 1), 0);
    EXPECT_EQ(changes.inserts + changes.deletes, 0);
  }
}

// Colleagues change the folder a view shows: each change shows in the list
// without a key, and the other drawings keep their items and images.
TEST_F(ScanInPlaceTest, ChangesInTheShownFolderShowWithoutAKey) {
  TempDir folder;
  for (int i = 0; i < 6; ++i) folder.CopyTestData(kVersion27, L"a" + std::to_wstring(100 + i) + L".dwg");
  MakeWindow([&](MainWindowOptions& options) {
    FolderWatchOptions watch;
    watch.quietMs = 50;
    options.folderWatch = watch;
    options.lockProbe = [](const std::wstring&) { return static_cast<DWORD>(ERROR_SHARING_VIOLATION); };
  });
  NavigateTo(0, folder.path());
  ASSERT_TRUE(PumpUntil([&] { return window_->Watching(0); }));
  const std::vector<ListedItem> before = Items(0);
  ASSERT_EQ(before.size(), 6u);
  ListChanges changes(window_->Window(), list(0));
  const auto path = [&](const wchar_t* name) { return folder.path() + L"\\" + name; };
  const auto keepTheirImages = [&](size_t count) {
    const std::vector<ListedItem> items = Items(0);
    for (size_t i = 0; i < count && i < items.size(); ++i) EXPECT_EQ(items[i].icon, before[i].icon);
  };

  // A drawing copied in.
  folder.CopyTestData(kVersion27, L"a200.dwg");
  ASSERT_TRUE(PumpUntil([&] { return Find(0, path(L"a200.dwg")) == 6; }));
  EXPECT_EQ(changes.inserts, 1);
  EXPECT_EQ(changes.deletes, 0);
  keepTheirImages(6);
  EXPECT_EQ(Status(0), StatusText(7, 0));

  // One replaced by another of a different size.
  changes.Reset();
  const std::vector<unsigned char> old = ImagePixels(0, before[2].icon);
  folder.CopyTestData(kVersion32, L"a102.dwg");
  ASSERT_TRUE(PumpUntil([&] { return ImagePixels(0, before[2].icon) != old; }));
  EXPECT_EQ(changes.inserts + changes.deletes, 0);
  keepTheirImages(6);

  // A lock held and released.
  folder.CopyTestData(kVersion9, L"a104.dwl");
  ASSERT_TRUE(PumpUntil([&] { return Badge(0, 4) == MainWindow::kOpenBadge; }));
  ASSERT_TRUE(DeleteFileW(path(L"a104.dwl").c_str()));
  ASSERT_TRUE(PumpUntil([&] { return Badge(0, 4) == 0; }));
  EXPECT_EQ(changes.inserts + changes.deletes, 0);

  // One deleted.
  ASSERT_TRUE(DeleteFileW(path(L"a200.dwg").c_str()));
  ASSERT_TRUE(PumpUntil([&] { return Items(0).size() == 6; }));
  EXPECT_EQ(changes.deletes, 1);
  EXPECT_EQ(changes.inserts, 0);
  keepTheirImages(6);
  EXPECT_EQ(Status(0), StatusText(6, 0));

  // Another view on the same folder shares its watch; a view that goes
  // elsewhere leaves the watch of its old folder to the other, and the last
  // to go ends it.
  NavigateTo(1, folder.path());
  EXPECT_EQ(window_->WatchCount(), 1u);
  TempDir other;
  NavigateTo(0, other.path());
  ASSERT_TRUE(PumpUntil([&] { return window_->Watching(0); }));
  EXPECT_EQ(window_->WatchCount(), 2u);
  NavigateTo(1, other.path());
  EXPECT_EQ(window_->WatchCount(), 1u);
}

// A folder whose server refuses to report changes: its status line says
// so, F5 still shows what changed, and other folders are watched.
TEST_F(ScanInPlaceTest, AFolderThatCannotBeWatchedSaysSoAndF5ShowsItsChanges) {
  TempDir refusing, watched;
  refusing.CopyTestData(kVersion27, L"a.dwg");
  watched.CopyTestData(kVersion27, L"b.dwg");
  MakeWindow([&](MainWindowOptions& options) {
    FolderWatchOptions watch;
    watch.quietMs = 50;
    watch.refuses = [folder = refusing.path()](const std::wstring& asked) {
      return asked.starts_with(folder);
    };
    options.folderWatch = watch;
  });
  NavigateTo(1, watched.path());
  NavigateTo(0, refusing.path());
  const std::wstring unwatched = StatusText(1, 0) + L" " + kUnwatchedText;
  ASSERT_TRUE(PumpUntil([&] { return Status(0) == unwatched; })) << Status(0);
  ASSERT_TRUE(PumpUntil([&] { return window_->Watching(1); }));
  EXPECT_FALSE(window_->Watching(0));
  EXPECT_EQ(Status(1), StatusText(1, 0));

  refusing.CopyTestData(kVersion27, L"c.dwg");
  PostMessageW(list(0), WM_KEYDOWN, VK_F5, 0);
  ProcessPendingMessages();  // the program's own loop, which sees the key first
  ASSERT_TRUE(PumpUntil([&] { return Items(0).size() == 2; }));
  EXPECT_EQ(Status(0), StatusText(2, 0) + L" " + kUnwatchedText);
}

// A lock file on a file server that takes its time: the window answers
// meanwhile, and the badge comes with the scan.
TEST_F(ScanInPlaceTest, ALockFileThatBlocksLeavesTheWindowAnswering) {
  TempDir folder;
  folder.CopyTestData(kVersion27, L"plan.dwg");
  folder.CopyTestData(kVersion9, L"plan.dwl");
  std::atomic<int> asked = 0, answered = 0;
  HWND window = nullptr;
  MakeWindow([&](MainWindowOptions& options) {
    options.lockProbe = [&](const std::wstring&) {
      ++asked;
      if (AnswersWhileTheCallerWaits(window)) ++answered;
      return static_cast<DWORD>(ERROR_SHARING_VIOLATION);
    };
  });
  window = window_->Window();
  NavigateTo(0, folder.path());
  EXPECT_EQ(asked.load(), 1);
  EXPECT_EQ(answered.load(), 1);
  ASSERT_EQ(Items(0).size(), 1u);
  EXPECT_EQ(Badge(0, 0), MainWindow::kOpenBadge);
}

}  // namespace
}  // namespace drafthold::test
