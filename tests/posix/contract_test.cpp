// The contract of the disc classes, run against the fake platform and the posix platform (through an
// image-file recorder), so the fake never answers more kindly than the real classes do.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/fake/fake_world.h"
#include "platform/interface_defaults.h"
#include "tests/posix/posix_fixture.h"

namespace posix_test {
namespace {

/// One platform with one blank, rewritable recorder named V:.
class ContractPlatform {
 public:
  // The fixture owns each platform through a std::unique_ptr to this base, so the virtual
  // destructor is what lets PosixPlatform's destructor run and clear its recorder setting.
  virtual ~ContractPlatform() = default;
  // Every test passes this id to InitializeDiscRecorder and expects it back as the master's first
  // item. The fake gives a fixed name; the posix platform gives the image file's path.
  virtual std::string RecorderId() const = 0;
  /// Another program takes exclusive access of the recorder under the name "other", or gives it back.
  virtual void LockByAnotherProgram() = 0;
  // Must end the lock taken by LockByAnotherProgram: the tests then expect the test's own recorder
  // to acquire exclusive access with S_OK.
  virtual void UnlockByAnotherProgram() = 0;
};

// Keeps its recorder in a world of its own, so each test gets a fresh recorder with no owner and
// blank media.
class FakePlatform : public ContractPlatform {
 public:
  // m_world is declared before m_recorder, so the world exists when AddRecorder is called and the
  // reference binds to a recorder the world holds. The media type is set so that
  // get_CurrentPhysicalMediaType answers IMAPI_MEDIA_TYPE_DISK, which
  // TheDataWriterRefusesWhatItCannotUse expects on both platforms.
  FakePlatform() : m_recorder(m_world.AddRecorder("fake-recorder", {"V:\\"})) {
    m_recorder.mediaType = IMAPI_MEDIA_TYPE_DISK;
  }
  std::string RecorderId() const override { return "fake-recorder"; }
  // On the fake, a lock is only the owner name the recorder reports; get_ExclusiveAccessOwner then
  // reads "other".
  void LockByAnotherProgram() override { m_recorder.lockOwner = "other"; }
  void UnlockByAnotherProgram() override { m_recorder.lockOwner.clear(); }

 private:
  fake::World m_world;
  fake::Recorder& m_recorder;
};

// Runs the posix classes over an image file in a scratch folder, with the recorder setting naming
// it V:.
class PosixPlatform : public ContractPlatform {
 public:
  // m_image is built from m_scratch, which works only because m_scratch is declared, and so
  // initialized, before m_image. The setting pairs "V:" with the image path; the tests then open
  // the recorder by that path and look for "V:\" among its volume path names.
  PosixPlatform() : m_image((m_scratch / "disc.iso").string()) {
    platform::RegisterPosixClasses();
    platform::SetRecorderSetting(("V:=" + m_image).c_str());
  }
  // Drops the other recorder's reference before the setting is cleared. Both happen in the body,
  // before any member, m_registration included, is destroyed.
  ~PosixPlatform() override {
    m_other.Reset();
    platform::SetRecorderSetting(nullptr);
  }
  std::string RecorderId() const override { return m_image; }
  // A second recorder object is bound to the same image and takes exclusive access under "other".
  // The lock lasts as long as m_other keeps that object.
  void LockByAnotherProgram() override {
    CoCreateInstance(CLSID_MsftDiscRecorder2, nullptr, CLSCTX_INPROC_SERVER, IID_IDiscRecorder2,
                     m_other.OutVoid());
    m_other->InitializeDiscRecorder(Bstr(m_image));
    m_other->AcquireExclusiveAccess(VARIANT_TRUE, Bstr("other"));
  }
  // Releasing the only reference to the other recorder is what the tests expect to end its lock.
  void UnlockByAnotherProgram() override { m_other.Reset(); }

