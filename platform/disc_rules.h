// Rules every implementation of the disc classes shares, so the fake and the real platform agree: what a
// client name may hold and which media are pressed or rewritable.
#pragma once

#include <string>

#include "platform/imapi2.h"

namespace platform {

/// 1 to 63 bytes of A-Z a-z 0-9, space and . , : ; - _
bool IsValidClientName(const std::string& name);

/// Pressed media: CD-ROM, DVD-ROM, HD DVD-ROM, BD-ROM.
bool IsReadOnlyMedia(int type);

/// Media that can be erased and written again: CD-RW, DVD-RAM, DVD+RW (DL), DVD-RW, HD DVD-RAM, BD-RE, a
/// disk. The erase rule of image stand-ins and drives alike (a drive erases only what it can also write).
bool IsRewritableMedia(int type);

}  // namespace platform
