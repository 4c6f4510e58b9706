// libFuzzer target: any bytes as the change records a file server sends for
// a watched folder. Aborts when a name breaks what the watch relies on.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "folder_watch/change_records.h"

namespace {

using namespace drafthold;

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ChangeRecordNames parsed = ParseChangeRecords(std::span<const unsigned char>(data, size));
  // Each record takes at least a header, and each name's units come from
  // inside the bytes.
  Check(parsed.names.size() <= size / kChangeRecordHeaderBytes);
  std::size_t units = 0;
  NameSet set;
  for (const std::wstring& name : parsed.names) {
    Check(!name.empty());
    Check(name.find_first_of(std::wstring(L"\\/\0", 3)) == std::wstring::npos);
    for (const wchar_t c : name) Check(static_cast<std::uint32_t>(c) <= 0xFFFF);
    units += name.size();
    WatchedKindOf(name);
    set.Add(name);
  }
  Check(units * 2 + parsed.names.size() * kChangeRecordHeaderBytes <= size);
  Check(set.size() <= parsed.names.size());
  for (const std::wstring& name : parsed.names) Check(set.Contains(name));
  return 0;
}