 private:
  // Declared first, so it is destroyed after every other member.
  platform::ScopedClassRegistration m_registration;
  disc_contents::ScratchFolder m_scratch;
  std::string m_image;
  Ref<IDiscRecorder2> m_other;
};

// One parameter per platform. The factory returns a new platform that the fixture's unique_ptr
// takes ownership of.
struct PlatformMaker {
  const char* name;
  std::function<ContractPlatform*()> make;
};

// gtest calls this to print a parameter, so failure messages show the platform name instead of raw
// bytes.
void PrintTo(const PlatformMaker& maker, std::ostream* out) { *out << maker.name; }

// A stream that is neither platform's own.
struct ForeignStream : platform::InterfaceDefaults<IStream> {
  // Refuses every interface the writer asks for, so the stream belongs to neither platform. Write
  // must then answer E_IMAPI_DF2DATA_STREAM_NOT_SUPPORTED.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The object lives on the test's stack: the counts are fixed and nothing is ever freed.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

class ContractTest : public ::testing::TestWithParam<PlatformMaker> {
 protected:
  // Each test builds a fresh platform, then writes a one-file source folder. MakeStream uses that
  // folder, and so do the AddTree checks.
  ContractTest() : m_platform(GetParam().make()) {
    disc_contents::WriteFile(m_scratch / "source" / "file.txt", "contract");
  }

  // An ASSERT in this void helper returns only from the helper. The calling test goes on after a
  // failure.
  template <class T>
  void Create(const CLSID& clsid, const IID& iid, Ref<T>* object) {
    ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iid, object->OutVoid()));
    ASSERT_NE(nullptr, object->Get());
  }

  // A recorder object can be bound only once, so each call makes a new object.
  void OpenRecorder(Ref<IDiscRecorder2>* recorder) {
    Create(CLSID_MsftDiscRecorder2, IID_IDiscRecorder2, recorder);
    ASSERT_EQ(S_OK, (*recorder)->InitializeDiscRecorder(Bstr(m_platform->RecorderId())));
  }

  // Builds an image of the scratch source folder with the builder's default file systems, then
  // hands out its stream.
  void MakeStream(Ref<IStream>* stream) {
    Ref<IFileSystemImage> image;
    Create(CLSID_MsftFileSystemImage, IID_IFileSystemImage, &image);
    Ref<IFsiDirectoryItem> root;
    ASSERT_EQ(S_OK, image->get_Root(root.Out()));
    ASSERT_EQ(S_OK, root->AddTree(Bstr((m_scratch / "source").string()), VARIANT_FALSE));
    Ref<IFileSystemImageResult> result;
    ASSERT_EQ(S_OK, image->CreateResultImage(result.Out()));
    ASSERT_EQ(S_OK, result->get_ImageStream(stream->Out()));
  }

  // Sets both the recorder and a client name; without the name, Write fails with
  // E_IMAPI_DF2DATA_CLIENT_NAME_IS_NOT_VALID.
  void MakeWriter(IDiscRecorder2* recorder, Ref<IDiscFormat2Data>* writer) {
    Create(CLSID_MsftDiscFormat2Data, IID_IDiscFormat2Data, writer);
    ASSERT_EQ(S_OK, (*writer)->put_Recorder(recorder));
    ASSERT_EQ(S_OK, (*writer)->put_ClientName(Bstr("morvadyn")));
  }

  // Builds a new stream and a new writer on every call, so repeated writes differ only in the
  // state of the media.
  HRESULT Write(IDiscRecorder2* recorder) {
    Ref<IStream> stream;
    MakeStream(&stream);
    Ref<IDiscFormat2Data> writer;
    MakeWriter(recorder, &writer);
    return writer->Write(stream.Get());
  }

  // If put_Recorder fails, that failure is returned and EraseMedia is never called.
  HRESULT Erase(IDiscRecorder2* recorder) {
    Ref<IDiscFormat2Erase> eraser;
    Create(CLSID_MsftDiscFormat2Erase, IID_IDiscFormat2Erase, &eraser);
    HRESULT hr = eraser->put_Recorder(recorder);
    return SUCCEEDED(hr) ? eraser->EraseMedia() : hr;
  }

