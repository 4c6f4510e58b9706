/*
 * Each override writes its arguments into the matching public vector and answers with the result
 * field the test set beforehand, so a test sets the answers, drives the code under test, then
 * reads what was recorded. StartDrag also records the files the data object carries, via
 * FilesOnDataObject, and TrackMenu records the item texts of the menu it is handed.
 */
#include "support/fake_environment.h"

#include <shellapi.h>

#include <utility>

namespace drafthold::test {

HINSTANCE FakeEnvironment::LaunchFile(HWND owner, const std::wstring& verb, const std::wstring& file,
                                      const std::wstring& parameters, const std::wstring& directory,
                                      int show) {
  launches.push_back({owner, verb, file, parameters, directory, show});
  // The integer result goes back in the HINSTANCE type that the launch call returns; it is never a
  // real module handle.
  return reinterpret_cast<HINSTANCE>(launchResult);
}

int FakeEnvironment::ShowMessage(HWND owner, const std::wstring& text, const std::wstring& caption,
                                 UINT type) {
  messages.push_back({owner, text, caption, type});
  return messageResult;
}

HRESULT FakeEnvironment::StartDrag(IDataObject* data, IDropSource*, DWORD allowedEffects, DWORD* effect) {
  drags.push_back({allowedEffects, FilesOnDataObject(data)});
  // The effect pointer may be null; it is written only when given.
  if (effect != nullptr) *effect = dragEffect;
  return dragResult;
}

UINT FakeEnvironment::TrackMenu(HWND, HMENU menu, POINT) {
  std::vector<std::wstring> texts;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    wchar_t text[128] = {};
    // Items are read by position into a zeroed 128-character buffer, so a longer text comes back
    // cut and a failed read yields an empty string.
    GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
    texts.push_back(text);
  }
  menus.push_back(std::move(texts));
  return menuChoice;
}

void FakeEnvironment::GetShellSettings(SHELLFLAGSTATE* state, DWORD mask) {
  if (state != nullptr && (mask & SSF_DOUBLECLICKINWEBVIEW) != 0)
    state->fDoubleClickInWebView = singleClick ? 0 : 1;
}

std::vector<std::wstring> FilesOnDataObject(IDataObject* data) {
  std::vector<std::wstring> files;
  if (data == nullptr) return files;
  FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium = {};
  if (data->GetData(&format, &medium) != S_OK) return files;
  if (auto drop = static_cast<HDROP>(medium.hGlobal)) {
    // Passing 0xFFFFFFFF as the index makes DragQueryFileW return the number of files.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      const UINT length = DragQueryFileW(drop, i, nullptr, 0);
      // The returned length leaves out the terminator, so the buffer gets one extra character,
      // which is trimmed off afterwards.
      std::wstring name(length + 1, L'\0');
      DragQueryFileW(drop, i, name.data(), length + 1);
      name.resize(length);
      files.push_back(name);
    }
  }
  // GetData hands the medium to the caller, so it is released on every path that got one.
  ReleaseStgMedium(&medium);
  return files;
}

}  // namespace drafthold::test
