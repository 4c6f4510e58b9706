// What a second start of the program hands to the window that already runs:
// its command line's paths, made absolute where it started, and those it
// left out. The message is outside input to the window that reads it (any
// program of the same user can send one), so reading it is bounded and
// anything unexpected refuses the whole message. Needs no Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "settings/start_paths.h"

namespace drafthold::settings {

// The tag a hand-over carries beside its text (WM_COPYDATA's dwData).
inline constexpr std::uintptr_t kHandOverTag = 0x44480001;
// The longest message in characters: three paths of the longest length
// Windows takes, with room for a few left-out arguments.
inline constexpr std::size_t kHandOverMaxChars = 128 * 1024;
inline constexpr std::size_t kLongestPath = 32767;
inline constexpr std::size_t kMostLeftOut = 64;

// How long a running window has to take a hand-over, counted from the
// start of the program that hands over: the user waits from then. One that
// does not answer in time gets nothing (the start opens a window of its
// own), and a window that reads a message after its deadline refuses it.
inline constexpr unsigned kHandOverPatienceMs = 2000;
// The least time a window is given, however slowly the start came up.
inline constexpr unsigned kHandOverLeastMs = 500;

struct HandOver {
  StartPaths start;
  std::uint64_t deadlineMs = 0;  // the system's tick count when the sender stops waiting
};

// The message: "DH1", the deadline ('T', 16 hex digits), then one
// entry per path ('P') and per argument left out ('L'), each ended by a NUL.
// Left-out arguments that would make it longer than kHandOverMaxChars are
// dropped (they are only named).
std::wstring PackHandOver(const HandOver& handOver);

// The message of `count` characters, or none when it is not one PackHandOver
// could have made: too long, not ended, no deadline, an unknown entry, more than
// three paths, a path that is not absolute and resolved, control characters
// or characters no path has.
std::optional<HandOver> UnpackHandOver(const wchar_t* text, std::size_t count);

// Whether an argument asks for a window of its own ("/new", any letter case).
bool IsNewWindowSwitch(const std::wstring& argument);

}  // namespace drafthold::settings
