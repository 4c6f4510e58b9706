/*
 * Opens and reads files while making sure the path reaches a real disk file and not a device, a
 * folder or a pipe. NonDevicePath rewrites a path into its "\\?\" form. OpenDiskFile opens that
 * form only after the attributes and the handle's type show a disk file. ReadDiskFileAt then reads
 * at given offsets from the returned handle.
 */
#include "shell_support/disk_file.h"

#include <algorithm>

namespace drafthold {

namespace {

std::wstring FullPath(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return {};
  std::wstring full(needed, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  // The first call counts the NUL and the second does not. A result that is not shorter means the
  // path changed between the two calls.
  if (written == 0 || written >= needed) return {};
  full.resize(written);
  return full;
}

}  // namespace

std::wstring NonDevicePath(const std::wstring& path) {
  std::wstring target = path;
  std::replace(target.begin(), target.end(), L'/', L'\\');
  // Such a path already skips device names and is used as it stands.
  if (target.rfind(L"\\\\?\\", 0) == 0) return target;
  // GetFullPathNameW turns a last part that reads like a device (COM1.dwg)
  // into the device's own path, \\.\COM1: only the folder goes through it.
  const size_t slash = target.find_last_of(L'\\');
  const std::wstring name = slash == std::wstring::npos ? target : target.substr(slash + 1);
  // Here the original path is returned, not the one with "\" in place of "/".
  if (name.empty() || name == L"." || name == L"..") return path;
  std::wstring folder =
      FullPath(slash == std::wstring::npos ? std::wstring(L".\\") : target.substr(0, slash + 1));
  // A folder that itself resolves to a device path keeps the original path.
  if (folder.empty() || folder.rfind(L"\\\\.\\", 0) == 0) return path;
  if (folder.back() != L'\\') folder += L'\\';
  if (folder.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + folder.substr(2) + name;
  return L"\\\\?\\" + folder + name;
}

DiskFile OpenDiskFile(const std::wstring& path, DWORD flags) {
  DiskFile file;
  const std::wstring target = NonDevicePath(path);
  // Checked before the open: opening a pipe can wait for its writer.
  WIN32_FILE_ATTRIBUTE_DATA attributes;
  if (!GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &attributes)) return file;
  constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
  if ((attributes.dwFileAttributes & kNotAFile) != 0) return file;
  HANDLE handle =
      CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return file;
  UniqueFile owned(handle);
  LARGE_INTEGER size{};
  // The attribute check can miss a pipe or a console, so the open handle's type is checked as
  // well.
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size) || size.QuadPart < 0)
    return file;
  file.handle = std::move(owned);
  file.size = static_cast<std::uint64_t>(size.QuadPart);
  return file;
}

bool ReadDiskFileAt(HANDLE file, std::uint64_t offset, void* out, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(out);
  std::size_t done = 0;
  while (done < size) {
    // ReadFile takes a DWORD count, so a read of 3 GiB goes in three parts of 1 GiB each.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    OVERLAPPED at{};
    const std::uint64_t position = offset + done;
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD got = 0;
    // A zero-byte read means the file ended early; returning false here keeps the loop from
    // spinning.
    if (!ReadFile(file, bytes + done, want, &got, &at) || got == 0) return false;
    done += got;
  }
  return true;
}

}  // namespace drafthold
