#include "explorer_pane/shell_menu.h"

#include <array>
#include <utility>

#include "shell_support/handles.h"
#include "shell_support/pure_helpers.h"

namespace drafthold {

namespace {

// Menu item texts are read into this many characters.
constexpr int kMenuTextSize = 260;

StringResource& ResourceInForce() {
  static StringResource resource{L"shell32.dll", kOpenFolderStringId};
  return resource;
}

// The position of the lowest item of `menu` with a command whose text is
// `text`; -1 when there is none.
int FindMenuItemPosition(HMENU menu, std::wstring_view text) {
  int found = -1;
  const int count = GetMenuItemCount(menu);
  for (int position = 0; position < count; ++position) {
    std::array<wchar_t, kMenuTextSize> buffer{};
    if (GetMenuStringW(menu, static_cast<UINT>(position), buffer.data(), kMenuTextSize, MF_BYPOSITION) == 0)
      continue;
    if (TrimNull(std::wstring_view(buffer.data(), buffer.size())) != text) continue;
    // A submenu's item reads as -1: it has no command to redirect. The loop
    // goes on: of two items with the text, the lower one wins.
    if (GetMenuItemID(menu, position) != static_cast<UINT>(-1)) found = position;
  }
  return found;
}

}  // namespace

UINT FindMenuItemByText(HMENU menu, std::wstring_view text) {
  const int position = FindMenuItemPosition(menu, text);
  return position < 0 ? 0 : GetMenuItemID(menu, position);
}

std::wstring LoadDllString(const std::wstring& file, UINT id) {
  // Only the library's resources are wanted: loaded as data, none of its
  // code runs. A library that the process has loaded already is shared.
  UniqueLibrary library(LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  if (!library) return {};
  // With no buffer, LoadStringW points at the resource's own text, which is
  // not NUL-terminated, and gives its length: no text is cut short.
  const wchar_t* text = nullptr;
  const int length = LoadStringW(library.get(), id, reinterpret_cast<LPWSTR>(&text), 0);
  if (length <= 0 || text == nullptr) return {};
  return std::wstring(text, static_cast<size_t>(length));
}

const StringResource& OpenItemResource() { return ResourceInForce(); }

ScopedOpenItemResource::ScopedOpenItemResource(StringResource resource)
    : previous_(std::exchange(ResourceInForce(), std::move(resource))) {}

ScopedOpenItemResource::~ScopedOpenItemResource() { ResourceInForce() = std::move(previous_); }

std::wstring OpenItemText() {
  const StringResource& resource = OpenItemResource();
  return LoadDllString(resource.library, resource.id);
}

bool RedirectMenuItem(HMENU menu, std::wstring_view text) {
  SetMenuDefaultItem(menu, static_cast<UINT>(-1), FALSE);
  if (text.empty()) return false;
  const int position = FindMenuItemPosition(menu, text);
  if (position < 0 || GetMenuItemID(menu, position) == 0) return false;
  // By position, not by command: two items may share a command identifier,
  // and the one found is the one to change.
  MENUITEMINFOW info = {};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STATE | MIIM_ID;
  info.wID = kRedirectedCommandId;
  info.fState = MFS_DEFAULT;
  return SetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info) != 0;
}

}  // namespace drafthold
