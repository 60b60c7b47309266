// The fake disc platform: the world's bookkeeping and its five classes with their helper objects.
#include "platform/fake/fake_world.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/disc_rules.h"
#include "platform/interface_defaults.h"

namespace fake {

namespace {

// Converts a wide string to UTF-8. A null pointer gives an empty string. The first call measures
// the buffer, and its count includes the terminator, so n <= 1 means the text is empty or the call
// failed. For L"ab", n is 3; the second call fills three bytes, and the resize drops the trailing
// zero to leave "ab".
std::string ToUtf8(const WCHAR* text) {
  if (text == nullptr) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
  out.resize(static_cast<size_t>(n) - 1);
  return out;
}

// The measured count includes the terminator. When it is 0, the one-element zeroed buffer still
// yields an empty BSTR. A null result from SysAllocString reaches callers, which report it as
// E_OUTOFMEMORY.
BSTR ToBstr(const std::string& text) {
  int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::vector<WCHAR> wide(static_cast<size_t>(n > 0 ? n : 1), 0);
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), n);
  return SysAllocString(wide.data());
}

// Any value other than the two standard ones is logged as its number, so a sink passing 1 shows up
// as "1" rather than "true".
std::string BoolText(VARIANT_BOOL value) {
  if (value == VARIANT_TRUE) return "true";
  if (value == VARIANT_FALSE) return "false";
  return std::to_string(value);
}

// Media the data writer takes: every known type but the pressed ones.
bool IsWritableMedia(int type) {
  // Type 0 and anything past IMAPI_MEDIA_TYPE_MAX are excluded before the read-only test is asked.
  return type >= 1 && type <= IMAPI_MEDIA_TYPE_MAX && !platform::IsReadOnlyMedia(type);
}

// A SAFEARRAY of count VARIANTs from index 0, each filled in by fill; null when memory runs out.
template <typename Fill>
SAFEARRAY* VariantArray(size_t count, Fill fill) {
  // The vector's lower bound is 0. Elements are filled in place through pvData, and fill must set
  // both vt and the value.
  SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(count));
  if (psa == nullptr) return nullptr;
  VARIANT* items = static_cast<VARIANT*>(psa->pvData);
  for (size_t i = 0; i < count; ++i) fill(i, items[i]);
  return psa;
}

// Paths are UTF-8 text: the file system is asked in its own terms (wide on Windows).
bool Exists(const std::string& path) {
  // The error_code overload turns file system errors into false instead of throwing. An empty path
  // is refused before the file system is asked.
  std::error_code error;
  return !path.empty() && std::filesystem::exists(std::filesystem::u8path(path), error);
}

bool IsDirectory(const std::string& path) {
  // An error, an empty path included, comes back as false through the error code.
  std::error_code error;
  return std::filesystem::is_directory(std::filesystem::u8path(path), error);
}

// The 2048-byte blocks the files below path take, a part block counting whole.
int64_t FolderBlocks(const std::string& path) {
  // Each regular file is rounded up to whole blocks: 1 or 2048 bytes take one block, and 2049
  // bytes take two. The walk shares one error code, so the first error ends the loop, and the
  // blocks counted so far are returned.
  std::error_code error;
  int64_t blocks = 0;
  for (std::filesystem::recursive_directory_iterator it(std::filesystem::u8path(path), error), end;
       !error && it != end; it.increment(error))
    if (it->is_regular_file(error)) blocks += static_cast<int64_t>((it->file_size(error) + 2047) / 2048);
  return blocks;
}

// A locked recorder refuses the program unless the lock is this recorder object's own.
bool LockedByOther(const Recorder& recorder, const void* holder) {
  // An empty lockOwner means unlocked. The holder is compared by object identity, so a second
  // FakeRecorder on the same drive counts as another.
  return !recorder.lockOwner.empty() && recorder.lockHolder != holder;
}

// Hands a new object to the world's ledger.
template <typename T>
T* Adopted(T* object) {
  // Adopt names the object and puts it in the world's owning ledger. The reference the constructor
  // starts with is the one the caller's out-pointer receives.
  object->m_pWorld->Adopt(object);
  return object;
}

// QueryInterface is routed through Query for the one offered interface. AddRef and Release go
// through Object's logged counting.
#define FAKE_IUNKNOWN(Iface)                                                   \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override { \
    return Query(this, riid, ppv, IID_##Iface, static_cast<Iface*>(this));     \
  }                                                                            \
  ULONG STDMETHODCALLTYPE AddRef() override { return DoAddRef(); }             \
  ULONG STDMETHODCALLTYPE Release() override { return DoRelease(); }

// The same for a class that offers its progress events through EventSource too.
#define FAKE_IUNKNOWN_WITH_EVENTS(Iface)                                                  \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {            \
    if (riid == IID_IConnectionPointContainer)                                            \
      return Query(this, riid, ppv, riid, static_cast<IConnectionPointContainer*>(this)); \
    return Query(this, riid, ppv, IID_##Iface, static_cast<Iface*>(this));                \
  }                                                                                       \
  ULONG STDMETHODCALLTYPE AddRef() override { return DoAddRef(); }                        \
  ULONG STDMETHODCALLTYPE Release() override { return DoRelease(); }

// Logs the call and returns an injected fault's result, if one applies.
#define FAKE_CALL(method, args)                           \
  do {                                                    \
    HRESULT injected = S_OK;                              \
    if (Faulted(method, args, injected)) return injected; \
  } while (0)

// Answers only IUnknown and the single offered IID. Both get the same self pointer, with one
// logged AddRef. An injected fault is checked before the pointer argument, so a fault can fire
// even with ppv null.
HRESULT Query(World::Object* object, REFIID riid, void** ppv, const IID& offered, IUnknown* self) {
  HRESULT hr = S_OK;
  // Faulted logs the call as "QueryInterface" and returns E_UNEXPECTED for an object already at
  // zero references.
  if (object->Faulted("QueryInterface", "", hr)) return hr;
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  // *ppv is cleared before this check, so a refused interface leaves the caller's pointer null.
  if (riid != IID_IUnknown && riid != offered) return E_NOINTERFACE;
  object->DoAddRef();
  *ppv = self;
  return S_OK;
}

