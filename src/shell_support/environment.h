// The side effects that a test cannot watch or that block: launching a file
// with a shell verb, showing a message box, running a drag loop or a popup
// menu's loop, and reading the shell's click setting. The program uses the real ones; a test installs a
// recording fake with ScopedEnvironment. Everything else is called for real.
#pragma once

#include <windows.h>
#include <oleidl.h>
#include <shlobj.h>

#include <string>

namespace drafthold {

class Environment {
 public:
  virtual ~Environment() = default;

  // ShellExecuteW; the result is the shell's instance value (> 32 on success).
  virtual HINSTANCE LaunchFile(HWND owner, const std::wstring& verb, const std::wstring& file,
                               const std::wstring& parameters, const std::wstring& directory, int show) = 0;

  // A modal message box; the result is the button that closed it.
  virtual int ShowMessage(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) = 0;

  // OLE's drag loop (DoDragDrop).
  virtual HRESULT StartDrag(IDataObject* data, IDropSource* source, DWORD allowedEffects, DWORD* effect) = 0;

  // A popup menu at a screen point (TrackPopupMenuEx, modal); the result is
  // the chosen item's command, 0 when none was chosen.
  virtual UINT TrackMenu(HWND owner, HMENU menu, POINT at) = 0;

  // SHGetSettings into `state` for the flags in `mask`.
  virtual void GetShellSettings(SHELLFLAGSTATE* state, DWORD mask) = 0;
};

// The environment in force: the real one unless a test installed another.
Environment& CurrentEnvironment();

// The real environment, for a fake that wants to forward a call.
Environment& RealEnvironment();

// Installs `environment` for the life of the object, then puts back the one
// that was in force before.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(Environment& environment) noexcept;
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  Environment* previous_;
};

}  // namespace drafthold
