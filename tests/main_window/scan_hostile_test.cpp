// The scan over folders that once took the program down: drawings named like
// devices, a flood of refresh requests during a scan, a preview of the
// largest size the reader takes, and newer scans started at each point where
// a scan processes messages.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "hosted/dwg_preview/drawing_builder.h"
#include "drawing_reading/drawing_reader.h"
#include "main_window_fixture.h"

namespace drafthold::test {
namespace {

using ScanHostileTest = MainWindowTest;

TEST_F(ScanHostileTest, DrawingsNamedLikeDevicesAreListedWithTheirThumbnails) {
  TempDir folder;
  const std::vector<std::wstring> names = {L"AUX.dwg", L"COM1.dwg", L"CON.dwg", L"NUL.dwg", L"plan.dwg"};
  // Created through the \\?\ form, the only one that names these files.
  auto literal = [&](const std::wstring& name) { return L"\\\\?\\" + (folder / name); };
  for (const std::wstring& name : names)
    ASSERT_TRUE(CopyFileW(TestDataPath(kVersion27).c_str(), literal(name).c_str(), FALSE));
  NavigateTo(0, folder.path());

  std::vector<ListedItem> expected;
  for (size_t k = 0; k < names.size(); ++k)
    expected.push_back(
        {folder / names[k], names[k] + L"- Drawing " + std::to_wstring(k + 1), static_cast<int>(k) + 2});
  EXPECT_EQ(Items(0), expected);
  EXPECT_EQ(Status(0), L"5 drawings found.");
  ASSERT_EQ(ImageCount(0), 6);
  // Each shows the same picture as plan.dwg, none the placeholder.
  EXPECT_NE(ImagePixels(0, 6), ImagePixels(0, 1));
  for (int position = 2; position <= 5; ++position) EXPECT_EQ(ImagePixels(0, position), ImagePixels(0, 6));
  for (const std::wstring& name : names) DeleteFileW(literal(name).c_str());
}

TEST_F(ScanHostileTest, TwoThousandF5PressesDuringAScanMakeAFewRefreshesAndEndOnTheFoldersLatestContents) {
  TempDir folder;
  for (const wchar_t* name : {L"f1.dwg", L"f2.dwg", L"f3.dwg"}) folder.CopyTestData(kVersion27, name);
  constexpr int kPresses = 2000;
  // A held F5 while the folder is being read, and a drawing copied in
  // meanwhile: the presses queue one refresh at a time, and each refresh
  // ends in a scan of the shown view that finds the new drawing.
  bool posted = false;
  pictures_->beforeAnswer = [&](const std::wstring&) {
    if (posted) return;
    posted = true;
    folder.CopyTestData(kVersion32, L"f4.dwg");
    for (int i = 0; i < kPresses; ++i) PostMessageW(list(0), WM_KEYDOWN, VK_F5, 0);
  };
  NavigateTo(0, folder.path());
  PumpMessages();

  ASSERT_TRUE(IsWindow(window_->Window()));
  EXPECT_GE(pane(0).refreshes, 1);
  EXPECT_LE(pane(0).refreshes, 3);
  EXPECT_EQ(Items(0).size(), 4u);
  EXPECT_EQ(Status(0), L"4 drawings found.");
  EXPECT_EQ(ImageCount(0), 5);
  EXPECT_FALSE(BarVisible());
}

TEST(ReaderBuffersTest, AReaderKeepsTheRoomOfOrdinaryPreviewsButNotOfAHugeOne) {
  TempDir folder;
  {
    using namespace dwg::testing;
    // 1,024 x 1,024 at 24 bits: 3 MB of preview.
    const Blob dib =
        MakeDib(1024, 1024, 24, [](int x, int y) { return (x + y) % 2 ? 0x0000FFu : 0xFFFFFFu; });
    WriteFileBytes(folder / L"huge.dwg", MakeDrawing("AC1024", {TitleEntry(), {2, dib}}));
  }
  folder.CopyTestData(kVersion27, L"small.dwg");
  const std::shared_ptr<DrawingPictureSource> pictures = MakeDrawingPictureSource();
  const std::unique_ptr<DrawingPictureSource::Decoder> decoder = pictures->MakeDecoder();
  art::ThumbnailCanvas canvas;
  auto read = [&](const wchar_t* name) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExW((folder / name).c_str(), GetFileExInfoStandard, &data);
    const ListedDrawing drawing{
        folder / name, (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow, 0};
    return ReadDrawing(drawing, *pictures, nullptr, canvas, decoder.get());
  };
  EXPECT_TRUE(read(L"small.dwg").painted);
  EXPECT_GT(decoder->stored.preview.capacity(), 0u);
  EXPECT_TRUE(read(L"huge.dwg").painted);
  EXPECT_LE(decoder->stored.preview.capacity(), DrawingPictureSource::Decoder::kKeptBytes);
  EXPECT_TRUE(read(L"small.dwg").painted);
}

TEST_F(ScanHostileTest, TheWindowAnswersWhileALargestPreviewIsDecoded) {
  TempDir folder;
  {
    using namespace dwg::testing;
    const Blob dib =
        MakeDib(4096, 4096, 24, [](int x, int y) { return ((x / 64 + y / 64) % 2) ? 0x0000FFu : 0xFFFFFFu; });
    WriteFileBytes(folder / L"huge.dwg", MakeDrawing("AC1024", {TitleEntry(), {2, dib}}));
  }
  folder.CopyTestData(kVersion27, L"small.dwg");

  // Another thread asks the window something as soon as the huge picture's
  // decoding begins; the answer must come while it is still being decoded.
  HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> decoded = false, answeredDuring = false, answered = false;
  pictures_->beforeAnswer = [&](const std::wstring& path) {
    if (path == folder / L"huge.dwg") SetEvent(started);
  };
  pictures_->afterAnswer = [&](const std::wstring& path) {
    if (path == folder / L"huge.dwg") decoded = true;
  };
  HWND hwnd = window_->Window();
  std::thread asker([&] {
    if (WaitForSingleObject(started, 60000) != WAIT_OBJECT_0) return;
    DWORD_PTR result = 0;
    SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result);
    answeredDuring = !decoded;
    answered = true;
  });
  NavigateTo(0, folder.path());
  PumpUntil([&] { return answered.load(); });
  asker.join();
  CloseHandle(started);

