// dwgpreview: shows, extracts and times the preview pictures stored in DWG
// drawings.
//
//   dwgpreview FILE...                 one line per file
//   dwgpreview --extract DIR FILE...   also writes each picture into DIR
//   dwgpreview --bench DIR             reads every file below DIR, prints speed
//
// The exit status is 1 when any file could not be read as a drawing, 2 for a
// usage error, 0 otherwise.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include "hosted/dwg_preview/preview_reader.h"

namespace fs = std::filesystem;
using drafthold::dwg::ByteSource;
using drafthold::dwg::FileSource;
using drafthold::dwg::PictureKind;
using drafthold::dwg::PreviewResult;
using drafthold::dwg::Reason;

namespace {

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

void PrintUsage() {
  std::fputs(
      "usage: dwgpreview [--extract DIR] FILE...\n"
      "       dwgpreview --bench DIR\n",
      stderr);
}

// Counts the bytes that the parser asks for, for --bench.
class CountingSource final : public ByteSource {
 public:
  explicit CountingSource(ByteSource& inner) : inner_(inner) {}
  std::uint64_t Size() const override { return inner_.Size(); }
  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    bytes_ += out.size();
    return inner_.ReadAt(offset, out);
  }
  std::uint64_t bytes() const { return bytes_; }

 private:
  ByteSource& inner_;
  std::uint64_t bytes_ = 0;
};

// The longest file name the file systems we write to take: 255 bytes on
// most POSIX ones, 255 UTF-16 units on NTFS.
constexpr std::size_t kMaxNameLength = 255;

// The drawing's full name with `extension` added (plan.dwg.png), so that
// plan.dwg and plan.bak do not overwrite each other's picture. A name that
// would pass the limit keeps as much of the drawing's name as fits, then a
// hash of the whole name, so that long names sharing a beginning stay apart.
fs::path PictureName(const fs::path& drawing, const char* extension) {
  using Units = fs::path::string_type;
  const Units name = drawing.filename().native();
  Units suffix;
  for (const char* c = extension; *c != '\0'; ++c) suffix.push_back(static_cast<Units::value_type>(*c));
  if (name.size() + suffix.size() <= kMaxNameLength) return fs::path(name + suffix);

  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a over the name's units
  for (const auto unit : name) {
    hash ^= static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<Units::value_type>>(unit));
    hash *= 1099511628211ull;
  }
  char tag[20];
  std::snprintf(tag, sizeof tag, "~%016llx", static_cast<unsigned long long>(hash));
  Units tail;
  for (const char* c = tag; *c != '\0'; ++c) tail.push_back(static_cast<Units::value_type>(*c));
  tail += suffix;
  std::size_t keep = kMaxNameLength - tail.size();
  // Cut between characters: not inside a UTF-8 sequence or a surrogate pair.
  const auto continues = [](auto unit) {
    const auto u = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<decltype(unit)>>(unit));
    return sizeof(unit) == 1 ? (u & 0xC0) == 0x80 : (u >= 0xDC00 && u <= 0xDFFF);
  };
  while (keep > 0 && continues(name[keep])) --keep;
  return fs::path(name.substr(0, keep) + tail);
}

bool WritePicture(const fs::path& dir, const fs::path& drawing, const PreviewResult& preview) {
  std::vector<std::uint8_t> file_header;
  const char* extension = ".wmf";
  if (preview.kind == PictureKind::Bmp) {
    drafthold::dwg::DibInfo info;
    if (!drafthold::dwg::ParseDibHeader(preview.bytes, preview.bytes.size(), info)) return false;
    file_header = drafthold::dwg::BmpFileHeader(info, preview.bytes.size());
    extension = ".bmp";
  } else if (preview.kind == PictureKind::Png) {
    extension = ".png";
  }
  const fs::path target = dir / PictureName(drawing, extension);
  std::ofstream out(target, std::ios::binary);
  out.write(reinterpret_cast<const char*>(file_header.data()),
            static_cast<std::streamsize>(file_header.size()));
  out.write(reinterpret_cast<const char*>(preview.bytes.data()),
            static_cast<std::streamsize>(preview.bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "dwgpreview: %s: cannot write\n", Utf8(target).c_str());
    return false;
  }
  return true;
}

