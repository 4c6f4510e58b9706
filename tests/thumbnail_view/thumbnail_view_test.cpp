// What a view shows of its drawings: the name filter, the sort order from the
// list's menu, and each thumbnail's info tip, all from what the scan recorded.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "main_window/main_window_fixture.h"
#include "thumbnail_cache/thumbnail_cache.h"

namespace drafthold::test {
namespace {

// Checks what one view of the main window shows of the drawings in a folder: the name filter, the
// sort commands on the list's context menu, each thumbnail's info tip, the badges that lock files
// give, and the large preview window with its keys, its background read, its use of the thumbnail
// cache and its handling of a DPI change. The fixture copies four drawings into a temporary
// folder, backdates them and opens the folder in view 0, so each test starts from a finished scan.
// The checks also count picture requests before and after, to show that filtering, sorting, tips
// and rescans of unchanged files open no drawing. kDay is one day in the 100-nanosecond ticks of
// Windows file times, 24 * 3600 * 10,000,000, kept unsigned 64-bit so the product cannot overflow.
constexpr ULONGLONG kDay = 24ull * 3600 * 10000000;

// Fixture whose four drawings differ in name case, format and age, so that name order, date order
// and folder order all come out different.
class ThumbnailViewTest : public MainWindowTest {
 protected:
  // Runs before each test: every file is copied and backdated before NavigateTo, so the scan
  // records these write times and not the time of the copy.
  ThumbnailViewTest() {
    // Names, ages and sizes that sort differently each way.
    struct Drawing {
      const wchar_t* name;
      const wchar_t* data;
      int age;  // days before kSomeTime
    };
    for (const Drawing& d :
         {Drawing{L"Plan A.dwg", kVersion27, 3}, Drawing{L"site.dwg", kVersion32, 1},
          Drawing{L"\x00D6lplan.dwg", kVersion27, 2}, Drawing{L"plan b.dwg", kVersion15, 4}}) {
      folder_.CopyTestData(d.data, d.name);
      // Age 4 for plan b.dwg puts it four days before kSomeTime, making it the oldest, and
      // site.dwg, at one day, the newest.
      SetWriteTime(folder_ / d.name, kSomeTime - d.age * kDay);
    }
    NavigateTo(0, folder_.path());
  }

