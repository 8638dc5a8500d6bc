// A Platform decorator that makes file operations fail on purpose: the Nth
// step of any file operation, every step from the Nth on, or every write
// once a budget of bytes is spent (a full disk).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/forwarding_platform.h"

namespace ventar::testing {

class FaultyPlatform : public ForwardingPlatform {
 public:
  explicit FaultyPlatform(Platform& inner) : ForwardingPlatform(inner) {}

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

  std::string ReadFile(const std::string& name) override;
  std::unique_ptr<FileContent> ReadFileContent(const std::string& name) override;
  // Fails inside the host's own replacement, as the host would: its writer
  // takes the pieces, and a failure leaves the host to clear its temporary.
  using Platform::ReplaceFile;
  void ReplaceFile(const std::string& name, ReplaceCare care,
                   const std::function<void(FileWriter&)>& make) override;
  // The same steps, for the replacements a caller runs one by one.
  std::unique_ptr<Replacement> PrepareReplacement(const std::string& name) override;
  void WriteStandardOutput(const std::function<void(FileWriter&)>& make) override;
  int ProbeWrite(const std::string& name) override;
  int ProbeDirectoryWrite(const std::string& dir) override;
  std::unique_ptr<RecordFile> OpenRecordFile(const std::string& name) override;
  // Keeps the host's promise: on a full disk nothing of the bytes lands.
  uint64_t AppendToFile(const std::string& name, std::string_view bytes,
                        std::string_view separator = "") override;
  std::unique_ptr<FileLock> LockExclusive(const std::string& name) override;
  std::unique_ptr<FileLock> LockShared(const std::string& name) override;

  // Counts one step; throws the injected failure when it is this one's turn.
  void Step(const char* step, const std::string& name, int code);
  // Step for a probe: 0, or the code of the injected failure.
  int ProbeStep(const char* step, const std::string& name);
  // Takes `wanted` bytes from the budget; returns how many fit.
  uint64_t Spend(uint64_t wanted);
  bool HasRoom(uint64_t wanted) const;
  [[noreturn]] void DiskFull(const std::string& name);

 private:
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
