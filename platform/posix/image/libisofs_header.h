// libisofs's header, which uses the fixed-width integer types without including <stdint.h> itself.
#pragma once

// clang-format off
#include <stdint.h>
#include <libisofs/libisofs.h>
// clang-format on
