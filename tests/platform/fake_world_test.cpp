// The fake platform's own promises that the disc tests lean on: refusals, faults and the ledger.
#include "platform/fake/fake_world.h"

#include <gtest/gtest.h>

#include <string>

// UTF-16 text in the platform's unit (char16_t on Linux, wchar_t on Windows).
using WideString = std::basic_string<OLECHAR>;

namespace {

// object starts as null, so a failed creation returns null. The HRESULT is reported only when a
// place for it is given.
template <typename T>
T* Create(const CLSID& clsid, const IID& iid, HRESULT* result = nullptr) {
  void* object = nullptr;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, &object);
  if (result != nullptr) *result = hr;
  return static_cast<T*>(object);
}

BSTR Bstr(const OLECHAR* text) { return SysAllocString(text); }

// The BSTR is freed right after initialization. The caller owns the returned reference. EXPECT
// rather than ASSERT keeps the return value valid even when initialization fails.
IDiscRecorder2* OpenRecorder(const OLECHAR* id) {
  auto* recorder = Create<IDiscRecorder2>(CLSID_MsftDiscRecorder2, IID_IDiscRecorder2);
  BSTR bstr = Bstr(id);
  EXPECT_EQ(S_OK, recorder->InitializeDiscRecorder(bstr));
  SysFreeString(bstr);
  return recorder;
}

TEST(FakeWorldTest, LockHeldByAnotherProgramIsRefusedAndNamed) {
  fake::World world;
  // The record AddRecorder returns is changed in place before any object opens it. A preset
  // lockOwner stands for a lock held by another program.
  world.AddRecorder("r1", {"E:\\"}).lockOwner = "Other Burner";
  IDiscRecorder2* recorder = OpenRecorder(OLESTR("r1"));
  BSTR name = Bstr(OLESTR("morvadyn"));
  EXPECT_EQ(E_IMAPI_RECORDER_LOCKED, recorder->AcquireExclusiveAccess(VARIANT_TRUE, name));
  SysFreeString(name);
  BSTR owner = nullptr;
  // The owner name comes back as a new BSTR that the caller must free.
  ASSERT_EQ(S_OK, recorder->get_ExclusiveAccessOwner(&owner));
  EXPECT_EQ(WideString(OLESTR("Other Burner")), WideString(owner));
  SysFreeString(owner);
  recorder->Release();
  EXPECT_EQ("Other Burner", world.RecorderAt(0).lockOwner);  // another program's lock outlives us
  // The ledger shows no object outliving its last Release.
  EXPECT_TRUE(world.LiveObjects().empty());
}

TEST(FakeWorldTest, LastReleaseGivesBackTheLock) {
  fake::World world;
  world.AddRecorder("r1", {"E:\\"});
  IDiscRecorder2* recorder = OpenRecorder(OLESTR("r1"));
  BSTR name = Bstr(OLESTR("morvadyn"));
  EXPECT_EQ(S_OK, recorder->AcquireExclusiveAccess(VARIANT_TRUE, name));
  SysFreeString(name);
  EXPECT_EQ("morvadyn", world.RecorderAt(0).lockOwner);
  recorder->Release();
  // The last Release of a recorder that took the lock hands it back and empties the owner name.
  EXPECT_EQ("", world.RecorderAt(0).lockOwner);
}

