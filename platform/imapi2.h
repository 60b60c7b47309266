// The disc-burning interfaces: recorder enumerator, recorder, data writer, eraser, image builder and its
// stream, with their class ids, interface ids, media types and result codes. Only the methods the system
// calls are declared.
#pragma once

#include "platform/com.h"

// --- media types ---------------------------------------------------------------------------------------

enum IMAPI_MEDIA_PHYSICAL_TYPE {
  IMAPI_MEDIA_TYPE_UNKNOWN = 0,
  IMAPI_MEDIA_TYPE_CDROM = 1,
  IMAPI_MEDIA_TYPE_CDR = 2,
  IMAPI_MEDIA_TYPE_CDRW = 3,
  IMAPI_MEDIA_TYPE_DVDROM = 4,
  IMAPI_MEDIA_TYPE_DVDRAM = 5,
  IMAPI_MEDIA_TYPE_DVDPLUSR = 6,
  IMAPI_MEDIA_TYPE_DVDPLUSRW = 7,
  IMAPI_MEDIA_TYPE_DVDPLUSR_DUALLAYER = 8,
  IMAPI_MEDIA_TYPE_DVDDASHR = 9,
  IMAPI_MEDIA_TYPE_DVDDASHRW = 10,
  IMAPI_MEDIA_TYPE_DVDDASHR_DUALLAYER = 11,
  IMAPI_MEDIA_TYPE_DISK = 12,
  IMAPI_MEDIA_TYPE_DVDPLUSRW_DUALLAYER = 13,
  IMAPI_MEDIA_TYPE_HDDVDROM = 14,
  IMAPI_MEDIA_TYPE_HDDVDR = 15,
  IMAPI_MEDIA_TYPE_HDDVDRAM = 16,
  IMAPI_MEDIA_TYPE_BDROM = 17,
  IMAPI_MEDIA_TYPE_BDR = 18,
  IMAPI_MEDIA_TYPE_BDRE = 19,
  IMAPI_MEDIA_TYPE_MAX = 19,
};

enum FsiFileSystems {
  FsiFileSystemNone = 0,
  FsiFileSystemISO9660 = 1,
  FsiFileSystemJoliet = 2,
  FsiFileSystemUDF = 4,
};

// --- result codes --------------------------------------------------------------------------------------

// Recorder and media.
constexpr HRESULT E_IMAPI_REQUEST_CANCELLED = MakeResult(0xC0AA0002);
constexpr HRESULT E_IMAPI_RECORDER_REQUIRED = MakeResult(0xC0AA0003);
constexpr HRESULT E_IMAPI_RECORDER_MEDIA_NO_MEDIA = MakeResult(0xC0AA0202);
constexpr HRESULT E_IMAPI_RECORDER_MEDIA_INCOMPATIBLE = MakeResult(0xC0AA0203);
constexpr HRESULT E_IMAPI_RECORDER_MEDIA_WRITE_PROTECTED = MakeResult(0xC0AA0209);
constexpr HRESULT E_IMAPI_RECORDER_LOCKED = MakeResult(0xC0AA0210);
constexpr HRESULT E_IMAPI_RECORDER_INVALID_RESPONSE_FROM_DEVICE = MakeResult(0xC0AA02FF);
constexpr HRESULT E_IMAPI_LOSS_OF_STREAMING = MakeResult(0xC0AA0300);
// Data writer.
constexpr HRESULT E_IMAPI_DF2DATA_WRITE_IN_PROGRESS = MakeResult(0xC0AA0400);
constexpr HRESULT E_IMAPI_DF2DATA_WRITE_NOT_IN_PROGRESS = MakeResult(0xC0AA0401);
constexpr HRESULT E_IMAPI_DF2DATA_INVALID_MEDIA_STATE = MakeResult(0xC0AA0402);
constexpr HRESULT E_IMAPI_DF2DATA_STREAM_NOT_SUPPORTED = MakeResult(0xC0AA0403);
constexpr HRESULT E_IMAPI_DF2DATA_STREAM_TOO_LARGE_FOR_CURRENT_MEDIA = MakeResult(0xC0AA0404);
constexpr HRESULT E_IMAPI_DF2DATA_MEDIA_NOT_BLANK = MakeResult(0xC0AA0405);
constexpr HRESULT E_IMAPI_DF2DATA_MEDIA_IS_NOT_SUPPORTED = MakeResult(0xC0AA0406);
constexpr HRESULT E_IMAPI_DF2DATA_RECORDER_NOT_SUPPORTED = MakeResult(0xC0AA0407);
constexpr HRESULT E_IMAPI_DF2DATA_CLIENT_NAME_IS_NOT_VALID = MakeResult(0xC0AA0408);
// Eraser.
constexpr HRESULT E_IMAPI_ERASE_RECORDER_IN_USE = MakeResult(0x80AA0900);
constexpr HRESULT E_IMAPI_ERASE_ONLY_ONE_RECORDER_SUPPORTED = MakeResult(0x80AA0901);
constexpr HRESULT E_IMAPI_ERASE_DISC_INFORMATION_TOO_SMALL = MakeResult(0x80AA0902);
constexpr HRESULT E_IMAPI_ERASE_TOOK_LONGER_THAN_ONE_HOUR = MakeResult(0x80AA0906);
constexpr HRESULT E_IMAPI_ERASE_UNEXPECTED_DRIVE_RESPONSE_DURING_ERASE = MakeResult(0x80AA0907);
constexpr HRESULT E_IMAPI_ERASE_DRIVE_FAILED_ERASE_COMMAND = MakeResult(0x80AA0908);
constexpr HRESULT E_IMAPI_ERASE_MEDIA_IS_NOT_SUPPORTED = MakeResult(0xC0AA0909);
// Image builder.
constexpr HRESULT IMAPI_E_INVALID_PARAM = MakeResult(0xC0AAB101);
constexpr HRESULT IMAPI_E_READONLY = MakeResult(0xC0AAB102);
constexpr HRESULT IMAPI_E_ITEM_NOT_FOUND = MakeResult(0xC0AAB10B);
constexpr HRESULT IMAPI_E_INVALID_PATH = MakeResult(0xC0AAB110);
constexpr HRESULT IMAPI_E_DUP_NAME = MakeResult(0xC0AAB112);
constexpr HRESULT IMAPI_E_NO_UNIQUE_NAME = MakeResult(0xC0AAB113);
constexpr HRESULT IMAPI_E_DIR_NOT_FOUND = MakeResult(0xC0AAB11A);
constexpr HRESULT IMAPI_E_IMAGE_SIZE_LIMIT = MakeResult(0xC0AAB120);
constexpr HRESULT IMAPI_E_DIR_READ_ACCESS_DENIED = MakeResult(0xC0AAB129);  // reading a directory
constexpr HRESULT IMAPI_E_FILE_READ_ACCESS_DENIED = MakeResult(0xC0AAB12A);  // reading a file
constexpr HRESULT IMAPI_E_READ_FAILURE = MakeResult(0xC0AAB12B);
constexpr HRESULT IMAPI_E_TOO_MANY_DIRS = MakeResult(0xC0AAB130);
constexpr HRESULT IMAPI_E_DIRECTORY_NESTED_TOO_DEEP = MakeResult(0xC0AAB131);

