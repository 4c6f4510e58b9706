// The few shell namespace operations the explorer pane needs beyond its
// folder tree and browser: holding item id lists by value, measuring them,
// reading a child item's display name, and finding a folder's child by name.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <cstdint>
#include <string>
#include <utility>

#include "shell_support/handles.h"

namespace drafthold {

// An item id list held by value: one owner at a time, moved from holder to
// holder, and copied only by Clone(), so that no two holders (a history
// entry and a queued navigation, say) ever share one list.
class PidlValue {
 public:
  PidlValue() = default;
  explicit PidlValue(UniquePidl pidl) noexcept : pidl_(std::move(pidl)) {}
  PidlValue(PidlValue&&) noexcept = default;
  PidlValue& operator=(PidlValue&&) noexcept = default;
  PidlValue(const PidlValue&) = delete;
  PidlValue& operator=(const PidlValue&) = delete;

  // A copy of `pidl`; empty for none, or when there is no memory for it.
  static PidlValue CloneOf(const ITEMIDLIST* pidl);
  PidlValue Clone() const { return CloneOf(pidl_.get()); }

  const ITEMIDLIST* get() const noexcept { return pidl_.get(); }
  explicit operator bool() const noexcept { return pidl_ != nullptr; }
  void reset() noexcept { pidl_.reset(); }

 private:
  UniquePidl pidl_;
};

// The shell's task allocator, obtained once and held for the program's life.
// Every item id list and string that the shell hands over is freed with it.
ComPtr<IMalloc> GetShellMalloc();

// The byte count of one item id (its first two bytes, read as a signed 16-bit
// number); 0 for a null address.
std::int16_t GetItemIdSize(const ITEMIDLIST* item);

// The item id after `item`; null when `item` is the terminator or null.
const ITEMIDLIST* GetNextItemId(const ITEMIDLIST* item);

// The size of a whole item id list, its 2-byte terminator included; 0 for a
// null list and for a list whose size does not fit a signed 16-bit number.
std::int16_t GetPidlSize(const ITEMIDLIST* list);

// The display name of `child` (relative to `folder`) for the SHGDN flags;
// empty on any failure.
std::wstring GetItemDisplayName(IShellFolder* folder, PCUITEMID_CHILD child, SHGDNF flags);

// The first child of `folder`, in enumeration order and hidden items
// included, whose in-folder name equals `name` exactly (case significant).
// The caller owns the result; none when there is no such child.
UniquePidl FindChildPidl(HWND owner, IShellFolder* folder, const std::wstring& name);

}  // namespace drafthold
