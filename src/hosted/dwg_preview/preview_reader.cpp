#include "preview_reader.h"

#include "wmf_check.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include <sys/stat.h>
#include <sys/types.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace drafthold::dwg {
namespace {

using Bytes = std::span<const std::uint8_t>;

// The block's start sentinel; its end sentinel is the same bytes inverted.
constexpr std::array<std::uint8_t, 16> kStartSentinel = {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28,
                                                         0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};

constexpr std::uint64_t kVersionBytes = 6;
constexpr std::uint64_t kBlockAddressOffset = 0x0D;
constexpr std::uint64_t kFileHeaderBytes = kBlockAddressOffset + 4;
constexpr std::uint64_t kBlockHeadBytes = 16 + 4 + 1;  // sentinel, overall size, count
constexpr std::uint64_t kDescriptorBytes = 9;

enum EntryCode : std::uint8_t { kCodeHeader = 1, kCodeBmp = 2, kCodeWmf = 3, kCodePng = 6 };

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint64_t kMaxDibHeader = 124;

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::uint64_t kPlaceableBytes = 22;
constexpr std::uint64_t kMetaHeaderBytes = 18;

std::uint16_t Le16(Bytes b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }
std::uint32_t Le32(Bytes b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint32_t Be32(Bytes b, std::size_t at) {
  return (static_cast<std::uint32_t>(b[at]) << 24) | (static_cast<std::uint32_t>(b[at + 1]) << 16) |
         (static_cast<std::uint32_t>(b[at + 2]) << 8) | static_cast<std::uint32_t>(b[at + 3]);
}
std::int16_t LeS16(Bytes b, std::size_t at) { return static_cast<std::int16_t>(Le16(b, at)); }
std::int32_t LeS32(Bytes b, std::size_t at) { return static_cast<std::int32_t>(Le32(b, at)); }

struct Entry {
  std::uint8_t code = 0;
  std::uint64_t start = 0;
  std::uint64_t size = 0;
  DibInfo dib;  // BMP entries only
};

// Only R13 (AC1012) and later carry a preview block. Older and unknown
// strings ("AC1.40", "AC2.10", "MC0.0") are drawings without one.
bool HasPreviewBlock(std::string_view version) {
  if (version.size() != 6 || version.substr(0, 3) != "AC1") return false;
  int number = 0;
  for (char c : version.substr(3)) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  return number >= 12;
}

// The version string is the printable text before the first NUL of the
// first six bytes. A file that does not start like a drawing is refused here
// so that the tool can tell "not a drawing" from "a drawing without picture".
bool ReadVersion(Bytes head, std::string& version) {
  version.clear();
  for (std::uint8_t c : head) {
    if (c == 0) break;
    if (c < 0x20 || c > 0x7E) return false;
    version.push_back(static_cast<char>(c));
  }
  return version.size() >= 5 && (version.starts_with("AC") || version.starts_with("MC"));
}

// Walks an RLE8 or RLE4 stream without drawing it, so that GDI is only given
// streams whose every escape and literal run lies inside the entry.
bool ValidRle(Bytes pixels, bool four_bit, std::int64_t height) {
  std::size_t at = 0;
  std::int64_t row = 0;
  while (at + 2 <= pixels.size()) {
    const std::uint8_t count = pixels[at];
    const std::uint8_t value = pixels[at + 1];
    at += 2;
    if (count != 0) continue;  // an encoded run: GDI clips it to the row
    if (value == 0) {          // end of line
      if (++row > height) return false;
    } else if (value == 1) {  // end of bitmap
      return true;
    } else if (value == 2) {  // delta: two more bytes
      if (pixels.size() - at < 2) return false;
      row += pixels[at + 1];
      if (row > height) return false;
      at += 2;
    } else {  // a literal run, padded to a 16-bit boundary
      std::size_t bytes = four_bit ? (value + 1u) / 2u : value;
      bytes += bytes & 1u;
      if (pixels.size() - at < bytes) return false;
      at += bytes;
    }
  }
  // Streams that stop without an end-of-bitmap escape are drawn up to where
  // they stop; only an escape cut in half is a fault.
  return at == pixels.size();
}

bool IsValidPngColour(std::uint8_t depth, std::uint8_t colour) {
  switch (colour) {
    case 0:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
      return depth == 8 || depth == 16;
    default:
      return false;
  }
}

// Checks the chunk structure of a PNG stream (signature, IHDR first, chunk
// lengths inside the entry, at least one IDAT, IEND last). CRCs and the zlib
// data are left to the decoder, which fails cleanly on them.
bool ParsePng(Bytes png, std::uint32_t& width, std::uint32_t& height) {
  if (png.size() < kPngSignature.size() + 25 ||
      !std::equal(kPngSignature.begin(), kPngSignature.end(), png.begin()))
    return false;
  std::size_t at = kPngSignature.size();
  bool first = true;
  bool saw_data = false;
  while (png.size() - at >= 12) {
    const std::uint64_t length = Be32(png, at);
    const std::uint32_t type = Be32(png, at + 4);
    if (length > png.size() - at - 12) return false;
    const std::size_t data = at + 8;
    if (first) {
      if (type != 0x49484452u /* IHDR */ || length != 13) return false;
      width = Be32(png, data);
      height = Be32(png, data + 4);
      if (!IsValidPngColour(png[data + 8], png[data + 9])) return false;
      first = false;
    } else if (type == 0x49444154u /* IDAT */) {
      saw_data = true;
    } else if (type == 0x49454E44u /* IEND */) {
      return saw_data;
    }
    at = data + static_cast<std::size_t>(length) + 4;
  }
  return false;
}

// Checks the placeable header and sizes the picture from its frame at 96
// dots per inch. The metafile behind it reaches the system's player only when
// CheckMetafile finds every record sound.
bool ParseWmf(Bytes wmf, std::uint32_t& width, std::uint32_t& height) {
  if (wmf.size() < kPlaceableBytes + kMetaHeaderBytes || Le32(wmf, 0) != kPlaceableKey) return false;
  const std::int64_t frame_width = std::int64_t{LeS16(wmf, 10)} - LeS16(wmf, 6);
  const std::int64_t frame_height = std::int64_t{LeS16(wmf, 12)} - LeS16(wmf, 8);
  const std::uint16_t units_per_inch = Le16(wmf, 14);
  if (units_per_inch == 0 ||
      CheckMetafile(wmf.subspan(kPlaceableBytes), static_cast<std::int32_t>(frame_width),
                    static_cast<std::int32_t>(frame_height))
              .fault != WmfFault::kNone)
    return false;
  std::int64_t w = (frame_width < 0 ? -frame_width : frame_width) * 96 / units_per_inch;
  std::int64_t h = (frame_height < 0 ? -frame_height : frame_height) * 96 / units_per_inch;
  if (w <= 0 || h <= 0) return false;
  // A vector picture can be drawn at any size; keep its shape but not a
  // size that no thumbnail needs.
  const std::int64_t longest = std::max(w, h);
  if (longest > kMaxPictureSide) {
    w = std::max<std::int64_t>(1, w * kMaxPictureSide / longest);
    h = std::max<std::int64_t>(1, h * kMaxPictureSide / longest);
  }
  width = static_cast<std::uint32_t>(w);
  height = static_cast<std::uint32_t>(h);
  return true;
}

// Order in which candidates are tried: PNG, then BMP by pixel count, then
// WMF; larger entries first within a kind, since a blank picture is small.
int KindRank(std::uint8_t code) {
  switch (code) {
    case kCodePng:
      return 0;
    case kCodeBmp:
      return 1;
    default:
      return 2;
  }
}

bool Preferred(const Entry& a, const Entry& b) {
  if (KindRank(a.code) != KindRank(b.code)) return KindRank(a.code) < KindRank(b.code);
  if (a.code == kCodeBmp) {
    const std::int64_t pixels_a = std::int64_t{a.dib.width} * std::abs(std::int64_t{a.dib.height});
    const std::int64_t pixels_b = std::int64_t{b.dib.width} * std::abs(std::int64_t{b.dib.height});
    if (pixels_a != pixels_b) return pixels_a > pixels_b;
  }
  return a.size > b.size;
}

// Checks what only the full stream shows, for a picture of entry code
// `code`; on success fills kind and size in `result` and moves `bytes` there. A BMP's header
// is parsed again from the bytes themselves, so that a picture handed back by
// the thumbnail cache passes every check a drawing's own does.
Reason CheckEntry(std::uint8_t code, PictureBytes& bytes, PreviewResult& result) {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PictureKind kind = PictureKind::None;
  switch (code) {
    case kCodePng:
      if (!ParsePng(bytes, width, height)) return Reason::kBadPng;
      if (width == 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide)
        return Reason::kTooLarge;
      kind = PictureKind::Png;
      break;
    case kCodeBmp: {
      DibInfo dib;
      const Bytes head = Bytes(bytes).first(std::min<std::size_t>(bytes.size(), kMaxDibHeader));
      if (!ParseDibHeader(head, bytes.size(), dib)) return Reason::kBadBmp;
      if (dib.compression == kBiRle8 || dib.compression == kBiRle4) {
        const Bytes pixels = Bytes(bytes).subspan(dib.pixel_offset, dib.pixel_bytes);
        if (!ValidRle(pixels, dib.compression == kBiRle4, dib.height)) return Reason::kBadBmp;
      }
      width = static_cast<std::uint32_t>(dib.width);
      height = static_cast<std::uint32_t>(std::abs(std::int64_t{dib.height}));
      kind = PictureKind::Bmp;
      break;
    }
    case kCodeWmf:
      if (!ParseWmf(bytes, width, height)) return Reason::kBadWmf;
      kind = PictureKind::Wmf;
      break;
    default:
      return Reason::kNoImage;
  }
  result.kind = kind;
  result.bytes = std::move(bytes);
  result.width = width;
  result.height = height;
  return Reason::kOk;
}

// Reads the candidate's bytes into `bytes` and checks them; on success they
// are the result's, otherwise they stay the caller's.
Reason TakePicture(BoundedReader& reader, const Entry& entry, PictureBytes& bytes, PreviewResult& result) {
  bytes.resize(static_cast<std::size_t>(entry.size));
  if (!reader.Read(entry.start, bytes))
    return reader.SourceFailed() ? Reason::kReadFailed : Reason::kEntryOutOfRange;
  return CheckEntry(entry.code, bytes, result);
}

// Of two reasons for finding no picture, keeps the one that tells the user
// more: a damaged entry says more than "no image". Reason lists the kinds of
// damage after the plain absences, so the larger value is the better one.
Reason Worse(Reason a, Reason b) { return static_cast<int>(b) > static_cast<int>(a) ? b : a; }

}  // namespace

bool MemorySource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
  const auto from = bytes_.subspan(static_cast<std::size_t>(offset), out.size());
  std::copy(from.begin(), from.end(), out.begin());
  return true;
}

