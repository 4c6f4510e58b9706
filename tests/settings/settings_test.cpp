/*
 * Tests the conversion between Settings and the flat map of named values: ToValues writes one
 * entry per name in ValueNames, and FromValues reads them back. Remembered sets every field away
 * from its default, often at the edge of its range, so a field that fell back to its default would
 * show. The bad-value test starts from Remembered's values and swaps one entry for a wrong type,
 * an out-of-range number or garbled bytes. It then expects only that one field reset. ExpectSame
 * compares field by field and treats two NaN pane shares as equal.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

namespace drafthold::settings {
namespace {

// Every value away from its default.
Settings Remembered() {
  Settings s;
  s.normal = Rect{-1200, 40, -200, 800};  // on a monitor left of the primary
  s.maximized = true;
  s.shownTab = 2;
  s.autoRefresh = true;
  // View fields in order: folder, filters, name filter, split percent, pane share and thumbnail
  // step.
  s.views[0] = {L"C:\\Projects\\Bridge", {false, true, true}, L"plan", 20, 0.25, 3};
  // These are the limits still accepted: split 99 and 1, pane share 0.0 and 1.0, and thumbnail
  // step -16 and 16. One step past each is refused in the bad-value cases.
  s.views[1] = {L"\\\\server\\share\\Tower \u00C6", {true, true, false}, L"\u00D6l", 99, 0.0, -16};
  s.views[2] = {L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", {false, false, false}, L"", 1, 1.0, 16};
  return s;
}

// NaN never equals itself, and NaN is the pane share's default, so a plain == would fail for every
// default view.
bool SameShare(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

void ExpectSame(const Settings& actual, const Settings& expected) {
  EXPECT_EQ(actual.normal, expected.normal);
  EXPECT_EQ(actual.maximized, expected.maximized);
  EXPECT_EQ(actual.shownTab, expected.shownTab);
  EXPECT_EQ(actual.autoRefresh, expected.autoRefresh);
  for (int v = 0; v < kViewCount; ++v) {
    SCOPED_TRACE(v);
    const ViewSettings &a = actual.views[v], &e = expected.views[v];
    EXPECT_EQ(a.folder, e.folder);
    EXPECT_EQ(a.filters, e.filters);
    EXPECT_EQ(a.nameFilter, e.nameFilter);
    EXPECT_EQ(a.splitPercent, e.splitPercent);
    EXPECT_TRUE(SameShare(a.paneShare, e.paneShare)) << a.paneShare << " / " << e.paneShare;
    EXPECT_EQ(a.thumbnailStep, e.thumbnailStep);
  }
}

TEST(Settings, EveryValueComesBackAsWritten) {
  // The default Settings has no placement, yet it still writes every name and reads back with
  // none.
  for (const Settings& written : {Remembered(), Settings()}) {
    const Values values = ToValues(written);
    // Each name is written, and nothing else.
    EXPECT_EQ(values.size(), ValueNames().size());
    for (const std::wstring& name : ValueNames())
      EXPECT_EQ(values.count(name), 1u) << testing::PrintToString(name);
    ExpectSame(FromValues(values), written);
  }
}

TEST(Settings, NothingStoredGivesTheDefaults) {
  const Settings read = FromValues({});
  ExpectSame(read, Settings());
  EXPECT_FALSE(read.normal);
  // In the first view's defaults only the first filter is on, and the split is at 45.
  EXPECT_EQ(read.views[0].filters, (std::array<bool, 3>{true, false, false}));
  EXPECT_EQ(read.views[0].splitPercent, 45);
}

// Each number becomes four bytes, lowest first: 800 is 0x320, so it gives 20 03 00 00. A placement
// is four of them (left, top, right, bottom), sixteen bytes in all.
Bytes Int32Bytes(std::initializer_list<std::int32_t> numbers) {
  Bytes bytes;
  for (std::int32_t n : numbers) {
    for (int shift = 0; shift < 32; shift += 8)
      bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(n) >> shift));
  }
  return bytes;
}

// The eight bytes of the double's bit pattern, lowest first, which is the form PaneShare is stored
// in.
Bytes DoubleBytes(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  Bytes bytes;
  for (int shift = 0; shift < 64; shift += 8) bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
  return bytes;
}

// A bad value resets that value alone: every other one is read as written.
TEST(Settings, EachBadValueGivesItsDefaultAlone) {
  using Reset = std::function<void(Settings&)>;
  // A default-built view gives the values that a reset field must return to.
  const ViewSettings d;
  struct Case {
    const wchar_t* name;
    Value stored;
    Reset reset;
  };
  const Reset placement = [](Settings& s) { s.normal.reset(); };
  const Reset tab = [](Settings& s) { s.shownTab = 0; };
  const Reset folder2 = [&](Settings& s) { s.views[1].folder = d.folder; };
  const Reset filters1 = [&](Settings& s) { s.views[0].filters = d.filters; };
  const Reset nameFilter3 = [&](Settings& s) { s.views[2].nameFilter = d.nameFilter; };
  const Reset split1 = [&](Settings& s) { s.views[0].splitPercent = d.splitPercent; };
  const Reset share1 = [](Settings& s) { s.views[0].paneShare = std::numeric_limits<double>::quiet_NaN(); };
  const Reset step1 = [&](Settings& s) { s.views[0].thumbnailStep = d.thumbnailStep; };
  const double inf = std::numeric_limits<double>::infinity();
  // Tab must be below three, one per view, and Filters below eight, for three bits. 0xFFFFFFFF is
  // not read as -1. The DWORD of -17 is its two's complement and is refused as below -16.
  const Case cases[] = {
      // Wrong types.
      {L"Placement", std::uint32_t{1}, placement},
      {L"Maximized", std::wstring(L"1"), [](Settings& s) { s.maximized = false; }},
      {L"Tab", Bytes{2, 0, 0, 0}, tab},
      {L"AutoRefresh", std::wstring(L"yes"), [](Settings& s) { s.autoRefresh = false; }},
      {L"View2\\Folder", std::uint32_t{7}, folder2},
      {L"View1\\Filters", std::wstring(L"7"), filters1},
      {L"View3\\NameFilter", Bytes{'a', 0}, nameFilter3},
      {L"View1\\SplitPercent", std::wstring(L"30"), split1},
      {L"View1\\PaneShare", std::uint32_t{0}, share1},
      {L"View1\\ThumbnailStep", Bytes{1, 0, 0, 0}, step1},
      // Out of range.
      {L"Maximized", std::uint32_t{2}, [](Settings& s) { s.maximized = false; }},
      {L"Tab", std::uint32_t{3}, tab},
      {L"Tab", std::uint32_t{0xFFFFFFFF}, tab},
      {L"View1\\Filters", std::uint32_t{8}, filters1},
      {L"View1\\SplitPercent", std::uint32_t{0}, split1},
      {L"View1\\SplitPercent", std::uint32_t{100}, split1},
      {L"View1\\ThumbnailStep", std::uint32_t{17}, step1},
      {L"View1\\ThumbnailStep", static_cast<std::uint32_t>(-17), step1},
      {L"View1\\PaneShare", DoubleBytes(1.5), share1},
      {L"View1\\PaneShare", DoubleBytes(-0.01), share1},
      {L"View1\\PaneShare", DoubleBytes(inf), share1},
      {L"View3\\NameFilter", std::wstring(kMaxNameFilterLength + 1, L'x'), nameFilter3},
      // Garbled.
      {L"Placement", Int32Bytes({0, 0, 800}), placement},           // 12 bytes
      {L"Placement", Bytes(17, 0), placement},                      // 17 bytes
      {L"Placement", Int32Bytes({100, 100, 50, 600}), placement},   // right of left
      {L"Placement", Int32Bytes({100, 100, 900, 100}), placement},  // no height
      {L"Placement", Int32Bytes({INT32_MIN, 0, INT32_MAX, 600}), placement},
      {L"Placement", Int32Bytes({-200000, 0, -199000, 600}), placement},  // off any screen
      {L"Placement", Bytes(), placement},
      {L"View1\\PaneShare", Bytes(7, 0), share1},
      {L"View1\\PaneShare", DoubleBytes(std::nan("")), share1},
      {L"View2\\Folder", std::wstring(L"C:\\a\0b", 6), folder2},
  };
  for (const Case& c : cases) {
    // Names repeat among the cases, so the index into cases is traced too.
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)) + " #" + std::to_string(&c - cases));
    Values values = ToValues(Remembered());
    // Checking that the name exists first means a misspelt case fails here, instead of adding a
    // value nothing reads and passing.
    ASSERT_EQ(values.count(c.name), 1u);
    // Only this one value is replaced, so every other field must still come back as in Remembered.
    values[c.name] = c.stored;
    Settings expected = Remembered();
    c.reset(expected);
    ExpectSame(FromValues(values), expected);
  }
}

}  // namespace
}  // namespace drafthold::settings
