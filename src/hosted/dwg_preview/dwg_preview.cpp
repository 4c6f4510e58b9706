#include "hosted/dwg_preview/dwg_preview.h"

#include <objbase.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "shell_support/disk_file.h"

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

constexpr std::size_t kPlaceableBytes = 22;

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
  // The picture drawn at its own size: the same pixels as the scan's
  // thumbnails start from.
  ScaledPicture picture;
  if (!picture.Load(preview)) return nullptr;
  Canvas canvas;
  if (!MakeCanvas(preview.width, preview.height, canvas)) return nullptr;
  UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
  if (!dc) return nullptr;
  {
    SelectInDc select(dc.get(), canvas.bitmap.get());
    if (!picture.Draw(dc.get(), {0, 0, static_cast<LONG>(preview.width), static_cast<LONG>(preview.height)}))
      return nullptr;
  }
  return Finish(canvas, preview.width, preview.height, preview.kind);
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

namespace {

// A 1 x 1 white canvas that a picture is drawn into at its own size: what
// lands there is the picture's top-left pixel, as the full-size decode would
// have it.
class Dot {
 public:
  bool Ready() {
    if (dc_) return true;
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 1, -1, 1, 32, BI_RGB};
    void* bits = nullptr;
    bitmap_.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    dc_.reset(CreateCompatibleDC(nullptr));
    if (!bitmap_ || !dc_ || bits == nullptr) {
      dc_.reset();
      return false;
    }
    pixel_ = static_cast<std::uint32_t*>(bits);
    SelectObject(dc_.get(), bitmap_.get());
    return true;
  }
  HDC Clear() {
    GdiFlush();
    *pixel_ = 0xFFFFFFu;
    return dc_.get();
  }
  COLORREF Colour() {
    GdiFlush();
    const std::uint32_t p = *pixel_;
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }

 private:
  UniqueBitmap bitmap_;
  UniqueMemoryDc dc_;
  std::uint32_t* pixel_ = nullptr;
};

// A premultiplied BGRA pixel composed onto white.
std::uint32_t OnWhite(std::uint32_t b, std::uint32_t g, std::uint32_t r, std::uint32_t a) {
  const std::uint32_t rest = 255 - std::min<std::uint32_t>(a, 255);
  return (std::min<std::uint32_t>(255, r + rest) << 16) | (std::min<std::uint32_t>(255, g + rest) << 8) |
         std::min<std::uint32_t>(255, b + rest);
}

void FillWhite(HDC dc, const RECT& rect) {
  const COLORREF old = SetBkColor(dc, RGB(0xFF, 0xFF, 0xFF));
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
  SetBkColor(dc, old);
}

BITMAPINFO TopDown32(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB};
  return info;
}

}  // namespace

struct ScaledPicture::State {
  ComScope com;
  ComPtr<IWICImagingFactory> factory;
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  ComPtr<IWICFormatConverter> converter;
  std::vector<std::uint32_t> dib_header;  // GDI's copy of a BMP's header, masks and palette
  const std::uint8_t* dib_pixels = nullptr;
  UniqueMetafile metafile;
  int frame_left = 0, frame_top = 0, frame_right = 0, frame_bottom = 0;
  // PNG: rows of the picture, the sums of the picture pixels that fall on
  // each target pixel (b, g, r, a, count), and the target's pixels.
  std::vector<std::uint32_t> strip, sums, out;
  std::vector<int> column_of;
  Dot dot;
};

ScaledPicture::ScaledPicture() : state_(std::make_unique<State>()) {}
ScaledPicture::~ScaledPicture() = default;