  disc_contents::ScratchFolder m_scratch;
  std::unique_ptr<ContractPlatform> m_platform;
};

// Valid indexes run from 0 to count-1. Both count and -1 must give E_INVALIDARG, and a null
// out-pointer gives E_POINTER.
TEST_P(ContractTest, TheMasterListsTheRecorders) {
  Ref<IDiscMaster2> master;
  Create(CLSID_MsftDiscMaster2, IID_IDiscMaster2, &master);
  VARIANT_BOOL supported = VARIANT_FALSE;
  EXPECT_EQ(S_OK, master->get_IsSupportedEnvironment(&supported));
  EXPECT_NE(VARIANT_FALSE, supported);
  LONG count = 0;
  ASSERT_EQ(S_OK, master->get_Count(&count));
  ASSERT_GE(count, 1);
  BSTR id = nullptr;
  ASSERT_EQ(S_OK, master->get_Item(0, &id));
  EXPECT_EQ(m_platform->RecorderId(), Narrow(id));
  // The string is freed before id is reused as the out-pointer of the failing calls.
  SysFreeString(id);
  EXPECT_EQ(E_INVALIDARG, master->get_Item(count, &id));
  EXPECT_EQ(E_INVALIDARG, master->get_Item(-1, &id));
  EXPECT_EQ(E_POINTER, master->get_Count(nullptr));
  EXPECT_EQ(E_POINTER, master->get_IsSupportedEnvironment(nullptr));
}

// Before binding, every recorder method answers E_UNEXPECTED. An unknown id gives E_INVALIDARG,
// and binding again gives E_UNEXPECTED, even with the same id.
TEST_P(ContractTest, ARecorderIsBoundOnceToAKnownId) {
  Ref<IDiscRecorder2> recorder;
  Create(CLSID_MsftDiscRecorder2, IID_IDiscRecorder2, &recorder);
  SAFEARRAY* paths = nullptr;
  BSTR owner = nullptr;
  // Every method before the binding.
  EXPECT_EQ(E_UNEXPECTED, recorder->get_VolumePathNames(&paths));
  EXPECT_EQ(E_UNEXPECTED, recorder->AcquireExclusiveAccess(VARIANT_TRUE, Bstr("morvadyn")));
  EXPECT_EQ(E_UNEXPECTED, recorder->get_ExclusiveAccessOwner(&owner));
  EXPECT_EQ(E_UNEXPECTED, recorder->ReleaseExclusiveAccess());
  EXPECT_EQ(E_UNEXPECTED, recorder->EjectMedia());
  EXPECT_EQ(E_UNEXPECTED, recorder->CloseTray());

  EXPECT_EQ(E_INVALIDARG, recorder->InitializeDiscRecorder(Bstr("no such recorder")));
  ASSERT_EQ(S_OK, recorder->InitializeDiscRecorder(Bstr(m_platform->RecorderId())));
  EXPECT_EQ(E_UNEXPECTED, recorder->InitializeDiscRecorder(Bstr(m_platform->RecorderId())));
  ASSERT_EQ(S_OK, recorder->get_VolumePathNames(&paths));
  std::vector<std::string> names = TakeTexts(paths);
  EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "V:\\"));
  EXPECT_EQ(S_OK, recorder->EjectMedia());
  EXPECT_EQ(S_OK, recorder->CloseTray());
}

