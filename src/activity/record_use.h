// The recording pass: one use of a module, then the bulletins anew.
#pragma once

#include <string>

#include "data/program_files.h"
#include "data/records.h"
#include "platform/platform.h"

namespace ventar {

// The 1-based index of the record the argument counts for: the last record
// whose Name equals the argument cut to kMaxNameLength; 0 for none.
size_t MatchingRecord(const StoredActivity& records, const std::string& argument);

// Adds one use of the module `name` to ventar.dat (a new module is
// appended) and rewrites the bulletins, all under the recorder's lock so
// that passes of several nodes never lose an update.
void RecordUse(Platform& platform, const ProgramFiles& files, const std::string& name);

}  // namespace ventar
