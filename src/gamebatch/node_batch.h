// The maintenance pass: the node batch file gets a recording call after
// each module's start label.
#pragma once

#include "platform/platform.h"

namespace ventar {

void MaintainNodeBatch(Platform& platform);

}  // namespace ventar