// Prints one line for `path`; returns false when the file is not a readable
// drawing or its picture could not be written.
bool Show(const fs::path& path, const fs::path* extract_dir) {
  FileSource file;
  if (!file.Open(path)) {
    std::fprintf(stderr, "dwgpreview: %s: cannot open\n", Utf8(path).c_str());
    return false;
  }
  const PreviewResult preview = drafthold::dwg::ReadPreview(file);
  if (drafthold::dwg::IsFailure(preview.reason)) {
    std::fprintf(stderr, "dwgpreview: %s: %s\n", Utf8(path).c_str(),
                 std::string(drafthold::dwg::ReasonText(preview.reason)).c_str());
    return false;
  }
  const std::string kind(drafthold::dwg::KindName(preview.kind));
  if (preview.kind == PictureKind::None) {
    std::printf("%s\t%s\t%s\t%s\n", Utf8(path).c_str(), preview.version.c_str(), kind.c_str(),
                std::string(drafthold::dwg::ReasonText(preview.reason)).c_str());
    return true;
  }
  std::printf("%s\t%s\t%s\t%ux%u\t%zu bytes\n", Utf8(path).c_str(), preview.version.c_str(), kind.c_str(),
              preview.width, preview.height, preview.bytes.size());
  return extract_dir == nullptr || WritePicture(*extract_dir, path, preview);
}

int Bench(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error)) files.push_back(it->path());
  }
  if (error) {
    std::fprintf(stderr, "dwgpreview: %s: %s\n", Utf8(dir).c_str(), error.message().c_str());
    return 1;
  }
  std::uint64_t bytes = 0;
  std::size_t pictures = 0;
  std::size_t failed = 0;
  const auto start = std::chrono::steady_clock::now();
  for (const fs::path& path : files) {
    FileSource file;
    if (!file.Open(path)) {
      ++failed;
      continue;
    }
    CountingSource counted(file);
    const PreviewResult preview = drafthold::dwg::ReadPreview(counted);
    bytes += counted.bytes();
    pictures += preview.kind != PictureKind::None ? 1 : 0;
    failed += drafthold::dwg::IsFailure(preview.reason) ? 1 : 0;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double megabytes = static_cast<double>(bytes) / 1e6;
  std::printf(
      "%zu files (%zu with a picture, %zu unreadable) in %.3f s: %.0f files/s, "
      "%.1f MB read (%.1f MB/s)\n",
      files.size(), pictures, failed, seconds,
      seconds > 0 ? static_cast<double>(files.size()) / seconds : 0.0, megabytes,
      seconds > 0 ? megabytes / seconds : 0.0);
  return 0;
}

int Run(const std::vector<fs::path>& args) {
  if (args.empty()) {
    PrintUsage();
    return 2;
  }
  if (args[0] == "--bench") {
    if (args.size() != 2) {
      PrintUsage();
      return 2;
    }
    return Bench(args[1]);
  }
  std::size_t first = 0;
  const fs::path* extract_dir = nullptr;
  if (args[0] == "--extract") {
    if (args.size() < 3) {
      PrintUsage();
      return 2;
    }
    extract_dir = &args[1];
    std::error_code error;
    fs::create_directories(*extract_dir, error);
    if (error) {
      std::fprintf(stderr, "dwgpreview: %s: %s\n", Utf8(*extract_dir).c_str(), error.message().c_str());
      return 1;
    }
    first = 2;
  }
  bool all_read = true;
  for (std::size_t i = first; i < args.size(); ++i) all_read = Show(args[i], extract_dir) && all_read;
  return all_read ? 0 : 1;
}

}  // namespace

#ifdef _WIN32
// Wide arguments, so that drawings whose names fall outside the ANSI code page
// can be named on the command line.
int wmain(int argc, wchar_t** argv) {
  std::vector<fs::path> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return Run(args);
}
#else
int main(int argc, char** argv) {
  std::vector<fs::path> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return Run(args);
}
#endif
