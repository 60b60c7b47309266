// The one place where the platform's classes answer E_NOTIMPL: a base per interface that implements the
// methods the system never calls, so that each class implements only what it is asked for. The methods the
// system calls stay pure, so a class that forgets one does not build.
#pragma once

#include "platform/imapi2.h"

namespace platform {

/// InterfaceDefaults<I> derives from I; a class of the platform derives from it in place of I.
template <class Interface>
class InterfaceDefaults;

/// IDispatch's four methods: the system calls every interface through its vtable.
template <class Interface>
class DispatchDefaults : public Interface {
 public:
  // Each of the four methods returns E_NOTIMPL without writing through its pointer arguments, so a
  // caller must not read the count, type info, DISPIDs or result afterwards. DispatchDefaults
  // defines none of IUnknown's QueryInterface, AddRef and Release, so every class built on it must
  // still supply all three.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  // With no type info offered, a client cannot discover this object's methods at run time. It can
  // only reach them by calling the interface's own vtable entries directly.
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // No DISPIDs are filled in, so looking up a method by name through IDispatch fails. Invoke below
  // fails as well, which leaves late binding with no path into any method of the derived class.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  // Invoke leaves the result VARIANT, the EXCEPINFO and the argument-error index untouched. A
  // caller sees only the failed HRESULT, with no exception details.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }
};

/// The IDiscFormat2 methods neither format's callers use.
template <class Interface>
class Format2Defaults : public DispatchDefaults<Interface> {
 public:
  // Format2Defaults sits between DispatchDefaults and the two format specializations, so these
  // three methods are shared by both the IDiscFormat2Data and the IDiscFormat2Erase bases. The
  // VARIANT_BOOL answer is left unwritten.
  HRESULT STDMETHODCALLTYPE IsCurrentMediaSupported(IDiscRecorder2*, VARIANT_BOOL*) override {
    return E_NOTIMPL;
  }
  // Neither blank-media getter writes its VARIANT_BOOL. A caller cannot tell blank from non-blank
  // media through these two getters.
  HRESULT STDMETHODCALLTYPE get_MediaPhysicallyBlank(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_MediaHeuristicallyBlank(VARIANT_BOOL*) override { return E_NOTIMPL; }
};

/// Every IFsiItem method: the system reaches items only through their folder's AddTree.
template <class Interface>
class FsiItemDefaults : public DispatchDefaults<Interface> {
 public:
  // FsiItemDefaults derives from DispatchDefaults, so it also carries the four IDispatch defaults.
  // IFsiDirectoryItem's specialization then adds its own methods on top of these.
  HRESULT STDMETHODCALLTYPE get_Name(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_FullPath(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CreationTime(DATE*) override { return E_NOTIMPL; }
  // Each put_ method here takes its value and drops it while returning E_NOTIMPL. A time or hidden
  // flag set this way is not stored, and the matching get_ fails too.
  HRESULT STDMETHODCALLTYPE put_CreationTime(DATE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_LastAccessedTime(DATE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_LastAccessedTime(DATE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_LastModifiedTime(DATE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_LastModifiedTime(DATE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsHidden(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsHidden(VARIANT_BOOL) override { return E_NOTIMPL; }
  // Both name-per-file-system methods leave the BSTR out pointer unset. No string is allocated
  // here, so the caller has nothing to free.
  HRESULT STDMETHODCALLTYPE FileSystemName(FsiFileSystems, BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE FileSystemPath(FsiFileSystems, BSTR*) override { return E_NOTIMPL; }
};

/// Called: get_IsSupportedEnvironment, get_Count, get_Item.
template <>
class InterfaceDefaults<IDiscMaster2> : public DispatchDefaults<IDiscMaster2> {
 public:
  // This is the only IDiscMaster2 method given a default. Enumerating recorders works only by
  // index through get_Count and get_Item, which the derived class must define.
  HRESULT STDMETHODCALLTYPE get__NewEnum(IEnumVARIANT**) override { return E_NOTIMPL; }
};

/// Called: InitializeDiscRecorder, get_VolumePathNames, AcquireExclusiveAccess, get_ExclusiveAccessOwner,
/// ReleaseExclusiveAccess, EjectMedia, CloseTray.
template <>
class InterfaceDefaults<IDiscRecorder2> : public DispatchDefaults<IDiscRecorder2> {
 public:
  // Both media-change-notification toggles take no arguments and change nothing. Calling either
  // one only returns the failure code.
  HRESULT STDMETHODCALLTYPE DisableMcn() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnableMcn() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ActiveDiscRecorder(BSTR*) override { return E_NOTIMPL; }
  // The identification strings (vendor, product, revision, volume name) are all left unwritten.
  // They are not produced on this path.
  HRESULT STDMETHODCALLTYPE get_VendorId(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ProductId(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ProductRevision(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_VolumeName(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_DeviceCanLoadMedia(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_LegacyDeviceNumber(LONG*) override { return E_NOTIMPL; }
  // The four SAFEARRAY getters for feature pages and profiles, and the mode-page getter after
  // them, allocate no array. The out pointer keeps whatever the caller put there.
  HRESULT STDMETHODCALLTYPE get_SupportedFeaturePages(SAFEARRAY**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CurrentFeaturePages(SAFEARRAY**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_SupportedProfiles(SAFEARRAY**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CurrentProfiles(SAFEARRAY**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_SupportedModePages(SAFEARRAY**) override { return E_NOTIMPL; }
};

/// Called: IsRecorderSupported, get_SupportedMediaTypes, put_Recorder, put_ClientName,
/// get_CurrentPhysicalMediaType, put_ForceMediaToBeClosed, Write.
template <>
class InterfaceDefaults<IDiscFormat2Data> : public Format2Defaults<IDiscFormat2Data> {
 public:
  // put_Recorder is left pure for the derived class, but get_Recorder fails here. A recorder set
  // through this interface cannot be read back through it, and the same holds for the client name
  // and ForceMediaToBeClosed below.
  HRESULT STDMETHODCALLTYPE get_Recorder(IDiscRecorder2**) override { return E_NOTIMPL; }
  // Buffer-underrun protection and postgap settings are accepted and discarded. The write uses
  // whatever the derived class does on its own.
  HRESULT STDMETHODCALLTYPE put_BufferUnderrunFreeDisabled(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_BufferUnderrunFreeDisabled(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_PostgapAlreadyInImage(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_PostgapAlreadyInImage(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CurrentMediaStatus(IMAPI_FORMAT2_DATA_MEDIA_STATE*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_WriteProtectStatus(IMAPI_MEDIA_WRITE_PROTECT_STATE*) override {
    return E_NOTIMPL;
  }
  // None of the sector and address getters writes its LONG. Media capacity and session addresses
  // are not obtainable through this base.
  HRESULT STDMETHODCALLTYPE get_TotalSectorsOnMedia(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_FreeSectorsOnMedia(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_NextWritableAddress(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_StartAddressOfPreviousSession(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_LastWrittenAddressOfPreviousSession(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ForceMediaToBeClosed(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_DisableConsumerDvdCompatibilityMode(VARIANT_BOOL) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_DisableConsumerDvdCompatibilityMode(VARIANT_BOOL*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_ClientName(BSTR*) override { return E_NOTIMPL; }
  // Write-speed requests and reports fail, and SetWriteSpeed further down drops both its speed and
  // its rotation flag.
  HRESULT STDMETHODCALLTYPE get_RequestedWriteSpeed(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_RequestedRotationTypeIsPureCAV(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CurrentWriteSpeed(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CurrentRotationTypeIsPureCAV(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_SupportedWriteSpeeds(SAFEARRAY**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_SupportedWriteSpeedDescriptors(SAFEARRAY**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ForceOverwrite(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ForceOverwrite(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_MultisessionInterfaces(SAFEARRAY**) override { return E_NOTIMPL; }
  // CancelWrite does nothing and returns E_NOTIMPL. Any stopping of a running write has to happen
  // by some route other than this method.
  HRESULT STDMETHODCALLTYPE CancelWrite() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetWriteSpeed(LONG, VARIANT_BOOL) override { return E_NOTIMPL; }
};

/// Called: put_Recorder, EraseMedia.
template <>
class InterfaceDefaults<IDiscFormat2Erase> : public Format2Defaults<IDiscFormat2Erase> {
 public:
  // Here IsRecorderSupported and get_SupportedMediaTypes get defaults, while the IDiscFormat2Data
  // specialization leaves them pure. Each specialization defaults exactly what its own format's
  // callers skip.
  HRESULT STDMETHODCALLTYPE IsRecorderSupported(IDiscRecorder2*, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_SupportedMediaTypes(SAFEARRAY**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Recorder(IDiscRecorder2**) override { return E_NOTIMPL; }
  // The full-erase flag is discarded. What kind of erase EraseMedia performs is decided solely by
  // the derived class.
  HRESULT STDMETHODCALLTYPE put_FullErase(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_FullErase(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CurrentPhysicalMediaType(IMAPI_MEDIA_PHYSICAL_TYPE*) override {
    return E_NOTIMPL;
  }
  // put_ClientName is defaulted for erasing, though the data format leaves it pure. A name passed
  // to the erase object is dropped.
  HRESULT STDMETHODCALLTYPE put_ClientName(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ClientName(BSTR*) override { return E_NOTIMPL; }
};

/// Called: put_FileSystemsToCreate, put_VolumeName, ChooseImageDefaultsForMediaType, get_Root,
/// CreateResultImage.
template <>
class InterfaceDefaults<IFileSystemImage> : public DispatchDefaults<IFileSystemImage> {
 public:
  // The session-start and free-block pairs both fail. The put_ halves ignore their LONG, so block
  // counts cannot be configured from outside.
  HRESULT STDMETHODCALLTYPE get_SessionStartBlock(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_SessionStartBlock(LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_FreeMediaBlocks(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_FreeMediaBlocks(LONG) override { return E_NOTIMPL; }
  // SetMaxMediaBlocksFromDevice ignores the recorder it is given. No media size is taken from a
  // device through this call.
  HRESULT STDMETHODCALLTYPE SetMaxMediaBlocksFromDevice(IDiscRecorder2*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_UsedBlocks(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_VolumeName(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ImportedVolumeName(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_BootImageOptions(IBootOptions**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_BootImageOptions(IBootOptions*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_FileCount(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_DirectoryCount(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_WorkingDirectory(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_WorkingDirectory(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ChangePoint(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_StrictFileSystemCompliance(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_StrictFileSystemCompliance(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_UseRestrictedCharacterSet(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_UseRestrictedCharacterSet(VARIANT_BOOL) override { return E_NOTIMPL; }
  // get_FileSystemsToCreate fails even though put_FileSystemsToCreate is left pure. The chosen
  // file systems go in but cannot be read back here.
  HRESULT STDMETHODCALLTYPE get_FileSystemsToCreate(FsiFileSystems*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_FileSystemsSupported(FsiFileSystems*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_UDFRevision(LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_UDFRevision(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_UDFRevisionsSupported(SAFEARRAY**) override { return E_NOTIMPL; }
  // ChooseImageDefaults, which takes a recorder, is defaulted. Its sibling
  // ChooseImageDefaultsForMediaType stays pure, so image defaults come only from a media type.
  HRESULT STDMETHODCALLTYPE ChooseImageDefaults(IDiscRecorder2*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ISO9660InterchangeLevel(LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ISO9660InterchangeLevel(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ISO9660InterchangeLevelsSupported(SAFEARRAY**) override { return E_NOTIMPL; }
  // Exists leaves its FsiItemType unset. A path lookup cannot be answered from this base.
  HRESULT STDMETHODCALLTYPE Exists(BSTR, FsiItemType*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CalculateDiscIdentifier(BSTR*) override { return E_NOTIMPL; }
  // Neither detecting the file systems on a disc nor importing them is available. Every method
  // from here through LockInChangePoint fails without touching the image.
  HRESULT STDMETHODCALLTYPE IdentifyFileSystemsOnDisc(IDiscRecorder2*, FsiFileSystems*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetDefaultFileSystemForImport(FsiFileSystems, FsiFileSystems*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE ImportFileSystem(FsiFileSystems*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ImportSpecificFileSystem(FsiFileSystems) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RollbackToChangePoint(LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE LockInChangePoint() override { return E_NOTIMPL; }
  // Neither factory sets its out pointer, so no item object comes from the image itself. Content
  // reaches the image only through get_Root and the directory's AddTree.
  HRESULT STDMETHODCALLTYPE CreateDirectoryItem(BSTR, IFsiDirectoryItem**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateFileItem(BSTR, IFsiFileItem**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_VolumeNameUDF(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_VolumeNameJoliet(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_VolumeNameISO9660(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_StageFiles(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_StageFiles(VARIANT_BOOL) override { return E_NOTIMPL; }
  // The multisession getter and setter both fail. The setter's SAFEARRAY is neither read nor
  // released here.
  HRESULT STDMETHODCALLTYPE get_MultisessionInterfaces(SAFEARRAY**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_MultisessionInterfaces(SAFEARRAY*) override { return E_NOTIMPL; }
};

/// Called: AddTree.
template <>
class InterfaceDefaults<IFsiDirectoryItem> : public FsiItemDefaults<IFsiDirectoryItem> {
 public:
  // Only AddTree is left pure on top of FsiItemDefaults. Enumerating, counting, looking up, adding
  // single entries and removing all fail on a directory.
  HRESULT STDMETHODCALLTYPE get__NewEnum(IEnumVARIANT**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Item(BSTR, IFsiItem**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Count(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_EnumFsiItems(IEnumFsiItems**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddDirectory(BSTR) override { return E_NOTIMPL; }
  // AddFile neither reads nor releases the IStream it is handed.
  HRESULT STDMETHODCALLTYPE AddFile(BSTR, IStream*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Add(IFsiItem*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Remove(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveTree(BSTR) override { return E_NOTIMPL; }
};

/// Called: get_ImageStream.
template <>
class InterfaceDefaults<IFileSystemImageResult> : public DispatchDefaults<IFileSystemImageResult> {
 public:
  // The result object exposes no progress items, block counts, block size or disc id. Only
  // get_ImageStream is left for the derived class.
  HRESULT STDMETHODCALLTYPE get_ProgressItems(IProgressItems**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_TotalBlocks(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_BlockSize(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_DiscId(BSTR*) override { return E_NOTIMPL; }
};

/// The image stream goes from the image builder to the data writer of the same platform, which reads it
/// its own way; the system only releases it.
template <>
class InterfaceDefaults<IStream> : public IStream {
 public:
  // This specialization derives from IStream directly rather than through DispatchDefaults, since
  // IStream carries no IDispatch methods. IUnknown's three methods stay pure here as well.
  HRESULT STDMETHODCALLTYPE Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
  // Seek leaves the new-position out pointer unset, and Stat below fills no STATSTG.
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  // Clone sets no out pointer, so no second stream object is produced.
  HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }
};

/// Called: FindConnectionPoint.
template <>
class InterfaceDefaults<IConnectionPointContainer> : public IConnectionPointContainer {
 public:
  // EnumConnectionPoints sets no enumerator. Clients must ask for a specific connection point
  // through FindConnectionPoint.
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
};

/// Called: GetConnectionInterface, Advise, Unadvise.
template <>
class InterfaceDefaults<IConnectionPoint> : public IConnectionPoint {
 public:
  // The container cannot be reached back from a connection point through this method. The out
  // pointer is left as it was.
  HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer**) override {
    return E_NOTIMPL;
  }
  // No enumerator of current connections is produced. Advise and Unadvise are the only way sinks
  // are tracked.
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }
};

/// Both methods are called.
template <>
class InterfaceDefaults<IBurnVerification> : public IBurnVerification {};

/// Called: every getter but the system buffer's three.
template <>
class InterfaceDefaults<IDiscFormat2DataEventArgs> : public DispatchDefaults<IDiscFormat2DataEventArgs> {
 public:
  // The three system-buffer getters write nothing. Every other progress getter on the event
  // arguments must be supplied by the derived class.
  HRESULT STDMETHODCALLTYPE get_TotalSystemBuffer(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_UsedSystemBuffer(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_FreeSystemBuffer(LONG*) override { return E_NOTIMPL; }
};

}  // namespace platform
