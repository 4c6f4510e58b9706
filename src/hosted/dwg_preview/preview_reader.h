// Finds the preview picture stored inside a DWG drawing.
//
// The reader is portable (no Windows header) so that it builds and is tested
// natively as well as in the Windows build. Every byte it looks at comes
// through a BoundedReader, which knows the size of the file and refuses any
// range outside it; the parser reads the fixed file header, the preview block
// and the one picture it chooses, never the rest of the drawing.
//
// Typical use:
//   drafthold::dwg::FileSource file;
//   if (file.Open(path)) {
//     drafthold::dwg::PreviewResult preview = drafthold::dwg::ReadPreview(file);
//     if (preview.kind != drafthold::dwg::PictureKind::None) { ... preview.bytes ... }
//   }
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace drafthold::dwg {

// A random-access source of bytes with a known size: a file, or memory in
// tests and in the fuzzer.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Fills `out` with the bytes at `offset`. Returns false on an I/O failure or
  // when fewer than out.size() bytes could be read. Callers go through
  // BoundedReader, which never asks for a range outside Size().
  virtual bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

// Bytes held in memory; the span must outlive the source.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// A file opened for binary reading so that each read of the parser is a
// single system call: a POSIX descriptor read with pread, or on Windows an
// unbuffered C runtime stream opened by its wide name, so that names outside
// the ANSI code page work.
class FileSource final : public ByteSource {
 public:
  FileSource() = default;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  ~FileSource() override;

  // Opens `path`; false when it cannot be opened or is not a regular file.
  bool Open(const std::filesystem::path& path);
  void Close();
  bool IsOpen() const;

  std::uint64_t Size() const override { return size_; }
  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override;

 private:
#ifdef _WIN32
  std::FILE* file_ = nullptr;
#else
  int fd_ = -1;
#endif
  std::uint64_t size_ = 0;
};

// The only way the parser touches a ByteSource: every range is checked
// against the source size in 64-bit arithmetic before it is read.
class BoundedReader {
 public:
  explicit BoundedReader(ByteSource& source) : source_(source), size_(source.Size()) {}

  std::uint64_t Size() const { return size_; }
  // True when [offset, offset + length) lies inside the source.
  bool Contains(std::uint64_t offset, std::uint64_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }
  // Reads out.size() bytes at `offset`; false when the range is outside the
  // source or the source failed.
  bool Read(std::uint64_t offset, std::span<std::uint8_t> out);
  // True after the source itself failed (as opposed to a refused range).
  bool SourceFailed() const { return source_failed_; }

 private:
  ByteSource& source_;
  std::uint64_t size_;
  bool source_failed_ = false;
};

enum class PictureKind { None, Bmp, Png, Wmf };

// Leaves new elements uninitialised. Picture bytes are always overwritten by
// the read that follows; zeroing them first costs as much as the read itself.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <typename U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using PictureBytes = std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>>;

// Why a file gave the result it did. Only kOk carries a picture. The order
// matters: among several faults of one block the last listed is reported.
enum class Reason {
  kOk,
  // A drawing without a stored picture: not a fault of the file.
  kPreR13,     // the format has no preview block
  kNoBlock,    // no start sentinel at the stored address (also: encrypted)
  kNoEntries,  // a block with no entries
  kNoImage,    // entries, but none of them is a picture
  // A preview block that is damaged: no picture is shown.
  kBlockOutOfRange,  // the stored address or the block lies outside the file
  kEntryOutOfRange,  // a picture entry lies (partly) outside the file
  kBadBmp,           // the DIB header does not describe a bitmap we can show
  kBadPng,           // not a PNG stream, or its chunks run past the entry
  kBadWmf,           // not a placeable metafile
  kTooLarge,         // larger than any preview we accept
  // The file cannot be used at all.
  kNotDrawing,  // too short, or no drawing version string
  kReadFailed,  // the file could not be read
};

// A short English description of `reason`, for the tool and for logs.
std::string_view ReasonText(Reason reason);

// True for reasons that mean the file could not be read as a drawing at all
// (as opposed to a drawing that simply holds no usable picture).
bool IsFailure(Reason reason);

std::string_view KindName(PictureKind kind);

struct PreviewResult {
  std::string version;  // e.g. "AC1032"; empty when unreadable
  PictureKind kind = PictureKind::None;
  PictureBytes bytes;       // BMP: a DIB without file header; PNG and
                            // WMF: the complete stream
  std::uint32_t width = 0;  // pixels (WMF: its frame at 96 dpi)
  std::uint32_t height = 0;
  Reason reason = Reason::kReadFailed;
};

// Largest picture entry that is read, and largest side of a picture. Real
// previews stay far below both (THUMBSIZE tops out at 2560 pixels).
inline constexpr std::uint64_t kMaxPictureBytes = 64ull << 20;
inline constexpr std::uint32_t kMaxPictureSide = 4096;

// Finds the preview of the drawing in `source`: PNG first, then the largest
// BMP, then WMF. Never throws for bad input; every outcome is in `reason`.
// The picture is read into `reuse`, whose room serves again when it is
// large enough: a reader that hands each result's bytes back reads drawing
// after drawing without allocating.
PreviewResult ReadPreview(ByteSource& source, PictureBytes reuse = {});

// Checks a picture kept outside its drawing (by the thumbnail cache) as
// ReadPreview checks a drawing's own: `reason` is kOk and kind, bytes, width
// and height are filled only when every check passes.
PreviewResult CheckPicture(PictureKind kind, std::span<const std::uint8_t> bytes);

// What the parser learnt about a DIB (a BMP entry without its file header).
struct DibInfo {
  std::uint32_t header_size = 0;  // biSize
  std::int32_t width = 0;
  std::int32_t height = 0;  // negative for top-down rows
  std::uint16_t bit_count = 0;
  std::uint32_t compression = 0;  // BI_RGB, BI_RLE8, BI_RLE4 or BI_BITFIELDS
  std::uint32_t palette_entries = 0;
  std::uint32_t pixel_offset = 0;  // from the start of the DIB
  std::uint32_t pixel_bytes = 0;   // bytes of pixel data that follow
};

// Checks the header of a DIB against its entry size `entry_size`; `header`
// holds at least the first 40 bytes of the entry. Returns false for anything
// that GDI should not be given.
bool ParseDibHeader(std::span<const std::uint8_t> header, std::uint64_t entry_size, DibInfo& info);

// The 14-byte BITMAPFILEHEADER that turns a DIB into a .bmp file.
std::vector<std::uint8_t> BmpFileHeader(const DibInfo& info, std::uint64_t dib_size);

}  // namespace drafthold::dwg
