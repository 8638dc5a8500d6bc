/*
 * Lays out an installation under one temporary directory: the constructor settles the paths,
 * Config names the files in them, and Configure writes that record beside the program.
 */
#include "support/installation.h"

#include <filesystem>

namespace ventar::testing {
namespace {

// The root's path ends in a separator, which is reused: "/t/" and "prog" give "/t/prog/".
std::string Below(const TempDir& root, Installation::Layout layout, const char* folder) {
  if (layout == Installation::Layout::kOneDirectory) return root.path();
  std::filesystem::create_directory(root / folder);
  return root / (std::string(folder) + root.path().back());
}

}  // namespace

// root_ must stay declared first, as the later members are built from it.
Installation::Installation(Layout layout, Binary binary, const std::string& program_name)
    : program_dir_(Below(root_, layout, "prog")),
      game_dir_(Below(root_, layout, "LORD")),
      program_(binary == Binary::kCopied ? InstallBinary(program_dir_.path())
                                         : program_dir_ / program_name) {}

ConfigRecord Installation::Config() const {
  return {game_dir_.path(), game("START.BAT"), prog("graph.ans"),
          prog("graph.asc"), prog("text.ans"),  prog("text.asc")};
}

void Installation::Configure(const ConfigRecord& config) const {
  WriteBytes(prog(kConfigFileName), EncodeConfig(config));
}

std::unique_ptr<Platform> Installation::MakePlatform(Console& console) const {
  return MakeTestPlatform(program_, console);
}

}  // namespace ventar::testing
