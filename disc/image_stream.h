// The image phase of a write: the platform's image builder turns the source folder into an ISO 9660 +
// Joliet image stream; with the media type names and the folder-adding messages it prints.
#pragma once

#include "platform/imapi2.h"
#include "support/utf8_string.h"

/// Builds the image of the folder's contents (not the folder itself) with the volume label as volume name
/// (its first 15 characters where the system's builder takes no more, said on standard error) and the
/// defaults of mediaType, no larger than freeSectors when that is above 0 (the disc in the drive may hold
/// less than its type), ISO 9660 (at the builder's highest level) and Joliet always among its file
/// systems, printing the image progress lines and, on failure, one fatal line and the reason on standard
/// error. True with one stream reference in *ppStream, which the caller releases; false with *ppStream
/// untouched and every platform object released. The builder's fatal line has no line end; a volume name
/// the builder refuses fails the image without one. A relative folder is taken from the working folder;
/// on Windows a trailing separator goes and a long path takes the extended form.
bool CreateImageStream(IStream** ppStream, LONG mediaType, LONG freeSectors, const CUtf8String& volumeLabel,
                       const CUtf8String& sourceFolder);
/// The display name of a physical media type; "Unknown Media Type" outside 1 to 19.
CUtf8String MediaTypeName(LONG mediaType);
/// The message for a failure code of adding the folder; the empty text for codes it does not know.
CUtf8String ImageErrorText(HRESULT code);
