// Opening files that must be files on a disk. A drawing may be named like a
// device (COM1.dwg, AUX.dwg, NUL.dwg): opened by its plain path, that name
// reaches the device, and a read from a serial port never returns.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "shell_support/handles.h"

namespace drafthold {

// `path` in the form that names no device: its full path with the prefix
// "\\?\" ("\\?\UNC\" for a share). A path in that form already is kept.
std::wstring NonDevicePath(const std::wstring& path);

// A disk file opened for reading by its non-device path, shared for reading,
// writing and deleting (a drawing open in the CAD application is still read,
// and nobody is kept from removing it).
struct DiskFile {
  UniqueFile handle;
  std::uint64_t size = 0;
  explicit operator bool() const noexcept { return handle != nullptr; }
};

// Opens `path` when it is a file on a disk: no folder, device or pipe. Empty
// when it cannot be opened or is anything else. `flags` are CreateFileW's.
DiskFile OpenDiskFile(const std::wstring& path, DWORD flags = FILE_ATTRIBUTE_NORMAL);

// Reads out.size() bytes at `offset` without moving the file pointer; false
// when fewer could be read.
bool ReadDiskFileAt(HANDLE file, std::uint64_t offset, void* out, std::size_t size);

}  // namespace drafthold
