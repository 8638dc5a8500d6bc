#include "gamebatch/node_batch.h"

namespace ventar {

void MaintainNodeBatch(Platform&) {
  throw ProgramEnd{0, "The maintenance pass is not available yet."};
}

}  // namespace ventar
