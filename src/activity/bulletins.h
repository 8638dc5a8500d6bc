// The four bulletins: "The Numbers" and "The Graph", each in an ANSI form
// and a plain ASCII form, built from the recorded uses.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/program_files.h"
#include "data/protected_files.h"
#include "data/records.h"
#include "platform/platform.h"

namespace ventar {

// `total` is the sum of all Uses; every builder returns whole file bytes.
std::string NumbersBulletinAnsi(const ActivityTable& table, int64_t total);
std::string NumbersBulletinAscii(const ActivityTable& table, int64_t total);
std::string GraphBulletinAnsi(const ActivityTable& table, int64_t total);
std::string GraphBulletinAscii(const ActivityTable& table, int64_t total);

// Uses * 100 / total, truncated; 0 when the total is not positive.
int64_t PercentOf(int64_t uses, int64_t total);
// The graph's scale: total * 110 / 100, at least 1.
int64_t GraphScale(int64_t total);
// Bar characters for a count on that scale; never negative.
int64_t BarLength(int64_t uses, int64_t scale);
// The six numbers under the axis.
std::array<int64_t, 6> AxisNumbers(int64_t scale);

// ventar.cfg, read once for both writers below. Ends the program (status 0)
// when ventar.cfg or ventar.dat is missing.
ConfigRecord ConfigForBulletins(Platform& platform, const ProgramFiles& files);

// Each rewrites its two bulletins at the paths of `config`, leaving out a
// form whose path is "---" or empty and refusing one that `protected_files` (made
// once for the pass from `config`) owns. The caller holds the recorder's
// lock, which every writer of the bulletins takes. A bulletin that cannot
// be written is reported on the console and the other is still written;
// the result is the code of the first such failure, 0 when there was none.
int WriteNumbersBulletins(Platform& platform, const ConfigRecord& config,
                          const ProtectedFiles& protected_files, const StoredActivity& records,
                          int64_t total);
int WriteGraphBulletins(Platform& platform, const ConfigRecord& config,
                        const ProtectedFiles& protected_files, const StoredActivity& records,
                        int64_t total);

// A failure for each bulletin whose path in `config` (read from the file
// `config_name`) is empty, in the order the bulletins are written. A pass
// never writes a bulletin to standard output, which a caller may be shown.
std::vector<RuntimeError> EmptyBulletinPaths(const ConfigRecord& config,
                                             const std::string& config_name);

}  // namespace ventar
