// The platform of the machine the program runs on.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace ventar {

std::unique_ptr<Platform> MakeHostPlatform(int argc, char** argv);

}  // namespace ventar
