// Win32 host layer: the DOS names, attributes and console of the original
// setting, through the Win32 file and console services. Its console is
// WindowsConsole.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace ventar {

// The words of a command tail after the program's name (which may be
// quoted): split at every run of characters 0x00..0x20, without quoting.
std::vector<std::string> SplitCommandLine(std::string_view command_line);

// The DOS code for a Win32 error; `writing` picks the code of an unknown one.
int DosCodeForWin32Error(unsigned long error, bool writing);

class WindowsPlatform : public Platform {
 public:
  WindowsPlatform(std::string program_path, Console& console);

  std::string ProgramPath() override { return program_path_; }
  bool IsPlainFile(const std::string& name) override;
  bool IsDirectory(const std::string& name) override;
  std::optional<FileId> FileIdentity(const std::string& name) override;
  std::string AbsolutePath(const std::string& name) override;
  std::vector<DirEntry> FindFiles(const std::string& dir, const std::string& pattern,
                                  uint8_t attribute_mask) override;
  std::string ReadFile(const std::string& name) override;
  std::unique_ptr<Replacement> PrepareReplacement(const std::string& name) override;
  void WriteStandardOutput(const std::function<void(FileWriter&)>& make) override;
  int ProbeWrite(const std::string& name) override;
  int ProbeDirectoryWrite(const std::string& dir) override;
  std::unique_ptr<RecordFile> OpenRecordFile(const std::string& name) override;
  uint64_t AppendToFile(const std::string& name, std::string_view bytes,
                        std::string_view separator = "") override;
  std::unique_ptr<FileLock> LockExclusive(const std::string& name) override;
  std::unique_ptr<FileLock> LockShared(const std::string& name) override;
  LocalTime LocalNow() override;
  Console& console() override { return console_; }
  void WriteStandardErrorLine(std::string_view line) override;
  char PathSeparator() const override { return '\\'; }
  NameCase FileNameCase() const override { return NameCase::kIgnored; }
  std::string ChangeDirectoryCommand() const override { return "cd /d "; }
  bool FindsProgramsInCurrentDirectory() const override { return true; }
  std::string_view TextLineEnd() const override { return "\r\n"; }
  bool PastesShellQuoting() const override { return false; }
  std::string HomeDirectory() override { return ""; }
  bool GameMayRunInDosEmulator() const override { return false; }

 private:
  std::string program_path_;
  Console& console_;
};

}  // namespace ventar
