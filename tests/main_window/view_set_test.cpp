// The view set: navigation, captions, tabs, keys, auto-refresh and the About box.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drafthold_version.h"
#include "main_window/view_rules.h"
#include "main_window_fixture.h"
#include "shell_support/dpi.h"
#include "shell_support/message_loop.h"

namespace drafthold::test {
namespace {

using ViewSetTest = MainWindowTest;

// A view's scan shows up as writes to its pane, so the auto-refresh test compares these counts
// before and after timer ticks to see which views were rescanned.
int ScansOf(TestPane& pane) { return pane.viewWrites; }

// A fresh window has three tabs, each with the numbered default label. Every view ticks only the
// drawing filter. Only view 1's status line and filter boxes are visible, because the first tab is
// the one selected.
TEST_F(ViewSetTest, StartsWithThreeTabsAndOnlyDrawingsTicked) {
  EXPECT_EQ(Caption(), L"Corvane");
  ASSERT_EQ(TabCtrl_GetItemCount(window_->TabControl()), 3);
  for (int t = 0; t < 3; ++t) {
    wchar_t text[64] = {};
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 64;
    TabCtrl_GetItem(window_->TabControl(), t, &item);
    EXPECT_EQ(std::wstring(text), L"Project Folder [ View " + std::to_wstring(t + 1) + L" ]");
    EXPECT_EQ(SendMessageW(window_->FilterBox(t, DrawingKind::kDrawing), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(window_->FilterBox(t, DrawingKind::kBackup), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(window_->FilterBox(t, DrawingKind::kAutosave), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(Shown(window_->StatusLabel(t)), t == 0);
    EXPECT_EQ(Shown(window_->FilterBox(t, DrawingKind::kBackup)), t == 0);
  }
  // No navigation has completed yet, so the one-time refresh of views 2 and 3 is still owed and
  // auto-refresh starts off.
  EXPECT_TRUE(window_->FirstNavigationPending());
  EXPECT_FALSE(window_->AutoRefreshOn());
  EXPECT_FALSE(BarVisible());
  // The client area is 10365 x 7245 twips at the screen's DPI.
  RECT client;
  GetClientRect(window_->Window(), &client);
  WindowDc screen(nullptr);
  // At 96 dpi a pixel is 15 twips, so the client area comes to 10365 / 15 = 691 by 7245 / 15 = 483
  // pixels.
  EXPECT_EQ(client.right, TwipsToPixels(10365, GetDeviceCaps(screen.get(), LOGPIXELSX)));
  EXPECT_EQ(client.bottom, TwipsToPixels(7245, GetDeviceCaps(screen.get(), LOGPIXELSY)));
}

TEST_F(ViewSetTest, FirstNavigationOfViewOneRefreshesViewsTwoAndThreeOnce) {
  TempDir a, b;
  a.CopyTestData(kVersion27, L"a.dwg");
  b.CopyTestData(kVersion32, L"b.dwg");
  // A navigation of view 2 first does not count.
  NavigateTo(1, b.path());
  EXPECT_EQ(pane(1).refreshes + pane(2).refreshes, 0);
  EXPECT_TRUE(window_->FirstNavigationPending());

  // The panes of views 2 and 3 answer a refresh with a completed navigation,
  // which builds their lists; the refresh itself comes from the loop.
  pane(1).onRefresh = [&] { NavigateTo(1, b.path()); };
  pane(2).onRefresh = [&] { NavigateTo(2, a.path()); };
  // This is view 1's first navigation, so it clears the pending flag and refreshes views 2 and 3.
  // Their handlers then navigate each of them to a one-drawing folder.
  NavigateAndScan(0, L"Project A", a.path());
  EXPECT_FALSE(window_->FirstNavigationPending());
  EXPECT_EQ(pane(1).refreshes, 1);
  EXPECT_EQ(pane(2).refreshes, 1);
  // Each folder holds a single copied drawing, so the list built by each navigation has exactly
  // one item.
  EXPECT_EQ(Items(1).size(), 1u);
  EXPECT_EQ(Items(2).size(), 1u);
  EXPECT_EQ(window_->ViewCaption(0), L"Project A");

  // With the flag already cleared, a later navigation of view 1 leaves views 2 and 3 alone. Their
  // refresh counts stay at one.
  NavigateAndScan(0, L"Project B", b.path());
  EXPECT_EQ(pane(1).refreshes, 1);
  EXPECT_EQ(pane(2).refreshes, 1);
}

TEST_F(ViewSetTest, CaptionFollowsNavigationsAndTabs) {
  TempDir a, b;
  // Navigating view 1, the tab shown at start, sets the window caption as well as the view's own
  // caption.
  pane(0).Navigate(L"Alpha", a.path());
  EXPECT_EQ(Caption(), L"Alpha");
  // Views 2 and 3 take view 1's name until they report their own.
  EXPECT_EQ(window_->ViewCaption(1), L"Alpha");
  EXPECT_EQ(window_->ViewCaption(2), L"Alpha");

  // A view that is not shown changes its own caption only.
  pane(1).Navigate(L"Beta", b.path());
  EXPECT_EQ(Caption(), L"Alpha");
  EXPECT_EQ(window_->ViewCaption(1), L"Beta");
  // View 2 has now reported its own name, so renaming view 1 no longer reaches it.
  pane(0).Navigate(L"Gamma", a.path());
  EXPECT_EQ(window_->ViewCaption(1), L"Beta");
  pane(0).Navigate(L"Alpha", a.path());
  // A click on the tab already shown gives that view its caption back.
  ClickTab(0);
  EXPECT_EQ(TabCtrl_GetCurSel(window_->TabControl()), 0);
  EXPECT_EQ(Caption(), L"Alpha");

  // View 3 never navigated, so it still carries view 1's name. Switching to it moves every visible
  // control to view 3 alone.
  ClickTab(2);
  EXPECT_EQ(TabCtrl_GetCurSel(window_->TabControl()), 2);
  EXPECT_EQ(Caption(), L"Alpha");
  for (int v = 0; v < 3; ++v) {
    EXPECT_EQ(Shown(window_->StatusLabel(v)), v == 2);
    EXPECT_EQ(Shown(window_->FilterBox(v, DrawingKind::kDrawing)), v == 2);
    EXPECT_EQ(Shown(list(v)), v == 2);
  }
  ClickTab(1);
  EXPECT_EQ(Caption(), L"Beta");
  ClickTab(0);
  EXPECT_EQ(Caption(), L"Alpha");
}

TEST_F(ViewSetTest, WindowIconsAreThoseOfThePaneThatNavigated) {
  TempDir folder;
  // Reads the window's small or big icon with WM_GETICON and reduces it to the colour that
  // identifies which pane supplied it.
  auto iconColour = [&](WPARAM kind) {
    return IconColour(reinterpret_cast<HICON>(SendMessageW(window_->Window(), WM_GETICON, kind, 0)));
  };
  // View 2 comes first and last, so the icons must change back after views 1 and 3. The first step
  // is also a navigation by a view whose tab is not shown.
  for (int v : {1, 0, 2, 1}) {
    SCOPED_TRACE(v);
    NavigateTo(v, folder.path());
    EXPECT_EQ(iconColour(ICON_SMALL), SmallIconColour(v));
    EXPECT_EQ(iconColour(ICON_BIG), LargeIconColour(v));
  }
}

// The widest status lines the scan can write with counts of up to five
// digits: each count made of the font's widest digit, in both forms, and
// the singular one.
std::vector<std::wstring> WidestStatusTexts(HDC dc) {
  // Measures each digit from the given one up to '9' in the DC's current font. Because the
  // comparison is strict, a tie keeps the lower digit.
  auto widestOf = [dc](wchar_t first) {
    wchar_t widest = first;
    int widestWidth = -1;
    for (wchar_t digit = first; digit <= L'9'; ++digit) {
      SIZE size = {};
      GetTextExtentPoint32W(dc, &digit, 1, &size);
      if (size.cx > widestWidth) widest = digit, widestWidth = size.cx;
    }
    return widest;
  };
  // No leading zero.
  const int count = std::stoi(widestOf(L'1') + std::wstring(4, widestOf(L'0')));
  return {StatusText(count, count), StatusText(count, 0), StatusText(1, 1), StatusText(count, 1)};
}

// Width in pixels of the text in the font currently selected into the DC.
int TextWidth(HDC dc, const std::wstring& text) {
  SIZE size = {};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}

TEST_F(ViewSetTest, StatusLinesAreReadableWholeAt96And144Dpi) {
  HWND label = window_->StatusLabel(0);
  HWND parent = window_->Window();
  // The control's rectangle in the main window's client coordinates, so it can be compared with
  // its neighbours' places.
  auto bounds = [&](HWND control) {
    RECT rect = {};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  };
  const RECT usual = bounds(label);
  const RECT box = bounds(window_->FilterBox(0, DrawingKind::kDrawing));
  WindowDc dc(label);
  // Measuring in the label's own font makes each width equal to what the label will need to draw
  // the text whole.
  SelectInDc font(dc.get(), reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
  std::vector<std::wstring> texts = WidestStatusTexts(dc.get());
  // A realistic line with two counts is checked alongside the widest digit forms.
  texts.push_back(L"432 drawings found  -  39 without thumbnail preview.");
  for (const std::wstring& text : texts) {
    SCOPED_TRACE(testing::PrintToString(text));
    SetWindowTextW(label, text.c_str());
    const RECT now = bounds(label);
    // The label widens leftward to fit. Its right edge stays put and never passes the filter box,
    // and its left edge stays within the progress frame.
    EXPECT_GE(now.right - now.left, TextWidth(dc.get(), text));
    EXPECT_EQ(now.right, usual.right);
    EXPECT_LE(now.right, box.left);
    EXPECT_GE(now.left, bounds(GetParent(window_->ProgressBar())).left);
    // Over the progress frame, not under it.
    bool aboveFrame = false;
    // GW_HWNDNEXT walks down the z-order, so finding the progress frame among the later windows
    // means the label is drawn on top of it.
    for (HWND below = GetWindow(label, GW_HWNDNEXT); below != nullptr; below = GetWindow(below, GW_HWNDNEXT))
      aboveFrame = aboveFrame || below == GetParent(window_->ProgressBar());
    EXPECT_TRUE(aboveFrame);
  }
  // A short line puts the label back in its usual place.
  SetWindowTextW(label, StatusText(12, 0).c_str());
  const RECT back = bounds(label);
  EXPECT_TRUE(EqualRect(&usual, &back));

  // The same texts in the message font at 144 dpi, as the system makes it
  // there (its height scaled with the dpi), fit the span the label takes.
  LOGFONTW scaled = {};
  GetObjectW(reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)), sizeof scaled, &scaled);
  const int dpi = GetDeviceCaps(dc.get(), LOGPIXELSY);
  // MulDiv rounds the scaled height, for example -12 at 96 dpi becomes -12 * 144 / 96 = -18.
  scaled.lfHeight = MulDiv(scaled.lfHeight, 144, dpi);
  UniqueFont font144(CreateFontIndirectW(&scaled));
  SelectInDc select144(dc.get(), font144.get());
  texts = WidestStatusTexts(dc.get());
  // This guard makes sure the loop below really exercises the widened span rather than passing on
  // the usual width.
  EXPECT_GT(TextWidth(dc.get(), texts[0]), TwipsToPixels(kStatusLabelWidthTwips, 144))
      << "the label's usual width would cut it";
  for (const std::wstring& text : texts) {
    SCOPED_TRACE(testing::PrintToString(text));
    const int width = TextWidth(dc.get(), text);
    // The span the layout would give a label this wide at 144 dpi must hold the whole text.
    const PixelSpan span = StatusLabelSpan(width, 144);
    EXPECT_GE(span.right - span.left, width);
  }
}

TEST_F(ViewSetTest, F5AndEscActOnTheShownTabsPaneAndPressesInARowMakeOneRefresh) {
  ClickTab(2);
  SetFocus(list(2));
  // Each key arrives both plainly and with Alt, which gives two presses each of F5 and Esc. 'A' is
  // included to show that other keys do nothing.
  for (UINT message : {WM_KEYDOWN, WM_SYSKEYDOWN}) {
    PostMessageW(list(2), message, VK_F5, 0);
    PostMessageW(list(2), message, VK_ESCAPE, 0);
    PostMessageW(list(2), message, 'A', 0);
  }
  // All six messages are handled in one pass. Both F5 presses land before the queued refresh runs
  // and merge into one, while each Esc cancels separately.
  ProcessPendingMessages();
  EXPECT_EQ(pane(2).refreshes, 1) << "both presses came before the refresh ran";
  EXPECT_EQ(pane(2).cancelSplits, 2);
  EXPECT_EQ(pane(0).refreshes + pane(0).cancelSplits + pane(1).refreshes + pane(1).cancelSplits, 0);

  // A press after the refresh has run makes another.
  PostMessageW(list(2), WM_KEYDOWN, VK_F5, 0);
  ProcessPendingMessages();
  EXPECT_EQ(pane(2).refreshes, 2);

  // Keys of other windows are not the main window's.
  UniqueHwnd other = MakeHiddenWindow();
  PostMessageW(other.get(), WM_KEYDOWN, VK_F5, 0);
  ProcessPendingMessages();
  EXPECT_EQ(pane(2).refreshes, 2);
}

TEST_F(ViewSetTest, AutoRefreshRescansAllViewsOnEveryFifthTickWhileOn) {
  auto scans = [&] { return std::array<int, 3>{ScansOf(pane(0)), ScansOf(pane(1)), ScansOf(pane(2))}; };
  // Delivers the minute timer directly, without waiting for a real minute.
  auto tick = [&] { SendMessageW(window_->Window(), WM_TIMER, MainWindow::kMinuteTimer, 0); };
  const auto start = scans();

  // The minute counter keeps counting while auto-refresh is off, reaching 12, but triggers no
  // rescan.
  for (int i = 0; i < 12; ++i) tick();
  EXPECT_EQ(scans(), start) << "no timer rescan while auto-refresh is off";
  EXPECT_EQ(window_->MinuteCount(), 12);

  // Turning it on rescans at once; with 12 ticks counted, the next tick
  // rescans again.
  SendMessageW(window_->RefreshButton(), BM_CLICK, 0, 0);
  EXPECT_TRUE(window_->AutoRefreshOn());
  EXPECT_EQ(window_->RefreshLook(), art::ButtonLook::kRefreshOn);
  auto expected = start;
  for (int& count : expected) ++count;
  EXPECT_EQ(scans(), expected);
  // The count was already 12, past five, so this tick rescans and resets the counter to zero.
  tick();
  for (int& count : expected) ++count;
  EXPECT_EQ(scans(), expected);
  EXPECT_EQ(window_->MinuteCount(), 0);

  // From zero, the fifth and tenth ticks are the only ones that rescan.
  for (int i = 1; i <= 10; ++i) {
    tick();
    if (i % 5 == 0)
      for (int& count : expected) ++count;
    EXPECT_EQ(scans(), expected) << "tick " << i;
  }

  // A second click turns auto-refresh off, and later ticks rescan nothing.
  SendMessageW(window_->RefreshButton(), BM_CLICK, 0, 0);
  EXPECT_FALSE(window_->AutoRefreshOn());
  EXPECT_EQ(window_->RefreshLook(), art::ButtonLook::kRefreshOff);
  for (int i = 0; i < 10; ++i) tick();
  EXPECT_EQ(scans(), expected);
}

TEST_F(ViewSetTest, AboutBoxIsOneNonModalBoxClosedByOkEnterOrEsc) {
  SendMessageW(window_->HelpButton(), BM_CLICK, 0, 0);
  HWND about = window_->AboutWindow();
  ASSERT_NE(about, nullptr);
  // The box is kept while open, so clicking Help again reuses the same window instead of opening
  // another.
  SendMessageW(window_->HelpButton(), BM_CLICK, 0, 0);
  EXPECT_EQ(window_->AboutWindow(), about) << "a second click shows the same box";
  EXPECT_TRUE(IsWindowEnabled(window_->Window())) << "not modal";

  wchar_t text[4096] = {};
  GetWindowTextW(about, text, 4096);
  EXPECT_EQ(std::wstring(text), L"Drafthold Help");
  GetDlgItemTextW(about, AboutBox::kDescriptionId, text, 4096);
  EXPECT_EQ(std::wstring(text), AboutDescription());
  GetDlgItemTextW(about, AboutBox::kVersionId, text, 4096);
  EXPECT_EQ(std::wstring(text), L"Version " DRAFTHOLD_VERSION_WTEXT);
  HWND ok = GetDlgItem(about, IDOK);
  GetWindowTextW(ok, text, 4096);
  EXPECT_EQ(std::wstring(text), L"OK");
  // OK is the default push button, so Enter in the box activates it.
  EXPECT_EQ(GetWindowLongPtrW(ok, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  EXPECT_EQ(GetWindow(about, GW_OWNER), window_->Window());

  for (WPARAM key : {VK_ESCAPE, VK_RETURN}) {
    SCOPED_TRACE(key == VK_ESCAPE ? "Esc" : "Enter");
    SendMessageW(window_->HelpButton(), BM_CLICK, 0, 0);
    about = window_->AboutWindow();
    ASSERT_NE(about, nullptr);
    SetFocus(GetDlgItem(about, IDOK));
    // The key is posted and then run through the program's loop, so the box's dialog handling sees
    // it before the main window does.
    PostMessageW(GetDlgItem(about, IDOK), WM_KEYDOWN, key, 0);
    ProcessPendingMessages();
    EXPECT_FALSE(IsWindow(about));
    EXPECT_EQ(window_->AboutWindow(), nullptr);
    // Esc must close the box without reaching the shown view's cancel.
    EXPECT_EQ(pane(0).cancelSplits, 0) << "Esc in the box is the box's";
  }
  SendMessageW(window_->HelpButton(), BM_CLICK, 0, 0);
  about = window_->AboutWindow();
  // A command from OK closes the box just as pressing the button would.
  SendMessageW(about, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(about, IDOK)));
  EXPECT_FALSE(IsWindow(about));
}

// A control's place in its parent's client area.
RECT PlaceOf(HWND control) {
  // Converts the control's screen rectangle into its parent's client coordinates.
  RECT r;
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Checks that r lies within a client rectangle whose origin is 0,0.
bool Inside(const RECT& r, const RECT& client) {
  return r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom;
}

TEST_F(ViewSetTest, TheAboutBoxTakesADpiChangesRectangleAndScalesItsControlsAndFont) {
  SendMessageW(window_->HelpButton(), BM_CLICK, 0, 0);
  HWND about = window_->AboutWindow();
  ASSERT_NE(about, nullptr);
  // Starting at 96 dpi makes the move to 144 a factor of exactly 1.5 for every expectation below.
  ASSERT_EQ(WindowDpi(about), 96);
  RECT client = {};
  GetClientRect(about, &client);
  std::vector<std::pair<HWND, RECT>> controls;
  for (HWND child = GetWindow(about, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
    controls.emplace_back(child, PlaceOf(child));
  ASSERT_GE(controls.size(), 5u);
  LOGFONTW was = {};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(GetDlgItem(about, IDOK), WM_GETFONT, 0, 0)), sizeof was,
             &was);

  // What the system suggests: the window half as large again, where it was.
  RECT suggested;
  GetWindowRect(about, &suggested);
  // Grows each side by half from the same top-left corner, for example 400 wide becomes 600.
  suggested.right = suggested.left + (suggested.right - suggested.left) * 3 / 2;
  suggested.bottom = suggested.top + (suggested.bottom - suggested.top) * 3 / 2;
  SendMessageW(about, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));

  RECT now;
  GetWindowRect(about, &now);
  EXPECT_TRUE(EqualRect(&now, &suggested));
  RECT grown = {};
  GetClientRect(about, &grown);
  for (const auto& [control, before] : controls) {
    SCOPED_TRACE(GetDlgCtrlID(control));
    const RECT after = PlaceOf(control);
    // Each edge is a sum of whole pixels, rounded at either DPI.
    EXPECT_NEAR(after.left, before.left * 1.5, 1);
    EXPECT_NEAR(after.top, before.top * 1.5, 1);
    EXPECT_NEAR(after.right, before.right * 1.5, 1);
    EXPECT_NEAR(after.bottom, before.bottom * 1.5, 1);
    // Only controls that began wholly inside the box are required to stay inside the grown client
    // area.
    if (Inside(before, client)) {
      EXPECT_TRUE(Inside(after, grown));
    }
    LOGFONTW look = {};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof look, &look);
    // Every control gets the same rescaled font, for example -12 * 144 / 96 = -18.
    EXPECT_EQ(look.lfHeight, MulDiv(was.lfHeight, 144, 96));
  }
}

}  // namespace
}  // namespace drafthold::test
