#include "drawing_reading/drawing_pictures.h"

#include <exception>
#include <mutex>
#include <thread>

#include "shell_support/message_loop.h"

#if DRAFTHOLD_HAVE_DWG_PREVIEW
#include "hosted/dwg_preview/dwg_preview.h"
#endif

namespace drafthold {

void DrawingPictureSource::ReadStored(const std::wstring&, DiskFile& file, CachedDrawing& into, Decoder*) {
  file.handle.reset();
  into.previewType = PreviewType::kNone;
  into.preview.clear();
}

std::optional<DrawingPicture> DrawingPictureSource::PreviewOfStored(const std::wstring& path,
                                                                    const CachedDrawing&) {
  return PreviewOf(path);
}

bool DrawingPictureSource::PaintStored(const std::wstring& path, const CachedDrawing&,
                                       art::ThumbnailCanvas& canvas, Decoder*) {
  const std::optional<DrawingPicture> picture = PreviewOf(path);
  return picture && canvas.Fit(picture->bitmap, picture->size);
}

bool DrawingPictureSource::PaintThumbnail(const std::wstring& path, DiskFile& file,
                                          art::ThumbnailCanvas& canvas) {
  CachedDrawing stored;
  ReadStored(path, file, stored, nullptr);
  file.handle.reset();
  return PaintStored(path, stored, canvas, nullptr);
}

namespace {

#if DRAFTHOLD_HAVE_DWG_PREVIEW

// Pictures of more pixels than this are decoded on a thread of their own
// when the window's thread asks (a 4096 x 4096 picture takes seconds under
// Wine): the window keeps answering meanwhile.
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
  // Once the program is asked to end, the rest of the work is waited for
  // without answering: the window may be going.
  if (!QuitRequested())
    PumpingWait(done.get(), [] {
      ProcessPendingMessages();
      return !QuitRequested();
    });
  worker.join();
  return result;
}

PreviewType TypeOf(dwg::PictureKind kind) {
  switch (kind) {
    case dwg::PictureKind::Bmp:
      return PreviewType::kBmp;
    case dwg::PictureKind::Png:
      return PreviewType::kPng;
    case dwg::PictureKind::Wmf:
      return PreviewType::kWmf;
    case dwg::PictureKind::None:
      break;
  }
  return PreviewType::kNone;
}

dwg::PictureKind KindOf(PreviewType type) {
  switch (type) {
    case PreviewType::kBmp:
      return dwg::PictureKind::Bmp;
    case PreviewType::kPng:
      return dwg::PictureKind::Png;
    case PreviewType::kWmf:
      return dwg::PictureKind::Wmf;
    case PreviewType::kNone:
      break;
  }
  return dwg::PictureKind::None;
}

class ScaledDecoder final : public DrawingPictureSource::Decoder {
 public:
  dwg::ScaledPicture picture;
  dwg::PictureBytes read;  // the room the last preview was read into
};

class DwgPreviewSource final : public DrawingPictureSource {
 public:
  std::optional<DrawingPicture> PreviewOf(const std::wstring& path) override {
    // One reader per call: the large preview reads on a thread of its own.
    dwg::DwgPreview preview;
    preview.SetDwgFileName(path);
    auto picture = preview.Picture();
    if (!picture || picture->Bitmap() == nullptr) return std::nullopt;
    return DrawingPicture{picture->Bitmap(), picture->Size(), picture};
  }

  std::optional<DrawingPicture> PreviewOfStored(const std::wstring&, const CachedDrawing& stored) override {
    try {
      if (!stored.HasPreview()) return std::nullopt;
      // The cache's database is outside input, as the drawing is.
      const dwg::PreviewResult preview = dwg::CheckPicture(KindOf(stored.previewType), stored.preview);
      if (preview.reason != dwg::Reason::kOk) return std::nullopt;
      auto picture = dwg::PreviewPicture::Decode(preview);
      if (!picture || picture->Bitmap() == nullptr) return std::nullopt;
      return DrawingPicture{picture->Bitmap(), picture->Size(), picture};
    } catch (const std::exception&) {
      return std::nullopt;  // memory ran out: no picture, as for a drawing
    }
  }

  void ReadStored(const std::wstring&, DiskFile& file, CachedDrawing& into, Decoder* decoder) override {
    into.previewType = PreviewType::kNone;
    into.preview.clear();
    auto* own = dynamic_cast<ScaledDecoder*>(decoder);
    // A drawing that cannot be read is one without a picture: nothing may
    // escape from here, not even a failed allocation.
    try {
      dwg::PreviewResult preview;
      {
        dwg::Win32FileSource source;
        source.Borrow(file.handle.get(), file.size);
        preview = dwg::ReadPreview(source, own != nullptr ? std::move(own->read) : dwg::PictureBytes{});
      }
      file.handle.reset();
      if (preview.reason == dwg::Reason::kOk) {
        into.preview.assign(preview.bytes.begin(), preview.bytes.end());
        into.previewType = TypeOf(preview.kind);
      }
      if (own != nullptr) {
        own->read = std::move(preview.bytes);
        if (own->read.capacity() > Decoder::kKeptBytes) dwg::PictureBytes().swap(own->read);
      }
    } catch (const std::exception&) {
      into.previewType = PreviewType::kNone;
      into.preview.clear();
    }
    file.handle.reset();
  }

  bool PaintStored(const std::wstring&, const CachedDrawing& stored, art::ThumbnailCanvas& canvas,
                   Decoder* decoder) override {
    try {
      if (!stored.HasPreview()) return false;
      // The same checks whether the bytes come from the drawing or from
      // the cache, whose database is outside input too.
      const dwg::PreviewResult preview = dwg::CheckPicture(KindOf(stored.previewType), stored.preview);
      if (preview.reason != dwg::Reason::kOk) return false;
      if (auto* own = dynamic_cast<ScaledDecoder*>(decoder)) return Fit(own->picture, preview, canvas);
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

  std::unique_ptr<Decoder> MakeDecoder() override { return std::make_unique<ScaledDecoder>(); }

 private:
  dwg::ScaledPicture picture_;  // the window's thread's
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
