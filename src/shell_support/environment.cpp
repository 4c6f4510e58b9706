/*
 * Sends the program's blocking or unobservable side effects through one Environment. A local class
 * passes each call straight to the matching Win32 or OLE function, and one function-local instance
 * of it is the default. A plain global pointer holds a replacement that a test installs, and
 * CurrentEnvironment falls back to the real one while that pointer is null.
 */
#include "shell_support/environment.h"

#include <shellapi.h>

namespace drafthold {

namespace {

class SystemEnvironment final : public Environment {
 public:
  HINSTANCE LaunchFile(HWND owner, const std::wstring& verb, const std::wstring& file,
                       const std::wstring& parameters, const std::wstring& directory, int show) override {
    // An empty directory goes to the shell as null rather than as an empty path.
    return ShellExecuteW(owner, verb.c_str(), file.c_str(), parameters.c_str(),
                         directory.empty() ? nullptr : directory.c_str(), show);
  }

  int ShowMessage(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) override {
    return MessageBoxW(owner, text.c_str(), caption.c_str(), type);
  }

  HRESULT StartDrag(IDataObject* data, IDropSource* source, DWORD allowedEffects, DWORD* effect) override {
    return DoDragDrop(data, source, allowedEffects, effect);
  }

  UINT TrackMenu(HWND owner, HMENU menu, POINT at) override {
    // With TPM_RETURNCMD the call returns the chosen command id instead of posting WM_COMMAND, so
    // its BOOL-typed result is really that id.
    return static_cast<UINT>(
        TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, owner, nullptr));
  }

  void GetShellSettings(SHELLFLAGSTATE* state, DWORD mask) override { SHGetSettings(state, mask); }
};

SystemEnvironment& System() {
  static SystemEnvironment environment;
  return environment;
}

Environment* g_current = nullptr;

}  // namespace

Environment& CurrentEnvironment() { return g_current != nullptr ? *g_current : System(); }

Environment& RealEnvironment() { return System(); }

// Scopes must end in the reverse order of their construction, because each destructor puts back
// exactly the pointer seen here.
ScopedEnvironment::ScopedEnvironment(Environment& environment) noexcept : previous_(g_current) {
  g_current = &environment;
}

ScopedEnvironment::~ScopedEnvironment() { g_current = previous_; }

}  // namespace drafthold
