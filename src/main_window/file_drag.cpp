/*
 * Builds the CF_HDROP block for a drag out of the window and wraps it in an IDataObject that owns
 * it, plus a drop source for the drag loop. CreateFileListDataObject hands the block to the
 * object, which frees it, and any format later stored with SetData, when it is destroyed. GetData
 * never gives out stored memory itself: each call returns a fresh copy that the receiver frees.
 * The drop source drops when the left button is up and cancels on Esc.
 */
#include "main_window/file_drag.h"

#include <shlobj.h>

#include <cstring>
#include <new>

#include "shell_support/com_object.h"

namespace drafthold {

namespace {

// The DROPFILES block: the header, then each path with its NUL, then one
// more NUL that ends the list.
HGLOBAL BuildDropFiles(const std::vector<std::wstring>& paths) {
  // Starts at 1 for the NUL that ends the list; paths L"a" and L"bc" give 1 + 2 + 3 = 6
  // characters.
  SIZE_T characters = 1;
  for (const std::wstring& path : paths) {
    // An empty path or one holding a NUL would read as the list's end, so the whole list is
    // refused instead.
    if (path.empty() || path.find(L'\0') != std::wstring::npos) return nullptr;
    characters += path.size() + 1;
  }
  const SIZE_T bytes = sizeof(DROPFILES) + characters * sizeof(wchar_t);
  // GMEM_ZEROINIT leaves the header's point and fNC at zero, so only pFiles and fWide need
  // setting.
  HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (global == nullptr) return nullptr;
  auto header = static_cast<DROPFILES*>(GlobalLock(global));
  if (header == nullptr) {
    GlobalFree(global);
    return nullptr;
  }
  // pFiles is the offset from the header's start to the first path, which follows the header
  // directly.
  header->pFiles = sizeof(DROPFILES);
  header->fWide = TRUE;
  auto out = reinterpret_cast<wchar_t*>(reinterpret_cast<BYTE*>(header) + sizeof(DROPFILES));
  for (const std::wstring& path : paths) {
    // Copies each path with its own NUL, so the next path starts after it.
    std::memcpy(out, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
    out += path.size() + 1;
  }
  *out = L'\0';
  GlobalUnlock(global);
  return global;
}

// Copies the whole block as GlobalSize reports it. Returns null when either block cannot be locked
// or the copy cannot be made; the source is unlocked on every path that locked it.
HGLOBAL CopyGlobal(HGLOBAL source) {
  const SIZE_T size = GlobalSize(source);
  const void* from = GlobalLock(source);
  if (from == nullptr) return nullptr;
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
  void* to = copy != nullptr ? GlobalLock(copy) : nullptr;
  if (to != nullptr) {
    std::memcpy(to, from, size);
    GlobalUnlock(copy);
  } else if (copy != nullptr) {
    GlobalFree(copy);
    copy = nullptr;
  }
  GlobalUnlock(source);
  return copy;
}

// One stored format; the data object owns each medium's global memory.
struct StoredFormat {
  FORMATETC format;
  HGLOBAL data;
};

class FileListDataObject final : public ComObject<IDataObject> {
 public:
  explicit FileListDataObject(HGLOBAL dropFiles) {
    formats_.push_back({{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, dropFiles});
  }
  ~FileListDataObject() override {
    // Frees the CF_HDROP block handed to the constructor as well as any block SetData stored.
    for (StoredFormat& stored : formats_) GlobalFree(stored.data);
  }

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (format == nullptr || medium == nullptr) return E_INVALIDARG;
    StoredFormat* stored = Find(*format);
    if (stored == nullptr) return DV_E_FORMATETC;
    // The receiver owns the returned medium and frees it (pUnkForRelease is null), so it gets a
    // copy and the stored block stays for later calls.
    HGLOBAL copy = CopyGlobal(stored->data);
    if (copy == nullptr) return E_OUTOFMEMORY;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = copy;
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    if (format == nullptr) return E_INVALIDARG;
    return Find(*format) != nullptr ? S_OK : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    if (out != nullptr) out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override {
    if (format == nullptr || medium == nullptr) return E_INVALIDARG;
    if (format->tymed != TYMED_HGLOBAL || medium->tymed != TYMED_HGLOBAL || format->ptd != nullptr)
      return DV_E_FORMATETC;
    // With release the object takes the caller's memory as its own; without it, a copy is kept and
    // the caller keeps its block.
    HGLOBAL data = release ? medium->hGlobal : CopyGlobal(medium->hGlobal);
    if (data == nullptr) return E_OUTOFMEMORY;
    if (release && medium->pUnkForRelease != nullptr) {
      // The memory belongs to another object: keep a copy and let it go.
      data = CopyGlobal(medium->hGlobal);
      ReleaseStgMedium(medium);
      if (data == nullptr) return E_OUTOFMEMORY;
    }
    // Formats are matched by clipboard format alone, so storing one again frees the old memory and
    // replaces it.
    if (StoredFormat* stored = Find(*format)) {
      GlobalFree(stored->data);
      stored->data = data;
    } else {
      formats_.push_back({*format, data});
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) override {
    if (enumerator == nullptr) return E_POINTER;
    *enumerator = nullptr;
    // Only the formats that can be read are listed; asking for the settable ones fails.
    if (direction != DATADIR_GET) return E_NOTIMPL;
    std::vector<FORMATETC> formats;
    for (const StoredFormat& stored : formats_) formats.push_back(stored.format);
    return SHCreateStdEnumFmtEtc(static_cast<UINT>(formats.size()), formats.data(), enumerator);
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

 private:
  StoredFormat* Find(const FORMATETC& format) {
    // Only HGLOBAL content is served; ptd and lindex are not compared.
    if ((format.tymed & TYMED_HGLOBAL) == 0 || format.dwAspect != DVASPECT_CONTENT) return nullptr;
    for (StoredFormat& stored : formats_) {
      if (stored.format.cfFormat == format.cfFormat) return &stored;
    }
    return nullptr;
  }

  std::vector<StoredFormat> formats_;
};

class LeftButtonDropSource final : public ComObject<IDropSource> {
 public:
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escapePressed, DWORD keyState) override {
    if (escapePressed) return DRAGDROP_S_CANCEL;
    if ((keyState & MK_LBUTTON) == 0) return DRAGDROP_S_DROP;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

}  // namespace

ComPtr<IDataObject> CreateFileListDataObject(const std::vector<std::wstring>& paths) {
  HGLOBAL dropFiles = BuildDropFiles(paths);
  if (dropFiles == nullptr) return nullptr;
  ComPtr<IDataObject> object;
  // With std::nothrow, a failed allocation yields null, and the block, never handed over, is freed
  // here.
  auto created = new (std::nothrow) FileListDataObject(dropFiles);
  if (created == nullptr) {
    GlobalFree(dropFiles);
    return nullptr;
  }
  object.Attach(created);
  return object;
}

ComPtr<IDropSource> CreateLeftButtonDropSource() {
  ComPtr<IDropSource> source;
  // When memory runs out, the nothrow new yields null and that null is what gets attached.
  source.Attach(new (std::nothrow) LeftButtonDropSource());
  return source;
}

}  // namespace drafthold
