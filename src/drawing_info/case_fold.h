// Letter case folding for matching file names and filter texts without a
// Windows header, so that the native tree tests it too.
#pragma once

#include <string>
#include <string_view>

namespace drafthold::info {

// The program's one letter-case rule, for file names (the cache's keys, the
// lock files' drawings, folders) and filter texts alike: each character is
// taken to its simple upper-case partner the way NTFS compares names, for
// ASCII, Latin-1, Latin Extended-A, Greek (accented letters and the final
// sigma too) and Cyrillic. Everything else is returned as it is: no full
// folding ("ß" does not match "SS"), no Turkic dotted and dotless i, no long
// s, no other scripts and no normalisation (a precomposed "Ö" does not match
// "O" followed by a combining diaeresis). Folding too little costs a missed
// match, too much a wrong one (another drawing's picture from the cache).
wchar_t FoldCaseChar(wchar_t c) noexcept;

// The whole text folded character by character; the length never changes.
std::wstring FoldCase(std::wstring_view text);

// Whether the two texts are equal once folded.
bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b) noexcept;

}  // namespace drafthold::info
