#include "hosted/dwg_preview/dwg_preview.h"

#include <objbase.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

namespace drafthold::dwg {
namespace {

struct MetafileDeleter {
  void operator()(HMETAFILE metafile) const { DeleteMetaFile(metafile); }
};
using UniqueMetafile = std::unique_ptr<std::remove_pointer_t<HMETAFILE>, MetafileDeleter>;

// Initialises COM for WIC when the caller has not, and undoes exactly what it
// did: a thread already in another apartment is left as it is.
class ComScope {
 public:
  ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  ~ComScope() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }

 private:
  HRESULT hr_;
};

// A white, opaque 32-bpp top-down DIB section and its pixels.
struct Canvas {
  UniqueBitmap bitmap;
  std::span<std::uint32_t> pixels;
};

bool MakeCanvas(std::uint32_t width, std::uint32_t height, Canvas& canvas) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = static_cast<LONG>(width);
  info.bmiHeader.biHeight = -static_cast<LONG>(height);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  canvas.bitmap.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!canvas.bitmap || bits == nullptr) return false;
  canvas.pixels = std::span(static_cast<std::uint32_t*>(bits), std::size_t{width} * height);
  std::fill(canvas.pixels.begin(), canvas.pixels.end(), 0xFFFFFFFFu);
  return true;
}

// GDI leaves the fourth byte of what it draws at zero; an image list would
// read that as "fully transparent", so every pixel is made opaque.
void MakeOpaque(Canvas& canvas) {
  GdiFlush();
  for (std::uint32_t& pixel : canvas.pixels) pixel |= 0xFF000000u;
}

std::shared_ptr<const PreviewPicture> Finish(Canvas& canvas, std::uint32_t width, std::uint32_t height,
                                             PictureKind kind) {
  MakeOpaque(canvas);
  return std::make_shared<const PreviewPicture>(
      std::move(canvas.bitmap), SIZE{static_cast<LONG>(width), static_cast<LONG>(height)}, kind);
}

std::shared_ptr<const PreviewPicture> DecodeBmp(const PreviewResult& preview) {
  DibInfo dib;
  if (!ParseDibHeader(preview.bytes, preview.bytes.size(), dib)) return nullptr;
  // GDI gets its own copy of header, masks and palette, with biSizeImage set
  // to the pixel bytes we hold: for RLE it is the length GDI decodes from.
  std::vector<std::uint32_t> header_words((dib.pixel_offset + 3) / 4, 0);
  std::memcpy(header_words.data(), preview.bytes.data(), dib.pixel_offset);
  auto* info = reinterpret_cast<BITMAPINFO*>(header_words.data());
  info->bmiHeader.biSizeImage = dib.pixel_bytes;
  const std::uint8_t* pixels = std::span(preview.bytes).subspan(dib.pixel_offset).data();

  Canvas canvas;
  if (!MakeCanvas(preview.width, preview.height, canvas)) return nullptr;
  UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
  if (!dc) return nullptr;
  {
    SelectInDc select(dc.get(), canvas.bitmap.get());
    const int lines = SetDIBitsToDevice(dc.get(), 0, 0, preview.width, preview.height, 0, 0, 0,
                                        preview.height, pixels, info, DIB_RGB_COLORS);
    if (lines == 0) return nullptr;
  }
  return Finish(canvas, preview.width, preview.height, PictureKind::Bmp);
}

std::shared_ptr<const PreviewPicture> DecodePng(const PreviewResult& preview) {
  ComScope com;
  ComPtr<IWICImagingFactory> factory;
  if (FAILED(
          CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))))
    return nullptr;
  ComPtr<IWICStream> stream;
  if (FAILED(factory->CreateStream(&stream))) return nullptr;
  // WIC only reads the buffer, but its signature takes a non-const pointer.
  if (FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(preview.bytes.data()),
                                          static_cast<DWORD>(preview.bytes.size()))))
    return nullptr;
  ComPtr<IWICBitmapDecoder> decoder;
  if (FAILED(
          factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, &decoder)))
    return nullptr;
  ComPtr<IWICBitmapFrameDecode> frame;
  if (FAILED(decoder->GetFrame(0, &frame))) return nullptr;
  UINT width = 0;
  UINT height = 0;
  if (FAILED(frame->GetSize(&width, &height)) || width != preview.width || height != preview.height)
    return nullptr;
  ComPtr<IWICFormatConverter> converter;
  if (FAILED(factory->CreateFormatConverter(&converter))) return nullptr;
  if (FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone,
                                   nullptr, 0.0, WICBitmapPaletteTypeCustom)))
    return nullptr;

  Canvas canvas;
  if (!MakeCanvas(width, height, canvas)) return nullptr;
  // CopyPixels is where a broken CRC or zlib stream shows up.
  if (FAILED(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(canvas.pixels.size_bytes()),
                                   reinterpret_cast<BYTE*>(canvas.pixels.data()))))
    return nullptr;
  // Compose premultiplied pixels onto white: colour + (255 - alpha).
  for (std::uint32_t& pixel : canvas.pixels) {
    const std::uint32_t rest = 255 - (pixel >> 24);
    const std::uint32_t b = std::min<std::uint32_t>(255, (pixel & 0xFF) + rest);
    const std::uint32_t g = std::min<std::uint32_t>(255, ((pixel >> 8) & 0xFF) + rest);
    const std::uint32_t r = std::min<std::uint32_t>(255, ((pixel >> 16) & 0xFF) + rest);
    pixel = (r << 16) | (g << 8) | b;
  }
  return Finish(canvas, width, height, PictureKind::Png);
}