// --- the image builder and its objects ---------------------------------------------------------------

struct ImageState {
  // A new image starts with ISO9660 and Joliet as its file systems until put_FileSystemsToCreate
  // or ChooseImageDefaultsForMediaType changes them.
  ImageContent content{"", false, "", FsiFileSystemISO9660 | FsiFileSystemJoliet, -1};
  // Set by the first successful AddTree. The state is shared through shared_ptr by every root item
  // and result image of one builder, so a second tree from any of them is refused.
  bool treeAdded = false;
};

class FakeStream : public platform::InterfaceDefaults<IStream>, public World::Object {
 public:
  // m_content is copied at construction, so later changes to the builder do not reach a stream
  // already handed out.
  FakeStream(World* world, const ImageContent& content) : Object(world, "IStream"), m_content(content) {}
  FAKE_IUNKNOWN(IStream)
  ImageContent m_content;
};

// An image file's stream, as SHCreateStreamOnFileEx gives one: the file's bytes from a position.
class FakeFileStream : public platform::InterfaceDefaults<IStream>, public World::Object {
 public:
  // The size comes from the opener's file_size; Seek from the end and Stat use it rather than
  // asking the file again.
  FakeFileStream(World* world, const std::string& path, uint64_t size)
      : Object(world, "IStream"), m_file(std::filesystem::u8path(path), std::ios::binary), m_size(size) {}
  FAKE_IUNKNOWN(IStream)
  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    FAKE_CALL("Read", std::to_string(cb));
    if (pcbRead != nullptr) *pcbRead = 0;
    if (pv == nullptr) return STG_E_INVALIDPOINTER;
    // A short read at the end sets eof and fail bits. Clearing them first lets the following seekg
    // and read work on the next call.
    m_file.clear();
    m_file.seekg(static_cast<std::streamoff>(m_position));
    m_file.read(static_cast<char*>(pv), cb);
    // gcount is what was actually read. With a 5000-byte file at position 4096 and cb 2048, got is
    // 904, the position moves to 5000, and S_FALSE reports the short read.
    ULONG got = static_cast<ULONG>(m_file.gcount());
    m_position += got;
    if (pcbRead != nullptr) *pcbRead = got;
    return got == cb ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                                 ULARGE_INTEGER* plibNewPosition) override {
    FAKE_CALL("Seek", std::to_string(dlibMove.QuadPart) + "," + std::to_string(dwOrigin));
    // An unknown origin maps to -1 and is refused. Positions past the end are allowed, and only a
    // negative result fails. For example, STREAM_SEEK_END with -2048 on a 6144-byte file lands at
    // 4096.
    int64_t base = dwOrigin == STREAM_SEEK_SET   ? 0
                   : dwOrigin == STREAM_SEEK_CUR ? static_cast<int64_t>(m_position)
                   : dwOrigin == STREAM_SEEK_END ? static_cast<int64_t>(m_size)
                                                 : -1;
    if (base < 0 || base + dlibMove.QuadPart < 0) return STG_E_INVALIDFUNCTION;
    m_position = static_cast<uint64_t>(base + dlibMove.QuadPart);
    if (plibNewPosition != nullptr) plibNewPosition->QuadPart = m_position;
    return S_OK;
  }
  // Only type and size are filled, and pwcsName stays null whatever grfStatFlag asks for.
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) override {
    FAKE_CALL("Stat", std::to_string(grfStatFlag));
    if (pstatstg == nullptr) return STG_E_INVALIDPOINTER;
    *pstatstg = STATSTG{};
    pstatstg->type = STGTY_STREAM;
    pstatstg->cbSize.QuadPart = m_size;
    return S_OK;
  }

 private:
  std::ifstream m_file;
  uint64_t m_size;
  uint64_t m_position = 0;
};

// The bytes of a stream that is not the image builder's, from where it stands to its end, as the system's
// writer takes an image file's; false when its size is unknown or no multiple of 2048.
bool ReadImageFile(IStream* stream, std::string* bytes) {
  // Size must be a whole number of 2048-byte sectors: 4096 passes, and 4100 returns false. Reading
  // starts at the stream's current position. It stops when Read fails or returns no bytes, so a
  // short read with S_FALSE is kept and the next empty read ends the loop.
  STATSTG stat{};
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)) || stat.cbSize.QuadPart % 2048 != 0) return false;
  std::vector<char> buffer(64 * 1024);
  ULONG got = 0;
  while (SUCCEEDED(stream->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &got)) && got > 0)
    bytes->append(buffer.data(), got);
  return true;
}

// Shares the builder's ImageState, so it reflects the state as it stands when get_ImageStream is
// called, not when CreateResultImage ran.
class FakeResultImage : public platform::InterfaceDefaults<IFileSystemImageResult>, public World::Object {
 public:
  FakeResultImage(World* world, std::shared_ptr<ImageState> image)
      : Object(world, "IFileSystemImageResult"), m_image(std::move(image)) {}
  FAKE_IUNKNOWN(IFileSystemImageResult)

  HRESULT STDMETHODCALLTYPE get_ImageStream(IStream** pVal) override {
    FAKE_CALL("get_ImageStream", "");
    if (pVal == nullptr) return E_POINTER;
    // Each call adopts a new stream holding a snapshot of the content at this moment. Its single
    // reference goes to the caller.
    auto* stream = Adopted(new FakeStream(m_pWorld, m_image->content));
    *pVal = stream;
    return S_OK;
  }

 private:
  std::shared_ptr<ImageState> m_image;
};

class FakeDirectoryItem : public platform::InterfaceDefaults<IFsiDirectoryItem>, public World::Object {
 public:
  FakeDirectoryItem(World* world, std::shared_ptr<ImageState> image)
      : Object(world, "IFsiDirectoryItem"), m_image(std::move(image)) {}
  FAKE_IUNKNOWN(IFsiDirectoryItem)

