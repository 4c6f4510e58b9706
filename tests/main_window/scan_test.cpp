// The drawing scan over real folders of real drawings, driven by the test
// panes' NavigateComplete.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "main_window/view_rules.h"
#include "shell_support/win_helpers.h"
#include "thumbnail_cache/thumbnail_cache.h"
#include "main_window_fixture.h"

namespace drafthold::test {
namespace {

class ScanTest : public MainWindowTest {
 protected:
  // Each case's folder scanned `passes` times, with a look elsewhere between.
  template <typename Cases>
  void RunCases(const Cases& cases, int passes);
  TempDir cacheFolder_;
};

// Whether any handle is still open on the file: opening it with no sharing
// fails while one is.
bool IsClosed(const std::wstring& path) {
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  return file.get() != INVALID_HANDLE_VALUE;
}

TEST_F(ScanTest, WorkedExample) {
  TempDir folder;
  folder.CopyTestData(kVersion15, L"A.DWG");
  folder.CopyTestData(kVersion9, L"b.dwg");
  folder.WriteFile(L"c.dwg", "This line names no format\r\nAC1015 on the second line does not count\r\n");
  folder.CopyTestData(kVersion27, L"d.bak");
  folder.WriteFile(L"notes.txt", "AC1015\r\n");

  NavigateTo(0, folder.path());

  const std::wstring base = folder.path() + L"\\";
  EXPECT_EQ(window_->FolderPath(0), base);
  EXPECT_EQ(Items(0), (std::vector<ListedItem>{{base + L"A.DWG", L"A.DWG- Drawing 1", 2},
                                               {base + L"b.dwg", L"b.dwg- Drawing 2", 3}}));
  EXPECT_EQ(Status(0), L"3 drawings found  -  1 without thumbnail preview.");
  ASSERT_EQ(ImageCount(0), 3);
  // Image 1 is the placeholder, and the version 9 drawing shows it too; the
  // preview was asked for the version 15 drawing only.
  EXPECT_EQ(ImagePixels(0, 1), ImagePixels(0, 3));
  EXPECT_NE(ImagePixels(0, 2), ImagePixels(0, 1)) << "the version 15 drawing shows its own preview";
  EXPECT_EQ(pictures_->asked, std::vector<std::wstring>{base + L"A.DWG"});
  EXPECT_FALSE(BarVisible());
  EXPECT_EQ(pane(0).View(), ExplorerView::kViewList);
  for (const wchar_t* name : {L"A.DWG", L"b.dwg", L"c.dwg", L"d.bak"})
    EXPECT_TRUE(IsClosed(folder / name)) << name;
}

TEST_F(ScanTest, FoldersThatAreNeverListed) {
  TempDir drawings;
  drawings.CopyTestData(kVersion27, L"plan.dwg");
  struct Case {
    const wchar_t* path;  // as the pane reports it
    const wchar_t* lastNavigatedUrl;
    const wchar_t* folderPath;
  };
  const Case cases[] = {
      {L"My Computer", L"", L"My Computer\\"},
      {L"Recycle Bin", L"", L"Recycle Bin\\"},
      {L"Desktop", L"", L"\\"},  // no navigation has completed: nothing to stand for the desktop
      {L"Control Panel", L"", L"Control Panel\\"},
      {L"", L"", L"\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(std::wstring(c.path)));
    NavigateTo(0, drawings.path());
    ASSERT_EQ(Items(0).size(), 1u);

    bool barShown = false;
    pictures_->beforeAnswer = [&](const std::wstring&) { barShown = true; };
    LastNavigatedUrl() = c.lastNavigatedUrl;
    NavigateAndScan(0, L"Somewhere", c.path);
    pictures_->beforeAnswer = nullptr;

    EXPECT_EQ(window_->FolderPath(0), c.folderPath);
    EXPECT_TRUE(Items(0).empty());
    EXPECT_EQ(ImageCount(0), 0);
    EXPECT_EQ(Status(0), L"");
    EXPECT_FALSE(BarVisible());
    EXPECT_FALSE(barShown);
  }

  // A view that has not navigated yet lists nothing either.
  window_->LoadDwgThumbnails(L"Path3");
  EXPECT_TRUE(Items(2).empty());
  EXPECT_EQ(Status(2), L"");
}

TEST_F(ScanTest, DesktopStandsForTheLastNavigatedFolder) {
  TempDir desktop;
  desktop.CopyTestData(kVersion32, L"site.dwg");
  LastNavigatedUrl() = desktop.path();
  NavigateAndScan(0, L"Desktop", L"Desktop");

  EXPECT_EQ(window_->FolderPath(0), desktop.path() + L"\\");
  EXPECT_EQ(Items(0), (std::vector<ListedItem>{{desktop / L"site.dwg", L"site.dwg- Drawing 1", 2}}));
  EXPECT_EQ(Status(0), L"1 drawing found.");
}

TEST_F(ScanTest, ProgressBarRunsAcrossTheTrackAndStaysForOneFile) {
  struct Sample {
    bool visible;
    double width;
  };
  std::vector<Sample> samples;
  pictures_->beforeAnswer = [&](const std::wstring&) {
    samples.push_back({BarVisible(), window_->ProgressBarWidthTwips()});
  };

  TempDir one;
  one.CopyTestData(kVersion15, L"only.dwg");
  NavigateTo(0, one.path());
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_TRUE(samples[0].visible);
  EXPECT_EQ(samples[0].width, 1.0);  // a single name leaves the bar at its start width
  EXPECT_EQ(Status(0), L"1 drawing found.");
  EXPECT_FALSE(BarVisible());

  samples.clear();
  TempDir three;
  for (const wchar_t* name : {L"p1.dwg", L"p2.dwg", L"p3.dwg"}) three.CopyTestData(kVersion27, name);
  NavigateTo(0, three.path());
  ASSERT_EQ(samples.size(), 3u);
  EXPECT_EQ(samples[0].width, 0.0);
  EXPECT_EQ(samples[1].width, 1690.0);
  EXPECT_EQ(samples[2].width, 3380.0);
  EXPECT_FALSE(BarVisible());
}

TEST_F(ScanTest, StatusAndItemsForEachKindOfFolder) {
  struct File {
    const wchar_t* name;
    const wchar_t* source;  // test data to copy, or null for `content`
    const char* content;
  };
  struct Case {
    const char* what;
    std::vector<File> files;
    std::vector<std::pair<std::wstring, int>> items;  // text, icon
    int images;
    const wchar_t* status;
  };
  const Case cases[] = {
      {"no file of a ticked kind",
       {{L"a.bak", kVersion15, nullptr}, {L"notes.txt", nullptr, "AC1015"}},
       {},
       0,
       L""},
      {"no AC10 in any first line",
       {{L"a.dwg", nullptr, "AC2015\r"}, {L"b.dwg", nullptr, "MC0.0\r"}, {L"c.dwg", nullptr, "AutoCAD\r"}},
       {},
       1,
       L"3 drawings found."},
      {"one drawing of version 9",
       {{L"old.dwg", kVersion9, nullptr}},
       {{L"old.dwg- Drawing 1", 2}},
       2,
       L"1 drawing found  -  1 without thumbnail preview."},
      {"version 9 without a carriage return in the whole file",
       {{L"blank.dwg", kVersion9NoCr, nullptr}},
       {{L"blank.dwg- Drawing 1", 2}},
       2,
       L"1 drawing found  -  1 without thumbnail preview."},
      {"an empty drawing is found but not listed, and the scan goes on",
       {{L"a.dwg", nullptr, ""}, {L"b.dwg", kVersion27, nullptr}},
       {{L"b.dwg- Drawing 1", 2}},
       2,
       L"2 drawings found."},
      {"extensions compared upper-cased, with no test for a dot",
       {{L"plan.DwG", kVersion27, nullptr},
        {L"mydwg", kVersion32, nullptr},
        {L"wg", kVersion32, nullptr},
        {L"plan.dwf", kVersion32, nullptr}},
       {{L"mydwg- Drawing 1", 2}, {L"plan.DwG- Drawing 2", 3}},
       3,
       L"2 drawings found."},
      {"the version boundary: 12 has a preview, 11 has not",
       {{L"v11.dwg", nullptr, "AC1011\r"},
        {L"v12.dwg", nullptr, "AC1012\r"},
        {L"xx.dwg", nullptr, "AC10xx\r"}},
       {{L"v11.dwg- Drawing 1", 2}, {L"v12.dwg- Drawing 2", 3}},
       3,
       L"3 drawings found  -  2 without thumbnail preview."},
      {"a newer drawing that stores no picture shows the placeholder and is counted",
       {{L"blocks.dwg", kVersion32NoPicture, nullptr}, {L"site.dwg", kVersion32, nullptr}},
       {{L"blocks.dwg- Drawing 1", 2}, {L"site.dwg- Drawing 2", 3}},
       3,
       L"2 drawings found  -  1 without thumbnail preview."},
  };
  // Read on the window's thread, and by the program's eight reader threads
  // with the cache (twice: the second time from the cache).
  for (const int readers : {0, MainWindowOptions::kDefaultReaderThreads}) {
    SCOPED_TRACE(readers);
    if (readers > 0) {
      MakeWindow([&](MainWindowOptions& options) {
        options.readerThreads = readers;
        options.cache = ThumbnailCache::Open(std::filesystem::path(cacheFolder_.path()));
      });
    }
    RunCases(cases, readers > 0 ? 2 : 1);
  }
}

template <typename Cases>
void ScanTest::RunCases(const Cases& cases, int passes) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir folder;
    for (const auto& file : c.files) {
      if (file.source != nullptr)
        folder.CopyTestData(file.source, file.name);
      else
        folder.WriteFile(file.name, file.content);
    }
    std::vector<ListedItem> expected;
    for (const auto& [text, icon] : c.items)
      expected.push_back({folder / text.substr(0, text.find(L"- Drawing")), text, icon});
    for (int pass = 0; pass < passes; ++pass) {
      SCOPED_TRACE(pass);
      NavigateTo(0, folder.path());
      EXPECT_EQ(Items(0), expected);
      EXPECT_EQ(ImageCount(0), c.images);
      EXPECT_EQ(Status(0), c.status);
      for (const auto& file : c.files) EXPECT_TRUE(IsClosed(folder / file.name));
      NavigateTo(0, cacheFolder_.path());
    }
  }
}

TEST_F(ScanTest, FilterBoxesRescanOnlyTheirView) {
  TempDir folder;
  folder.CopyTestData(kVersion27, L"plan.dwg");
  folder.CopyTestData(kVersion32, L"plan.bak");
  folder.WriteFile(L"notes.bak", "not a drawing\r");
  folder.CopyTestData(kVersion15, L"plan.ac$");
  NavigateTo(0, folder.path());
  NavigateTo(1, folder.path());
  NavigateTo(2, folder.path());
  ASSERT_EQ(Items(2).size(), 1u);

  // Each scan sets its pane's view mode first: the writes count the scans.
  const int before[3] = {pane(0).viewWrites, pane(1).viewWrites, pane(2).viewWrites};
  ClickBox(2, DrawingKind::kDrawing);
  ClickBox(2, DrawingKind::kBackup);
  EXPECT_EQ(pane(0).viewWrites, before[0]);
  EXPECT_EQ(pane(1).viewWrites, before[1]);
  EXPECT_EQ(pane(2).viewWrites, before[2] + 2);

  // The boxes' rescans change the list in place: a drawing that comes takes
  // an image after those the list held, so only keys and texts are compared.
  const auto keysAndTexts = [&](int view) {
    std::vector<std::pair<std::wstring, std::wstring>> shown;
    for (const ListedItem& item : Items(view)) shown.emplace_back(item.key, item.text);
    return shown;
  };
  using Shown = std::vector<std::pair<std::wstring, std::wstring>>;
  EXPECT_EQ(keysAndTexts(2), (Shown{{folder / L"plan.bak", L"plan.bak- Drawing 1"}}));
  EXPECT_EQ(Status(2), L"2 drawings found.");
  EXPECT_EQ(Items(0).size(), 1u);
  EXPECT_EQ(Items(0)[0].key, folder / L"plan.dwg");

  ClickBox(2, DrawingKind::kAutosave);
  EXPECT_EQ(keysAndTexts(2), (Shown{{folder / L"plan.ac$", L"plan.ac$- Drawing 1"},
                                    {folder / L"plan.bak", L"plan.bak- Drawing 2"}}));
  EXPECT_EQ(Status(2), L"3 drawings found.");
}

TEST_F(ScanTest, FileRemovedBetweenListingAndReadingIsPassedBy) {
  TempDir folder;
  folder.CopyTestData(kVersion27, L"a.dwg");
  folder.CopyTestData(kVersion32, L"b.dwg");
  folder.CopyTestData(kVersion9, L"c.dwg");
  pictures_->beforeAnswer = [&](const std::wstring& path) {
    if (path == folder / L"a.dwg") {
      EXPECT_TRUE(DeleteFileW((folder / L"b.dwg").c_str()));
    }
  };
  NavigateTo(0, folder.path());

  EXPECT_EQ(Items(0), (std::vector<ListedItem>{{folder / L"a.dwg", L"a.dwg- Drawing 1", 2},
                                               {folder / L"c.dwg", L"c.dwg- Drawing 2", 3}}));
  EXPECT_EQ(Status(0), L"3 drawings found  -  1 without thumbnail preview.");
  EXPECT_TRUE(IsClosed(folder / L"a.dwg"));
  EXPECT_TRUE(IsClosed(folder / L"c.dwg"));
}

TEST_F(ScanTest, NewerScanOfTheSameViewSupersedesTheOlder) {
  TempDir first, second;
  for (const wchar_t* name : {L"f1.dwg", L"f2.dwg", L"f3.dwg"}) first.CopyTestData(kVersion27, name);
  second.CopyTestData(kVersion32, L"s1.dwg");
  second.CopyTestData(kVersion9, L"s2.dwg");

  // While the first folder's first drawing is read, the pane completes a
  // navigation to the second folder: its scan runs inside the first one's
  // message processing.
  pictures_->beforeAnswer = [&](const std::wstring& path) {
    if (path == first / L"f1.dwg") pane(0).PostNavigate(L"second", second.path());
  };
  NavigateTo(0, first.path());

  EXPECT_EQ(Items(0), (std::vector<ListedItem>{{second / L"s1.dwg", L"s1.dwg- Drawing 1", 2},
                                               {second / L"s2.dwg", L"s2.dwg- Drawing 2", 3}}));
  EXPECT_EQ(ImageCount(0), 3);
  EXPECT_EQ(Status(0), L"2 drawings found  -  1 without thumbnail preview.");
  EXPECT_EQ(pictures_->asked, (std::vector<std::wstring>{first / L"f1.dwg", second / L"s1.dwg"}));
  EXPECT_EQ(window_->FolderPath(0), second.path() + L"\\");
  EXPECT_FALSE(BarVisible());
}

TEST_F(ScanTest, ScanOfAnotherViewInsideAScanMixesNothing) {
  TempDir first, second;
  for (const wchar_t* name : {L"f1.dwg", L"f2.dwg", L"f3.dwg"}) first.CopyTestData(kVersion27, name);
  second.CopyTestData(kVersion32, L"s1.dwg");

  std::vector<bool> barDuringFirst;
  pictures_->beforeAnswer = [&](const std::wstring& path) {
    if (path == first / L"f1.dwg") pane(1).PostNavigate(L"second", second.path());
    if (path.find(first.path()) == 0) barDuringFirst.push_back(BarVisible());
  };
  NavigateTo(0, first.path());

  EXPECT_EQ(Items(0), (std::vector<ListedItem>{{first / L"f1.dwg", L"f1.dwg- Drawing 1", 2},
                                               {first / L"f2.dwg", L"f2.dwg- Drawing 2", 3},
                                               {first / L"f3.dwg", L"f3.dwg- Drawing 3", 4}}));
  EXPECT_EQ(Status(0), L"3 drawings found.");
  EXPECT_EQ(Items(1), (std::vector<ListedItem>{{second / L"s1.dwg", L"s1.dwg- Drawing 1", 2}}));
  EXPECT_EQ(Status(1), L"1 drawing found.");
  // The inner scan ended first; the bar stayed up for the outer one.
  EXPECT_EQ(barDuringFirst, (std::vector<bool>{true, true, true}));
  EXPECT_FALSE(BarVisible());
}

TEST_F(ScanTest, ClosingTheWindowDuringAScanEndsItCleanly) {
  TempDir folder;
  for (const wchar_t* name : {L"f1.dwg", L"f2.dwg", L"f3.dwg"}) folder.CopyTestData(kVersion27, name);
  pictures_->beforeAnswer = [&](const std::wstring&) { PostMessageW(window_->Window(), WM_CLOSE, 0, 0); };
  HWND hwnd = window_->Window();
  NavigateTo(0, folder.path());

  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(destroyed_, 1);
  EXPECT_EQ(pictures_->asked.size(), 1u);
  for (const wchar_t* name : {L"f1.dwg", L"f2.dwg", L"f3.dwg"}) EXPECT_TRUE(IsClosed(folder / name));
  // Whatever arrives after the window is gone does nothing.
  NavigateAndScan(0, L"again", folder.path());
  window_->LoadDwgThumbnails(L"Path1");
  window_->ShowDwgThumbnail(L"f1.dwg");
}

// The user types in the name filter, chooses a sort, presses F5 or ticks a
// box, or a colleague opens a drawing, while the folder still fills, and
// again while a rescan reads drawings that changed: each drawing is listed
// once, and the status line counts what the list shows. Read on the
// window's thread and by reader threads.
TEST_F(ScanTest, WhatComesWhileAFolderFillsListsEachDrawingOnce) {
  TempDir folder;
  for (int i = 0; i < 40; ++i) folder.CopyTestData(kVersion27, L"a" + std::to_wstring(100 + i) + L".dwg");
  // The user acts again and again while drawings 15 to 29 are read, so that
  // some action meets drawings read but not yet in the list. Acts come from
  // the reader threads: each is posted, and runs inside the scan.
  struct Case {
    const char* what;
    std::function<void(int n)> act;
  };
  const Case cases[] = {
      {"type in the name filter and take it back",
       [&](int n) { PostMessageW(window_->NameFilterBox(0), WM_CHAR, n % 2 == 1 ? L'a' : L'\b', 0); }},
      {"turn the order round from the list's menu",
       [&](int) {
         PostMessageW(window_->Window(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list(0)), MAKELPARAM(0, 0));
       }},
      {"press F5", [&](int) { PostMessageW(list(0), WM_KEYDOWN, VK_F5, 0); }},
      {"tick a box and untick it",
       [&](int) { PostMessageW(window_->FilterBox(0, DrawingKind::kBackup), BM_CLICK, 0, 0); }},
      {"a colleague opens a drawing",
       [&](int n) {
         if (n == 20) folder.CopyTestData(kVersion9, L"a110.dwl");
         if (n == 21) PostMessageW(list(0), WM_KEYDOWN, VK_F5, 0);
       }},
  };
  const auto expectEachOnce = [&] {
    std::set<std::wstring> keys;
    for (const ListedItem& item : Items(0)) EXPECT_TRUE(keys.insert(item.key).second) << item.text;
    EXPECT_EQ(keys.size(), 40u);
    EXPECT_EQ(Status(0), WindowText(window_->NameFilterBox(0)).empty() ? StatusText(40, 0)
                                                                       : FilteredStatusText(40, 0, 40));
  };
  for (const int readers : {0, MainWindowOptions::kDefaultReaderThreads}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", readers " + std::to_string(readers));
      DeleteFileW((folder.path() + L"\\a110.dwl").c_str());
      // A new cache each time: every drawing is read.
      TempDir cache;
      MakeWindow([&](MainWindowOptions& options) {
        options.readerThreads = readers;
        if (readers > 0) options.cache = ThumbnailCache::Open(std::filesystem::path(cache.path()));
      });
      environment_.menuChoice = 10;  // "Descending"
      std::atomic<int> answered = 0;
      pictures_->beforeAnswer = [&](const std::wstring&) {
        if (const int n = ++answered; n >= 15 && n <= 29) c.act(n);
      };
      NavigateTo(0, folder.path());
      ASSERT_TRUE(PumpUntil([&] { return pictures_->ReadsInFlight() == 0; }));
      PumpMessages();
      expectEachOnce();

      // Every drawing saved anew: the rescan in place reads them all.
      SetWindowTextW(window_->NameFilterBox(0), L"");
      answered = 0;
      static ULONGLONG later = 133'000'000'000'000'000ULL;
      later += 10'000'000;
      for (int i = 0; i < 40; ++i)
        SetWriteTime(folder.path() + L"\\a" + std::to_wstring(100 + i) + L".dwg", later);
      window_->LoadDwgThumbnails(0);  // the scan runs here, to its end
      EXPECT_GE(answered.load(), 29);
      pictures_->beforeAnswer = nullptr;
      ASSERT_TRUE(PumpUntil([&] { return pictures_->ReadsInFlight() == 0; }));
      PumpMessages();
      expectEachOnce();
    }
  }
}

}  // namespace
}  // namespace drafthold::test
