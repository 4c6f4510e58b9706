// The main window's fixed layout in twips and the identifiers of its
// controls, shared by the files that make and run them.
#pragma once

#include <windows.h>

#include <array>

#include "main_window/main_window.h"
#include "main_window/view_rules.h"

namespace drafthold::layout {

inline constexpr std::array<const wchar_t*, MainWindow::kViewCount> kTabCaptions = {
    L"Project Folder [ View 1 ]", L"Project Folder [ View 2 ]", L"Project Folder [ View 3 ]"};

// Layout in twips. Controls of a tab are placed relative to the tab control.
inline constexpr int kClientWidth = 10365, kClientHeight = 7245;
inline constexpr int kTabLeft = 0, kTabTop = 720, kTabWidth = 10365, kTabHeight = 6135;
inline constexpr int kPaneLeft = 105, kPaneTop = 400, kPaneWidth = 10155, kPaneHeight = 2985;
inline constexpr int kListLeft = 120, kListTop = 3435, kListWidth = 10155, kListHeight = 2610;
inline constexpr int kButtonTop = 240, kButtonWidth = 1170, kButtonHeight = 300;
inline constexpr int kRefreshLeft = 7560, kHelpLeft = 8880;
inline constexpr int kProgressLeft = kProgressFrameLeftTwips, kProgressTop = 6885, kProgressWidth = 3500,
                     kProgressHeight = 255;
inline constexpr int kBarLeft = 40, kBarTop = 135, kBarHeight = 75;
inline constexpr int kStatusLeft = kStatusLabelLeftTwips, kStatusTop = 6960,
                     kStatusWidth = kStatusLabelWidthTwips;
inline constexpr int kStatusHeight = 255;
inline constexpr int kFrameLeft = 7560, kFrameTop = 6960;
struct FilterLayout {
  const wchar_t* caption;
  int left, width;
};
inline constexpr std::array<FilterLayout, 3> kFilters = {
    {{L"*.dwg", 120, 960}, {L"*.bak", 1080, 840}, {L"*.ac$", 1920, 735}}};
inline constexpr int kFilterHeight = 255;

inline constexpr int kTabId = 1000, kListId = 1100, kStatusId = 1200, kFilterId = 1300, kNameFilterId = 1600;
// The name filter sits on the tab row, right of the tabs, over the span of
// the filter check boxes below.
inline constexpr int kNameFilterLeft = 7680, kNameFilterTop = 750, kNameFilterWidth = 2535,
                     kNameFilterHeight = 300;
inline constexpr int kRefreshId = 1400, kHelpId = 1401, kProgressFrameId = 1500, kProgressBarId = 1501;

inline constexpr UINT_PTR kTabSubclassId = 1, kStatusSubclassId = 2, kFilterBoxSubclassId = 3;
inline constexpr wchar_t kFilterCue[] = L"Filter by name";

}  // namespace drafthold::layout
