/*
 * Tests for the pure helpers behind the main window: path and folder checks, device file names and
 * the path used to launch them, the drawing kind and version read from a name or header line,
 * status and thumbnail texts, twip-to-pixel layout, the auto-refresh clock, the about text and its
 * word wrapping, and the choice of list items kept in place when a view is reordered. Most tests
 * drive one function through a table of cases and compare each result, tagging failures with the
 * case's index or input.
 */
#include "main_window/view_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace drafthold {
namespace {

// The empty string is not treated specially: it too gains a backslash, as does a shell name such
// as My Computer.
TEST(AddBackslash, AppendsOnlyWhenMissing) {
  EXPECT_EQ(AddBackslash(L"C:\\Drawings"), L"C:\\Drawings\\");
  EXPECT_EQ(AddBackslash(L"C:\\Drawings\\"), L"C:\\Drawings\\");
  EXPECT_EQ(AddBackslash(L""), L"\\");
  EXPECT_EQ(AddBackslash(L"My Computer"), L"My Computer\\");
}

// The two checks are independent: skipped folders match exactly, so "desktop\\" is not skipped,
// and a listable path needs a drive letter then ":\\", or two backslashes and a server name; "C:",
// "1:\\" and "\\\\\\" are not listable.
TEST(FolderValues, SkippedAndListable) {
  struct Case {
    const wchar_t* folder;
    bool skipped, listable;
  };
  const Case cases[] = {
      {L"Desktop\\", true, false},
      {L"", true, false},
      {L"Recycle Bin\\", true, false},
      {L"My Computer\\", true, false},
      {L"desktop\\", false, false},
      {L"Control Panel\\", false, false},
      {L"\\", false, false},
      {L"http://example.com/\\", false, false},
      {L"C:\\Drawings\\", false, true},
      {L"z:\\", false, true},
      {L"\\\\server\\share\\", false, true},
      {L"\\\\\\", false, false},
      {L"C:", false, false},
      {L"1:\\", false, false},
  };
  for (const Case& c : cases) {
    // The index, found by pointer difference, names the failing case, since some folder strings
    // are empty.
    SCOPED_TRACE(testing::Message() << "folder #" << (&c - cases));
    EXPECT_EQ(IsSkippedFolder(c.folder), c.skipped);
    EXPECT_EQ(IsAbsoluteFileSystemPath(c.folder), c.listable);
  }
}

// A name is a device when the part before its first dot, with trailing dots and blanks and blanks
// before the dot removed, is CON, PRN, AUX, NUL, or COM or LPT followed by a single digit or a
// superscript one to three, in any letter case; leading blanks keep a name from matching.
TEST(DeviceNames, WindowsTrimsAndIgnoresTheExtension) {
  struct Case {
    const wchar_t* name;
    bool device;
  };
  const Case cases[] = {
      {L"CON.dwg", true},
      {L"COM1.dwg", true},
      {L"nul.dwg", true},
      {L"LPT1.DWG", true},
      {L"aux.bak", true},
      {L"Prn.ac$", true},
      {L"com0.dwg", true},
      {L"LPT9", true},
      {L"con", true},
      {L"nul.tar.gz", true},
      {L"CON.", true},
      {L"aux.bak. ", true},  // trailing dots and blanks go
      {L"CON .dwg", true},   // and so do blanks before the first dot
      {L"COM1:", true},
      {L"COM\u00B9.dwg", true},
      {L"lpt\u00B3.dwg", true},
      {L"COM10.dwg", false},
      {L"COM.dwg", false},
      {L"COMA.dwg", false},
      {L"COM\u2074.dwg", false},  // superscript four is no port
      {L"CONSOLE.dwg", false},
      {L"ICON.dwg", false},
      {L" CON.dwg", false},  // leading blanks count
      {L"CON-1.dwg", false},
      {L"NUL_.dwg", false},
      {L".dwg", false},
      {L"", false},
      {L"...", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsDeviceFileName(c.name), c.device) << c.name;
}

// Only a path whose last part is a device name is rewritten: a drive path gains "\\\\?\\", a share
// path "\\\\?\\UNC\\", and forward slashes become backslashes, so "c:/Drawings/nul.dwg" becomes
// "\\\\?\\c:\\Drawings\\nul.dwg". Paths already in "\\\\?\\" or "\\\\.\\" form and relative paths
// come back unchanged.
TEST(DeviceNames, OnlyADeviceNamedFileGetsTheNonDevicePath) {
  struct Case {
    const wchar_t* path;
    const wchar_t* launched;
  };
  const Case cases[] = {
      {L"C:\\Drawings\\COM1.dwg", L"\\\\?\\C:\\Drawings\\COM1.dwg"},
      {L"c:/Drawings/nul.dwg", L"\\\\?\\c:\\Drawings\\nul.dwg"},
      {L"\\\\server\\share\\plans\\aux.bak", L"\\\\?\\UNC\\server\\share\\plans\\aux.bak"},
      {L"C:\\Drawings\\CON.dwg ", L"\\\\?\\C:\\Drawings\\CON.dwg "},  // the name as listed, blank kept
      {L"C:\\Drawings\\plan.dwg", L"C:\\Drawings\\plan.dwg"},
      {L"C:\\CON\\plan.dwg", L"C:\\CON\\plan.dwg"},  // only the last part names a device
      {L"\\\\?\\C:\\Drawings\\COM1.dwg", L"\\\\?\\C:\\Drawings\\COM1.dwg"},
      {L"\\\\.\\COM1", L"\\\\.\\COM1"},
      {L"COM1.dwg", L"COM1.dwg"},  // relative: no full path to give
      {L"Drawings\\LPT1.dwg", L"Drawings\\LPT1.dwg"},
  };
  for (const Case& c : cases) EXPECT_EQ(NonDeviceLaunchPath(c.path), c.launched) << c.path;
  // The name starts after whichever slash, forward or back, comes last; a bare name comes back
  // whole.
  EXPECT_EQ(FileNameOf(L"C:\\a/b\\COM1.dwg"), L"COM1.dwg");
  EXPECT_EQ(FileNameOf(L"plan.dwg"), L"plan.dwg");
}

// No dot is needed: the kind comes from the last three characters upper-cased, so "mydwg" and
// "dwg" are drawings, a trailing blank gives no kind, and fewer than three characters give none.
TEST(DrawingKindOf, LastThreeCharactersUpperCased) {
  struct Case {
    const wchar_t* name;
    std::optional<DrawingKind> kind;
  };
  const Case cases[] = {
      {L"plan.dwg", DrawingKind::kDrawing},
      {L"plan.DwG", DrawingKind::kDrawing},
      {L"mydwg", DrawingKind::kDrawing},
      {L"dwg", DrawingKind::kDrawing},
      {L"plan.bak", DrawingKind::kBackup},
      {L"PLAN.BAK", DrawingKind::kBackup},
      {L"plan.ac$", DrawingKind::kAutosave},
      {L"plan.AC$", DrawingKind::kAutosave},
      {L"wg", std::nullopt},
      {L"", std::nullopt},
      {L"plan.dwf", std::nullopt},
      {L"plan.dwg ", std::nullopt},
      {L"\u00e9\u00e9.dwg", DrawingKind::kDrawing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "name #" << (&c - cases));
    EXPECT_EQ(DrawingKindOf(c.name), c.kind);
  }
}

// Only a carriage return ends the line; a newline or a NUL stays in it, and text without a
// carriage return comes back whole.
TEST(FirstLineOf, StopsAtCarriageReturnOnly) {
  using namespace std::string_view_literals;
  EXPECT_EQ(FirstLineOf("AC1015\rrest"sv), "AC1015"sv);
  EXPECT_EQ(FirstLineOf("AC1015\nrest"sv), "AC1015\nrest"sv);
  EXPECT_EQ(FirstLineOf("\rAC1015"sv), ""sv);
  // The literal is split so that "\\0" is followed by "1015" rather than read as the octal escape
  // "\\010" then "15".
  EXPECT_EQ(FirstLineOf("AC\0"
                        "1015"sv),
            "AC\0"
            "1015"sv);
  EXPECT_EQ(FirstLineOf(""sv), ""sv);
}

// The line must contain "AC10" somewhere, in any letter case, but the version always comes from
// positions five and six of the line, blanks trimmed, digits only: "xxxx21 AC10" gives 21, while
// "header AC1015" gives "er" there and so no version.
TEST(DrawingVersionOf, PositionsFiveAndSixOfTheLine) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view line;
    std::optional<int> version;
  };
  const Case cases[] = {
      {"AC1015"sv, 15},
      {"AC1009"sv, 9},
      {"AC1012"sv, 12},
      {"AC1011"sv, 11},
      {"AC1032\0\0\0\0\0\x1f"sv, 32},
      {"ac1018"sv, 18},      // letter case of "AC10" is ignored
      {""sv, std::nullopt},  // empty line: nothing to read
      {"AC2015"sv, std::nullopt},
      {"MC0.0"sv, std::nullopt},
      {"AC10"sv, std::nullopt},  // positions 5-6 are empty
      {"AC105"sv, 5},
      {"AC10 7"sv, 7},  // blanks around the digits are ignored
      {"AC107 "sv, 7},
      {"AC10  "sv, std::nullopt},
      {"AC10x5"sv, std::nullopt},
      {"AC10-1"sv, std::nullopt},
      // "AC10" may stand anywhere; the version is still read at the line start.
      {"xxxx21 AC10"sv, 21},
      {"header AC1015"sv, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "line #" << (&c - cases));
    EXPECT_EQ(DrawingVersionOf(c.line), c.version);
  }
}

