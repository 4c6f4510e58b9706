// Where the scan gets a drawing's preview picture from. The program reads the
// picture stored in the drawing file; a test may put a source of its own in
// its place.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "artwork/artwork.h"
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
  // own. It keeps its buffers from drawing to drawing: reader threads that
  // each allocated a preview's bytes for every drawing while the others did
  // the same left Wine's heap fragmented (a platform fact: after 1,000
  // drawings read on eight threads the runtime's heap held 65 MB of free
  // pieces, against 2 MB read on one thread; Wine never returns them).
  class Decoder {
   public:
    virtual ~Decoder() = default;
    // The drawing last read: its buffers are filled again for the next.
    CachedDrawing stored;
    // Room above this is let go once its drawing is done: a rare huge
    // preview (up to 64 MB) is not held by every reader for the session.
    static constexpr std::size_t kKeptBytes = 2u << 20;
  };

  virtual ~DrawingPictureSource() = default;
  // The preview stored in the drawing at `path` (a full path); none when the
  // drawing holds no usable picture or cannot be read. Any thread.
  virtual std::optional<DrawingPicture> PreviewOf(const std::wstring& path) = 0;
  // The picture `stored` holds for the drawing at `path` (the cache's copy
  // of its preview), decoded as PreviewOf decodes the drawing's own, after
  // the checks every drawing's picture passes; none when it is not usable.
  // Any thread. A source that decodes no stored bytes of its own reads the
  // drawing again, as its PaintStored does.
  virtual std::optional<DrawingPicture> PreviewOfStored(const std::wstring& path,
                                                        const CachedDrawing& stored);

  // Puts the picture stored in the drawing at `path`, which the caller has
  // open as `file`, into `into` as it is stored (type kNone when it holds no
  // usable one), reusing the room of `into`'s buffers and `decoder`'s, if
  // any; the rest of `into` is left as it was. `file` is closed as soon as
  // it has been read. Any thread.
  virtual void ReadStored(const std::wstring& path, DiskFile& file, CachedDrawing& into, Decoder* decoder);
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
