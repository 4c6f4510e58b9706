// The rules of the main window that need no Windows header: folder values,
// the drawing kinds, the first-line version rule, the status and item texts,
// twips arithmetic and the auto-refresh clock. The native tree builds and
// sanitises them; the window applies them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell_support/pure_helpers.h"

namespace drafthold {

// Which items of a list stay where they are when the list is brought to a
// new order: `target[i]` is the new place of item i, or -1 when it goes.
// The items kept are the most that already stand in the new order (a
// longest increasing run of places); the rest are deleted and inserted
// again. A list brought up to date this way keeps each drawing's item, its
// selection and its focus whenever it can.
std::vector<bool> ItemsKeptInPlace(const std::vector<int>& target);

// `text` with a trailing backslash: unchanged when it already ends in one;
// an empty text gives "\".
std::wstring AddBackslash(std::wstring_view text);

// The virtual folders that the explorer pane reports by display name, and the
// empty value of a view that has not navigated yet: a scan lists nothing.
bool IsSkippedFolder(std::wstring_view folderPath);

// Whether `folderPath` names a folder by an absolute file-system path ("C:\..."
// or "\\server\share\..."). Anything else (another virtual folder's display
// name, a URL, a bare "\") would be resolved against the process's current
// folder and list the wrong files, so the scan lists nothing for it.
bool IsAbsoluteFileSystemPath(std::wstring_view folderPath);

// Whether a view's folder has drawings to list (and a folder to watch):
// neither skipped nor anything but an absolute file-system path.
bool IsListableFolder(std::wstring_view folderPath);

// The last part of a path: what follows its last backslash or slash.
std::wstring_view FileNameOf(std::wstring_view path);

// Whether Windows takes a file name for one of its devices when a plain path
// ends in it: CON, PRN, AUX, NUL, COM0 to COM9 and LPT0 to LPT9 (also with
// the superscript digits one, two and three), in any letter case, alone or
// before a dot or colon, whatever follows (COM1.dwg, nul.tar.gz). Trailing
// dots and blanks of the name and blanks before its first dot do not count,
// as Windows trims them ("CON .dwg", "aux.bak. ").
bool IsDeviceFileName(std::wstring_view name);

// The path by which to open a file: when its name is a device name and the
// path is absolute, the form that names no device, "\\?\C:\..." or
// "\\?\UNC\server\share\..." (slashes turned into backslashes), which
// reaches the file by the name it is listed under; any other path as it is.
std::wstring NonDeviceLaunchPath(std::wstring_view path);

// What the user is told when a drawing with a device name could not be
// opened even by its non-device path.
std::wstring DeviceNameLaunchMessage(std::wstring_view fileName);

enum class DrawingKind { kDrawing, kBackup, kAutosave };

// The kind of a file by the last three characters of its name, upper-cased
// ("DWG", "BAK", "AC$"). There is no test for a dot, so "mydwg" is a drawing;
// a name shorter than three characters has no kind.
std::optional<DrawingKind> DrawingKindOf(std::wstring_view fileName);

// The scan reads at most this many bytes of a file: a first line longer than
// this is judged by its first kFirstLineLimit bytes. Drawings start with their
// six-character format code, so nothing a drawing needs lies beyond it, while
// a drawing's first "line" can run to hundreds of kilobytes of binary data.
inline constexpr std::size_t kFirstLineLimit = 4096;

// The bytes up to, not including, the first carriage return; all of them when
// there is none.
std::string_view FirstLineOf(std::string_view bytes);

// The drawing format version that a first line declares: none when the line
// is empty, does not contain "AC10" (letter case ignored), or its characters 5
// and 6 (counted from 1 at the start of the line) are not a decimal number
// with optional blanks around it. "AC1015" gives 15, "AC1009" gives 9.
std::optional<int> DrawingVersionOf(std::string_view firstLine);

// Drawings of this version or later carry a preview picture.
inline constexpr int kFirstVersionWithPreview = 12;

// The status line after a scan that found `found` files of a ticked kind, of
// which `withoutPreview` were listed with the placeholder picture. Empty when
// nothing was found.
std::wstring StatusText(int found, int withoutPreview);

// The same while a name filter shows `shown` of them ("24 drawings found  -
// 3 shown."); empty when nothing was found.
std::wstring FilteredStatusText(int found, int withoutPreview, int shown);

// After the status of a folder whose changes the system does not report
// (some servers and NAS devices): the list changes only on a refresh.
inline constexpr wchar_t kUnwatchedText[] = L"Changes here show after F5.";

// The text of the `number`-th listed drawing: "site.dwg- Drawing 1".
std::wstring ThumbnailText(std::wstring_view fileName, int number);

// Twips (1/1440 inch) to pixels at `dpi` dots per inch, rounded to nearest
// with halves to even.
int TwipsToPixels(int twips, int dpi);
int TwipsToPixels(double twips, int dpi);

// The thumbnail sizes the user can choose, as steps from the usual one (0):
// three quarters of it, the usual, one and a half times and twice.
inline constexpr int kSmallestThumbnailStep = -1, kLargestThumbnailStep = 2;
struct ThumbnailPixels {
  int width, height;
  bool operator==(const ThumbnailPixels&) const = default;
};
// The size of a thumbnail at `step` (clamped to the steps there are) on a
// screen of `dpi`: 175 x 100 pixels at step 0 and 96 dpi, 262 x 150 at 144.
ThumbnailPixels ThumbnailPixelsAt(int step, int dpi);

// The full track of the progress bar, in twips.
inline constexpr int kProgressTrackTwips = 3380;

// The status label's place (twips): it ends where the filter boxes begin,
// and the progress frame to its left begins at kProgressFrameLeftTwips.
inline constexpr int kStatusLabelLeftTwips = 3720, kStatusLabelWidthTwips = 3840;
inline constexpr int kProgressFrameLeftTwips = 120;

struct PixelSpan {
  int left, right;
  bool operator==(const PixelSpan&) const = default;
};

// The status label's left and right edges in pixels at `dpi` for a text
// `textPixels` wide. The label keeps its place while the text fits; a longer
// text (a status line with two large counts needs about 5,100 twips in the
// message font) widens it leftwards over the progress frame, whose bar shows
// only while a scan runs, as far as that frame's left edge.
// `rightShift` (zero or less) moves the label's right edge left, as a window
// narrower than the fixed layout moves the check boxes.
PixelSpan StatusLabelSpan(int textPixels, int dpi, int rightShift = 0);

// The progress bar's width while the scan looks at name `index` (from 0) of
// `count`: index / (count - 1) of the full track. None for a single name,
// where the division has no value and the bar keeps its width.
std::optional<double> ProgressBarTwips(int index, int count);

// The one-minute clock behind auto-refresh. The minute counter rises on every
// tick, also while auto-refresh is off, and is reset only by a tick that
// rescans.
class AutoRefreshClock {
 public:
  static constexpr int kTicksPerRefresh = 5;

