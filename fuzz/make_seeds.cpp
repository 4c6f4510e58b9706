// Writes small synthetic drawings into a folder, as fuzz seeds for the
// pictures no real sample holds (RLE8, 32 bpp, WMF, several pictures) and
// the metafiles whose records lie about their contents.
#include <cstdio>
#include <filesystem>

#include "hosted/dwg_preview/crafted_wmf.h"
#include "hosted/dwg_preview/drawing_builder.h"

using namespace drafthold::dwg::testing;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const auto index = [](int x, int y) { return static_cast<std::uint32_t>((x * 7 + y) % 5); };
  const Blob dib8 = MakeDib(23, 9, 8, index, 16);
  WriteFileBytes(dir / "synthetic_rle8.dwg", MakeDrawing("AC1012", {TitleEntry(), {2, ToRle8(dib8)}}));
  WriteFileBytes(
      dir / "synthetic_32bpp.dwg",
      MakeDrawing("AC1021", {{2, MakeDib(7, 5, 32, [](int x, int) { return 0x10203u * x; })}, {2, dib8}}));
  WriteFileBytes(dir / "synthetic_wmf.dwg", MakeDrawing("AC1012", {{3, MakeWmf(50, 30, 0xFF)}}));
  WriteFileBytes(dir / "synthetic_mixed.dwg",
                 MakeDrawing("AC1032", {{3, MakeWmf(20, 20, 0)},
                                        {2, MakeDib(5, 3, 24, [](int, int) { return 0xFFu; })},
                                        {44, Blob(5, 1)}}));
  for (const CraftedWmf& c : CraftedWmfs())
    WriteFileBytes(dir / ("wmf_" + c.name + ".dwg"), DrawingWithWmf(c.wmf));
  return 0;
}