// The text is empty when nothing was found, says "drawing" only for one, and adds the preview
// clause only when that count is above zero.
TEST(StatusText, AllFiveCases) {
  EXPECT_EQ(StatusText(0, 0), L"");
  EXPECT_EQ(StatusText(1, 0), L"1 drawing found.");
  EXPECT_EQ(StatusText(3, 0), L"3 drawings found.");
  EXPECT_EQ(StatusText(1, 1), L"1 drawing found  -  1 without thumbnail preview.");
  EXPECT_EQ(StatusText(5, 2), L"5 drawings found  -  2 without thumbnail preview.");
  EXPECT_EQ(StatusText(40000, 0), L"40000 drawings found.");
}

// The shown count is added even when it is zero, yet all three counts at zero still give an empty
// text.
TEST(StatusText, UnderANameFilterKeepsTheFoldersCountsAndAddsTheShown) {
  EXPECT_EQ(FilteredStatusText(0, 0, 0), L"");
  EXPECT_EQ(FilteredStatusText(24, 0, 3), L"24 drawings found  -  3 shown.");
  EXPECT_EQ(FilteredStatusText(5, 2, 0), L"5 drawings found  -  2 without thumbnail preview  -  0 shown.");
}

TEST(ThumbnailText, NoBlankBeforeTheHyphen) {
  EXPECT_EQ(ThumbnailText(L"site.dwg", 1), L"site.dwg- Drawing 1");
  EXPECT_EQ(ThumbnailText(L"plan.dwg", 12), L"plan.dwg- Drawing 12");
}

