// The program's own files, beside it: named once, from the program's path,
// and handed to every operation that reads or writes them.
#pragma once

#include <string>
#include <string_view>

#include "data/records.h"
#include "platform/platform.h"

namespace ventar {

struct ProgramFiles {
  // `dir` ends in a separator.
  explicit ProgramFiles(std::string dir);

  std::string dir;
  std::string config;   // ventar.cfg
  std::string data;     // ventar.dat
  std::string lock;     // ventar.lck
  std::string history;  // ventar.his
};

// The files beside the program that `platform` runs.
ProgramFiles ProgramFilesOf(Platform& platform);

// ventar.cfg, read; when it is missing the program ends (status 0)
// instead, after `missing` on a line of its own unless that is empty.
// `missing` is plain text: a colour code in it would show.
ConfigRecord ReadConfigOrEnd(Platform& platform, const ProgramFiles& files,
                             std::string_view missing = "");

}  // namespace ventar
