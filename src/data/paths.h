// Paths as the program builds and shows them: a directory ends in a
// separator ('\' or '/'), and a bare name goes straight after it.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace ventar {

// A path cut after its last separator ('\' or '/'): the directory, which
// keeps that separator (empty when there is none), and the last component.
struct PathParts {
  std::string_view dir;
  std::string_view name;
};
PathParts SplitPath(std::string_view path);

// The directory part of a program path, up to and including its last
// separator ('\' or '/'); empty when there is none.
std::string DirectoryOf(std::string_view path);

// The last component of a path.
std::string FileNameOf(std::string_view path);

// `dir` without its final separator, unless that would leave a bare root
// ("" or a drive such as "C:"), which would name another directory.
std::string DirectoryWithoutSeparator(std::string_view dir);

// A directory as typed, with the host's separator appended unless it ends
// in one already; the empty name becomes the root.
std::string WithFinalSeparator(const Platform& platform, const std::string& dir);

// The program's own directory, ending in a separator.
std::string ProgramDir(Platform& platform);

}  // namespace ventar
