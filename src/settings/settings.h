// What the program remembers between runs, and how each value is read back
// from what the registry held. Needs no Windows header: the rules are tested
// natively, the registry itself lives in settings_store.*.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace drafthold::settings {

inline constexpr int kViewCount = 3;

// The window's normal (restored) rectangle, in the coordinates that
// GetWindowPlacement gives.
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Rect&) const = default;
};

struct ViewSettings {
  // A file system path, or a virtual folder's shell parsing name; empty:
  // the pane's own start (the desktop).
  std::wstring folder;
  // *.dwg, *.bak, *.ac$
  std::array<bool, 3> filters = {true, false, false};
  std::wstring nameFilter;
  // The pane's tree against its folder view.
  int splitPercent = 45;
  // The pane's part of the height it shares with the list, 0..1; not a
  // number: the fixed layout's.
  double paneShare = std::numeric_limits<double>::quiet_NaN();
  // The thumbnail size, in steps from the usual one.
  int thumbnailStep = 0;
};

struct Settings {
  std::optional<Rect> normal;  // none: centred on the primary monitor
  bool maximized = false;
  int shownTab = 0;
  bool autoRefresh = false;
  std::array<ViewSettings, kViewCount> views;
};

// Bounds of the values a view accepts; anything outside reads as the default.
inline constexpr int kMinSplitPercent = 1, kMaxSplitPercent = 99;
inline constexpr int kMinThumbnailStep = -16, kMaxThumbnailStep = 16;
// Longer texts are not ours: the name filter box and the shell's paths stay
// well below these.
inline constexpr size_t kMaxFolderLength = 32767, kMaxNameFilterLength = 1024;
// No window is larger than this many pixels a side.
inline constexpr int kMaxWindowSide = 100000;

// A registry value as read: REG_DWORD, REG_SZ or REG_BINARY. Values of other
// types are not read at all.
using Bytes = std::vector<std::uint8_t>;
using Value = std::variant<std::uint32_t, std::wstring, Bytes>;
// By name: "Tab", or "View2\Folder" for value "Folder" of subkey "View2".
using Values = std::map<std::wstring, Value>;

// Every name that FromValues reads and ToValues writes.
std::vector<std::wstring> ValueNames();

// The settings that the values hold; a value that is missing, of the wrong
// type, garbled or out of range gives that value's default alone.
Settings FromValues(const Values& values);
Values ToValues(const Settings& settings);

}  // namespace drafthold::settings
