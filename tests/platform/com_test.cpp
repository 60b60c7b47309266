// The platform core: BSTR and SAFEARRAY ownership, and CoCreateInstance over the class table.
#include "platform/com.h"

#include <gtest/gtest.h>

#include <string>

// UTF-16 text in the platform's unit (char16_t on Linux, wchar_t on Windows).
using WideString = std::basic_string<OLECHAR>;

namespace {

// The two ids differ only in their last byte. kOtherInterface serves both as a class that was
// never registered and as an interface TestObject does not offer.
const CLSID kTestClass = {0x6D6F7276, 0x6164, 0x796E, {0x74, 0x65, 0x73, 0x74, 0x00, 0x00, 0x00, 0x01}};
const IID kOtherInterface = {0x6D6F7276, 0x6164, 0x796E, {0x74, 0x65, 0x73, 0x74, 0x00, 0x00, 0x00, 0x02}};

// A minimal object that offers IUnknown only and counts its references.
class TestObject final : public IUnknown {
 public:
  // *ppv is cleared before the id check, so a failure always leaves null. A success adds a
  // reference that the caller then owns.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown) return E_NOINTERFACE;
    AddRef();
    *ppv = static_cast<IUnknown*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  // The count of destroyed objects lets tests observe that a Release really was the last one.
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG refs = --m_refs;
    if (refs == 0) {
      ++s_destroyed;
      delete this;
    }
    return refs;
  }
  static int s_destroyed;

 private:
  // A private destructor means the object can only end through Release.
  ~TestObject() = default;
  // Starts at 1, the reference held by whoever called new.
  ULONG m_refs = 1;
};
int TestObject::s_destroyed = 0;

// On success QueryInterface raises the count to 2 and Release drops the creator's reference,
// leaving 1 for the caller. On failure Release goes from 1 to 0 and deletes the object, and *ppv
// is already null.
HRESULT CreateTestObject(REFIID riid, void** ppv) {
  TestObject* object = new TestObject();
  HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

// Live BSTRs as counted by the Linux stand-ins; on Windows the system allocates them and nothing is counted.
void ExpectLiveBstrs(long expected) {
  if (platform::kAllocationsCounted) {
    EXPECT_EQ(expected, platform::LiveAllocations().bstrs);
  }
}

}  // namespace

TEST(PlatformBstrTest, LengthAndFree) {
  platform::AllocationCounts before = platform::LiveAllocations();
  // The text is 7 units long: E, colon, backslash and the four letters of disc.
  BSTR text = SysAllocString(OLESTR("E:\\disc"));
  ASSERT_NE(nullptr, text);
  EXPECT_EQ(7u, SysStringLen(text));
  EXPECT_EQ(WideString(OLESTR("E:\\disc")), WideString(text));
  // A null source with length 3 yields three zeroed units plus a terminator at index 3.
  BSTR zeroed = SysAllocStringLen(nullptr, 3);
  EXPECT_EQ(3u, SysStringLen(zeroed));
  EXPECT_EQ(0, zeroed[0]);
  EXPECT_EQ(0, zeroed[3]);
  ExpectLiveBstrs(before.bstrs + 2);
  SysFreeString(text);
  SysFreeString(zeroed);
  // Freeing null must be a no-op that leaves the live count unchanged.
  SysFreeString(nullptr);
  EXPECT_EQ(nullptr, SysAllocString(nullptr));
  EXPECT_EQ(0u, SysStringLen(nullptr));
  ExpectLiveBstrs(before.bstrs);
}

