// Registration of the posix disc classes. Making an object starts libburn or libisofs; registering does not.
#include "platform/posix/posix_classes.h"

#include <stdlib.h>

#include "platform/posix/drives/eraser.h"
#include "platform/posix/image/file_system_image.h"
#include "platform/posix/image/image_file_stream.h"
#include "platform/posix/recorders/disc_master.h"
#include "platform/posix/recorders/disc_recorder.h"
#include "platform/posix/recorders/recorders.h"
#include "platform/posix/writing/data_writer.h"

namespace platform {

namespace {

template <class Object>
ClassFactory FactoryOf() {
  return [](REFIID riid, void** ppv) { return posix::HandOut(new Object(), riid, ppv); };
}

}  // namespace

void RegisterPosixClasses() {
  // A setting that names one recorder twice cannot be enumerated: the enumerator is not made.
  RegisterClass(CLSID_MsftDiscMaster2, CLSCTX_INPROC_SERVER, [](REFIID riid, void** ppv) {
    posix::DiscMaster* master = new posix::DiscMaster();
    HRESULT hr = master->DiscoveryResult();
    if (FAILED(hr)) {
      master->Release();
      return hr;
    }
    return posix::HandOut(master, riid, ppv);
  });
  RegisterClass(CLSID_MsftDiscRecorder2, CLSCTX_INPROC_SERVER, FactoryOf<posix::DiscRecorder>());
  RegisterClass(CLSID_MsftDiscFormat2Data, CLSCTX_INPROC_SERVER, FactoryOf<posix::DataWriter>());
  RegisterClass(CLSID_MsftDiscFormat2Erase, CLSCTX_INPROC_SERVER, FactoryOf<posix::Eraser>());
  RegisterClass(CLSID_MsftFileSystemImage, CLSCTX_ALL, FactoryOf<posix::FileSystemImage>());
  SetStreamOnFileOpener(posix::OpenImageFileStream);
}

void SetRecorderSetting(const char* value) {
  if (value == nullptr)
    unsetenv(posix::kRecorderSettingName);
  else
    setenv(posix::kRecorderSettingName, value, 1);
  posix::ForgetDiscovery();
}

}  // namespace platform
