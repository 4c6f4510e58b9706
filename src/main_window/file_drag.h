// The OLE objects of a drag out of a thumbnail list: a data object carrying a
// file list (CF_HDROP, wide paths) and the drop source that ends the drag
// when the left button is released or Esc is pressed.
#pragma once

#include <windows.h>
#include <oleidl.h>

#include <string>
#include <vector>

#include "shell_support/handles.h"

namespace drafthold {

// A data object whose CF_HDROP is `paths`, in order. Drop targets may store
// formats of their own on it (SetData), as the shell does. None when the file
// list cannot be built (a path holding a NUL, no memory).
ComPtr<IDataObject> CreateFileListDataObject(const std::vector<std::wstring>& paths);

ComPtr<IDropSource> CreateLeftButtonDropSource();

}  // namespace drafthold
