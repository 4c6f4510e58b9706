// The folder view's context menu: finding an item by its text, string
// resources of a library, and turning the menu's "open the folder" item into
// the command that opens the folder inside the pane.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace drafthold {

// The command identifier of the last item of `menu` (the lowest one) whose
// text equals `text` exactly (case and "&" included); 0 when none does.
// Separators and submenus have no command and never match.
UINT FindMenuItemByText(HMENU menu, std::wstring_view text);

// String resource `id` of the library `file`; empty on any failure (no such
// library, no such string).
std::wstring LoadDllString(const std::wstring& file, UINT id);

// Where the text of the context menu item to redirect comes from: a string
// resource of a library.
struct StringResource {
  std::wstring library;
  UINT id;
};

// The shell's own text for the item of a folder's context menu that opens
// the folder: string 8502 of shell32.dll.
inline constexpr UINT kOpenFolderStringId = 8502;

// The resource in force: shell32's string 8502 unless a test installed
// another with ScopedOpenItemResource. Wine's shell32 has no string 8502, so
// under Wine the redirection never arms with the real resource.
const StringResource& OpenItemResource();

// Installs `resource` for the life of the object, then puts back the one in
// force before.
class ScopedOpenItemResource {
 public:
  explicit ScopedOpenItemResource(StringResource resource);
  ~ScopedOpenItemResource();
  ScopedOpenItemResource(const ScopedOpenItemResource&) = delete;
  ScopedOpenItemResource& operator=(const ScopedOpenItemResource&) = delete;

 private:
  StringResource previous_;
};

// The text of the item to redirect: LoadDllString of OpenItemResource().
std::wstring OpenItemText();

// The command identifier that the redirected item carries, by which its
// choice is recognised.
inline constexpr UINT kRedirectedCommandId = 1;

// Clears the menu's default item, then makes the item that
// FindMenuItemByText(menu, text) finds the default item with command
// identifier kRedirectedCommandId. False, leaving the menu without a default
// item, when the text is empty or no item has it.
bool RedirectMenuItem(HMENU menu, std::wstring_view text);

}  // namespace drafthold
