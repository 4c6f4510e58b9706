// Which drawings a view's filter text keeps, and the order the user sorts
// them in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace drafthold::info {

// Folds a whole text for comparison. The Windows side may pass a full fold
// (LCMapStringEx with LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING); an empty one
// means FoldCase from case_fold.h.
using CaseFolder = std::function<std::wstring(std::wstring_view)>;

// Whether `name` contains `filter`, letter case ignored. An empty filter keeps
// every name.
bool NameMatches(std::wstring_view name, std::wstring_view filter, const CaseFolder& fold = {});

enum class SortKey { kListing, kName, kWritten, kSize };

struct SortItem {
  std::wstring name;
  std::uint64_t size = 0, lastWrite = 0;  // lastWrite: any clock that rises with time (a FILETIME)
  std::size_t listingIndex = 0;           // the place in the folder listing
};

// Names compared as a user reads them: letter case ignored (FoldCase), and a
// run of ASCII digits compared by its value, so "plan 9" comes before
// "plan 10". Other characters compare by their folded code, which keeps
// accented letters after "z" (Windows' own collation would put "Ö" beside
// "O"). Runs of equal value with different leading zeros compare equal.
// Negative, zero or positive like a three-way comparison.
int CompareNames(std::wstring_view a, std::wstring_view b);

// The positions in `items` in the order asked for. kListing orders by
// listingIndex, and `descending` reverses it. The other keys order by the
// name (CompareNames), the last write or the size, ascending or descending;
// items equal in the key keep their listing order whichever the direction.
std::vector<std::size_t> SortedOrder(const std::vector<SortItem>& items, SortKey key, bool descending);

}  // namespace drafthold::info
