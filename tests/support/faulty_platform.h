// A Platform decorator that makes file operations fail on purpose: the Nth
// step of any file operation, every step from the Nth on, or every write
// once a budget of bytes is spent (a full disk).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace ventar::testing {

class FaultyPlatform : public Platform {
 public:
  explicit FaultyPlatform(Platform& inner) : inner_(inner) {}

  // The nth step (counted from 1) fails; with `sticky` every later one too,
  // as a disk that has gone away. 0 turns it off.
  void FailAt(int n, bool sticky = false) {
    fail_at_ = n;
    sticky_ = sticky;
  }
  // Writes that would bring the bytes written above `bytes` fail with a
  // full disk; in-place writes of a record file land the part that fits,
  // appends that the host promises whole land nothing.
  void DiskFullAfter(uint64_t bytes) {
    budget_ = bytes;
    budget_set_ = true;
  }

  // Steps seen so far: opening, reading, creating, writing, flushing,
  // closing, replacing, locking; one entry each, "step name".
  const std::vector<std::string>& steps() const { return steps_; }
  uint64_t bytes_written() const { return bytes_written_; }
  int faults() const { return faults_; }
  // Code of the first fault made; 0 when none was.
  int first_code() const { return first_code_; }

  std::string ProgramPath() override { return inner_.ProgramPath(); }
  const std::vector<std::string>& Arguments() override { return inner_.Arguments(); }
  bool IsPlainFile(const std::string& name) override { return inner_.IsPlainFile(name); }
  bool IsDirectory(const std::string& name) override { return inner_.IsDirectory(name); }
  std::string AbsolutePath(const std::string& name) override { return inner_.AbsolutePath(name); }
  std::vector<DirEntry> FindFiles(const std::string& dir, const std::string& pattern,
                                  uint8_t attribute_mask) override {
    return inner_.FindFiles(dir, pattern, attribute_mask);
  }
  std::string ReadFile(const std::string& name) override;
  void ReplaceFile(const std::string& name, std::string_view bytes, bool durable = false) override;
  int ProbeWrite(const std::string& name) override;
  int ProbeDirectoryWrite(const std::string& dir) override;
  std::unique_ptr<RecordFile> OpenRecordFile(const std::string& name) override;
  std::unique_ptr<FileLock> LockExclusive(const std::string& name) override;
  std::unique_ptr<FileLock> LockShared(const std::string& name) override;
  Console& console() override { return inner_.console(); }
  void WriteStandardErrorLine(std::string_view line) override {
    inner_.WriteStandardErrorLine(line);
  }
  char PathSeparator() const override { return inner_.PathSeparator(); }
  NameCase FileNameCase() const override { return inner_.FileNameCase(); }
  std::string ChangeDirectoryCommand() const override { return inner_.ChangeDirectoryCommand(); }
  bool FindsProgramsInCurrentDirectory() const override {
    return inner_.FindsProgramsInCurrentDirectory();
  }

  // Counts one step; throws the injected failure when it is this one's turn.
  void Step(const char* step, const std::string& name, int code);
  // Step for a probe: 0, or the code of the injected failure.
  int ProbeStep(const char* step, const std::string& name);
  // Takes `wanted` bytes from the budget; returns how many fit.
  uint64_t Spend(uint64_t wanted);
  bool HasRoom(uint64_t wanted) const;
  [[noreturn]] void DiskFull(const std::string& name);

 private:
  Platform& inner_;
  int fail_at_ = 0;
  bool sticky_ = false;
  bool budget_set_ = false;
  uint64_t budget_ = 0;
  uint64_t bytes_written_ = 0;
  int faults_ = 0;
  int first_code_ = 0;
  std::vector<std::string> steps_;
};

}  // namespace ventar::testing
