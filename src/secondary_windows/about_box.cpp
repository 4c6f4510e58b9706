#include "secondary_windows/about_box.h"

#include <cstdio>
#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "drafthold_version.h"
#include "artwork/artwork.h"
#include "main_window/view_rules.h"
#include "shell_support/dpi.h"
#include "shell_support/win_helpers.h"
#include "shell_support/window_binding.h"
#include "thumbnail_cache/thumbnail_cache.h"

namespace drafthold {

namespace {

constexpr wchar_t kClassName[] = L"DraftholdAbout";
constexpr int kClientWidthTwips = 7635, kClientHeightTwips = 6270;
// The header band reaches down to the description, which starts at 1440.
constexpr int kHeaderTwips = 1260;
// The cache's count or clearing has answered.
constexpr UINT kCacheAnswerMessage = WM_APP + 1;

// Where each control goes, in twips of the client area.
struct Place {
  int id;
  int left, top, width, height;
};
constexpr Place kPlaces[] = {
    {AboutBox::kDescriptionId, 120, 1440, 3885, 3090},
    {AboutBox::kVersionId, 6120, 1560, 1335, 255},
    {AboutBox::kCreditsId, 5400, 5400, 2295, 375},
    {AboutBox::kContactId, 120, 5640, 2415, 615},
    {AboutBox::kCacheId, 120, 4680, 3300, 435},
    {AboutBox::kClearCacheId, 3540, 4800, 1560, 345},
    {IDOK, 5520, 4800, 1260, 345},
};

struct Control {
  int id;
  const wchar_t* className;
  const wchar_t* text;
  DWORD style;
};

}  // namespace

AboutBox::~AboutBox() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  if (filtering_) RemoveMessageFilter(this);
}

RECT AboutBox::Twips(int left, int top, int width, int height) const {
  const int x = TwipsToPixels(left, dpi_), y = TwipsToPixels(top, dpi_);
  return {x, y, x + TwipsToPixels(width, dpi_), y + TwipsToPixels(height, dpi_)};
}

RECT AboutBox::PlaceOf(int id) const {
  for (const Place& place : kPlaces) {
    if (place.id == id) return Twips(place.left, place.top, place.width, place.height);
  }
  return {};
}

std::wstring AboutBox::CacheText(const CacheStats& stats) {
  wchar_t text[160];
  if (stats.diskAvailable) {
    std::swprintf(text, std::size(text), L"Thumbnail cache: %llu drawings, %.1f MB.",
                  static_cast<unsigned long long>(stats.diskEntries),
                  static_cast<double>(stats.diskBytes) / 1048576.0);
  } else {
    std::swprintf(text, std::size(text),
                  L"Thumbnail cache: %llu drawings in memory; its file cannot be used.",
                  static_cast<unsigned long long>(stats.memoryEntries));
  }
  return text;
}

void AboutBox::Show(HWND owner, HICON icon, std::shared_ptr<ThumbnailCache> cache) {
  cache_ = std::move(cache);
  if (hwnd_ != nullptr) {
    ShowCacheSize();
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(hwnd_);
    return;
  }
  static const bool registered =
      RegisterWindowClass(kClassName, WindowProcedure<AboutBox, &AboutBox::Handle>);
  (void)registered;

  // Centred over the owner, the box opens on the owner's monitor and at its
  // DPI.
  dpi_ = owner != nullptr ? WindowDpi(owner) : ScreenDpi();
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  const DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
  RECT frame = {0, 0, TwipsToPixels(kClientWidthTwips, dpi_), TwipsToPixels(kClientHeightTwips, dpi_)};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  RECT ownerRect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (owner != nullptr) GetWindowRect(owner, &ownerRect);
  const int left = ownerRect.left + ((ownerRect.right - ownerRect.left) - width) / 2;
  const int top = ownerRect.top + ((ownerRect.bottom - ownerRect.top) - height) / 2;

  CreateWindowExW(exStyle, kClassName, L"Drafthold Help", style, left, top, width, height, owner, nullptr,
                  GetModuleHandleW(nullptr), this);
  if (hwnd_ == nullptr) return;
  if (icon != nullptr) {
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  }
  if (!filtering_) {
    AddMessageFilter(this);
    filtering_ = true;
  }
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  SetFocus(GetDlgItem(hwnd_, IDOK));
}

