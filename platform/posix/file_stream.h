// The contents of one source file as a libisofs stream, read from the disk in large blocks when the image
// is written (libisofs's own file streams read 2 KiB at a time and cost a stat and a path per file more).
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include "platform/posix/libisofs_header.h"

namespace platform {
namespace posix {

/// The absolute path of a source folder, shared by the streams of the files in it.
using FolderPath = std::shared_ptr<const std::string>;

/// A new stream with one reference for the file name in folder, which info describes (its size and its
/// identity: two streams of one device and inode are written once). Opening it fails when the file is gone
/// or unreadable; reading it fails when the file ends before that size or goes on past it (an empty file
/// that grew is reported when opened). Null when out of memory.
IsoStream* NewFileStream(const FolderPath& folder, const std::string& name, const struct stat& info);

}  // namespace posix
}  // namespace platform
