// A fuzz loop over the whole picture path that the scan runs for a drawing:
// the first line, the preview reader, the decoding into a bitmap (GDI, WIC
// and the system's metafile player) and the fit into the thumbnail. libFuzzer
// cannot follow the reader into the system's decoders, so this loop runs as a
// Windows program under Wine.
//
//   picture_fuzz_loop --data DIR [--iterations N | --seconds S] [--seed S]
//                     [--first I] [--work DIR] [--log FILE]
//   picture_fuzz_loop --replay FILE...
//
// Each iteration takes a seed drawing (the crafted metafiles, the real
// drawings of DIR cut after their preview block, small synthetic drawings),
// mutates it deterministically from (seed, iteration), writes it to
// WORK\current.dwg and runs the path on it. Nothing is caught: a crash ends
// the program, after the crash handler has named the iteration and kept the
// input as WORK\crash-SEED-ITERATION.dwg. An iteration that takes longer
// than a minute is reported as a hang the same way and ends the program; one
// of a second or more is named in the output.
// `--first I --iterations 1` writes iteration I again and keeps it in
// WORK\current.dwg, to look at an input that the loop reported.
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hosted/dwg_preview/crafted_wmf.h"
#include "hosted/dwg_preview/drawing_builder.h"
#include "hosted/dwg_preview/preview_reader.h"
#include "artwork/artwork.h"
#include "drawing_reading/drawing_files.h"
#include "drawing_reading/drawing_pictures.h"
#include "main_window/view_rules.h"
#include "shell_support/disk_file.h"

namespace fs = std::filesystem;
using drafthold::dwg::testing::Blob;

namespace {

// --- What the crash handler and the watchdog report -----------------------------

std::wstring g_work;
std::uint64_t g_seed = 1;
std::atomic<std::uint64_t> g_iteration{0};
std::atomic<std::int64_t> g_started_ms{0};  // of the running iteration; 0 between them
std::FILE* g_log = nullptr;

void Say(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
  if (g_log != nullptr) {
    std::fputs(text, g_log);
    std::fflush(g_log);
  }
}

std::wstring Current() { return g_work + L"\\current.dwg"; }

std::wstring KeepInput(const wchar_t* kind) {
  wchar_t name[96];
  std::swprintf(name, 96, L"\\%ls-%llu-%llu.dwg", kind, static_cast<unsigned long long>(g_seed),
                static_cast<unsigned long long>(g_iteration.load()));
  const std::wstring kept = g_work + name;
  CopyFileW(Current().c_str(), kept.c_str(), FALSE);
  return kept;
}

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Reports and lets the crash go on to end the process.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
  const std::wstring kept = KeepInput(L"crash");
  char text[768];
  std::snprintf(text, sizeof text,
                "CRASH: exception 0x%08lX at %p, seed %llu iteration %llu, input kept as %ls\n",
                info->ExceptionRecord->ExceptionCode, info->ExceptionRecord->ExceptionAddress,
                static_cast<unsigned long long>(g_seed), static_cast<unsigned long long>(g_iteration.load()),
                kept.c_str());
  Say(text);
  return EXCEPTION_CONTINUE_SEARCH;
}

void Watchdog() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::int64_t started = g_started_ms.load();
    if (started != 0 && NowMs() - started > 60'000) {
      const std::wstring kept = KeepInput(L"hang");
      char text[768];
      std::snprintf(text, sizeof text,
                    "HANG: seed %llu iteration %llu ran over a minute, input kept as %ls\n",
                    static_cast<unsigned long long>(g_seed),
                    static_cast<unsigned long long>(g_iteration.load()), kept.c_str());
      Say(text);
      TerminateProcess(GetCurrentProcess(), 3);
    }
  }
}

// --- Seeds ------------------------------------------------------------------------

// A real drawing cut just after its preview block: the entries hold absolute
// offsets, so the cut copy keeps its picture and stays small to mutate.
Blob CutAfterPreview(Blob bytes) {
  if (bytes.size() < 0x11) return bytes;
  const std::uint64_t block = drafthold::dwg::testing::GetLe32(bytes, 0x0D);
  if (block + 20 > bytes.size()) return bytes;
  const std::uint64_t end =
      block + 36 + drafthold::dwg::testing::GetLe32(bytes, static_cast<std::size_t>(block + 16));
  if (end < bytes.size()) bytes.resize(static_cast<std::size_t>(end));
  return bytes;
}

