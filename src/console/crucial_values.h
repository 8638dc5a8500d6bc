// The crucial values editor, and the questions it shares with the
// first-time setup.
#pragma once

#include <string>

#include "platform/platform.h"

namespace ventar {

// The game directory as typed, with a separator appended unless it ends in
// one already; the empty answer becomes the root.
std::string WithFinalSeparator(const Platform& platform, const std::string& answer);

// Writes "Path to LORD is..." and whether `dir` holds lord.exe.
bool VerifyGameDirectory(Platform& platform, const std::string& dir);

enum BulletinKind { kAnsiText, kAsciiText, kAnsiGraph, kAsciiGraph };
// The question for one bulletin, without the empty line before it.
std::string AskBulletinPath(Console& console, BulletinKind kind);
// "---", or a path that can be written. Probing never empties a file.
bool AcceptBulletinPath(Platform& platform, const std::string& answer);

// Edits the game directory and the four bulletin paths of ventar.cfg.
void EditCrucialValues(Platform& platform);

}  // namespace ventar
