// DwgPreview: the drawing-thumbnail control. Writing DwgFileName reads the
// preview picture stored in that drawing; Picture() then hands it out as a
// bitmap, or nothing when the drawing holds no usable picture (the scan shows
// its placeholder then).
//
// Usage (all on the UI thread):
//   drafthold::dwg::DwgPreview preview;
//   preview.SetDwgFileName(L"C:\\drawings\\plan.dwg");
//   if (auto picture = preview.Picture()) {
//     HBITMAP bitmap = picture->Bitmap();  // owned by `picture`
//     SIZE size = picture->Size();         // scale this into the 175 x 100 image
//   }
//
// The bitmap is a 32-bpp top-down DIB section with every pixel opaque, so it
// can be selected into a memory DC and stretched, or added to an image list.
// Pictures with transparency (PNG) are composed onto white.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "hosted/dwg_preview/preview_reader.h"
#include "shell_support/handles.h"

namespace drafthold::dwg {

// A decoded preview: owns its bitmap and frees it when the last holder lets
// go of the picture.
class PreviewPicture {
 public:
  // Decodes `preview` (BMP through GDI, PNG through WIC, WMF played into a
  // bitmap); nullptr when it holds no picture or the picture cannot be
  // decoded. Needs no COM initialisation from the caller.
  static std::shared_ptr<const PreviewPicture> Decode(const PreviewResult& preview);

  HBITMAP Bitmap() const { return bitmap_.get(); }
  SIZE Size() const { return size_; }
  PictureKind Kind() const { return kind_; }

  PreviewPicture(UniqueBitmap bitmap, SIZE size, PictureKind kind)
      : bitmap_(std::move(bitmap)), size_(size), kind_(kind) {}

 private:
  UniqueBitmap bitmap_;
  SIZE size_{};
  PictureKind kind_ = PictureKind::None;
};

class DwgPreview {
 public:
  // Reads the preview of the drawing named `path` (a full path; any Unicode
  // name). Never fails loudly: a missing, unreadable or damaged file leaves
  // Picture() empty and says why in LastReason().
  void SetDwgFileName(std::wstring path);
  const std::wstring& DwgFileName() const { return file_name_; }

  // The picture stored in DwgFileName, or nullptr.
  std::shared_ptr<const PreviewPicture> Picture() const { return picture_; }

  // kOk when Picture() holds the drawing's picture; otherwise why it is empty.
  Reason LastReason() const { return reason_; }

 private:
  std::wstring file_name_;
  std::shared_ptr<const PreviewPicture> picture_;
  Reason reason_ = Reason::kNotDrawing;
};

// Draws previews at the size they are shown at. BMP pixels go from the
// bytes read straight to the target through GDI's stretching; PNG is decoded
// in strips of rows and averaged down, so the memory it takes here is bounded
// by the target, not by the picture; WMF is played into the target. One
// imaging factory and the same buffers serve every picture it is given.
// One thread at a time.
class ScaledPicture {
 public:
  ScaledPicture();
  ~ScaledPicture();
  ScaledPicture(const ScaledPicture&) = delete;
  ScaledPicture& operator=(const ScaledPicture&) = delete;

  // Takes the picture of `preview`, which the caller keeps unchanged until the
  // next Load; false when it holds none or cannot be decoded.
  bool Load(const PreviewResult& preview);
  // The loaded picture's size in pixels.
  SIZE Size() const { return size_; }
  // The colour of its top-left pixel (composed onto white).
  COLORREF TopLeft();
  // Draws the whole picture into `to` of `dc`, scaled to that rectangle, on
  // white. `to` is no larger than the picture.
  bool Draw(HDC dc, const RECT& to);

 private:
  bool LoadPng();
  bool DrawPng(HDC dc, const RECT& to);
  bool DrawBmp(HDC dc, const RECT& to);
  bool DrawWmf(HDC dc, const RECT& to);

  struct State;
  std::unique_ptr<State> state_;
  const PreviewResult* preview_ = nullptr;
  SIZE size_{};
};

// A drawing read through the Windows file API: opened by a path that cannot
// name a device, and only when it is a disk file; or a file the caller has
// open already. Shared for reading, writing and deleting, so that a drawing
// open in the CAD application can still be previewed.
class Win32FileSource final : public ByteSource {
 public:
  Win32FileSource() = default;
  Win32FileSource(const Win32FileSource&) = delete;
  Win32FileSource& operator=(const Win32FileSource&) = delete;

  bool Open(const std::wstring& path);
  // Reads from `file`, which the caller keeps open while this is used.
  void Borrow(HANDLE file, std::uint64_t size);
  void Close();

  std::uint64_t Size() const override { return size_; }
  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override;

 private:
  UniqueFile owned_;
  HANDLE file_ = nullptr;
  std::uint64_t size_ = 0;
};

}  // namespace drafthold::dwg
