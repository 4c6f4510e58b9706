// The settings in the registry, under a key of HKEY_CURRENT_USER: the
// program's own is Software\Drafthold; tests use one of their own.
#pragma once

#include <string>

#include "settings/settings.h"

namespace drafthold::settings {

inline constexpr wchar_t kUserKey[] = L"Software\\Drafthold";

class SettingsStore {
 public:
  explicit SettingsStore(std::wstring keyPath = kUserKey) : keyPath_(std::move(keyPath)) {}

  // What is stored; defaults for all that is not (or not readable).
  Settings Load() const;
  // Writes every value; false when any write failed.
  bool Save(const Settings& settings) const;

  const std::wstring& KeyPath() const noexcept { return keyPath_; }

 private:
  std::wstring keyPath_;
};

// The raw values under a key, by the names FromValues reads; values of other
// types than DWORD, text and binary are left out.
Values ReadValues(const std::wstring& keyPath);
bool WriteValues(const std::wstring& keyPath, const Values& values);

}  // namespace drafthold::settings
