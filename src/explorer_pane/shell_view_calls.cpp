#include "explorer_pane/shell_view_calls.h"

#include <array>

#include "shell_support/pure_helpers.h"

namespace drafthold {

namespace {

struct ModeCommand {
  std::uint32_t mode;
  UINT command;
};
// The mode numbers are the list view's own view styles (LV_VIEW_*), not the
// order of the commands.
constexpr std::array<ModeCommand, 5> kModeCommands = {{
    {0, kShellViewIconCommand},
    {1, kShellViewReportCommand},
    {2, kShellViewSmallIconCommand},
    {3, kShellViewListCommand},
    {kShellViewThumbnailCommand, kShellViewThumbnailCommand},
}};

// Item texts are read into this many characters: a file name is at most 255.
constexpr int kItemTextSize = 260;

}  // namespace

UINT ShellViewModeCommand(std::uint32_t mode) {
  for (const ModeCommand& entry : kModeCommands) {
    if (entry.mode == mode) return entry.command;
  }
  return 0;
}

void SetShellViewMode(HWND shellView, std::uint32_t mode) {
  if (shellView == nullptr) return;
  SendMessageW(shellView, WM_COMMAND, ShellViewModeCommand(mode), 0);
}

int ListViewHitTest(HWND listView, LVHITTESTINFO& info) {
  return static_cast<int>(SendMessageW(listView, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
}

std::wstring GetListItemText(HWND listView, int item, int subItem) {
  std::array<wchar_t, kItemTextSize> buffer{};
  LVITEMW request = {};
  request.iItem = item;
  request.iSubItem = subItem;
  request.pszText = buffer.data();
  request.cchTextMax = kItemTextSize;
  SendMessageW(listView, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&request));
  // The control may point pszText at text of its own instead of filling the
  // buffer; what it left there is the text. A null pointer or the callback
  // marker is no text.
  if (request.pszText == nullptr || request.pszText == LPSTR_TEXTCALLBACKW) return {};
  if (request.pszText == buffer.data()) return TrimNull(std::wstring_view(buffer.data(), buffer.size()));
  return request.pszText;
}

int GetNextListItem(HWND listView, int start, UINT flags) {
  return static_cast<int>(SendMessageW(listView, LVM_GETNEXTITEM, static_cast<WPARAM>(start),
                                       static_cast<LPARAM>(MakeLParam(flags, 0))));
}

int GetFocusedListItem(HWND listView) { return GetNextListItem(listView, -1, LVNI_FOCUSED | LVNI_SELECTED); }

}  // namespace drafthold
