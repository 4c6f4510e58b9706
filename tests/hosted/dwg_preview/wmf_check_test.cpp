#include "hosted/dwg_preview/wmf_check.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "hosted/dwg_preview/crafted_wmf.h"
#include "hosted/dwg_preview/preview_reader.h"

namespace drafthold::dwg {
namespace {

using testing::Blob;
using testing::CraftedWmf;

constexpr std::size_t kPlaceableBytes = 22;

// The metafile behind a placeable header, checked with that header's frame.
WmfVerdict Check(std::span<const std::uint8_t> wmf) {
  const auto word = [&wmf](std::size_t at) {
    return static_cast<std::int16_t>(wmf[at] | (wmf[at + 1] << 8));
  };
  return CheckMetafile(wmf.subspan(kPlaceableBytes), word(10) - word(6), word(12) - word(8));
}

class CraftedMetafile : public ::testing::TestWithParam<CraftedWmf> {};

// Each case gives its fault, and a drawing holding it gives no picture (or
// the picture, for the sound ones).
TEST_P(CraftedMetafile, IsPlayedOnlyWhenEveryRecordIsSound) {
  const CraftedWmf& c = GetParam();
  const WmfVerdict verdict = Check(c.wmf);
  EXPECT_EQ(verdict.fault, c.expected) << WmfFaultText(verdict.fault) << " at " << verdict.offset
                                       << ", function 0x" << std::hex << verdict.function;

  const Blob drawing = testing::DrawingWithWmf(c.wmf);
  MemorySource source(drawing);
  const PreviewResult preview = ReadPreview(source);
  if (c.expected == WmfFault::kNone) {
    EXPECT_EQ(preview.reason, Reason::kOk) << ReasonText(preview.reason);
    EXPECT_EQ(preview.kind, PictureKind::Wmf);
  } else {
    EXPECT_EQ(preview.reason, Reason::kBadWmf) << ReasonText(preview.reason);
    EXPECT_EQ(preview.kind, PictureKind::None);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CraftedMetafile, ::testing::ValuesIn(testing::CraftedWmfs()),
                         [](const auto& info) { return info.param.name; });

TEST(CraftedMetafile, TheLyingBitmapsSitInPicturesOf385Bytes) {
  for (const CraftedWmf& c : testing::CraftedWmfs()) {
    if (c.name.find("385") != std::string::npos) {
      EXPECT_EQ(c.wmf.size(), 385u) << c.name;
    }
  }
}

// Cutting a sound metafile anywhere, or making any record claim one word
// more, never leaves a metafile that the check lets through.
TEST(CheckMetafile, RefusesEveryCutAndEveryGrownRecordOfASoundMetafile) {
  const Blob wmf = testing::CraftedWmfs().at(1).wmf;
  const auto metafile = std::span(wmf).subspan(kPlaceableBytes);
  ASSERT_EQ(CheckMetafile(metafile, 66, 40).fault, WmfFault::kNone);
  for (std::size_t size = 0; size < metafile.size(); size += 2) {
    Blob cut(metafile.begin(), metafile.begin() + static_cast<std::ptrdiff_t>(size));
    if (size >= 18) testing::PutLe32(cut, 6, static_cast<std::uint32_t>(size / 2));  // header follows the cut
    EXPECT_NE(CheckMetafile(cut, 66, 40).fault, WmfFault::kNone) << "cut at " << size;
  }
  for (std::size_t at = 18; at < metafile.size();) {
    Blob grown(metafile.begin(), metafile.end());
    const std::uint32_t words = testing::GetLe32(grown, at);
    if (testing::GetLe32(grown, at) == 3 && grown[at + 4] == 0) break;  // the end record
    testing::PutLe32(grown, at, words + 1);
    EXPECT_NE(CheckMetafile(grown, 66, 40).fault, WmfFault::kNone) << "record at " << at;
    at += words * 2;
  }
}

}  // namespace
}  // namespace drafthold::dwg
