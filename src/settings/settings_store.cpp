#include "settings/settings_store.h"

#include <windows.h>

#include <cstring>
#include <optional>

namespace drafthold::settings {

namespace {

// "View2\Folder": subkey "View2" of the store's key, value "Folder".
struct Place {
  std::wstring key, value;
};

Place PlaceOf(const std::wstring& keyPath, const std::wstring& name) {
  const size_t slash = name.rfind(L'\\');
  if (slash == std::wstring::npos) return {keyPath, name};
  return {keyPath + L"\\" + name.substr(0, slash), name.substr(slash + 1)};
}

// The longest value any setting takes: a folder of kMaxFolderLength
// characters, its NUL and the one RegGetValueW may add. A value claiming more
// is nobody's setting (a damaged or hostile key could claim megabytes), and
// is not read at all rather than allocated for and refused afterwards.
constexpr DWORD kMaxValueBytes = static_cast<DWORD>((kMaxFolderLength + 2) * sizeof(wchar_t));

std::optional<Value> ReadValue(const Place& place) {
  DWORD type = 0, size = 0;
  // RRF_NOEXPAND: an expandable text is read as it stands.
  constexpr DWORD kFlags =
      RRF_RT_REG_DWORD | RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_RT_REG_BINARY | RRF_NOEXPAND;
  if (RegGetValueW(HKEY_CURRENT_USER, place.key.c_str(), place.value.c_str(), kFlags, &type, nullptr,
                   &size) != ERROR_SUCCESS)
    return std::nullopt;
  // The value may grow between the two calls; a few tries, then it counts
  // as unreadable. Its size is checked before anything is allocated for it.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (size > kMaxValueBytes) return std::nullopt;
    Bytes bytes(size + sizeof(wchar_t));
    DWORD got = static_cast<DWORD>(bytes.size());
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, place.key.c_str(), place.value.c_str(), kFlags,
                                        &type, bytes.data(), &got);
    if (status == ERROR_MORE_DATA) {
      size = got;
      continue;
    }
    if (status != ERROR_SUCCESS) return std::nullopt;
    bytes.resize(got);
    switch (type) {
      case REG_DWORD: {
        // Only a value of four bytes is one.
        if (got != sizeof(DWORD)) return std::nullopt;
        DWORD number = 0;
        memcpy(&number, bytes.data(), sizeof number);
        return Value(std::uint32_t{number});
      }
      case REG_SZ:
      case REG_EXPAND_SZ: {
        // RegGetValueW ends the text with a NUL even when the value held none.
        std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), got / sizeof(wchar_t));
        if (!text.empty() && text.back() == L'\0') text.pop_back();
        return Value(std::move(text));
      }
      case REG_BINARY:
        return Value(std::move(bytes));
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

Values ReadValues(const std::wstring& keyPath) {
  Values values;
  for (const std::wstring& name : ValueNames()) {
    if (std::optional<Value> value = ReadValue(PlaceOf(keyPath, name)))
      values.emplace(name, std::move(*value));
  }
  return values;
}

bool WriteValues(const std::wstring& keyPath, const Values& values) {
  bool written = true;
  for (const auto& [name, value] : values) {
    const Place place = PlaceOf(keyPath, name);
    LSTATUS status = ERROR_SUCCESS;
    if (const auto* number = std::get_if<std::uint32_t>(&value)) {
      const DWORD dword = *number;
      status = RegSetKeyValueW(HKEY_CURRENT_USER, place.key.c_str(), place.value.c_str(), REG_DWORD, &dword,
                               sizeof dword);
    } else if (const auto* text = std::get_if<std::wstring>(&value)) {
      status = RegSetKeyValueW(HKEY_CURRENT_USER, place.key.c_str(), place.value.c_str(), REG_SZ,
                               text->c_str(), static_cast<DWORD>((text->size() + 1) * sizeof(wchar_t)));
    } else {
      const auto& bytes = std::get<Bytes>(value);
      status = RegSetKeyValueW(HKEY_CURRENT_USER, place.key.c_str(), place.value.c_str(), REG_BINARY,
                               bytes.data(), static_cast<DWORD>(bytes.size()));
    }
    written = written && status == ERROR_SUCCESS;
  }
  return written;
}

Settings SettingsStore::Load() const { return FromValues(ReadValues(keyPath_)); }

bool SettingsStore::Save(const Settings& settings) const { return WriteValues(keyPath_, ToValues(settings)); }

}  // namespace drafthold::settings
