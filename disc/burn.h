// The burn sequence of a write: exclusive access, the data writer, the image stream and the write itself.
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