  HRESULT STDMETHODCALLTYPE AddTree(BSTR sourceDirectory, VARIANT_BOOL includeBaseDirectory) override {
    std::string path = ToUtf8(sourceDirectory);
    FAKE_CALL("AddTree", path + "," + BoolText(includeBaseDirectory));
    if (path.empty()) return IMAPI_E_INVALID_PATH;
    // Only one trailing backslash is dropped: "C:\data\" is tried as "C:\data".
    std::string trimmed = path.back() == '\\' ? path.substr(0, path.size() - 1) : path;
    // The path passes if either form is a directory. Otherwise an existing non-directory gives
    // IMAPI_E_INVALID_PATH, and anything absent gives IMAPI_E_DIR_NOT_FOUND. A lone "\" trims to
    // empty and, if it is not itself a directory, counts as absent.
    if (!IsDirectory(path) && (trimmed.empty() || !IsDirectory(trimmed)))
      return Exists(trimmed) ? IMAPI_E_INVALID_PATH : IMAPI_E_DIR_NOT_FOUND;
    // Checked after the path, so a bad path still reports its own error on a second call.
    if (m_image->treeAdded) return IMAPI_E_DUP_NAME;
    // The size check runs only with a positive block limit, and it counts the untrimmed path. With
    // a limit of 10, a folder of 11 one-byte files is refused.
    if (m_image->content.freeMediaBlocks > 0 && FolderBlocks(path) > m_image->content.freeMediaBlocks)
      return IMAPI_E_IMAGE_SIZE_LIMIT;
    // State changes only after every check has passed, so a refused AddTree leaves the image as it
    // was.
    m_image->treeAdded = true;
    m_image->content.folder = path;
    m_image->content.includeBase = includeBaseDirectory != VARIANT_FALSE;
    return S_OK;
  }

 private:
  std::shared_ptr<ImageState> m_image;
};

class FakeImageBuilder : public platform::InterfaceDefaults<IFileSystemImage>, public World::Object {
 public:
  // Each builder owns a new ImageState that its root items and result images share.
  explicit FakeImageBuilder(World* world)
      : Object(world, "IFileSystemImage"), m_image(std::make_shared<ImageState>()) {}
  FAKE_IUNKNOWN(IFileSystemImage)

