// The game's own files, in its directory: named here and nowhere else.
#pragma once

#include <string>
#include <string_view>

namespace ventar {

inline constexpr char kGameProgramName[] = "lord.exe";
inline constexpr char kModuleListName[] = "3rdparty.dat";
// Written into the game directory by the install, for the companion ZOLT.
inline constexpr char kHandOffFileName[] = "zolt.sos";

// Each node runs its modules from a batch file of its own, LSS1.BAT for
// node 1; the start batch file calls it by the node's number (LSS%1).
inline constexpr char kNodeBatchStem[] = "LSS";

// Node `node`'s batch file in `game_dir` (which ends in a separator).
std::string NodeBatchName(std::string_view game_dir, std::string_view node);

// The wildcard every node's batch file matches.
std::string NodeBatchWildcard();

}  // namespace ventar
