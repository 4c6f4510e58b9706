// The pane the program shows until the full explorer pane (folder tree,
// splitter and shell folder view) is in place: it shows one folder, the
// desktop, by its icon, name and path, and reports that folder like the full
// pane does, so that the main window lists the desktop's drawings.
#pragma once

#include <memory>

#include "explorer_pane/explorer_view.h"

namespace drafthold {

std::unique_ptr<ExplorerView> CreateStandInExplorerView(HWND parent, const ExplorerViewSettings& settings);

}  // namespace drafthold
