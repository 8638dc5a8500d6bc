// ventar --reset and ventar --rank: the sysop's two operations on the
// counts themselves, each under the recorder's lock.
#pragma once

#include <string>
#include <vector>

#include "data/program_files.h"
#include "platform/platform.h"

namespace ventar {

// The bare name the counts of a reset at `when` are kept under, with
// `extension` (".dat" or ".his"): "ventar-YYYYMMDD-HHMMSS.dat", and for the
// second and later reset within that second "ventar-YYYYMMDD-HHMMSS-2.dat".
std::string ResetArchiveName(const LocalTime& when, const std::string& extension,
                             int second_of = 1);

// Starts the counts again, keeping the old ones: ventar.dat and ventar.his
// are copied, durably, to the archive names of this moment beside them,
// then made empty, all under the lock. At a terminal it asks first; without
// one `options` must hold "--yes". Returns the exit status.
int RunReset(Platform& platform, const ProgramFiles& files,
             const std::vector<std::string>& options);

// The records of ventar.dat in falling order of uses, equal ones in their
// order, byte for byte, written durably under the lock; then the four
// bulletins anew from them. Returns the exit status.
int RunRank(Platform& platform, const ProgramFiles& files,
            const std::vector<std::string>& options);

// The records of `bytes` (whole records) in that order; pure.
std::string RankedRecords(std::string_view bytes);

}  // namespace ventar
