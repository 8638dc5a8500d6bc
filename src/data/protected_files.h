// The files that a bulletin must never be written over: the program's own
// (beside it) and the game's.
#pragma once

#include <string>

#include "data/records.h"
#include "platform/platform.h"

namespace ventar {

inline constexpr char kGameProgramName[] = "lord.exe";

enum class FileOwner { kNobody, kProgram, kGame };

class ProtectedFiles {
 public:
  // The game's files are those of `config`'s game directory and start batch
  // file; either may be empty (the setup asks for the bulletins after both).
  ProtectedFiles(Platform& platform, const ConfigRecord& config);

  // Whose file `path` names, compared as the host compares names: made
  // absolute, without regard to case.
  FileOwner OwnerOf(const std::string& path) const;

 private:
  struct Place {
    std::string dir;   // upper-cased, ending in a separator
    std::string name;  // upper-cased bare name
  };
  Place PlaceOf(const std::string& path) const;

  Platform& platform_;
  std::string program_dir_, program_name_, game_dir_;
  Place batch_file_;
};

}  // namespace ventar