std::vector<Blob> Seeds(const fs::path& data) {
  using namespace drafthold::dwg::testing;
  std::vector<Blob> seeds;
  // The sound metafiles count eight times: most of their mutations still
  // reach the system's player, which is what libFuzzer cannot.
  for (const CraftedWmf& c : CraftedWmfs()) {
    for (int copies = c.expected == drafthold::dwg::WmfFault::kNone ? 8 : 1; copies > 0; --copies)
      seeds.push_back(DrawingWithWmf(c.wmf));
  }
  std::error_code error;
  for (fs::directory_iterator it(data, error), end; !error && it != end; it.increment(error)) {
    const std::wstring ext = it->path().extension().wstring();
    if (_wcsicmp(ext.c_str(), L".dwg") == 0) seeds.push_back(CutAfterPreview(ReadFileBytes(it->path())));
  }
  const auto index = [](int x, int y) { return static_cast<std::uint32_t>((x * 7 + y) % 5); };
  const Blob dib8 = MakeDib(23, 9, 8, index, 16);
  seeds.push_back(MakeDrawing("AC1012", {TitleEntry(), {2, ToRle8(dib8)}}));
  seeds.push_back(
      MakeDrawing("AC1021", {{2, MakeDib(7, 5, 32, [](int x, int) { return 0x10203u * x; })}, {2, dib8}}));
  seeds.push_back(MakeDrawing(
      "AC1032",
      {{3, MakeWmf(20, 20, 0)}, {2, MakeDib(5, 3, 24, [](int, int) { return 0xFFu; })}, {44, Blob(5, 1)}}));
  return seeds;
}

// --- Mutation -------------------------------------------------------------------

// SplitMix64: a whole stream from one 64-bit state, so that (seed,
// iteration) names an input exactly.
class Random {
 public:
  explicit Random(std::uint64_t state) : state_(state) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::size_t Below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(Next() % n); }

 private:
  std::uint64_t state_;
};

constexpr std::array<std::uint32_t, 16> kInteresting = {
    0, 1, 2, 3, 0x7F, 0x80, 0xFF, 0x100, 0xFFF0, 0xFFFF, 0x7FFF, 0x8000, 4096, 0x7FFFFFFF, 0xFFFFFFFF, 40};

// The metafile records of a code-3 entry, for mutations that keep the
// chain intact and change what records say.
struct WmfSpan {
  std::size_t records = 0, end = 0;
};

std::optional<WmfSpan> FindWmf(const Blob& file) {
  using drafthold::dwg::testing::GetLe32;
  if (file.size() < 0x11) return std::nullopt;
  const std::size_t block = GetLe32(file, 0x0D);
  if (block > file.size() || file.size() - block < 21) return std::nullopt;
  const std::size_t count = file[block + 20];
  for (std::size_t i = 0; i < count && block + 21 + 9 * (i + 1) <= file.size(); ++i) {
    const std::size_t d = block + 21 + 9 * i;
    const std::size_t start = GetLe32(file, d + 1), size = GetLe32(file, d + 5);
    if (file[d] == 3 && start <= file.size() && size <= file.size() - start && size > 40)
      return WmfSpan{start + 40, start + size};
  }
  return std::nullopt;
}

void MutateWmfRecord(Blob& file, const WmfSpan& wmf, Random& random) {
  using namespace drafthold::dwg::testing;
  std::vector<std::size_t> records;
  for (std::size_t at = wmf.records; at + 6 <= wmf.end;) {
    const std::size_t words = GetLe32(file, at);
    if (words < 3 || words * 2 > wmf.end - at) break;
    records.push_back(at);
    at += words * 2;
  }
  if (records.empty()) return;
  const std::size_t at = records[random.Below(records.size())];
  const std::size_t words = GetLe32(file, at);
  if (words > 3 && random.Below(3) != 0) {
    const std::size_t param = at + 6 + 2 * random.Below(words - 3);
    PutLe16(file, param,
            random.Below(2) ? kInteresting[random.Below(kInteresting.size())] & 0xFFFF
                            : static_cast<std::uint32_t>(random.Next()));
  } else {
    static constexpr std::uint16_t kFunctions[] = {0x012D, 0x01F0, 0x0324, 0x0325, 0x0538, 0x0521, 0x0A32,
                                                   0x0F43, 0x0B41, 0x0940, 0x0142, 0x02FB, 0x02FC, 0x02FA,
                                                   0x041B, 0x020C, 0x0410, 0x0626, 0x0127, 0x06FF};
    PutLe16(file, at + 4, kFunctions[random.Below(std::size(kFunctions))]);
  }
}

