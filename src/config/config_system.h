// The configuration system: first-time setup, then the main menu.
#pragma once

#include "platform/platform.h"

namespace ventar {

void RunConfigSystem(Platform& platform);

}  // namespace ventar