void AboutBox::CreateControls() {
  font_ = MessageFont();
  background_.reset(CreateSolidBrush(art::kAboutGrey));

  const std::wstring description = AboutDescription();
  std::vector<Control> controls = {
      {kDescriptionId, L"STATIC", description.c_str(), SS_OWNERDRAW | SS_NOPREFIX},
      {kVersionId, L"STATIC", L"Version " DRAFTHOLD_VERSION_WTEXT, SS_LEFT | SS_NOPREFIX},
      {kCreditsId, L"STATIC", L"Made by the Drafthold team.", SS_LEFT | SS_NOPREFIX},
      {kContactId, L"STATIC", L"Ideas and faults: tell us on the Drafthold issue tracker.",
       SS_LEFT | SS_NOPREFIX},
  };
  if (cache_) {
    controls.push_back({kCacheId, L"STATIC", L"", SS_LEFT | SS_NOPREFIX});
    controls.push_back({kClearCacheId, L"BUTTON", L"Clear cache", WS_TABSTOP});
  }
  controls.push_back({IDOK, L"BUTTON", L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON});
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  for (const Control& control : controls) {
    const RECT r = PlaceOf(control.id);
    HWND hwnd = CreateWindowExW(0, control.className, control.text, WS_CHILD | WS_VISIBLE | control.style,
                                r.left, r.top, r.right - r.left, r.bottom - r.top, hwnd_,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id)), instance, nullptr);
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
  }
  ShowCacheSize();
}

UniqueFont AboutBox::MessageFont() const {
  NONCLIENTMETRICSW metrics = {sizeof metrics};
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  return FontAtDpi(metrics.lfMessageFont, dpi_);
}

