// What an explorer pane needs of the container that holds it: whether the
// container is being designed or used, a property bag to load and save the
// pane's settings, and the notification the pane gives after a property
// write. The main window is the one container of the program; tests make
// their own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace drafthold {

// A value as a property bag holds it: a Boolean, a whole number or a text.
using PropertyValue = std::variant<bool, std::int32_t, std::wstring>;

// The keys the pane saves, in the order it writes and reads them.
inline constexpr wchar_t kSelectedFolderKey[] = L"SelectedFolder";
inline constexpr wchar_t kContextMenuKey[] = L"ContextMenu";
inline constexpr wchar_t kSplitPercentKey[] = L"SplitPercent";
inline constexpr wchar_t kViewKey[] = L"View";

// Saved properties by name. A read with a default gives the default for a
// missing key; a write with a default stores nothing when the value equals the
// default, so a bag holds only what differs from the defaults.
class PropertyBag {
 public:
  PropertyValue Read(const std::wstring& key, const PropertyValue& defaultValue) const;
  void Write(const std::wstring& key, const PropertyValue& value, const PropertyValue& defaultValue);

  bool Contains(const std::wstring& key) const { return values_.count(key) != 0; }
  const std::map<std::wstring, PropertyValue>& Values() const noexcept { return values_; }
  // Stores a value as a saved bag would hold it, defaults or not.
  void Set(const std::wstring& key, const PropertyValue& value) { values_[key] = value; }

 private:
  std::map<std::wstring, PropertyValue> values_;
};

// A number read from a bag as a whole number: a Boolean counts as -1 or 0, a
// text as 0 unless it is a number.
std::int32_t PropertyAsNumber(const PropertyValue& value);
bool PropertyAsBool(const PropertyValue& value);
std::wstring PropertyAsText(const PropertyValue& value);

}  // namespace drafthold
