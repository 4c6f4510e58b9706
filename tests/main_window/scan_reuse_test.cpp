// Rescans of a folder whose drawings did not change, and views that show the
// same folder: thumbnails are taken from what a list holds already, and only
// changed drawings are read again.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "main_window_fixture.h"

namespace drafthold::test {
namespace {

using ScanReuseTest = MainWindowTest;

TEST_F(ScanReuseTest, RescanReadsOnlyWhatChangedAndKeepsTheOtherThumbnails) {
  struct Case {
    const char* what;
    std::function<void(TempDir& folder)> change;
    std::vector<std::wstring> read;    // the drawings read again, by name
    std::vector<std::wstring> listed;  // the names listed afterwards
  };
  const Case cases[] = {
      {"nothing changed", [](TempDir&) {}, {}, {L"b.dwg", L"c.dwg", L"d.dwg"}},
      {"one drawing's content and size changed",
       [](TempDir& folder) { folder.CopyTestData(kVersion32, L"c.dwg"); },
       {L"c.dwg"},
       {L"b.dwg", L"c.dwg", L"d.dwg"}},
      {"one drawing's write time changed, its size did not",
       [](TempDir& folder) { SetWriteTime(folder / L"c.dwg", kSomeTime + 10000000); },
       {L"c.dwg"},
       {L"b.dwg", L"c.dwg", L"d.dwg"}},
      {"a new drawing comes first, the others move down",
       [](TempDir& folder) {
         folder.CopyTestData(kVersion15, L"a.dwg");
         SetWriteTime(folder / L"a.dwg", kSomeTime);
       },
       {L"a.dwg"},
       {L"a.dwg", L"b.dwg", L"c.dwg", L"d.dwg"}},
      {"the first drawing went, the others move up",
       [](TempDir& folder) { DeleteFileW((folder / L"b.dwg").c_str()); },
       {},
       {L"c.dwg", L"d.dwg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir folder;
    folder.CopyTestData(kVersion27, L"b.dwg");
    folder.CopyTestData(kVersion15, L"c.dwg");
    folder.CopyTestData(kVersion9, L"d.dwg");
    for (const wchar_t* name : {L"b.dwg", L"c.dwg", L"d.dwg"}) SetWriteTime(folder / name, kSomeTime);
    NavigateTo(0, folder.path());
    const std::vector<ListedItem> first = Items(0);
    ASSERT_EQ(first.size(), 3u);
    c.change(folder);
    pictures_->asked.clear();
    NavigateTo(0, folder.path());

    // What a first scan of the changed folder shows, in view 2.
    NavigateTo(1, folder.path());
    std::vector<std::wstring> read;
    for (const std::wstring& path : pictures_->asked) read.push_back(path.substr(path.rfind(L'\\') + 1));
    std::vector<std::wstring> expectedRead;
    for (const std::wstring& name : c.read) {
      // Version 9 drawings carry no picture: only their first line is read.
      if (name != L"d.dwg") expectedRead.push_back(name);
    }
    EXPECT_EQ(read, expectedRead) << "the rescan reads only changed drawings, and view 2 none";

    // The rescan changed the list in place: each drawing that stayed keeps
    // its image, a new one takes an image after all the others.
    std::vector<ListedItem> expected;
    for (size_t k = 0; k < c.listed.size(); ++k) {
      const auto was = std::find_if(first.begin(), first.end(),
                                    [&](const ListedItem& item) { return item.key == folder / c.listed[k]; });
      expected.push_back({folder / c.listed[k], c.listed[k] + L"- Drawing " + std::to_wstring(k + 1),
                          was != first.end() ? was->icon : 5});
    }
    EXPECT_EQ(Items(0), expected);
    // View 2 comes to the folder afresh: its images are numbered by place.
    const std::vector<ListedItem> other = Items(1);
    ASSERT_EQ(other.size(), expected.size());
    for (size_t k = 0; k < other.size(); ++k) EXPECT_EQ(other[k].icon, static_cast<int>(k) + 2);

    // A fresh scan, with nothing to reuse, gives every image the rescan shows.
    TempDir copy;
    for (const std::wstring& name : c.listed) {
      ASSERT_TRUE(CopyFileW((folder / name).c_str(), (copy / name).c_str(), FALSE));
    }
    NavigateTo(2, copy.path());
    const std::vector<ListedItem> fresh = Items(2);
    ASSERT_EQ(fresh.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(fresh[k].icon, static_cast<int>(k) + 2) << "a first scan numbers the images by place";
      EXPECT_EQ(ImagePixels(0, expected[k].icon), ImagePixels(2, fresh[k].icon));
      EXPECT_EQ(ImagePixels(1, other[k].icon), ImagePixels(2, fresh[k].icon));
    }
  }
}

TEST_F(ScanReuseTest, ARescanOfTheSameFolderKeepsTheSelectionFocusAndScrollPosition) {
  // A small list, and one large enough that its items are changed unarranged
  // and arranged once.
  for (const int count : {24, 100}) {
    SCOPED_TRACE(count);
    TempDir folder, other;
    for (int i = 0; i < count; ++i)
      folder.CopyTestData(kVersion27, L"d" + std::to_wstring(100 + i) + L".dwg");
    other.CopyTestData(kVersion27, L"o.dwg");
    NavigateTo(0, folder.path());
    ASSERT_EQ(Items(0).size(), static_cast<size_t>(count));
    const int last = count - 1;
    SelectItems(0, {last - 1, last});
    ListView_SetItemState(list(0), last, LVIS_FOCUSED, LVIS_FOCUSED);
    ListView_EnsureVisible(list(0), last, FALSE);
    const int scrolled = GetScrollPos(list(0), SB_VERT);
    ASSERT_GT(scrolled, 0) << "the list is taller than its window";
    const std::wstring selectedA = window_->ItemKey(0, last - 1), selectedB = window_->ItemKey(0, last);

    // A new drawing comes, and the same folder is scanned again: the same
    // drawings stay selected, wherever they are listed now.
    folder.CopyTestData(kVersion32, L"a.dwg");
    window_->LoadDwgThumbnails(L"Path1");
    ASSERT_EQ(Items(0).size(), static_cast<size_t>(count) + 1);
    std::vector<std::wstring> selected;
    for (int i : SelectedItems(0)) selected.push_back(window_->ItemKey(0, i));
    std::sort(selected.begin(), selected.end());
    std::vector<std::wstring> expected = {selectedA, selectedB};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(selected, expected);
    const int focused = ListView_GetNextItem(list(0), -1, LVNI_FOCUSED);
    ASSERT_GE(focused, 0);
    EXPECT_EQ(window_->ItemKey(0, focused), selectedB);
    EXPECT_EQ(GetScrollPos(list(0), SB_VERT), scrolled);
    // The new drawing stands first, the others after it, in the list's order
    // on the screen too.
    POINT first = {}, second = {};
    ListView_GetItemPosition(list(0), 0, &first);
    ListView_GetItemPosition(list(0), 1, &second);
    EXPECT_TRUE(first.y < second.y || (first.y == second.y && first.x < second.x));

    // Another folder starts at the top with nothing selected.
    NavigateTo(0, other.path());
    EXPECT_TRUE(SelectedItems(0).empty());
    EXPECT_EQ(GetScrollPos(list(0), SB_VERT), 0);
  }
}

// Views that show the same drawings hold one image list; a view whose
// drawings change gets its own, and a rescan of an unchanged folder neither
// copies nor resizes the list (Wine copies every image on each resize).
TEST_F(ScanReuseTest, ViewsOfTheSameDrawingsShareOneImageListThatRescansLeaveAlone) {
  TempDir folder;
  folder.CopyTestData(kVersion27, L"a.dwg");
  folder.CopyTestData(kVersion32, L"b.dwg");
  folder.WriteFile(L"not a drawing.dwg", "text\r\n");  // counted, not listed
  const auto bitmapOf = [&](int view) {
    IMAGEINFO info{};
    ImageList_GetImageInfo(window_->ImageList(view), 1, &info);
    return info.hbmImage;
  };
  for (int v : {0, 1, 2}) NavigateTo(v, folder.path());
  const HIMAGELIST shared = window_->ImageList(0);
  EXPECT_EQ(window_->ImageList(1), shared);
  EXPECT_EQ(window_->ImageList(2), shared);
  EXPECT_EQ(ImageCount(0), 3);
  const HBITMAP bitmap = bitmapOf(0);
  const std::vector<unsigned char> pictureOfA = ImagePixels(1, 2);

  window_->LoadDwgThumbnails(0);
  window_->LoadDwgThumbnails(1);
  EXPECT_EQ(window_->ImageList(0), shared);
  EXPECT_EQ(window_->ImageList(1), shared);
  EXPECT_EQ(bitmapOf(0), bitmap) << "the list was resized";
  EXPECT_EQ(pictures_->asked.size(), readsInCreate_ + 2);

  // a.dwg changes: view 1's rescan makes a list of its own and leaves the
  // others' pictures alone; view 2's rescan then takes view 1's list on.
  folder.CopyTestData(kVersion32, L"a.dwg");
  SetWriteTime(folder / L"a.dwg", kSomeTime + 1);
  window_->LoadDwgThumbnails(0);
  EXPECT_NE(window_->ImageList(0), shared);
  EXPECT_EQ(window_->ImageList(1), shared);
  EXPECT_EQ(ImagePixels(1, 2), pictureOfA);
  EXPECT_NE(ImagePixels(0, 2), pictureOfA);
  window_->LoadDwgThumbnails(1);
  EXPECT_EQ(window_->ImageList(1), window_->ImageList(0));
  EXPECT_EQ(Items(1), Items(0));
  EXPECT_EQ(pictures_->asked.size(), readsInCreate_ + 3);
}

TEST_F(ScanReuseTest, BackFromASmallFolderTheViewTakesItsThumbnailsBackAsItLeftThem) {
  TempDir large, small, other;
  large.CopyTestData(kVersion27, L"a.dwg");
  large.CopyTestData(kVersion32, L"b.dwg");
  large.CopyTestData(kVersion9, L"c.dwg");
  small.CopyTestData(kVersion27, L"s.dwg");
  other.CopyTestData(kVersion32, L"o.dwg");
  NavigateTo(0, large.path());
  const HIMAGELIST list = window_->ImageList(0);
  const auto items = Items(0);
  const std::vector<unsigned char> pictureOfB = ImagePixels(0, 2);

  pictures_->asked.clear();
  NavigateTo(0, small.path());
  NavigateTo(0, large.path());
  EXPECT_EQ(pictures_->asked, std::vector<std::wstring>{small / L"s.dwg"});
  EXPECT_EQ(window_->ImageList(0), list);
  EXPECT_EQ(Items(0), items);
  EXPECT_EQ(ImageCount(0), 4);
  EXPECT_EQ(ImagePixels(0, 2), pictureOfB);
  EXPECT_EQ(Status(0), L"3 drawings found  -  1 without thumbnail preview.");

  // One folder deep: after a second small folder, the large one is read again.
  NavigateTo(0, small.path());
  NavigateTo(0, other.path());
  pictures_->asked.clear();
  NavigateTo(0, large.path());
  EXPECT_EQ(pictures_->asked.size(), 2u);  // the two drawings with a preview
  EXPECT_EQ(Items(0), items);
  EXPECT_EQ(ImagePixels(0, 2), pictureOfB);
}

}  // namespace
}  // namespace drafthold::test
