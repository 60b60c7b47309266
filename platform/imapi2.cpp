// The class and interface ids of the disc-burning classes, the same on every platform.
#include "platform/imapi2.h"

// The recorder and format ids differ in their first and second groups only; watch the second group of
// IDiscFormat2 (8F64) and IDiscFormat2Data (9F64), where every other id has 7F64.
#define DISC_GUID(name, d1, d2) \
  const GUID name = {d1, d2, 0x5B0F, {0x8F, 0x00, 0x5D, 0x77, 0xAF, 0xBE, 0x26, 0x1E}}
DISC_GUID(CLSID_MsftDiscMaster2, 0x2735412E, 0x7F64);
DISC_GUID(CLSID_MsftDiscRecorder2, 0x2735412D, 0x7F64);
DISC_GUID(CLSID_MsftDiscFormat2Data, 0x2735412A, 0x7F64);
DISC_GUID(CLSID_MsftDiscFormat2Erase, 0x2735412B, 0x7F64);
DISC_GUID(IID_IDiscMaster2, 0x27354130, 0x7F64);
DISC_GUID(IID_IDiscRecorder2, 0x27354133, 0x7F64);
DISC_GUID(IID_IDiscFormat2, 0x27354152, 0x8F64);
DISC_GUID(IID_IDiscFormat2Data, 0x27354153, 0x9F64);
DISC_GUID(IID_IDiscFormat2Erase, 0x27354156, 0x8F64);
DISC_GUID(IID_IWriteEngine2EventArgs, 0x27354136, 0x7F64);
DISC_GUID(IID_IDiscFormat2DataEventArgs, 0x2735413D, 0x7F64);
DISC_GUID(IID_DDiscFormat2DataEvents, 0x2735413C, 0x7F64);
DISC_GUID(IID_DDiscFormat2EraseEvents, 0x2735413A, 0x7F64);
#undef DISC_GUID

const IID IID_IBurnVerification = {
    0xD2FFD834, 0x958B, 0x426D, {0x84, 0x70, 0x2A, 0x13, 0x87, 0x9C, 0x6A, 0x91}};

#define FSI_GUID(name, d1) \
  const GUID name = {d1, 0x975B, 0x59BE, {0xA9, 0x60, 0x9A, 0x2A, 0x26, 0x28, 0x53, 0xA5}}
FSI_GUID(CLSID_MsftFileSystemImage, 0x2C941FC5);
FSI_GUID(IID_IFileSystemImage, 0x2C941FE1);
FSI_GUID(IID_IFsiItem, 0x2C941FD9);
FSI_GUID(IID_IFsiFileItem, 0x2C941FDB);
FSI_GUID(IID_IFsiDirectoryItem, 0x2C941FDC);
FSI_GUID(IID_IEnumFsiItems, 0x2C941FDA);
FSI_GUID(IID_IFileSystemImageResult, 0x2C941FD8);
#undef FSI_GUID
