// Preview reader benchmark.
//
// Copies the test drawings into a temporary folder until it holds at least
// 1,000 files, then times, in the same run:
//   ReadPreview  - open each file, find and read its preview, close it;
//   BareRead     - open each file, read the very same byte ranges with pread,
//                  close it (no parsing at all);
// and prints their ratio, which is the parser's own overhead, from the
// medians of both and from alternating pairs of passes. Before that it
// shows that peak memory does not depend on the drawing's size: it reads the
// preview of a drawing, then of a 2 GB (sparse) copy of it, and prints the
// peak resident size after each.
//
//   dwg_preview_bench DATA_DIR [google benchmark flags]
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "hosted/dwg_preview/preview_reader.h"

namespace fs = std::filesystem;
using namespace drafthold::dwg;

namespace {

constexpr int kCopiesPerDrawing = 91;  // 11 drawings -> 1,001 files

struct Drawing {
  std::string path;
  std::vector<std::pair<std::uint64_t, std::size_t>> reads;  // what the parser reads
};

std::vector<Drawing> g_drawings;
std::uint64_t g_bytes_per_pass = 0;

class RecordingSource final : public ByteSource {
 public:
  RecordingSource(ByteSource& inner, Drawing& drawing) : inner_(inner), drawing_(drawing) {}
  std::uint64_t Size() const override { return inner_.Size(); }
  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    drawing_.reads.emplace_back(offset, out.size());
    return inner_.ReadAt(offset, out);
  }

 private:
  ByteSource& inner_;
  Drawing& drawing_;
};

long PeakResidentKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void ReadOnce(const fs::path& path) {
  FileSource file;
  if (file.Open(path)) benchmark::DoNotOptimize(ReadPreview(file));
}

// Peak memory for the drawing with the largest picture, then for a copy of
// it grown to 2 GB: the same, because only header, block and picture are read.
void ShowPeakMemory(const fs::path& data, const fs::path& temp) {
  const fs::path source = data / "r2000_807_1.dwg";
  const fs::path huge = temp / "huge_sparse.dwg";
  fs::copy_file(source, huge, fs::copy_options::overwrite_existing);
  fs::resize_file(huge, 2ull << 30);
  for (int i = 0; i < 100; ++i) ReadOnce(source);
  const long small_kb = PeakResidentKb();
  for (int i = 0; i < 100; ++i) ReadOnce(huge);
  const long huge_kb = PeakResidentKb();
  std::printf("peak resident memory: %ld KB after a %llu-byte drawing, %ld KB after a %llu-byte one\n",
              small_kb, static_cast<unsigned long long>(fs::file_size(source)), huge_kb,
              static_cast<unsigned long long>(fs::file_size(huge)));
  fs::remove(huge);
}

void MakeFolder(const fs::path& data, const fs::path& temp) {
  std::vector<fs::path> originals;
  for (const auto& entry : fs::directory_iterator(data)) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".dwg" || ext == ".DWG") originals.push_back(entry.path());
  }
  for (int copy = 0; copy < kCopiesPerDrawing; ++copy) {
    for (const fs::path& original : originals) {
      const fs::path target = temp / (std::to_string(copy) + "_" + original.filename().string());
      fs::copy_file(original, target, fs::copy_options::overwrite_existing);
      Drawing drawing{target.string(), {}};
      FileSource file;
      if (!file.Open(target)) continue;
      RecordingSource recorder(file, drawing);
      ReadPreview(recorder);
      for (const auto& read : drawing.reads) g_bytes_per_pass += read.second;
      g_drawings.push_back(std::move(drawing));
    }
  }
}

bool PreviewPass() {
  bool all_opened = true;
  for (const Drawing& drawing : g_drawings) {
    FileSource file;
    all_opened = file.Open(drawing.path) && all_opened;
    benchmark::DoNotOptimize(ReadPreview(file));
  }
  return all_opened;
}