TEST_P(ContractTest, ExclusiveAccessHasOneHolderAndShowsIt) {
  Ref<IDiscRecorder2> recorder;
  OpenRecorder(&recorder);
  auto owner = [&recorder] {
    BSTR name = nullptr;
    EXPECT_EQ(S_OK, recorder->get_ExclusiveAccessOwner(&name));
    std::string text = Narrow(name);
    SysFreeString(name);
    return text;
  };
  // Three owner names are refused: the empty one, one of 64 characters, and one with a slash.
  for (const std::string& name : {std::string(), std::string(64, 'a'), std::string("a/b")})
    EXPECT_EQ(E_INVALIDARG, recorder->AcquireExclusiveAccess(VARIANT_TRUE, Bstr(name))) << name;
  EXPECT_EQ("", owner());
  EXPECT_EQ(S_OK, recorder->AcquireExclusiveAccess(VARIANT_TRUE, Bstr("morvadyn")));
  // Acquiring again under the same name succeeds, and so does a second release.
  EXPECT_EQ(S_OK, recorder->AcquireExclusiveAccess(VARIANT_TRUE, Bstr("morvadyn")));
  EXPECT_EQ("morvadyn", owner());
  EXPECT_EQ(S_OK, recorder->ReleaseExclusiveAccess());
  EXPECT_EQ(S_OK, recorder->ReleaseExclusiveAccess());
  EXPECT_EQ("", owner());

  // While another program holds the lock, acquiring fails, yet the owner still reads back as
  // "other".
  m_platform->LockByAnotherProgram();
  EXPECT_EQ(E_IMAPI_RECORDER_LOCKED, recorder->AcquireExclusiveAccess(VARIANT_TRUE, Bstr("morvadyn")));
  EXPECT_EQ("other", owner());
  m_platform->UnlockByAnotherProgram();
  EXPECT_EQ(S_OK, recorder->AcquireExclusiveAccess(VARIANT_TRUE, Bstr("morvadyn")));
}

TEST_P(ContractTest, TheDataWriterRefusesWhatItCannotUse) {
  Ref<IDiscRecorder2> unbound;
  Create(CLSID_MsftDiscRecorder2, IID_IDiscRecorder2, &unbound);
  Ref<IDiscRecorder2> recorder;
  OpenRecorder(&recorder);
  Ref<IStream> stream;
  MakeStream(&stream);
  Ref<IDiscFormat2Data> writer;
  Create(CLSID_MsftDiscFormat2Data, IID_IDiscFormat2Data, &writer);

  // supported starts as TRUE, so the next checks prove a refused recorder writes VARIANT_FALSE
  // into it rather than leaving it alone.
  VARIANT_BOOL supported = VARIANT_TRUE;
  EXPECT_EQ(E_POINTER, writer->IsRecorderSupported(nullptr, &supported));
  EXPECT_EQ(E_INVALIDARG, writer->IsRecorderSupported(unbound.Get(), &supported));
  EXPECT_EQ(VARIANT_FALSE, supported);
  EXPECT_EQ(S_OK, writer->IsRecorderSupported(recorder.Get(), &supported));
  EXPECT_NE(VARIANT_FALSE, supported);
  EXPECT_EQ(E_POINTER, writer->put_Recorder(nullptr));
  EXPECT_EQ(E_IMAPI_DF2DATA_CLIENT_NAME_IS_NOT_VALID, writer->put_ClientName(Bstr("")));

  // Without a recorder.
  SAFEARRAY* types = nullptr;
  IMAPI_MEDIA_PHYSICAL_TYPE type = IMAPI_MEDIA_TYPE_UNKNOWN;
  EXPECT_EQ(E_IMAPI_RECORDER_REQUIRED, writer->get_SupportedMediaTypes(&types));
  EXPECT_EQ(E_IMAPI_RECORDER_REQUIRED, writer->get_CurrentPhysicalMediaType(&type));
  // The recorder check comes before the client-name check: no name is set yet, and still the error
  // is E_IMAPI_RECORDER_REQUIRED.
  EXPECT_EQ(E_IMAPI_RECORDER_REQUIRED, writer->Write(stream.Get()));

  ASSERT_EQ(S_OK, writer->put_Recorder(recorder.Get()));
  EXPECT_EQ(S_OK, writer->get_CurrentPhysicalMediaType(&type));
  EXPECT_EQ(IMAPI_MEDIA_TYPE_DISK, type);
  ASSERT_EQ(S_OK, writer->get_SupportedMediaTypes(&types));
  SafeArrayDestroy(types);
  // The empty name was refused earlier, so no client name is set and Write refuses the stream for
  // that reason.
  EXPECT_EQ(E_IMAPI_DF2DATA_CLIENT_NAME_IS_NOT_VALID, writer->Write(stream.Get()));
  ASSERT_EQ(S_OK, writer->put_ClientName(Bstr("morvadyn")));
  // With a name set, a null stream gives E_POINTER.
  EXPECT_EQ(E_POINTER, writer->Write(nullptr));
  ForeignStream foreign;
  EXPECT_EQ(E_IMAPI_DF2DATA_STREAM_NOT_SUPPORTED, writer->Write(&foreign));
}

