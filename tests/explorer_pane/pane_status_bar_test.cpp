// The pane's status bar with a real status bar and progress bar under Wine.
#include "explorer_pane/pane_status_bar.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "shell_support/handles.h"
#include "shell_support/status_bar.h"
#include "support/test_support.h"

namespace drafthold {
namespace {

// Each test gets a hidden 600 by 400 popup standing in for the pane, with a status bar created in
// it in user mode and laid out to that width. The bar's context callback reads folder_ and
// inWebView_, so a test sets those two fields between calls to steer where the bar thinks the pane
// is.
class PaneStatusBarTest : public testing::Test {
 protected:
  void SetUp() override {
    pane_ = test::MakeHiddenWindow(nullptr, nullptr, WS_POPUP | WS_CLIPCHILDREN);
    ASSERT_NE(pane_, nullptr);
    SetWindowPos(pane_.get(), nullptr, 0, 0, 600, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(bar_.Create(pane_.get(), true));
    bar_.Layout(600);
  }

  // Asks for the part's length first (the low word of the reply) and sizes the buffer one past it
  // for the terminator; returning c_str() cuts the string back at the first null.
  std::wstring Text(int part) const {
    const LRESULT length = SendMessageW(bar_.StatusWnd(), SB_GETTEXTLENGTHW, part, 0);
    std::wstring text(LOWORD(length) + 1, L'\0');
    SendMessageW(bar_.StatusWnd(), SB_GETTEXTW, part, reinterpret_cast<LPARAM>(text.data()));
    return text.c_str();
  }
  // The two parts' texts, "part 0|part 1".
  std::wstring Parts() const { return Text(0) + L"|" + Text(1); }
  bool IsSimple() const { return SendMessageW(bar_.StatusWnd(), SB_ISSIMPLE, 0, 0) != 0; }
  // While the bar is in simple mode, its parts read as its simple text.
  std::wstring SimpleText() const { return IsSimple() ? Text(0) : L"(not simple)"; }

  // Where the pane is: a file-system folder view unless changed.
  std::wstring folder_ = L"C:\\drawings";
  bool inWebView_ = false;
  UniqueHwnd pane_;
  // The lambda captures this, so it reads the fields' current values whenever the bar calls it;
  // bar_ is destroyed before pane_, as members go in reverse order of declaration.
  PaneStatusBar bar_{[this] { return PaneStatusBar::Context{folder_, inWebView_}; }};
};

// Builds a second bar per mode in the same window and destroys its status window at the end of
// each pass, so the two passes do not leave extra bars in the fixture's pane.
TEST_F(PaneStatusBarTest, MakesTheBarWithAGripInUserModeOnlyAndAHiddenSmoothProgressBar) {
  for (const bool userMode : {true, false}) {
    // A null context callback is enough here, since nothing is written to the parts.
    PaneStatusBar bar{nullptr};
    ASSERT_TRUE(bar.Create(pane_.get(), userMode));
    const LONG_PTR style = GetWindowLongPtrW(bar.StatusWnd(), GWL_STYLE);
    EXPECT_EQ((style & SBARS_SIZEGRIP) != 0, userMode);
    EXPECT_EQ(style & CCS_BOTTOM, CCS_BOTTOM);
    RECT rect;
    GetWindowRect(bar.StatusWnd(), &rect);
    EXPECT_GT(bar.StatusHeight(), 0);
    // StatusHeight must match the window's real height, and before any SetDpi call the progress
    // part is 150 pixels wide.
    EXPECT_EQ(bar.StatusHeight(), rect.bottom - rect.top);
    EXPECT_EQ(bar.ProgressPartWidth(), 150);

    const HWND progress = bar.ProgressWnd();
    ASSERT_NE(progress, nullptr);
    wchar_t name[64] = {};
    GetClassNameW(progress, name, 64);
    EXPECT_STREQ(name, PROGRESS_CLASSW);
    EXPECT_EQ(GetParent(progress), bar.StatusWnd());
    EXPECT_FALSE(IsWindowVisible(progress));
    EXPECT_NE(GetWindowLongPtrW(progress, GWL_STYLE) & PBS_SMOOTH, 0);
    EXPECT_EQ(GetWindowLongPtrW(progress, GWL_EXSTYLE) & WS_EX_STATICEDGE, 0);
    DestroyWindow(bar.StatusWnd());
  }
}

TEST_F(PaneStatusBarTest, LayoutDocksTheBarWithTwoPartsAndTheProgressBarOverTheRightOne) {
  struct Case {
    int width, part0;
  };
  // A pane narrower than the right part gives part 0 a negative edge, handed
  // on as it is.
  for (const Case c : {Case{600, 450}, Case{900, 750}, Case{100, -50}}) {
    // Part 0 ends at the width less the 150-pixel right part: 600 gives 450, 900 gives 750, and
    // 100 gives -50.
    SetWindowPos(pane_.get(), nullptr, 0, 0, c.width, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    bar_.Layout(c.width);
    int parts[2] = {};
    // SB_GETPARTS returns the part count, so exactly two parts are set, and the last one runs to
    // the right edge (-1).
    ASSERT_EQ(SendMessageW(bar_.StatusWnd(), SB_GETPARTS, 2, reinterpret_cast<LPARAM>(parts)), 2);
    EXPECT_EQ(parts[0], c.part0) << c.width;
    EXPECT_EQ(parts[1], -1) << c.width;
    EXPECT_EQ(bar_.StatusParts(), (std::array<int, 2>{c.part0, -1}));

    RECT status, client;
    GetWindowRect(bar_.StatusWnd(), &status);
    MapWindowPoints(nullptr, pane_.get(), reinterpret_cast<POINT*>(&status), 2);
    GetClientRect(pane_.get(), &client);
    // Whatever the width, the bar is docked at the bottom right of the pane's client area.
    EXPECT_EQ(status.bottom, client.bottom) << c.width;
    EXPECT_EQ(status.right, client.right) << c.width;

    RECT part1, progress;
    ASSERT_TRUE(StatusBarGetRect(bar_.StatusWnd(), 1, &part1));
    // ProgressRect must equal part 1's rectangle as the status bar reports it, and the progress
    // window sits one pixel inside it on every side.
    EXPECT_TRUE(EqualRect(&part1, &bar_.ProgressRect())) << c.width;
    GetWindowRect(bar_.ProgressWnd(), &progress);
    MapWindowPoints(nullptr, bar_.StatusWnd(), reinterpret_cast<POINT*>(&progress), 2);
    EXPECT_EQ(progress.left, part1.left + 1) << c.width;
    EXPECT_EQ(progress.top, part1.top + 1) << c.width;
    EXPECT_EQ(progress.right, part1.right - 1) << c.width;
    EXPECT_EQ(progress.bottom, part1.bottom - 1) << c.width;
  }
}

TEST_F(PaneStatusBarTest, FolderViewTextsAlternateBetweenThePartsAndAnyOtherTextStartsThemAgain) {
  // In a folder view each text goes to the part the turn points at, and the turn then flips. "one"
  // goes to part 0, "two" to part 1 and "three" to part 0 again, so the next text is due in part
  // 1.
  bar_.OnStatusTextChange(L"one");
  bar_.OnStatusTextChange(L"two");
  bar_.OnStatusTextChange(L"three");
  EXPECT_EQ(Parts(), L"three|two");
  EXPECT_TRUE(bar_.StatusPartToggle());

  // A web document, a virtual folder and no selected folder are not folder
  // views: the text goes to part 0 and the turn starts again.
  struct Where {
    std::wstring folder;
    bool web;
  };
  // Each pass first points the turn at part 1 from a folder view, then writes from elsewhere. That
  // text lands in part 0 with the toggle reset. Back in the folder view, the next text also lands
  // in part 0 and points the turn at part 1 again.
  for (const Where& where : {Where{L"C:\\drawings", true},
                             Where{L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", false}, Where{L"", false}}) {
    bar_.OnStatusTextChange(L"odd one");  // toggle at part 1
    folder_ = where.folder;
    inWebView_ = where.web;
    bar_.OnStatusTextChange(L"elsewhere");
    EXPECT_FALSE(bar_.StatusPartToggle()) << where.folder;
    EXPECT_EQ(Text(0), L"elsewhere") << where.folder;
    folder_ = L"C:\\drawings";
    inWebView_ = false;
    bar_.OnStatusTextChange(L"back");
    EXPECT_EQ(Text(0), L"back") << where.folder;
    EXPECT_TRUE(bar_.StatusPartToggle());
  }
}

// Over a web document the menu's simple mode starts with an empty simple text, and help texts go
// to that simple text. Leaving simple mode brings back part 0 and empties the simple text.
TEST_F(PaneStatusBarTest, AMenuOverADocumentUsesTheSimpleTextAndClearsItWhenItCloses) {
  inWebView_ = true;
  bar_.OnStatusTextChange(L"Done");
  bar_.SetStatusSimple(true);
  EXPECT_TRUE(IsSimple());
  EXPECT_TRUE(bar_.StatusSimple());
  EXPECT_EQ(SimpleText(), L"");
  // In simple mode the bar answers for its simple text.
  EXPECT_EQ(StatusBarGetTextType(bar_.StatusWnd(), 0), kNoBorders);

  bar_.OnStatusTextChange(L"Opens the item");
  EXPECT_EQ(SimpleText(), L"Opens the item");

  bar_.SetStatusSimple(false);
  EXPECT_FALSE(IsSimple());
  EXPECT_FALSE(bar_.StatusSimple());
  EXPECT_EQ(Text(0), L"Done");
  // Entering simple mode directly through the window, bypassing bar_, shows the simple text as
  // SetStatusSimple(false) left it.
  SendMessageW(bar_.StatusWnd(), SB_SIMPLE, TRUE, 0);
  EXPECT_EQ(SimpleText(), L"");  // cleared on the way out
}

// In a folder view the help text goes to the normal parts, not to the simple text: "Opens the
// item" lands in part 1, where the turn pointed.
TEST_F(PaneStatusBarTest, AMenuOverAFolderViewLeavesTheTextsInTheHiddenParts) {
  bar_.OnStatusTextChange(L"3 objects");  // part 0; next goes to part 1
  bar_.SetStatusSimple(true);
  bar_.OnStatusTextChange(L"Opens the item");
  EXPECT_EQ(SimpleText(), L"");
  // Closing the menu writes an empty text to the part the turn points at.
  bar_.SetStatusSimple(false);
  EXPECT_FALSE(IsSimple());
  // After part 1 took the help text the turn pointed at part 0, so the empty text replaced "3
  // objects" there and the turn moved back to part 1.
  EXPECT_EQ(Parts(), L"|Opens the item");
  EXPECT_TRUE(bar_.StatusPartToggle());
}

// OnProgressChange sets the position and range even while the window is hidden. PBM_GETRANGE gives
// the high limit when wParam is FALSE and the low one when it is TRUE.
TEST_F(PaneStatusBarTest, ProgressIsAppliedWhileTheProgressBarIsHiddenAndShownOnlyFromADocument) {
  const HWND progress = bar_.ProgressWnd();
  bar_.OnProgressChange(30, 200);
  EXPECT_FALSE(IsWindowVisible(progress));
  EXPECT_EQ(SendMessageW(progress, PBM_GETPOS, 0, 0), 30);
  EXPECT_EQ(SendMessageW(progress, PBM_GETRANGE, FALSE, 0), 200);
  EXPECT_EQ(SendMessageW(progress, PBM_GETRANGE, TRUE, 0), 0);

  bar_.OnStatusTextChange(L"one");
  // With false, BeginNavigation empties both parts but does not show the progress bar.
  bar_.BeginNavigation(false);
  EXPECT_EQ(Parts(), L"|");
  EXPECT_TRUE(bar_.StatusPartToggle());  // clearing is not a status text
  EXPECT_FALSE(IsWindowVisible(progress));

  // Shown only inside a shown bar: the pane is shown for this part.
  ShowWindow(pane_.get(), SW_SHOWNOACTIVATE);
  // With true the progress bar is shown. IsWindowVisible also needs every ancestor to be visible,
  // which is why the pane was shown first.
  bar_.BeginNavigation(true);
  EXPECT_TRUE(IsWindowVisible(progress));
  bar_.OnProgressChange(100, 100);
  EXPECT_EQ(SendMessageW(progress, PBM_GETPOS, 0, 0), 100);
  // EndNavigation hides the progress bar again.
  bar_.EndNavigation();
  EXPECT_FALSE(IsWindowVisible(progress));
}

TEST_F(PaneStatusBarTest, ANavigationErrorNamesItsReasonInPartZero) {
  bar_.OnStatusTextChange(L"one");
  bar_.OnStatusTextChange(L"two");
  // The error replaces both texts: it goes to part 0 and part 1 is emptied.
  bar_.ShowNavigationError(L"The folder cannot be shown.");
  EXPECT_EQ(Parts(), L"The folder cannot be shown.|");
}

// Before Create, every call must do nothing, leaving the sizes at 0 and the toggle false.
TEST(PaneStatusBarWithoutWindows, DoesNothingWithoutAStatusBar) {
  PaneStatusBar bar{[] { return PaneStatusBar::Context{L"C:\\", false}; }};
  bar.OnStatusTextChange(L"text");
  bar.OnProgressChange(1, 2);
  bar.SetStatusSimple(true);
  bar.BeginNavigation(true);
  bar.SetDpi(144);
  bar.Layout(300);
  bar.EndNavigation();
  EXPECT_FALSE(bar.StatusPartToggle());
  EXPECT_EQ(bar.StatusHeight(), 0);
  EXPECT_EQ(bar.ProgressPartWidth(), 0);
}

}  // namespace
}  // namespace drafthold
