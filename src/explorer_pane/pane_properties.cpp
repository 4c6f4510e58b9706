/*
 * The bag keeps its values in a map and drops any key whose value equals the default given. Read
 * then hands back the caller's default. The free functions read any stored form as a number,
 * Boolean or text, and Write compares mixed forms through PropertyAsNumber.
 */
#include "explorer_pane/pane_properties.h"

#include <cwchar>

namespace drafthold {

PropertyValue PropertyBag::Read(const std::wstring& key, const PropertyValue& defaultValue) const {
  auto it = values_.find(key);
  return it == values_.end() ? defaultValue : it->second;
}

void PropertyBag::Write(const std::wstring& key, const PropertyValue& value,
                        const PropertyValue& defaultValue) {
  // Numbers and Booleans compare by value whatever form each was given in, as
  // a bag compares a 16-bit default with an 8-bit value.
  const bool equal = value.index() == defaultValue.index()
                         ? value == defaultValue
                         : (!std::holds_alternative<std::wstring>(value) &&
                            !std::holds_alternative<std::wstring>(defaultValue) &&
                            PropertyAsNumber(value) == PropertyAsNumber(defaultValue));
  // The key is erased rather than overwritten, so a value set back to its default leaves no entry
  // behind.
  if (equal) {
    values_.erase(key);
    return;
  }
  values_[key] = value;
}

std::int32_t PropertyAsNumber(const PropertyValue& value) {
  // True counts as -1, so Write(true) against an integer default of -1 stores nothing.
  if (const bool* flag = std::get_if<bool>(&value)) return *flag ? -1 : 0;
  if (const std::int32_t* number = std::get_if<std::int32_t>(&value)) return *number;
  const std::wstring& text = std::get<std::wstring>(value);
  wchar_t* end = nullptr;
  const long parsed = std::wcstol(text.c_str(), &end, 10);
  // Only a fully parsed text counts. "12x" stops at 'x' and gives 0, and empty text leaves `end`
  // at the start and gives 0.
  return end != text.c_str() && *end == L'\0' ? static_cast<std::int32_t>(parsed) : 0;
}

bool PropertyAsBool(const PropertyValue& value) { return PropertyAsNumber(value) != 0; }

std::wstring PropertyAsText(const PropertyValue& value) {
  if (const std::wstring* text = std::get_if<std::wstring>(&value)) return *text;
  // Booleans become "True" or "False". Whole numbers fall through to their decimal text below.
  if (const bool* flag = std::get_if<bool>(&value)) return *flag ? L"True" : L"False";
  return std::to_wstring(std::get<std::int32_t>(value));
}

}  // namespace drafthold
