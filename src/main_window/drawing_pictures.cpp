#include "main_window/drawing_pictures.h"

#include <exception>
#include <thread>

#include "shell_support/message_loop.h"

#if DRAFTHOLD_HAVE_DWG_PREVIEW
#include "hosted/dwg_preview/dwg_preview.h"
#endif

namespace drafthold {

bool DrawingPictureSource::PaintThumbnail(const std::wstring& path, DiskFile& file,
                                          art::ThumbnailCanvas& canvas) {
  file.handle.reset();
  const std::optional<DrawingPicture> picture = PreviewOf(path);
  return picture && canvas.Fit(picture->bitmap, picture->size);
}

namespace {

#if DRAFTHOLD_HAVE_DWG_PREVIEW

// Pictures of more pixels than this are decoded on a thread of their own
// (a 4096 x 4096 picture takes seconds under Wine): the window keeps
// answering meanwhile.
constexpr std::uint64_t kSlowPicturePixels = 1024 * 1024;

bool Fit(dwg::ScaledPicture& picture, const dwg::PreviewResult& preview, art::ThumbnailCanvas& canvas) {
  if (!picture.Load(preview)) return false;
  return canvas.Fit(picture.Size(), picture.TopLeft(),
                    [&picture](HDC dc, const RECT& place) { return picture.Draw(dc, place); });
}

// Runs `work` on a thread of its own and processes the window's messages
// until it is done. Whatever those messages start (another scan included)
// runs meanwhile; the caller treats the return like any other point where
// messages are processed.
template <typename Work>
bool RunAside(Work&& work) {
  UniqueFile done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!done) return work();
  bool result = false;
  std::thread worker([&] {
    try {
      result = work();
    } catch (...) {
      result = false;
    }
    SetEvent(done.get());
  });
  HANDLE event = done.get();
  for (;;) {
    if (QuitRequested()) {
      WaitForSingleObject(event, INFINITE);
      break;
    }
    const DWORD woke = MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_ALLINPUT);
    if (woke != WAIT_OBJECT_0 + 1) break;
    ProcessPendingMessages();
  }
  worker.join();
  return result;
}

class DwgPreviewSource final : public DrawingPictureSource {
 public:
  std::optional<DrawingPicture> PreviewOf(const std::wstring& path) override {
    preview_.SetDwgFileName(path);
    auto picture = preview_.Picture();
    if (!picture || picture->Bitmap() == nullptr) return std::nullopt;
    return DrawingPicture{picture->Bitmap(), picture->Size(), picture};
  }

  bool PaintThumbnail(const std::wstring&, DiskFile& file, art::ThumbnailCanvas& canvas) override {
    // A drawing that cannot be previewed is one without a picture: nothing
    // may escape from here, not even a failed allocation.
    try {
      dwg::PreviewResult preview;
      {
        dwg::Win32FileSource source;
        source.Borrow(file.handle.get(), file.size);
        preview = dwg::ReadPreview(source);
      }
      file.handle.reset();
      if (preview.kind == dwg::PictureKind::None) return false;
      if (std::uint64_t{preview.width} * preview.height <= kSlowPicturePixels)
        return Fit(picture_, preview, canvas);
      return RunAside([&] {
        dwg::ScaledPicture own;
        return Fit(own, preview, canvas);
      });
    } catch (const std::exception&) {
      return false;
    }
  }

 private:
  dwg::DwgPreview preview_;
  dwg::ScaledPicture picture_;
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
