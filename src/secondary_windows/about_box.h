// frmAbout: the small fixed box that describes the program and shows its
// version. It is not modal, and there is one at a time: showing it while it
// is open brings it to the front. OK, Enter, Esc and the close box close it.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>

#include "shell_support/handles.h"
#include "shell_support/message_loop.h"
#include "shell_support/window_mailbox.h"

namespace drafthold {

class ThumbnailCache;
struct CacheStats;

class AboutBox final : private MessageFilter {
 public:
  AboutBox() = default;
  ~AboutBox() override;
  AboutBox(const AboutBox&) = delete;
  AboutBox& operator=(const AboutBox&) = delete;

  // Opens the box centred over `owner` (which also keeps it out of the task
  // bar), or brings the open one to the front.
  // It shows how much the thumbnail cache holds, when there is one, with a
  // button that clears it.
  void Show(HWND owner, HICON icon, std::shared_ptr<ThumbnailCache> cache = nullptr);

  // The box's window while it is open; null otherwise.
  HWND Window() const noexcept { return hwnd_; }

  // Child control identifiers, for the tests as much as for the box.
  static constexpr int kDescriptionId = 101, kVersionId = 102, kCreditsId = 103, kContactId = 104;
  static constexpr int kCacheId = 105, kClearCacheId = 106;

  // What the cache line says about `stats`.
  static std::wstring CacheText(const CacheStats& stats);

 private:
  LRESULT Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  bool PreTranslate(MSG& message) override;
  void CreateControls();
  // The message font at the box's DPI.
  UniqueFont MessageFont() const;
  // The box moved to a monitor of another DPI: it takes the suggested
  // rectangle and places and sizes its controls and font for `dpi`.
  void OnDpiChanged(int dpi, const RECT& suggested);
  void DrawDescription(const DRAWITEMSTRUCT& item);
  void ShowCacheSize();
  void ClearCache();
  RECT Twips(int left, int top, int width, int height) const;
  // A control's place in client pixels, by its identifier.
  RECT PlaceOf(int id) const;

  HWND hwnd_ = nullptr;
  int dpi_ = 96;
  UniqueFont font_;
  UniqueBrush background_;
  bool filtering_ = false;
  std::shared_ptr<ThumbnailCache> cache_;
  // The cache's count and clearing run on threads of their own and may end
  // after the box has gone: their answers come through the mailbox of the
  // box they were asked by.
  struct CacheAnswer {
    bool cleared = false;  // else: a count
    int count = 0;         // which count it answers
    std::wstring text;
  };
  std::shared_ptr<WindowMailbox<CacheAnswer>> answers_;
  int latestCount_ = 0;  // the count asked for last: an older one that ends later is not shown
  void OnCacheAnswers();
};

}  // namespace drafthold