Blob Mutate(const std::vector<Blob>& seeds, Random& random) {
  using namespace drafthold::dwg::testing;
  Blob file = seeds[random.Below(seeds.size())];
  // Mostly one or two changes, so that many inputs still hold a picture
  // that reaches a decoder; now and then a pile of them.
  const std::size_t steps = random.Below(4) != 0 ? 1 + random.Below(2) : 3 + random.Below(6);
  for (std::size_t step = 0; step < steps; ++step) {
    const std::optional<WmfSpan> wmf = FindWmf(file);
    const std::size_t kind = wmf && random.Below(3) == 0 ? 10 : random.Below(10);
    if (file.empty() && kind != 5) continue;
    const std::size_t at = random.Below(file.size());
    switch (kind) {
      case 0:
        file[at] ^= static_cast<std::uint8_t>(1u << random.Below(8));
        break;
      case 1:
        file[at] = static_cast<std::uint8_t>(random.Next());
        break;
      case 2:
        if (at + 2 <= file.size())
          PutLe16(file, at, kInteresting[random.Below(kInteresting.size())] & 0xFFFF);
        break;
      case 3:
        if (at + 4 <= file.size()) PutLe32(file, at, kInteresting[random.Below(kInteresting.size())]);
        break;
      case 4: {  // a 32-bit value near the file's size: offsets and lengths
        if (at + 4 <= file.size())
          PutLe32(file, at, static_cast<std::uint32_t>(file.size() - random.Below(64) + random.Below(64)));
        break;
      }
      case 5: {
        const std::size_t n = 1 + random.Below(64);
        Blob bytes(n);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random.Next());
        file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin(), bytes.end());
        break;
      }
      case 6: {
        const std::size_t n = std::min(file.size() - at, 1 + random.Below(256));
        file.erase(file.begin() + static_cast<std::ptrdiff_t>(at),
                   file.begin() + static_cast<std::ptrdiff_t>(at + n));
        break;
      }
      case 7: {  // copy a chunk over another place
        const std::size_t from = random.Below(file.size());
        const std::size_t n = std::min({file.size() - at, file.size() - from, 1 + random.Below(128)});
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(from), n,
                    file.begin() + static_cast<std::ptrdiff_t>(at));
        break;
      }
      case 8:
        file.resize(at);
        break;
      case 9: {  // another seed's bytes from here on
        const Blob& other = seeds[random.Below(seeds.size())];
        if (at < other.size()) {
          file.resize(at);
          file.insert(file.end(), other.begin() + static_cast<std::ptrdiff_t>(at), other.end());
        }
        break;
      }
      default:
        MutateWmfRecord(file, *wmf, random);
        break;
    }
  }
  return file;
}

// --- The path -------------------------------------------------------------------

struct Counts {
  std::uint64_t iterations = 0, pictures = 0, metafiles = 0, placeholders = 0, not_drawings = 0,
                fit_failures = 0;
  std::int64_t slowest_ms = 0;
  std::uint64_t slowest_iteration = 0;
};

// What the scan does with one file: one open by a path that names no device,
// its first line, then, for a version with a preview, the picture painted
// into the scan's reused thumbnail canvas.
void RunPath(drafthold::DrawingPictureSource& source, const std::wstring& path, Counts& counts) {
  static drafthold::art::ThumbnailCanvas canvas;
  drafthold::DiskFile opened = drafthold::OpenDiskFile(path);
  const std::optional<std::string> line =
      opened ? drafthold::ReadFirstLine(opened.handle.get(), opened.size) : std::nullopt;
  const std::optional<int> version = line ? drafthold::DrawingVersionOf(*line) : std::nullopt;
  if (!version || *version < drafthold::kFirstVersionWithPreview) {
    ++counts.not_drawings;
    return;
  }
  if (!canvas) {
    ++counts.fit_failures;
    return;
  }
  if (!source.PaintThumbnail(path, opened, canvas)) {
    ++counts.placeholders;
    return;
  }
  ++counts.pictures;
  // Counts the pictures that the system's metafile player drew.
  drafthold::dwg::FileSource file;
  if (file.Open(path) && drafthold::dwg::ReadPreview(file).kind == drafthold::dwg::PictureKind::Wmf)
    ++counts.metafiles;
}

void Report(const Counts& c, double seconds, const char* what) {
  char text[512];
  std::snprintf(
      text, sizeof text,
      "%s: %llu executions in %.0f s (%.0f/s): %llu pictures (%llu WMF), %llu placeholders, %llu not "
      "drawings or older, %llu not fitted; slowest %lld ms (iteration %llu)\n",
      what, static_cast<unsigned long long>(c.iterations), seconds,
      seconds > 0 ? static_cast<double>(c.iterations) / seconds : 0.0,
      static_cast<unsigned long long>(c.pictures), static_cast<unsigned long long>(c.metafiles),
      static_cast<unsigned long long>(c.placeholders), static_cast<unsigned long long>(c.not_drawings),
      static_cast<unsigned long long>(c.fit_failures), static_cast<long long>(c.slowest_ms),
      static_cast<unsigned long long>(c.slowest_iteration));
  Say(text);
}

