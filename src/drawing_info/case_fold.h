// Letter case folding for matching file names and filter texts without a
// Windows header, so that the native tree tests it too.
#pragma once

#include <string>
#include <string_view>

namespace drafthold::info {

// The simple lower-case fold of one character, for ASCII, Latin-1, Latin
// Extended-A, basic Greek and Cyrillic. Everything else is returned as it is:
// there is no full folding ("ß" does not match "SS"), no Turkic dotted and
// dotless i, no other scripts and no normalisation (a precomposed "Ö" does
// not match "O" followed by a combining diaeresis). Windows compares file
// names with its own upper-case table, which covers more; names that differ
// only outside these blocks are therefore not paired here.
wchar_t FoldCaseChar(wchar_t c) noexcept;

// The whole text folded character by character; the length never changes.
std::wstring FoldCase(std::wstring_view text);

// Whether the two texts are equal once folded.
bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b) noexcept;

}  // namespace drafthold::info
