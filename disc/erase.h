// Erasing a rewritable disc: the platform's eraser on one recorder, and the messages of its failure codes.
#pragma once

#include "disc/disc_recorder.h"

/// Erases the recorder's media with the platform's defaults, under kClientName, keeping each call's result
/// in the recorder's m_hrLast, and returns the last one (negative: the erase failed, and standard error
/// says why where the platform does not). E_POINTER, with nothing created and
/// m_hrLast untouched, when the recorder has no platform object.
HRESULT EraseDisc(CDiscRecorder& recorder);
/// The message for an erase failure code, without line end or full stop; "Could not erase the disk (Is it
/// read only?)" for codes it does not know.
CUtf8String ImapiErrorText(HRESULT code);
