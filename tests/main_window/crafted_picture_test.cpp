// Drawings whose stored picture is a metafile with lying record contents: the
// scan must show the placeholder for each and carry on, and sound metafiles
// beside them still show their pictures.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "hosted/dwg_preview/crafted_wmf.h"
#include "main_window/view_rules.h"
#include "main_window_fixture.h"

namespace drafthold::test {
namespace {

using CraftedPictureTest = MainWindowTest;

TEST_F(CraftedPictureTest, LyingMetafilesShowThePlaceholderAndTheScanGoesOn) {
  TempDir folder;
  const auto cases = dwg::testing::CraftedWmfs();
  for (const auto& c : cases) {
    const dwg::testing::Blob drawing = dwg::testing::DrawingWithWmf(c.wmf);
    folder.WriteFile(std::wstring(c.name.begin(), c.name.end()) + L".dwg",
                     std::string(drawing.begin(), drawing.end()));
  }
  // A real drawing among them still shows its own picture.
  folder.CopyTestData(kVersion27, L"zz_real.dwg");

  NavigateTo(0, folder.path());

  const std::vector<ListedItem> items = Items(0);
  ASSERT_EQ(items.size(), cases.size() + 1);
  const std::vector<unsigned char> placeholder = ImagePixels(0, 1);
  // The status line counts every drawing that shows the placeholder.
  int placeholders = 0;
  for (const ListedItem& item : items) placeholders += ImagePixels(0, item.icon) == placeholder ? 1 : 0;
  EXPECT_GT(placeholders, 0);
  EXPECT_EQ(Status(0), StatusText(static_cast<int>(items.size()), placeholders));
  const auto iconOf = [&](const std::wstring& name) {
    const auto item =
        std::find_if(items.begin(), items.end(), [&](const ListedItem& i) { return i.key == folder / name; });
    return item != items.end() ? item->icon : 0;
  };
  for (const auto& c : cases) {
    const int icon = iconOf(std::wstring(c.name.begin(), c.name.end()) + L".dwg");
    ASSERT_NE(icon, 0) << c.name;
    if (c.expected == dwg::WmfFault::kNone) {
      EXPECT_NE(ImagePixels(0, icon), placeholder) << c.name << " plays";
    } else {
      EXPECT_EQ(ImagePixels(0, icon), placeholder) << c.name << " shows the placeholder";
    }
  }
  ASSERT_NE(iconOf(L"zz_real.dwg"), 0);
  EXPECT_NE(ImagePixels(0, iconOf(L"zz_real.dwg")), placeholder) << "a real drawing beside them";
  // The window still answers.
  DWORD_PTR result = 0;
  EXPECT_NE(SendMessageTimeoutW(window_->Window(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result), 0);
}

}  // namespace
}  // namespace drafthold::test
