#include "data/protected_files.h"

#include "data/text.h"
#include "platform/dos_names.h"

namespace ventar {

ProtectedFiles::ProtectedFiles(Platform& platform, const ConfigRecord& config)
    : platform_(platform) {
  const std::string program_path = platform.ProgramPath();
  program_dir_ = PlaceOf(program_path).dir;
  program_name_ = PlaceOf(program_path).name;
  if (!config.LordPath.empty()) game_dir_ = PlaceOf(config.LordPath + kGameProgramName).dir;
  if (!config.BatchFile.empty()) batch_file_ = PlaceOf(config.BatchFile);
}

ProtectedFiles::Place ProtectedFiles::PlaceOf(const std::string& path) const {
  const std::string full = UpperCased(platform_.AbsolutePath(path));
  const size_t cut = full.find_last_of("\\/");
  if (cut == std::string::npos) return {"", full};
  return {full.substr(0, cut + 1), full.substr(cut + 1)};
}

FileOwner ProtectedFiles::OwnerOf(const std::string& path) const {
  if (path.empty()) return FileOwner::kNobody;  // the standard output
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
      (place.name == UpperCased(kGameProgramName) || place.name == "3RDPARTY.DAT" /* the module list */ ||
       WildcardMatch("LSS*.BAT", place.name))) {
    return FileOwner::kGame;
  }
  if (!batch_file_.name.empty() && place.dir == batch_file_.dir &&
      place.name == batch_file_.name) {
    return FileOwner::kGame;
  }
  return FileOwner::kNobody;
}

}  // namespace ventar
