// The image builder's fixed call sequence and its two message tables.
#include "disc/image_stream.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "disc/failure_reasons.h"
#include "disc/message_table.h"
#include "platform/system.h"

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

// ISO 9660 at the highest interchange level the builder offers: the one that takes the largest files (a
// file of 4 GiB or more needs level 3). A builder that names no levels keeps its own.
void ChooseHighestIsoLevel(IFileSystemImage* image) {
  SAFEARRAY* levels = nullptr;
  if (FAILED(image->get_ISO9660InterchangeLevelsSupported(&levels)) || levels == nullptr) return;
  LONG highest = 0;
  void* data = nullptr;
  if (SUCCEEDED(SafeArrayAccessData(levels, &data))) {
    const VARIANT* items = static_cast<const VARIANT*>(data);
    for (ULONG i = 0; i < levels->rgsabound[0].cElements; ++i) {
      // The system gives them as VT_UI4 (get_ISO9660InterchangeLevelsSupported's page).
      LONG level = items[i].vt == VT_UI4  ? static_cast<LONG>(items[i].ulVal)
                   : items[i].vt == VT_I4 ? items[i].lVal
                                          : 0;
      if (level > highest) highest = level;
    }
    SafeArrayUnaccessData(levels);
  }
  SafeArrayDestroy(levels);
  if (highest > 0) image->put_ISO9660InterchangeLevel(highest);
}

// The label as the builder takes it: the system's builder takes 15 characters, and a longer name it
// refuses, leaving the disc a name made from the date; the first 15 go instead, and the user is told.
CUtf8String VolumeName(const CUtf8String& label) {
  int limit = platform::kVolumeNameCharacters;
  if (limit <= 0 || label.GetLength() <= limit) return label;
  std::string cut(label.GetText(), static_cast<size_t>(limit));
  PrintReason("the volume name " + std::string(label.GetText()) + " has more than " + std::to_string(limit) +
              " characters, which the system's image builder takes at most: the disc is named " + cut);
  return CUtf8String(cut.c_str());
}

bool IsSeparator(WCHAR c) { return c == '\\' || c == '/'; }

// A full path as the system's functions take it: without a trailing separator (but a root's), and from
// the length where the classic limit bites (a folder's path takes MAX_PATH less room for an 8.3 name) in
// the extended form "\\?\C:\..." or "\\?\UNC\server\share\..." ("Maximum Path Length Limitation").
std::basic_string<WCHAR> SystemPathForm(std::basic_string<WCHAR> path) {
  const size_t kClassicLimit = 260 - 12;
  bool unc = path.size() > 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
  bool extended = unc && path.size() > 3 && (path[2] == '?' || path[2] == '.');
  // "C:\" and "\\server\share\" keep theirs; a longer path loses every trailing separator.
  size_t root = unc ? 2 : (path.size() > 2 && path[1] == ':' ? 3 : 1);
  while (path.size() > root && IsSeparator(path.back())) path.pop_back();
  if (extended || path.size() < kClassicLimit) return path;
  static const WCHAR kDrive[] = {'\\', '\\', '?', '\\', 0};
  static const WCHAR kUnc[] = {'\\', '\\', '?', '\\', 'U', 'N', 'C', 0};
  if (unc) return kUnc + path.substr(1);
  if (path.size() > 2 && path[1] == ':') return kDrive + path;
  return path;
}

// The folder as the builder asks for it, a full path: a relative one is taken from the working folder now.
// A path the system cannot make full goes as typed.
BSTR FullPathBstr(CUtf8String& folder) {
  const WCHAR* typed = folder.GetWide();
  std::basic_string<WCHAR> path = typed;
  DWORD units = GetFullPathNameW(typed, 0, nullptr, nullptr);
  if (units != 0) {
    std::vector<WCHAR> full(units);
    DWORD written = GetFullPathNameW(typed, units, full.data(), nullptr);
    if (written != 0 && written < units) path = full.data();
  }
  if (platform::kWindowsPaths) path = SystemPathForm(path);
  return SysAllocString(path.c_str());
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
    ReportFailure("the image builder cannot be made", FAILED(hr) ? hr : E_POINTER);
    return false;
  }

  printf("-Creating File System.\r\n");
  image->put_FileSystemsToCreate(static_cast<FsiFileSystems>(FsiFileSystemISO9660 | FsiFileSystemJoliet));

  printf("-Setting volume label.\r\n");
  CUtf8String label = VolumeName(volumeLabel);
  BSTR name = SysAllocString(label.GetWide());
  hr = image->put_VolumeName(name);
  SysFreeString(name);
  // A refused name would leave the disc one made from the date: the write stops instead.
  if (FAILED(hr)) {
    ReportFailure("the volume name " + std::string(label.GetText()) + " is refused", hr);
    image->Release();
    return false;
  }

  image->ChooseImageDefaultsForMediaType(static_cast<IMAPI_MEDIA_PHYSICAL_TYPE>(mediaType));
  // The disc in the drive may hold less than its type: the folder is measured against what it has free.
  if (freeSectors > 0) image->put_FreeMediaBlocks(freeSectors);
  KeepPromisedFileSystems(image);
  ChooseHighestIsoLevel(image);
  printf("-Chose media type: %s\r\n", MediaTypeName(mediaType).GetText());

  IFsiDirectoryItem* root = nullptr;
  IFileSystemImageResult* result = nullptr;
  bool built = false;
  hr = image->get_Root(&root);
  printf("-Adding files from the source folder to our burn task...\r\n");
  // A platform call that succeeds without handing out its object counts as failed, like the builder's.
  if (FAILED(hr) || root == nullptr) {
    printf("Fatal Error: Could not get image root\r\n");
    ReportFailure("the image has no root folder", FAILED(hr) ? hr : E_POINTER);
  } else {
    CUtf8String folder(sourceFolder);
    BSTR path = FullPathBstr(folder);
    hr = root->AddTree(path, VARIANT_FALSE);
    SysFreeString(path);
    if (FAILED(hr)) {
      printf("Fatal Error: %s\r\n", ImageErrorText(hr).GetText());
      ReportFailure("the files of " + std::string(sourceFolder.GetText()) + " cannot be added", hr);
    } else if (FAILED(hr = image->CreateResultImage(&result)) || result == nullptr) {
      printf("Fatal Error: Could not create burn image\r\n");
      ReportFailure("the image cannot be laid out", FAILED(hr) ? hr : E_POINTER);
    } else if (FAILED(hr = result->get_ImageStream(ppStream)) || *ppStream == nullptr) {
      printf("Fatal Error: Unable to get stream\r\n");
      ReportFailure("the image's stream cannot be had", FAILED(hr) ? hr : E_POINTER);
    } else {
      built = true;
    }
  }

  image->Release();
  if (result != nullptr) result->Release();
  if (root != nullptr) root->Release();
  return built;
}
