// The disc-burning interfaces as the system's DLLs define them: recorder enumerator, recorder, data writer,
// eraser, burn verification, write progress, image builder and its items, result and enumerators, with
// their class ids, interface ids, enumerations, dispatch ids and result codes. Every interface has its real
// base and every method in vtable order, so on Windows the same declarations call the system's objects.
#pragma once

#include "platform/com.h"

// --- enumerations (4-byte ints, as in the system's type libraries) -----------------------------------

enum IMAPI_MEDIA_PHYSICAL_TYPE {
  // Every value is written out, so reordering the names changes no number; zero is UNKNOWN, the
  // value of a zero-initialised variable of this type.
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
  // DISK (12) sits between the DVD dual-layer kinds 11 and 13, so the numbers are not grouped by
  // media family.
  IMAPI_MEDIA_TYPE_DISK = 12,
  IMAPI_MEDIA_TYPE_DVDPLUSRW_DUALLAYER = 13,
  IMAPI_MEDIA_TYPE_HDDVDROM = 14,
  IMAPI_MEDIA_TYPE_HDDVDR = 15,
  IMAPI_MEDIA_TYPE_HDDVDRAM = 16,
  IMAPI_MEDIA_TYPE_BDROM = 17,
  IMAPI_MEDIA_TYPE_BDR = 18,
  IMAPI_MEDIA_TYPE_BDRE = 19,
  // MAX equals the last real value, BDRE (19), so a range test of 0 to MAX inclusive admits every
  // kind listed here.
  IMAPI_MEDIA_TYPE_MAX = 19,
};

/// Bit flags of IDiscFormat2Data::get_CurrentMediaStatus.
enum IMAPI_FORMAT2_DATA_MEDIA_STATE {
  IMAPI_FORMAT2_DATA_MEDIA_STATE_UNKNOWN = 0,
  // INFORMATIONAL_MASK 0xF covers the four low flags 0x1-0x8, and UNSUPPORTED_MASK 0xFC00 covers
  // all six flags from DAMAGED 0x400 to UNSUPPORTED_MEDIA 0x8000; for example 0x6 (BLANK |
  // APPENDABLE) masks to 0x6 and 0, while 0x4004 (FINALIZED | APPENDABLE) gives 0x4 and 0x4000.
  IMAPI_FORMAT2_DATA_MEDIA_STATE_INFORMATIONAL_MASK = 0xF,
  IMAPI_FORMAT2_DATA_MEDIA_STATE_UNSUPPORTED_MASK = 0xFC00,
  IMAPI_FORMAT2_DATA_MEDIA_STATE_OVERWRITE_ONLY = 0x1,
  // OVERWRITE_ONLY and RANDOMLY_WRITABLE share 0x1, so a set low bit cannot tell them apart, and a
  // switch on this enum cannot list both as cases.
  IMAPI_FORMAT2_DATA_MEDIA_STATE_RANDOMLY_WRITABLE = 0x1,
  IMAPI_FORMAT2_DATA_MEDIA_STATE_BLANK = 0x2,
  IMAPI_FORMAT2_DATA_MEDIA_STATE_APPENDABLE = 0x4,
  IMAPI_FORMAT2_DATA_MEDIA_STATE_FINAL_SESSION = 0x8,
  IMAPI_FORMAT2_DATA_MEDIA_STATE_DAMAGED = 0x400,
  IMAPI_FORMAT2_DATA_MEDIA_STATE_ERASE_REQUIRED = 0x800,
  // NON_EMPTY_SESSION (0x1000) falls inside UNSUPPORTED_MASK, although it sits beside
  // WRITE_PROTECTED and FINALIZED rather than beside APPENDABLE.
  IMAPI_FORMAT2_DATA_MEDIA_STATE_NON_EMPTY_SESSION = 0x1000,
  IMAPI_FORMAT2_DATA_MEDIA_STATE_WRITE_PROTECTED = 0x2000,
  IMAPI_FORMAT2_DATA_MEDIA_STATE_FINALIZED = 0x4000,
  IMAPI_FORMAT2_DATA_MEDIA_STATE_UNSUPPORTED_MEDIA = 0x8000,
};

/// Bit flags of IDiscFormat2Data::get_WriteProtectStatus, which the system never asks for.
enum IMAPI_MEDIA_WRITE_PROTECT_STATE : int {};

