// One scan of one view, shared by the files that build it: the pass over
// the folder (drawing_scan.cpp) and the view's store of thumbnails
// (thumbnail_store.cpp). Internal to the main window.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "artwork/artwork.h"
#include "drawing_reading/drawing_files.h"
#include "drawing_reading/drawing_locks.h"
#include "drawing_reading/drawing_reader.h"
#include "main_window/main_window.h"
#include "shell_support/handles.h"

namespace drafthold {

// One scan of one view. A request for the same view made while it runs (at
// one of its message-processing points) restarts it from the top instead of
// running on top of it, so that scans never stack; a scan of another view
// started there runs to its end inside this one and mixes nothing with it.
//
// The view's store of images doubles as its store of thumbnails: a rescan keeps
// the image of every drawing whose path, size and last write are unchanged,
// moving it to its new position instead of reading the drawing again, and a
// drawing that another view shows already is copied from that view's list.
class MainWindow::Scan {
 public:
  enum class End { kGoOn, kDone, kStopped, kRestart };

  Scan(MainWindow& window, int v)
      : w_(window), v_(v), view_(window.views_[v]), canvas_(window.ThumbnailSizeOf(v)) {}
  ~Scan() { StopReaders(); }
  Scan(const Scan&) = delete;
  Scan& operator=(const Scan&) = delete;

  // One pass over the view's folder: clear the list, list the drawings,
  // prepare the images, add each drawing, finish the images. A pass over
  // the folder the list holds in full leaves the list as it is until its
  // end, and then changes only the items that differ.
  End Run();

 private:
  struct Counts {
    int listed = 0, withoutPreview = 0;
  };
  // The user's place in a list that is rescanned on the same folder: what
  // was selected and focused, by key, and where the list was scrolled.
  struct Place {
    std::unordered_set<std::wstring> selected;
    std::wstring focused;
    int scrollX = 0, scrollY = 0;
  };

  // Processes pending messages, at most every few milliseconds unless `now`; then
  // says whether the scan goes on. A look at the queue is not free (under
  // Wine a round trip to its server, more while readers keep it busy), and
  // one per drawing cost more than the drawings of a folder that is held.
  End Pump(bool now = false);
  End Check() const {
    if (!w_.alive_ || QuitRequested()) return End::kStopped;
    if (view_.scanGeneration != generation_) return End::kRestart;
    return End::kGoOn;
  }
  void StartPass();
  void KeepPlace(const std::wstring& folder);
  void RestorePlace();
  void ClearList(const std::wstring& folder);
  // The entries this pass makes: the view's own, or for a pass in place its
  // own until the pass ends.
  std::vector<Entry>& Made() { return inPlace_ ? made_ : view_.entries; }
  // Ends a pass in place: its entries become the view's, and the list is
  // brought to them.
  void ListInPlace();
  End ListDrawings(const std::wstring& folder, std::vector<FolderFile>& files);
  // Waits for `event`, answering the window; kGoOn once it came.
  End WaitAnswering(HANDLE event);
  // Waits, answering the window, for one result of `batch`.
  End Wait(ReaderPool::Batch& batch, size_t job, DrawingRead& read);
  // Takes back the store of the folder shown before when the view returns
  // to it, and keeps the store of the folder left when the one entered is
  // small.
  void TakeTheWayBack(const std::wstring& folder, size_t count);
  void PrepareImages(const std::wstring& folder, const std::vector<FolderFile>& files);
  // Hands the drawings that no list holds to the reader threads, if the
  // window has them.
  void StartReaders(const std::wstring& folder, const std::vector<FolderFile>& files);
  void StopReaders();
  // Reads drawing current_ (on the reader threads, or here when the window
  // has none) into `read`.
  End Read(const ListedDrawing& drawing, DrawingRead& read);
  // Whether a list holds the thumbnail of `drawing` as it is now.
  bool HeldInAList(const ThumbnailSource& drawing) const;
  // The slot of this view's store that holds `drawing` as it is now; -1
  // when none does.
  int OwnSlotOf(const ThumbnailSource& drawing) const;
  // Another view's store that holds it now, with its slot in `from`.
  const ThumbnailStore* OtherStoreOf(const ThumbnailSource& drawing, int& from) const;
  // The view's own store, with room for image `slot`.
  ThumbnailStore& OwnWithRoomFor(int slot);
  End AddDrawing(const std::wstring& folder, const FolderFile& file, std::optional<DrawingLock> lock,
                 Counts& counts);
  void FinishImages(int listed);
  // The view's store, made its own first when another view shares it.
  ThumbnailStore& Own();
  void ReplaceStore(std::shared_ptr<ThumbnailStore> next);
  // Takes on the store of another view that shows the same folder: when the
  // drawings are the same, nothing is copied.
  void AdoptShared(const std::wstring& folder);
  void MoveProgress(double twips);
  void FlushItems(bool all);
  // Makes image `slot` show `source`'s thumbnail, taken from wherever it is
  // held already; false when no list holds it.
  bool ReuseThumbnail(int slot, const ThumbnailSource& source);
  // Puts `bitmap` (the placeholder when null or refused) at image `slot`.
  void PutImage(int slot, HBITMAP bitmap, const ThumbnailSource& source);
  // Before image `slot` is overwritten: keeps its picture aside when a later
  // drawing of this pass still needs it.
  void KeepAside(int slot);
  bool CopyImage(HIMAGELIST from, int index, int slot, const ThumbnailSource& source);

