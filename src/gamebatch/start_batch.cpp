#include "gamebatch/start_batch.h"

namespace ventar {

void InstallHook(Platform&) { throw ProgramEnd{0, "Installing the hook is not available yet."}; }
void UninstallHook(Platform&) { throw ProgramEnd{0, "Removing the hook is not available yet."}; }

}  // namespace ventar
