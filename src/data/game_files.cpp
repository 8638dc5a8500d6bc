/*
 * Spells node batch file names from one stem.
 */
#include "data/game_files.h"

namespace ventar {

std::string NodeBatchName(std::string_view game_dir, std::string_view node) {
  std::string name(game_dir);
  // Correct only while the stem is all capital letters.
  for (const char c : std::string_view(kNodeBatchStem)) name += static_cast<char>(c - 'A' + 'a');
  return name.append(node).append(".bat");
}

std::string NodeBatchWildcard() { return std::string(kNodeBatchStem) + "*.BAT"; }

}  // namespace ventar
