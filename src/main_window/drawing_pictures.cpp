#include "main_window/drawing_pictures.h"

#if DRAFTHOLD_HAVE_DWG_PREVIEW
#include "hosted/dwg_preview/dwg_preview.h"
#endif

namespace drafthold {

namespace {

#if DRAFTHOLD_HAVE_DWG_PREVIEW
class DwgPreviewSource final : public DrawingPictureSource {
 public:
  std::optional<DrawingPicture> PreviewOf(const std::wstring& path) override {
    preview_.SetDwgFileName(path);
    auto picture = preview_.Picture();
    if (!picture || picture->Bitmap() == nullptr) return std::nullopt;
    return DrawingPicture{picture->Bitmap(), picture->Size(), picture};
  }

 private:
  dwg::DwgPreview preview_;
};
#else
// Until the drawing-thumbnail control is built into the program, drawings of
// every version show the placeholder.
class DwgPreviewSource final : public DrawingPictureSource {
 public:
  std::optional<DrawingPicture> PreviewOf(const std::wstring&) override { return std::nullopt; }
};
#endif

}  // namespace

std::shared_ptr<DrawingPictureSource> MakeDrawingPictureSource() {
  return std::make_shared<DwgPreviewSource>();
}

}  // namespace drafthold
