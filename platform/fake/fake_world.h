// The fake disc platform for tests: a world of recorders and media that a test sets up, the five disc
// classes registered over it, per-call fault injection, a call log and a ledger of live objects.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/com.h"
#include "platform/fake/fake_events.h"
#include "platform/imapi2.h"

namespace fake {

/// What an image stream carries, so a test can see what a write put on the disc.
struct ImageContent {
  std::string folder;        // the folder given to AddTree ("" when none was added)
  bool includeBase;          // AddTree's include-base-directory flag
  std::string volumeName;    // put_VolumeName's text ("" when never set)
  int fileSystems;           // the file systems the image makes (FsiFileSystems bits)
  int mediaType;             // ChooseImageDefaultsForMediaType's value (-1 when never called)
  int iso9660Level = 0;      // put_ISO9660InterchangeLevel's value (0 when never set)
  LONG freeMediaBlocks = 0;  // put_FreeMediaBlocks's value since the media defaults (0: none, no limit)
};

/// One successful Write on a recorder.
struct Burn {
  ImageContent image;      // a stream of the world's image builder; empty for an image file's
  bool forceClosed;        // the data writer's put_ForceMediaToBeClosed value at the write
  std::string clientName;  // the data writer's client name
  std::string imageFile;   // another stream (an image file's): its bytes as the writer read them
};

/// A recorder of the world, with the media in it. Tests set the fields before the run and read them after.
struct Recorder {
  std::string uniqueId;                  // what IDiscMaster2::get_Item gives and InitializeDiscRecorder takes
  std::vector<std::string> volumePaths;  // UTF-8; get_VolumePathNames gives them in this order
  // Whether the enumerator lists it; one it does not is found only by its unique id, as the posix platform
  // finds an image file named by its path.
  bool listed = true;
  IMAPI_MEDIA_PHYSICAL_TYPE mediaType = IMAPI_MEDIA_TYPE_DVDPLUSR;  // IMAPI_MEDIA_TYPE_UNKNOWN: no media
  bool blank = true;                                                // Write refuses media that is not blank
  LONG freeSectors = -1;         // get_FreeSectorsOnMedia's answer; -1: the writer cannot tell (E_NOTIMPL)
  bool supported = true;         // IsRecorderSupported's answer; put_Recorder refuses otherwise
  bool trayOpen = false;         // EjectMedia opens, CloseTray closes
  std::string lockOwner;         // client name holding exclusive access; "" when free
  std::vector<Burn> burns;       // every successful Write, in order
  int erasures = 0;              // successful EraseMedia calls
  std::string eraserClientName;  // the client name the last eraser bound to this recorder was given

  // A Write that blocks, as a real one does for minutes: once it would record, it goes on raising a
  // WRITING_DATA event every 20 ms until a sink cancels it (then it returns E_IMAPI_REQUEST_CANCELLED,
  // records no burn and leaves the media written in part, not blank) or 10 s have passed (then it records
  // as usual).
  bool writeBlocks = false;

  // Progress events: raised, in order, by each successful Write (EraseMedia) before it returns.
  std::vector<WriteEvent> writeEvents;
  std::vector<EraseEvent> eraseEvents;
  // Raised after a successful Write has returned, on a thread of the writer's own, while the program
  // unsubscribes: events the system still has on their way when the write ends.
  std::vector<WriteEvent> lateWriteEvents;

