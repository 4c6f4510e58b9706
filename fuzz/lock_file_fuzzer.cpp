// libFuzzer target: any byte string, read as both lock files and, as wide
// text, as a file name paired with drawings and shown in an info tip. Aborts
// when a result breaks what the callers rely on.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "drawing_info/drawing_facts.h"
#include "drawing_info/lock_file.h"
#include "drawing_info/name_filter.h"

namespace {

using namespace drafthold::info;

void Check(bool condition) {
  if (!condition) std::abort();
}

std::wstring Latin1(std::string_view bytes) {
  // The Windows side hands the parser no NUL and no more than it read.
  Check(bytes.size() <= kLockFileReadLimit);
  Check(bytes.find('\0') == std::string_view::npos);
  std::wstring text;
  for (const char c : bytes) text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return text;
}

bool IsCleanField(const std::wstring& field) {
  const std::u32string codePoints = CodePointsOf(field);
  if (codePoints.size() > kLockFieldLimit) return false;
  for (const char32_t c : codePoints) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
  }
  return field.empty() || (field.front() != L' ' && field.back() != L' ');
}

void CheckLock(const std::optional<LockInfo>& lock) {
  if (!lock) return;
  Check(!(lock->user.empty() && lock->machine.empty() && lock->fullName.empty() && lock->since.empty()));
  for (const std::wstring* field : {&lock->user, &lock->machine, &lock->fullName, &lock->since})
    Check(IsCleanField(*field));
  const std::wstring line = LockLine(*lock, true);
  for (const std::size_t buffer : {0, 1, 2, 13, 80, 1024}) {
    const std::wstring tip =
        InfoTipText({lock->user, lock->machine, lock->fullName, lock->since, line}, buffer);
    Check(buffer == 0 ? tip.empty() : tip.size() < buffer);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckLock(ParseDwl(bytes, Latin1));
  CheckLock(ParseDwl2(bytes, Latin1));

  // The same bytes as a name, two bytes a character so that every block the
  // case fold knows, and lone surrogates, come up.
  std::wstring name;
  for (std::size_t i = 0; i + 1 < size && name.size() < 512; i += 2)
    name.push_back(static_cast<wchar_t>(data[i] | data[i + 1] << 8));
  if (const auto owner = DrawingOfLockFile(name)) {
    Check(name.starts_with(owner->baseName));
    Check(IsLockFileOf(name, owner->baseName + L".dwg"));
  }
  const LockFilePair names = LockFileNames(name);
  Check(DrawingOfLockFile(names.dwl2).has_value());
  const std::wstring_view half = std::wstring_view(name).substr(name.size() / 2);
  Check(NameMatches(name, half));
  Check(CompareNames(name, half) == -CompareNames(half, name));
  return 0;
}
