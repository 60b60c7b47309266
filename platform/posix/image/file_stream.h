// The contents of one source file as a libisofs stream, read from the disk in large blocks when the image
// is written (libisofs's own file streams read 2 KiB at a time and cost a stat and a path per file more).
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/posix/image/libisofs_header.h"
#include "platform/posix/image/source_folder.h"
#include "platform/posix/image/source_reader.h"

namespace platform {
namespace posix {

/// A new stream with one reference for the file name in folder (shared by the streams of its files; found
/// again when the file is opened, however deep it lies), of size bytes, which the walk found to be found
/// (two streams of one device and inode are written once) and whose reading stands for reader. Opening it
/// fails when the file is gone, unreadable or another file by now; reading it fails when the file ends
/// before that size or goes on past it (an empty file that grew is reported when opened). Null when out of
/// memory.
IsoStream* NewFileStream(const SourceFolderRef& folder, const std::string& name, int64_t size,
                         const FoundFile& found, const SourceReader& reader);

/// The first failure of a source file's stream told on standard error since ForgetSourceFileFailure (its
/// path and why), or "": what a write of the image failed on.
std::string SourceFileFailure();
void ForgetSourceFileFailure();

}  // namespace posix
}  // namespace platform