// An image file's stream, as SHCreateStreamOnFileEx opens it: a file of whole sectors is written, another
// size is not; a file that is missing or a folder gives no stream.
TEST_P(ContractTest, AnImageFilesStreamIsWrittenWhenItHoldsWholeSectors) {
  // whole.iso is 64 sectors of 2048 bytes (131072 bytes); odd.iso is one byte longer, 131073.
  disc_contents::WriteFile(m_scratch / "whole.iso", disc_contents::RandomBytes(64 * 2048, 1));
  disc_contents::WriteFile(m_scratch / "odd.iso", disc_contents::RandomBytes(64 * 2048 + 1, 2));
  auto open = [this](const std::string& name, Ref<IStream>* stream) {
    std::vector<WCHAR> path = Wide((m_scratch / name).string());
    return SHCreateStreamOnFileEx(path.data(), STGM_READ | STGM_SHARE_DENY_WRITE, FILE_ATTRIBUTE_NORMAL,
                                  FALSE, nullptr, stream->Out());
  };
  Ref<IStream> missing;
  // Both platforms must give the same failure code for a missing file and leave the stream null.
  EXPECT_EQ(MakeResult(0x80070002), open("missing.iso", &missing));
  EXPECT_EQ(nullptr, missing.Get());
  Ref<IStream> folder;
  EXPECT_EQ(E_ACCESSDENIED, open("source", &folder));

  Ref<IDiscRecorder2> recorder;
  OpenRecorder(&recorder);
  Ref<IDiscFormat2Data> writer;
  MakeWriter(recorder.Get(), &writer);
  Ref<IStream> odd;
  ASSERT_EQ(S_OK, open("odd.iso", &odd));
  // 131073 bytes is not a whole number of sectors, so the writer refuses the stream.
  EXPECT_EQ(E_IMAPI_DF2DATA_STREAM_NOT_SUPPORTED, writer->Write(odd.Get()));
  Ref<IStream> whole;
  ASSERT_EQ(S_OK, open("whole.iso", &whole));
  EXPECT_EQ(S_OK, writer->Write(whole.Get()));
}

// A lock held by another program stops both a write and an erase. A second write onto written
// media is refused as not blank, and erasing lets the next write succeed.
TEST_P(ContractTest, WritesNeedBlankMediaAndEraseMakesItBlank) {
  Ref<IDiscRecorder2> recorder;
  OpenRecorder(&recorder);
  m_platform->LockByAnotherProgram();
  EXPECT_EQ(E_IMAPI_RECORDER_LOCKED, Write(recorder.Get()));
  EXPECT_EQ(E_IMAPI_RECORDER_LOCKED, Erase(recorder.Get()));
  m_platform->UnlockByAnotherProgram();

  EXPECT_EQ(S_OK, Write(recorder.Get()));
  EXPECT_EQ(E_IMAPI_DF2DATA_MEDIA_NOT_BLANK, Write(recorder.Get()));
  EXPECT_EQ(S_OK, Erase(recorder.Get()));
  EXPECT_EQ(S_OK, Write(recorder.Get()));
}

// A sink on the stack: its references are only counted.
template <class Events>
struct CountingSink : platform::DispatchDefaults<Events> {
  // iid refers to a global IID constant, which outlives the sink.
  explicit CountingSink(const IID& events) : iid(events) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    // Answers only IUnknown, IDispatch and the one events interface given at construction; any
    // other IID gives E_NOINTERFACE with *ppv set to null.
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != iid) return E_NOINTERFACE;
    *ppv = static_cast<Events*>(this);
    AddRef();
    return S_OK;
  }
  // refs starts at 1 for the owner on the stack. The test reads it directly: 2 while advised, back
  // to 1 after Unadvise.
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }
  const IID& iid;
  long refs = 1;
};

struct WriteSink : CountingSink<DDiscFormat2DataEvents> {
  WriteSink() : CountingSink(IID_DDiscFormat2DataEvents) {}
  // Does nothing: the test checks only reference counts.
  HRESULT STDMETHODCALLTYPE Update(IDispatch*, IDispatch*) override { return S_OK; }
};

