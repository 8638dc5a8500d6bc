/*
 * Throws ProgramEnd with status 0 and a notice; it never returns.
 */
#include "console/config_system.h"

namespace ventar {

void RunConfigSystem(Platform&) {
  throw ProgramEnd{0, "The configuration system is not available yet."};
}

}  // namespace ventar
