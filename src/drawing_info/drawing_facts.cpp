/*
 * Builds the texts describing a drawing: a format name from its version number, a line about who
 * has it open, and an info tip joining up to five lines within a caller's buffer length.
 * WithoutControls and CutLine serve the tip, keeping each part to one line and cutting the last
 * one to fit.
 */
#include "drawing_info/drawing_facts.h"

#include <array>
#include <utility>

namespace drafthold::info {
namespace {

// Fewer characters than this of a cut line would tell the user nothing.
constexpr std::size_t kShortestCutLine = 12;

constexpr std::wstring_view kLineBreak = L"\r\n";
constexpr wchar_t kEllipsis = L'\u2026';

// With a four-byte wchar_t there are no surrogate halves, so this is always false.
bool IsHighSurrogate(wchar_t c) noexcept {
  if constexpr (sizeof(wchar_t) == 2) return c >= 0xD800 && c <= 0xDBFF;
  return false;
}

// `line` cut to `room` characters, the last of them an ellipsis, never
// between the two halves of a surrogate pair.
std::wstring CutLine(std::wstring_view line, std::size_t room) {
  // Room 0 or 1 leaves no space for text plus ellipsis, so a bare prefix is given. With room 5,
  // four characters are kept; if the fourth is a high surrogate only three are, giving four
  // characters in all.
  if (room < 2) return std::wstring(line.substr(0, room));
  std::size_t keep = room - 1;
  if (IsHighSurrogate(line[keep - 1])) --keep;
  std::wstring cut(line.substr(0, keep));
  cut.push_back(kEllipsis);
  return cut;
}

// C0 controls, DEL and C1 controls become spaces, so a part cannot break the tip's lines; the
// length does not change.
std::wstring WithoutControls(std::wstring_view text) {
  std::wstring clean(text);
  for (wchar_t& c : clean) {
    const auto u = static_cast<char32_t>(c);
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) c = L' ';
  }
  return clean;
}

}  // namespace

// Known numbers give a release name, 21 giving "2007 format"; any other from 0 to 99 gives AC10
// plus two digits, 5 giving "AC1005 format".
std::wstring FormatYearText(int version) {
  static constexpr std::array<std::pair<int, std::wstring_view>, 9> kReleases = {{
      {9, L"R11/12"},
      {12, L"R13"},
      {14, L"R14"},
      {15, L"2000"},
      {18, L"2004"},
      {21, L"2007"},
      {24, L"2010"},
      {27, L"2013"},
      {32, L"2018"},
  }};
  for (const auto& [number, release] : kReleases) {
    if (number == version) return std::wstring(release) + L" format";
  }
  if (version < 0 || version > 99) return L"Unknown format";
  std::wstring code = L"AC10";
  code.push_back(static_cast<wchar_t>(L'0' + version / 10));
  code.push_back(static_cast<wchar_t>(L'0' + version % 10));
  return code + L" format";
}

std::wstring LockLine(const LockInfo& lock, bool mayBeStale, bool detailsKnown) {
  std::wstring line = L"Open";
  if (!detailsKnown) return line + L" - details unknown" + (mayBeStale ? L" (may be stale)" : L"");
  // The short user name is preferred, the full name serving only when it is empty.
  const std::wstring& user = lock.user.empty() ? lock.fullName : lock.user;
  if (!user.empty()) line += L" by " + user;
  if (!lock.machine.empty()) line += L" on " + lock.machine;
  if (!lock.since.empty()) line += L" since " + lock.since;
  if (mayBeStale) line += L" (may be stale)";
  return line;
}

std::wstring InfoTipText(const DrawingTipParts& parts, std::size_t bufferLength) {
  // `bufferLength` counts the terminating null, so the text gets one character less; below 2 there
  // is room for nothing.
  if (bufferLength < 2) return {};
  const std::size_t budget = bufferLength - 1;
  const std::array<std::wstring, 5> lines = {
      WithoutControls(parts.name), WithoutControls(parts.format),
      parts.size.empty() ? std::wstring() : L"Size: " + WithoutControls(parts.size),
      parts.saved.empty() ? std::wstring() : L"Saved: " + WithoutControls(parts.saved),
      WithoutControls(parts.lock)};
  std::wstring tip;
  for (const std::wstring& line : lines) {
    if (line.empty()) continue;
    const std::size_t separator = tip.empty() ? 0 : kLineBreak.size();
    if (tip.size() + separator >= budget) break;
    const std::size_t room = budget - tip.size() - separator;
    const bool fits = line.size() <= room;
    // A later line that would be cut to fewer than 12 characters is skipped so a shorter following
    // line may still fit: with room 8, a 20-character line is skipped and a 6-character one fits.
    // The first line is always cut rather than skipped.
    if (!fits && !tip.empty() && room < kShortestCutLine) continue;
    if (!tip.empty()) tip.append(kLineBreak);
    if (fits) {
      tip.append(line);
    } else {
      tip.append(CutLine(line, room));
      // A cut line fills the budget, so nothing can follow it.
      break;
    }
  }
  return tip;
}

}  // namespace drafthold::info
