#include "data/protected_files.h"

#include <utility>

#include "data/paths.h"
#include "data/program_files.h"
#include "data/text.h"
#include "platform/dos_names.h"

namespace ventar {

ProtectedFiles::ProtectedFiles(Platform& platform, const ConfigRecord& config)
    : platform_(platform) {
  const std::string program_path = platform.ProgramPath();
  Place program = PlaceOf(program_path);
  program_dir_ = std::move(program.dir);
  program_name_ = std::move(program.name);
  if (!config.LordPath.empty()) game_dir_ = PlaceOf(config.LordPath + kGameProgramName).dir;
  if (!config.BatchFile.empty()) batch_file_ = PlaceOf(config.BatchFile);

  const ProgramFiles own = ProgramFilesOf(platform);
  for (const std::string* name : {&own.config, &own.data, &own.history, &own.lock, &program_path}) {
    named_.emplace_back(*name, FileOwner::kProgram);
  }
  // The node batch files (lss*.bat) are known by name only: finding them
  // would list the game's directory at every pass.
  if (!config.LordPath.empty()) {
    named_.emplace_back(config.LordPath + kGameProgramName, FileOwner::kGame);
    named_.emplace_back(config.LordPath + kModuleListName, FileOwner::kGame);
    named_.emplace_back(config.LordPath + kHandOffFileName, FileOwner::kGame);
  }
  if (!config.BatchFile.empty()) named_.emplace_back(config.BatchFile, FileOwner::kGame);
}

ProtectedFiles::Place ProtectedFiles::PlaceOf(const std::string& path) const {
  const std::string full = UpperCased(platform_.AbsolutePath(path));
  const PathParts parts = SplitPath(full);
  return {std::string(parts.dir), std::string(parts.name)};
}

FileOwner ProtectedFiles::OwnerOf(const std::string& path) const {
  if (path.empty()) return FileOwner::kNobody;  // the standard output
  const FileOwner owner = OwnerByName(path);
  return owner != FileOwner::kNobody ? owner : OwnerByIdentity(path);
}

FileOwner ProtectedFiles::OwnerByName(const std::string& path) const {
  const Place place = PlaceOf(path);
  if (place.name.empty()) return FileOwner::kNobody;
  // A replacement goes through its temporary, wherever the file is.
  if (IsReplacementTemporary(place.name)) return FileOwner::kProgram;
  if (place.dir == program_dir_) {
    for (const std::string& own :
         {UpperCased(kConfigFileName), UpperCased(kDataFileName), UpperCased(kLockFileName),
          UpperCased(kHistoryFileName), program_name_}) {
      if (place.name == own) return FileOwner::kProgram;
    }
  }
  if (!game_dir_.empty() && place.dir == game_dir_ &&
      (place.name == UpperCased(kGameProgramName) || place.name == UpperCased(kModuleListName) ||
       place.name == UpperCased(kHandOffFileName) || WildcardMatch(NodeBatchWildcard(), place.name))) {
    return FileOwner::kGame;
  }
  if (!batch_file_.name.empty() && place.dir == batch_file_.dir &&
      place.name == batch_file_.name) {
    return FileOwner::kGame;
  }
  return FileOwner::kNobody;
}

// The program's own path comes fully resolved from the host, while a path
// the sysop typed may reach the same directory through a link or a short
// name, which no comparison of names sees.
FileOwner ProtectedFiles::OwnerByIdentity(const std::string& path) const {
  // A missing file is none of the existing ones: nothing more to look at.
  const std::optional<FileId> id = platform_.FileIdentity(path);
  if (!id) return FileOwner::kNobody;
  if (!identities_) {
    identities_.emplace();
    for (const auto& [name, owner] : named_) {
      if (std::optional<FileId> known = platform_.FileIdentity(name)) {
        identities_->emplace_back(*known, owner);
      }
    }
  }
  for (const auto& [known, owner] : *identities_) {
    if (known == *id) return owner;
  }
  return FileOwner::kNobody;
}

}  // namespace ventar