// Pixels are twips times dpi over 1440, rounded half to even: 10365 twips at 144 dpi is 1036.5,
// giving 1036, while 10395 is 1039.5, giving 1040. The integer and floating overloads must agree.
TEST(Twips, RoundHalfToEven) {
  struct Case {
    int twips, dpi, pixels;
  };
  const Case cases[] = {
      {1440, 96, 96},     {15, 96, 1},    {10365, 96, 691},   {7245, 96, 483},
      {1, 96, 0},         {7, 96, 0},     {8, 96, 1},          // 7.5 twips would be half a pixel
      {105, 96, 7},       {120, 120, 10}, {10365, 144, 1036},  // 1036.5 -> 1036
      {10395, 144, 1040},                                      // 1039.5 -> 1040
      {-15, 96, -1},      {0, 96, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.twips << " twips at " << c.dpi);
    EXPECT_EQ(TwipsToPixels(c.twips, c.dpi), c.pixels);
    EXPECT_EQ(TwipsToPixels(static_cast<double>(c.twips), c.dpi), c.pixels);
  }
  EXPECT_EQ(RoundHalfEven(0.5), 0);
  EXPECT_EQ(RoundHalfEven(1.5), 2);
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
  // A value just above one half rounds up, so only exact ties go to the even neighbour.
  EXPECT_EQ(RoundHalfEven(2.5000001), 3);
}

