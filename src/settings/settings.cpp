/*
 * Converts between Settings and a map of named values that mirrors the registry. ToValues writes
 * one value per name; FromValues reads each one through typed helpers that give the default when
 * the value is missing, of another type or out of range, so one bad value never spoils the others.
 * Per-view names take the form "ViewN\Value" with N counted from 1. The restored rectangle is
 * stored as four little-endian 32-bit integers and the pane share as the 8 bytes of a
 * little-endian double.
 */
#include "settings/settings.h"

#include <cmath>
#include <cstring>

namespace drafthold::settings {

namespace {

constexpr wchar_t kPlacement[] = L"Placement";
constexpr wchar_t kMaximized[] = L"Maximized";
constexpr wchar_t kTab[] = L"Tab";
constexpr wchar_t kAutoRefresh[] = L"AutoRefresh";
constexpr wchar_t kFolder[] = L"Folder";
constexpr wchar_t kFilters[] = L"Filters";
constexpr wchar_t kNameFilter[] = L"NameFilter";
constexpr wchar_t kSplitPercent[] = L"SplitPercent";
constexpr wchar_t kPaneShare[] = L"PaneShare";
constexpr wchar_t kThumbnailStep[] = L"ThumbnailStep";
// ValueNames lists these for each view, while FromValues and ToValues name each one separately: a
// new entry needs all three updated.
constexpr const wchar_t* kViewValues[] = {kFolder,       kFilters,   kNameFilter,
                                          kSplitPercent, kPaneShare, kThumbnailStep};

std::wstring ViewName(int view, const wchar_t* value) {
  // View index 0 becomes "View1\Folder".
  return L"View" + std::to_wstring(view + 1) + L"\\" + value;
}

template <typename T>
const T* Find(const Values& values, const std::wstring& name) {
  const auto found = values.find(name);
  // A value held as another alternative reads as missing, so a REG_SZ where a DWORD is expected
  // gives the default.
  return found == values.end() ? nullptr : std::get_if<T>(&found->second);
}

// A DWORD that may only be 0 or 1.
std::optional<bool> Flag(const Values& values, const std::wstring& name) {
  const std::uint32_t* value = Find<std::uint32_t>(values, name);
  if (value == nullptr || *value > 1) return std::nullopt;
  return *value == 1;
}

// A DWORD read as a signed number within [low, high].
std::optional<int> Number(const Values& values, const std::wstring& name, int low, int high) {
  const std::uint32_t* value = Find<std::uint32_t>(values, name);
  if (value == nullptr) return std::nullopt;
  // Reading the bits as signed lets ToValues' casts round-trip: -1 is stored as 0xFFFFFFFF and
  // reads back as -1.
  const auto number = static_cast<std::int32_t>(*value);
  if (number < low || number > high) return std::nullopt;
  return number;
}

// A text without NULs (a REG_SZ read whole has its terminator taken off
// already; one inside means the value was not written as text).
std::optional<std::wstring> Text(const Values& values, const std::wstring& name, size_t maxLength) {
  const std::wstring* value = Find<std::wstring>(values, name);
  if (value == nullptr || value->size() > maxLength || value->find(L'\0') != std::wstring::npos)
    return std::nullopt;
  return *value;
}

// Least significant byte first: 1 becomes 01 00 00 00, and -1 becomes FF FF FF FF.
Bytes Int32s(std::initializer_list<std::int32_t> numbers) {
  Bytes bytes;
  for (const std::int32_t number : numbers) {
    const auto bits = static_cast<std::uint32_t>(number);
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
  }
  return bytes;
}

std::int32_t Int32At(const Bytes& bytes, size_t at) {
  std::uint32_t bits = 0;
  // The caller must guarantee four bytes from `at`; Placement checks for 16.
  for (int i = 3; i >= 0; --i) bits = bits << 8 | bytes[at + i];
  return static_cast<std::int32_t>(bits);
}

std::optional<Rect> Placement(const Values& values) {
  const Bytes* bytes = Find<Bytes>(values, kPlacement);
  if (bytes == nullptr || bytes->size() != 16) return std::nullopt;
  const Rect r = {Int32At(*bytes, 0), Int32At(*bytes, 4), Int32At(*bytes, 8), Int32At(*bytes, 12)};
  // Subtractions in 64 bits: the corners may be anything.
  const std::int64_t width = std::int64_t{r.right} - r.left, height = std::int64_t{r.bottom} - r.top;
  // Rejects empty, inverted and oversized rectangles: left -100 with right 1820 gives a width of
  // 1920 and passes. Right and bottom are bounded through the width and height.
  if (width <= 0 || height <= 0 || width > kMaxWindowSide || height > kMaxWindowSide) return std::nullopt;
  if (std::abs(std::int64_t{r.left}) > kMaxWindowSide || std::abs(std::int64_t{r.top}) > kMaxWindowSide)
    return std::nullopt;
  return r;
}

// The share as the 8 bytes of a little-endian IEEE double: exact, and free
// of the decimal separator of any locale.
Bytes DoubleBytes(double value) {
  std::uint64_t bits = 0;
  static_assert(sizeof bits == sizeof value);
  std::memcpy(&bits, &value, sizeof bits);
  Bytes bytes;
  for (int shift = 0; shift < 64; shift += 8) bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
  return bytes;
}

double Share(const Values& values, const std::wstring& name) {
  // NaN is also ViewSettings' own default, the fixed layout.
  constexpr double kDefault = std::numeric_limits<double>::quiet_NaN();
  const Bytes* bytes = Find<Bytes>(values, name);
  if (bytes == nullptr || bytes->size() != 8) return kDefault;
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | (*bytes)[i];
  double share = 0;
  std::memcpy(&share, &bits, sizeof share);
  // A stored NaN fails both comparisons and so also reads as the default.
  return share >= 0.0 && share <= 1.0 ? share : kDefault;
}

}  // namespace

std::vector<std::wstring> ValueNames() {
  // The four window values first, then six per view: 22 names in all.
  std::vector<std::wstring> names = {kPlacement, kMaximized, kTab, kAutoRefresh};
  for (int v = 0; v < kViewCount; ++v) {
    for (const wchar_t* value : kViewValues) names.push_back(ViewName(v, value));
  }
  return names;
}

Settings FromValues(const Values& values) {
  Settings settings;
  settings.normal = Placement(values);
  // Flag refuses anything above 1, so a stored 2 reads as false.
  settings.maximized = Flag(values, kMaximized).value_or(false);
  settings.shownTab = Number(values, kTab, 0, kViewCount - 1).value_or(0);
  settings.autoRefresh = Flag(values, kAutoRefresh).value_or(false);
  for (int v = 0; v < kViewCount; ++v) {
    ViewSettings& view = settings.views[v];
    const ViewSettings defaults;
    view.folder = Text(values, ViewName(v, kFolder), kMaxFolderLength).value_or(defaults.folder);
    // Bit k switches filter k. For example, 5 turns on *.dwg and *.ac$. A number outside 0..7
    // leaves the default filters.
    if (const std::optional<int> bits = Number(values, ViewName(v, kFilters), 0, 7)) {
      for (int k = 0; k < 3; ++k) view.filters[k] = (*bits >> k & 1) != 0;
    }
    view.nameFilter =
        Text(values, ViewName(v, kNameFilter), kMaxNameFilterLength).value_or(defaults.nameFilter);
    view.splitPercent = Number(values, ViewName(v, kSplitPercent), kMinSplitPercent, kMaxSplitPercent)
                            .value_or(defaults.splitPercent);
    // Share supplies its own NaN default, so it needs no value_or.
    view.paneShare = Share(values, ViewName(v, kPaneShare));
    view.thumbnailStep = Number(values, ViewName(v, kThumbnailStep), kMinThumbnailStep, kMaxThumbnailStep)
                             .value_or(defaults.thumbnailStep);
  }
  return settings;
}

Values ToValues(const Settings& settings) {
  Values values;
  // No placement is written as none: FromValues reads the empty value as
  // missing.
  values[kPlacement] = settings.normal ? Int32s({settings.normal->left, settings.normal->top,
                                                 settings.normal->right, settings.normal->bottom})
                                       : Bytes();
  values[kMaximized] = std::uint32_t{settings.maximized};
  // No range check on writing: FromValues turns a tab outside 0..kViewCount-1 into 0.
  values[kTab] = static_cast<std::uint32_t>(settings.shownTab);
  values[kAutoRefresh] = std::uint32_t{settings.autoRefresh};
  for (int v = 0; v < kViewCount; ++v) {
    const ViewSettings& view = settings.views[v];
    values[ViewName(v, kFolder)] = view.folder;
    std::uint32_t bits = 0;
    for (int k = 0; k < 3; ++k) bits |= view.filters[k] ? 1u << k : 0u;
    values[ViewName(v, kFilters)] = bits;
    values[ViewName(v, kNameFilter)] = view.nameFilter;
    values[ViewName(v, kSplitPercent)] = static_cast<std::uint32_t>(view.splitPercent);
    // A NaN share is written as its bytes, and Share reads those back as the default.
    values[ViewName(v, kPaneShare)] = DoubleBytes(view.paneShare);
    values[ViewName(v, kThumbnailStep)] = static_cast<std::uint32_t>(view.thumbnailStep);
  }
  return values;
}

}  // namespace drafthold::settings