  MainWindow& w_;
  const int v_;
  View& view_;
  unsigned generation_ = 0;
  art::ThumbnailCanvas canvas_;
  ULONGLONG lastFlush_ = 0, lastProgress_ = 0, lastPump_ = 0;
  // This pass: where each path's thumbnail sits in this view's list, and
  // which later drawing needs it.
  std::unordered_map<std::wstring, int> ownSlot_;
  std::unordered_map<std::wstring, int> neededAt_;
  // Where other views of the same folder hold each path's thumbnail.
  std::unordered_map<std::wstring, std::pair<int, int>> otherSlot_;
  int current_ = 0;
  // The image count a growing store is given at once: an image list that
  // grows a few images at a time copies all it holds on each step.
  int roomFor_ = 0;
  // The view's entries handed to the list so far.
  size_t flushed_ = 0;
  // The lock of each drawing of this pass's listing, read with it.
  std::vector<std::optional<DrawingLock>> locks_;
  // This pass changes the list in place when it ends; meanwhile the list
  // shows the entries it held. Its images stay where they are: a drawing
  // that is unchanged keeps its image, one that changed is drawn anew in
  // its own, and a new one takes an image after all the others (from
  // `appendAt_`), so that no item shows another drawing's picture at any
  // moment and nothing is copied. A removed drawing's image is left unused.
  bool inPlace_ = false;
  std::vector<Entry> made_;
  int appendAt_ = 1;
  // The image of `path` in a pass in place.
  int InPlaceSlot(const std::wstring& path);
  // The end of FinishImages for a pass in place.
  void FinishImagesInPlace();
  // Kept across a pass that restarts on the same folder.
  std::optional<Place> place_;
  std::wstring placeFolder_;
  // Thumbnails moved out of the way by this pass, until their drawing comes.
  UniqueImageList aside_;
  std::vector<ThumbnailSource> asideSources_;
  std::vector<int> asideFree_;
  // This pass's reading on the reader threads: the batch, and each listed
  // file's place in it (-1: not handed over).
  std::shared_ptr<ReaderPool::Batch> batch_;
  std::vector<int> jobOf_;
  // A drawing that a list held when the pass began but holds no longer,
  // read by the reader threads on its own.
  std::shared_ptr<ReaderPool::Batch> single_;
};

}  // namespace drafthold
