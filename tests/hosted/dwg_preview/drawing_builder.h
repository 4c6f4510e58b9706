// Builds small synthetic drawings and pictures for the preview tests: the
// cases that no real sample covers (R13 variants, RLE8, 32 bpp, WMF, several
// pictures in one block) and the damaged blocks the reader must survive.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace drafthold::dwg::testing {

using Blob = std::vector<std::uint8_t>;

inline constexpr std::array<std::uint8_t, 16> kStartSentinel = {
    0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28, 0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};

inline void PutLe16(Blob& b, std::size_t at, std::uint32_t v) {
  b.at(at) = static_cast<std::uint8_t>(v);
  b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}
inline void PutLe32(Blob& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::uint32_t GetLe32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
inline void Append16(Blob& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void Append32(Blob& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline Blob ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Blob(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::filesystem::path& path, const Blob& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One entry of a preview block: its code and its data.
struct Entry {
  std::uint8_t code;
  Blob data;
};

// A drawing of `version` whose file header points at a preview block holding
// `entries` (descriptors first, data after them, then the end sentinel).
inline Blob MakeDrawing(const std::string& version, const std::vector<Entry>& entries) {
  constexpr std::uint32_t kBlock = 0x80;
  Blob file(kBlock, 0);
  std::copy(version.begin(), version.end(), file.begin());
  PutLe32(file, 0x0D, kBlock);
  file.insert(file.end(), kStartSentinel.begin(), kStartSentinel.end());
  std::uint32_t overall = 1 + 9 * static_cast<std::uint32_t>(entries.size());
  for (const Entry& e : entries) overall += static_cast<std::uint32_t>(e.data.size());
  Append32(file, overall);
  file.push_back(static_cast<std::uint8_t>(entries.size()));
  std::uint32_t start = kBlock + 21 + 9 * static_cast<std::uint32_t>(entries.size());
  for (const Entry& e : entries) {
    file.push_back(e.code);
    Append32(file, start);
    Append32(file, static_cast<std::uint32_t>(e.data.size()));
    start += static_cast<std::uint32_t>(e.data.size());
  }
  for (const Entry& e : entries) file.insert(file.end(), e.data.begin(), e.data.end());
  for (std::uint8_t b : kStartSentinel) file.push_back(static_cast<std::uint8_t>(~b));
  return file;
}

// The 80-byte all-zero "header" entry that real blocks start with.
inline Entry TitleEntry() { return {1, Blob(80, 0)}; }

// The 40-byte BITMAPINFOHEADER of a bottom-up BI_RGB DIB.
inline Blob DibHeader(std::int32_t width, std::int32_t height, std::uint16_t bits,
                      std::uint32_t colours_used = 0) {
  Blob dib;
  Append32(dib, 40);
  Append32(dib, static_cast<std::uint32_t>(width));
  Append32(dib, static_cast<std::uint32_t>(height));
  Append16(dib, 1);
  Append16(dib, bits);
  Append32(dib, 0);  // BI_RGB
  Append32(dib, 0);  // biSizeImage may be 0 for BI_RGB
  Append32(dib, 2835);
  Append32(dib, 2835);
  Append32(dib, colours_used);
  Append32(dib, 0);
  return dib;
}

// A bottom-up BI_RGB DIB. Pixel (x, y) (y counted from the top) gets
// `index(x, y)` for paletted depths, or the colour 0xRRGGBB `colour(x, y)`.
template <typename PixelFn>
Blob MakeDib(std::int32_t width, std::int32_t height, std::uint16_t bits, PixelFn pixel,
             std::uint32_t colours_used = 0) {
  Blob dib = DibHeader(width, height, bits, colours_used);
  const std::uint32_t palette = bits <= 8 ? (colours_used ? colours_used : 1u << bits) : 0;
  for (std::uint32_t i = 0; i < palette; ++i) {
    // A grey ramp, except index 1 which is pure red: easy to recognise.
    const std::uint8_t g = static_cast<std::uint8_t>(i * 255 / (palette > 1 ? palette - 1 : 1));
    if (i == 1) {
      Append32(dib, 0x00FF0000);
    } else {
      dib.insert(dib.end(), {g, g, g, 0});
    }
  }
  const std::size_t stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
  for (std::int32_t row = height - 1; row >= 0; --row) {
    Blob line(stride, 0);
    for (std::int32_t x = 0; x < width; ++x) {
      const std::uint32_t v = pixel(x, row);
      if (bits == 8) {
        line[x] = static_cast<std::uint8_t>(v);
      } else if (bits == 24 || bits == 32) {
        const std::size_t at = static_cast<std::size_t>(x) * (bits / 8);
        line[at] = static_cast<std::uint8_t>(v);
        line[at + 1] = static_cast<std::uint8_t>(v >> 8);
        line[at + 2] = static_cast<std::uint8_t>(v >> 16);
        if (bits == 32) line[at + 3] = 0;  // unused, as in real samples
      }
    }
    dib.insert(dib.end(), line.begin(), line.end());
  }
  return dib;
}

// Re-encodes an uncompressed 8-bpp DIB as BI_RLE8 (runs of equal pixels,
// end of line after each row, end of bitmap at the end).
inline Blob ToRle8(const Blob& dib) {
  const std::int32_t width = static_cast<std::int32_t>(GetLe32(dib, 4));
  const std::int32_t height = static_cast<std::int32_t>(GetLe32(dib, 8));
  const std::uint32_t colours = GetLe32(dib, 32) ? GetLe32(dib, 32) : 256;
  const std::size_t pixels_at = 40 + 4 * colours;
  const std::size_t stride = (static_cast<std::size_t>(width) + 3) / 4 * 4;
  Blob rle(dib.begin(), dib.begin() + static_cast<std::ptrdiff_t>(pixels_at));
  for (std::int32_t row = 0; row < height; ++row) {
    const std::size_t line = pixels_at + static_cast<std::size_t>(row) * stride;
    std::int32_t x = 0;
    while (x < width) {
      std::int32_t run = 1;
      while (x + run < width && run < 255 && dib[line + x + run] == dib[line + x]) ++run;
      rle.push_back(static_cast<std::uint8_t>(run));
      rle.push_back(dib[line + x]);
      x += run;
    }
    rle.insert(rle.end(), {0, 0});
  }
  rle.insert(rle.end(), {0, 1});
  PutLe32(rle, 16, 1);  // BI_RLE8
  PutLe32(rle, 20, static_cast<std::uint32_t>(rle.size() - pixels_at));
  return rle;
}

// One metafile record: its function and its parameter words.
struct WmfRecord {
  std::uint16_t function;
  std::vector<std::uint16_t> params;
};

// A placeable metafile of `width` × `height` logical units at 96 units per
// inch holding `records` and an end record. The header declares `objects`
// object slots and the largest record's size, unless `max_record` says
// otherwise.
inline Blob MakeWmfOf(std::int16_t width, std::int16_t height, const std::vector<WmfRecord>& records,
                      std::uint16_t objects, std::uint32_t max_record = 0) {
  Blob body;
  std::uint32_t largest = 3;
  for (const WmfRecord& r : records) {
    const std::uint32_t words = 3 + static_cast<std::uint32_t>(r.params.size());
    largest = std::max(largest, words);
    Append32(body, words);
    Append16(body, r.function);
    for (std::uint16_t p : r.params) Append16(body, p);
  }
  Append32(body, 3);  // EOF
  Append16(body, 0);

  const auto w = static_cast<std::uint16_t>(width);
  const auto h = static_cast<std::uint16_t>(height);
  Blob wmf;
  Append32(wmf, 0x9AC6CDD7);
  Append16(wmf, 0);
  Append16(wmf, 0);
  Append16(wmf, 0);
  Append16(wmf, w);
  Append16(wmf, h);
  Append16(wmf, 96);
  Append32(wmf, 0);
  std::uint16_t checksum = 0;
  for (std::size_t i = 0; i < 20; i += 2) checksum ^= static_cast<std::uint16_t>(wmf[i] | (wmf[i + 1] << 8));
  Append16(wmf, checksum);
  const std::uint32_t words = 9 + static_cast<std::uint32_t>(body.size() / 2);
  Append16(wmf, 1);       // in memory
  Append16(wmf, 9);       // header words
  Append16(wmf, 0x0300);  // version
  Append32(wmf, words);
  Append16(wmf, objects);
  Append32(wmf, max_record != 0 ? max_record : largest);
  Append16(wmf, 0);
  wmf.insert(wmf.end(), body.begin(), body.end());
  return wmf;
}

// A placeable metafile of `width` × `height` logical units at 96 units per
// inch that fills its frame with one solid colour (COLORREF 0x00BBGGRR).
inline Blob MakeWmf(std::int16_t width, std::int16_t height, std::uint32_t colour) {
  const auto w = static_cast<std::uint16_t>(width);
  const auto h = static_cast<std::uint16_t>(height);
  return MakeWmfOf(
      width, height,
      {{0x020B, {0, 0}},  // SETWINDOWORG
       {0x020C, {h, w}},  // SETWINDOWEXT
       {0x02FC,
        {0, static_cast<std::uint16_t>(colour & 0xFFFF),  // CREATEBRUSHINDIRECT
         static_cast<std::uint16_t>(colour >> 16), 0}},
       {0x012D, {0}},  // SELECTOBJECT
       {0x041B, {static_cast<std::uint16_t>(h + 1), static_cast<std::uint16_t>(w + 1), 0, 0}}},  // RECTANGLE
      1);
}

}  // namespace drafthold::dwg::testing
