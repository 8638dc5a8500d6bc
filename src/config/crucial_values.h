// The crucial values editor, and the questions it shares with the
// first-time setup.
#pragma once

#include <string>
#include <string_view>

#include "data/program_files.h"
#include "data/records.h"
#include "platform/platform.h"

namespace ventar {

// A path as typed or pasted: surrounding blanks and one pair of surrounding
// double quotes taken off.
std::string TrimmedPath(std::string_view typed);

// A path as pasted from this host's shell: trimmed, and where that shell
// quotes so (POSIX), one pair of surrounding single quotes taken off and a
// leading "~/" (or a lone "~") made the home directory.
std::string PastedPath(Platform& platform, std::string_view typed);

// The game directory that a typed answer names: pasted as above, made absolute,
// ending in a separator; an empty answer is the root. When that is not what
// was typed, a line shows it.
std::string TakeGameDirectory(Platform& platform, const std::string& typed);

// Writes "Path to LORD is..." and whether `dir` holds lord.exe; when it
// does not, a line saying why.
bool VerifyGameDirectory(Platform& platform, const std::string& dir);

enum BulletinKind { kAnsiText, kAsciiText, kAnsiGraph, kAsciiGraph };
// The question for one bulletin, without the empty line before it; the
// answer as typed.
std::string AskBulletinPath(Console& console, BulletinKind kind);

enum class BulletinAnswer { kEmpty, kAccepted, kRefused };
// Takes a typed bulletin answer into `path`: pasted as above and, unless it is
// "---", made absolute, with a line showing it when that is not what was
// typed. It is refused, with a line saying why, when it names a file of
// the program or of the game (those of `config`), a directory, or a file
// that cannot be written. An accepted missing file is created empty; an
// existing one is never emptied.
BulletinAnswer TakeBulletinAnswer(Platform& platform, const ConfigRecord& config,
                                  const std::string& typed, std::string& path);

// Edits the game directory and the four bulletin paths of ventar.cfg.
void EditCrucialValues(Platform& platform, const ProgramFiles& files);

}  // namespace ventar