constexpr std::size_t kPlaceableBytes = 22;

std::shared_ptr<const PreviewPicture> DecodeWmf(const PreviewResult& preview) {
  if (preview.bytes.size() <= kPlaceableBytes) return nullptr;
  // The placeable header is ours to read; GDI takes the metafile behind it.
  const auto metafile_bytes = std::span(preview.bytes).subspan(kPlaceableBytes);
  UniqueMetafile metafile(SetMetaFileBitsEx(static_cast<UINT>(metafile_bytes.size()), metafile_bytes.data()));
  if (!metafile) return nullptr;
  const auto word = [&preview](std::size_t at) {
    return static_cast<std::int16_t>(preview.bytes[at] | (preview.bytes[at + 1] << 8));
  };
  const int left = word(6);
  const int top = word(8);
  const int right = word(10);
  const int bottom = word(12);

  Canvas canvas;
  if (!MakeCanvas(preview.width, preview.height, canvas)) return nullptr;
  UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
  if (!dc) return nullptr;
  {
    SelectInDc select(dc.get(), canvas.bitmap.get());
    // Map the placeable frame onto the whole bitmap; the metafile's own
    // window records, if any, refine this as it plays.
    SetMapMode(dc.get(), MM_ANISOTROPIC);
    SetWindowOrgEx(dc.get(), left, top, nullptr);
    SetWindowExtEx(dc.get(), right - left, bottom - top, nullptr);
    SetViewportOrgEx(dc.get(), 0, 0, nullptr);
    SetViewportExtEx(dc.get(), static_cast<int>(preview.width), static_cast<int>(preview.height), nullptr);
    if (!PlayMetaFile(dc.get(), metafile.get())) return nullptr;
  }
  return Finish(canvas, preview.width, preview.height, PictureKind::Wmf);
}

Reason DecodeFailure(PictureKind kind) {
  switch (kind) {
    case PictureKind::Png:
      return Reason::kBadPng;
    case PictureKind::Wmf:
      return Reason::kBadWmf;
    default:
      return Reason::kBadBmp;
  }
}

}  // namespace

std::shared_ptr<const PreviewPicture> PreviewPicture::Decode(const PreviewResult& preview) {
  switch (preview.kind) {
    case PictureKind::Bmp:
      return DecodeBmp(preview);
    case PictureKind::Png:
      return DecodePng(preview);
    case PictureKind::Wmf:
      return DecodeWmf(preview);
    case PictureKind::None:
      break;
  }
  return nullptr;
}

void DwgPreview::SetDwgFileName(std::wstring path) {
  file_name_ = std::move(path);
  picture_.reset();
  reason_ = Reason::kReadFailed;
  // The scan treats a drawing that cannot be previewed like one without a
  // picture, so nothing may escape from here, not even a failed allocation.
  try {
    Win32FileSource file;
    if (!file.Open(file_name_)) return;
    const PreviewResult preview = ReadPreview(file);
    reason_ = preview.reason;
    if (preview.kind == PictureKind::None) return;
    picture_ = PreviewPicture::Decode(preview);
    if (!picture_) reason_ = DecodeFailure(preview.kind);
  } catch (const std::exception&) {
    picture_.reset();
    reason_ = Reason::kReadFailed;
  }
}

bool Win32FileSource::Open(const std::wstring& path) {
  Close();
  // Sharing write and delete too: AutoCAD keeps the drawings it has open
  // writable, and a preview must still be readable then.
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  file_.reset(file);
  LARGE_INTEGER size{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size) || size.QuadPart < 0) {
    Close();
    return false;
  }
  size_ = static_cast<std::uint64_t>(size.QuadPart);
  return true;
}

void Win32FileSource::Close() {
  file_.reset();
  size_ = 0;
}

bool Win32FileSource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const auto rest = out.subspan(done);
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1u << 30));
    OVERLAPPED at{};
    const std::uint64_t position = offset + done;
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD got = 0;
    if (!file_ || !ReadFile(file_.get(), rest.data(), want, &got, &at) || got == 0) return false;
    done += got;
  }
  return true;
}

}  // namespace drafthold::dwg
