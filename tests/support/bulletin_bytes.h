// A bulletin's bytes as a pass writes them, for tests that compare files.
#pragma once

#include <cstdint>
#include <string>

#include "activity/bulletins.h"
#include "data/records.h"

namespace ventar::testing {

// The bulletin of the records `table` encodes, built as WriteBulletins
// builds it: over the records' bytes, handed to a writer in pieces.
std::string BulletinBytes(Bulletin bulletin, const ActivityTable& table, int64_t total);

}  // namespace ventar::testing