// Both formats offer their events on the interface of their own alone; a sink is held from Advise to
// Unadvise, and a cookie is good once.
TEST_P(ContractTest, FormatsOfferTheirOwnEvents) {
  // kEvents is in the same order as formats, so kEvents[1 - i] is the other format's events. The
  // writer must refuse the erase events, and the eraser the data events.
  const IID* kEvents[] = {&IID_DDiscFormat2DataEvents, &IID_DDiscFormat2EraseEvents};
  Ref<IDiscFormat2Data> writer;
  Create(CLSID_MsftDiscFormat2Data, IID_IDiscFormat2Data, &writer);
  Ref<IDiscFormat2Erase> eraser;
  Create(CLSID_MsftDiscFormat2Erase, IID_IDiscFormat2Erase, &eraser);
  IUnknown* formats[] = {writer.Get(), eraser.Get()};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    Ref<IConnectionPointContainer> container;
    ASSERT_EQ(S_OK, formats[i]->QueryInterface(IID_IConnectionPointContainer, container.OutVoid()));
    Ref<IConnectionPoint> point;
    // Asking for the other format's events must give the same failure code on both platforms.
    EXPECT_EQ(MakeResult(0x80040200), container->FindConnectionPoint(*kEvents[1 - i], point.Out()));
    ASSERT_EQ(S_OK, container->FindConnectionPoint(*kEvents[i], point.Out()));
    IID offered{};
    EXPECT_EQ(S_OK, point->GetConnectionInterface(&offered));
    EXPECT_TRUE(offered == *kEvents[i]);
  }
  Ref<IConnectionPointContainer> container;
  ASSERT_EQ(S_OK, writer->QueryInterface(IID_IConnectionPointContainer, container.OutVoid()));
  Ref<IConnectionPoint> point;
  ASSERT_EQ(S_OK, container->FindConnectionPoint(IID_DDiscFormat2DataEvents, point.Out()));
  WriteSink sink;
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, point->Advise(&sink, &cookie));
  EXPECT_EQ(2, sink.refs);
  EXPECT_EQ(S_OK, point->Unadvise(cookie));
  EXPECT_EQ(1, sink.refs);
  // A cookie is good for one Unadvise only; the second fails with that same code.
  EXPECT_EQ(MakeResult(0x80040200), point->Unadvise(cookie));
}

TEST_P(ContractTest, TheEraserNeedsARecorder) {
  Ref<IDiscFormat2Erase> eraser;
  Create(CLSID_MsftDiscFormat2Erase, IID_IDiscFormat2Erase, &eraser);
  // A null recorder gives E_POINTER; with no recorder ever set, EraseMedia gives
  // E_IMAPI_RECORDER_REQUIRED.
  EXPECT_EQ(E_POINTER, eraser->put_Recorder(nullptr));
  EXPECT_EQ(E_IMAPI_RECORDER_REQUIRED, eraser->EraseMedia());
}