// The bar spans 3380 twips times done over total minus one: 1 of 3 gives 1690, 1 of 4 gives
// 3380/3, and a total of one would divide by zero, so no value is given.
TEST(ProgressBarTwips, FractionOfTheTrack) {
  EXPECT_FALSE(ProgressBarTwips(0, 1).has_value());
  EXPECT_EQ(ProgressBarTwips(0, 3), 0.0);
  EXPECT_EQ(ProgressBarTwips(1, 3), 1690.0);
  EXPECT_EQ(ProgressBarTwips(2, 3), 3380.0);
  EXPECT_NEAR(*ProgressBarTwips(1, 4), 3380.0 / 3, 1e-9);
}

// At 96 dpi the label spans 248 to 504 pixels (3720 twips from the left, 3840 wide) while the text
// plus a pixel on each side fits in 256; text of 255 needs 257, so the left edge moves to 247. The
// right edge never moves, and the left stops at 120 twips, 8 pixels at 96 dpi and 12 at 144.
TEST(StatusLabelSpan, KeepsItsPlaceUntilTheTextNeedsMoreThenGrowsLeftwards) {
  struct Case {
    int textPixels, dpi;
    PixelSpan span;
  };
  const Case cases[] = {
      {0, 96, {248, 504}},    {254, 96, {248, 504}},  // 3720 twips from the left, 3840 wide
      {255, 96, {247, 504}},  {339, 96, {163, 504}},  // one pixel to spare on each side
      {2000, 96, {8, 504}},                           // no further than the progress frame
      {382, 144, {372, 756}}, {513, 144, {241, 756}}, {2000, 144, {12, 756}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.textPixels << " px at " << c.dpi);
    EXPECT_EQ(StatusLabelSpan(c.textPixels, c.dpi), c.span);
  }
}

// Ticks are counted while off as well; turning the clock on does not reset the count, so after 12
// off ticks the first on tick rescans and the count restarts at zero, then every fifth tick
// rescans.
TEST(AutoRefreshClock, RescansOnEveryFifthTickWhileOn) {
  AutoRefreshClock clock;
  for (int tick = 1; tick <= 12; ++tick) EXPECT_FALSE(clock.Tick()) << "off, tick " << tick;
  EXPECT_EQ(clock.MinuteCount(), 12);

  // Turned on late: the counter is not reset, so the next tick rescans at once.
  EXPECT_TRUE(clock.Toggle());
  EXPECT_TRUE(clock.Tick());
  EXPECT_EQ(clock.MinuteCount(), 0);
  for (int tick = 1; tick <= 15; ++tick) EXPECT_EQ(clock.Tick(), tick % 5 == 0) << "on, tick " << tick;

  EXPECT_FALSE(clock.Toggle());
  EXPECT_FALSE(clock.Tick());
}

// The count stops at 32767 rather than wrapping, so a clock left off this long still rescans on
// its first tick once turned on.
TEST(AutoRefreshClock, CounterStopsAtItsLargestValue) {
  AutoRefreshClock clock;
  for (int tick = 0; tick < 40000; ++tick) clock.Tick();
  EXPECT_EQ(clock.MinuteCount(), 32767);
  clock.Toggle();
  EXPECT_TRUE(clock.Tick());
}

// The text is fixed pieces joined by blank runs of set widths; the size sum adds each piece and
// run, so changing any wording or padding changes the total.
TEST(AboutDescription, PiecesAndBlankRuns) {
  const std::wstring text = AboutDescription();
  const std::wstring first = L"Drafthold is a multiple folder drawing launcher.";
  EXPECT_EQ(text.substr(0, first.size()), first);
  EXPECT_EQ(text.substr(first.size(), 89), std::wstring(88, L' ') + L"D");
  EXPECT_NE(text.find(L"thumbnails.  Just rename"), std::wstring::npos);
  EXPECT_NE(text.find(L"window,  then drag"), std::wstring::npos);
  EXPECT_NE(text.find(L"minitues     and refreshes"), std::wstring::npos);
  EXPECT_NE(text.find(L"same time." + std::wstring(147, L' ') + L"View"), std::wstring::npos);
  EXPECT_EQ(text.back(), L'.');
  EXPECT_EQ(text.size(), 48 + 88 + 151 + 84 + 70 + 147 + 36 + 2 + 63 + 2 + 44 + 100 + 50 + 5 + 48);
}

