// The process-wide table of classes the platform offers, kept the same way on both systems: on Linux
// CoCreateInstance reads it; on Windows it is mirrored into the system's COM runtime.
#pragma once

#include <vector>

#include "platform/com.h"

namespace platform {

struct ClassEntry {
  DWORD contexts;  // the CLSCTX bits the class serves
  ClassFactory factory;
};

/// The class's entry, or null when the table holds none.
const ClassEntry* FindClass(const CLSID& clsid);

/// Every class id in the table, in a fixed order.
std::vector<CLSID> RegisteredClasses();

/// Called after every change of the table: the platform's own runtime follows it (defined per system).
void ClassTableChanged();

}  // namespace platform