  // Set by the fake: the recorder object that holds the lock (null while free or when the test set
  // lockOwner itself, which stands for another program).
  const void* lockHolder = nullptr;
};

/// The five disc classes of the fake.
enum class FakeClass { DiscMaster, DiscRecorder, DataWriter, Eraser, ImageBuilder };

/// A fault to inject. method names a call as the call log does, without arguments:
/// "IDiscRecorder2::AcquireExclusiveAccess", "IFsiDirectoryItem::AddTree", and for creation
/// "CoCreateInstance(MsftFileSystemImage)" (also MsftDiscMaster2, MsftDiscRecorder2, MsftDiscFormat2Data,
/// MsftDiscFormat2Erase).
struct Fault {
  std::string method;
  HRESULT result = E_FAIL;  // what the call returns, doing nothing else; out-parameters are left as they
                            // were. S_OK on a creation: "succeeds but yields no object".
  int callNumber = 1;       // the n-th call of method in this world, from 1
  bool always = false;      // false: only that call; true: that call and every later one
};

/// The world. While it exists its classes replace the process's class table (restored at its end).
///
/// Contract of the classes (the real platform answers the same way):
/// - IDiscMaster2: get_IsSupportedEnvironment true when the world lists a recorder (SetEnvironmentSupported
///   overrides); get_Item out of range E_INVALIDARG; a null out-pointer E_POINTER.
/// - IDiscRecorder2: InitializeDiscRecorder with an unknown id E_INVALIDARG, a second time E_UNEXPECTED;
///   every other method before it E_UNEXPECTED. get_VolumePathNames: a SAFEARRAY of VT_VARIANT (VT_BSTR)
///   from index 0, owned by the caller. AcquireExclusiveAccess: a client name outside 1-63 bytes of
///   A-Z a-z 0-9 space . , : ; - _ gives E_INVALIDARG; held by anyone else (force or not)
///   E_IMAPI_RECORDER_LOCKED; the holder asking again S_OK. ReleaseExclusiveAccess gives back the lock when
///   this object holds it, and is S_OK either way. get_ExclusiveAccessOwner: the holder's name, "" when free.
///   The last Release of a recorder object gives back its lock.
/// - IDiscFormat2Data: IsRecorderSupported(null) E_POINTER, an uninitialised recorder E_INVALIDARG (flag
///   false). put_Recorder: null E_POINTER, unsupported E_IMAPI_DF2DATA_RECORDER_NOT_SUPPORTED; the writer
///   holds a reference to the recorder until its own last Release. put_ClientName: invalid name (as above)
///   E_IMAPI_DF2DATA_CLIENT_NAME_IS_NOT_VALID. get_SupportedMediaTypes (SAFEARRAY of VT_VARIANT holding
///   VT_I4), get_CurrentPhysicalMediaType and Write without a recorder E_IMAPI_RECORDER_REQUIRED. Write: null
///   stream E_POINTER; a stream not made by the world's image builder (an image file's, as
///   SHCreateStreamOnFileEx gives it) is read from where it stands to its end, and
///   E_IMAPI_DF2DATA_STREAM_NOT_SUPPORTED when its Stat fails or its size is no multiple of 2048; no client
///   name E_IMAPI_DF2DATA_CLIENT_NAME_IS_NOT_VALID; no media E_IMAPI_RECORDER_MEDIA_NO_MEDIA; lock held by
///   another program E_IMAPI_RECORDER_LOCKED; read-only media E_IMAPI_DF2DATA_MEDIA_IS_NOT_SUPPORTED;
///   media not blank E_IMAPI_DF2DATA_MEDIA_NOT_BLANK. A write appends a Burn and leaves the media not blank.
///   get_FreeSectorsOnMedia: the recorder's freeSectors, E_NOTIMPL while it is negative.
///   get_MediaHeuristicallyBlank: the media's blank flag; no media E_IMAPI_RECORDER_MEDIA_NO_MEDIA, no
///   recorder E_IMAPI_RECORDER_REQUIRED. CancelWrite: E_IMAPI_DF2DATA_WRITE_NOT_IN_PROGRESS without a write;
///   the system takes it only from within a progress event, so one from elsewhere is a ledger problem.
/// - IDiscFormat2Erase: put_Recorder null E_POINTER; put_ClientName with an invalid name (as above)
///   E_IMAPI_ERASE_CLIENT_NAME_IS_NOT_VALID; EraseMedia without a recorder
///   E_IMAPI_RECORDER_REQUIRED, no media E_IMAPI_RECORDER_MEDIA_NO_MEDIA, lock held by another program
///   E_IMAPI_RECORDER_LOCKED, media that is not rewritable E_IMAPI_ERASE_MEDIA_IS_NOT_SUPPORTED; an erase
///   leaves the media blank and its burns cleared.
/// - IFileSystemImage: put_FileSystemsToCreate with none, or with one the builder does not make (see
///   SetImageFileSystems), E_INVALIDARG; get_FileSystemsToCreate gives the set in place (ISO 9660 + Joliet
///   at first). ChooseImageDefaultsForMediaType outside 1-19 E_INVALIDARG, else it puts the media's default
///   set in place and drops a block limit put before. put_FreeMediaBlocks: negative E_INVALIDARG, 0 no
///   limit. get_ISO9660InterchangeLevelsSupported gives 1, 2 and 3 as VT_UI4, as the system does;
///   put_ISO9660InterchangeLevel takes one of them, else IMAPI_E_INVALID_PARAM. get_Root and
///   CreateResultImage give new objects sharing the image. IFsiDirectoryItem::AddTree: null or empty path
///   IMAPI_E_INVALID_PATH; a path that does not exist on this machine (as given or without one trailing
///   backslash) IMAPI_E_DIR_NOT_FOUND, one that is not a directory IMAPI_E_INVALID_PATH; a second tree
///   IMAPI_E_DUP_NAME; files below it taking more 2048-byte blocks than the limit put
///   IMAPI_E_IMAGE_SIZE_LIMIT. IFileSystemImageResult::get_ImageStream gives a stream carrying the image's
///   ImageContent.
/// - SHCreateStreamOnFileEx (on Linux; on Windows it is the system's): a regular file's stream for reading
///   (Read, Seek, Stat without a name), logged as "SHCreateStreamOnFileEx(path)"; a path that names no file
///   0x80070002, a folder E_ACCESSDENIED.
/// Every method checks its out-pointer for null (E_POINTER). An injected fault is checked before anything
/// else, after the call is logged.
class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  /// Adds a recorder; the reference stays valid for the world's life.
  Recorder& AddRecorder(const std::string& uniqueId, const std::vector<std::string>& volumePaths);
  Recorder& RecorderAt(size_t index) { return m_recorders.at(index); }

