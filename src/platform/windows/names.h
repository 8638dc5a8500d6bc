// How the Windows host names files in its reports and where a bare name
// goes after a directory.
#pragma once

#include <string>

#include "platform/windows/win32.h"

namespace ventar {

// The system's own text for a Win32 error, on one line.
std::string Win32Text(DWORD error);

// How a report names a file: each component as it is on disk where the
// file is there (LSS1.BAT for lss1.bat), as given where it is not.
std::string ShownName(const std::string& name);

[[noreturn]] void Fail(const char* operation, const std::string& name, bool writing, DWORD error);
// Takes the error first, before anything else can overwrite it.
[[noreturn]] void FailLast(const char* operation, const std::string& name, bool writing);

// A file that is there (`attributes` are its own) is written only when it
// is no directory and not read-only: a rename, or Wine run as root, would
// get past a read-only file, and the sysop made it so on purpose.
void RefuseUnwritable(const char* operation, const std::string& name, DWORD attributes);

// Where the bare name begins: after the last separator or a drive's colon.
size_t BaseStart(const std::string& path);
// The name of an existing file with its last component as it is on disk,
// so that a rewrite keeps the case the sysop gave it.
std::string OnDiskName(const std::string& name);
// `dir` ready for a bare name to be put after it.
std::string InDirectory(const std::string& dir);

}  // namespace ventar
