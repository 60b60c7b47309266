// The image builder: libisofs image, write options and the start of the image stream.
#include "platform/posix/image/file_system_image.h"

#include <string>
#include <vector>

#include "platform/posix/image/directory_item.h"
#include "platform/posix/image/image_result.h"
#include "platform/posix/image/image_stream.h"
#include "platform/posix/process/interrupt_guard.h"
#include "platform/posix/process/messages.h"
#include "platform/posix/runtime/bstr_text.h"

namespace platform {
namespace posix {

namespace {

// libisofs's ring buffer between its generator thread and the writer, in 2048-byte blocks (256 KiB): the
// writer takes it in pieces of a quarter, and a ring this small stays in the processor's cache while the
// bytes pass through it (1 MiB and 8 MiB rings were no faster).
const size_t kRingBufferBlocks = 128;

// Fixed blocks of every image: system area, volume descriptors, path tables.
const int64_t kFixedBlocks = 32;

// The characters of a volume name each tree of the disc keeps.
const size_t kIsoVolumeCharacters = 32;
const size_t kJolietVolumeCharacters = 16;

// A name longer than a tree keeps is cut there: the user is told what the disc is named.
void TellCutVolumeName(const std::string& name) {
  std::vector<size_t> starts;  // where each character of the name starts
  for (size_t i = 0; i < name.size(); ++i)
    if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80) starts.push_back(i);
  if (starts.size() <= kJolietVolumeCharacters) return;
  std::string iso = starts.size() > kIsoVolumeCharacters
                        ? "the first " + std::to_string(kIsoVolumeCharacters) + " (" +
                              name.substr(0, starts[kIsoVolumeCharacters]) + ")"
                        : "all of it";
  ReportProblem(
      "the volume name " + name + " has " + std::to_string(starts.size()) + " characters: the disc keeps " +
      iso + " in its ISO 9660 tree and the first " + std::to_string(kJolietVolumeCharacters) + " (" +
      name.substr(0, starts[kJolietVolumeCharacters]) + ") in its Joliet tree, which Windows shows");
}

}  // namespace

FileSystemImage::FileSystemImage()
    : ComObject(IID_IFileSystemImage),
      m_pImage(nullptr),
      m_fileSystems(FsiFileSystemISO9660 | FsiFileSystemJoliet),
      m_capacityBlocks(kUnlimitedBlocks),
      m_usedBlocks(kFixedBlocks),
      m_folders(1) {}

FileSystemImage::~FileSystemImage() {
  if (m_pImage != nullptr) iso_image_unref(m_pImage);
}

IsoImage* FileSystemImage::Image() {
  if (m_pImage == nullptr && StartIsoLibrary() && iso_image_new(m_volumeName.c_str(), &m_pImage) >= 0) {
    // Links are followed (a disc holds no links); names longer than the file system allows are an error,
    // never cut short.
    iso_tree_set_follow_symlinks(m_pImage, 1);
    iso_image_set_truncate_mode(m_pImage, 0, 255);
    // ISO 9660 and Joliet hold no ACLs or extended attributes: reading them would only cost time.
    iso_image_set_ignore_aclea(m_pImage, 3);
  }
  return m_pImage;
}

HRESULT FileSystemImage::put_FileSystemsToCreate(FsiFileSystems newVal) {
  int value = static_cast<int>(newVal);
  if (value == 0 || (value & ~(FsiFileSystemISO9660 | FsiFileSystemJoliet)) != 0) return E_INVALIDARG;
  m_fileSystems = value;
  return S_OK;
}

HRESULT FileSystemImage::get_FileSystemsToCreate(FsiFileSystems* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = static_cast<FsiFileSystems>(m_fileSystems);
  return S_OK;
}

HRESULT FileSystemImage::put_VolumeName(BSTR newVal) {
  if (newVal == nullptr) return E_POINTER;
  m_volumeName = FromBstr(newVal);
  TellCutVolumeName(m_volumeName);
  if (m_pImage != nullptr) iso_image_set_volume_id(m_pImage, m_volumeName.c_str());
  return S_OK;
}

HRESULT FileSystemImage::ChooseImageDefaultsForMediaType(IMAPI_MEDIA_PHYSICAL_TYPE value) {
  int64_t blocks = MediaCapacityBlocks(value);
  if (blocks == 0) return E_INVALIDARG;
  m_capacityBlocks = blocks;
  m_fileSystems = FsiFileSystemISO9660 | FsiFileSystemJoliet;
  return S_OK;
}

HRESULT FileSystemImage::put_FreeMediaBlocks(LONG newVal) {
  if (newVal < 0) return E_INVALIDARG;
  if (newVal > 0 && newVal < m_usedBlocks) return IMAPI_E_IMAGE_TOO_BIG;
  m_capacityBlocks = newVal == 0 ? kUnlimitedBlocks : newVal;
  return S_OK;
}

HRESULT FileSystemImage::get_FreeMediaBlocks(LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = m_capacityBlocks == kUnlimitedBlocks ? 0 : static_cast<LONG>(m_capacityBlocks);
  return S_OK;
}

HRESULT FileSystemImage::get_Root(IFsiDirectoryItem** pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = nullptr;
  IsoImage* image = Image();
  if (image == nullptr) return E_FAIL;
  *pVal = new DirectoryItem(this, iso_image_get_root(image));
  return S_OK;
}

HRESULT FileSystemImage::CreateResultImage(IFileSystemImageResult** resultStream) {
  if (resultStream == nullptr) return E_POINTER;
  *resultStream = nullptr;
  IsoImage* image = Image();
  if (image == nullptr) return E_FAIL;
  IsoWriteOpts* options = nullptr;
  if (iso_write_opts_new(&options, 0) < 0) return E_OUTOFMEMORY;
  // Level 3 takes files of 4 GiB and more; the path and name options keep deep trees and long names in
  // both trees, which libisofs would otherwise drop or cut with only a warning. Joliet names are UTF-16,
  // as the platform's names are everywhere; plain UCS-2 would turn characters beyond it into "_".
  iso_write_opts_set_iso_level(options, 3);
  iso_write_opts_set_joliet(options, (m_fileSystems & FsiFileSystemJoliet) != 0 ? 1 : 0);
  iso_write_opts_set_allow_deep_paths(options, 1);
  iso_write_opts_set_allow_longer_paths(options, 1);
  iso_write_opts_set_joliet_longer_paths(options, 1);
  iso_write_opts_set_joliet_long_names(options, 1);
  iso_write_opts_set_joliet_utf16(options, 1);
  // Without Rock Ridge a directory record's time is the only one a file or folder has: its modification
  // time, in both trees (libisofs writes the image's creation time there unless told). Times are written
  // in UTC, which readers that apply a zone west of it twice also read right.
  iso_write_opts_set_dir_rec_mtime(options, 1 | 2);
  iso_write_opts_set_always_gmt(options, 1);
  // Joliet names as they are: no dot forced into a name without an extension and no version ";1", which
  // Joliet readers show or extract as part of the name. The ISO 9660 tree keeps both, as its rules ask.
  iso_write_opts_set_no_force_dots(options, 2);
  iso_write_opts_set_omit_version_numbers(options, 2);
  iso_write_opts_set_fifo_size(options, kRingBufferBlocks);
  // Laying out a large tree takes a while: a signal meanwhile stops the image, then ends the process by it.
  InterruptGuard guard;
  TakeIsoProblem();
  ::burn_source* source = nullptr;
  int result = 0;
  // On a thread of its own, so that a signal ends the process at once during a layout of seconds.
  guard.RunWatched("image layout", [&] { result = iso_image_create_burn_source(image, options, &source); });
  // Everything before the files' data (descriptors and directory trees) is what a quick check reads.
  uint32_t dataStart = 0;
  if (result >= 0 && iso_write_opts_get_data_start(options, &dataStart, 0) < 0) dataStart = 0;
  iso_write_opts_free(options);
  if (result < 0 || source == nullptr) {
    TakeIsoProblem();
    return result == static_cast<int>(ISO_OUT_OF_MEM) ? E_OUTOFMEMORY : E_FAIL;
  }
  // The stream owns the source from here, so every early return below stops the generator.
  ImageStream* stream = new ImageStream(source, dataStart);
  HRESULT hr = S_OK;
  if (guard.Interrupted()) {
    hr = E_IMAPI_REQUEST_CANCELLED;
  } else if (!TakeIsoProblem().empty()) {
    hr = E_FAIL;
  } else if (m_capacityBlocks != kUnlimitedBlocks && stream->SizeBytes() / 2048 > m_capacityBlocks) {
    hr = SizeLimitExceeded(stream->SizeBytes() / 2048, false);
  } else {
    *resultStream = new ImageResult(stream);
  }
  stream->Release();
  guard.Finish();
  return hr;
}

HRESULT FileSystemImage::SizeLimitExceeded(int64_t blocks, bool atLeast) const {
  ReportProblem(std::string("the image takes ") + (atLeast ? "at least " : "") + BlocksText(blocks) +
                ", more than the medium holds: " + BlocksText(m_capacityBlocks));
  return IMAPI_E_IMAGE_SIZE_LIMIT;
}

}  // namespace posix
}  // namespace platform
