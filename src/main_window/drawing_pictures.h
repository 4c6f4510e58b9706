// Where the scan gets a drawing's preview picture from. The program reads the
// picture stored in the drawing file; a test may put a source of its own in
// its place.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "main_window/artwork.h"
#include "shell_support/disk_file.h"

namespace drafthold {

// A decoded preview: a bitmap of `size` pixels that stays valid while
// `owner` is held.
struct DrawingPicture {
  HBITMAP bitmap = nullptr;
  SIZE size{};
  std::shared_ptr<const void> owner;
};

class DrawingPictureSource {
 public:
  virtual ~DrawingPictureSource() = default;
  // The preview stored in the drawing at `path` (a full path); none when the
  // drawing holds no usable picture or cannot be read.
  virtual std::optional<DrawingPicture> PreviewOf(const std::wstring& path) = 0;

  // Fits the preview of the drawing at `path`, which the scan has open as
  // `file`, into `canvas`; false when the drawing holds no usable picture. It
  // closes `file` as soon as it has read what it needs, and it may process
  // window messages while a large picture is decoded. This default fits
  // PreviewOf(path).
  virtual bool PaintThumbnail(const std::wstring& path, DiskFile& file, art::ThumbnailCanvas& canvas);
};

// The program's source: the preview reader of the drawing-thumbnail control.
std::shared_ptr<DrawingPictureSource> MakeDrawingPictureSource();

}  // namespace drafthold
