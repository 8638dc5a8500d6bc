// The hook in the game's start batch file: installing and removing it.
#pragma once

#include "platform/platform.h"

namespace ventar {

void InstallHook(Platform& platform);
void UninstallHook(Platform& platform);

}  // namespace ventar
