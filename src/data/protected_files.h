// The files that a bulletin must never be written over: the program's own
// (beside it) and the game's.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/game_files.h"
#include "data/records.h"
#include "platform/platform.h"

namespace ventar {

enum class FileOwner { kNobody, kProgram, kGame };

class ProtectedFiles {
 public:
  // The game's files are those of `config`'s game directory and start batch
  // file; either may be empty (the setup asks for the bulletins after both).
  ProtectedFiles(Platform& platform, const ConfigRecord& config);

  // Whose file `path` names: by its name, compared as the host compares
  // names (made absolute, without regard to case); or, where it names an
  // existing file, by being one of those files reached another way (a
  // symbolic link, a short name).
  FileOwner OwnerOf(const std::string& path) const;

 private:
  struct Place {
    std::string dir;   // upper-cased, ending in a separator
    std::string name;  // upper-cased bare name
  };
  Place PlaceOf(const std::string& path) const;
  FileOwner OwnerByName(const std::string& path) const;
  FileOwner OwnerByIdentity(const std::string& path) const;

  Platform& platform_;
  std::string program_dir_, program_name_, game_dir_;
  Place batch_file_;
  // The files whose identities are compared, as the program names them.
  std::vector<std::pair<std::string, FileOwner>> named_;
  // The identities of those that exist: learned at the first existing path
  // asked about, once for all the paths after it.
  mutable std::optional<std::vector<std::pair<FileId, FileOwner>>> identities_;
};

}  // namespace ventar
