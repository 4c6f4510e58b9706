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
#include "thumbnail_cache/thumbnail_cache.h"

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
  // What one thread needs to decode previews; each reader thread makes its
  // own.
  class Decoder {
   public:
    virtual ~Decoder() = default;
  };

  virtual ~DrawingPictureSource() = default;
  // The preview stored in the drawing at `path` (a full path); none when the
  // drawing holds no usable picture or cannot be read.
  virtual std::optional<DrawingPicture> PreviewOf(const std::wstring& path) = 0;

  // The picture stored in the drawing at `path`, which the caller has open as
  // `file`, as it is stored (type kNone when it holds no usable one); `file`
  // is closed as soon as it has been read. Any thread.
  virtual CachedDrawing ReadStored(const std::wstring& path, DiskFile& file);
  // Fits `stored`, the picture of the drawing at `path` (from the drawing or
  // from the cache), into `canvas` after the checks every drawing's picture
  // passes; false when it is not usable. With a decoder it runs on that
  // decoder's reader thread; without one it runs on the window's thread and
  // may process window messages while a large picture is decoded.
  virtual bool PaintStored(const std::wstring& path, const CachedDrawing& stored,
                           art::ThumbnailCanvas& canvas, Decoder* decoder);
  virtual std::unique_ptr<Decoder> MakeDecoder() { return std::make_unique<Decoder>(); }

  // ReadStored, then PaintStored on the window's thread.
  bool PaintThumbnail(const std::wstring& path, DiskFile& file, art::ThumbnailCanvas& canvas);
};

// The program's source: the preview reader of the drawing-thumbnail control.
std::shared_ptr<DrawingPictureSource> MakeDrawingPictureSource();

}  // namespace drafthold
