// Calls on the shell folder view and its list view that the hook procedures
// make: switching the view's list mode, hit-testing the list and reading its
// items. The list view is the shell's, so everything goes through messages.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <string>

namespace drafthold {

// The shell folder view's commands that switch its list mode.
inline constexpr UINT kShellViewIconCommand = 28713;
inline constexpr UINT kShellViewSmallIconCommand = 28714;
inline constexpr UINT kShellViewListCommand = 28715;
inline constexpr UINT kShellViewReportCommand = 28716;
// Passed through as a mode of its own (the view's thumbnail mode on the
// shells that have one).
inline constexpr UINT kShellViewThumbnailCommand = 28721;

// The command for a list mode (0 icon, 1 report, 2 small icon, 3 list;
// kShellViewThumbnailCommand stands for itself); 0 for any other value.
UINT ShellViewModeCommand(std::uint32_t mode);

// Sends the command of `mode` to the shell folder view window as WM_COMMAND
// (lParam 0); an unknown mode sends command 0. Nothing for a null window.
void SetShellViewMode(HWND shellView, std::uint32_t mode);

// LVM_HITTEST at info.pt (client coordinates); info comes back filled. The
// index of the item hit, or -1.
int ListViewHitTest(HWND listView, LVHITTESTINFO& info);

// The text of an item or subitem, read with the wide message so that names
// outside the ANSI code page come back whole. Empty when there is none.
std::wstring GetListItemText(HWND listView, int item, int subItem = 0);

// The next item after `start` (-1: from the first) that has every LVNI_ flag
// of `flags`; -1 when there is none.
int GetNextListItem(HWND listView, int start, UINT flags);

// The first item that is both focused and selected (the item that Enter acts
// on); -1 when there is none.
int GetFocusedListItem(HWND listView);

}  // namespace drafthold