  // Names in the list's current display order, with the folder cut off the key; a key with no
  // backslash gives npos + 1 = 0 and so is kept whole.
  std::vector<std::wstring> Names() {
    std::vector<std::wstring> names;
    for (const ListedItem& item : Items(0))
      names.push_back(item.key.substr(item.key.find_last_of(L'\\') + 1));
    return names;
  }
  // Sorting removes the display order so filter results compare as sets; the comparison is by code
  // unit, so uppercase ASCII comes before lowercase and both before any letter above 0x7F, which
  // is the order the expected lists are written in.
  std::vector<std::wstring> SortedNames() {
    std::vector<std::wstring> names = Names();
    std::sort(names.begin(), names.end());
    return names;
  }
  // Pumping afterwards lets the window act on the box's text change before the caller looks at the
  // list or the status.
  void TypeFilter(const std::wstring& text) {
    SetWindowTextW(window_->NameFilterBox(0), text.c_str());
    PumpMessages();
  }
  // Space on the drawing `name`, selected and focused alone; its place in
  // the list.
  int PressSpaceOn(const std::wstring& name) {
    // The name must be listed: if it is missing, find returns end and the index equals the count,
    // past the last item.
    const std::vector<std::wstring> names = Names();
    const int item = static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
    SelectItems(0, {item});
    // The item is made focused as well as selected, so the key acts on this item and no other.
    ListView_SetItemState(list(0), item, LVIS_FOCUSED, LVIS_FOCUSED);
    SendMessageW(list(0), WM_KEYDOWN, VK_SPACE, 0);
    WaitForThePreview();
    return item;
  }
  // The picture is read on a thread of its own.
  void WaitForThePreview() {
    // The expectation fails if the preview is still reading when PumpUntil gives up.
    EXPECT_TRUE(PumpUntil([&] { return !window_->LargePreview().Reading(); }));
  }
  // The drawings' folder, living as long as the fixture.
  TempDir folder_;
};

TEST_F(ThumbnailViewTest, TheNameFilterNarrowsTheListAtOnceIgnoringCase) {
  struct Case {
    const wchar_t* filter;
    std::vector<std::wstring> shown;  // sorted
    const wchar_t* status;
  };
  // Matches ignore case and may fall anywhere in the name; with an empty filter the status drops
  // its "shown" part.
  const Case cases[] = {
      {L"plan", {L"Plan A.dwg", L"plan b.dwg", L"\x00D6lplan.dwg"}, L"4 drawings found  -  3 shown."},
      {L"\x00F6L", {L"\x00D6lplan.dwg"}, L"4 drawings found  -  1 shown."},
      {L"SITE", {L"site.dwg"}, L"4 drawings found  -  1 shown."},
      {L"zzz", {}, L"4 drawings found  -  0 shown."},
      {L"", {L"Plan A.dwg", L"plan b.dwg", L"site.dwg", L"\x00D6lplan.dwg"}, L"4 drawings found."},
  };
  // Picture requests made so far, to show that typing a filter triggers no further request.
  const size_t read = pictures_->asked.size();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.filter)));
    TypeFilter(c.filter);
    EXPECT_EQ(SortedNames(), c.shown);
    EXPECT_EQ(Status(0), c.status);
  }
  EXPECT_EQ(pictures_->asked.size(), read) << "filtering reads no drawing";

  // A rescan keeps the filter; a drag carries only what is shown.
  TypeFilter(L"plan");
  // The rescan runs while the filter still holds "plan", so only three items may come back.
  window_->LoadDwgThumbnails(L"Path1");
  EXPECT_EQ(Items(0).size(), 3u);
  SelectItems(0, {0, 1, 2});
  // All three shown items are selected before the drag, so the dragged files must be exactly
  // those, with site.dwg left out.
  Drag(0, 0, 40, 40);
  ASSERT_EQ(environment_.drags.size(), 1u);
  EXPECT_EQ(environment_.drags[0].files.size(), 3u);
  for (const std::wstring& file : environment_.drags[0].files)
    EXPECT_EQ(file.find(L"site"), std::wstring::npos) << testing::PrintToString(file);

  // Esc in the box clears it.
  SetFocus(window_->NameFilterBox(0));
  // The key is posted rather than sent and then processed, so it reaches the box through the
  // message loop as a real key press would, with the box focused first.
  PostMessageW(window_->NameFilterBox(0), WM_KEYDOWN, VK_ESCAPE, 0);
  ProcessPendingMessages();
  EXPECT_EQ(GetWindowTextLengthW(window_->NameFilterBox(0)), 0);
  // Clearing the box brings back all four drawings.
  EXPECT_EQ(Items(0).size(), 4u);
}

