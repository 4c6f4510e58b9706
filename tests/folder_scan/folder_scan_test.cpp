// A pass over a folder seen from its sink alone, with no window: what the
// sink is given and in which order, which drawings are spared a read because
// the sink holds them, and where a restart or the window's end stop it.
#include "folder_scan/folder_scan.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "shell_support/win_helpers.h"
#include "support/test_support.h"

namespace drafthold::test {
namespace {

// The program's picture source, counting the drawings it reads from their
// files.
class CountingPictures final : public DrawingPictureSource {
 public:
  std::optional<DrawingPicture> PreviewOf(const std::wstring& path) override {
    return real_->PreviewOf(path);
  }
  void ReadStored(const std::wstring& path, DiskFile& file, CachedDrawing& into, Decoder* decoder) override {
    {
      std::lock_guard lock(mutex_);
      read_.insert(std::wstring(FileNameOf(path)));
    }
    real_->ReadStored(path, file, into, decoder);
  }
  bool PaintStored(const std::wstring& path, const CachedDrawing& stored, art::ThumbnailCanvas& canvas,
                   Decoder* decoder) override {
    return real_->PaintStored(path, stored, canvas, decoder);
  }
  std::unique_ptr<Decoder> MakeDecoder() override { return real_->MakeDecoder(); }
  std::set<std::wstring> Read() {
    std::lock_guard lock(mutex_);
    return read_;
  }

 private:
  const std::shared_ptr<DrawingPictureSource> real_ = MakeDrawingPictureSource();
  std::mutex mutex_;
  std::set<std::wstring> read_;
};

// Writes down what it is given, one line each; holds the drawings named in
// `held`.
class RecordingSink final : public ScanSink {
 public:
  std::vector<std::wstring> events;
  std::set<std::wstring> held;
  // Answers each Check after the first `checksBeforeEnd` with `end`.
  int checksBeforeEnd = -1;
  ScanEnd end = ScanEnd::kGoOn;
  int checks = 0, progressShown = 0, mostShown = 0;

  ScanEnd Check() override {
    ++checks;
    return checksBeforeEnd >= 0 && checks > checksBeforeEnd ? end : ScanEnd::kGoOn;
  }
  void Begin(const ScanRequest&) override { events.push_back(L"begin"); }
  void Listed(const std::vector<FolderFile>& files) override {
    std::wstring line = L"listed";
    for (const FolderFile& file : files) line += L" " + file.name;
    events.push_back(line);
  }
  bool Holds(const FileKey& drawing) const override { return held.count(Name(drawing)) != 0; }
  bool Reuse(size_t, const FileKey& drawing) override { return Holds(drawing); }
  void Picture(size_t, const FileKey& drawing, int version, HBITMAP picture) override {
    events.push_back(L"picture " + Name(drawing) + L" " + std::to_wstring(version) +
                     (picture != nullptr ? L" painted" : L" none"));
  }
  void Add(size_t n, const FolderFile& file, std::optional<DrawingLock> lock) override {
    events.push_back(L"add " + std::to_wstring(n) + L" " + file.name + (lock ? L" locked" : L""));
  }
  bool Offer() override { return false; }
  void Finish(size_t found) override { events.push_back(L"finish " + std::to_wstring(found)); }
  void ShowProgress(bool shown) override {
    progressShown += shown ? 1 : -1;
    mostShown = std::max(mostShown, progressShown);
  }
  void MoveProgress(double, bool) override {}

