/*
 * Names the program's files from its own directory and reads the configuration, or ends the
 * program when there is none.
 */
#include "data/program_files.h"

#include <utility>

#include "data/paths.h"
#include "data/text.h"

namespace ventar {

// The names build on the member dir, which must stay declared first so that it is initialized
// before them.
ProgramFiles::ProgramFiles(std::string directory)
    : dir(std::move(directory)),
      config(dir + kConfigFileName),
      data(dir + kDataFileName),
      lock(dir + kLockFileName),
      history(dir + kHistoryFileName) {}

ProgramFiles ProgramFilesOf(Platform& platform) { return ProgramFiles(ProgramDir(platform)); }

ConfigRecord ReadConfigOrEnd(Platform& platform, const ProgramFiles& files,
                             std::string_view missing) {
  if (!FileExists(platform, files.config)) {
    if (!missing.empty()) platform.console().WriteLine(missing);
    throw ProgramEnd{0, ""};
  }
  return ReadConfig(platform, files.config);
}

}  // namespace ventar
