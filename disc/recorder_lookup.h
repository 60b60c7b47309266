// FindRecorderForDrive, the one way from a drive path on the command line to a ready recorder.
#pragma once

#include "disc/disc_recorder.h"

/// The first recorder, in enumeration order, with drive among its volume path names (whole texts, ASCII
/// case ignored), else the recorder whose own unique id drive is (on Linux an image file named by its
/// path); the caller deletes it. drive gets a trailing backslash when it has none. Null after printing one
/// fatal line: an empty drive (no platform call), an unusable platform, no recorders, or no recorder with
/// that path. Recorders that cannot be opened are passed over silently.
CDiscRecorder* FindRecorderForDrive(CUtf8String& drive);
