// Shared helpers for the tests: temporary directories, file bytes, a fake
// console and running the real binary.
#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace ventar::testing {

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // Ends with a separator, like ProgramDir.
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + std::string(name); }

 private:
  std::string path_;
};

// Lines of ventar.his, each `when` given as "YYYY-MM-DD HH:MM:SS".
std::string HistoryLines(std::initializer_list<std::pair<const char*, std::string>> lines);
// The time "YYYY-MM-DD HH:MM:SS" as a history line gives it.
LocalTime HistoryTime(const char* when);
// The first "YYYY-MM-DDTHH:MM:SS" in a report: when it was made; zeros
// when there is none.
LocalTime MadeTime(const std::string& report);

std::string ReadBytes(const std::string& path);
// How often `piece` stands in `text`, overlaps counted.
size_t Occurrences(const std::string& text, const std::string& piece);
void WriteBytes(const std::string& path, std::string_view bytes);
bool PathExists(const std::string& path);
// Names of the entries of a directory, sorted.
std::vector<std::string> ListDir(const std::string& path);
// Every plain file below `root`: its path below it ('/' between names) and bytes.
using Files = std::map<std::string, std::string>;
Files Snapshot(const std::string& root);

// A console that records what was written and plays back scripted keys.
// Colour changes show in `output` as "<N>", a cleared screen as "<clear>",
// an ended line as "\n".
class FakeConsole : public Console {
 public:
  explicit FakeConsole(std::string keys = "") : keys_(std::move(keys)) {}
  void Write(std::string_view bytes) override { output += bytes; }
  void SetForeground(int colour) override { output += "<" + std::to_string(colour) + ">"; }
  void EndLine() override { output += "\n"; }
  void ClearScreen() override { output += "<clear>"; }
  int ReadKey() override {
    if (next_ >= keys_.size()) return kEndOfInput;
    return static_cast<unsigned char>(keys_[next_++]);
  }
  bool IsTerminal() const override { return false; }
  void AddKeys(std::string_view keys) { keys_ += keys; }
  bool AllKeysRead() const { return next_ >= keys_.size(); }

  std::string output;

 private:
  std::string keys_;
  size_t next_ = 0;
};

// A FakeConsole that says it is a terminal, unless told otherwise.
class TerminalConsole : public FakeConsole {
 public:
  bool IsTerminal() const override { return terminal; }
  bool terminal = true;
};

// The host's own Platform (POSIX or Windows) with a given program path and
// console, for running operations in-process. Use this rather than naming
// PosixPlatform, so the test also runs on Windows.
std::unique_ptr<Platform> MakeTestPlatform(const std::string& program_path, Console& console);

// What only the host can do to a file, for the tests that hold both hosts
// to one contract.
// Gives the file a mode that a new file does not get by itself (POSIX:
// 0604; Windows: the hidden attribute); whether it still has that mode.
void SetOwnMode(const std::string& path);
bool HasOwnMode(const std::string& path);
// Makes the file read-only for whoever runs the test (its owner's write
// bit; the read-only attribute), or writable again.
void SetReadOnly(const std::string& path, bool read_only);
// Whether another holder could take the lock on the lock file at once,
// exclusive or shared; a lock it takes is let go again.
bool CouldLock(const std::string& path, bool exclusive);

// Another name of the existing file or directory `path`, not just another
// case of it: a symbolic link to it made beside it (POSIX; so `path` lies
// inside a TempDir, which takes the link along), or its short name
// (Windows; a final separator stays). Empty when the host has none.
std::string AnotherNameOf(const std::string& path);

// Path of the built program.
std::string BuiltBinary();

// Copies the built program into `dir` under its host name and returns the
// copy's full path; the program keeps its data files beside itself.
std::string InstallBinary(const std::string& dir);

struct RunResult {
  int status = -1;
  std::string output;  // standard output and standard error together
  std::string errors;  // standard error, when kept apart
};

// Runs `program` with `args` in `cwd` (the program's directory when
// empty), `input` on standard input.
RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const std::string& input = "", const std::string& cwd = "");
// The same with standard error kept apart: `output` is standard output alone.
RunResult RunKeepingErrorsApart(const std::string& program, const std::vector<std::string>& args);
// Both, on this host.
RunResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                     const std::string& input, const std::string& cwd, bool errors_apart);

}  // namespace ventar::testing
