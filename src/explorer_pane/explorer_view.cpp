/*
 * Keeps the last navigated URL in one function-local static string.
 */
#include "explorer_pane/explorer_view.h"

namespace drafthold {

std::wstring& LastNavigatedUrl() {
  // Built on first call; every caller gets this same string by reference.
  static std::wstring url;
  return url;
}

}  // namespace drafthold
