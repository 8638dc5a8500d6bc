// An installation as a sysop's is made, for the tests: the program's
// directory (the built program copied in, or only its path), the game's
// directory, and ventar.cfg with its six fields.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/program_files.h"
#include "data/records.h"
#include "platform/platform.h"
#include "support/test_support.h"

namespace ventar::testing {

// A directory's path, ending in a separator, as a TempDir's is.
class DirPath {
 public:
  explicit DirPath(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + std::string(name); }

 private:
  std::string path_;
};

class Installation {
 public:
  // The program and the game share one directory, or stand apart in the
  // folders "prog" and "LORD" of it.
  enum class Layout { kOneDirectory, kApart };
  // The built program copied into its directory, or only a path for it.
  enum class Binary { kPathOnly, kCopied };

  explicit Installation(Layout layout = Layout::kOneDirectory, Binary binary = Binary::kPathOnly,
                        const std::string& program_name = "ventar");
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  // The directory that holds it all, the program's and the game's.
  const TempDir& root() const { return root_; }
  const DirPath& program_dir() const { return program_dir_; }
  const DirPath& game_dir() const { return game_dir_; }
  std::string prog(std::string_view name) const { return program_dir_ / name; }
  std::string game(std::string_view name) const { return game_dir_ / name; }
  // The program's full path.
  const std::string& program() const { return program_; }
  ProgramFiles files() const { return ProgramFiles(program_dir_.path()); }

  // The game directory and its START.BAT; the four bulletins beside the program.
  ConfigRecord Config() const;
  // Writes ventar.cfg with these fields.
  void Configure(const ConfigRecord& config) const;
  void Configure() const { Configure(Config()); }

  // The host's platform for the program, as a process of it would have it.
  std::unique_ptr<Platform> MakePlatform(Console& console) const;

 private:
  TempDir root_;
  DirPath program_dir_;
  DirPath game_dir_;
  std::string program_;
};

using Layout = Installation::Layout;
using Binary = Installation::Binary;

}  // namespace ventar::testing
