#include "frontend/volume_label.h"
