// The scan with reader threads and the thumbnail cache: what it shows is the
// serial scan's exactly, an unchanged drawing is not read again (also after
// the program starts again), and no bad database changes what is shown.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "drawing_reading/drawing_files.h"
#include "main_window/main_window_fixture.h"
#include "shell_support/win_helpers.h"
#include "thumbnail_cache/thumbnail_cache.h"

namespace drafthold::test {
namespace {

// What one view shows after a scan, pictures included.
struct Snapshot {
  std::vector<ListedItem> items;
  std::wstring status;
  int images = 0;
  std::vector<std::vector<unsigned char>> pixels;
  bool operator==(const Snapshot&) const = default;
};

class ScanCacheTest : public MainWindowTest {
 protected:
  Snapshot ShownIn(int view) {
    Snapshot shown{Items(view), Status(view), ImageCount(view), {}};
    for (int position = 1; position <= shown.images; ++position)
      shown.pixels.push_back(ImagePixels(view, position));
    return shown;
  }
  // A new run of the program with reader threads and the cache in `cacheFolder_`.
  void Restart(int readers = MainWindowOptions::kDefaultReaderThreads,
               std::chrono::milliseconds stopWait = ReaderPool::kStopWait) {
    MakeWindow([&](MainWindowOptions& options) {
      options.readerThreads = readers;
      options.readerStopWait = stopWait;
      options.cache = ThumbnailCache::Open(std::filesystem::path(cacheFolder_.path()));
    });
  }
  // How long a call of a file server that does not answer hangs in these
  // tests: far longer than closing may wait for it, so that a close that
  // waited for it sees it end.
  static constexpr DWORD kHangMs = 10000;
  size_t Reads() { return pictures_->Asked().size(); }
  // After a scan that closed the window while `count` calls of a file server
  // waited for `release` (at most kHangMs): the window went, and the window
  // object ended, without waiting for them beyond the bound the test gave;
  // they end once released.
  void ExpectClosedWithoutWaiting(HWND hwnd, const std::atomic<int>& hanging, int count, HANDLE release) {
    EXPECT_FALSE(IsWindow(hwnd));
    window_.reset();
    EXPECT_EQ(hanging.load(), count) << "closing waited for the file server";
    SetEvent(release);
    PumpUntil([&] { return hanging.load() == 0; });
  }

  // The real drawings, and files the scan counts but does not list or shows
  // with the placeholder: cut short, empty, no drawing at all.
  void FillWithFixtures(const TempDir& folder) {
    for (const wchar_t* name :
         {L"r11_BLANK.DWG", L"r11_LINE1.DWG", L"r14_R14.dwg", L"r14_sample_AC1014.dwg", L"r2000_807_1.dwg",
          L"r2004_sample_AC1018.dwg", L"r2007_sample_AC1021.dwg", L"r2010_sample_AC1024.dwg",
          L"r2013_dimtad-dimjust.dwg", L"r2018_BLOCKPOLARPARAMETER.dwg", L"r2018_geoloc.dwg"})
      folder.CopyTestData(std::wstring(L"dwg/") + name);
    std::string cut;
    {
      std::ifstream whole(std::filesystem::path(folder / L"r2018_geoloc.dwg"), std::ios::binary);
      cut.resize(3000);
      whole.read(cut.data(), static_cast<std::streamsize>(cut.size()));
    }
    folder.WriteFile(L"cut short.dwg", cut);
    folder.WriteFile(L"empty.dwg", "");
    folder.WriteFile(L"notes.dwg", "these are no drawing\r\n");
    folder.WriteFile(L"header only.dwg", "AC1032\r\n");
    folder.WriteFile(L"old.bak", "AC1027\r\n");
  }

