// POSIX host layer with DOS file-name semantics: a backslash separates
// directories and names match without regard to case. Its console is
// PosixConsole, its name resolution posix/names.h.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/fd.h"

namespace ventar {

class PosixPlatform : public Platform {
 public:
  PosixPlatform(std::string program_path, Console& console);

  std::string ProgramPath() override { return program_path_; }
  bool IsPlainFile(const std::string& name) override;
  bool IsDirectory(const std::string& name) override;
  std::optional<FileId> FileIdentity(const std::string& name) override;
  std::optional<uint32_t> FileUserId(const std::string& name) override;
  bool RunsAsSuperuser() override;
  std::string AbsolutePath(const std::string& name) override;
  std::vector<DirEntry> FindFiles(const std::string& dir, const std::string& pattern,
                                  uint8_t attribute_mask) override;
  std::string ReadFile(const std::string& name) override;
  std::unique_ptr<FileContent> ReadFileContent(const std::string& name) override;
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
  char PathSeparator() const override { return '/'; }
  // An exact match wins when a name is resolved, so case tells files apart.
  NameCase FileNameCase() const override { return NameCase::kSignificant; }
  std::string ChangeDirectoryCommand() const override { return "cd "; }
  bool FindsProgramsInCurrentDirectory() const override { return false; }
  std::string_view TextLineEnd() const override { return "\n"; }
  bool PastesShellQuoting() const override { return true; }
  std::string HomeDirectory() override;
  bool GameMayRunInDosEmulator() const override { return true; }

 private:
  // 0 when this process may write the file of this status, else the errno.
  int WriteDeniedErrno(const std::string& path, const struct stat& st);
  void KeepMode(int fd, const std::string& dir, mode_t mode);
  void KeepOwner(int fd, uid_t uid, gid_t gid);
  void OwnLikeDirectory(int fd, const std::string& dir);
  friend class PosixReplacement;
  Fd OpenDos(const std::string& name, int flags, std::string& path);
  // Opens an existing file to read it whole; `size` is -1 when not known.
  Fd OpenToRead(const std::string& name, std::string& path, off_t& size);

  std::string program_path_;
  Console& console_;
  // Learned once per pass: who this process is, and whether a file made in
  // made_dir_ with made_mode_ gets that mode whole.
  bool uid_known_ = false;
  uid_t uid_ = 0;
  std::string made_dir_;
  mode_t made_mode_ = 0;
  bool mode_as_asked_ = false;
};

}  // namespace ventar