int Usage() {
  std::fputs(
      "usage: picture_fuzz_loop --data DIR [--iterations N | --seconds S] [--seed S] [--work DIR] [--log "
      "FILE]\n"
      "       picture_fuzz_loop --replay FILE...\n",
      stderr);
  return 2;
}

int Replay(const std::vector<std::wstring>& files) {
  auto source = drafthold::MakeDrawingPictureSource();
  Counts counts;
  for (const std::wstring& file : files) {
    const Counts before = counts;
    const std::int64_t started = NowMs();
    RunPath(*source, file, counts);
    char text[512];
    std::snprintf(text, sizeof text, "%ls: %lld ms, %s\n", file.c_str(),
                  static_cast<long long>(NowMs() - started),
                  counts.pictures > before.pictures ? "picture" : "no picture");
    Say(text);
    ++counts.iterations;
  }
  Report(counts, 0, "replayed");
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::wstring> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == L"--replay") return Replay({args.begin() + 1, args.end()});
  std::wstring data, log;
  std::uint64_t iterations = 0, seconds = 0, first = 0;
  for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
    const std::wstring& name = args[i];
    const std::wstring& value = args[i + 1];
    if (name == L"--data") {
      data = value;
    } else if (name == L"--iterations") {
      iterations = std::wcstoull(value.c_str(), nullptr, 10);
    } else if (name == L"--seconds") {
      seconds = std::wcstoull(value.c_str(), nullptr, 10);
    } else if (name == L"--seed") {
      g_seed = std::wcstoull(value.c_str(), nullptr, 10);
    } else if (name == L"--first") {
      first = std::wcstoull(value.c_str(), nullptr, 10);
    } else if (name == L"--work") {
      g_work = value;
    } else if (name == L"--log") {
      log = value;
    } else {
      return Usage();
    }
  }
  if (args.size() % 2 != 0 || data.empty() || (iterations == 0) == (seconds == 0)) return Usage();
  if (g_work.empty()) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    g_work = std::wstring(temp) + L"drafthold_fuzz_" + std::to_wstring(GetCurrentProcessId());
  }
  CreateDirectoryW(g_work.c_str(), nullptr);
  if (!log.empty()) g_log = _wfopen(log.c_str(), L"a");

  const std::vector<Blob> seeds = Seeds(data);
  char text[256];
  std::snprintf(text, sizeof text, "seed %llu: %zu seed drawings\n", static_cast<unsigned long long>(g_seed),
                seeds.size());
  Say(text);
  if (seeds.size() < 20) return 1;  // the data folder was not found

  SetUnhandledExceptionFilter(ReportCrash);
  std::thread(Watchdog).detach();
  auto source = drafthold::MakeDrawingPictureSource();
  const std::wstring current = Current();
  Counts counts;
  const std::int64_t start = NowMs();
  std::int64_t next_report = start + 60'000;
  for (std::uint64_t i = first;; ++i) {
    const std::int64_t now = NowMs();
    if (iterations != 0 ? i - first >= iterations : now - start >= static_cast<std::int64_t>(seconds) * 1000)
      break;
    if (now >= next_report) {
      Report(counts, static_cast<double>(now - start) / 1000, "progress");
      next_report = now + 60'000;
    }
    Random random(g_seed * 0x100000001B3ull ^ (i + 1) * 0x9E3779B97F4A7C15ull);
    drafthold::dwg::testing::WriteFileBytes(current, Mutate(seeds, random));
    g_iteration = i;
    g_started_ms = NowMs();
    RunPath(*source, current, counts);
    const std::int64_t took = NowMs() - g_started_ms.exchange(0);
    if (took >= 1000) {
      char text[160];
      std::snprintf(text, sizeof text, "slow: %lld ms, seed %llu iteration %llu\n",
                    static_cast<long long>(took), static_cast<unsigned long long>(g_seed),
                    static_cast<unsigned long long>(i));
      Say(text);
    }
    if (took > counts.slowest_ms) {
      counts.slowest_ms = took;
      counts.slowest_iteration = i;
    }
    ++counts.iterations;
  }
  Report(counts, static_cast<double>(NowMs() - start) / 1000, "done");
  if (first == 0) DeleteFileW(current.c_str());
  if (g_log != nullptr) std::fclose(g_log);
  // A run that drew no picture or refused none did not exercise the path.
  return first != 0 || (counts.pictures > 0 && counts.placeholders > 0) ? 0 : 1;
}