FileSource::~FileSource() { Close(); }

bool FileSource::Open(const std::filesystem::path& path) {
  Close();
#ifdef _WIN32
  // Only a disk file is opened: a device or pipe name could block the open
  // or the first read for good.
  struct _stat64 before {};
  if (_wstat64(path.c_str(), &before) != 0 || (before.st_mode & _S_IFMT) != _S_IFREG) return false;
  file_ = _wfopen(path.c_str(), L"rb");
  if (file_ == nullptr) return false;
  struct _stat64 info {};
  if (_fstat64(_fileno(file_), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
    Close();
    return false;
  }
  // Each read of the parser is small and at its own offset: a buffer would
  // only copy bytes twice.
  std::setvbuf(file_, nullptr, _IONBF, 0);
#else
  // Opening a FIFO waits for a writer, so anything but a regular file is
  // refused before the open; O_NONBLOCK keeps the open from waiting should
  // the name be replaced by a FIFO in between (it changes nothing for a
  // regular file, and the check after the open refuses the FIFO).
  struct stat before {};
  if (stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) return false;
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) return false;
  struct stat info {};
  if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    Close();
    return false;
  }
#endif
  size_ = static_cast<std::uint64_t>(info.st_size);
  return true;
}

void FileSource::Close() {
#ifdef _WIN32
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
#else
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
#endif
  size_ = 0;
}

