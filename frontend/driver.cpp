#include "frontend/driver.h"
#include "platform/entry.h"
int wmain(int, WCHAR*[]) { return 1; }
