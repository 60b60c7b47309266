// MsftFileSystemImage on libisofs: an ISO 9660 (level 3) + Joliet image with a volume name and a capacity.
#pragma once

#include <stdint.h>

#include <string>

#include "platform/imapi2.h"
#include "platform/posix/drives/media_types.h"
#include "platform/posix/image/libisofs_header.h"
#include "platform/posix/runtime/com_object.h"

namespace platform {
namespace posix {

class FileSystemImage : public ComObject<FileSystemImage, IFileSystemImage> {
 public:
  FileSystemImage();

  /// ISO 9660, Joliet or both (E_INVALIDARG for none or for UDF, which this platform does not make).
  HRESULT STDMETHODCALLTYPE put_FileSystemsToCreate(FsiFileSystems newVal) override;
  /// The set in place: ISO 9660 + Joliet until another is put.
  HRESULT STDMETHODCALLTYPE get_FileSystemsToCreate(FsiFileSystems* pVal) override;
  /// ISO 9660 keeps A-Z 0-9 _ of the name (32 bytes), Joliet 16 characters of it.
  HRESULT STDMETHODCALLTYPE put_VolumeName(BSTR newVal) override;
  /// Sets the capacity to that of a blank medium of this type (no limit for a disk) and puts the media's
  /// default file systems in place, ISO 9660 + Joliet for every type here; E_INVALIDARG for a value
  /// outside 1-19, leaving both as they were.
  HRESULT STDMETHODCALLTYPE ChooseImageDefaultsForMediaType(IMAPI_MEDIA_PHYSICAL_TYPE value) override;
  /// The capacity in blocks: 0 for no limit; E_INVALIDARG for a negative one, IMAPI_E_IMAGE_TOO_BIG for one
  /// below what the image takes already, leaving the capacity as it was.
  HRESULT STDMETHODCALLTYPE put_FreeMediaBlocks(LONG newVal) override;
  /// The capacity in blocks; 0 for no limit.
  HRESULT STDMETHODCALLTYPE get_FreeMediaBlocks(LONG* pVal) override;
  HRESULT STDMETHODCALLTYPE get_Root(IFsiDirectoryItem** pVal) override;
  /// Lays the image out and starts streaming it; IMAPI_E_IMAGE_SIZE_LIMIT when it exceeds the capacity.
  HRESULT STDMETHODCALLTYPE CreateResultImage(IFileSystemImageResult** resultStream) override;

  /// The libisofs image (made on first use); null when libisofs cannot start.
  IsoImage* Image();
  /// Blocks (2048 bytes) the image may hold; kUnlimitedBlocks for no limit.
  int64_t CapacityBlocks() const { return m_capacityBlocks; }
  /// The running estimate of the blocks the added files and folders take.
  int64_t UsedBlocks() const { return m_usedBlocks; }
  void SetUsedBlocks(int64_t blocks) { m_usedBlocks = blocks; }
  /// The folders of the image, its root included.
  int64_t Folders() const { return m_folders; }
  void SetFolders(int64_t folders) { m_folders = folders; }
  /// IMAPI_E_IMAGE_SIZE_LIMIT, with the sizes on standard error: the image takes blocks (at least that many
  /// when atLeast), more than the capacity.
  HRESULT SizeLimitExceeded(int64_t blocks, bool atLeast) const;

 private:
  ~FileSystemImage() override;

  IsoImage* m_pImage;
  int m_fileSystems;
  std::string m_volumeName;
  int64_t m_capacityBlocks;
  int64_t m_usedBlocks;
  int64_t m_folders;
};

}  // namespace posix
}  // namespace platform
