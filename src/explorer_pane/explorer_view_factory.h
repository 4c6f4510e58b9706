// The program's explorer pane as its container makes it, without the pane's
// own header: the container needs nothing of the pane but its interface.
#pragma once

#include <windows.h>

#include <memory>

#include "explorer_pane/explorer_view.h"

namespace drafthold {

// A pane loaded from a bag that holds the container's design-time settings,
// created as a hidden child of `parent`.
std::shared_ptr<ExplorerView> CreateExplorerView(HWND parent, const ExplorerViewSettings& settings,
                                                 ExplorerViewHost host);

}  // namespace drafthold