bool ScaledPicture::Load(const PreviewResult& preview) {
  State& s = *state_;
  preview_ = nullptr;
  size_ = {};
  s.converter.Reset();
  s.frame.Reset();
  s.decoder.Reset();
  s.stream.Reset();
  s.metafile.reset();
  s.dib_pixels = nullptr;
  if (preview.width == 0 || preview.height == 0 || preview.width > kMaxPictureSide ||
      preview.height > kMaxPictureSide)
    return false;
  preview_ = &preview;
  size_ = {static_cast<LONG>(preview.width), static_cast<LONG>(preview.height)};
  bool loaded = false;
  switch (preview.kind) {
    case PictureKind::Bmp: {
      DibInfo dib;
      if (!ParseDibHeader(preview.bytes, preview.bytes.size(), dib)) break;
      s.dib_header.assign((dib.pixel_offset + 3) / 4, 0);
      std::memcpy(s.dib_header.data(), preview.bytes.data(), dib.pixel_offset);
      reinterpret_cast<BITMAPINFO*>(s.dib_header.data())->bmiHeader.biSizeImage = dib.pixel_bytes;
      s.dib_pixels = std::span(preview.bytes).subspan(dib.pixel_offset).data();
      loaded = true;
      break;
    }
    case PictureKind::Png:
      loaded = LoadPng();
      break;
    case PictureKind::Wmf: {
      if (preview.bytes.size() <= kPlaceableBytes) break;
      const auto metafile_bytes = std::span(preview.bytes).subspan(kPlaceableBytes);
      s.metafile.reset(SetMetaFileBitsEx(static_cast<UINT>(metafile_bytes.size()), metafile_bytes.data()));
      const auto word = [&preview](std::size_t at) {
        return static_cast<std::int16_t>(preview.bytes[at] | (preview.bytes[at + 1] << 8));
      };
      s.frame_left = word(6);
      s.frame_top = word(8);
      s.frame_right = word(10);
      s.frame_bottom = word(12);
      loaded = s.metafile != nullptr;
      break;
    }
    case PictureKind::None:
      break;
  }
  if (!loaded) {
    preview_ = nullptr;
    size_ = {};
  }
  return loaded;
}

bool ScaledPicture::LoadPng() {
  State& s = *state_;
  if (!s.factory && FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_PPV_ARGS(&s.factory))))
    return false;
  if (FAILED(s.factory->CreateStream(&s.stream))) return false;
  // WIC only reads the buffer, but its signature takes a non-const pointer.
  if (FAILED(s.stream->InitializeFromMemory(const_cast<BYTE*>(preview_->bytes.data()),
                                            static_cast<DWORD>(preview_->bytes.size()))))
    return false;
  if (FAILED(s.factory->CreateDecoderFromStream(s.stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                &s.decoder)))
    return false;
  if (FAILED(s.decoder->GetFrame(0, &s.frame))) return false;
  UINT width = 0, height = 0;
  if (FAILED(s.frame->GetSize(&width, &height)) || width != preview_->width || height != preview_->height)
    return false;
  if (FAILED(s.factory->CreateFormatConverter(&s.converter))) return false;
  return SUCCEEDED(s.converter->Initialize(s.frame.Get(), GUID_WICPixelFormat32bppPBGRA,
                                           WICBitmapDitherTypeNone, nullptr, 0.0,
                                           WICBitmapPaletteTypeCustom));
}

COLORREF ScaledPicture::TopLeft() {
  constexpr COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);
  State& s = *state_;
  if (preview_ == nullptr) return kWhite;
  if (preview_->kind == PictureKind::Png) {
    std::uint32_t pixel = 0;
    const WICRect first = {0, 0, 1, 1};
    if (FAILED(s.converter->CopyPixels(&first, 4, 4, reinterpret_cast<BYTE*>(&pixel)))) return kWhite;
    const std::uint32_t rgb = OnWhite(pixel & 0xFF, (pixel >> 8) & 0xFF, (pixel >> 16) & 0xFF, pixel >> 24);
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
  }
  if (!s.dot.Ready()) return kWhite;
  // Drawn at its own size into one pixel: GDI clips the rest away.
  if (!Draw(s.dot.Clear(), {0, 0, size_.cx, size_.cy})) return kWhite;
  return s.dot.Colour();
}

bool ScaledPicture::Draw(HDC dc, const RECT& to) {
  if (preview_ == nullptr || to.right - to.left <= 0 || to.bottom - to.top <= 0 ||
      to.right - to.left > size_.cx || to.bottom - to.top > size_.cy)
    return false;
  switch (preview_->kind) {
    case PictureKind::Bmp:
      return DrawBmp(dc, to);
    case PictureKind::Png:
      return DrawPng(dc, to);
    case PictureKind::Wmf:
      return DrawWmf(dc, to);
    case PictureKind::None:
      break;
  }
  return false;
}

bool ScaledPicture::DrawBmp(HDC dc, const RECT& to) {
  State& s = *state_;
  FillWhite(dc, to);
  const int width = to.right - to.left, height = to.bottom - to.top;
  const auto* info = reinterpret_cast<const BITMAPINFO*>(s.dib_header.data());
  int lines = 0;
  if (width == size_.cx && height == size_.cy) {
    lines = SetDIBitsToDevice(dc, to.left, to.top, width, height, 0, 0, 0, height, s.dib_pixels, info,
                              DIB_RGB_COLORS);
  } else {
    const int mode = SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    lines = StretchDIBits(dc, to.left, to.top, width, height, 0, 0, size_.cx, size_.cy, s.dib_pixels, info,
                          DIB_RGB_COLORS, SRCCOPY);
    SetStretchBltMode(dc, mode);
  }
  return lines != 0 && lines != static_cast<int>(GDI_ERROR);
}