TEST(PlatformSafeArrayTest, DestroyingAVariantArrayFreesItsStrings) {
  platform::AllocationCounts before = platform::LiveAllocations();
  // A vector of 3 VARIANTs with lower bound 0, so its bounds are 0 and 2.
  SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, 0, 3);
  ASSERT_NE(nullptr, psa);
  VARIANT* items = nullptr;
  ASSERT_EQ(S_OK, SafeArrayAccessData(psa, reinterpret_cast<void**>(&items)));
  const OLECHAR* paths[] = {OLESTR("E:\\"), OLESTR("\\\\?\\Volume{1}\\"), OLESTR("/dev/sr0\\")};
  for (int i = 0; i < 3; ++i) {
    items[i].vt = VT_BSTR;
    items[i].bstrVal = SysAllocString(paths[i]);
  }
  // Destroying the array while the access still holds it must fail and leave the array intact. The
  // bound checks and the later successful destroy depend on that.
  EXPECT_NE(S_OK, SafeArrayDestroy(psa));  // still locked by the access
  ASSERT_EQ(S_OK, SafeArrayUnaccessData(psa));
  LONG lower = -1, upper = -1;
  EXPECT_EQ(S_OK, SafeArrayGetLBound(psa, 1, &lower));
  EXPECT_EQ(S_OK, SafeArrayGetUBound(psa, 1, &upper));
  EXPECT_EQ(0, lower);
  EXPECT_EQ(2, upper);
  ExpectLiveBstrs(before.bstrs + 3);
  // Destroying the array clears each VARIANT, which frees all three BSTRs. The count then falls
  // back to the starting value.
  EXPECT_EQ(S_OK, SafeArrayDestroy(psa));
  ExpectLiveBstrs(before.bstrs);
  EXPECT_EQ(before.safeArrays, platform::LiveAllocations().safeArrays);
}

TEST(PlatformClassTableTest, CreationResults) {
  // The registration lasts only for this scope; the second test shows the table being restored
  // when the scope ends.
  platform::ScopedClassRegistration classes;
  classes.Register(kTestClass, CLSCTX_INPROC_SERVER, CreateTestObject);
  // Starts with one reference, dropped at the end of the test.
  TestObject* outer = new TestObject();  // only offered as an aggregating outer object
  struct Case {
    const CLSID* clsid;
    IUnknown* outer;
    DWORD context;
    const IID* iid;
    HRESULT result;
  } cases[] = {
      {&kTestClass, nullptr, CLSCTX_ALL, &IID_IUnknown, S_OK},                          // created
      {&kOtherInterface, nullptr, CLSCTX_ALL, &IID_IUnknown, REGDB_E_CLASSNOTREG},      // not registered
      {&kTestClass, nullptr, CLSCTX_LOCAL_SERVER, &IID_IUnknown, REGDB_E_CLASSNOTREG},  // context mismatch
      {&kTestClass, nullptr, CLSCTX_ALL, &kOtherInterface, E_NOINTERFACE},              // not offered
      {&kTestClass, outer, CLSCTX_ALL, &IID_IUnknown, CLASS_E_NOAGGREGATION},           // aggregation
  };
  for (const Case& c : cases) {
    // Seeded with a non-null value, so each failing case proves that CoCreateInstance writes null.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(c.result, CoCreateInstance(*c.clsid, c.outer, c.context, *c.iid, &object));
    if (c.result == S_OK) {
      ASSERT_NE(nullptr, object);
      int destroyed = TestObject::s_destroyed;
      static_cast<IUnknown*>(object)->Release();
      // One more destroyed object shows the caller received exactly one reference and no extra one
      // was leaked.
      EXPECT_EQ(destroyed + 1, TestObject::s_destroyed);  // the caller held the only reference
    } else {
      EXPECT_EQ(nullptr, object);
    }
  }
  // A null out pointer must be refused before any object is made.
  EXPECT_EQ(E_POINTER, CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr));
  outer->Release();
}

TEST(PlatformClassTableTest, ScopedRegistrationRestoresTheTable) {
  void* object = nullptr;
  {
    platform::ScopedClassRegistration outer;
    outer.Register(kTestClass, CLSCTX_INPROC_SERVER, CreateTestObject);
    {
      platform::ScopedClassRegistration inner;
      inner.Clear();
      EXPECT_EQ(REGDB_E_CLASSNOTREG,
                CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, IID_IUnknown, &object));
    }
    ASSERT_EQ(S_OK, CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, IID_IUnknown, &object));
    static_cast<IUnknown*>(object)->Release();
  }
  // After outer ends, the class is gone again.
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, IID_IUnknown, &object));
}
