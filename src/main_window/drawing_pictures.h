// Where the scan gets a drawing's preview picture from. The program reads the
// picture stored in the drawing file; a test may put a source of its own in
// its place.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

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
};

// The program's source: the preview reader of the drawing-thumbnail control.
std::shared_ptr<DrawingPictureSource> MakeDrawingPictureSource();

}  // namespace drafthold
