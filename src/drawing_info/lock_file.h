// The lock files that the CAD program writes beside a drawing it has open
// (NAME.dwl and NAME.dwl2, both hidden): who has the drawing open, on which
// computer and since when. Both are deleted when the drawing closes and are
// left behind after a crash, so a lock file says "may be open", never more.
// They are outside data: any bytes give a result or none, never a failure.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "drawing_info/text_decoding.h"

namespace drafthold::info {

// The caller reads at most this many bytes of a lock file, and the parsers
// look at no more than that of what they are given. The CAD program writes
// about a hundred bytes.
inline constexpr std::size_t kLockFileReadLimit = 4096;

// Each field keeps at most this many characters (code points).
inline constexpr std::size_t kLockFieldLimit = 256;

// What a lock file tells. Each field is trimmed of blanks and control
// characters at both ends, has any control character inside turned into a
// blank, and is empty when the file does not give it.
struct LockInfo {
  std::wstring user, machine, fullName, since;
  bool operator==(const LockInfo&) const = default;
};

// NAME.dwl: plain text of up to three lines (user, computer, time; CR, LF or
// CRLF), in UTF-8 or UTF-16 with a byte order mark, UTF-16 LE or BE without one,
// else UTF-8 when the bytes are valid UTF-8, else the ANSI code page. Text
// ends at the first NUL. None when no line has text, or when the
// text holds control characters (C0, DEL or C1) other than tab, CR and LF:
// that is no lock file the CAD program wrote.
std::optional<LockInfo> ParseDwl(std::string_view bytes, const AnsiDecoder& ansi);

// NAME.dwl2: a small XML document whose `username`, `machinename`, `fullname`
// and `datetime` elements are looked for wherever they are, each on its own,
// so that a broken prolog or a damaged element costs only that element. The
// encoding comes from a byte order mark, else from the pattern of NUL bytes
// of UTF-16 without one, else from the prolog's declaration (Windows-1252 and
// its Latin-1 and ASCII aliases decoded here; UTF-8 or no declaration as for
// NAME.dwl; any other name by the ANSI code page). Element names match in any
// letter case and with any namespace prefix. An element's text is all the
// text and CDATA up to its end tag, with the five XML entities and numeric
// character references decoded and other markup left out; an element without
// an end tag gives the text up to the next tag. None when no element is found
// or every one found is empty.
std::optional<LockInfo> ParseDwl2(std::string_view bytes, const AnsiDecoder& ansi);

// The names of a drawing's two lock files: its name with the extension (the
// part from the last dot of the last path element) replaced by ".dwl" and
// ".dwl2", or with these appended when it has none. The rest keeps its case.
struct LockFilePair {
  std::wstring dwl, dwl2;
  bool operator==(const LockFilePair&) const = default;
};
LockFilePair LockFileNames(std::wstring_view drawingFileName);

enum class LockFileKind { kDwl, kDwl2 };

// The drawing a lock file belongs to: its name without the extension, and
// which of the two lock files it is. The extension matches in any letter
// case. None for any other name.
struct LockFileOwner {
  std::wstring baseName;
  LockFileKind kind;
  bool operator==(const LockFileOwner&) const = default;
};
std::optional<LockFileOwner> DrawingOfLockFile(std::wstring_view lockFileName);

// Whether `lockFileName` is one of the lock files of `drawingFileName`, with
// letter case ignored as FoldCase does (case_fold.h says where that falls
// short of Windows' own comparison). A folder listing pairs them by this, or
// by FoldCase of DrawingOfLockFile's base name.
bool IsLockFileOf(std::wstring_view lockFileName, std::wstring_view drawingFileName);

}  // namespace drafthold::info