// Blanks between words are measured like words, so a run of blanks that does not fit on the line
// ends it, and leading blanks place nothing.
TEST(WrapAtBlanks, BlankRunsThatDoNotFitEndTheLine) {
  // Every character is 10 wide; lines are 100 wide.
  auto measure = [](std::wstring_view piece) { return static_cast<int>(piece.size()) * 10; };
  auto layout = [&](std::wstring_view text) {
    std::vector<std::tuple<std::wstring, int, int>> placed;
    for (const WrappedWord& word : WrapAtBlanks(text, 100, measure))
      placed.emplace_back(std::wstring(text.substr(word.start, word.length)), word.line, word.x);
    return placed;
  };
  using Placed = std::vector<std::tuple<std::wstring, int, int>>;
  EXPECT_EQ(layout(L"ab cd  ef"), (Placed{{L"ab", 0, 0}, {L"cd", 0, 30}, {L"ef", 0, 70}}));
  // A run of 30 blanks ends the line: the next word starts the next one.
  EXPECT_EQ(layout(L"ab" + std::wstring(30, L' ') + L"cd"), (Placed{{L"ab", 0, 0}, {L"cd", 1, 0}}));
  EXPECT_EQ(layout(L"abcdefgh abc"), (Placed{{L"abcdefgh", 0, 0}, {L"abc", 1, 0}}));
  // A word wider than the line stands alone on it.
  EXPECT_EQ(layout(L"a abcdefghijkl b"), (Placed{{L"a", 0, 0}, {L"abcdefghijkl", 1, 0}, {L"b", 2, 0}}));
  EXPECT_EQ(layout(L"   "), Placed{});
  EXPECT_EQ(layout(L"  a"), (Placed{{L"a", 0, 0}}));
}

// Each entry is an old item's new index, or -1 when it is gone; the result marks a largest set of
// items whose new indices already increase, so only the others move. The check accepts any such
// set of the expected size, since two swapped items leave a choice.
TEST(ItemsKeptInPlace, KeepsTheLongestRunAlreadyInOrder) {
  struct Case {
    std::vector<int> target;
    std::vector<bool> kept;
  };
  const Case cases[] = {
      {{}, {}},
      {{0, 1, 2}, {true, true, true}},            // unchanged
      {{0, -1, 1}, {true, false, true}},          // one gone
      {{2, 0, 1}, {false, true, true}},           // the first moved to the end: one move, not two
      {{1, 2, 0}, {true, true, false}},           // the last moved to the front
      {{-1, -1}, {false, false}},                 // all gone
      {{0, 2, 1, 3}, {true, false, true, true}},  // two swapped: one of them moves
  };
  for (const Case& c : cases) {
    const std::vector<bool> kept = ItemsKeptInPlace(c.target);
    ASSERT_EQ(kept.size(), c.target.size());
    size_t count = 0, expected = 0;
    int last = -1;
    for (size_t i = 0; i < kept.size(); ++i) {
      if (c.kept[i]) ++expected;
      if (!kept[i]) continue;
      ++count;
      EXPECT_GE(c.target[i], 0);
      // Kept items must have strictly increasing new indices in old order.
      EXPECT_GT(c.target[i], last) << "kept items must stand in the new order";
      last = c.target[i];
    }
    EXPECT_EQ(count, expected);
  }
  // A large list where one item moved keeps all the others.
  std::vector<int> target(5000);
  // The first item moves to the end and every other shifts down one, so those 4999 still increase
  // and only the first is not kept.
  for (int i = 0; i < 5000; ++i) target[static_cast<size_t>(i)] = i == 0 ? 4999 : i - 1;
  const std::vector<bool> kept = ItemsKeptInPlace(target);
  EXPECT_EQ(std::count(kept.begin(), kept.end(), true), 4999);
  EXPECT_FALSE(kept[0]);
}

}  // namespace
}  // namespace drafthold
