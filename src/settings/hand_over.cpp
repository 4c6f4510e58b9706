/*
 * Builds and reads the text that a second start sends to the running window. PackHandOver writes
 * the header, 'T' with the deadline as 16 lowercase hex digits and a NUL, then a NUL-ended 'P'
 * entry per path and 'L' entry per kept left-out argument. UnpackHandOver checks that fixed frame,
 * rebuilds the deadline digit by digit, then walks the entries and refuses the whole message on
 * the first one that breaks a rule. The writer does not check its paths; the reader does.
 */
#include "settings/hand_over.h"

#include <algorithm>
#include <string_view>

#include "settings/settings.h"

namespace drafthold::settings {

namespace {

// The explicit length keeps the trailing NUL inside the four-character header, which a bare
// literal would cut off.
constexpr std::wstring_view kHeader{L"DH1\0", 4};

bool HasOnlyPathCharacters(std::wstring_view text) {
  return std::none_of(text.begin(), text.end(), [](wchar_t c) {
    // Refuses control characters, NUL included, and characters Windows forbids in names.
    // Backslash, slash and colon pass.
    return c < 0x20 || c == L'"' || c == L'<' || c == L'>' || c == L'|' || c == L'*' || c == L'?';
  });
}

// A path as AbsolutePath gives it: rooted at a drive or a server's share, or
// a virtual folder's parsing name, and nothing left to resolve.
bool IsResolvedPath(const std::wstring& path) {
  if (IsVirtualFolder(path)) return true;
  const bool drive = path.size() >= 3 && path[1] == L':' && path[2] == L'\\' &&
                     ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
  // A share needs "\\server\…": "\\\" and "\\?\" forms are refused, and "\\srv\docs" passes
  // because a backslash follows position 3.
  const bool share = path.size() >= 5 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'\\' &&
                     path[2] != L'?' && path.find(L'\\', 3) != std::wstring::npos;
  if (!drive && !share) return false;
  // ':' may follow only a drive letter: "C:\a:b" would name a file's stream.
  if (path.find(L':', 2) != std::wstring::npos) return false;
  // The path must come back from AbsolutePath unchanged, so anything it would still rewrite is
  // refused.
  return AbsolutePath(path, L"C:\\") == path;
}

}  // namespace

std::wstring PackHandOver(const HandOver& handOver) {
  const StartPaths& start = handOver.start;
  std::wstring text(kHeader);
  text += L'T';
  // Most significant digit first: 0x1F4 is written as "00000000000001f4".
  for (int shift = 60; shift >= 0; shift -= 4)
    text += L"0123456789abcdef"[(handOver.deadlineMs >> shift) & 0xF];
  text += L'\0';
  for (const std::wstring& path : start.paths) {
    text += L'P';
    text += path;
    text += L'\0';
  }
  size_t leftOut = 0;
  for (const std::wstring& argument : start.leftOut) {
    // Arguments that are empty, too long or unfit are skipped, and the later ones are still tried.
    if (leftOut == kMostLeftOut || argument.empty() || argument.size() > kLongestPath ||
        !HasOnlyPathCharacters(argument))
      continue;
    // The extra two count the kind letter and the NUL. The first argument that does not fit ends
    // the list, and shorter ones after it are not tried.
    if (text.size() + argument.size() + 2 > kHandOverMaxChars) break;
    text += L'L';
    text += argument;
    text += L'\0';
    ++leftOut;
  }
  return text;
}

std::optional<HandOver> UnpackHandOver(const wchar_t* text, std::size_t count) {
  // 4 header characters, 'T', 16 digits and a NUL end at 22.
  constexpr size_t kTimeEnd = kHeader.size() + 18;
  if (text == nullptr || count < kTimeEnd || count > kHandOverMaxChars) return std::nullopt;
  const std::wstring_view all(text, count);
  // A final NUL guarantees that every find below succeeds.
  if (all.substr(0, kHeader.size()) != kHeader || all[kHeader.size()] != L'T' || all[kTimeEnd - 1] != L'\0' ||
      all.back() != L'\0')
    return std::nullopt;
  HandOver handOver;
  for (size_t i = kHeader.size() + 1; i + 1 < kTimeEnd; ++i) {
    const wchar_t c = all[i];
    // Only lowercase digits are accepted, as PackHandOver writes them.
    const int digit = c >= L'0' && c <= L'9' ? c - L'0' : c >= L'a' && c <= L'f' ? c - L'a' + 10 : -1;
    if (digit < 0) return std::nullopt;
    handOver.deadlineMs = handOver.deadlineMs << 4 | static_cast<std::uint64_t>(digit);
  }
  StartPaths& start = handOver.start;
  size_t at = kTimeEnd;
  while (at < all.size()) {
    const size_t end = all.find(L'\0', at);  // found: the text ends with one
    const wchar_t kind = all[at];
    const std::wstring_view value = all.substr(at + 1, end > at ? end - at - 1 : 0);
    // end == at is an empty entry (two NULs in a row). The guarded substr then gives an empty
    // value, which is refused with it.
    if (end == at || value.empty() || value.size() > kLongestPath || !HasOnlyPathCharacters(value))
      return std::nullopt;
    if (kind == L'P') {
      // At most kViewCount paths, and every path must come before the first left-out argument.
      if (start.paths.size() == static_cast<size_t>(kViewCount) || !start.leftOut.empty())
        return std::nullopt;
      std::wstring path(value);
      if (!IsResolvedPath(path)) return std::nullopt;
      start.paths.push_back(std::move(path));
    } else if (kind == L'L') {
      if (start.leftOut.size() == kMostLeftOut) return std::nullopt;
      start.leftOut.emplace_back(value);
    } else {
      return std::nullopt;
    }
    at = end + 1;
  }
  return handOver;
}

bool IsNewWindowSwitch(const std::wstring& argument) {
  // Exactly four characters, with only ASCII capitals folded, so "/NEW" and "/New" match.
  return argument.size() == 4 && argument[0] == L'/' &&
         std::equal(argument.begin() + 1, argument.end(), L"new",
                    [](wchar_t a, wchar_t b) { return (a >= L'A' && a <= L'Z' ? a - L'A' + L'a' : a) == b; });
}

}  // namespace drafthold::settings
