// A folder of the image (IFsiDirectoryItem): AddTree copies a folder of the disk into it.
#pragma once

#include <stdint.h>

#include "platform/imapi2.h"
#include "platform/posix/image/libisofs_header.h"
#include "platform/posix/runtime/com_object.h"

namespace platform {
namespace posix {

class FileSystemImage;

class DirectoryItem : public ComObject<DirectoryItem, IFsiDirectoryItem> {
 public:
  /// A folder of image; keeps a reference to image, which owns the folder.
  DirectoryItem(FileSystemImage* image, IsoDir* folder);

  /// Adds the folder's contents (and, with includeBaseDirectory, the folder itself); one trailing
  /// backslash of the path is ignored when the path with it does not exist. The path and the tree may be
  /// of any length and up to 4096 folders deep (fewer with a stack under 4 MiB). Symbolic links are followed;
  /// fifos, sockets, device files and dangling links hold no data and are left out. SIGINT, SIGTERM and
  /// SIGHUP stop the walk and then end the process by the signal. Failures, after which the image is as it
  /// was, each a code the system has a line for (the path and the cause of a failed read go to standard
  /// error): IMAPI_E_INVALID_PATH (null or empty path, not a folder, a name too long, not UTF-8, or one
  /// libisofs will not take), IMAPI_E_DIR_NOT_FOUND (missing folder), IMAPI_E_DATA_STREAM_READ_FAILURE and
  /// IMAPI_E_DATA_STREAM_CREATE_FAILURE (a folder or file that cannot be read, for any reason),
  /// IMAPI_E_DUP_NAME (names that meet on Joliet), IMAPI_E_IMAGE_SIZE_LIMIT (over the capacity),
  /// IMAPI_E_ISO9660_LEVELS (a loop of links, or deeper than 4096), IMAPI_E_TOO_MANY_DIRS (more
  /// than the 65,535 folders an image numbers), E_OUTOFMEMORY.
  HRESULT STDMETHODCALLTYPE AddTree(BSTR sourceDirectory, VARIANT_BOOL includeBaseDirectory) override;

 private:
  ~DirectoryItem() override;

  FileSystemImage* m_pImage;
  IsoDir* m_pFolder;
};

}  // namespace posix
}  // namespace platform
