// The IUnknown part of the small COM objects that the program hands to the
// system (the data object and drop source of a drag): reference counting and
// QueryInterface over the interfaces the object implements.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <atomic>

namespace drafthold {

template <typename First, typename... Rest>
class ComObject : public First, public Rest... {
 public:
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown) {
      *object = static_cast<First*>(this);
    } else {
      (Offer<First>(iid, object) || ... || Offer<Rest>(iid, object));
    }
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  // A new object carries one reference, its creator's.
  ComObject() = default;
  virtual ~ComObject() = default;

 private:
  template <typename Interface>
  bool Offer(REFIID iid, void** object) {
    if (iid != __uuidof(Interface)) return false;
    *object = static_cast<Interface*>(this);
    return true;
  }

  std::atomic<ULONG> references_{1};
};

}  // namespace drafthold