  TempDir cacheFolder_;
};

TEST_F(ScanCacheTest, ReaderThreadsAndTheCacheShowExactlyWhatTheSerialScanShows) {
  TempDir folder;
  FillWithFixtures(folder);
  NavigateTo(0, folder.path());
  const Snapshot serial = ShownIn(0);
  // Two of version 11 and three of a later one with no picture to show: cut
  // short, a first line alone, and one that stores no picture.
  ASSERT_EQ(serial.status, L"15 drawings found  -  5 without thumbnail preview.");

  // Read by the threads, then from the cache's memory, then from its
  // database after a restart, then by one thread.
  Restart();
  NavigateTo(0, folder.path());
  EXPECT_EQ(ShownIn(0), serial);
  NavigateTo(0, cacheFolder_.path());
  NavigateTo(0, folder.path());
  EXPECT_EQ(ShownIn(0), serial);
  Restart();
  NavigateTo(0, folder.path());
  EXPECT_EQ(ShownIn(0), serial);
  Restart(1);
  NavigateTo(0, folder.path());
  EXPECT_EQ(ShownIn(0), serial);
}

TEST_F(ScanCacheTest, AnUnchangedDrawingIsReadOnceAcrossFoldersAndRuns) {
  TempDir folder, elsewhere;
  folder.CopyTestData(kVersion27, L"a.dwg");
  folder.CopyTestData(kVersion32, L"b.dwg");
  folder.CopyTestData(kVersion32NoPicture, L"no picture.dwg");
  for (const wchar_t* name : {L"a.dwg", L"b.dwg", L"no picture.dwg"}) SetWriteTime(folder / name, kSomeTime);
  // The same name in another folder is another drawing.
  elsewhere.CopyTestData(kVersion27, L"a.dwg");
  SetWriteTime(elsewhere / L"a.dwg", kSomeTime);

  Restart();
  NavigateTo(0, folder.path());
  EXPECT_EQ(Reads(), 3u);
  const Snapshot first = ShownIn(0);
  NavigateTo(0, elsewhere.path());
  EXPECT_EQ(Reads(), 4u);
  NavigateTo(0, folder.path());
  EXPECT_EQ(Reads(), 4u);

  // After a restart nothing is read; then only what changed is, whether its
  // write time or its size.
  Restart();
  NavigateTo(0, folder.path());
  EXPECT_EQ(Reads(), 4u);
  EXPECT_EQ(ShownIn(0), first);
  SetWriteTime(folder / L"a.dwg", kSomeTime + 10'000'000);
  {
    std::ofstream grow(std::filesystem::path(folder / L"b.dwg"), std::ios::binary | std::ios::app);
    grow << "tail";
  }
  SetWriteTime(folder / L"b.dwg", kSomeTime);
  NavigateTo(0, folder.path());
  std::vector<std::wstring> asked = pictures_->Asked();
  std::sort(asked.begin() + 4, asked.end());
  EXPECT_EQ(std::vector<std::wstring>(asked.begin() + 4, asked.end()),
            (std::vector<std::wstring>{folder / L"a.dwg", folder / L"b.dwg"}));
  EXPECT_EQ(ShownIn(0), first);
}

TEST_F(ScanCacheTest, ADamagedDatabaseIsRebuiltAndTheScanShowsTheSameThumbnails) {
  TempDir folder;
  folder.CopyTestData(kVersion27, L"a.dwg");
  folder.CopyTestData(kVersion32, L"b.dwg");
  NavigateTo(0, folder.path());
  const Snapshot serial = ShownIn(0);
  Restart();
  NavigateTo(0, folder.path());
  const std::filesystem::path database =
      std::filesystem::path(cacheFolder_.path()) / ThumbnailCache::kFileName;
  std::string good;
  {
    MakeWindow();  // lets go of the database
    std::ifstream in(database, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(good.size(), 100u);

  std::string newer = good;
  newer[60] = 0x7F;  // the header's user version: a schema from a later program
  std::string noise(good.size(), '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919u) >> 3);
  for (const std::string& bad : {good.substr(0, good.size() / 2), noise, newer}) {
    std::filesystem::remove(database.string() + ".damaged");
    {
      std::ofstream out(database, std::ios::binary | std::ios::trunc);
      out << bad;
    }
    const size_t before = Reads();
    Restart();
    NavigateTo(0, folder.path());
    EXPECT_EQ(ShownIn(0), serial);
    EXPECT_EQ(Reads(), before + 2);
    // Rebuilt: the next run reads nothing.
    Restart();
    NavigateTo(0, folder.path());
    EXPECT_EQ(Reads(), before + 2);
    EXPECT_EQ(ShownIn(0), serial);
  }
}

TEST_F(ScanCacheTest, ANewerRequestDuringAParallelScanLeavesNothingOfTheOld) {
  TempDir first, second;
  for (int n = 0; n < 60; ++n) first.CopyTestData(kVersion27, L"f" + std::to_wstring(n) + L".dwg");
  second.CopyTestData(kVersion32, L"s1.dwg");
  second.CopyTestData(kVersion9, L"s2.dwg");
  Restart();
  // On a reader thread, while the first folder is read: the pane completes
  // a navigation to the second.
  std::atomic<bool> posted = false;
  pictures_->beforeAnswer = [&](const std::wstring& path) {
    if (path == first / L"f3.dwg" && !posted.exchange(true)) pane(0).PostNavigate(L"second", second.path());
  };
  NavigateTo(0, first.path());
  ASSERT_TRUE(posted);
  // Reads of the first folder still in flight end on the threads; nothing
  // of them may reach the list.
  pictures_->beforeAnswer = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return pictures_->ReadsInFlight() == 0; }));
  PumpMessages();

  EXPECT_EQ(Items(0), (std::vector<ListedItem>{{second / L"s1.dwg", L"s1.dwg- Drawing 1", 2},
                                               {second / L"s2.dwg", L"s2.dwg- Drawing 2", 3}}));
  EXPECT_EQ(ImageCount(0), 3);
  EXPECT_EQ(Status(0), L"2 drawings found  -  1 without thumbnail preview.");
  EXPECT_FALSE(BarVisible());
  // The threads stopped short of the first folder's end.
  EXPECT_LT(Reads(), 60u);
}

// A file server that stops answering while drawings are read: the window
// still closes, and the program can end, while the reads hang.
TEST_F(ScanCacheTest, ClosingDuringReadsThatHangDoesNotWaitForThem) {
  TempDir folder;
  for (const wchar_t* name : {L"a.dwg", L"b.dwg", L"c.dwg"}) folder.CopyTestData(kVersion27, name);
  // Closing waits for reads in flight no longer than its bound: none here.
  Restart(MainWindowOptions::kDefaultReaderThreads, std::chrono::milliseconds(0));
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> hanging = 0;
  HWND hwnd = window_->Window();
  pictures_->beforeAnswer = [&](const std::wstring&) {
    if (++hanging == 3) PostMessageW(hwnd, WM_CLOSE, 0, 0);
    WaitForSingleObject(release, kHangMs);
    --hanging;
  };
  NavigateTo(0, folder.path());
  ExpectClosedWithoutWaiting(hwnd, hanging, 3, release);
  pictures_->beforeAnswer = nullptr;
  CloseHandle(release);
}

// A file server that does not answer a listing: the window goes on to the
// next folder opened, and closes, while the listing hangs; nothing of the
// listing reaches the list when it ends.
TEST_F(ScanCacheTest, AListingThatHangsHoldsNeitherTheNextFolderNorTheWindowsEnd) {
  TempDir slow, next;
  slow.CopyTestData(kVersion27, L"old.dwg");
  next.CopyTestData(kVersion32, L"new.dwg");
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> hanging = 0;
  std::function<void()> whileHanging;  // on the listing's thread, as it begins to hang
  MakeWindow([&](MainWindowOptions& options) {
    options.folderListing = [&](const std::wstring& folder, std::vector<std::wstring>* lockFiles) {
      if (folder == slow.path() + L"\\") {
        ++hanging;
        whileHanging();
        WaitForSingleObject(release, kHangMs);
        --hanging;
      }
      return ListFolderEntries(folder, lockFiles);
    };
  });
  const std::vector<ListedItem> nextItems = {{next / L"new.dwg", L"new.dwg- Drawing 1", 2}};

  whileHanging = [&] { pane(0).PostNavigate(L"next", next.path()); };
  NavigateTo(0, slow.path());
  EXPECT_EQ(hanging.load(), 1);
  EXPECT_EQ(Items(0), nextItems);
  EXPECT_EQ(Status(0), L"1 drawing found.");
  // Once the server answers, the folder lists as any other: the abandoned
  // listing left nothing behind that holds it.
  SetEvent(release);
  ASSERT_TRUE(PumpUntil([&] { return hanging.load() == 0; }));
  EXPECT_EQ(Items(0), nextItems);
  whileHanging = [] {};
  NavigateTo(0, slow.path());
  EXPECT_EQ(Items(0), (std::vector<ListedItem>{{slow / L"old.dwg", L"old.dwg- Drawing 1", 2}}));
  NavigateTo(0, next.path());
  EXPECT_EQ(Items(0), nextItems);

  ResetEvent(release);
  HWND hwnd = window_->Window();
  whileHanging = [&] { PostMessageW(hwnd, WM_CLOSE, 0, 0); };
  NavigateTo(0, slow.path());
  ExpectClosedWithoutWaiting(hwnd, hanging, 1, release);
  CloseHandle(release);
}

TEST_F(ScanCacheTest, TheAboutBoxShowsTheCachesSizeAndClearsIt) {
  TempDir folder;
  folder.CopyTestData(kVersion27, L"a.dwg");
  folder.CopyTestData(kVersion32, L"b.dwg");
  Restart();
  NavigateTo(0, folder.path());
  PostMessageW(window_->HelpButton(), BM_CLICK, 0, 0);
  PumpMessages();
  HWND about = window_->AboutWindow();
  ASSERT_NE(about, nullptr);
  const auto line = [&] { return WindowText(GetDlgItem(about, AboutBox::kCacheId)); };
  // Counted off the window's thread: the line says so until the count comes.
  EXPECT_EQ(line().rfind(L"Thumbnail cache: ", 0), 0u) << line();
  PumpUntil([&] { return line().rfind(L"Thumbnail cache: counting", 0) != 0; });
  EXPECT_EQ(line().rfind(L"Thumbnail cache: 2 drawings, ", 0), 0u) << line();

  SendMessageW(GetDlgItem(about, AboutBox::kClearCacheId), BM_CLICK, 0, 0);
  PumpUntil([&] { return IsWindowEnabled(GetDlgItem(about, AboutBox::kClearCacheId)) != FALSE; });
  PumpUntil([&] { return line().rfind(L"Thumbnail cache: counting", 0) != 0; });
  EXPECT_EQ(line().rfind(L"Thumbnail cache: 0 drawings, ", 0), 0u) << line();
  // Cleared: the drawings are read again.
  const size_t before = Reads();
  Restart();
  NavigateTo(0, folder.path());
  EXPECT_EQ(Reads(), before + 2);
}

}  // namespace
}  // namespace drafthold::test