  /// Overrides get_IsSupportedEnvironment's answer.
  void SetEnvironmentSupported(bool supported);

  /// The file systems the image builder makes (FsiFileSystems bits) and the set its
  /// ChooseImageDefaultsForMediaType puts in place for every media type. Both are ISO 9660 + Joliet unless
  /// a test sets them, as on the posix platform; the system's defaults may add UDF, or leave out Joliet.
  void SetImageFileSystems(int made, int mediaDefaults);
  int ImageFileSystemsMade() const { return m_imageFileSystemsMade; }
  int ImageFileSystemDefaults() const { return m_imageFileSystemDefaults; }

  /// Removes (false) or restores (true) one class in the class table.
  void SetRegistered(FakeClass cls, bool registered);

  void Inject(const Fault& fault);

  /// Runs hook, on the calling thread, each time a call whose log entry starts with prefix is logged, before
  /// the call does anything else: a test's way of acting while the program is inside that call.
  void OnCall(const std::string& prefix, std::function<void()> hook);

  /// Every call made on the world's objects and classes, in order, with key arguments:
  /// "CoCreateInstance(MsftDiscRecorder2)", "IDiscRecorder2::InitializeDiscRecorder(id-1)",
  /// "IDiscRecorder2::AcquireExclusiveAccess(true,morvadyn)",
  /// "IDiscFormat2Data::put_ForceMediaToBeClosed(false)", "IFsiDirectoryItem::AddTree(C:\data,false)",
  /// "IFileSystemImage::Release" (AddRef and Release too).
  const std::vector<std::string>& Calls() const { return m_calls; }
  /// The calls whose text starts with prefix, in order.
  std::vector<std::string> CallsStartingWith(const std::string& prefix) const;
  /// Position in Calls() of the first call starting with prefix, or -1.
  int IndexOfCall(const std::string& prefix) const;

  /// Objects with references left, as "IDiscRecorder2#2 (refs 1)".
  std::vector<std::string> LiveObjects() const;
  /// Misuse seen: a Release or a call on an object whose references were all released.
  const std::vector<std::string>& LedgerProblems() const { return m_problems; }
  /// Objects created so far.
  int ObjectsCreated() const { return static_cast<int>(m_objects.size()); }

  // --- used by the fake's objects ---
  struct Object;
  /// Counts a call of method; true, with the fault's result, when a fault applies.
  bool TakeFault(const std::string& method, HRESULT& result);
  void Log(const std::string& entry);
  void Adopt(Object* object);
  void Problem(const std::string& text) { m_problems.push_back(text); }
  Recorder* FindRecorder(const std::string& uniqueId);
  const std::deque<Recorder>& Recorders() const { return m_recorders; }
  /// The recorders the enumerator lists, in order.
  std::vector<const Recorder*> ListedRecorders() const;
  bool EnvironmentSupported() const;

 private:
  void RegisterClasses();

  platform::ScopedClassRegistration m_registration;
#ifndef _WIN32
  platform::StreamOnFileOpener m_savedStreamOpener;  // SHCreateStreamOnFileEx's opener before the world's
#endif
  bool m_registered[5];
  std::deque<Recorder> m_recorders;
  int m_environmentOverride;  // -1 none, 0 false, 1 true
  int m_imageFileSystemsMade;
  int m_imageFileSystemDefaults;
  std::vector<Fault> m_faults;
  std::vector<std::pair<std::string, int>> m_callCounts;
  std::vector<std::string> m_calls;
  std::vector<std::pair<std::string, std::function<void()>>> m_hooks;
  std::vector<std::string> m_problems;
  std::vector<std::unique_ptr<Object>> m_objects;
};

/// Base of the fake's objects: reference count and ledger bookkeeping. Objects stay allocated until the
/// world ends, so a Release after the last one is reported instead of touching freed memory.
struct World::Object {
  Object(World* world, const char* interfaceName);
  virtual ~Object() = default;
  /// Called at the last Release: gives back what the object holds.
  virtual void OnFinalRelease() {}
  ULONG DoAddRef();
  ULONG DoRelease();
  /// Logs "Interface::method(args)"; false (and a ledger problem) when the object is already released.
  bool Enter(const std::string& method, const std::string& args);
  /// Logs the call and applies an injected fault; true when a fault decided the result.
  bool Faulted(const std::string& method, const std::string& args, HRESULT& result);

  World* m_pWorld;
  std::string m_strInterface;
  std::string m_strName;  // "IDiscRecorder2#3"
  long m_nRefs;
};

}  // namespace fake