  HRESULT STDMETHODCALLTYPE put_FileSystemsToCreate(FsiFileSystems newVal) override {
    FAKE_CALL("put_FileSystemsToCreate", std::to_string(newVal));
    // Refused when no file system is asked for or when any bit is outside what the world makes. If
    // the world makes ISO9660 and Joliet only, a request including UDF fails.
    if (newVal == FsiFileSystemNone || (newVal & ~m_pWorld->ImageFileSystemsMade()) != 0) return E_INVALIDARG;
    m_image->content.fileSystems = newVal;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_FileSystemsToCreate(FsiFileSystems* pVal) override {
    FAKE_CALL("get_FileSystemsToCreate", "");
    if (pVal == nullptr) return E_POINTER;
    *pVal = static_cast<FsiFileSystems>(m_image->content.fileSystems);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_VolumeName(BSTR newVal) override {
    std::string name = ToUtf8(newVal);
    FAKE_CALL("put_VolumeName", name);
    // Taken without a check; a null BSTR becomes an empty name.
    m_image->content.volumeName = name;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ChooseImageDefaultsForMediaType(IMAPI_MEDIA_PHYSICAL_TYPE value) override {
    FAKE_CALL("ChooseImageDefaultsForMediaType", std::to_string(value));
    // Out-of-range types are refused before any state changes.
    if (value < 1 || value > IMAPI_MEDIA_TYPE_MAX) return E_INVALIDARG;
    m_image->content.mediaType = value;
    // The world's defaults replace any file systems set earlier, so put_FileSystemsToCreate must
    // come after this call to take effect.
    m_image->content.fileSystems = m_pWorld->ImageFileSystemDefaults();
    // Zero turns off AddTree's size check, so a put_FreeMediaBlocks made before this call is lost.
    m_image->content.freeMediaBlocks = 0;  // the type's own limit, which this fake does not keep
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_FreeMediaBlocks(LONG newVal) override {
    FAKE_CALL("put_FreeMediaBlocks", std::to_string(newVal));
    // Zero is accepted and, as in AddTree, means no limit.
    if (newVal < 0) return E_INVALIDARG;
    m_image->content.freeMediaBlocks = newVal;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ISO9660InterchangeLevelsSupported(SAFEARRAY** pVal) override {
    FAKE_CALL("get_ISO9660InterchangeLevelsSupported", "");
    if (pVal == nullptr) return E_POINTER;
    *pVal = VariantArray(3, [](size_t i, VARIANT& item) {
      item.vt = VT_UI4;
      item.ulVal = static_cast<ULONG>(i + 1);
    });
    return *pVal == nullptr ? E_OUTOFMEMORY : S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ISO9660InterchangeLevel(LONG newVal) override {
    FAKE_CALL("put_ISO9660InterchangeLevel", std::to_string(newVal));
    // Anything outside 1 to 3 returns IMAPI_E_INVALID_PARAM, not E_INVALIDARG.
    if (newVal < 1 || newVal > 3) return IMAPI_E_INVALID_PARAM;
    m_image->content.iso9660Level = newVal;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Root(IFsiDirectoryItem** pVal) override {
    FAKE_CALL("get_Root", "");
    if (pVal == nullptr) return E_POINTER;
    // Each call adopts a new root item over the same shared image state.
    auto* root = Adopted(new FakeDirectoryItem(m_pWorld, m_image));
    *pVal = root;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateResultImage(IFileSystemImageResult** resultStream) override {
    FAKE_CALL("CreateResultImage", "");
    if (resultStream == nullptr) return E_POINTER;
    // No tree is required here. A tree added later but before get_ImageStream still appears in the
    // stream.
    auto* result = Adopted(new FakeResultImage(m_pWorld, m_image));
    *resultStream = result;
    return S_OK;
  }

 private:
  std::shared_ptr<ImageState> m_image;
};

// --- recorders -----------------------------------------------------------------------------------------

class FakeDiscMaster : public platform::InterfaceDefaults<IDiscMaster2>, public World::Object {
 public:
  explicit FakeDiscMaster(World* world) : Object(world, "IDiscMaster2") {}
  FAKE_IUNKNOWN(IDiscMaster2)

  HRESULT STDMETHODCALLTYPE get_IsSupportedEnvironment(VARIANT_BOOL* value) override {
    FAKE_CALL("get_IsSupportedEnvironment", "");
    if (value == nullptr) return E_POINTER;
    *value = m_pWorld->EnvironmentSupported() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Count(LONG* value) override {
    FAKE_CALL("get_Count", "");
    if (value == nullptr) return E_POINTER;
    *value = static_cast<LONG>(m_pWorld->ListedRecorders().size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Item(LONG index, BSTR* value) override {
    FAKE_CALL("get_Item", std::to_string(index));
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    // Indexes only the listed recorders, in the order they were added.
    std::vector<const Recorder*> listed = m_pWorld->ListedRecorders();
    if (index < 0 || static_cast<size_t>(index) >= listed.size()) return E_INVALIDARG;
    *value = ToBstr(listed[static_cast<size_t>(index)]->uniqueId);
    // A null BSTR here can only come from allocation failing.
    return *value == nullptr ? E_OUTOFMEMORY : S_OK;
  }
};

class FakeRecorder : public platform::InterfaceDefaults<IDiscRecorder2>, public World::Object {
 public:
  explicit FakeRecorder(World* world) : Object(world, "IDiscRecorder2"), m_pRecorder(nullptr) {}
  FAKE_IUNKNOWN(IDiscRecorder2)

  void OnFinalRelease() override {
    // A recorder object released while holding the lock gives the lock back, so the drive is not
    // left locked by an object that is gone.
    if (m_pRecorder != nullptr && m_pRecorder->lockHolder == this) GiveBackLock();
  }

  HRESULT STDMETHODCALLTYPE InitializeDiscRecorder(BSTR recorderUniqueId) override {
    std::string id = ToUtf8(recorderUniqueId);
    FAKE_CALL("InitializeDiscRecorder", id);
    // A recorder object binds once; a second call fails even with the same id.
    if (m_pRecorder != nullptr) return E_UNEXPECTED;
    // FindRecorder searches every recorder, listed or not.
    m_pRecorder = m_pWorld->FindRecorder(id);
    return m_pRecorder == nullptr ? E_INVALIDARG : S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_VolumePathNames(SAFEARRAY** value) override {
    FAKE_CALL("get_VolumePathNames", "");
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    if (m_pRecorder == nullptr) return E_UNEXPECTED;
    const std::vector<std::string>& paths = m_pRecorder->volumePaths;
    *value = VariantArray(paths.size(), [&](size_t i, VARIANT& item) {
      item.vt = VT_BSTR;
      item.bstrVal = ToBstr(paths[i]);
    });
    return *value == nullptr ? E_OUTOFMEMORY : S_OK;
  }
  HRESULT STDMETHODCALLTYPE AcquireExclusiveAccess(VARIANT_BOOL force, BSTR clientName) override {
    std::string name = ToUtf8(clientName);
    // force is logged but plays no part in the outcome.
    FAKE_CALL("AcquireExclusiveAccess", BoolText(force) + "," + name);
    if (m_pRecorder == nullptr) return E_UNEXPECTED;
    if (!platform::IsValidClientName(name)) return E_INVALIDARG;
    // The holder may call again, which replaces the owner name. Another recorder object on the
    // same drive is refused while the lock is held.
    if (LockedByOther(*m_pRecorder, this)) return E_IMAPI_RECORDER_LOCKED;
    m_pRecorder->lockOwner = name;
    m_pRecorder->lockHolder = this;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ExclusiveAccessOwner(BSTR* value) override {
    FAKE_CALL("get_ExclusiveAccessOwner", "");
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    if (m_pRecorder == nullptr) return E_UNEXPECTED;
    *value = ToBstr(m_pRecorder->lockOwner);
    return *value == nullptr ? E_OUTOFMEMORY : S_OK;
  }
  HRESULT STDMETHODCALLTYPE ReleaseExclusiveAccess() override {
    FAKE_CALL("ReleaseExclusiveAccess", "");
    if (m_pRecorder == nullptr) return E_UNEXPECTED;
    // Only the holder frees the lock. Another object's call still returns S_OK and leaves the lock
    // in place.
    if (m_pRecorder->lockHolder == this) GiveBackLock();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EjectMedia() override {
    FAKE_CALL("EjectMedia", "");
    if (m_pRecorder == nullptr) return E_UNEXPECTED;
    // Only the tray flag changes; media type and blankness stay as they were.
    m_pRecorder->trayOpen = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CloseTray() override {
    FAKE_CALL("CloseTray", "");
    if (m_pRecorder == nullptr) return E_UNEXPECTED;
    m_pRecorder->trayOpen = false;
    return S_OK;
  }

  // Points at the world's record for the drive; it is null until InitializeDiscRecorder succeeds.
  // The binding, the writer and the eraser read it directly.
  Recorder* m_pRecorder;

 private:
  // Clears both name and holder; LockedByOther treats an empty owner as unlocked.
  void GiveBackLock() {
    m_pRecorder->lockOwner.clear();
    m_pRecorder->lockHolder = nullptr;
  }
};

// The world's own recorder object behind an interface pointer, or null for a foreign one.
template <typename T, typename I>
T* FindOwn(const std::vector<std::unique_ptr<World::Object>>& objects, I* pointer) {
  // Each ledger object is tried as T and compared as I*, so the match is against the interface
  // subobject the caller holds. Pointers from other implementations match nothing. Released
  // objects remain in the ledger and can still match.
  for (const auto& object : objects) {
    T* candidate = dynamic_cast<T*>(object.get());
    if (candidate != nullptr && static_cast<I*>(candidate) == pointer) return candidate;
  }
  return nullptr;
}

// --- data writer and eraser ----------------------------------------------------------------------------

// What the data writer and the eraser share: the bound recorder, held by one reference.
class RecorderBinding {
 public:
  RecorderBinding() : m_pBound(nullptr) {}
  /// Takes a reference to the world's recorder behind value; refuses null, foreign or uninitialised
  /// recorders, and unsupported ones when asked to.
  HRESULT Bind(const std::vector<std::unique_ptr<World::Object>>& objects, IDiscRecorder2* value,
               bool requireSupported) {
    // Null is refused before the ledger is searched.
    if (value == nullptr) return E_POINTER;
    FakeRecorder* recorder = FindOwn<FakeRecorder>(objects, value);
    // A foreign recorder and one never initialised both give E_INVALIDARG.
    if (recorder == nullptr || recorder->m_pRecorder == nullptr) return E_INVALIDARG;
    // Only the data writer asks for support; the eraser binds any initialised recorder.
    if (requireSupported && !recorder->m_pRecorder->supported) return E_IMAPI_DF2DATA_RECORDER_NOT_SUPPORTED;
    // The new reference is taken before the old one is dropped. Rebinding the same recorder, when
    // the binding holds its only reference, would otherwise reach zero and run its final release
    // in between.
    recorder->DoAddRef();
    Unbind();
    m_pBound = recorder;
    return S_OK;
  }
  void Unbind() {
    // The release is logged and may run the recorder's final release, which gives back a lock it
    // holds.
    if (m_pBound != nullptr) m_pBound->DoRelease();
    m_pBound = nullptr;
  }
  FakeRecorder* m_pBound;
};

// put_ClientName of the data writer and the eraser: a valid name is kept, another refused with the class's
// own code.
HRESULT PutClientName(World::Object* object, BSTR value, HRESULT invalid, std::string* kept) {
  // The name is logged in the call's arguments and checked for an injected fault before
  // validation. A refused name leaves the earlier kept name in place.
  std::string name = ToUtf8(value);
  HRESULT injected = S_OK;
  if (object->Faulted("put_ClientName", name, injected)) return injected;
  if (!platform::IsValidClientName(name)) return invalid;
  *kept = name;
  return S_OK;
}

class FakeDataWriter : public platform::InterfaceDefaults<IDiscFormat2Data>,
                       public World::Object,
                       public EventSource {
 public:
  // m_pObjects points at the world's ledger so FindOwn can recognise the program's recorders and
  // streams.
  FakeDataWriter(World* world, const std::vector<std::unique_ptr<World::Object>>* objects)
      : Object(world, "IDiscFormat2Data"),
        EventSource(world, IID_DDiscFormat2DataEvents),
        m_pObjects(objects),
        m_bForceClose(false) {}
  FAKE_IUNKNOWN_WITH_EVENTS(IDiscFormat2Data)

  void OnFinalRelease() override {
    // The recorder reference goes first, then the event point; each is released only here, at the
    // final release.
    m_binding.Unbind();
    ReleaseEvents();
  }

  HRESULT STDMETHODCALLTYPE IsRecorderSupported(IDiscRecorder2* recorder, VARIANT_BOOL* value) override {
    FAKE_CALL("IsRecorderSupported", "");
    // *value is set to false before the recorder lookup, so an unknown recorder leaves it false
    // with E_INVALIDARG.
    if (value == nullptr || recorder == nullptr) return E_POINTER;
    *value = VARIANT_FALSE;
    FakeRecorder* own = FindOwn<FakeRecorder>(*m_pObjects, recorder);
    if (own == nullptr || own->m_pRecorder == nullptr) return E_INVALIDARG;
    *value = own->m_pRecorder->supported ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Recorder(IDiscRecorder2* value) override {
    FAKE_CALL("put_Recorder", "");
    // The data writer binds only recorders marked supported.
    return m_binding.Bind(*m_pObjects, value, true);
  }
  HRESULT STDMETHODCALLTYPE put_ClientName(BSTR value) override {
    // A bad name is refused with the data writer's own code.
    return PutClientName(this, value, E_IMAPI_DF2DATA_CLIENT_NAME_IS_NOT_VALID, &m_strClientName);
  }
  HRESULT STDMETHODCALLTYPE get_SupportedMediaTypes(SAFEARRAY** value) override {
    FAKE_CALL("get_SupportedMediaTypes", "");
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    // The list does not depend on the recorder, but one must still be bound.
    if (m_binding.m_pBound == nullptr) return E_IMAPI_RECORDER_REQUIRED;
    std::vector<int> types;
    for (int type = 1; type <= IMAPI_MEDIA_TYPE_MAX; ++type)
      if (IsWritableMedia(type)) types.push_back(type);
    *value = VariantArray(types.size(), [&](size_t i, VARIANT& item) {
      item.vt = VT_I4;
      item.lVal = types[i];
    });
    return *value == nullptr ? E_OUTOFMEMORY : S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CurrentPhysicalMediaType(IMAPI_MEDIA_PHYSICAL_TYPE* value) override {
    FAKE_CALL("get_CurrentPhysicalMediaType", "");
    if (value == nullptr) return E_POINTER;
    if (m_binding.m_pBound == nullptr) return E_IMAPI_RECORDER_REQUIRED;
    *value = m_binding.m_pBound->m_pRecorder->mediaType;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_FreeSectorsOnMedia(LONG* value) override {
    FAKE_CALL("get_FreeSectorsOnMedia", "");
    if (value == nullptr) return E_POINTER;
    if (m_binding.m_pBound == nullptr) return E_IMAPI_RECORDER_REQUIRED;
    LONG sectors = m_binding.m_pBound->m_pRecorder->freeSectors;
    // A negative free-sector count in the record makes this call return E_NOTIMPL.
    if (sectors < 0) return E_NOTIMPL;
    *value = sectors;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_MediaHeuristicallyBlank(VARIANT_BOOL* value) override {
    FAKE_CALL("get_MediaHeuristicallyBlank", "");
    if (value == nullptr) return E_POINTER;
    if (m_binding.m_pBound == nullptr) return E_IMAPI_RECORDER_REQUIRED;
    const Recorder& recorder = *m_binding.m_pBound->m_pRecorder;
    // No media reports E_IMAPI_RECORDER_MEDIA_NO_MEDIA instead of a blank flag.
    if (recorder.mediaType == IMAPI_MEDIA_TYPE_UNKNOWN) return E_IMAPI_RECORDER_MEDIA_NO_MEDIA;
    *value = recorder.blank ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CancelWrite() override {
    FAKE_CALL("CancelWrite", "");
    // Outside Write the writer reports no write in progress.
    if (!m_bWriting) return E_IMAPI_DF2DATA_WRITE_NOT_IN_PROGRESS;
    // During a write, a cancel is accepted only while Raise is delivering events to sinks. Any
    // other cancel is recorded as a world problem and fails.
    if (!m_bRaising) {
      m_pWorld->Problem(m_strName + ": CancelWrite called outside a progress event");
      return E_FAIL;
    }
    // The flag stops the blocking loop before its next tick and makes Write return
    // E_IMAPI_REQUEST_CANCELLED.
    m_bCancelled = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ForceMediaToBeClosed(VARIANT_BOOL value) override {
    FAKE_CALL("put_ForceMediaToBeClosed", BoolText(value));
    // Any nonzero VARIANT_BOOL counts as true.
    m_bForceClose = value != VARIANT_FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Write(IStream* data) override {
    FAKE_CALL("Write", "");
    // The order of checks decides which error a test sees: pointer, recorder, stream kind, client
    // name, media presence, lock, media type, then blankness.
    if (data == nullptr) return E_POINTER;
    if (m_binding.m_pBound == nullptr) return E_IMAPI_RECORDER_REQUIRED;
    // An image builder's stream is written from its content. Any other stream is read as an image
    // file here, before the later checks run.
    FakeStream* stream = FindOwn<FakeStream>(*m_pObjects, data);
    std::string imageFile;
    if (stream == nullptr && !ReadImageFile(data, &imageFile)) return E_IMAPI_DF2DATA_STREAM_NOT_SUPPORTED;
    // Requires a client name kept by an earlier successful put_ClientName.
    if (m_strClientName.empty()) return E_IMAPI_DF2DATA_CLIENT_NAME_IS_NOT_VALID;
    Recorder& recorder = *m_binding.m_pBound->m_pRecorder;
    if (recorder.mediaType == IMAPI_MEDIA_TYPE_UNKNOWN) return E_IMAPI_RECORDER_MEDIA_NO_MEDIA;
    // A lock taken through the same recorder object this writer is bound to allows the write. A
    // lock taken through another recorder object refuses it.
    if (LockedByOther(recorder, m_binding.m_pBound)) return E_IMAPI_RECORDER_LOCKED;
    if (!IsWritableMedia(recorder.mediaType)) return E_IMAPI_DF2DATA_MEDIA_IS_NOT_SUPPORTED;
    if (!recorder.blank) return E_IMAPI_DF2DATA_MEDIA_NOT_BLANK;
    // Both flags are set before any event, so a sink's CancelWrite is accepted and a cancel left
    // from an earlier write is forgotten.
    m_bWriting = true;
    m_bCancelled = false;
    // The scripted events go first, then the optional blocking phase.
    Raise(recorder.writeEvents, recorder.lateWriteEvents);
    // With writeBlocks, up to 500 ticks of 20 ms, about ten seconds, each raise one WRITING_DATA
    // event. The run stops as soon as a sink cancels.
    if (recorder.writeBlocks) {
      WriteEvent writing;
      writing.sectorCount = 100000;
      for (int tick = 0; tick < 500 && !m_bCancelled; ++tick) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The last written sector grows by 200 per tick: tick 3 gives 600, and tick 499 gives
        // 99800, so the cap of 100000 is never reached.
        writing.lastWrittenLba = std::min<LONG>(tick * 200, writing.sectorCount);
        Raise({writing}, recorder.lateWriteEvents);
      }
    }
    m_bWriting = false;
    // The media counts as used even after a cancel, but only a finished write is recorded as a
    // burn.
    recorder.blank = false;
    if (m_bCancelled) return E_IMAPI_REQUEST_CANCELLED;
    // An image file's burn carries empty content with no file systems; its bytes go into the burn
    // instead.
    ImageContent image = stream != nullptr ? stream->m_content : ImageContent{"", false, "", 0, -1};
    // The burn records the image, the force-close choice, the client name and any image file
    // bytes, for the test to check.
    recorder.burns.push_back(Burn{image, m_bForceClose, m_strClientName, imageFile});
    return S_OK;
  }

 private:
  // Raises events with the write marked as inside them, where the system takes a cancel.
  void Raise(const std::vector<WriteEvent>& events, const std::vector<WriteEvent>& late) {
    // m_bRaising brackets delivery so that CancelWrite can tell a call from inside a sink.
    m_bRaising = true;
    RaiseWrite(static_cast<IDiscFormat2Data*>(this), events, late);
    m_bRaising = false;
  }

  const std::vector<std::unique_ptr<World::Object>>* m_pObjects;
  RecorderBinding m_binding;
  std::string m_strClientName;
  bool m_bForceClose;
  bool m_bWriting = false;
  bool m_bRaising = false;
  bool m_bCancelled = false;
};

class FakeEraser : public platform::InterfaceDefaults<IDiscFormat2Erase>,
                   public World::Object,
                   public EventSource {
 public:
  FakeEraser(World* world, const std::vector<std::unique_ptr<World::Object>>* objects)
      : Object(world, "IDiscFormat2Erase"),
        EventSource(world, IID_DDiscFormat2EraseEvents),
        m_pObjects(objects) {}
  FAKE_IUNKNOWN_WITH_EVENTS(IDiscFormat2Erase)

  void OnFinalRelease() override {
    // Releases the bound recorder and then the event point, at the final release.
    m_binding.Unbind();
    ReleaseEvents();
  }

  HRESULT STDMETHODCALLTYPE put_Recorder(IDiscRecorder2* value) override {
    FAKE_CALL("put_Recorder", "");
    // Unlike the data writer, the eraser binds unsupported recorders too.
    return m_binding.Bind(*m_pObjects, value, false);
  }
  HRESULT STDMETHODCALLTYPE put_ClientName(BSTR value) override {
    // A bad name is refused with the eraser's own code.
    return PutClientName(this, value, E_IMAPI_ERASE_CLIENT_NAME_IS_NOT_VALID, &m_strClientName);
  }
  HRESULT STDMETHODCALLTYPE EraseMedia() override {
    FAKE_CALL("EraseMedia", "");
    // Checks run in order: recorder bound, media present, lock, then rewritable media. No client
    // name is required, unlike Write.
    if (m_binding.m_pBound == nullptr) return E_IMAPI_RECORDER_REQUIRED;
    Recorder& recorder = *m_binding.m_pBound->m_pRecorder;
    if (recorder.mediaType == IMAPI_MEDIA_TYPE_UNKNOWN) return E_IMAPI_RECORDER_MEDIA_NO_MEDIA;
    if (LockedByOther(recorder, m_binding.m_pBound)) return E_IMAPI_RECORDER_LOCKED;
    if (!platform::IsRewritableMedia(recorder.mediaType)) return E_IMAPI_ERASE_MEDIA_IS_NOT_SUPPORTED;
    // The drive is reset before any event, so sinks already see blank media with no burns. The
    // erase count and the client name, possibly empty, are recorded for the test.
    recorder.blank = true;
    recorder.burns.clear();
    ++recorder.erasures;
    recorder.eraserClientName = m_strClientName;
    // Raised only after a successful erase; a refused erase raises nothing.
    RaiseErase(static_cast<IDiscFormat2Erase*>(this), recorder.eraseEvents);
    return S_OK;
  }

 private:
  const std::vector<std::unique_ptr<World::Object>>* m_pObjects;
  RecorderBinding m_binding;
  std::string m_strClientName;
};

struct ClassInfo {
  const CLSID* clsid;
  const IID* iid;
  const char* name;
  DWORD contexts;
};

// Order must match FakeClass, since RegisterClasses casts the index to FakeClass. Only the image
// builder accepts every context; the others are in-process only.
const ClassInfo kClasses[5] = {
    {&CLSID_MsftDiscMaster2, &IID_IDiscMaster2, "MsftDiscMaster2", CLSCTX_INPROC_SERVER},
    {&CLSID_MsftDiscRecorder2, &IID_IDiscRecorder2, "MsftDiscRecorder2", CLSCTX_INPROC_SERVER},
    {&CLSID_MsftDiscFormat2Data, &IID_IDiscFormat2Data, "MsftDiscFormat2Data", CLSCTX_INPROC_SERVER},
    {&CLSID_MsftDiscFormat2Erase, &IID_IDiscFormat2Erase, "MsftDiscFormat2Erase", CLSCTX_INPROC_SERVER},
    {&CLSID_MsftFileSystemImage, &IID_IFileSystemImage, "MsftFileSystemImage", CLSCTX_ALL},
};

}  // namespace

// --- World::Object ---------------------------------------------------------------------------------------

World::Object::Object(World* world, const char* interfaceName)
    : m_pWorld(world), m_strInterface(interfaceName), m_nRefs(1) {}

// The call is logged even when refused. An object at zero is not revived: it returns 0 and records
// a problem.
ULONG World::Object::DoAddRef() {
  m_pWorld->Log(m_strInterface + "::AddRef");
  if (m_nRefs <= 0) {
    m_pWorld->Problem(m_strName + ": AddRef after its last Release");
    return 0;
  }
  return static_cast<ULONG>(++m_nRefs);
}

// Reaching zero runs OnFinalRelease. The object is not deleted here but stays in the ledger, so
// later calls on it are caught as problems.
ULONG World::Object::DoRelease() {
  m_pWorld->Log(m_strInterface + "::Release");
  if (m_nRefs <= 0) {
    m_pWorld->Problem(m_strName + ": Release after its last Release");
    return 0;
  }
  if (--m_nRefs == 0) OnFinalRelease();
  return static_cast<ULONG>(m_nRefs);
}

// Logs "Interface::method(args)", with no parentheses for empty args, and reports whether the
// object is still alive.
bool World::Object::Enter(const std::string& method, const std::string& args) {
  m_pWorld->Log(m_strInterface + "::" + method + (args.empty() ? "" : "(" + args + ")"));
  if (m_nRefs > 0) return true;
  m_pWorld->Problem(m_strName + ": " + method + " called after its last Release");
  return false;
}

// A dead object gives E_UNEXPECTED. Otherwise the fault is looked up under "Interface::method",
// such as "IDiscFormat2Data::Write". Call numbers therefore count across every object of that
// interface.
bool World::Object::Faulted(const std::string& method, const std::string& args, HRESULT& result) {
  if (!Enter(method, args)) {
    result = E_UNEXPECTED;
    return true;
  }
  return m_pWorld->TakeFault(m_strInterface + "::" + method, result);
}

// --- World -----------------------------------------------------------------------------------------------

World::World()
    : m_registered{true, true, true, true, true},
      m_environmentOverride(-1),
      m_imageFileSystemsMade(FsiFileSystemISO9660 | FsiFileSystemJoliet),
      m_imageFileSystemDefaults(FsiFileSystemISO9660 | FsiFileSystemJoliet) {
  // All five classes start registered. An environment override of -1 makes support follow the
  // listed recorders.
  RegisterClasses();
#ifndef _WIN32
  // Windows has the system's own; on Linux the world opens a test's files for it.
  m_savedStreamOpener =
      platform::SetStreamOnFileOpener([this](const WCHAR* path, DWORD, IStream** stream) -> HRESULT {
        // Stands in for SHCreateStreamOnFileEx: the call is logged and can be faulted under that
        // name.
        std::string name = ToUtf8(path);
        Log("SHCreateStreamOnFileEx(" + name + ")");
        HRESULT hr = S_OK;
        if (TakeFault("SHCreateStreamOnFileEx", hr)) return hr;
        // A missing file gives the opener's not-found result, and a directory or an unreadable
        // size gives E_ACCESSDENIED.
        if (!Exists(name)) return MakeResult(0x80070002);
        if (IsDirectory(name)) return E_ACCESSDENIED;
        std::error_code error;
        uintmax_t size = std::filesystem::file_size(std::filesystem::u8path(name), error);
        if (error) return E_ACCESSDENIED;
        *stream = Adopted(new FakeFileStream(this, name, size));
        return S_OK;
      });
#endif
}

World::~World() {
#ifndef _WIN32
  // Restores the opener that was in place before this world, so later code does not call into a
  // destroyed world.
  platform::SetStreamOnFileOpener(m_savedStreamOpener);
#endif
}

Recorder& World::AddRecorder(const std::string& uniqueId, const std::vector<std::string>& volumePaths) {
  // Only the id and volume paths are set; the test adjusts the other fields through the returned
  // reference.
  m_recorders.emplace_back();
  Recorder& recorder = m_recorders.back();
  recorder.uniqueId = uniqueId;
  recorder.volumePaths = volumePaths;
  return recorder;
}

void World::SetEnvironmentSupported(bool supported) { m_environmentOverride = supported ? 1 : 0; }

void World::SetImageFileSystems(int made, int mediaDefaults) {
  m_imageFileSystemsMade = made;
  m_imageFileSystemDefaults = mediaDefaults;
}

bool World::EnvironmentSupported() const {
  // An explicit setting wins. Otherwise the environment is supported when at least one recorder is
  // listed.
  if (m_environmentOverride >= 0) return m_environmentOverride == 1;
  return !ListedRecorders().empty();
}

std::vector<const Recorder*> World::ListedRecorders() const {
  std::vector<const Recorder*> listed;
  // Pointers into the world's recorders, in the order they were added.
  for (const Recorder& recorder : m_recorders)
    if (recorder.listed) listed.push_back(&recorder);
  return listed;
}

void World::SetRegistered(FakeClass cls, bool registered) {
  m_registered[static_cast<int>(cls)] = registered;
  // Registration is rebuilt from scratch for all five classes each time.
  RegisterClasses();
}

void World::RegisterClasses() {
  // Cleared first, so an unregistered class makes creation fail through the registration.
  m_registration.Clear();
  for (int i = 0; i < 5; ++i) {
    if (!m_registered[i]) continue;
    const ClassInfo& info = kClasses[i];
    // Each factory captures the class index and info by value, so it stays valid across later
    // re-registrations.
    m_registration.Register(*info.clsid, info.contexts, [this, i, info](REFIID riid, void** ppv) -> HRESULT {
      // Logged and faulted under, for example, "CoCreateInstance(MsftDiscRecorder2)". The fault is
      // checked before the IID, so it applies whatever interface is asked for.
      std::string method = std::string("CoCreateInstance(") + info.name + ")";
      Log(method);
      HRESULT hr = S_OK;
      if (TakeFault(method, hr)) return hr;
      if (riid != IID_IUnknown && riid != *info.iid) return E_NOINTERFACE;
      switch (static_cast<FakeClass>(i)) {
        case FakeClass::DiscMaster:
          *ppv = static_cast<IDiscMaster2*>(Adopted(new FakeDiscMaster(this)));
          break;
        case FakeClass::DiscRecorder:
          *ppv = static_cast<IDiscRecorder2*>(Adopted(new FakeRecorder(this)));
          break;
        case FakeClass::DataWriter:
          *ppv = static_cast<IDiscFormat2Data*>(Adopted(new FakeDataWriter(this, &m_objects)));
          break;
        case FakeClass::Eraser:
          *ppv = static_cast<IDiscFormat2Erase*>(Adopted(new FakeEraser(this, &m_objects)));
          break;
        case FakeClass::ImageBuilder:
          *ppv = static_cast<IFileSystemImage*>(Adopted(new FakeImageBuilder(this)));
          break;
      }
      // The new object's single reference belongs to the caller.
      return S_OK;
    });
  }
}

// Faults are kept in injection order, and TakeFault uses the first one that matches.
void World::Inject(const Fault& fault) { m_faults.push_back(fault); }

void World::OnCall(const std::string& prefix, std::function<void()> hook) {
  m_hooks.emplace_back(prefix, std::move(hook));
}

// The entry is stored before the hooks run. Every hook whose prefix matches runs synchronously,
// inside the call being logged.
void World::Log(const std::string& entry) {
  m_calls.push_back(entry);
  for (const auto& hook : m_hooks)
    if (entry.compare(0, hook.first.size(), hook.first) == 0) hook.second();
}

// Every call is counted per method key, whether or not a fault fires, starting at 1. A fault with
// callNumber 2 fires on call 2 only; with always set it fires on calls 2, 3, 4 and on.
bool World::TakeFault(const std::string& method, HRESULT& result) {
  auto count = std::find_if(m_callCounts.begin(), m_callCounts.end(),
                            [&](const std::pair<std::string, int>& entry) { return entry.first == method; });
  if (count == m_callCounts.end()) {
    m_callCounts.emplace_back(method, 0);
    count = m_callCounts.end() - 1;
  }
  int call = ++count->second;
  for (const Fault& fault : m_faults) {
    if (fault.method != method) continue;
    if (call == fault.callNumber || (fault.always && call > fault.callNumber)) {
      result = fault.result;
      return true;
    }
  }
  return false;
}

void World::Adopt(Object* object) {
  // Numbering is 1-based across the whole ledger, so the third object created, if it is a stream,
  // is "IStream#3".
  object->m_strName = object->m_strInterface + "#" + std::to_string(m_objects.size() + 1);
  m_objects.emplace_back(object);
}

Recorder* World::FindRecorder(const std::string& uniqueId) {
  // With duplicate ids, the recorder added first is returned.
  for (Recorder& recorder : m_recorders)
    if (recorder.uniqueId == uniqueId) return &recorder;
  return nullptr;
}

std::vector<std::string> World::CallsStartingWith(const std::string& prefix) const {
  std::vector<std::string> found;
  for (const std::string& call : m_calls)
    if (call.compare(0, prefix.size(), prefix) == 0) found.push_back(call);
  return found;
}

int World::IndexOfCall(const std::string& prefix) const {
  for (size_t i = 0; i < m_calls.size(); ++i)
    if (m_calls[i].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i);
  return -1;
}

std::vector<std::string> World::LiveObjects() const {
  std::vector<std::string> live;
  // Objects with references left, shown as, for example, "IDiscRecorder2#2 (refs 1)".
  for (const auto& object : m_objects)
    if (object->m_nRefs > 0)
      live.push_back(object->m_strName + " (refs " + std::to_string(object->m_nRefs) + ")");
  return live;
}

}  // namespace fake