bool ScaledPicture::DrawPng(HDC dc, const RECT& to) {
  State& s = *state_;
  const int width = to.right - to.left, height = to.bottom - to.top;
  const int source_width = size_.cx, source_height = size_.cy;
  // Each picture pixel is added to the target pixel it falls on, a strip of
  // rows at a time: an average over the whole area, as a halftone stretch
  // gives, without ever holding the picture at its full size.
  s.sums.assign(static_cast<std::size_t>(width) * height * 5, 0);
  s.column_of.resize(static_cast<std::size_t>(source_width));
  for (int x = 0; x < source_width; ++x)
    s.column_of[x] = static_cast<int>(static_cast<long long>(x) * width / source_width);
  const int strip_rows = std::max(1, (1 << 16) / source_width);
  s.strip.resize(static_cast<std::size_t>(source_width) * strip_rows);
  for (int y0 = 0; y0 < source_height; y0 += strip_rows) {
    const int rows = std::min(strip_rows, source_height - y0);
    const WICRect part = {0, y0, source_width, rows};
    // CopyPixels is where a broken CRC or zlib stream shows up.
    if (FAILED(s.converter->CopyPixels(&part, static_cast<UINT>(source_width) * 4,
                                       static_cast<UINT>(source_width) * rows * 4,
                                       reinterpret_cast<BYTE*>(s.strip.data()))))
      return false;
    for (int r = 0; r < rows; ++r) {
      const int target_row = static_cast<int>(static_cast<long long>(y0 + r) * height / source_height);
      std::uint32_t* sum_row = s.sums.data() + static_cast<std::size_t>(target_row) * width * 5;
      const std::uint32_t* pixel = s.strip.data() + static_cast<std::size_t>(r) * source_width;
      for (int x = 0; x < source_width; ++x) {
        std::uint32_t* sum = sum_row + static_cast<std::size_t>(s.column_of[x]) * 5;
        const std::uint32_t p = pixel[x];
        sum[0] += p & 0xFF;
        sum[1] += (p >> 8) & 0xFF;
        sum[2] += (p >> 16) & 0xFF;
        sum[3] += p >> 24;
        sum[4] += 1;
      }
    }
  }
  s.out.resize(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < s.out.size(); ++i) {
    const std::uint32_t* sum = s.sums.data() + i * 5;
    const std::uint32_t n = std::max<std::uint32_t>(1, sum[4]);
    s.out[i] = OnWhite(sum[0] / n, sum[1] / n, sum[2] / n, sum[3] / n);
  }
  const BITMAPINFO info = TopDown32(width, height);
  return SetDIBitsToDevice(dc, to.left, to.top, width, height, 0, 0, 0, height, s.out.data(), &info,
                           DIB_RGB_COLORS) == height;
}

bool ScaledPicture::DrawWmf(HDC dc, const RECT& to) {
  State& s = *state_;
  FillWhite(dc, to);
  const int saved = SaveDC(dc);
  // Map the placeable frame onto the target; the metafile's own window
  // records, if any, refine this as it plays. Nothing it draws outside the
  // frame reaches the rest of the target.
  IntersectClipRect(dc, to.left, to.top, to.right, to.bottom);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowOrgEx(dc, s.frame_left, s.frame_top, nullptr);
  SetWindowExtEx(dc, s.frame_right - s.frame_left, s.frame_bottom - s.frame_top, nullptr);
  SetViewportOrgEx(dc, to.left, to.top, nullptr);
  SetViewportExtEx(dc, to.right - to.left, to.bottom - to.top, nullptr);
  const bool played = PlayMetaFile(dc, s.metafile.get()) != FALSE;
  RestoreDC(dc, saved);
  return played;
}

bool Win32FileSource::Open(const std::wstring& path) {
  Close();
  DiskFile file = OpenDiskFile(path);
  if (!file) return false;
  owned_ = std::move(file.handle);
  file_ = owned_.get();
  size_ = file.size;
  return true;
}

void Win32FileSource::Borrow(HANDLE file, std::uint64_t size) {
  Close();
  file_ = file;
  size_ = size;
}

void Win32FileSource::Close() {
  owned_.reset();
  file_ = nullptr;
  size_ = 0;
}

bool Win32FileSource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
  return file_ != nullptr && ReadDiskFileAt(file_, offset, out.data(), out.size());
}

}  // namespace drafthold::dwg