 private:
  static std::wstring Name(const FileKey& drawing) { return std::wstring(FileNameOf(drawing.path)); }
};

class FolderScanTest : public ::testing::TestWithParam<int> {
 protected:
  // A folder of two drawings, a backup, a text file and a's lock file.
  void SetUp() override {
    dir_.CopyTestData(L"dwg/r2004_sample_AC1018.dwg", L"a.dwg");
    dir_.CopyTestData(L"dwg/r2010_sample_AC1024.dwg", L"b.dwg");
    dir_.CopyTestData(L"dwg/r2010_sample_AC1024.dwg", L"c.bak");
    dir_.WriteFile(L"notes.txt", "not a drawing");
    dir_.WriteFile(L"a.dwl", "");
    if (GetParam() > 0) readers_ = std::make_unique<ReaderPool>(pictures_, nullptr, GetParam());
  }
  ScanEnd Run(RecordingSink& sink, std::array<bool, 3> ticked = {true, false, false}) {
    ScanRequest request;
    request.folder = dir_.path() + L"\\";
    request.ticked = ticked;
    // Held open: the lock shows whatever its file says.
    request.lockProbe = [](const std::wstring&) { return DWORD{ERROR_SHARING_VIOLATION}; };
    FolderScan scan(std::move(request), sink, readers_.get(), *pictures_, nullptr);
    return scan.Run();
  }

  TempDir dir_;
  std::shared_ptr<CountingPictures> pictures_ = std::make_shared<CountingPictures>();
  std::unique_ptr<ReaderPool> readers_;
};

// Without reader threads, and with two.
INSTANTIATE_TEST_SUITE_P(Readers, FolderScanTest, ::testing::Values(0, 2));

TEST_P(FolderScanTest, TheSinkGetsTheTickedDrawingsInOrderAndNoDrawingItHoldsIsRead) {
  RecordingSink sink;
  sink.held = {L"b.dwg"};
  EXPECT_EQ(Run(sink), ScanEnd::kDone);
  const std::vector<std::wstring> expected = {
      L"begin",   L"listed a.dwg b.dwg", L"picture a.dwg 18 painted", L"add 0 a.dwg locked", L"add 1 b.dwg",
      L"finish 2"};
  EXPECT_EQ(sink.events, expected);
  EXPECT_EQ(pictures_->Read(), std::set<std::wstring>{L"a.dwg"});
  EXPECT_EQ(sink.mostShown, 1);
  EXPECT_EQ(sink.progressShown, 0);

  // The backup ticked too, held by nobody: it is read in its place.
  RecordingSink all;
  EXPECT_EQ(Run(all, {true, true, false}), ScanEnd::kDone);
  EXPECT_EQ(all.events[1], L"listed a.dwg b.dwg c.bak");
  EXPECT_EQ(all.events.back(), L"finish 3");
  EXPECT_EQ(pictures_->Read(), (std::set<std::wstring>{L"a.dwg", L"b.dwg", L"c.bak"}));
}

TEST_P(FolderScanTest, ARestartOrTheWindowsEndLeavesThePassWhereItIs) {
  for (const ScanEnd end : {ScanEnd::kRestart, ScanEnd::kStopped}) {
    // Each pass checks before it lists, after the listing, and before each
    // drawing: the sink's answer comes at every one of those points.
    for (int checks = 0; checks < 4; ++checks) {
      RecordingSink sink;
      sink.checksBeforeEnd = checks;
      sink.end = end;
      EXPECT_EQ(Run(sink), end) << checks;
      ASSERT_FALSE(sink.events.empty());
      EXPECT_EQ(sink.events.front(), L"begin");
      EXPECT_NE(sink.events.back().rfind(L"finish", 0), 0u) << checks;
      EXPECT_EQ(sink.progressShown, 0) << checks;
    }
  }
}

TEST_P(FolderScanTest, AFolderThatCannotBeListedFinishesEmpty) {
  RecordingSink sink;
  ScanRequest request;
  request.folder = dir_.path() + L"\\gone\\";
  FolderScan scan(std::move(request), sink, readers_.get(), *pictures_, nullptr);
  EXPECT_EQ(scan.Run(), ScanEnd::kDone);
  EXPECT_EQ(sink.events, (std::vector<std::wstring>{L"begin", L"listed", L"finish 0"}));
  EXPECT_EQ(sink.mostShown, 0);
}

}  // namespace
}  // namespace drafthold::test
