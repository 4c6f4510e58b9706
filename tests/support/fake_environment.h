// A recording stand-in for the program's environment: launches, message
// boxes and drags are recorded instead of happening, and the shell's click
// setting is whatever the test says. Install it with ScopedEnvironment.
#pragma once

#include <string>
#include <vector>

#include "shell_support/environment.h"

namespace drafthold::test {

class FakeEnvironment : public Environment {
 public:
  struct Launch {
    HWND owner;
    std::wstring verb, file, parameters, directory;
    int show;
  };
  struct Message {
    HWND owner;
    std::wstring text, caption;
    UINT type;
  };
  struct Drag {
    DWORD allowedEffects;
    std::vector<std::wstring> files;  // The CF_HDROP list on the data object, if any.
  };

  std::vector<Launch> launches;
  std::vector<Message> messages;
  std::vector<Drag> drags;
  // The item texts of each popup menu shown, and the command each answers.
  std::vector<std::vector<std::wstring>> menus;
  UINT menuChoice = 0;

  INT_PTR launchResult = 33;  // What each launch answers: above 32 is success.
  bool singleClick = false;   // What the shell's click setting reports.
  int messageResult = IDOK;   // The button that "closes" each message box.
  HRESULT dragResult = DRAGDROP_S_CANCEL;
  DWORD dragEffect = DROPEFFECT_NONE;

  HINSTANCE LaunchFile(HWND owner, const std::wstring& verb, const std::wstring& file,
                       const std::wstring& parameters, const std::wstring& directory, int show) override;
  int ShowMessage(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) override;
  HRESULT StartDrag(IDataObject* data, IDropSource* source, DWORD allowedEffects, DWORD* effect) override;
  UINT TrackMenu(HWND owner, HMENU menu, POINT at) override;
  void GetShellSettings(SHELLFLAGSTATE* state, DWORD mask) override;
};

// The file list (CF_HDROP) that a data object carries; empty when it has none.
std::vector<std::wstring> FilesOnDataObject(IDataObject* data);

}  // namespace drafthold::test