// The levels are ordered 0, 1, 2, so a zero-initialised level means no verification.
enum IMAPI_BURN_VERIFICATION_LEVEL {
  IMAPI_BURN_VERIFICATION_NONE = 0,
  IMAPI_BURN_VERIFICATION_QUICK = 1,
  IMAPI_BURN_VERIFICATION_FULL = 2,
};

/// What a data writer is doing, as its progress events report it.
enum IMAPI_FORMAT2_DATA_WRITE_ACTION {
  // VERIFYING (7) is numbered after COMPLETED (6), so a test such as action >= COMPLETED also
  // matches VERIFYING.
  IMAPI_FORMAT2_DATA_WRITE_ACTION_VALIDATING_MEDIA = 0,
  IMAPI_FORMAT2_DATA_WRITE_ACTION_FORMATTING_MEDIA = 1,
  IMAPI_FORMAT2_DATA_WRITE_ACTION_INITIALIZING_HARDWARE = 2,
  IMAPI_FORMAT2_DATA_WRITE_ACTION_CALIBRATING_POWER = 3,
  IMAPI_FORMAT2_DATA_WRITE_ACTION_WRITING_DATA = 4,
  IMAPI_FORMAT2_DATA_WRITE_ACTION_FINALIZATION = 5,
  IMAPI_FORMAT2_DATA_WRITE_ACTION_COMPLETED = 6,
  IMAPI_FORMAT2_DATA_WRITE_ACTION_VERIFYING = 7,
};

// The file systems are single bits that combine: ISO9660 | Joliet is 3 and all three are 7, and
// Unknown (0x40000000) lies far above every such combination.
enum FsiFileSystems {
  FsiFileSystemNone = 0,
  FsiFileSystemISO9660 = 1,
  FsiFileSystemJoliet = 2,
  FsiFileSystemUDF = 4,
  FsiFileSystemUnknown = 0x40000000,
};

// NotFound is 0 and the two kinds are distinct nonzero values, so a test for != FsiItemNotFound
// accepts a directory or a file.
enum FsiItemType {
  FsiItemNotFound = 0,
  FsiItemDirectory = 1,
  FsiItemFile = 2,
};

// --- dispatch ids of the progress events and their arguments ------------------------------------------

constexpr DISPID DISPID_DDISCFORMAT2DATAEVENTS_UPDATE = 0x200;
// Equal to the data writer's Update id; dispatch ids belong to one interface each, so the two do
// not clash.
constexpr DISPID DISPID_DDISCFORMAT2ERASEEVENTS_UPDATE = 0x200;
// The event-argument ids run 0x100-0x108 in the order of their properties; IWriteEngine2EventArgs
// has getters only for 0x100-0x103 and 0x106-0x108.
constexpr DISPID DISPID_IWRITEENGINE2EVENTARGS_STARTLBA = 0x100;
constexpr DISPID DISPID_IWRITEENGINE2EVENTARGS_SECTORCOUNT = 0x101;
constexpr DISPID DISPID_IWRITEENGINE2EVENTARGS_LASTREADLBA = 0x102;
constexpr DISPID DISPID_IWRITEENGINE2EVENTARGS_LASTWRITTENLBA = 0x103;
constexpr DISPID DISPID_IWRITEENGINE2EVENTARGS_TOTALDEVICEBUFFER = 0x104;  // no property carries it
constexpr DISPID DISPID_IWRITEENGINE2EVENTARGS_USEDDEVICEBUFFER = 0x105;   // no property carries it
constexpr DISPID DISPID_IWRITEENGINE2EVENTARGS_TOTALSYSTEMBUFFER = 0x106;
constexpr DISPID DISPID_IWRITEENGINE2EVENTARGS_USEDSYSTEMBUFFER = 0x107;
constexpr DISPID DISPID_IWRITEENGINE2EVENTARGS_FREESYSTEMBUFFER = 0x108;
// The data-event ids start at 0x300, clear of the inherited 0x100 range, since
// IDiscFormat2DataEventArgs carries both sets.
constexpr DISPID DISPID_IDISCFORMAT2DATAEVENTARGS_ELAPSEDTIME = 0x300;
constexpr DISPID DISPID_IDISCFORMAT2DATAEVENTARGS_ESTIMATEDREMAININGTIME = 0x301;
constexpr DISPID DISPID_IDISCFORMAT2DATAEVENTARGS_ESTIMATEDTOTALTIME = 0x302;
// The value behind this id is one of IMAPI_FORMAT2_DATA_WRITE_ACTION.
constexpr DISPID DISPID_IDISCFORMAT2DATAEVENTARGS_CURRENTACTION = 0x303;

