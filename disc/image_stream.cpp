// The image builder's fixed call sequence and its two message tables.
#include "disc/image_stream.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "disc/message_table.h"

namespace {

const CodeText kImageErrors[] = {
    {0x80004003, "Invalid Pointer"},
    {0x8007000E, "Out of memory"},
    {0xC0AAB101, "Invalid Parameter"},
    {0xC0AAB102, "Image is in read only mode"},
    {0xC0AAB10B, "Item is not in the file system"},
    {0xC0AAB110, "Invalid Path"},
    {0xC0AAB112, "Duplicate Name"},
    {0xC0AAB113, "Cannot create unique name"},
    {0xC0AAB11A, "Directory not found"},
    {0xC0AAB120, "Too many files. Exceeds size of disk"},
    {0xC0AAB129, "Directory read access denied"},
    {0xC0AAB12A, "Directory read access denied"},
    {0xC0AAB130, "Too many directories"},
    {0xC0AAB131, "Directories nested too deep"},
};

const char* const kMediaTypeNames[] = {
    "CD-ROM or CD-R/RW media",
    "CD-R",
    "CD-RW",
    "DVD ROM",
    "DVD-RAM",
    "DVD+R",
    "DVD+RW",
    "DVD+R Dual Layer",
    "DVD-R",
    "DVD-RW",
    "DVD-R Dual Layer",
    "random-access writes",
    "DVD+RW DL",
    "HD DVD-ROM",
    "HD DVD-R",
    "HD DVD-RAM",
    "Blu-ray DVD (BD-ROM)",
    "Blu-ray media",
    "Blu-ray Rewritable media",
};

// The file systems every disc of this program holds.
const int kPromisedFileSystems = FsiFileSystemISO9660 | FsiFileSystemJoliet;

// The system's defaults for a media type may stand for UDF alone, or leave out Joliet: whatever else they
// hold, ISO 9660 and Joliet are put back beside it. A union the builder refuses gives way to the two alone.
void KeepPromisedFileSystems(IFileSystemImage* image) {
  FsiFileSystems chosen = FsiFileSystemNone;
  if (FAILED(image->get_FileSystemsToCreate(&chosen))) chosen = FsiFileSystemNone;
  int wanted = chosen | kPromisedFileSystems;
  if (wanted == chosen) return;
  if (FAILED(image->put_FileSystemsToCreate(static_cast<FsiFileSystems>(wanted))) &&
      wanted != kPromisedFileSystems)
    image->put_FileSystemsToCreate(static_cast<FsiFileSystems>(kPromisedFileSystems));
}

// The folder as the builder asks for it, a full path: a relative one is taken from the working folder now.
// A path the system cannot make full goes as typed.
BSTR FullPathBstr(CUtf8String& folder) {
  const WCHAR* typed = folder.GetWide();
  DWORD units = GetFullPathNameW(typed, 0, nullptr, nullptr);
  if (units == 0) return SysAllocString(typed);
  std::vector<WCHAR> full(units);
  DWORD written = GetFullPathNameW(typed, units, full.data(), nullptr);
  if (written == 0 || written >= units) return SysAllocString(typed);
  return SysAllocString(full.data());
}

}  // namespace

CUtf8String MediaTypeName(LONG mediaType) {
  if (mediaType >= 1 && mediaType <= 19) return CUtf8String(kMediaTypeNames[mediaType - 1]);
  return CUtf8String("Unknown Media Type");
}

CUtf8String ImageErrorText(HRESULT code) { return CUtf8String(LookUpCodeText(kImageErrors, code, "")); }

bool CreateImageStream(IStream** ppStream, LONG mediaType, LONG freeSectors, const CUtf8String& volumeLabel,
                       const CUtf8String& sourceFolder) {
  IFileSystemImage* image = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_MsftFileSystemImage, nullptr, CLSCTX_ALL, IID_IFileSystemImage,
                                reinterpret_cast<void**>(&image));
  if (FAILED(hr) || image == nullptr) {
    printf("Fatal Error: Could not create image to burn.");
    return false;
  }

  printf("-Creating File System.\r\n");
  image->put_FileSystemsToCreate(static_cast<FsiFileSystems>(FsiFileSystemISO9660 | FsiFileSystemJoliet));

  printf("-Setting volume label.\r\n");
  CUtf8String label(volumeLabel);
  BSTR name = SysAllocString(label.GetWide());
  image->put_VolumeName(name);
  SysFreeString(name);

  image->ChooseImageDefaultsForMediaType(static_cast<IMAPI_MEDIA_PHYSICAL_TYPE>(mediaType));
  // The disc in the drive may hold less than its type: the folder is measured against what it has free.
  if (freeSectors > 0) image->put_FreeMediaBlocks(freeSectors);
  KeepPromisedFileSystems(image);
  printf("-Chose media type: %s\r\n", MediaTypeName(mediaType).GetText());

  IFsiDirectoryItem* root = nullptr;
  IFileSystemImageResult* result = nullptr;
  bool built = false;
  hr = image->get_Root(&root);
  printf("-Adding files from the source folder to our burn task...\r\n");
  // A platform call that succeeds without handing out its object counts as failed, like the builder's.
  if (FAILED(hr) || root == nullptr) {
    printf("Fatal Error: Could not get image root\r\n");
  } else {
    CUtf8String folder(sourceFolder);
    BSTR path = FullPathBstr(folder);
    hr = root->AddTree(path, VARIANT_FALSE);
    SysFreeString(path);
    if (FAILED(hr)) {
      printf("Fatal Error: %s\r\n", ImageErrorText(hr).GetText());
    } else if (FAILED(hr = image->CreateResultImage(&result)) || result == nullptr) {
      printf("Fatal Error: Could not create burn image\r\n");
    } else if (FAILED(hr = result->get_ImageStream(ppStream)) || *ppStream == nullptr) {
      printf("Fatal Error: Unable to get stream\r\n");
    } else {
      built = true;
    }
  }

  image->Release();
  if (result != nullptr) result->Release();
  if (root != nullptr) root->Release();
  return built;
}