  EXPECT_TRUE(answeredDuring);
  EXPECT_EQ(Items(0), (std::vector<ListedItem>{{folder / L"huge.dwg", L"huge.dwg- Drawing 1", 2},
                                               {folder / L"small.dwg", L"small.dwg- Drawing 2", 3}}));
  ASSERT_EQ(ImageCount(0), 3);
  EXPECT_NE(ImagePixels(0, 2), ImagePixels(0, 1)) << "the huge drawing shows its own picture";
}

}  // namespace
}  // namespace drafthold::test

namespace drafthold::test {
namespace {

// Requests made at the points where a scan of view 1 processes messages:
// whatever they start, the views end up as a first scan of their final
// folder would leave them, and every item points at its own image.
TEST_F(ScanHostileTest, RequestsAtEachProcessingPointLeaveConsistentViews) {
  TempDir first, second, empty;
  for (const wchar_t* name : {L"f1.dwg", L"f2.dwg", L"f3.dwg"}) first.CopyTestData(kVersion27, name);
  first.CopyTestData(kVersion9, L"f4.dwg");
  second.CopyTestData(kVersion32, L"s1.dwg");
  second.CopyTestData(kVersion15, L"s2.dwg");

  auto IsTicked = [&](int v) {
    return SendMessageW(window_->FilterBox(v, DrawingKind::kDrawing), BM_GETCHECK, 0, 0) == BST_CHECKED;
  };
  enum class When { kFirstPoint, kWhileReading, kAfterTheLastDrawing };
  enum class What { kSameViewElsewhere, kSameViewAgain, kOtherView, kFilterUnticked };
  struct Case {
    When when;
    What what;
  };
  std::vector<Case> cases;
  for (When when : {When::kFirstPoint, When::kWhileReading, When::kAfterTheLastDrawing})
    for (What what :
         {What::kSameViewElsewhere, What::kSameViewAgain, What::kOtherView, What::kFilterUnticked})
      cases.push_back({when, what});

  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "when " << static_cast<int>(c.when) << ", what "
                                    << static_cast<int>(c.what));
    // No view holds the first folder's thumbnails: its drawings are read.
    // (A view keeps those of the folder it showed last, for the way back;
    // an empty folder in between leaves it none.)
    for (int v = 0; v < MainWindow::kViewCount; ++v) {
      NavigateTo(v, empty.path());
      NavigateTo(v, second.path());
    }
    auto request = [&] {
      switch (c.what) {
        case What::kSameViewElsewhere:
          pane(0).PostNavigate(L"second", second.path());
          break;
        case What::kSameViewAgain:
          pane(0).PostNavigate(L"first", first.path());
          break;
        case What::kOtherView:
          pane(1).PostNavigate(L"first", first.path());
          break;
        case What::kFilterUnticked:
          PostMessageW(window_->FilterBox(0, DrawingKind::kDrawing), BM_CLICK, 0, 0);
          break;
      }
    };
    bool made = false;
    pictures_->beforeAnswer = [&](const std::wstring& path) {
      if (made) return;
      if ((c.when == When::kWhileReading && path == first / L"f1.dwg") ||
          (c.when == When::kAfterTheLastDrawing && path == first / L"f3.dwg")) {
        made = true;
        request();
      }
    };
    if (c.when == When::kFirstPoint) {
      made = true;
      request();
    }
    NavigateTo(0, first.path());
    pictures_->beforeAnswer = nullptr;
    ASSERT_TRUE(made);

    // A first scan of each view's final folder, in view 3, for comparison.
    for (int v : {0, 1}) {
      SCOPED_TRACE(v);
      std::vector<ListedItem> items = Items(v);
      const std::wstring folder = window_->FolderPath(v);
      NavigateTo(2, folder.substr(0, folder.size() - 1));
      if (!IsTicked(v)) ClickBox(2, DrawingKind::kDrawing);
      EXPECT_EQ(items, Items(2));
      EXPECT_EQ(Status(v), Status(2));
      ASSERT_EQ(ImageCount(v), ImageCount(2));
      EXPECT_EQ(ListView_GetImageList(list(v), LVSIL_NORMAL),
                items.empty() ? nullptr : window_->ImageList(v));
      for (const ListedItem& item : items)
        EXPECT_EQ(ImagePixels(v, item.icon), ImagePixels(2, item.icon)) << item.icon;
      if (!IsTicked(v)) ClickBox(2, DrawingKind::kDrawing);
    }
    EXPECT_FALSE(BarVisible());
    if (!IsTicked(0)) ClickBox(0, DrawingKind::kDrawing);
  }
}

}  // namespace
}  // namespace drafthold::test