void AboutBox::OnDpiChanged(int dpi, const RECT& suggested) {
  if (dpi <= 0) return;
  dpi_ = dpi;
  UniqueFont font = MessageFont();
  for (HWND child = GetWindow(hwnd_, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    const RECT r = PlaceOf(GetDlgCtrlID(child));
    SetWindowPos(child, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    if (font) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
  }
  // The old font goes once no control holds it any more.
  if (font) font_ = std::move(font);
  SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void AboutBox::DrawDescription(const DRAWITEMSTRUCT& item) {
  // The description's runs of blanks end their lines, as Windows's own word
  // wrap drops the blanks at a break. Wine's static control carries them over
  // to the start of the next line instead, so the box wraps the text itself.
  const std::wstring text = WindowText(item.hwndItem);
  HDC dc = item.hDC;
  SelectInDc font(dc, font_.get());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  FillRect(dc, &item.rcItem, background_.get());
  TEXTMETRICW metrics = {};
  GetTextMetricsW(dc, &metrics);
  const int width = item.rcItem.right - item.rcItem.left;
  auto measure = [dc](std::wstring_view piece) {
    SIZE size = {};
    GetTextExtentPoint32W(dc, piece.data(), static_cast<int>(piece.size()), &size);
    return static_cast<int>(size.cx);
  };
  for (const WrappedWord& word : WrapAtBlanks(text, width, measure)) {
    TextOutW(dc, item.rcItem.left + word.x, item.rcItem.top + word.line * metrics.tmHeight,
             text.c_str() + word.start, static_cast<int>(word.length));
  }
}

void AboutBox::ShowCacheSize() {
  if (!cache_ || hwnd_ == nullptr || !answers_) return;
  // Counting writes what the cache still holds for its database first, and
  // may wait for another running copy's lock: on a thread of its own, the
  // box showing the count when it comes.
  SetDlgItemTextW(hwnd_, kCacheId, L"Thumbnail cache: counting...");
  const int count = ++latestCount_;
  auto work = [cache = cache_, answers = answers_, count] {
    answers->Post({false, count, CacheText(cache->Stats())});
  };
  try {
    std::thread(work).detach();
  } catch (const std::system_error&) {
    work();  // no thread to be had: counted here
  }
}

void AboutBox::ClearCache() {
  if (!cache_ || !answers_) return;
  // Emptying a large database takes a while: it runs on a thread of its own
  // and the box says when it is done. The thread holds the cache.
  EnableWindow(GetDlgItem(hwnd_, kClearCacheId), FALSE);
  SetDlgItemTextW(hwnd_, kCacheId, L"Clearing the thumbnail cache...");
  auto work = [cache = cache_, answers = answers_] {
    cache->Clear();
    answers->Post({true, 0, {}});
  };
  try {
    std::thread(work).detach();
  } catch (const std::system_error&) {
    work();  // no thread to be had: cleared here
  }
}

void AboutBox::OnCacheAnswers() {
  if (!answers_) return;
  bool cleared = false;
  for (CacheAnswer& answer : answers_->Take()) {
    if (answer.cleared) {
      cleared = true;
    } else if (answer.count == latestCount_) {
      SetDlgItemTextW(hwnd_, kCacheId, answer.text.c_str());
    }
  }
  if (!cleared) return;
  EnableWindow(GetDlgItem(hwnd_, kClearCacheId), TRUE);
  ShowCacheSize();
}

bool AboutBox::PreTranslate(MSG& message) {
  if (hwnd_ == nullptr) return false;
  if (message.hwnd != hwnd_ && !IsChild(hwnd_, message.hwnd)) return false;
  // The dialog manager gives the box its keyboard: Enter presses the default
  // button (OK) and Esc sends IDCANCEL, both of which close it.
  return IsDialogMessageW(hwnd_, &message) != FALSE;
}

LRESULT AboutBox::Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      hwnd_ = hwnd;
      break;
    case WM_CREATE:
      // Each box has a mailbox of its own: what a thread of an earlier box
      // answers does not reach this one.
      answers_ = std::make_shared<WindowMailbox<CacheAnswer>>();
      answers_->Open(hwnd_, kCacheAnswerMessage);
      CreateControls();
      return 0;
    case kCacheAnswerMessage:
      OnCacheAnswers();
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == kClearCacheId) {
        ClearCache();
        return 0;
      }
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        DestroyWindow(hwnd_);
        return 0;
      }
      break;
    case DM_GETDEFID:
      return MAKELRESULT(IDOK, DC_HASDEFID);
    case WM_DPICHANGED:
      OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_DRAWITEM: {
      auto item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item->CtlID != kDescriptionId) break;
      DrawDescription(*item);
      return TRUE;
    }
    case WM_CTLCOLORSTATIC: {
      auto dc = reinterpret_cast<HDC>(wParam);
      SetBkColor(dc, art::kAboutGrey);
      SetTextColor(dc, RGB(0, 0, 0));
      return reinterpret_cast<LRESULT>(background_.get());
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd_, &paint);
      RECT client;
      GetClientRect(hwnd_, &client);
      art::PaintAboutBackground(dc, client, TwipsToPixels(kHeaderTwips, dpi_));
      art::PaintSheetPicture(dc, Twips(4800, 2760, 2640, 1245));
      art::PaintWordMark(dc, Twips(120, 4800, 3195, 630));
      // The etched rule: a dark grey line with a white one just below it.
      const RECT dark = Twips(120, 4605, 7590 - 120, 15);
      const RECT light = Twips(105, 4620, 7560 - 105, 30);
      HBRUSH shadow = CreateSolidBrush(RGB(0x80, 0x80, 0x80));
      FillRect(dc, &dark, shadow);
      DeleteObject(shadow);
      FillRect(dc, &light, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      EndPaint(hwnd_, &paint);
      return 0;
    }
    case WM_NCDESTROY:
      if (answers_) answers_->Close();
      answers_.reset();
      hwnd_ = nullptr;
      if (filtering_) {
        RemoveMessageFilter(this);
        filtering_ = false;
      }
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace drafthold
