#include "explorer_pane/pane_status_bar.h"

#include <commctrl.h>

#include <utility>

#include "shell_support/dpi.h"
#include "shell_support/status_bar.h"

namespace drafthold {

namespace {

// Texts of the folder view alternate between the two parts only in a view
// of a folder with a plain file-system path. A web document, or a virtual
// folder ("::{...}" in its path), writes to part 0 or the simple-mode text.
bool IsFileSystemFolderView(const PaneStatusBar::Context& context) {
  return !context.selectedFolderPath.empty() &&
         context.selectedFolderPath.find(L"::{") == std::wstring::npos && !context.inWebView;
}

}  // namespace

PaneStatusBar::PaneStatusBar(ContextSource context) : context_(std::move(context)) {}

bool PaneStatusBar::Create(HWND pane, bool userMode) {
  if (status_ != nullptr) return true;
  DWORD style = WS_CHILD | WS_VISIBLE | CCS_BOTTOM;
  if (userMode) style |= SBARS_SIZEGRIP;
  status_ = CreateWindowExW(0, STATUSCLASSNAMEW, L"", style, 0, 0, 0, 0, pane, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  if (status_ == nullptr) return false;
  RECT rect = {};
  GetWindowRect(status_, &rect);
  statusHeight_ = rect.bottom - rect.top;
  SetDpi(WindowDpi(pane));
  // Created hidden: it shows only while a navigation from a web document runs.
  progress_ = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | PBS_SMOOTH, 0, 0, 0, 0, status_, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  if (progress_ != nullptr) {
    const LONG_PTR exStyle = GetWindowLongPtrW(progress_, GWL_EXSTYLE);
    SetWindowLongPtrW(progress_, GWL_EXSTYLE, exStyle & ~static_cast<LONG_PTR>(WS_EX_STATICEDGE));
  }
  return true;
}

void PaneStatusBar::SetDpi(int dpi) {
  if (status_ != nullptr && dpi > 0) progressPartWidth_ = MulDiv(kProgressPartWidth, dpi, 96);
}

void PaneStatusBar::Layout(int paneWidth) {
  if (status_ == nullptr) return;
  // The bar docks itself at the bottom of its parent when told of a size.
  SendMessageW(status_, WM_SIZE, SIZE_RESTORED, 0);
  parts_[0] = paneWidth - progressPartWidth_;
  parts_[1] = -1;
  SendMessageW(status_, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts_.data()));
  if (progress_ != nullptr && StatusBarGetRect(status_, 1, &progressRect_)) {
    MoveWindow(progress_, progressRect_.left + 1, progressRect_.top + 1,
               progressRect_.right - progressRect_.left - 2, progressRect_.bottom - progressRect_.top - 2,
               TRUE);
  }
  InvalidateRect(status_, nullptr, TRUE);
}

void PaneStatusBar::OnStatusTextChange(const std::wstring& text) {
  if (status_ == nullptr) return;
  const Context context = context_ ? context_() : Context{};
  if (IsFileSystemFolderView(context)) {
    StatusBarSetText(status_, partToggle_ ? 1 : 0, 0, text);
    partToggle_ = !partToggle_;
    return;
  }
  partToggle_ = false;
  if (simple_)
    StatusBarSetText(status_, kSimplePart, kNoBorders, text);
  else
    StatusBarSetText(status_, 0, 0, text);
}

void PaneStatusBar::OnProgressChange(long progress, long progressMax) {
  if (progress_ == nullptr) return;
  SendMessageW(progress_, PBM_SETRANGE32, 0, progressMax);
  SendMessageW(progress_, PBM_SETPOS, static_cast<WPARAM>(progress), 0);
}

void PaneStatusBar::SetStatusSimple(bool simple) {
  if (simple) {
    StatusBarSimple(status_, true);
    StatusBarSetText(status_, kSimplePart, kNoBorders, L"");
  } else {
    // Cleared while the old mode still holds, so that outside a folder view
    // the empty text goes to the simple-mode text that the menu wrote.
    OnStatusTextChange(L"");
    StatusBarSimple(status_, false);
  }
  simple_ = simple;
}

void PaneStatusBar::BeginNavigation(bool fromWebDocument) {
  if (status_ == nullptr) return;
  StatusBarSetText(status_, 0, 0, L"");
  StatusBarSetText(status_, 1, 0, L"");
  if (fromWebDocument && progress_ != nullptr) ShowWindow(progress_, SW_SHOW);
}

void PaneStatusBar::EndNavigation() {
  if (progress_ != nullptr) ShowWindow(progress_, SW_HIDE);
}

void PaneStatusBar::ShowNavigationError(const std::wstring& reason) {
  if (status_ == nullptr) return;
  StatusBarSetText(status_, 0, 0, reason);
  StatusBarSetText(status_, 1, 0, L"");
}

}  // namespace drafthold