// --- result codes --------------------------------------------------------------------------------------
// Named as the system names them (its "IMAPI Return Values" page); only the codes the program meets.

// Recorder and media.
constexpr HRESULT E_IMAPI_REQUEST_CANCELLED = MakeResult(0xC0AA0002);
// The low word groups the recorder and media codes: 0x000x general, 0x02xx media and device state,
// 0x03xx streaming and device responses.
constexpr HRESULT E_IMAPI_RECORDER_REQUIRED = MakeResult(0xC0AA0003);
constexpr HRESULT E_IMAPI_BURN_VERIFICATION_FAILED = MakeResult(0xC0AA0007);
constexpr HRESULT E_IMAPI_RECORDER_MEDIA_NO_MEDIA = MakeResult(0xC0AA0202);
constexpr HRESULT E_IMAPI_RECORDER_MEDIA_INCOMPATIBLE = MakeResult(0xC0AA0203);
constexpr HRESULT E_IMAPI_RECORDER_MEDIA_BECOMING_READY = MakeResult(0xC0AA0205);
constexpr HRESULT E_IMAPI_RECORDER_MEDIA_BUSY = MakeResult(0xC0AA0207);
constexpr HRESULT E_IMAPI_RECORDER_MEDIA_WRITE_PROTECTED = MakeResult(0xC0AA0209);
constexpr HRESULT E_IMAPI_RECORDER_COMMAND_TIMEOUT = MakeResult(0xC0AA020D);
constexpr HRESULT E_IMAPI_RECORDER_LOCKED = MakeResult(0xC0AA0210);
constexpr HRESULT E_IMAPI_RECORDER_INVALID_RESPONSE_FROM_DEVICE = MakeResult(0xC0AA02FF);
constexpr HRESULT E_IMAPI_LOSS_OF_STREAMING = MakeResult(0xC0AA0300);
constexpr HRESULT E_IMAPI_UNEXPECTED_RESPONSE_FROM_DEVICE = MakeResult(0xC0AA0301);
// Data writer.
constexpr HRESULT E_IMAPI_DF2DATA_WRITE_IN_PROGRESS = MakeResult(0xC0AA0400);
// The data-writer codes fill 0xC0AA0400-0xC0AA0408 with no gap.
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
// The eraser's codes 0900-0908 begin with 0x80AA and 0909-090B with 0xC0AA, so no common prefix
// picks them out; 0903 and 0905 are absent.
constexpr HRESULT E_IMAPI_ERASE_ONLY_ONE_RECORDER_SUPPORTED = MakeResult(0x80AA0901);
constexpr HRESULT E_IMAPI_ERASE_DISC_INFORMATION_TOO_SMALL = MakeResult(0x80AA0902);
constexpr HRESULT E_IMAPI_ERASE_MEDIA_IS_NOT_ERASABLE = MakeResult(0x80AA0904);
constexpr HRESULT E_IMAPI_ERASE_TOOK_LONGER_THAN_ONE_HOUR = MakeResult(0x80AA0906);
constexpr HRESULT E_IMAPI_ERASE_UNEXPECTED_DRIVE_RESPONSE_DURING_ERASE = MakeResult(0x80AA0907);
constexpr HRESULT E_IMAPI_ERASE_DRIVE_FAILED_SPINUP_COMMAND = MakeResult(0x80AA0908);
constexpr HRESULT E_IMAPI_ERASE_MEDIA_IS_NOT_SUPPORTED = MakeResult(0xC0AA0909);
constexpr HRESULT E_IMAPI_ERASE_RECORDER_NOT_SUPPORTED = MakeResult(0xC0AA090A);
constexpr HRESULT E_IMAPI_ERASE_CLIENT_NAME_IS_NOT_VALID = MakeResult(0xC0AA090B);
// Image builder.
constexpr HRESULT IMAPI_E_INVALID_PARAM = MakeResult(0xC0AAB101);
// Every image-builder code has B1 as its third byte, which separates it from the recorder, writer
// and eraser codes of the same 0xC0AA range.
constexpr HRESULT IMAPI_E_READONLY = MakeResult(0xC0AAB102);
constexpr HRESULT IMAPI_E_INVALID_VOLUME_NAME = MakeResult(0xC0AAB104);
constexpr HRESULT IMAPI_E_NOT_IN_FILE_SYSTEM = MakeResult(0xC0AAB10B);
constexpr HRESULT IMAPI_E_INVALID_PATH = MakeResult(0xC0AAB110);
constexpr HRESULT IMAPI_E_DUP_NAME = MakeResult(0xC0AAB112);
constexpr HRESULT IMAPI_E_NO_UNIQUE_NAME = MakeResult(0xC0AAB113);
constexpr HRESULT IMAPI_E_DIR_NOT_FOUND = MakeResult(0xC0AAB11A);
constexpr HRESULT IMAPI_E_IMAGE_SIZE_LIMIT = MakeResult(0xC0AAB120);
// IMAGE_SIZE_LIMIT (B120) and IMAGE_TOO_BIG (B121) are distinct codes, and DATA_TOO_BIG (B132) is
// a third; a check for one catches neither of the others.
constexpr HRESULT IMAPI_E_IMAGE_TOO_BIG = MakeResult(0xC0AAB121);
constexpr HRESULT IMAPI_E_DATA_STREAM_INCONSISTENCY = MakeResult(0xC0AAB128);
constexpr HRESULT IMAPI_E_DATA_STREAM_READ_FAILURE = MakeResult(0xC0AAB129);
constexpr HRESULT IMAPI_E_DATA_STREAM_CREATE_FAILURE = MakeResult(0xC0AAB12A);
constexpr HRESULT IMAPI_E_DIRECTORY_READ_FAILURE = MakeResult(0xC0AAB12B);
constexpr HRESULT IMAPI_E_TOO_MANY_DIRS = MakeResult(0xC0AAB130);
constexpr HRESULT IMAPI_E_ISO9660_LEVELS = MakeResult(0xC0AAB131);
constexpr HRESULT IMAPI_E_DATA_TOO_BIG = MakeResult(0xC0AAB132);

