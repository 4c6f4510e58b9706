// The stand-in pane reports the desktop the way the full pane reports a
// folder, so that the program lists the desktop's drawings at start.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include "explorer_pane/stand_in_pane.h"
#include "support/test_support.h"

namespace drafthold::test {
namespace {

// SHGetFolderPathW's result is not checked, so if the call fails the zeroed buffer makes this
// return an empty path.
std::wstring DesktopPath() {
  wchar_t path[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

TEST(StandInPane, ReportsTheDesktopWhenFirstShownAndOnRefresh) {
  // The last navigated URL is cleared first, so a value left by an earlier test cannot satisfy the
  // check after the pane is shown.
  LastNavigatedUrl().clear();
  UniqueHwnd parent = MakeHiddenWindow();
  std::unique_ptr<ExplorerView> pane = CreateStandInExplorerView(parent.get(), ExplorerViewSettings{45, 3});
  ASSERT_NE(pane->Window(), nullptr);
  EXPECT_EQ(GetParent(pane->Window()), parent.get());

  std::vector<std::pair<std::wstring, std::wstring>> reports;
  pane->SetNavigateCompleteHandler([&](const std::wstring& displayName, const std::wstring& path) {
    reports.emplace_back(displayName, path);
  });
  // Pumping while the pane is still hidden shows that the report waits for the pane to be shown,
  // not just for the queue to run.
  PumpMessages();
  EXPECT_TRUE(reports.empty()) << "nothing before the pane is shown";

  ShowWindow(pane->Window(), SW_SHOW);
  EXPECT_TRUE(reports.empty()) << "the report comes from the queue, not from inside ShowWindow";
  // This is an ASSERT, not an EXPECT, because reports[0] below would be out of range if no report
  // came.
  ASSERT_TRUE(PumpUntil([&] { return !reports.empty(); }));
  EXPECT_EQ(reports[0].second, DesktopPath());
  EXPECT_FALSE(reports[0].first.empty());
  EXPECT_EQ(LastNavigatedUrl(), DesktopPath());
  EXPECT_NE(pane->SmallIcon(), nullptr);
  EXPECT_NE(pane->LargeIcon(), nullptr);
  EXPECT_GE(pane->ShellVersion(), 5.0f);

  // Shown again: no second report. Refresh shows the location again.
  ShowWindow(pane->Window(), SW_HIDE);
  ShowWindow(pane->Window(), SW_SHOW);
  PumpMessages();
  EXPECT_EQ(reports.size(), 1u);
  // Refresh reports with no pumping, so the count reaches two at once.
  pane->Refresh();
  EXPECT_EQ(reports.size(), 2u);
  pane->CancelSplit();
  EXPECT_EQ(reports.size(), 2u);
}

TEST(StandInPane, ViewTakesOnlyTheFourListModes) {
  UniqueHwnd parent = MakeHiddenWindow();
  std::unique_ptr<ExplorerView> pane = CreateStandInExplorerView(parent.get(), ExplorerViewSettings{45, 1});
  EXPECT_EQ(pane->View(), 1u);
  // Values outside the four list modes are ignored and leave the view at 1, including all bits set
  // and a high flag bit.
  for (std::uint32_t ignored : {4u, 0xFFFFFFFFu, 0x8000u}) {
    pane->SetView(ignored);
    EXPECT_EQ(pane->View(), 1u);
  }
  pane->SetView(3);
  EXPECT_EQ(pane->View(), 3u);
}

}  // namespace
}  // namespace drafthold::test
