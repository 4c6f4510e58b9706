/*
 * Keeps names that contain a filter text and puts items in display order. CompareNames walks both
 * names in step, passing digit runs to CompareNumbers and folding other characters with
 * FoldCaseChar. SortedOrder sorts positions rather than items, by CompareNames or Compare on the
 * key, with listingIndex breaking ties.
 */
#include "drawing_info/name_filter.h"

#include <algorithm>
#include <numeric>

#include "drawing_info/case_fold.h"

namespace drafthold::info {
namespace {

bool IsDigit(wchar_t c) noexcept { return c >= L'0' && c <= L'9'; }

std::size_t DigitRunEnd(std::wstring_view text, std::size_t from) noexcept {
  while (from < text.size() && IsDigit(text[from])) ++from;
  return from;
}

// Compares two runs of digits by value without converting them, so a run of
// any length (a date stamp, a long drawing number) never overflows.
int CompareNumbers(std::wstring_view a, std::wstring_view b) noexcept {
  // Leading zeros are dropped first. An all-zero run becomes empty (find_first_not_of gives npos,
  // capped to the size), so "000" equals "0".
  a.remove_prefix(std::min(a.find_first_not_of(L'0'), a.size()));
  b.remove_prefix(std::min(b.find_first_not_of(L'0'), b.size()));
  // More significant digits means a larger value, so "9" against "10" gives -1 without looking at
  // the digits.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int order = a.compare(b);
  return (order > 0) - (order < 0);
}

template <typename T>
int Compare(const T& a, const T& b) noexcept {
  return (b < a) - (a < b);
}

}  // namespace

bool NameMatches(std::wstring_view name, std::wstring_view filter, const CaseFolder& fold) {
  if (filter.empty()) return true;
  if (fold) return fold(name).find(fold(filter)) != std::wstring::npos;
  return FoldCase(name).find(FoldCase(filter)) != std::wstring::npos;
}

int CompareNames(std::wstring_view a, std::wstring_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      const std::size_t endA = DigitRunEnd(a, i), endB = DigitRunEnd(b, j);
      if (const int order = CompareNumbers(a.substr(i, endA - i), b.substr(j, endB - j))) return order;
      // The two runs may differ in length ("07" against "7"), so each index moves past its own
      // run.
      i = endA, j = endB;
      continue;
    }
    const auto x = static_cast<std::uint32_t>(FoldCaseChar(a[i]));
    const auto y = static_cast<std::uint32_t>(FoldCaseChar(b[j]));
    if (x != y) return Compare(x, y);
    ++i, ++j;
  }
  // One name ran out. The one with less left comes first, so "plan" comes before "plan 2" (0 left
  // against 2).
  return Compare(a.size() - i, b.size() - j);
}

std::vector<std::size_t> SortedOrder(const std::vector<SortItem>& items, SortKey key, bool descending) {
  std::vector<std::size_t> order(items.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  const auto keyOrder = [&](const SortItem& a, const SortItem& b) {
    switch (key) {
      case SortKey::kListing:
        return 0;
      case SortKey::kName:
        return CompareNames(a.name, b.name);
      case SortKey::kWritten:
        return Compare(a.lastWrite, b.lastWrite);
      case SortKey::kSize:
        return Compare(a.size, b.size);
    }
    return 0;
  };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    const SortItem &a = items[x], &b = items[y];
    if (key == SortKey::kListing) {
      return descending ? b.listingIndex < a.listingIndex : a.listingIndex < b.listingIndex;
    }
    const int byKey = keyOrder(a, b);
    // A tie falls back to ascending listingIndex even when descending, which keeps equal items in
    // folder order.
    if (byKey != 0) return descending ? byKey > 0 : byKey < 0;
    return a.listingIndex < b.listingIndex;
  });
  return order;
}

}  // namespace drafthold::info