TEST_F(ThumbnailViewTest, TheListsMenuSortsByNameDateOrSizeEitherWay) {
  const std::vector<std::wstring> listing = Names();
  POINT at = {0, 0};
  // WM_CONTEXTMENU carries screen coordinates, so the list's client origin is converted first.
  ClientToScreen(list(0), &at);
  auto choose = [&](UINT command) {
    // The test environment's menu hands back this command in place of a user's choice; 0 acts as a
    // dismissed menu.
    environment_.menuChoice = command;
    SendMessageW(window_->Window(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list(0)),
                 MAKELPARAM(at.x, at.y));
  };
  // Commands in menu order: folder order, name, date saved, size; then
  // Descending.
  choose(0);
  ASSERT_EQ(environment_.menus.size(), 1u);
  EXPECT_EQ(
      environment_.menus[0],
      (std::vector<std::wstring>{L"Sort in folder order", L"Sort by name", L"Sort by date saved",
                                 L"Sort by size", L"", L"Descending", L"", L"Small thumbnails",
                                 L"Normal thumbnails", L"Large thumbnails", L"Extra large thumbnails"}));
  // The captured menu is checked entry by entry, empty strings standing for separators.
  EXPECT_EQ(Names(), listing) << "nothing chosen changes nothing";

  struct Case {
    UINT command;
    std::vector<std::wstring> order;
  };
  // Command 2 sorts by name ignoring case, so the two plan drawings sit together; 3 sorts by date
  // oldest first (4, 3, 2, 1 days old); 10 then turns on Descending, reversing the date order to
  // newest first.
  const std::vector<Case> cases = {
      {2, {L"Plan A.dwg", L"plan b.dwg", L"site.dwg", L"\x00D6lplan.dwg"}},
      {3, {L"plan b.dwg", L"Plan A.dwg", L"\x00D6lplan.dwg", L"site.dwg"}},
      {10, {L"site.dwg", L"\x00D6lplan.dwg", L"Plan A.dwg", L"plan b.dwg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    choose(c.command);
    EXPECT_EQ(Names(), c.order);
  }
  // The order holds across a rescan, and the selection across a re-sort.
  window_->LoadDwgThumbnails(L"Path1");
  // After the rescan the list is still by date, newest first.
  EXPECT_EQ(Names(), cases.back().order);
  SelectItems(0, {0});
  // Command 10 toggles, so this returns to oldest first and site.dwg moves from first place to
  // last; the selection must move with it.
  choose(10);  // ascending again
  ASSERT_EQ(SelectedItems(0).size(), 1u);
  EXPECT_EQ(Names()[SelectedItems(0)[0]], L"site.dwg");
  choose(1);
  // Command 1 restores the order the folder gave at the start.
  EXPECT_EQ(Names(), listing);
}

TEST_F(ThumbnailViewTest, EachThumbnailsTipNamesTheDrawingItsFormatSizeAndDate) {
  // Picture requests so far; building a tip must add none.
  const size_t read = pictures_->asked.size();
  auto tip = [&](int item, int room) {
    // The buffer is room + 8 characters filled with '#', so a write past the room the handler was
    // given shows up at buffer[room].
    std::wstring buffer(static_cast<size_t>(room) + 8, L'#');
    NMLVGETINFOTIPW info = {};
    info.hdr.hwndFrom = list(0);
    info.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(list(0)));
    info.hdr.code = LVN_GETINFOTIPW;
    info.pszText = buffer.data();
    info.cchTextMax = room;
    info.iItem = item;
    SendMessageW(window_->Window(), WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(buffer[static_cast<size_t>(room)], L'#') << "nothing written past the buffer";
    // Copying through c_str stops at the first terminator the handler wrote.
    return std::wstring(buffer.c_str());
  };
  const std::vector<std::wstring> names = Names();
  const int site = static_cast<int>(std::find(names.begin(), names.end(), L"site.dwg") - names.begin());
  const std::wstring text = tip(site, INFOTIPSIZE);
  // rfind at position 0 equals 0 only when the text starts with this prefix: name, then format,
  // each on its own line.
  EXPECT_EQ(text.rfind(L"site.dwg\r\n2018 format\r\n", 0), 0u) << testing::PrintToString(text);
  EXPECT_NE(text.find(L"Saved: "), std::wstring::npos) << testing::PrintToString(text);
  EXPECT_NE(text.find(L"KB"), std::wstring::npos) << testing::PrintToString(text);
  const int plan = static_cast<int>(std::find(names.begin(), names.end(), L"plan b.dwg") - names.begin());
  EXPECT_EQ(tip(plan, INFOTIPSIZE).rfind(L"plan b.dwg\r\n2000 format\r\n", 0), 0u);
  // With room for 12 characters the tip is cut to at most 11 plus its terminator.
  EXPECT_LE(tip(site, 12).size(), 11u);
  EXPECT_EQ(pictures_->asked.size(), read) << "a tip reads no drawing";
}

// Asks the window for an item's info tip through the same notification the list sends; the zeroed
// buffer gives an empty string if nothing is written.
std::wstring TipOf(HWND window, HWND list, int item) {
  wchar_t buffer[INFOTIPSIZE] = {};
  NMLVGETINFOTIPW info = {};
  info.hdr.hwndFrom = list;
  info.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(list));
  info.hdr.code = LVN_GETINFOTIPW;
  info.pszText = buffer;
  info.cchTextMax = INFOTIPSIZE;
  info.iItem = item;
  SendMessageW(window, WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
  return buffer;
}

using LockBadgeTest = MainWindowTest;

TEST_F(LockBadgeTest, LockFilesGiveTheirDrawingABadgeAndATipLine) {
  TempDir folder;
  // Writes a file and marks it hidden, as lock files beside drawings are kept.
  auto hidden = [&](const std::wstring& name, const std::string& bytes) {
    const std::wstring path = folder.WriteFile(name, bytes);
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN);
    return path;
  };
  // All eight drawings carry the same data, so only their lock files tell them apart; Backup.bak
  // is listed only because the backup kind is switched on below.
  for (const wchar_t* name : {L"open.dwg", L"stale.dwg", L"plain.dwg", L"damaged.dwg", L"empty.dwg",
                              L"huge.dwg", L"unreadable.dwg", L"Backup.bak"})
    folder.CopyTestData(kVersion27, name);
  // A lock in the XML form, which the listed tip expects to turn into who, where and since when.
  const std::wstring openLock = hidden(
      L"open.dwl2",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><whom><username>mara</username>"
      "<machinename>CAD-07</machinename><fullname>Mara Lind</fullname><datetime>09:12</datetime></whom>");
  // A lock in the line form whose name differs from stale.dwg only by case, so matching must
  // ignore case.
  hidden(L"STALE.DWL", "olav\r\nCAD-02\r\nMonday\r\n");
  hidden(L"damaged.dwl", std::string("\x01\x02\x03\x04", 4));
  // What a folder holds while the CAD program opens a drawing, and worse.
  hidden(L"empty.dwl2", "");
  // Three times the read limit, so reading this lock can only give up.
  hidden(L"huge.dwl", std::string(3 * info::kLockFileReadLimit, '\x07'));
  const std::wstring unreadable = hidden(L"unreadable.dwl", "kept\r\nCAD-05\r\n");
  // Opened with no sharing, so nothing else can open it while this handle lives; the cases expect
  // an open badge with unknown details and no stale note.
  UniqueFile unshared(CreateFileW(unreadable.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_NE(unshared.get(), INVALID_HANDLE_VALUE);
  // A lock beside a backup gives the backup no badge, and orphan.dwl, with no drawing of its name,
  // adds no item, keeping the count at eight.
  hidden(L"Backup.dwl", "nina\r\nCAD-03\r\n");
  hidden(L"orphan.dwl", "who\r\nwhere\r\n");
  // The CAD program holds its lock file open while the drawing is open,
  // without letting it be deleted.
  UniqueFile held(
      CreateFileW(openLock.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_NE(held.get(), INVALID_HANDLE_VALUE);
  ClickBox(0, DrawingKind::kBackup);
  // Navigation comes last, once every lock file and handle is in place.
  NavigateTo(0, folder.path());

  struct Case {
    const wchar_t* name;
    int badge;
    const wchar_t* lockLine;  // in the tip; null for none
  };
  const Case cases[] = {
      {L"open.dwg", MainWindow::kOpenBadge, L"Open by mara on CAD-07 since 09:12"},
      {L"stale.dwg", MainWindow::kStaleBadge, L"(may be stale)"},
      {L"plain.dwg", 0, nullptr},
      // A lock file that is there gives the badge, whatever it holds.
      {L"damaged.dwg", MainWindow::kStaleBadge, L"Open - details unknown (may be stale)"},
      {L"empty.dwg", MainWindow::kStaleBadge, L"Open - details unknown (may be stale)"},
      {L"huge.dwg", MainWindow::kStaleBadge, L"Open - details unknown (may be stale)"},
      {L"unreadable.dwg", MainWindow::kOpenBadge, L"Open - details unknown"},
      {L"Backup.bak", 0, nullptr},
  };
  const std::vector<ListedItem> items = Items(0);
  ASSERT_EQ(items.size(), 8u);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
    // Items are found by full path, as the list's order is not fixed here.
    const auto found = std::find_if(items.begin(), items.end(),
                                    [&](const ListedItem& item) { return item.key == folder / c.name; });
    ASSERT_NE(found, items.end());
    const int item = static_cast<int>(found - items.begin());
    const UINT state = ListView_GetItemState(list(0), item, LVIS_STATEIMAGEMASK);
    // The state image index sits in bits 12 to 15 of the item state, so shifting by 12 gives the
    // badge number, 0 for none.
    EXPECT_EQ(static_cast<int>(state >> 12), c.badge);
    const std::wstring tip = TipOf(window_->Window(), list(0), item);
    if (c.lockLine == nullptr) {
      EXPECT_EQ(tip.find(L"Open"), std::wstring::npos) << testing::PrintToString(tip);
    } else {
      EXPECT_NE(tip.find(c.lockLine), std::wstring::npos) << testing::PrintToString(tip);
      // An open badge must not also carry the stale note.
      if (c.badge == MainWindow::kOpenBadge)
        EXPECT_EQ(tip.find(L"(may be stale)"), std::wstring::npos) << testing::PrintToString(tip);
    }
  }

  // What each badge looks like: state image n is image n - 1 of the list's
  // state images; the open one is orange, the stale one grey.
  auto bodyColour = [&](int badge) {
    // Draws one state image onto white and samples a pixel a quarter across and three quarters
    // down.
    HIMAGELIST states = ListView_GetImageList(list(0), LVSIL_STATE);
    int width = 0, height = 0;
    ImageList_GetIconSize(states, &width, &height);
    UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
    UniqueBitmap canvas;
    {
      // The screen DC is needed only to create a compatible bitmap and is released as soon as that
      // is done.
      WindowDc screen(nullptr);
      canvas.reset(CreateCompatibleBitmap(screen.get(), width, height));
    }
    SelectInDc select(dc.get(), canvas.get());
    PatBlt(dc.get(), 0, 0, width, height, WHITENESS);
    ImageList_Draw(states, badge - 1, dc.get(), 0, 0, ILD_NORMAL);
    return GetPixel(dc.get(), width / 4, height * 3 / 4);
  };
  const COLORREF orange = bodyColour(MainWindow::kOpenBadge), grey = bodyColour(MainWindow::kStaleBadge);
  // Red above blue by more than 100 reads as orange; red and blue within 32 of each other and red
  // under 200 read as a grey distinct from the white background.
  EXPECT_GT(GetRValue(orange), GetBValue(orange) + 100);
  EXPECT_LT(std::abs(GetRValue(grey) - GetBValue(grey)), 32);
  EXPECT_LT(GetRValue(grey), 200);

  // Once the CAD program lets go, a rescan shows the lock as stale; once the
  // lock file is gone, no badge.
  held.reset();
  window_->LoadDwgThumbnails(L"Path1");
  const std::vector<ListedItem> again = Items(0);
  const int open =
      static_cast<int>(std::find_if(again.begin(), again.end(),
                                    [&](const ListedItem& i) { return i.key == folder / L"open.dwg"; }) -
                       again.begin());
  // If open.dwg were missing, the index would equal the count and this assertion would stop the
  // test.
  ASSERT_LT(open, static_cast<int>(again.size()));
  EXPECT_EQ(static_cast<int>(ListView_GetItemState(list(0), open, LVIS_STATEIMAGEMASK) >> 12),
            MainWindow::kStaleBadge);
  SetFileAttributesW(openLock.c_str(), FILE_ATTRIBUTE_NORMAL);
  ASSERT_TRUE(DeleteFileW(openLock.c_str()));
  window_->LoadDwgThumbnails(L"Path1");
  // The same index is reused, since removing a lock file changes no drawing.
  EXPECT_EQ(ListView_GetItemState(list(0), open, LVIS_STATEIMAGEMASK), 0u);
}

// Reads at most 255 characters of a window's title.
std::wstring TitleOf(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

TEST_F(ThumbnailViewTest, SpaceShowsTheLargePreviewArrowsGoToTheNeighboursAndEscCloses) {
  // A separate reader, used to learn the stored picture's size straight from the file.
  RecordingPictures direct;
  const std::vector<std::wstring> names = Names();
  const int site = PressSpaceOn(L"site.dwg");
  HWND preview = window_->LargePreview().Window();
  ASSERT_NE(preview, nullptr);
  EXPECT_TRUE(IsWindowVisible(preview));
  EXPECT_EQ(TitleOf(preview), L"site.dwg  -  2018 format");
  // As large as the drawing stores it (it fits the screen).
  const std::optional<DrawingPicture> stored = direct.PreviewOf(folder_ / L"site.dwg");
  ASSERT_TRUE(stored);
  EXPECT_EQ(window_->LargePreview().ShownSize().cx, stored->size.cx);
  EXPECT_EQ(window_->LargePreview().ShownSize().cy, stored->size.cy);

  // The neighbours, in the list's order; the list's selection follows.
  const bool last = site + 1 == static_cast<int>(names.size());
  SendMessageW(preview, WM_KEYDOWN, last ? VK_LEFT : VK_RIGHT, 0);
  WaitForThePreview();
  const int next = last ? site - 1 : site + 1;
  EXPECT_EQ(window_->LargePreview().Window(), preview) << "the same window";
  EXPECT_EQ(TitleOf(preview).rfind(names[static_cast<size_t>(next)], 0), 0u);
  EXPECT_EQ(SelectedItems(0), std::vector<int>{next});
  // Up steps back and Down steps forward, so this key undoes the step taken above and returns to
  // site.dwg.
  SendMessageW(preview, WM_KEYDOWN, last ? VK_DOWN : VK_UP, 0);
  WaitForThePreview();
  EXPECT_EQ(TitleOf(preview), L"site.dwg  -  2018 format");
  EXPECT_EQ(window_->LargePreview().ShownSize().cx, stored->size.cx);

  SendMessageW(preview, WM_KEYDOWN, VK_ESCAPE, 0);
  // Esc destroys the window, and the preview then reports no window at all.
  EXPECT_FALSE(IsWindow(preview));
  EXPECT_EQ(window_->LargePreview().Window(), nullptr);

  // From the list's menu too; closing the main window closes it.
  environment_.menuChoice = 20;
  SendMessageW(window_->Window(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list(0)), MAKELPARAM(0, 0));
  preview = window_->LargePreview().Window();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(environment_.menus.back().back(), L"Large preview\tSpace");
  // Destroying the main window takes the preview down with it.
  DestroyWindow(window_->Window());
  EXPECT_FALSE(IsWindow(preview));
}

// A drawing on a file server that takes its time: the preview says it reads,
// the window answers meanwhile, and the picture comes when it is read.
TEST_F(ThumbnailViewTest, TheLargePreviewReadsWithoutHoldingTheWindow) {
  // Manual-reset and unsignalled, so the reading thread waits in the hook until the test releases
  // it.
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> answered = 0, asked = 0;  // asked: the send has ended, answered or not
  HWND window = window_->Window();
  // Runs on the reading thread: it counts whether the main window still answers a message while
  // this read is in progress, then blocks for up to ten seconds.
  pictures_->beforeAnswer = [&](const std::wstring&) {
    if (AnswersWhileTheCallerWaits(window)) ++answered;
    ++asked;
    WaitForSingleObject(release, 10000);
  };
  const std::vector<std::wstring> names = Names();
  const int item = static_cast<int>(std::find(names.begin(), names.end(), L"site.dwg") - names.begin());
  SelectItems(0, {item});
  ListView_SetItemState(list(0), item, LVIS_FOCUSED, LVIS_FOCUSED);
  SendMessageW(list(0), WM_KEYDOWN, VK_SPACE, 0);
  // Waits for the read to start; answered must then be 1, so the main window handled the message
  // while the read was blocked.
  ASSERT_TRUE(PumpUntil([&] { return asked.load() == 1; }));
  EXPECT_EQ(answered.load(), 1);
  EXPECT_TRUE(window_->LargePreview().Reading());
  // Nothing is shown until the read finishes.
  EXPECT_EQ(window_->LargePreview().ShownSize().cx, 0);
  SetEvent(release);
  WaitForThePreview();
  EXPECT_GT(window_->LargePreview().ShownSize().cx, 0);
  // The hook captures the event by reference, so it is removed before the handle is closed.
  pictures_->beforeAnswer = nullptr;
  CloseHandle(release);
}

// A drawing the cache holds as listed shows its picture from the cache's
// copy: the file, which may be on a file server, is not read again.
TEST_F(ThumbnailViewTest, TheLargePreviewTakesThePictureTheCacheKeeps) {
  TempDir cacheFolder;
  // Rebuilds the window with a thumbnail cache in its own temporary folder.
  MakeWindow([&](MainWindowOptions& options) {
    options.cache = ThumbnailCache::Open(std::filesystem::path(cacheFolder.path()));
  });
  NavigateTo(0, folder_.path());
  const std::wstring site = folder_ / L"site.dwg";
  // The stored preview is read before the file is overwritten.
  const std::optional<DrawingPicture> stored = RecordingPictures().PreviewOf(site);
  ASSERT_TRUE(stored);
  // Bytes that hold no picture, at the size and write time listed.
  folder_.WriteFile(L"site.dwg", std::string(std::filesystem::file_size(std::filesystem::path(site)), 'x'));
  SetWriteTime(site, kSomeTime - kDay);
  const size_t reads = pictures_->Asked().size();
  PressSpaceOn(L"site.dwg");
  EXPECT_EQ(window_->LargePreview().ShownSize().cx, stored->size.cx);
  EXPECT_EQ(window_->LargePreview().ShownSize().cy, stored->size.cy);
  EXPECT_EQ(pictures_->Asked().size(), reads) << "the drawing was read";
}

// A DPI change must move the preview to the rectangle Windows suggests and scale the picture to
// fit it, keeping its shape.
TEST_F(ThumbnailViewTest, TheLargePreviewTakesADpiChangesRectangleAndFitsThePictureIntoIt) {
  PressSpaceOn(L"site.dwg");
  HWND preview = window_->LargePreview().Window();
  ASSERT_NE(preview, nullptr);
  const SIZE stored = window_->LargePreview().ShownSize();
  ASSERT_GT(stored.cx, 0);

  // The suggested window leaves the picture half its width.
  RECT suggested, client;
  GetWindowRect(preview, &suggested);
  GetClientRect(preview, &client);
  // The non-client width plus half the picture's width, with the full picture height: a 400 by 300
  // picture gets a 200 by 300 client area, so fitting is limited by width and gives about 200 by
  // 150.
  suggested.right = suggested.left + (suggested.right - suggested.left - client.right) + stored.cx / 2;
  suggested.bottom = suggested.top + (suggested.bottom - suggested.top - client.bottom) + stored.cy;
  // For WM_DPICHANGED, wParam holds the new DPI twice (144, 1.5 times the 96 baseline) and lParam
  // points at the suggested window rectangle.
  SendMessageW(preview, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  RECT now;
  GetWindowRect(preview, &now);
  EXPECT_TRUE(EqualRect(&now, &suggested));
  GetClientRect(preview, &client);
  const SIZE shown = window_->LargePreview().ShownSize();
  EXPECT_LE(shown.cx, client.right);
  EXPECT_LE(shown.cy, client.bottom);
  EXPECT_TRUE(shown.cx >= client.right - 1 || shown.cy >= client.bottom - 1) << "as large as fits";
  // Its proportions, to the pixel that each side is cut to.
  EXPECT_LE(std::abs(shown.cx * stored.cy - shown.cy * stored.cx), std::max(stored.cx, stored.cy));
}

TEST_F(LockBadgeTest, ALockThatAppearsDuringAScanShowsFromTheNextScanWithoutReadingTheDrawingsAgain) {
  TempDir folder;
  folder.CopyTestData(kVersion27, L"a.dwg");
  folder.CopyTestData(kVersion27, L"b.dwg");
  bool written = false;
  // Writes b.dwl during the first picture request only, since exchange returns the previous flag,
  // so the lock appears after the scan has looked for locks.
  pictures_->beforeAnswer = [&](const std::wstring&) {
    if (std::exchange(written, true)) return;
    folder.WriteFile(L"b.dwl", "late\r\nCAD-09\r\n");
  };
  NavigateTo(0, folder.path());
  pictures_->beforeAnswer = nullptr;
  ASSERT_TRUE(written);
  ASSERT_EQ(Items(0).size(), 2u);
  // Item 1 is b.dwg in folder order; its lock came too late for this listing.
  EXPECT_EQ(ListView_GetItemState(list(0), 1, LVIS_STATEIMAGEMASK), 0u) << "the listing came before it";
  const size_t read = pictures_->asked.size();
  // The rescan finds the lock, which is not held open and so shows as stale, and reads neither
  // unchanged drawing again.
  window_->LoadDwgThumbnails(L"Path1");
  EXPECT_EQ(static_cast<int>(ListView_GetItemState(list(0), 1, LVIS_STATEIMAGEMASK) >> 12),
            MainWindow::kStaleBadge);
  EXPECT_NE(TipOf(window_->Window(), list(0), 1).find(L"Open by late on CAD-09"), std::wstring::npos);
  EXPECT_EQ(pictures_->asked.size(), read) << "unchanged drawings are not read again";
}

}  // namespace
}  // namespace drafthold::test