TEST_P(ContractTest, TheImageBuilderChecksItsArguments) {
  Ref<IFileSystemImage> image;
  Create(CLSID_MsftFileSystemImage, IID_IFileSystemImage, &image);
  // Of the file-system sets tried, none, 8 and 7 are refused, and 3 is accepted.
  EXPECT_EQ(E_INVALIDARG, image->put_FileSystemsToCreate(FsiFileSystemNone));
  EXPECT_EQ(E_INVALIDARG, image->put_FileSystemsToCreate(static_cast<FsiFileSystems>(8)));
  EXPECT_EQ(E_INVALIDARG, image->put_FileSystemsToCreate(static_cast<FsiFileSystems>(7)));  // no UDF here
  EXPECT_EQ(S_OK, image->put_FileSystemsToCreate(static_cast<FsiFileSystems>(3)));
  // An unknown media type is refused, and so is one cast from 20; a disk is accepted.
  EXPECT_EQ(E_INVALIDARG, image->ChooseImageDefaultsForMediaType(IMAPI_MEDIA_TYPE_UNKNOWN));
  EXPECT_EQ(E_INVALIDARG, image->ChooseImageDefaultsForMediaType(static_cast<IMAPI_MEDIA_PHYSICAL_TYPE>(20)));
  EXPECT_EQ(S_OK, image->ChooseImageDefaultsForMediaType(IMAPI_MEDIA_TYPE_DISK));
  EXPECT_EQ(E_POINTER, image->get_Root(nullptr));

  Ref<IFsiDirectoryItem> root;
  ASSERT_EQ(S_OK, image->get_Root(root.Out()));
  // A null or empty path gives IMAPI_E_INVALID_PATH, and so does a path to a file. A folder that
  // does not exist gives IMAPI_E_DIR_NOT_FOUND.
  EXPECT_EQ(IMAPI_E_INVALID_PATH, root->AddTree(nullptr, VARIANT_FALSE));
  EXPECT_EQ(IMAPI_E_INVALID_PATH, root->AddTree(Bstr(""), VARIANT_FALSE));
  EXPECT_EQ(IMAPI_E_DIR_NOT_FOUND, root->AddTree(Bstr((m_scratch / "missing").string()), VARIANT_FALSE));
  EXPECT_EQ(IMAPI_E_INVALID_PATH,
            root->AddTree(Bstr((m_scratch / "source" / "file.txt").string()), VARIANT_FALSE));
  // The trailing backslash is accepted and names the same folder, so adding it again without the
  // backslash fails with IMAPI_E_DUP_NAME.
  EXPECT_EQ(S_OK, root->AddTree(Bstr((m_scratch / "source").string() + "\\"), VARIANT_FALSE));
  EXPECT_EQ(IMAPI_E_DUP_NAME, root->AddTree(Bstr((m_scratch / "source").string()), VARIANT_FALSE));
}

// Starts from ISO9660 and Joliet, then puts ISO9660 alone. Choosing DVD+R restores both. Joliet
// alone, put afterwards, survives a refused media type.
TEST_P(ContractTest, MediaDefaultsPutTheirFileSystemsInPlaceAndASetPutAfterThemStays) {
  Ref<IFileSystemImage> image;
  Create(CLSID_MsftFileSystemImage, IID_IFileSystemImage, &image);
  FsiFileSystems set = FsiFileSystemNone;
  EXPECT_EQ(E_POINTER, image->get_FileSystemsToCreate(nullptr));
  ASSERT_EQ(S_OK, image->get_FileSystemsToCreate(&set));
  EXPECT_EQ(FsiFileSystemISO9660 | FsiFileSystemJoliet, set);  // at first
  ASSERT_EQ(S_OK, image->put_FileSystemsToCreate(FsiFileSystemISO9660));
  ASSERT_EQ(S_OK, image->ChooseImageDefaultsForMediaType(IMAPI_MEDIA_TYPE_DVDPLUSR));
  ASSERT_EQ(S_OK, image->get_FileSystemsToCreate(&set));
  EXPECT_EQ(FsiFileSystemISO9660 | FsiFileSystemJoliet, set);  // the media's defaults on both platforms
  ASSERT_EQ(S_OK, image->put_FileSystemsToCreate(FsiFileSystemJoliet));
  EXPECT_EQ(E_INVALIDARG, image->ChooseImageDefaultsForMediaType(IMAPI_MEDIA_TYPE_UNKNOWN));
  ASSERT_EQ(S_OK, image->get_FileSystemsToCreate(&set));
  EXPECT_EQ(FsiFileSystemJoliet, set);  // a refused media type changes nothing
}

// Each test runs twice, named by the parameter's name, which yields the suffixes "Fake" and
// "Posix".
INSTANTIATE_TEST_SUITE_P(Platforms, ContractTest,
                         ::testing::Values(PlatformMaker{"Fake", [] { return new FakePlatform(); }},
                                           PlatformMaker{"Posix", [] { return new PosixPlatform(); }}),
                         [](const ::testing::TestParamInfo<PlatformMaker>& info) { return info.param.name; });

}  // namespace
}  // namespace posix_test
