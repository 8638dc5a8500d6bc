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
#include "data/text_sink.h"
#include "platform/platform.h"

namespace ventar {

enum class Bulletin { kNumbersAnsi, kNumbersAscii, kGraphAnsi, kGraphAscii };

struct BulletinForm {
  Bulletin bulletin;
  std::string ConfigRecord::*path;  // where ventar.cfg puts it
  const char* message;              // told on the console as it is written
  const char* name;                 // as a failure line names it
};

// The four bulletins, in the order a pass writes them.
inline constexpr BulletinForm kBulletinForms[] = {
    {Bulletin::kNumbersAnsi, &ConfigRecord::AnsiTextFile, "`%Generating ANsI Text...", "ANsI Text"},
    {Bulletin::kNumbersAscii, &ConfigRecord::AsciiTextFile, "`%Generating ASCII Text...",
     "ASCII Text"},
    {Bulletin::kGraphAnsi, &ConfigRecord::AnsiGraphFile, "`%Generating ANsI Graph...",
     "ANsI Graph"},
    {Bulletin::kGraphAscii, &ConfigRecord::AsciiGraphFile, "`%Generating ASCII Graph...",
     "ASCII Graph"},
};

// The whole bulletin; `total` is the sum of all Uses.
void PutBulletin(TextSink& out, Bulletin bulletin, const StoredActivity& records, int64_t total);

// Uses * 100 / total, truncated; 0 when the total is not positive.
int64_t PercentOf(int64_t uses, int64_t total);
// The graph's scale: total * 110 / 100, at least 1.
int64_t GraphScale(int64_t total);
// Bar characters for a count on that scale; never negative.
int64_t BarLength(int64_t uses, int64_t scale);
// The six numbers under the axis.
std::array<int64_t, 6> AxisNumbers(int64_t scale);

// ventar.cfg, read once for the writer below. Ends the program (status 0)
// when ventar.cfg or ventar.dat is missing.
ConfigRecord ConfigForBulletins(Platform& platform, const ProgramFiles& files);

// Rewrites the four bulletins at the paths of `config` (read from the file
// `config_name`), leaving out one whose path is "---" and refusing one
// that `protected_files` (made once for the pass from `config`) owns. A
// pass never writes a bulletin to standard output: an empty path is a
// failure of its own, told after the others are written. The caller holds the recorder's lock,
// which every writer of the bulletins takes. A bulletin that cannot be
// written is reported on the console and the others are still written;
// the result is the code of the first such failure, 0 when there was none.
int WriteBulletins(Platform& platform, const ConfigRecord& config, const std::string& config_name,
                   const ProtectedFiles& protected_files, const StoredActivity& records,
                   int64_t total);

}  // namespace ventar
