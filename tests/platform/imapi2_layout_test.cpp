// The disc-burning interfaces against the system's binary layout: every method's vtable slot, the number of
// slots of each interface, and every interface id. A missing, extra or misordered method calls the wrong
// function of the system's objects on Windows; this catches it on both systems.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/imapi2.h"

namespace {

// The vtable slot a pointer to a virtual member function names. This compiler's C++ ABI (the same on Linux
// and in mingw-w64) stores a virtual member as 1 + the slot's byte offset in the vtable.
template <class Member>
long SlotOf(Member member) {
  // This mirrors the two words of a member function pointer. The first word is the function's
  // address, or for a virtual it is 1 + the byte offset of its slot; the second word is the this
  // adjustment. For example, AddRef in slot 1 with 8-byte pointers is stored as 9, and (9 - 1) / 8
  // gives 1.
  struct Representation {
    uintptr_t pointer;
    ptrdiff_t adjustment;
  } representation;
  // Stops the build when member pointers are not two words, where the decoding below would be
  // meaningless.
  static_assert(sizeof(Member) == sizeof(Representation), "a two-word member pointer");
  // A member pointer cannot be cast to an integer, so its bytes are copied out instead.
  std::memcpy(&representation, &member, sizeof(representation));
  // An even first word is a plain function address. -1 never equals an expected slot, so such a
  // method is reported as a mismatch.
  if ((representation.pointer & 1) == 0) return -1;  // not a virtual function
  return static_cast<long>((representation.pointer - 1) / sizeof(void*));
}

// An interface with one more virtual method: that method lands in the first slot past the interface's own.
template <class Interface>
struct NextSlot : Interface {
  // Probe is a new virtual added after every inherited one. Its slot is therefore the number of
  // slots the interface already has: for IUnknown's slots 0..2, Probe lands in slot 3.
  virtual void Probe();
};

template <class Interface>
long SlotCount() {
  // Only Probe's member pointer is taken, so no NextSlot object is ever built.
  return SlotOf(&NextSlot<Interface>::Probe);
}

// Pairs a method's readable name with its decoded slot and the slot the binary layout requires.
struct SlotCase {
  const char* method;
  long actual;
  long expected;
};

// Stringizes the interface and method into the failure message. The actual slot is computed when
// kSlots is initialized, before any test runs.
#define SLOT(Interface, Method, expected) \
  { #Interface "::" #Method, SlotOf(&Interface::Method), expected }

// A derived interface continues its base's numbering. IDispatch takes 3..6 after IUnknown's 0..2,
// so interfaces built on IDispatch start at 7. IStream follows ISequentialStream at 5,
// IDiscFormat2Data and IDiscFormat2Erase follow IDiscFormat2's 7..11 at 12, and IFsiDirectoryItem
// and IFsiFileItem follow IFsiItem's 7..18 at 19. The first entry's cast picks the virtual
// QueryInterface, since a template overload shares its name.
const SlotCase kSlots[] = {
    // IUnknown
    // Windows' IUnknown adds a template QueryInterface beside the virtual one.
    {"IUnknown::QueryInterface",
     SlotOf(static_cast<HRESULT (STDMETHODCALLTYPE IUnknown::*)(REFIID, void**)>(&IUnknown::QueryInterface)),
     0},
    SLOT(IUnknown, AddRef, 1),
    SLOT(IUnknown, Release, 2),
    // IDispatch
    SLOT(IDispatch, GetTypeInfoCount, 3),
    SLOT(IDispatch, GetTypeInfo, 4),
    SLOT(IDispatch, GetIDsOfNames, 5),
    SLOT(IDispatch, Invoke, 6),
    // ISequentialStream
    SLOT(ISequentialStream, Read, 3),
    SLOT(ISequentialStream, Write, 4),
    // IStream
    SLOT(IStream, Seek, 5),
    SLOT(IStream, SetSize, 6),
    SLOT(IStream, CopyTo, 7),
    SLOT(IStream, Commit, 8),
    SLOT(IStream, Revert, 9),
    SLOT(IStream, LockRegion, 10),
    SLOT(IStream, UnlockRegion, 11),
    SLOT(IStream, Stat, 12),
    SLOT(IStream, Clone, 13),
    // IDiscMaster2
    SLOT(IDiscMaster2, get__NewEnum, 7),
    SLOT(IDiscMaster2, get_Item, 8),
    SLOT(IDiscMaster2, get_Count, 9),
    SLOT(IDiscMaster2, get_IsSupportedEnvironment, 10),
    // IDiscRecorder2
    SLOT(IDiscRecorder2, EjectMedia, 7),
    SLOT(IDiscRecorder2, CloseTray, 8),
    SLOT(IDiscRecorder2, AcquireExclusiveAccess, 9),
    SLOT(IDiscRecorder2, ReleaseExclusiveAccess, 10),
    SLOT(IDiscRecorder2, DisableMcn, 11),
    SLOT(IDiscRecorder2, EnableMcn, 12),
    SLOT(IDiscRecorder2, InitializeDiscRecorder, 13),
    SLOT(IDiscRecorder2, get_ActiveDiscRecorder, 14),
    SLOT(IDiscRecorder2, get_VendorId, 15),
    SLOT(IDiscRecorder2, get_ProductId, 16),
    SLOT(IDiscRecorder2, get_ProductRevision, 17),
    SLOT(IDiscRecorder2, get_VolumeName, 18),
    SLOT(IDiscRecorder2, get_VolumePathNames, 19),
    SLOT(IDiscRecorder2, get_DeviceCanLoadMedia, 20),
    SLOT(IDiscRecorder2, get_LegacyDeviceNumber, 21),
    SLOT(IDiscRecorder2, get_SupportedFeaturePages, 22),
    SLOT(IDiscRecorder2, get_CurrentFeaturePages, 23),
    SLOT(IDiscRecorder2, get_SupportedProfiles, 24),
    SLOT(IDiscRecorder2, get_CurrentProfiles, 25),
    SLOT(IDiscRecorder2, get_SupportedModePages, 26),
    SLOT(IDiscRecorder2, get_ExclusiveAccessOwner, 27),
    // IDiscFormat2
    SLOT(IDiscFormat2, IsRecorderSupported, 7),
    SLOT(IDiscFormat2, IsCurrentMediaSupported, 8),
    SLOT(IDiscFormat2, get_MediaPhysicallyBlank, 9),
    SLOT(IDiscFormat2, get_MediaHeuristicallyBlank, 10),
    SLOT(IDiscFormat2, get_SupportedMediaTypes, 11),
    // IDiscFormat2Data
    SLOT(IDiscFormat2Data, put_Recorder, 12),
    SLOT(IDiscFormat2Data, get_Recorder, 13),
    SLOT(IDiscFormat2Data, put_BufferUnderrunFreeDisabled, 14),
    SLOT(IDiscFormat2Data, get_BufferUnderrunFreeDisabled, 15),
    SLOT(IDiscFormat2Data, put_PostgapAlreadyInImage, 16),
    SLOT(IDiscFormat2Data, get_PostgapAlreadyInImage, 17),
    SLOT(IDiscFormat2Data, get_CurrentMediaStatus, 18),
    SLOT(IDiscFormat2Data, get_WriteProtectStatus, 19),
    SLOT(IDiscFormat2Data, get_TotalSectorsOnMedia, 20),
    SLOT(IDiscFormat2Data, get_FreeSectorsOnMedia, 21),
    SLOT(IDiscFormat2Data, get_NextWritableAddress, 22),
    SLOT(IDiscFormat2Data, get_StartAddressOfPreviousSession, 23),
    SLOT(IDiscFormat2Data, get_LastWrittenAddressOfPreviousSession, 24),
    SLOT(IDiscFormat2Data, put_ForceMediaToBeClosed, 25),
    SLOT(IDiscFormat2Data, get_ForceMediaToBeClosed, 26),
    SLOT(IDiscFormat2Data, put_DisableConsumerDvdCompatibilityMode, 27),
    SLOT(IDiscFormat2Data, get_DisableConsumerDvdCompatibilityMode, 28),
    SLOT(IDiscFormat2Data, get_CurrentPhysicalMediaType, 29),
    SLOT(IDiscFormat2Data, put_ClientName, 30),
    SLOT(IDiscFormat2Data, get_ClientName, 31),
    SLOT(IDiscFormat2Data, get_RequestedWriteSpeed, 32),
    SLOT(IDiscFormat2Data, get_RequestedRotationTypeIsPureCAV, 33),
    SLOT(IDiscFormat2Data, get_CurrentWriteSpeed, 34),
    SLOT(IDiscFormat2Data, get_CurrentRotationTypeIsPureCAV, 35),
    SLOT(IDiscFormat2Data, get_SupportedWriteSpeeds, 36),
    SLOT(IDiscFormat2Data, get_SupportedWriteSpeedDescriptors, 37),
    SLOT(IDiscFormat2Data, put_ForceOverwrite, 38),
    SLOT(IDiscFormat2Data, get_ForceOverwrite, 39),
    SLOT(IDiscFormat2Data, get_MultisessionInterfaces, 40),
    SLOT(IDiscFormat2Data, Write, 41),
    SLOT(IDiscFormat2Data, CancelWrite, 42),
    SLOT(IDiscFormat2Data, SetWriteSpeed, 43),
    // IDiscFormat2Erase
    SLOT(IDiscFormat2Erase, put_Recorder, 12),
    SLOT(IDiscFormat2Erase, get_Recorder, 13),
    SLOT(IDiscFormat2Erase, put_FullErase, 14),
    SLOT(IDiscFormat2Erase, get_FullErase, 15),
    SLOT(IDiscFormat2Erase, get_CurrentPhysicalMediaType, 16),
    SLOT(IDiscFormat2Erase, put_ClientName, 17),
    SLOT(IDiscFormat2Erase, get_ClientName, 18),
    SLOT(IDiscFormat2Erase, EraseMedia, 19),
    // IFileSystemImage
    SLOT(IFileSystemImage, get_Root, 7),
    SLOT(IFileSystemImage, get_SessionStartBlock, 8),
    SLOT(IFileSystemImage, put_SessionStartBlock, 9),
    SLOT(IFileSystemImage, get_FreeMediaBlocks, 10),
    SLOT(IFileSystemImage, put_FreeMediaBlocks, 11),
    SLOT(IFileSystemImage, SetMaxMediaBlocksFromDevice, 12),
    SLOT(IFileSystemImage, get_UsedBlocks, 13),
    SLOT(IFileSystemImage, get_VolumeName, 14),
    SLOT(IFileSystemImage, put_VolumeName, 15),
    SLOT(IFileSystemImage, get_ImportedVolumeName, 16),
    SLOT(IFileSystemImage, get_BootImageOptions, 17),
    SLOT(IFileSystemImage, put_BootImageOptions, 18),
    SLOT(IFileSystemImage, get_FileCount, 19),
    SLOT(IFileSystemImage, get_DirectoryCount, 20),
    SLOT(IFileSystemImage, get_WorkingDirectory, 21),
    SLOT(IFileSystemImage, put_WorkingDirectory, 22),
    SLOT(IFileSystemImage, get_ChangePoint, 23),
    SLOT(IFileSystemImage, get_StrictFileSystemCompliance, 24),
    SLOT(IFileSystemImage, put_StrictFileSystemCompliance, 25),
    SLOT(IFileSystemImage, get_UseRestrictedCharacterSet, 26),
    SLOT(IFileSystemImage, put_UseRestrictedCharacterSet, 27),
    SLOT(IFileSystemImage, get_FileSystemsToCreate, 28),
    SLOT(IFileSystemImage, put_FileSystemsToCreate, 29),
    SLOT(IFileSystemImage, get_FileSystemsSupported, 30),
    SLOT(IFileSystemImage, put_UDFRevision, 31),
    SLOT(IFileSystemImage, get_UDFRevision, 32),
    SLOT(IFileSystemImage, get_UDFRevisionsSupported, 33),
    SLOT(IFileSystemImage, ChooseImageDefaults, 34),
    SLOT(IFileSystemImage, ChooseImageDefaultsForMediaType, 35),
    SLOT(IFileSystemImage, put_ISO9660InterchangeLevel, 36),
    SLOT(IFileSystemImage, get_ISO9660InterchangeLevel, 37),
    SLOT(IFileSystemImage, get_ISO9660InterchangeLevelsSupported, 38),
    SLOT(IFileSystemImage, CreateResultImage, 39),
    SLOT(IFileSystemImage, Exists, 40),
    SLOT(IFileSystemImage, CalculateDiscIdentifier, 41),
    SLOT(IFileSystemImage, IdentifyFileSystemsOnDisc, 42),
    SLOT(IFileSystemImage, GetDefaultFileSystemForImport, 43),
    SLOT(IFileSystemImage, ImportFileSystem, 44),
    SLOT(IFileSystemImage, ImportSpecificFileSystem, 45),
    SLOT(IFileSystemImage, RollbackToChangePoint, 46),
    SLOT(IFileSystemImage, LockInChangePoint, 47),
    SLOT(IFileSystemImage, CreateDirectoryItem, 48),
    SLOT(IFileSystemImage, CreateFileItem, 49),
    SLOT(IFileSystemImage, get_VolumeNameUDF, 50),
    SLOT(IFileSystemImage, get_VolumeNameJoliet, 51),
    SLOT(IFileSystemImage, get_VolumeNameISO9660, 52),
    SLOT(IFileSystemImage, get_StageFiles, 53),
    SLOT(IFileSystemImage, put_StageFiles, 54),
    SLOT(IFileSystemImage, get_MultisessionInterfaces, 55),
    SLOT(IFileSystemImage, put_MultisessionInterfaces, 56),
    // IFsiItem
    SLOT(IFsiItem, get_Name, 7),
    SLOT(IFsiItem, get_FullPath, 8),
    SLOT(IFsiItem, get_CreationTime, 9),
    SLOT(IFsiItem, put_CreationTime, 10),
    SLOT(IFsiItem, get_LastAccessedTime, 11),
    SLOT(IFsiItem, put_LastAccessedTime, 12),
    SLOT(IFsiItem, get_LastModifiedTime, 13),
    SLOT(IFsiItem, put_LastModifiedTime, 14),
    SLOT(IFsiItem, get_IsHidden, 15),
    SLOT(IFsiItem, put_IsHidden, 16),
    SLOT(IFsiItem, FileSystemName, 17),
    SLOT(IFsiItem, FileSystemPath, 18),
    // IFsiDirectoryItem
    SLOT(IFsiDirectoryItem, get__NewEnum, 19),
    SLOT(IFsiDirectoryItem, get_Item, 20),
    SLOT(IFsiDirectoryItem, get_Count, 21),
    SLOT(IFsiDirectoryItem, get_EnumFsiItems, 22),
    SLOT(IFsiDirectoryItem, AddDirectory, 23),
    SLOT(IFsiDirectoryItem, AddFile, 24),
    SLOT(IFsiDirectoryItem, AddTree, 25),
    SLOT(IFsiDirectoryItem, Add, 26),
    SLOT(IFsiDirectoryItem, Remove, 27),
    SLOT(IFsiDirectoryItem, RemoveTree, 28),
    // IFileSystemImageResult
    SLOT(IFileSystemImageResult, get_ImageStream, 7),
    SLOT(IFileSystemImageResult, get_ProgressItems, 8),
    SLOT(IFileSystemImageResult, get_TotalBlocks, 9),
    SLOT(IFileSystemImageResult, get_BlockSize, 10),
    SLOT(IFileSystemImageResult, get_DiscId, 11),
    // IBurnVerification
    SLOT(IBurnVerification, put_BurnVerificationLevel, 3),
    SLOT(IBurnVerification, get_BurnVerificationLevel, 4),
    // IWriteEngine2EventArgs
    SLOT(IWriteEngine2EventArgs, get_StartLba, 7),
    SLOT(IWriteEngine2EventArgs, get_SectorCount, 8),
    SLOT(IWriteEngine2EventArgs, get_LastReadLba, 9),
    SLOT(IWriteEngine2EventArgs, get_LastWrittenLba, 10),
    SLOT(IWriteEngine2EventArgs, get_TotalSystemBuffer, 11),
    SLOT(IWriteEngine2EventArgs, get_UsedSystemBuffer, 12),
    SLOT(IWriteEngine2EventArgs, get_FreeSystemBuffer, 13),
    // IDiscFormat2DataEventArgs
    SLOT(IDiscFormat2DataEventArgs, get_ElapsedTime, 14),
    SLOT(IDiscFormat2DataEventArgs, get_RemainingTime, 15),
    SLOT(IDiscFormat2DataEventArgs, get_TotalTime, 16),
    SLOT(IDiscFormat2DataEventArgs, get_CurrentAction, 17),
    // DDiscFormat2DataEvents
    SLOT(DDiscFormat2DataEvents, Update, 7),
    // IConnectionPointContainer
    SLOT(IConnectionPointContainer, EnumConnectionPoints, 3),
    SLOT(IConnectionPointContainer, FindConnectionPoint, 4),
    // IConnectionPoint
    SLOT(IConnectionPoint, GetConnectionInterface, 3),
    SLOT(IConnectionPoint, GetConnectionPointContainer, 4),
    SLOT(IConnectionPoint, Advise, 5),
    SLOT(IConnectionPoint, Unadvise, 6),
    SLOT(IConnectionPoint, EnumConnections, 7),
    // IFsiFileItem
    SLOT(IFsiFileItem, get_DataSize, 19),
    SLOT(IFsiFileItem, get_DataSize32BitLow, 20),
    SLOT(IFsiFileItem, get_DataSize32BitHigh, 21),
    SLOT(IFsiFileItem, get_Data, 22),
    SLOT(IFsiFileItem, put_Data, 23),
    // IEnumVARIANT
    SLOT(IEnumVARIANT, Next, 3),
    SLOT(IEnumVARIANT, Skip, 4),
    SLOT(IEnumVARIANT, Reset, 5),
    SLOT(IEnumVARIANT, Clone, 6),
    // IEnumFsiItems
    SLOT(IEnumFsiItems, Next, 3),
    SLOT(IEnumFsiItems, Skip, 4),
    SLOT(IEnumFsiItems, Reset, 5),
    SLOT(IEnumFsiItems, Clone, 6),
    // DDiscFormat2EraseEvents
    SLOT(DDiscFormat2EraseEvents, Update, 7),
};
#undef SLOT

// Pairs an interface name with its measured and required slot counts.
struct CountCase {
  const char* interfaceName;
  long actual;
  long expected;
};

// The count catches an extra method added after the last listed one, which no slot entry would
// notice. For example, IDiscRecorder2's last listed slot is 27, so its count must be 28.
#define COUNT(Interface, expected) \
  { #Interface, SlotCount < Interface>(), expected }
// Each count is the interface's last slot + 1. IDiscFormat2's 12 and IFsiItem's 19 are also where
// their derived interfaces begin in kSlots.
const CountCase kCounts[] = {
    COUNT(IUnknown, 3),
    COUNT(IDispatch, 7),
    COUNT(ISequentialStream, 5),
    COUNT(IStream, 14),
    COUNT(IDiscMaster2, 11),
    COUNT(IDiscRecorder2, 28),
    COUNT(IDiscFormat2, 12),
    COUNT(IDiscFormat2Data, 44),
    COUNT(IDiscFormat2Erase, 20),
    COUNT(IFileSystemImage, 57),
    COUNT(IFsiItem, 19),
    COUNT(IFsiDirectoryItem, 29),
    COUNT(IFileSystemImageResult, 12),
    COUNT(IBurnVerification, 5),
    COUNT(IWriteEngine2EventArgs, 14),
    COUNT(IDiscFormat2DataEventArgs, 18),
    COUNT(DDiscFormat2DataEvents, 8),
    COUNT(IConnectionPointContainer, 5),
    COUNT(IConnectionPoint, 8),
    COUNT(IFsiFileItem, 24),
    COUNT(IEnumVARIANT, 7),
    COUNT(IEnumFsiItems, 7),
    COUNT(DDiscFormat2EraseEvents, 8),
};
#undef COUNT

// Each id is compared as the uppercase, hyphen-grouped text that GuidText produces.
struct IdCase {
  const char* name;
  const GUID* id;
  const char* expected;
};

// Covers every interface in kSlots plus the five class ids that creation calls use.
const IdCase kIds[] = {
    {"IID_IUnknown", &IID_IUnknown, "00000000-0000-0000-C000-000000000046"},
    {"IID_IDispatch", &IID_IDispatch, "00020400-0000-0000-C000-000000000046"},
    {"IID_ISequentialStream", &IID_ISequentialStream, "0C733A30-2A1C-11CE-ADE5-00AA0044773D"},
    {"IID_IStream", &IID_IStream, "0000000C-0000-0000-C000-000000000046"},
    {"IID_IDiscMaster2", &IID_IDiscMaster2, "27354130-7F64-5B0F-8F00-5D77AFBE261E"},
    {"IID_IDiscRecorder2", &IID_IDiscRecorder2, "27354133-7F64-5B0F-8F00-5D77AFBE261E"},
    {"IID_IDiscFormat2", &IID_IDiscFormat2, "27354152-8F64-5B0F-8F00-5D77AFBE261E"},
    {"IID_IDiscFormat2Data", &IID_IDiscFormat2Data, "27354153-9F64-5B0F-8F00-5D77AFBE261E"},
    {"IID_IDiscFormat2Erase", &IID_IDiscFormat2Erase, "27354156-8F64-5B0F-8F00-5D77AFBE261E"},
    {"IID_IFileSystemImage", &IID_IFileSystemImage, "2C941FE1-975B-59BE-A960-9A2A262853A5"},
    {"IID_IFsiItem", &IID_IFsiItem, "2C941FD9-975B-59BE-A960-9A2A262853A5"},
    {"IID_IFsiDirectoryItem", &IID_IFsiDirectoryItem, "2C941FDC-975B-59BE-A960-9A2A262853A5"},
    {"IID_IFileSystemImageResult", &IID_IFileSystemImageResult, "2C941FD8-975B-59BE-A960-9A2A262853A5"},
    {"IID_IBurnVerification", &IID_IBurnVerification, "D2FFD834-958B-426D-8470-2A13879C6A91"},
    {"IID_IWriteEngine2EventArgs", &IID_IWriteEngine2EventArgs, "27354136-7F64-5B0F-8F00-5D77AFBE261E"},
    {"IID_IDiscFormat2DataEventArgs", &IID_IDiscFormat2DataEventArgs, "2735413D-7F64-5B0F-8F00-5D77AFBE261E"},
    {"IID_DDiscFormat2DataEvents", &IID_DDiscFormat2DataEvents, "2735413C-7F64-5B0F-8F00-5D77AFBE261E"},
    {"IID_IConnectionPointContainer", &IID_IConnectionPointContainer, "B196B284-BAB4-101A-B69C-00AA00341D07"},
    {"IID_IConnectionPoint", &IID_IConnectionPoint, "B196B286-BAB4-101A-B69C-00AA00341D07"},
    {"IID_IFsiFileItem", &IID_IFsiFileItem, "2C941FDB-975B-59BE-A960-9A2A262853A5"},
    {"IID_IEnumVARIANT", &IID_IEnumVARIANT, "00020404-0000-0000-C000-000000000046"},
    {"IID_IEnumFsiItems", &IID_IEnumFsiItems, "2C941FDA-975B-59BE-A960-9A2A262853A5"},
    {"IID_DDiscFormat2EraseEvents", &IID_DDiscFormat2EraseEvents, "2735413A-7F64-5B0F-8F00-5D77AFBE261E"},
    {"CLSID_MsftDiscMaster2", &CLSID_MsftDiscMaster2, "2735412E-7F64-5B0F-8F00-5D77AFBE261E"},
    {"CLSID_MsftDiscRecorder2", &CLSID_MsftDiscRecorder2, "2735412D-7F64-5B0F-8F00-5D77AFBE261E"},
    {"CLSID_MsftDiscFormat2Data", &CLSID_MsftDiscFormat2Data, "2735412A-7F64-5B0F-8F00-5D77AFBE261E"},
    {"CLSID_MsftDiscFormat2Erase", &CLSID_MsftDiscFormat2Erase, "2735412B-7F64-5B0F-8F00-5D77AFBE261E"},
    {"CLSID_MsftFileSystemImage", &CLSID_MsftFileSystemImage, "2C941FC5-975B-59BE-A960-9A2A262853A5"},
};

// Prints Data1 as 8 hex digits, Data2 and Data3 as 4 each, Data4's first two bytes together and
// its last six together. That makes 36 characters plus a NUL, which fits in 40. Data1 is cast so
// that %08lX matches whatever width the platform gives it.
std::string GuidText(const GUID& id) {
  char text[40];
  std::snprintf(text, sizeof(text), "%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                static_cast<unsigned long>(id.Data1), id.Data2, id.Data3, id.Data4[0], id.Data4[1],
                id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
  return text;
}

}  // namespace

TEST(InterfaceLayoutTest, EveryMethodSitsInItsSlot) {
  // Streaming the name labels each failing entry. EXPECT lets every mismatch in the table be
  // reported in one run.
  for (const SlotCase& c : kSlots) EXPECT_EQ(c.expected, c.actual) << c.method;
}

// A failing count points at a method added or removed past the last slot listed for that
// interface.
TEST(InterfaceLayoutTest, NoInterfaceHasMoreOrFewerSlots) {
  for (const CountCase& c : kCounts) EXPECT_EQ(c.expected, c.actual) << c.interfaceName;
}

// The comparison is textual, so a wrong byte anywhere shows up in the message as the full id.
TEST(InterfaceLayoutTest, ClassAndInterfaceIds) {
  for (const IdCase& c : kIds) EXPECT_EQ(c.expected, GuidText(*c.id)) << c.name;
}

// These sizes are fixed by the binary interface the vtables pass values through. VARIANT_BOOL is 2
// bytes with true as -1, all bits set. LONG must stay 4 bytes on both systems. The enums take 4
// bytes, DATE 8 and GUID 16.
TEST(InterfaceLayoutTest, ValueSizes) {
  EXPECT_EQ(2u, sizeof(VARIANT_BOOL));
  EXPECT_EQ(-1, VARIANT_TRUE);
  EXPECT_EQ(4u, sizeof(LONG));
  EXPECT_EQ(4u, sizeof(IMAPI_MEDIA_PHYSICAL_TYPE));
  EXPECT_EQ(4u, sizeof(FsiFileSystems));
  EXPECT_EQ(4u, sizeof(IMAPI_MEDIA_WRITE_PROTECT_STATE));
  EXPECT_EQ(8u, sizeof(LARGE_INTEGER));
  EXPECT_EQ(8u, sizeof(ULARGE_INTEGER));
  EXPECT_EQ(8u, sizeof(DATE));
  EXPECT_EQ(16u, sizeof(GUID));
}
