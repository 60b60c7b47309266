// The volume label of a write: the cleaned "/vol" argument or the local date as year_month_day.
#pragma once

#include "support/string_list.h"

/// Fills the empty label; false when "/vol" is present and its argument cleans to nothing.
bool BuildVolumeLabel(const CStringList& args, CUtf8String& label);
/// The bytes a-z A-Z 0-9 _ of psz, upper-cased.
CUtf8String CleanVolumeLabel(const char* psz);