  bool On() const noexcept { return on_; }
  std::int16_t MinuteCount() const noexcept { return minuteCount_; }

  // Counts one tick; true when the three views are due for a rescan now.
  // The counter stops at its largest value instead of wrapping to a negative
  // count, which would hold back the next refresh for weeks once auto-refresh
  // is switched on after a long run.
  bool Tick() noexcept;

  // Switches auto-refresh; true when it is now on (and the views are to be
  // rescanned at once). The counter is left as it is.
  bool Toggle() noexcept;

 private:
  bool on_ = false;
  std::int16_t minuteCount_ = 0;
};

// The About box's description: eight sentences joined by the runs of blanks
// that push each onto a line of its own in the word-wrapped label.
std::wstring AboutDescription();

// One word of a wrapped text: where it starts in the text, its length, and
// the line and horizontal offset it is drawn at.
struct WrappedWord {
  std::size_t start, length;
  int line, x;
};

// Lays `text` out in lines of `width` by breaking at blanks. A run of blanks
// that does not fit on the line ends it and is dropped, so the next word
// starts the next line; within a line the blanks keep their width. `measure`
// gives the width of a piece of text.
std::vector<WrappedWord> WrapAtBlanks(std::wstring_view text, int width,
                                      const std::function<int(std::wstring_view)>& measure);

}  // namespace drafthold
