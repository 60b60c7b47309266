// The burn sequences of a write: exclusive access, the data writer, the image stream (built of a folder, or
// a disc image file's) and the write itself.
#pragma once

#include "disc/disc_recorder.h"

/// Writes an image of sourceFolder's contents named volumeLabel to the recorder's media, closing the media
/// when finalize is set, and prints the progress and result lines of the burn, with the reason of a
/// failure on standard error. Exclusive access is taken first and, once taken, given back on every path; a
/// lock another program holds prints its owner. A disc that holds data is refused before the image is
/// made; a stop request (CStopWatch) before the write keeps it from starting, during it cancels it. True
/// when the disc was written.
bool BurnFolder(const CUtf8String& sourceFolder, CDiscRecorder& recorder, const CUtf8String& volumeLabel,
                bool finalize);

/// Writes the disc image file imageFile (a path that names no folder) to the recorder's media as it is,
/// sector for sector, closing the media when finalize is set. The file is opened for reading, denying
/// writers, and checked (CheckDiscImage) before exclusive access is taken; a file that is no image, or any
/// image when volumeGiven (an image keeps its own volume name), is refused with the reason on standard error
/// and nothing else printed. Otherwise prints the lines of BurnFolder but the four of the image build. True
/// when the disc was written.
bool BurnImageFile(const CUtf8String& imageFile, CDiscRecorder& recorder, bool volumeGiven, bool finalize);
