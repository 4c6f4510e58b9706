// The texts that tell a user about a drawing at a glance: its format, who has
// it open, and the info tip that gathers them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "drawing_info/lock_file.h"

namespace drafthold::info {

// The release whose format a drawing version (the number after "AC10" in the
// drawing's first bytes, as DrawingVersionOf gives it) names: 32 gives
// "2018 format", 14 "R14 format", 9 "R11/12 format". A version we do not
// name gives its code, "AC1033 format"; one outside 0..99 "Unknown format".
std::wstring FormatYearText(int version);

// "Open by USER on MACHINE since TIME", each part left out when its field is
// empty (the full name stands in for an empty user name; nothing known gives
// "Open"), and " (may be stale)" added when the lock file may have been left
// behind by a crash. A lock file that is there but could not be read or told
// nothing (the CAD program may be writing it) gives "Open - details unknown".
std::wstring LockLine(const LockInfo& lock, bool mayBeStale, bool detailsKnown = true);

// The parts of a drawing's info tip, each already formatted; an empty part
// leaves its line out. Size and date come formatted with the user's locale.
struct DrawingTipParts {
  std::wstring_view name;    // the file name
  std::wstring_view format;  // FormatYearText, or empty when unknown
  std::wstring_view size;    // shown after "Size: "
  std::wstring_view saved;   // shown after "Saved: "
  std::wstring_view lock;    // LockLine, or empty when no lock file was found
};

// The info tip: one line per part, in the order above, separated by CR LF.
// The result is at most `bufferLength` - 1 characters, so that it and its NUL
// fit the buffer the list view lends (empty for a buffer of 0 or 1). Lines
// are kept whole while they fit; the first that does not is cut with an
// ellipsis when at least a few characters of it fit (the file name always),
// else it is left out and the next is tried. Control characters inside a part
// become blanks, so no part breaks a line or ends the text early.
std::wstring InfoTipText(const DrawingTipParts& parts, std::size_t bufferLength);

}  // namespace drafthold::info
