// A thumbnail list's store of pictures, and the drawing each picture shows.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "artwork/artwork.h"
#include "shell_support/handles.h"
#include "thumbnail_cache/cache_key.h"

namespace drafthold {

// A drawing as its thumbnail was made from: while path, size and last write
// stay the same, so does the thumbnail.
struct ThumbnailSource : FileKey {
  int version = 0;              // the number after "AC10" of its first line
  bool withoutPreview = false;  // shows the placeholder: no picture could be had
};

// A view's thumbnail images and the drawing each one shows (by position from
// 0; an empty path where no drawing's picture is known). Views that show the
// same drawings share one: a scan that would change a shared one changes a
// copy of its own.
struct ThumbnailStore {
  art::ThumbnailSize size;
  UniqueImageList images;
  std::vector<ThumbnailSource> sources;
  bool placeholderSet = false;  // image 0 is the placeholder
  // The folder whose drawings it holds, every one of them, as a scan left
  // it; empty while a scan changes it.
  std::wstring folder;
  // An empty store of thumbnail-sized images; its list may be null when
  // Windows refuses one.
  static std::shared_ptr<ThumbnailStore> Make(art::ThumbnailSize size);
};

}  // namespace drafthold