TEST(FakeWorldTest, WriteRefusesMediaThatIsNotBlank) {
  fake::World world;
  world.AddRecorder("r1", {"E:\\"}).blank = false;
  IDiscRecorder2* recorder = OpenRecorder(OLESTR("r1"));
  auto* builder = Create<IFileSystemImage>(CLSID_MsftFileSystemImage, IID_IFileSystemImage);
  IFileSystemImageResult* result = nullptr;
  ASSERT_EQ(S_OK, builder->CreateResultImage(&result));
  IStream* stream = nullptr;
  ASSERT_EQ(S_OK, result->get_ImageStream(&stream));
  auto* writer = Create<IDiscFormat2Data>(CLSID_MsftDiscFormat2Data, IID_IDiscFormat2Data);
  ASSERT_EQ(S_OK, writer->put_Recorder(recorder));
  BSTR name = Bstr(OLESTR("morvadyn"));
  ASSERT_EQ(S_OK, writer->put_ClientName(name));
  SysFreeString(name);
  EXPECT_EQ(E_IMAPI_DF2DATA_MEDIA_NOT_BLANK, writer->Write(stream));
  // A refused write records no burn.
  EXPECT_TRUE(world.RecorderAt(0).burns.empty());
  // All five objects are released, the writer before the recorder it holds.
  for (IUnknown* object : std::initializer_list<IUnknown*>{stream, result, builder, writer, recorder})
    object->Release();
  EXPECT_TRUE(world.LiveObjects().empty());  // the writer gave back its hold on the recorder
  EXPECT_TRUE(world.LedgerProblems().empty());
}

TEST(FakeWorldTest, FaultHitsTheChosenCallOnceOrFromThenOn) {
  fake::World world;
  world.AddRecorder("r1", {"E:\\"});
  // Each fault names the call, the result, and which call to hit, here the second. false hits that
  // call once; true hits it and every later one. Trace: CloseTray gives S_OK, E_FAIL, S_OK;
  // EjectMedia gives S_OK, E_ACCESSDENIED, E_ACCESSDENIED.
  world.Inject({"IDiscRecorder2::CloseTray", E_FAIL, 2, false});
  world.Inject({"IDiscRecorder2::EjectMedia", E_ACCESSDENIED, 2, true});
  IDiscRecorder2* recorder = OpenRecorder(OLESTR("r1"));
  EXPECT_EQ(S_OK, recorder->CloseTray());
  EXPECT_EQ(E_FAIL, recorder->CloseTray());
  EXPECT_EQ(S_OK, recorder->CloseTray());
  EXPECT_EQ(S_OK, recorder->EjectMedia());
  EXPECT_EQ(E_ACCESSDENIED, recorder->EjectMedia());
  EXPECT_EQ(E_ACCESSDENIED, recorder->EjectMedia());
  recorder->Release();
}

TEST(FakeWorldTest, CreationCanSucceedWithoutAnObjectOrBeUnregistered) {
  fake::World world;
  // Injecting S_OK on creation makes creation report success while handing back no object.
  world.Inject({"CoCreateInstance(MsftFileSystemImage)", S_OK});
  HRESULT hr = E_FAIL;
  EXPECT_EQ(nullptr, Create<IFileSystemImage>(CLSID_MsftFileSystemImage, IID_IFileSystemImage, &hr));
  EXPECT_EQ(S_OK, hr);
  // Unregistering makes creation fail with REGDB_E_CLASSNOTREG.
  world.SetRegistered(fake::FakeClass::DiscMaster, false);
  EXPECT_EQ(nullptr, Create<IDiscMaster2>(CLSID_MsftDiscMaster2, IID_IDiscMaster2, &hr));
  EXPECT_EQ(REGDB_E_CLASSNOTREG, hr);
  // Neither call made an object, so nothing was counted.
  EXPECT_EQ(0, world.ObjectsCreated());
}

TEST(FakeWorldTest, LedgerReportsLeaksAndReleasesAfterTheLast) {
  fake::World world;
  auto* master = Create<IDiscMaster2>(CLSID_MsftDiscMaster2, IID_IDiscMaster2);
  // Ledger entries read as interface#serial with the current reference count.
  EXPECT_EQ(std::vector<std::string>{"IDiscMaster2#1 (refs 1)"}, world.LiveObjects());
  master->Release();
  // A Release past the last one is recorded as a ledger problem, not counted as a live object.
  master->Release();
  EXPECT_TRUE(world.LiveObjects().empty());
  EXPECT_EQ(std::vector<std::string>{"IDiscMaster2#1: Release after its last Release"},
            world.LedgerProblems());
}

}  // namespace