bool FileSource::IsOpen() const {
#ifdef _WIN32
  return file_ != nullptr;
#else
  return fd_ >= 0;
#endif
}

bool FileSource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
#ifdef _WIN32
  if (file_ == nullptr) return false;
  if (_fseeki64(file_, static_cast<__int64>(offset), SEEK_SET) != 0) return false;
  return std::fread(out.data(), 1, out.size(), file_) == out.size();
#else
  std::size_t done = 0;
  while (done < out.size()) {
    const auto rest = out.subspan(done);
    const ssize_t got = pread(fd_, rest.data(), rest.size(), static_cast<off_t>(offset + done));
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
#endif
}

bool BoundedReader::Read(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (!Contains(offset, out.size())) return false;
  if (out.empty()) return true;
  if (!source_.ReadAt(offset, out)) {
    source_failed_ = true;
    return false;
  }
  return true;
}

std::string_view ReasonText(Reason reason) {
  switch (reason) {
    case Reason::kOk:
      return "picture";
    case Reason::kPreR13:
      return "no preview before R13";
    case Reason::kNoBlock:
      return "no preview block (none saved, or encrypted)";
    case Reason::kNoEntries:
      return "preview block is empty";
    case Reason::kNoImage:
      return "preview block holds no picture";
    case Reason::kBlockOutOfRange:
      return "damaged: preview block lies outside the file";
    case Reason::kEntryOutOfRange:
      return "damaged: picture lies outside the file";
    case Reason::kBadBmp:
      return "damaged: invalid BMP picture";
    case Reason::kBadPng:
      return "damaged: invalid PNG picture";
    case Reason::kBadWmf:
      return "damaged: invalid WMF picture";
    case Reason::kTooLarge:
      return "picture is too large";
    case Reason::kNotDrawing:
      return "not a drawing";
    case Reason::kReadFailed:
      return "read failed";
  }
  return "unknown";
}

