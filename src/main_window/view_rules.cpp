/*
 * Pure rules behind the main window: path and device-name tests, a drawing's kind and format
 * version from its name and first line, status and label texts, twips-to-pixel arithmetic, list
 * reordering and word wrapping. None of them touches a window or keeps state, except
 * AutoRefreshClock, whose Tick and Toggle share its on flag and minute counter. The path rules
 * build on one another: IsListableFolder combines IsSkippedFolder with IsAbsoluteFileSystemPath,
 * and NonDeviceLaunchPath tests FileNameOf with IsDeviceFileName before it rewrites a path.
 * StatusLabelSpan is built from TwipsToPixels, and FilteredStatusText from StatusText.
 */
#include "main_window/view_rules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace drafthold {

namespace {

// Only a to z change; every other character, including non-ASCII letters, passes through, so the
// comparisons below ignore case for ASCII only.
constexpr wchar_t AsciiUpper(wchar_t c) noexcept {
  return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}
constexpr char AsciiUpper(char c) noexcept {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr bool IsAsciiLetter(wchar_t c) noexcept {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

}  // namespace

std::wstring AddBackslash(std::wstring_view text) {
  std::wstring result(text);
  if (result.empty() || result.back() != L'\\') result.push_back(L'\\');
  return result;
}

bool IsSkippedFolder(std::wstring_view folderPath) {
  static constexpr std::array<std::wstring_view, 4> kSkipped = {L"Desktop\\", L"", L"Recycle Bin\\",
                                                                L"My Computer\\"};
  for (std::wstring_view skipped : kSkipped) {
    if (folderPath == skipped) return true;
  }
  return false;
}

bool IsAbsoluteFileSystemPath(std::wstring_view folderPath) {
  // Drive form: a letter, a colon and a backslash; a bare "C:" or "C:x" is drive-relative and
  // fails.
  if (folderPath.size() >= 3 && IsAsciiLetter(folderPath[0]) && folderPath[1] == L':' &&
      folderPath[2] == L'\\')
    return true;
  // UNC form: exactly two leading backslashes, so "\\server" passes while "\\\x" and a lone "\"
  // fail.
  return folderPath.size() >= 3 && folderPath[0] == L'\\' && folderPath[1] == L'\\' && folderPath[2] != L'\\';
}

std::wstring_view FileNameOf(std::wstring_view path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

bool IsDeviceFileName(std::wstring_view name) {
  // Cuts every trailing character found in `trimmed`; a text made only of them becomes empty.
  auto trimEnd = [](std::wstring_view text, std::wstring_view trimmed) {
    const std::size_t last = text.find_last_not_of(trimmed);
    return last == std::wstring_view::npos ? std::wstring_view() : text.substr(0, last + 1);
  };
  name = trimEnd(name, L". ");
  // The base is what precedes the first dot or colon, less trailing blanks: "com1 .dwg" gives
  // "com1", whose size 4, letters "COM" and digit '1' make it a device name.
  const std::wstring_view base = trimEnd(name.substr(0, name.find_first_of(L".:")), L" ");
  if (base.size() != 3 && base.size() != 4) return false;
  // Only the first three characters are upper-cased; a fourth one is tested as a digit below.
  std::wstring upper(base.substr(0, 3));
  for (wchar_t& c : upper) c = AsciiUpper(c);
  if (base.size() == 3) return upper == L"CON" || upper == L"PRN" || upper == L"AUX" || upper == L"NUL";
  const wchar_t digit = base[3];
  const bool isDigit =
      (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
  return isDigit && (upper == L"COM" || upper == L"LPT");
}

std::wstring NonDeviceLaunchPath(std::wstring_view path) {
  if (!IsDeviceFileName(FileNameOf(path))) return std::wstring(path);
  std::wstring result(path);
  // Slashes are turned into backslashes because the "\\?\" prefix stops Windows from normalising
  // the rest of the path.
  std::replace(result.begin(), result.end(), L'/', L'\\');
  // Already explicit: "\\?\" names the file as written, "\\.\" a device on
  // purpose.
  if (result.rfind(L"\\\\?\\", 0) == 0 || result.rfind(L"\\\\.\\", 0) == 0) return std::wstring(path);
  if (result.size() >= 3 && IsAsciiLetter(result[0]) && result[1] == L':' && result[2] == L'\\')
    return L"\\\\?\\" + result;
  // A UNC path loses its two leading backslashes: "\\srv\sh\nul.dwg" becomes
  // "\\?\UNC\srv\sh\nul.dwg". Relative paths reach the last line unchanged.
  if (IsAbsoluteFileSystemPath(result)) return L"\\\\?\\UNC\\" + result.substr(2);
  return std::wstring(path);
}

std::wstring DeviceNameLaunchMessage(std::wstring_view fileName) {
  return L"The drawing \"" + std::wstring(fileName) +
         L"\" could not be opened.\n\nWindows takes its name for the name of a device (such as CON, "
         L"AUX, NUL, COM1 or LPT1), and the program that opens drawings did not accept the drawing by its "
         L"full path either. Rename the drawing to open it.";
}

std::optional<DrawingKind> DrawingKindOf(std::wstring_view fileName) {
  if (fileName.size() < 3) return std::nullopt;
  std::wstring extension(fileName.substr(fileName.size() - 3));
  for (wchar_t& c : extension) c = AsciiUpper(c);
  if (extension == L"DWG") return DrawingKind::kDrawing;
  if (extension == L"BAK") return DrawingKind::kBackup;
  if (extension == L"AC$") return DrawingKind::kAutosave;
  return std::nullopt;
}

std::string_view FirstLineOf(std::string_view bytes) {
  // Only a carriage return ends the line; a lone line feed stays inside it.
  const std::size_t cr = bytes.find('\r');
  return cr == std::string_view::npos ? bytes : bytes.substr(0, cr);
}

std::optional<int> DrawingVersionOf(std::string_view firstLine) {
  if (firstLine.empty()) return std::nullopt;
  std::string upper(firstLine);
  for (char& c : upper) c = AsciiUpper(c);
  // "AC10" may stand anywhere in the line, yet the digits are always read from offsets 4 and 5: a
  // five-character line "AC101" yields "1", so version 1.
  if (upper.find("AC10") == std::string::npos) return std::nullopt;

  std::string_view digits = firstLine.size() > 4 ? firstLine.substr(4, 2) : std::string_view();
  while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  while (!digits.empty() && digits.back() == ' ') digits.remove_suffix(1);
  if (digits.empty()) return std::nullopt;
  int version = 0;
  // Any non-digit, such as a sign, gives no version; at most two digits cannot overflow.
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    version = version * 10 + (c - '0');
  }
  return version;
}

std::wstring StatusText(int found, int withoutPreview) {
  // Zero or negative counts give an empty text, which FilteredStatusText passes on unchanged.
  if (found <= 0) return {};
  std::wstring text = std::to_wstring(found) + (found == 1 ? L" drawing found" : L" drawings found");
  if (withoutPreview == 0) return text + L".";
  return text + L"  -  " + std::to_wstring(withoutPreview) + L" without thumbnail preview.";
}

std::wstring FilteredStatusText(int found, int withoutPreview, int shown) {
  std::wstring text = StatusText(found, withoutPreview);
  if (text.empty()) return text;
  text.pop_back();  // the full stop
  // A negative `shown` reads as 0. Found 24, none without preview, shown 3 gives "24 drawings
  // found  -  3 shown.".
  return text + L"  -  " + std::to_wstring(std::max(shown, 0)) + L" shown.";
}

bool IsListableFolder(std::wstring_view folderPath) {
  return !IsSkippedFolder(folderPath) && IsAbsoluteFileSystemPath(folderPath);
}

std::vector<bool> ItemsKeptInPlace(const std::vector<int>& target) {
  std::vector<bool> kept(target.size(), false);
  // tails[k]: the item ending the best run of length k + 1 found so far.
  std::vector<size_t> tails;
  // before[i] links item i to the item before it in its run, so the longest run can be walked back
  // from its last item.
  std::vector<ptrdiff_t> before(target.size(), -1);
  for (size_t i = 0; i < target.size(); ++i) {
    // Any negative place takes part in no run.
    if (target[i] < 0) continue;
    // Places at the run ends in tails rise strictly; an equal place replaces an end instead of
    // extending the run, so the run that is kept rises strictly.
    const auto at = std::lower_bound(tails.begin(), tails.end(), target[i],
                                     [&](size_t item, int place) { return target[item] < place; });
    if (at != tails.begin()) before[i] = static_cast<ptrdiff_t>(*(at - 1));
    if (at == tails.end()) {
      tails.push_back(i);
    } else {
      *at = i;
    }
  }
  // Example target {2,0,1,3}: tails becomes [0], then [1], [1,2], [1,2,3]; walking back from item
  // 3 through 2 and 1 keeps those three, and item 0 is moved.
  for (ptrdiff_t i = tails.empty() ? -1 : static_cast<ptrdiff_t>(tails.back()); i >= 0; i = before[i])
    kept[static_cast<size_t>(i)] = true;
  return kept;
}

std::wstring ThumbnailText(std::wstring_view fileName, int number) {
  return std::wstring(fileName) + L"- Drawing " + std::to_wstring(number);
}

int TwipsToPixels(int twips, int dpi) {
  // Exact in integers: a half pixel is a remainder of exactly half of 1440.
  const long long scaled = static_cast<long long>(twips) * dpi;
  // Example at 144 dpi: 15 twips gives 2160, quotient 1, remainder 720, a tie with an odd
  // quotient, so 2 pixels; 5 twips gives 720, quotient 0, so 0.
  long long quotient = scaled / 1440;
  long long remainder = scaled % 1440;
  // Integer division truncates toward zero, so a negative product is shifted to a floor quotient
  // with a remainder from 0 to 1439: -720 becomes quotient -1, remainder 720, rounded to 0.
  if (remainder < 0) {
    remainder += 1440;
    --quotient;
  }
  if (remainder * 2 > 1440 || (remainder * 2 == 1440 && quotient % 2 != 0)) ++quotient;
  return static_cast<int>(quotient);
}

int TwipsToPixels(double twips, int dpi) { return static_cast<int>(RoundHalfEven(twips * dpi / 1440.0)); }

std::optional<double> ProgressBarTwips(int index, int count) {
  // Count 1 would divide by zero. For count 5, index 0 gives 0 and index 4 the full 3380 twips.
  if (count <= 1) return std::nullopt;
  return static_cast<double>(index) / static_cast<double>(count - 1) * kProgressTrackTwips;
}

PixelSpan StatusLabelSpan(int textPixels, int dpi, int rightShift) {
  const int left = TwipsToPixels(kStatusLabelLeftTwips, dpi);
  // A positive rightShift is ignored, so the right edge only ever moves left.
  const int right = left + TwipsToPixels(kStatusLabelWidthTwips, dpi) + std::min(rightShift, 0);
  // Two pixels to spare beside the text.
  const int wanted = right - std::max(textPixels, 0) - 2;
  // At 96 dpi the label spans 248 to 504; a 300-pixel text wants 202, and the left edge never
  // passes the progress frame's 8.
  return {std::max(std::min(left, wanted), TwipsToPixels(kProgressFrameLeftTwips, dpi)), right};
}

bool AutoRefreshClock::Tick() noexcept {
  // The counter rises even while auto-refresh is off, so switching it on after five minutes or
  // more makes the very next tick rescan.
  if (minuteCount_ < std::numeric_limits<std::int16_t>::max()) ++minuteCount_;
  if (!on_ || minuteCount_ < kTicksPerRefresh) return false;
  minuteCount_ = 0;
  return true;
}

bool AutoRefreshClock::Toggle() noexcept {
  on_ = !on_;
  return on_;
}

std::wstring AboutDescription() {
  struct Piece {
    std::wstring_view text;
    std::size_t blanksAfter;
  };
  static constexpr std::array<Piece, 8> kPieces = {{
      {L"Drafthold is a multiple folder drawing launcher.", 88},
      {L"Drafthold shows the thumbnails and you just drag and drop them on the AutoCAD command line or just "
       L"Double-Click on the thumbnail to launch the drawing.",
       84},
      {L"Keep all thumbnails visible from up to three folders at the same time.", 147},
      {L"View backup and autosave thumbnails.", 2},
      {L"Just rename the backup or autosave file in the Explorer window,", 2},
      {L"then drag and drop the drawing into AutoCAD.", 100},
      {L"Auto-Refresh when on is set to every five minitues", 5},
      {L"and refreshes all three drawing preview folders.", 0},
  }};
  std::wstring text;
  // Each sentence is followed by its own count of blanks; the last has none, so the text ends on a
  // word.
  for (const Piece& piece : kPieces) {
    text += piece.text;
    text.append(piece.blanksAfter, L' ');
  }
  return text;
}

std::vector<WrappedWord> WrapAtBlanks(std::wstring_view text, int width,
                                      const std::function<int(std::wstring_view)>& measure) {
  std::vector<WrappedWord> words;
  // The blank is measured once and multiplied by the length of each run of blanks.
  const int blank = measure(L" ");
  int line = 0, x = 0;
  bool lineEmpty = true;
  std::size_t position = 0;
  while (position < text.size()) {
    std::size_t blanks = 0;
    while (position + blanks < text.size() && text[position + blanks] == L' ') ++blanks;
    const std::size_t start = position + blanks;
    // Trailing blanks produce no word.
    if (start >= text.size()) break;
    std::size_t end = start;
    while (end < text.size() && text[end] != L' ') ++end;
    const int wordWidth = measure(text.substr(start, end - start));
    const int gap = static_cast<int>(blanks) * blank;
    // A line's first word goes at 0 even when it is wider than `width`, so an overlong word takes
    // a line of its own.
    if (lineEmpty) {
      words.push_back({start, end - start, line, 0});
      x = wordWidth;
      lineEmpty = false;
    } else if (x + gap + wordWidth <= width) {
      words.push_back({start, end - start, line, x + gap});
      x += gap + wordWidth;
    } else {
      ++line;
      words.push_back({start, end - start, line, 0});
      x = wordWidth;
    }
    position = end;
  }
  return words;
}

ThumbnailPixels ThumbnailPixelsAt(int step, int dpi) {
  struct Factor {
    int numerator, denominator;
  };
  constexpr Factor kFactors[] = {{3, 4}, {1, 1}, {3, 2}, {2, 1}};
  // An out-of-range step is clamped first, so the index into the four factors stays between 0 and
  // 3.
  const Factor f =
      kFactors[std::clamp(step, kSmallestThumbnailStep, kLargestThumbnailStep) - kSmallestThumbnailStep];
  const long long scale = static_cast<long long>(f.numerator) * std::clamp(dpi, 48, 960);
  const long long below = static_cast<long long>(f.denominator) * 96;
  // Integer division truncates. Step 1 at 144 dpi: scale 3 × 144 = 432, below 2 × 96 = 192, giving
  // 393 × 225.
  return {static_cast<int>(175 * scale / below), static_cast<int>(100 * scale / below)};
}

}  // namespace drafthold
