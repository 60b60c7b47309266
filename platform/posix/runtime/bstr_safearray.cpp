// BSTR, VARIANT and one-dimensional SAFEARRAY, with counts of the live ones for the tests' ledger.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/com.h"

namespace {

// Raised by each successful SysAllocStringLen and lowered by each SysFreeString of a non-null
// BSTR, so LiveAllocations reads how many BSTRs are still held; atomic because any thread may
// allocate.
std::atomic<long> g_liveBstrs{0};
// Counts SAFEARRAYs between a successful SafeArrayCreateVector and their SafeArrayDestroy; a
// failed create leaves it unchanged.
std::atomic<long> g_liveSafeArrays{0};

// A BSTR points just past a 32-bit byte count; the text is followed by a 16-bit NUL.
uint32_t* Header(BSTR bstr) { return reinterpret_cast<uint32_t*>(bstr) - 1; }

// Bytes per element for the three vector types offered; 0 for any other type, which makes
// SafeArrayCreateVector refuse it.
ULONG ElementSize(VARTYPE vt) {
  switch (vt) {
    case VT_VARIANT:
      return sizeof(VARIANT);
    case VT_I4:
      return sizeof(LONG);
    case VT_BSTR:
      return sizeof(BSTR);
    default:
      return 0;
  }
}

}  // namespace

namespace platform {
AllocationCounts LiveAllocations() { return AllocationCounts{g_liveBstrs.load(), g_liveSafeArrays.load()}; }
}  // namespace platform

BSTR SysAllocStringLen(const OLECHAR* pch, UINT len) {
  // One block holds the 4-byte count, len units of text and the closing NUL unit, so len 3 takes 4
  // bytes plus 4 units.
  void* block = std::malloc(sizeof(uint32_t) + (static_cast<size_t>(len) + 1) * sizeof(OLECHAR));
  if (block == nullptr) return nullptr;
  *static_cast<uint32_t*>(block) = len * sizeof(OLECHAR);
  BSTR text = reinterpret_cast<BSTR>(static_cast<uint32_t*>(block) + 1);
  // A null pch gives len zeroed units, which is how ToBstr makes an empty BSTR.
  if (pch != nullptr)
    std::memcpy(text, pch, len * sizeof(OLECHAR));
  else
    std::memset(text, 0, len * sizeof(OLECHAR));
  text[len] = 0;
  // Counted only once the block is filled, so a failed malloc leaves the count as it was.
  ++g_liveBstrs;
  return text;
}

BSTR SysAllocString(const OLECHAR* psz) {
  // A null source gives a null BSTR rather than an empty one, and nothing is counted.
  if (psz == nullptr) return nullptr;
  UINT len = 0;
  while (psz[len] != 0) ++len;
  return SysAllocStringLen(psz, len);
}

void SysFreeString(BSTR bstr) {
  if (bstr == nullptr) return;
  --g_liveBstrs;
  // Frees from the header's address, the start of the block malloc returned.
  std::free(Header(bstr));
}

// A null BSTR reads as length 0, which FromBstr relies on.
UINT SysStringLen(BSTR bstr) { return bstr == nullptr ? 0 : *Header(bstr) / sizeof(OLECHAR); }

void VariantInit(VARIANT* pvarg) {
  pvarg->vt = VT_EMPTY;
  pvarg->bstrVal = nullptr;
}

HRESULT VariantClear(VARIANT* pvarg) {
  if (pvarg == nullptr) return E_INVALIDARG;
  // Frees what the variant owns by its type; other types, such as VT_I4, hold nothing to free.
  if (pvarg->vt == VT_BSTR) SysFreeString(pvarg->bstrVal);
  if ((pvarg->vt == VT_UNKNOWN || pvarg->vt == VT_DISPATCH) && pvarg->punkVal != nullptr)
    pvarg->punkVal->Release();
  // Resetting to VT_EMPTY makes a second clear of the same variant do nothing.
  VariantInit(pvarg);
  return S_OK;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  ULONG size = ElementSize(vt);
  if (size == 0) return nullptr;
  SAFEARRAY* psa = static_cast<SAFEARRAY*>(std::calloc(1, sizeof(SAFEARRAY)));
  if (psa == nullptr) return nullptr;
  // calloc zeroes the elements, so each VARIANT starts as VT_EMPTY and each BSTR as null, and
  // SafeArrayDestroy can clear them all even when the caller filled only some; an empty vector
  // still gets a one-element block so that a null pvData means only that memory ran out.
  psa->pvData = std::calloc(cElements == 0 ? 1 : cElements, size);
  if (psa->pvData == nullptr) {
    std::free(psa);
    return nullptr;
  }
  psa->cDims = 1;
  psa->fFeatures = static_cast<USHORT>(vt);  // remembers the element type for SafeArrayDestroy
  psa->cbElements = size;
  psa->rgsabound[0].cElements = cElements;
  psa->rgsabound[0].lLbound = lLbound;
  ++g_liveSafeArrays;
  return psa;
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (psa == nullptr) return S_OK;
  // A caller between SafeArrayAccessData and SafeArrayUnaccessData still holds pvData, so the
  // array is kept.
  if (psa->cLocks != 0) return MakeResult(0x8002000D);  // DISP_E_ARRAYISLOCKED
  ULONG n = psa->rgsabound[0].cElements;
  // VT_I4 elements own nothing and go with the block.
  if (psa->fFeatures == VT_VARIANT) {
    VARIANT* items = static_cast<VARIANT*>(psa->pvData);
    for (ULONG i = 0; i < n; ++i) VariantClear(&items[i]);
  } else if (psa->fFeatures == VT_BSTR) {
    BSTR* items = static_cast<BSTR*>(psa->pvData);
    for (ULONG i = 0; i < n; ++i) SysFreeString(items[i]);
  }
  std::free(psa->pvData);
  std::free(psa);
  --g_liveSafeArrays;
  return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
  if (psa == nullptr || plLbound == nullptr) return E_INVALIDARG;
  if (nDim != 1) return MakeResult(0x8002000B);  // DISP_E_BADINDEX
  *plLbound = psa->rgsabound[0].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
  if (psa == nullptr || plUbound == nullptr) return E_INVALIDARG;
  if (nDim != 1) return MakeResult(0x8002000B);
  *plUbound = psa->rgsabound[0].lLbound + static_cast<LONG>(psa->rgsabound[0].cElements) - 1;
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
  if (psa == nullptr || ppvData == nullptr) return E_INVALIDARG;
  // Each access must be matched by SafeArrayUnaccessData before SafeArrayDestroy will free the
  // array.
  ++psa->cLocks;
  *ppvData = psa->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) {
  if (psa == nullptr) return E_INVALIDARG;
  // An unlock with no access outstanding is refused, so the count cannot wrap below zero.
  if (psa->cLocks == 0) return E_UNEXPECTED;
  --psa->cLocks;
  return S_OK;
}