bool IsFailure(Reason reason) { return reason == Reason::kNotDrawing || reason == Reason::kReadFailed; }

std::string_view KindName(PictureKind kind) {
  switch (kind) {
    case PictureKind::Bmp:
      return "BMP";
    case PictureKind::Png:
      return "PNG";
    case PictureKind::Wmf:
      return "WMF";
    case PictureKind::None:
      break;
  }
  return "none";
}

bool ParseDibHeader(std::span<const std::uint8_t> header, std::uint64_t entry_size, DibInfo& info) {
  if (header.size() < 40 || entry_size < 40) return false;
  info = {};
  info.header_size = Le32(header, 0);
  info.width = LeS32(header, 4);
  info.height = LeS32(header, 8);
  const std::uint16_t planes = Le16(header, 12);
  info.bit_count = Le16(header, 14);
  info.compression = Le32(header, 16);
  const std::uint32_t size_image = Le32(header, 20);
  const std::uint32_t colours_used = Le32(header, 32);

  const std::uint32_t size = info.header_size;
  if ((size != 40 && size != 52 && size != 56 && size != 108 && size != 124) || size > entry_size)
    return false;
  const std::int64_t rows = std::abs(std::int64_t{info.height});
  if (info.width <= 0 || info.width > static_cast<std::int64_t>(kMaxPictureSide) || rows == 0 ||
      rows > kMaxPictureSide || planes != 1)
    return false;
  const std::uint16_t bits = info.bit_count;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  switch (info.compression) {
    case kBiRgb:
      break;
    case kBiRle8:
      if (bits != 8 || info.height < 0) return false;
      break;
    case kBiRle4:
      if (bits != 4 || info.height < 0) return false;
      break;
    case kBiBitfields:
      if (bits != 16 && bits != 32) return false;
      break;
    default:
      return false;
  }
  // Paletted bitmaps may not name more colours than their pixels can index;
  // deeper ones may carry an optional palette of at most 256 entries. The
  // count is unsigned in the file, so a "negative" one is simply too large.
  const std::uint32_t most = bits <= 8 ? (1u << bits) : 256u;
  if (colours_used > most) return false;
  info.palette_entries = colours_used != 0 ? colours_used : (bits <= 8 ? most : 0u);

  const std::uint64_t masks = (info.compression == kBiBitfields && size == 40) ? 12 : 0;
  const std::uint64_t pixel_offset = std::uint64_t{size} + masks + 4ull * info.palette_entries;
  if (pixel_offset > entry_size) return false;
  const std::uint64_t room = entry_size - pixel_offset;
  std::uint64_t pixel_bytes = 0;
  if (info.compression == kBiRle8 || info.compression == kBiRle4) {
    // biSizeImage is what GDI decodes from; a value larger than the entry
    // would make it read past the bytes we hold.
    pixel_bytes = (size_image != 0 && size_image <= room) ? size_image : room;
    if (pixel_bytes < 2) return false;
  } else {
    const std::uint64_t stride = (std::uint64_t(info.width) * bits + 31) / 32 * 4;
    pixel_bytes = stride * static_cast<std::uint64_t>(rows);
    if (pixel_bytes > room) return false;
  }
  info.pixel_offset = static_cast<std::uint32_t>(pixel_offset);
  info.pixel_bytes = static_cast<std::uint32_t>(pixel_bytes);
  return true;
}

std::vector<std::uint8_t> BmpFileHeader(const DibInfo& info, std::uint64_t dib_size) {
  const std::uint64_t file_size = 14 + dib_size;
  const std::uint32_t bits_offset = 14 + info.pixel_offset;
  std::vector<std::uint8_t> header(14, 0);
  header[0] = 'B';
  header[1] = 'M';
  for (int i = 0; i < 4; ++i) {
    header[2 + i] = static_cast<std::uint8_t>(file_size >> (8 * i));
    header[10 + i] = static_cast<std::uint8_t>(bits_offset >> (8 * i));
  }
  return header;
}

