// A reference-counted base for the posix COM classes: AddRef, Release and QueryInterface for the public
// interfaces a class offers and, optionally, the class's own private interface id.
#pragma once

#include <array>
#include <atomic>

#include "platform/com.h"
#include "platform/interface_defaults.h"

namespace platform {
namespace posix {

/// Implements IUnknown for Derived, which implements Interface and each of More (the methods the system
/// never calls answer from InterfaceDefaults). QueryInterface answers IID_IUnknown and the public interface
/// id with Interface, the id of each of More with that interface, and the private id (returning the Derived
/// pointer) when one is given. Objects start with one reference, owned by their creator.
template <class Derived, class Interface, class... More>
class ComObject : public InterfaceDefaults<Interface>, public InterfaceDefaults<More>... {
 public:
  /// moreIids: the ids of More, in the same order.
  ComObject(const IID& publicIid, const IID* privateIid = nullptr,
            std::array<const IID*, sizeof...(More)> moreIids = {})
      : m_publicIid(publicIid), m_privateIid(privateIid), m_moreIids(moreIids) {}
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == m_publicIid) {
      *ppv = static_cast<Interface*>(this);
    } else if (m_privateIid != nullptr && riid == *m_privateIid) {
      *ppv = static_cast<Derived*>(this);
    } else {
      size_t index = 0;
      // Each of More in turn, stopping at the first whose id matches.
      (void)((*m_moreIids[index++] == riid ? (*ppv = static_cast<More*>(this), true) : false) || ...);
      if (*ppv == nullptr) return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~ComObject() = default;

 private:
  std::atomic<ULONG> m_refs{1};
  const IID& m_publicIid;
  const IID* m_privateIid;
  std::array<const IID*, sizeof...(More)> m_moreIids;
};

/// The posix object of class Object behind a COM pointer, found by its private interface id; null for a
/// null pointer or another implementation. No reference is added: the caller keeps its own.
template <class Object>
Object* FindOwnObject(IUnknown* unknown, const IID& privateIid) {
  if (unknown == nullptr) return nullptr;
  void* own = nullptr;
  if (FAILED(unknown->QueryInterface(privateIid, &own))) return nullptr;
  Object* object = static_cast<Object*>(own);
  object->Release();
  return object;
}

/// Hands a new object to a caller asking for riid: QueryInterface, then the creator's reference is dropped.
template <class Object>
HRESULT HandOut(Object* object, REFIID riid, void** ppv) {
  if (object == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

}  // namespace posix
}  // namespace platform
