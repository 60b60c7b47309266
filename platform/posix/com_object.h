// A reference-counted base for the posix COM classes: AddRef, Release and QueryInterface for one public
// interface and, optionally, the class's own private interface id.
#pragma once

#include <atomic>

#include "platform/com.h"
#include "platform/interface_defaults.h"

namespace platform {
namespace posix {

/// Implements IUnknown for Derived, which implements Interface (the methods the system never calls answer
/// from InterfaceDefaults). QueryInterface answers IID_IUnknown, the
/// public interface id and the private id (returning the Derived pointer) when one is given. Objects start
/// with one reference, owned by their creator.
template <class Derived, class Interface>
class ComObject : public InterfaceDefaults<Interface> {
 public:
  ComObject(const IID& publicIid, const IID* privateIid = nullptr)
      : m_publicIid(publicIid), m_privateIid(privateIid) {}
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
      return E_NOINTERFACE;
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