PreviewResult ReadPreview(ByteSource& source, PictureBytes reuse) {
  PreviewResult result;
  BoundedReader reader(source);
  const auto fail = [&](Reason reason) {
    result.reason = reader.SourceFailed() ? Reason::kReadFailed : reason;
    return std::move(result);
  };

  std::array<std::uint8_t, kFileHeaderBytes> head{};
  const std::uint64_t head_bytes = std::min<std::uint64_t>(reader.Size(), head.size());
  if (head_bytes < kVersionBytes) return fail(Reason::kNotDrawing);
  if (!reader.Read(0, std::span(head).first(static_cast<std::size_t>(head_bytes))))
    return fail(Reason::kReadFailed);
  if (!ReadVersion(Bytes(head).first(kVersionBytes), result.version)) return fail(Reason::kNotDrawing);
  if (!HasPreviewBlock(result.version)) return fail(Reason::kPreR13);
  if (head_bytes < kFileHeaderBytes) return fail(Reason::kNotDrawing);

  const std::uint64_t block = Le32(head, kBlockAddressOffset);
  std::array<std::uint8_t, kBlockHeadBytes> block_head{};
  if (!reader.Read(block, block_head)) return fail(Reason::kBlockOutOfRange);
  if (!std::equal(kStartSentinel.begin(), kStartSentinel.end(), block_head.begin()))
    return fail(Reason::kNoBlock);
  const std::uint8_t count = block_head[20];
  if (count == 0) return fail(Reason::kNoEntries);

  // Descriptors that do not fit in the file end the table; the ones before
  // them still count.
  const std::uint64_t table = block + kBlockHeadBytes;
  const std::uint64_t fit = std::min<std::uint64_t>(count, (reader.Size() - table) / kDescriptorBytes);
  if (fit == 0) return fail(Reason::kBlockOutOfRange);
  std::array<std::uint8_t, 255 * kDescriptorBytes> table_bytes{};
  const auto descriptors = std::span(table_bytes).first(static_cast<std::size_t>(fit * kDescriptorBytes));
  if (!reader.Read(table, descriptors)) return fail(Reason::kBlockOutOfRange);

  Reason why = fit < count ? Reason::kBlockOutOfRange : Reason::kNoImage;
  std::vector<Entry> candidates;
  candidates.reserve(static_cast<std::size_t>(fit));
  for (std::size_t i = 0; i < fit; ++i) {
    const Bytes d = Bytes(descriptors).subspan(i * kDescriptorBytes, kDescriptorBytes);
    Entry entry;
    entry.code = d[0];
    entry.start = Le32(d, 1);
    entry.size = Le32(d, 5);
    if (entry.code != kCodeBmp && entry.code != kCodePng && entry.code != kCodeWmf) continue;
    if (entry.size == 0 || !reader.Contains(entry.start, entry.size)) {
      why = Worse(why, Reason::kEntryOutOfRange);
      continue;
    }
    if (entry.size > kMaxPictureBytes) {
      why = Worse(why, Reason::kTooLarge);
      continue;
    }
    if (entry.code == kCodeBmp) {
      // The DIB header is checked before the entry is read or allocated.
      std::array<std::uint8_t, kMaxDibHeader> dib_head{};
      const auto part = std::span(dib_head).first(
          static_cast<std::size_t>(std::min<std::uint64_t>(entry.size, kMaxDibHeader)));
      if (!reader.Read(entry.start, part)) return fail(Reason::kReadFailed);
      if (!ParseDibHeader(part, entry.size, entry.dib)) {
        why = Worse(why, Reason::kBadBmp);
        continue;
      }
    }
    candidates.push_back(entry);
  }

  std::stable_sort(candidates.begin(), candidates.end(), Preferred);
  for (const Entry& entry : candidates) {
    const Reason taken = TakePicture(reader, entry, reuse, result);
    if (taken == Reason::kOk) {
      result.reason = Reason::kOk;
      return result;
    }
    if (taken == Reason::kReadFailed) return fail(Reason::kReadFailed);
    why = Worse(why, taken);
  }
  return fail(why);
}

PreviewResult CheckPicture(PictureKind kind, std::span<const std::uint8_t> bytes) {
  PreviewResult result;
  const std::uint8_t code = kind == PictureKind::Bmp   ? kCodeBmp
                            : kind == PictureKind::Png ? kCodePng
                            : kind == PictureKind::Wmf ? kCodeWmf
                                                       : kCodeHeader;
  if (bytes.empty() || bytes.size() > kMaxPictureBytes) {
    result.reason = bytes.empty() ? Reason::kNoImage : Reason::kTooLarge;
    return result;
  }
  PictureBytes copy(bytes.begin(), bytes.end());
  result.reason = CheckEntry(code, copy, result);
  return result;
}

}  // namespace drafthold::dwg