// --- interfaces ----------------------------------------------------------------------------------------

struct IStream : IUnknown {
 protected:
  ~IStream() = default;
};

struct IDiscMaster2 : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_IsSupportedEnvironment(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Item(LONG index, BSTR* value) = 0;

 protected:
  ~IDiscMaster2() = default;
};

struct IDiscRecorder2 : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE InitializeDiscRecorder(BSTR recorderUniqueId) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_VolumePathNames(SAFEARRAY** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE AcquireExclusiveAccess(VARIANT_BOOL force, BSTR clientName) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ExclusiveAccessOwner(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReleaseExclusiveAccess() = 0;
  virtual HRESULT STDMETHODCALLTYPE EjectMedia() = 0;
  virtual HRESULT STDMETHODCALLTYPE CloseTray() = 0;

 protected:
  ~IDiscRecorder2() = default;
};

struct IDiscFormat2Data : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE IsRecorderSupported(IDiscRecorder2* recorder, VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Recorder(IDiscRecorder2* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ClientName(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SupportedMediaTypes(SAFEARRAY** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentPhysicalMediaType(IMAPI_MEDIA_PHYSICAL_TYPE* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ForceMediaToBeClosed(VARIANT_BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Write(IStream* data) = 0;

 protected:
  ~IDiscFormat2Data() = default;
};

struct IDiscFormat2Erase : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE put_Recorder(IDiscRecorder2* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE EraseMedia() = 0;

 protected:
  ~IDiscFormat2Erase() = default;
};

struct IFsiDirectoryItem : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE AddTree(BSTR sourceDirectory, VARIANT_BOOL includeBaseDirectory) = 0;

 protected:
  ~IFsiDirectoryItem() = default;
};

struct IFileSystemImageResult : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_ImageStream(IStream** pVal) = 0;

 protected:
  ~IFileSystemImageResult() = default;
};

struct IFileSystemImage : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE put_FileSystemsToCreate(FsiFileSystems newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_VolumeName(BSTR newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE ChooseImageDefaultsForMediaType(IMAPI_MEDIA_PHYSICAL_TYPE value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Root(IFsiDirectoryItem** pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateResultImage(IFileSystemImageResult** resultStream) = 0;

 protected:
  ~IFileSystemImage() = default;
};

// --- class and interface ids ---------------------------------------------------------------------------

extern const CLSID CLSID_MsftDiscMaster2;
extern const CLSID CLSID_MsftDiscRecorder2;
extern const CLSID CLSID_MsftDiscFormat2Data;
extern const CLSID CLSID_MsftDiscFormat2Erase;
extern const CLSID CLSID_MsftFileSystemImage;

extern const IID IID_IStream;
extern const IID IID_IDiscMaster2;
extern const IID IID_IDiscRecorder2;
extern const IID IID_IDiscFormat2Data;
extern const IID IID_IDiscFormat2Erase;
extern const IID IID_IFileSystemImage;
extern const IID IID_IFsiDirectoryItem;
extern const IID IID_IFileSystemImageResult;