bool BarePass(std::vector<std::uint8_t>& buffer) {
  bool all_opened = true;
  for (const Drawing& drawing : g_drawings) {
    const int fd = open(drawing.path.c_str(), O_RDONLY);
    all_opened = fd >= 0 && all_opened;
    for (const auto& [offset, length] : drawing.reads) {
      if (length > buffer.size()) buffer.resize(length);
      benchmark::DoNotOptimize(pread(fd, buffer.data(), length, static_cast<off_t>(offset)));
    }
    if (fd >= 0) close(fd);
  }
  return all_opened;
}

void BM_ReadPreview(benchmark::State& state) {
  for (auto _ : state) {
    if (!PreviewPass()) state.SkipWithError("cannot open");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(g_drawings.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(g_bytes_per_pass));
}

void BM_BareRead(benchmark::State& state) {
  std::vector<std::uint8_t> buffer(1 << 20);
  for (auto _ : state) {
    if (!BarePass(buffer)) state.SkipWithError("cannot open");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(g_drawings.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(g_bytes_per_pass));
}

// Other work on the machine makes single runs noisy: the ratio is taken
// from the medians of several repetitions.
BENCHMARK(BM_ReadPreview)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(7)
    ->ReportAggregatesOnly();
BENCHMARK(BM_BareRead)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(7)->ReportAggregatesOnly();

// Keeps each benchmark's median time per pass so that the ratio can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && run.iterations > 0)
        seconds_[run.run_name.function_name] =
            run.real_accumulated_time / static_cast<double>(run.iterations);
    ConsoleReporter::ReportRuns(runs);
  }
  void Summary(std::size_t files) const {
    const auto parse = seconds_.find("BM_ReadPreview");
    const auto bare = seconds_.find("BM_BareRead");
    if (parse == seconds_.end() || bare == seconds_.end() || files == 0) return;
    const double per_file = parse->second / static_cast<double>(files);
    std::printf(
        "%zu files: median %.1f us per preview, %.0f previews/s; bare read %.1f us per "
        "file; ratio %.2f\n",
        files, per_file * 1e6, 1.0 / per_file, bare->second / static_cast<double>(files) * 1e6,
        parse->second / bare->second);
  }

 private:
  std::map<std::string, double> seconds_;
};

// The two benchmarks above run one after the other, so a change in the load
// of the machine between them moves their ratio. Here passes alternate (and
// swap order each time), and the median of the per-pair ratios is printed.
void PairedRatio() {
  constexpr int kPairs = 31;
  std::vector<std::uint8_t> buffer(1 << 20);
  std::vector<double> ratios;
  const auto time = [](auto&& pass) {
    const auto start = std::chrono::steady_clock::now();
    pass();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  for (int pair = 0; pair < kPairs; ++pair) {
    double parse = 0;
    double bare = 0;
    if (pair % 2 == 0) {
      parse = time(PreviewPass);
      bare = time([&buffer] { BarePass(buffer); });
    } else {
      bare = time([&buffer] { BarePass(buffer); });
      parse = time(PreviewPass);
    }
    ratios.push_back(parse / bare);
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("paired passes: median ratio %.2f (quartiles %.2f to %.2f over %d pairs)\n", ratios[kPairs / 2],
              ratios[kPairs / 4], ratios[3 * kPairs / 4], kPairs);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: dwg_preview_bench DATA_DIR [benchmark flags]\n");
    return 2;
  }
  const fs::path data = argv[1];
  const fs::path temp = fs::temp_directory_path() / ("dh_dwg_bench_" + std::to_string(getpid()));
  fs::create_directories(temp);
  ShowPeakMemory(data, temp);
  MakeFolder(data, temp);
  std::printf("%zu drawings, %llu bytes read per pass\n", g_drawings.size(),
              static_cast<unsigned long long>(g_bytes_per_pass));

  int bench_argc = argc - 1;
  std::vector<char*> bench_argv(argv, argv + argc);
  bench_argv.erase(bench_argv.begin() + 1);
  benchmark::Initialize(&bench_argc, bench_argv.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Summary(g_drawings.size());
  PairedRatio();
  benchmark::Shutdown();
  fs::remove_all(temp);
  return 0;
}
