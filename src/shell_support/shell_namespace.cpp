#include "shell_support/shell_namespace.h"

#include <cstring>

#include "shell_support/pure_helpers.h"
#include "shell_support/win_helpers.h"

namespace drafthold {

PidlValue PidlValue::CloneOf(const ITEMIDLIST* pidl) {
  if (pidl == nullptr) return {};
  return PidlValue(UniquePidl(ILClone(pidl)));
}

ComPtr<IMalloc> GetShellMalloc() {
  // Held in a plain pointer on purpose: the allocator is never released, not
  // even by a static destructor running after COM has gone away.
  static IMalloc* allocator = nullptr;
  if (allocator == nullptr) SHGetMalloc(&allocator);
  return ComPtr<IMalloc>(allocator);
}

std::int16_t GetItemIdSize(const ITEMIDLIST* item) {
  if (item == nullptr) return 0;
  std::uint16_t count;
  std::memcpy(&count, item, sizeof count);  // Item ids need not be aligned.
  return static_cast<std::int16_t>(count);
}

const ITEMIDLIST* GetNextItemId(const ITEMIDLIST* item) {
  const std::int16_t size = GetItemIdSize(item);
  if (size == 0) return nullptr;
  return reinterpret_cast<const ITEMIDLIST*>(reinterpret_cast<const BYTE*>(item) + size);
}

std::int16_t GetPidlSize(const ITEMIDLIST* list) {
  if (list == nullptr) return 0;
  constexpr std::int32_t kLargest = 32767;
  std::int32_t total = 2;  // The terminator.
  for (const ITEMIDLIST* item = list; item != nullptr; item = GetNextItemId(item)) {
    const std::int16_t size = GetItemIdSize(item);
    // A count of 0x8000 or more reads negative: the list is already beyond
    // what a signed 16-bit total holds, and walking on would go backwards.
    if (size < 0) return 0;
    total += size;
    if (total > kLargest) return 0;
  }
  return static_cast<std::int16_t>(total);
}

std::wstring GetItemDisplayName(IShellFolder* folder, PCUITEMID_CHILD child, SHGDNF flags) {
  if (folder == nullptr) return {};
  try {
    STRRET name;
    std::memset(&name, 0, sizeof name);
    if (folder->GetDisplayNameOf(child, flags, &name) != S_OK) return {};
    switch (name.uType) {
      case STRRET_WSTR: {
        // Kept wide, so that a name outside the ANSI code page survives.
        std::wstring text =
            name.pOleStr != nullptr ? TrimNull(std::wstring_view(name.pOleStr)) : std::wstring();
        GetShellMalloc()->Free(name.pOleStr);
        return text;
      }
      case STRRET_OFFSET:
        if (child == nullptr) return {};
        return GetStrFromPtrA(reinterpret_cast<const char*>(child) + name.uOffset);
      case STRRET_CSTR:
        return AnsiToWide(name.cStr, sizeof name.cStr);
      default:
        return {};
    }
  } catch (...) {
    return {};
  }
}

UniquePidl FindChildPidl(HWND owner, IShellFolder* folder, const std::wstring& name) {
  if (folder == nullptr) return {};
  ComPtr<IEnumIDList> items;
  constexpr SHCONTF kEverything = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN;
  if (folder->EnumObjects(owner, kEverything, &items) != S_OK || items == nullptr) return {};
  for (;;) {
    LPITEMIDLIST raw = nullptr;
    ULONG fetched = 0;
    if (items->Next(1, &raw, &fetched) != S_OK) return {};
    UniquePidl item(raw);
    if (GetItemDisplayName(folder, item.get(), SHGDN_INFOLDER) == name) return item;
  }
}

}  // namespace drafthold