// --- recorders and formats -----------------------------------------------------------------------------
// The slot number of each method is given where its interface's own slots begin, and checked by a test.

struct IDiscMaster2 : IDispatch {  // own slots 7-10
  // Slots 0-2 are IUnknown's and 3-6 IDispatch's, so get__NewEnum is slot 7 and
  // get_IsSupportedEnvironment slot 10; the double underscore is get_ followed by the property
  // name _NewEnum.
  virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IEnumVARIANT** ppunk) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Item(LONG index, BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsSupportedEnvironment(VARIANT_BOOL* value) = 0;
};

// Twenty-one methods, from EjectMedia in slot 7 to get_ExclusiveAccessOwner in slot 27; moving,
// adding or removing one shifts every later slot, so calls on the system's objects would reach the
// wrong method.
struct IDiscRecorder2 : IDispatch {  // own slots 7-27
  virtual HRESULT STDMETHODCALLTYPE EjectMedia() = 0;
  virtual HRESULT STDMETHODCALLTYPE CloseTray() = 0;
  virtual HRESULT STDMETHODCALLTYPE AcquireExclusiveAccess(VARIANT_BOOL force, BSTR clientName) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReleaseExclusiveAccess() = 0;
  virtual HRESULT STDMETHODCALLTYPE DisableMcn() = 0;
  virtual HRESULT STDMETHODCALLTYPE EnableMcn() = 0;
  // InitializeDiscRecorder is slot 13; the recorder's other getters come after it.
  virtual HRESULT STDMETHODCALLTYPE InitializeDiscRecorder(BSTR recorderUniqueId) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ActiveDiscRecorder(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_VendorId(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ProductId(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ProductRevision(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_VolumeName(BSTR* value) = 0;
  // The SAFEARRAY getters return arrays that the caller then owns, as COM out-parameters do.
  virtual HRESULT STDMETHODCALLTYPE get_VolumePathNames(SAFEARRAY** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DeviceCanLoadMedia(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LegacyDeviceNumber(LONG* legacyDeviceNumber) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SupportedFeaturePages(SAFEARRAY** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentFeaturePages(SAFEARRAY** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SupportedProfiles(SAFEARRAY** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentProfiles(SAFEARRAY** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SupportedModePages(SAFEARRAY** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ExclusiveAccessOwner(BSTR* value) = 0;
};

/// What the data writer and the eraser share.
struct IDiscFormat2 : IDispatch {  // own slots 7-11
  // The shared base gives the data writer and the eraser the same slots 7-11, so a pointer to
  // either can be used as IDiscFormat2 for these five calls.
  virtual HRESULT STDMETHODCALLTYPE IsRecorderSupported(IDiscRecorder2* recorder, VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsCurrentMediaSupported(IDiscRecorder2* recorder,
                                                            VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MediaPhysicallyBlank(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MediaHeuristicallyBlank(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SupportedMediaTypes(SAFEARRAY** value) = 0;
};

// Thirty-two methods in slots 12-43 follow IDiscFormat2's 7-11; Write is slot 41, CancelWrite 42
// and SetWriteSpeed 43.
struct IDiscFormat2Data : IDiscFormat2 {  // own slots 12-43
  virtual HRESULT STDMETHODCALLTYPE put_Recorder(IDiscRecorder2* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Recorder(IDiscRecorder2** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_BufferUnderrunFreeDisabled(VARIANT_BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BufferUnderrunFreeDisabled(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_PostgapAlreadyInImage(VARIANT_BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PostgapAlreadyInImage(VARIANT_BOOL* value) = 0;
  // Several IMAPI_FORMAT2_DATA_MEDIA_STATE flags can be set at once, so the result is tested with
  // the masks and bits above, not compared for equality.
  virtual HRESULT STDMETHODCALLTYPE get_CurrentMediaStatus(IMAPI_FORMAT2_DATA_MEDIA_STATE* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WriteProtectStatus(IMAPI_MEDIA_WRITE_PROTECT_STATE* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TotalSectorsOnMedia(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FreeSectorsOnMedia(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NextWritableAddress(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_StartAddressOfPreviousSession(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LastWrittenAddressOfPreviousSession(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ForceMediaToBeClosed(VARIANT_BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ForceMediaToBeClosed(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DisableConsumerDvdCompatibilityMode(VARIANT_BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DisableConsumerDvdCompatibilityMode(VARIANT_BOOL* value) = 0;
  // get_CurrentPhysicalMediaType is slot 29 here but slot 16 in IDiscFormat2Erase, although the
  // two share a name and a signature.
  virtual HRESULT STDMETHODCALLTYPE get_CurrentPhysicalMediaType(IMAPI_MEDIA_PHYSICAL_TYPE* value) = 0;
  // put_ClientName and get_ClientName are slots 30-31 here and 17-18 in the eraser.
  virtual HRESULT STDMETHODCALLTYPE put_ClientName(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ClientName(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RequestedWriteSpeed(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RequestedRotationTypeIsPureCAV(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentWriteSpeed(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentRotationTypeIsPureCAV(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SupportedWriteSpeeds(SAFEARRAY** supportedSpeeds) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  get_SupportedWriteSpeedDescriptors(SAFEARRAY** supportedSpeedDescriptors) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ForceOverwrite(VARIANT_BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ForceOverwrite(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MultisessionInterfaces(SAFEARRAY** value) = 0;
  // Write takes an IStream, the type that IFileSystemImageResult::get_ImageStream gives.
  virtual HRESULT STDMETHODCALLTYPE Write(IStream* data) = 0;
  virtual HRESULT STDMETHODCALLTYPE CancelWrite() = 0;
  // SetWriteSpeed is a method rather than a put_ property, so the speed and the rotation flag are
  // set together.
  virtual HRESULT STDMETHODCALLTYPE SetWriteSpeed(LONG requestedSectorsPerSecond,
                                                  VARIANT_BOOL rotationTypeIsPureCAV) = 0;
};

// Eight methods in slots 12-19; put_Recorder and get_Recorder share slots 12-13 with the data
// writer, but the later names common to both sit at other slots, so a pointer must be of the right
// interface.
struct IDiscFormat2Erase : IDiscFormat2 {  // own slots 12-19
  virtual HRESULT STDMETHODCALLTYPE put_Recorder(IDiscRecorder2* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Recorder(IDiscRecorder2** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_FullErase(VARIANT_BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FullErase(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentPhysicalMediaType(IMAPI_MEDIA_PHYSICAL_TYPE* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ClientName(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ClientName(BSTR* value) = 0;
  // EraseMedia is slot 19, the eraser's last.
  virtual HRESULT STDMETHODCALLTYPE EraseMedia() = 0;
};

/// Offered by the data writer besides IDiscFormat2Data; derives from IUnknown alone.
struct IBurnVerification : IUnknown {  // own slots 3-4
  // IUnknown has three slots, so these two are slots 3 and 4; since the interface does not derive
  // from IDiscFormat2Data, it is reached by QueryInterface with IID_IBurnVerification, not by a
  // cast.
  virtual HRESULT STDMETHODCALLTYPE put_BurnVerificationLevel(IMAPI_BURN_VERIFICATION_LEVEL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BurnVerificationLevel(IMAPI_BURN_VERIFICATION_LEVEL* value) = 0;
};

// --- write progress ------------------------------------------------------------------------------------

struct IWriteEngine2EventArgs : IDispatch {  // own slots 7-13
  // The seven getters take slots 7-13 and match, in order, the dispatch ids 0x100-0x103 and
  // 0x106-0x108.
  virtual HRESULT STDMETHODCALLTYPE get_StartLba(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SectorCount(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LastReadLba(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LastWrittenLba(LONG* value) = 0;
  // TotalSystemBuffer follows LastWrittenLba directly: no getter stands for the device-buffer ids
  // 0x104 and 0x105.
  virtual HRESULT STDMETHODCALLTYPE get_TotalSystemBuffer(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UsedSystemBuffer(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FreeSystemBuffer(LONG* value) = 0;
};

/// The progress argument of DDiscFormat2DataEvents::Update.
struct IDiscFormat2DataEventArgs : IWriteEngine2EventArgs {  // own slots 14-17
  // Slots 14-17 follow the seven inherited getters, and match the dispatch ids 0x300-0x303 in
  // order.
  virtual HRESULT STDMETHODCALLTYPE get_ElapsedTime(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RemainingTime(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TotalTime(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentAction(IMAPI_FORMAT2_DATA_WRITE_ACTION* value) = 0;
};

/// The data writer's event sink, implemented by its listener. The system may call Update through the
/// vtable or through IDispatch::Invoke with DISPID_DDISCFORMAT2DATAEVENTS_UPDATE: a sink answers both.
struct DDiscFormat2DataEvents : IDispatch {  // own slot 7
  /// object: the writing IDiscFormat2Data; progress: ask it for IDiscFormat2DataEventArgs.
  virtual HRESULT STDMETHODCALLTYPE Update(IDispatch* object, IDispatch* progress) = 0;
};

/// The eraser's event sink.
struct DDiscFormat2EraseEvents : IDispatch {  // own slot 7
  // Unlike the data writer's sink, the eraser's Update receives the elapsed and estimated total
  // seconds as two LONGs, with no argument object to query.
  virtual HRESULT STDMETHODCALLTYPE Update(IDispatch* object, LONG elapsedSeconds,
                                           LONG estimatedTotalSeconds) = 0;
};

// --- the image builder ---------------------------------------------------------------------------------

struct IBootOptions;    // only passed by pointer
struct IProgressItems;  // only passed by pointer
// The image-builder declarations before the bodies let any of these interfaces name another whose
// body comes later.
struct IFsiItem;
struct IFsiFileItem;
struct IFsiDirectoryItem;
struct IEnumFsiItems;
struct IFileSystemImageResult;

// Twelve methods in slots 7-18; file and directory items derive from it, so the own slots of each
// begin at 19.
struct IFsiItem : IDispatch {  // own slots 7-18
  virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FullPath(BSTR* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CreationTime(DATE* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_CreationTime(DATE newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LastAccessedTime(DATE* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_LastAccessedTime(DATE newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LastModifiedTime(DATE* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_LastModifiedTime(DATE newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsHidden(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsHidden(VARIANT_BOOL newVal) = 0;
  // FileSystemName and FileSystemPath take one FsiFileSystems value, so a name or path is asked
  // for ISO9660, Joliet or UDF separately.
  virtual HRESULT STDMETHODCALLTYPE FileSystemName(FsiFileSystems fileSystem, BSTR* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE FileSystemPath(FsiFileSystems fileSystem, BSTR* pVal) = 0;
};

struct IFsiFileItem : IFsiItem {  // own slots 19-23
  // get_DataSize returns a LONGLONG, while the two getters after it return LONGs.
  virtual HRESULT STDMETHODCALLTYPE get_DataSize(LONGLONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DataSize32BitLow(LONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DataSize32BitHigh(LONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Data(IStream** pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Data(IStream* newVal) = 0;
};

struct IEnumFsiItems : IUnknown {  // own slots 3-6
  // Next follows the usual COM enumerator form: up to celt items go into rgelt and the number
  // fetched into pceltFetched; the base is IUnknown, so slots begin at 3.
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG celt, IFsiItem** rgelt, ULONG* pceltFetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG celt) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumFsiItems** ppEnum) = 0;
};

struct IFsiDirectoryItem : IFsiItem {  // own slots 19-28
  // A directory offers a VARIANT enumerator in slot 19 and a typed one, get_EnumFsiItems, in slot
  // 22 that yields IFsiItem pointers directly.
  virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IEnumVARIANT** NewEnum) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Item(BSTR path, IFsiItem** item) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* Count) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_EnumFsiItems(IEnumFsiItems** NewEnum) = 0;
  // AddDirectory, AddFile and AddTree take paths and are slots 23-25; Add, slot 26, takes an
  // existing IFsiItem instead.
  virtual HRESULT STDMETHODCALLTYPE AddDirectory(BSTR path) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddFile(BSTR path, IStream* fileData) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddTree(BSTR sourceDirectory, VARIANT_BOOL includeBaseDirectory) = 0;
  virtual HRESULT STDMETHODCALLTYPE Add(IFsiItem* item) = 0;
  virtual HRESULT STDMETHODCALLTYPE Remove(BSTR path) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveTree(BSTR path) = 0;
};

struct IFileSystemImageResult : IDispatch {  // own slots 7-11
  // The IStream returned here is the type IDiscFormat2Data::Write takes, which joins the image
  // builder to the data writer.
  virtual HRESULT STDMETHODCALLTYPE get_ImageStream(IStream** pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ProgressItems(IProgressItems** pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TotalBlocks(LONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BlockSize(LONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DiscId(BSTR* pVal) = 0;
};

// Most properties are get-then-put; UDFRevision and ISO9660InterchangeLevel are put-then-get.
struct IFileSystemImage : IDispatch {  // own slots 7-56
  // Fifty methods, slots 7-56: get_Root is slot 7 and put_MultisessionInterfaces slot 56.
  virtual HRESULT STDMETHODCALLTYPE get_Root(IFsiDirectoryItem** pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SessionStartBlock(LONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_SessionStartBlock(LONG newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FreeMediaBlocks(LONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_FreeMediaBlocks(LONG newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetMaxMediaBlocksFromDevice(IDiscRecorder2* discRecorder) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UsedBlocks(LONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_VolumeName(BSTR* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_VolumeName(BSTR newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ImportedVolumeName(BSTR* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BootImageOptions(IBootOptions** pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_BootImageOptions(IBootOptions* newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FileCount(LONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DirectoryCount(LONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WorkingDirectory(BSTR* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_WorkingDirectory(BSTR newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ChangePoint(LONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_StrictFileSystemCompliance(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_StrictFileSystemCompliance(VARIANT_BOOL newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UseRestrictedCharacterSet(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_UseRestrictedCharacterSet(VARIANT_BOOL newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FileSystemsToCreate(FsiFileSystems* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_FileSystemsToCreate(FsiFileSystems newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FileSystemsSupported(FsiFileSystems* pVal) = 0;
  // put_UDFRevision is slot 31 and its getter 32; swapping the pair to match the get-then-put
  // order of the others would exchange the two slots.
  virtual HRESULT STDMETHODCALLTYPE put_UDFRevision(LONG newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UDFRevision(LONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UDFRevisionsSupported(SAFEARRAY** pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE ChooseImageDefaults(IDiscRecorder2* discRecorder) = 0;
  virtual HRESULT STDMETHODCALLTYPE ChooseImageDefaultsForMediaType(IMAPI_MEDIA_PHYSICAL_TYPE value) = 0;
  // put_ISO9660InterchangeLevel is slot 36 and its getter 37.
  virtual HRESULT STDMETHODCALLTYPE put_ISO9660InterchangeLevel(LONG newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ISO9660InterchangeLevel(LONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ISO9660InterchangeLevelsSupported(SAFEARRAY** pVal) = 0;
  // CreateResultImage, slot 39, returns the IFileSystemImageResult whose get_ImageStream supplies
  // the data writer's stream.
  virtual HRESULT STDMETHODCALLTYPE CreateResultImage(IFileSystemImageResult** resultStream) = 0;
  // Exists answers with an FsiItemType: NotFound, Directory or File.
  virtual HRESULT STDMETHODCALLTYPE Exists(BSTR fullPath, FsiItemType* itemType) = 0;
  virtual HRESULT STDMETHODCALLTYPE CalculateDiscIdentifier(BSTR* discIdentifier) = 0;
  virtual HRESULT STDMETHODCALLTYPE IdentifyFileSystemsOnDisc(IDiscRecorder2* discRecorder,
                                                              FsiFileSystems* fileSystems) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDefaultFileSystemForImport(FsiFileSystems fileSystems,
                                                                  FsiFileSystems* importDefault) = 0;
  virtual HRESULT STDMETHODCALLTYPE ImportFileSystem(FsiFileSystems* importedFileSystem) = 0;
  virtual HRESULT STDMETHODCALLTYPE ImportSpecificFileSystem(FsiFileSystems fileSystemToUse) = 0;
  // RollbackToChangePoint takes a LONG of the kind get_ChangePoint (slot 23) returns.
  virtual HRESULT STDMETHODCALLTYPE RollbackToChangePoint(LONG changePoint) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockInChangePoint() = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateDirectoryItem(BSTR name, IFsiDirectoryItem** newItem) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateFileItem(BSTR name, IFsiFileItem** newItem) = 0;
  // The three per-system volume-name getters take slots 50-52, apart from get_VolumeName and
  // put_VolumeName at 14-15.
  virtual HRESULT STDMETHODCALLTYPE get_VolumeNameUDF(BSTR* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_VolumeNameJoliet(BSTR* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_VolumeNameISO9660(BSTR* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_StageFiles(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_StageFiles(VARIANT_BOOL newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MultisessionInterfaces(SAFEARRAY** pVal) = 0;
  // get_MultisessionInterfaces here is slot 55, while the data writer's getter of the same name is
  // slot 40.
  virtual HRESULT STDMETHODCALLTYPE put_MultisessionInterfaces(SAFEARRAY* newVal) = 0;
};

// --- class and interface ids ---------------------------------------------------------------------------

extern const CLSID CLSID_MsftDiscMaster2;
// Class ids name the objects to create; the interface ids below name what to ask those objects
// for.
extern const CLSID CLSID_MsftDiscRecorder2;
extern const CLSID CLSID_MsftDiscFormat2Data;
extern const CLSID CLSID_MsftDiscFormat2Erase;
// The image builder's class id shares its last eight bytes with the image-builder interface ids,
// not with the disc ids.
extern const CLSID CLSID_MsftFileSystemImage;

extern const IID IID_IDiscMaster2;
extern const IID IID_IDiscRecorder2;
extern const IID IID_IDiscFormat2;
// IID_IDiscFormat2Data and IID_IDiscFormat2 differ in both their first and second groups.
extern const IID IID_IDiscFormat2Data;
extern const IID IID_IDiscFormat2Erase;
// IID_IBurnVerification follows neither shared pattern of the other ids and is written out in
// full.
extern const IID IID_IBurnVerification;
extern const IID IID_IWriteEngine2EventArgs;
extern const IID IID_IDiscFormat2DataEventArgs;
// The two sink ids are separate interfaces, one for the data writer's events and one for the
// eraser's.
extern const IID IID_DDiscFormat2DataEvents;
extern const IID IID_DDiscFormat2EraseEvents;
extern const IID IID_IFileSystemImage;
extern const IID IID_IFsiItem;
extern const IID IID_IFsiFileItem;
extern const IID IID_IFsiDirectoryItem;
extern const IID IID_IEnumFsiItems;
// The image-builder interface ids are not numbered in declaration order: this one has the lowest
// first group, 0x2C941FD8.
extern const IID IID_IFileSystemImageResult;
