// libFuzzer target: any byte string, read as a drawing file and checked as a
// metafile.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "hosted/dwg_preview/preview_reader.h"
#include "hosted/dwg_preview/wmf_check.h"

namespace {

// Aborts when the parser asks for bytes outside the file. The bounded reader
// should make this impossible; the fuzzer is here to prove it.
class StrictSource final : public drafthold::dwg::ByteSource {
 public:
  explicit StrictSource(std::span<const std::uint8_t> bytes) : memory_(bytes), size_(bytes.size()) {}
  std::uint64_t Size() const override { return size_; }
  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (offset > size_ || out.size() > size_ - offset) std::abort();
    return memory_.ReadAt(offset, out);
  }

 private:
  drafthold::dwg::MemorySource memory_;
  std::uint64_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The metafile check sees the input as a bare metafile too: the drawings
  // reach it only behind a valid block and placeable header.
  drafthold::dwg::CheckMetafile(std::span<const std::uint8_t>(data, size), 1000, 1000);
  StrictSource source(std::span<const std::uint8_t>(data, size));
  const drafthold::dwg::PreviewResult preview = drafthold::dwg::ReadPreview(source);
  using drafthold::dwg::PictureKind;
  if (preview.kind == PictureKind::None) {
    if (!preview.bytes.empty()) std::abort();
    return 0;
  }
  // A picture is a slice of the file and has a size a thumbnail can use.
  if (preview.bytes.size() > size || preview.width == 0 || preview.height == 0 ||
      preview.width > drafthold::dwg::kMaxPictureSide || preview.height > drafthold::dwg::kMaxPictureSide)
    std::abort();
  if (preview.kind == PictureKind::Bmp) {
    drafthold::dwg::DibInfo info;
    if (!drafthold::dwg::ParseDibHeader(preview.bytes, preview.bytes.size(), info) ||
        std::uint64_t{info.pixel_offset} + info.pixel_bytes > preview.bytes.size())
      std::abort();
  }
  return 0;
}
