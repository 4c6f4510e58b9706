// The large preview's picture: the cache's copy of a drawing's preview while
// the cache holds the drawing as listed, else the drawing's own.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drawing_reading/drawing_reader.h"
#include "support/test_support.h"

namespace drafthold::test {
namespace {

// The program's source, counting the drawings it reads.
class CountingPictures final : public DrawingPictureSource {
 public:
  // Only PreviewOf, a read of the drawing file itself, is counted; previews from a stored copy
  // pass through uncounted.
  int fileReads = 0;
  std::optional<DrawingPicture> PreviewOf(const std::wstring& path) override {
    ++fileReads;
    return real_->PreviewOf(path);
  }
  std::optional<DrawingPicture> PreviewOfStored(const std::wstring& path,
                                                const CachedDrawing& stored) override {
    return real_->PreviewOfStored(path, stored);
  }

 private:
  // Every call goes to the program's own source, so only the counting differs.
  std::shared_ptr<DrawingPictureSource> real_ = MakeDrawingPictureSource();
};

// A picture's pixels as its DIB section holds them.
std::vector<std::uint8_t> PixelsOf(const DrawingPicture& picture) {
  // GdiFlush makes any batched GDI drawing reach the DIB bits before they are copied.
  GdiFlush();
  DIBSECTION dib = {};
  if (GetObjectW(picture.bitmap, sizeof dib, &dib) != sizeof dib || dib.dsBm.bmBits == nullptr) return {};
  const auto* bits = static_cast<const std::uint8_t*>(dib.dsBm.bmBits);
  // bmWidthBytes includes each row's padding, so the copy spans the whole buffer, height times
  // padded stride.
  return {bits, bits + static_cast<std::size_t>(dib.dsBm.bmWidthBytes) * dib.dsBm.bmHeight};
}

TEST(LargePictureTest, TheCachesCopyWhileItHoldsTheDrawingAsListedElseTheFile) {
  enum class Kept { kNothing, kAsTheScanReadIt, kBytesThatFailTheChecks };
  struct Case {
    const char* what;
    bool cache;
    Kept kept;
    bool fileSpoiledSince;  // its bytes replaced by others that hold no picture
    bool listedAsKept;      // false: listed at another write time than the one kept
    bool picture;           // the drawing's own picture comes
    int fileReads;
  };
  // Only a copy kept under the asked key that passes the checks spares the file read. When the
  // listing's write time differs, the kept copy is skipped and the file is read; since that file
  // was spoiled, no picture comes.
  const Case cases[] = {
      {"the cache's copy, the file unreadable since", true, Kept::kAsTheScanReadIt, true, true, true, 0},
      {"nothing kept", true, Kept::kNothing, false, true, true, 1},
      {"no cache", false, Kept::kNothing, false, true, true, 1},
      {"a copy of the drawing as it was", true, Kept::kAsTheScanReadIt, true, false, false, 1},
      {"a copy that fails the checks", true, Kept::kBytesThatFailTheChecks, false, true, true, 1},
  };
  const std::shared_ptr<DrawingPictureSource> program = MakeDrawingPictureSource();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir folder, cacheFolder;
    const std::wstring path = folder.CopyTestData(L"dwg/r2018_geoloc.dwg", L"plan.dwg");
    // The write time is a fixed value rather than the file's own, so the key only has to agree
    // with itself; asking with that value plus one later makes the listing differ from what was
    // kept.
    const FileKey listed{path, std::filesystem::file_size(std::filesystem::path(path)),
                         133000000000000000ull};
    const std::optional<DrawingPicture> own = program->PreviewOf(path);
    ASSERT_TRUE(own);

    std::unique_ptr<ThumbnailCache> cache;
    if (c.cache) cache = ThumbnailCache::Open(std::filesystem::path(cacheFolder.path()));
    if (c.kept == Kept::kAsTheScanReadIt) {
      art::ThumbnailCanvas canvas;
      // Reading the drawing with the cache open stores the copy the scan took, keyed by listed.
      ASSERT_TRUE(ReadDrawing(listed, *program, cache.get(), canvas, nullptr).painted);
    } else if (c.kept == Kept::kBytesThatFailTheChecks) {
      // Four thousand repeated bytes stored as a PNG preview fail the checks, so the file must be
      // read instead.
      cache->Store(listed, CachedDrawing{32, PreviewType::kPng, std::vector<std::uint8_t>(4000, 0x89)});
    }
    // The size stays as listed, so only the content changes, and the drawing's own preview can no
    // longer be read from the file.
    if (c.fileSpoiledSince)
      folder.WriteFile(L"plan.dwg", std::string(static_cast<std::size_t>(listed.size), 'x'));

    CountingPictures pictures;
    const FileKey asked = c.listedAsKept ? listed : FileKey{path, listed.size, listed.lastWrite + 1};
    // Whichever source answers, the picture must equal the drawing's own in size and in every
    // pixel.
    const std::optional<DrawingPicture> picture = LargePictureOf(asked, pictures, cache.get());
    EXPECT_EQ(pictures.fileReads, c.fileReads);
    ASSERT_EQ(picture.has_value(), c.picture);
    if (picture) {
      EXPECT_EQ(picture->size.cx, own->size.cx);
      EXPECT_EQ(picture->size.cy, own->size.cy);
      EXPECT_EQ(PixelsOf(*picture), PixelsOf(*own));
    }
  }
}

}  // namespace
}  // namespace drafthold::test
