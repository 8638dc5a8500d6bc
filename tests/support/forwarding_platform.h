// Platforms for tests that pass every call on to another one: the base
// that a fake overrides a few calls of, and one with a clock the test sets.
// Only tests wrap a platform; the program runs on its host's own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace ventar::testing {

// Wraps the platform it is given and answers each call below with that platform's answer. A
// derived class overrides the calls it wants to change and leaves the rest.
class ForwardingPlatform : public Platform {
 public:
  // Keeps a reference and does not own it, so `inner` must outlive this object. Wrappers can be
  // stacked, as a wrapper is itself a Platform.
  explicit ForwardingPlatform(Platform& inner) : inner_(inner) {}

  std::string ProgramPath() override { return inner_.ProgramPath(); }
  bool IsPlainFile(const std::string& name) override { return inner_.IsPlainFile(name); }
  bool IsDirectory(const std::string& name) override { return inner_.IsDirectory(name); }
  std::optional<FileId> FileIdentity(const std::string& name) override {
    return inner_.FileIdentity(name);
  }
  std::optional<uint32_t> FileUserId(const std::string& name) override {
    return inner_.FileUserId(name);
  }
  bool RunsAsSuperuser() override { return inner_.RunsAsSuperuser(); }
  std::string AbsolutePath(const std::string& name) override { return inner_.AbsolutePath(name); }
  std::vector<DirEntry> FindFiles(const std::string& dir, const std::string& pattern,
                                  uint8_t attribute_mask) override {
    return inner_.FindFiles(dir, pattern, attribute_mask);
  }
  std::string ReadFile(const std::string& name) override { return inner_.ReadFile(name); }
  std::unique_ptr<FileContent> ReadFileContent(const std::string& name) override {
    return inner_.ReadFileContent(name);
  }
  using Platform::ReplaceFile;
  // The whole replacement runs in the inner platform. What that platform calls on itself meanwhile
  // goes to its own methods, not to overrides in a class derived from this one. A derived class
  // that must see the single steps has to override this too, as PowerCutPlatform does by going
  // through Platform::ReplaceFile. The using-declaration above keeps other overloads visible,
  // which this override would hide.
  void ReplaceFile(const std::string& name, ReplaceCare care,
                   const std::function<void(FileWriter&)>& make) override {
    inner_.ReplaceFile(name, care, make);
  }
  std::unique_ptr<Replacement> PrepareReplacement(const std::string& name) override {
    return inner_.PrepareReplacement(name);
  }
  void WriteStandardOutput(const std::function<void(FileWriter&)>& make) override {
    inner_.WriteStandardOutput(make);
  }
  int ProbeWrite(const std::string& name) override { return inner_.ProbeWrite(name); }
  int ProbeDirectoryWrite(const std::string& dir) override {
    return inner_.ProbeDirectoryWrite(dir);
  }
  std::unique_ptr<RecordFile> OpenRecordFile(const std::string& name) override {
    return inner_.OpenRecordFile(name);
  }
  // A default argument is taken from the static type of the call, so it is repeated here for calls
  // made through this class; overrides should keep the same one.
  uint64_t AppendToFile(const std::string& name, std::string_view bytes,
                        std::string_view separator = "") override {
    return inner_.AppendToFile(name, bytes, separator);
  }
  std::unique_ptr<FileLock> LockExclusive(const std::string& name) override {
    return inner_.LockExclusive(name);
  }
  std::unique_ptr<FileLock> LockShared(const std::string& name) override {
    return inner_.LockShared(name);
  }
  LocalTime LocalNow() override { return inner_.LocalNow(); }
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
  std::string_view TextLineEnd() const override { return inner_.TextLineEnd(); }
  bool PastesShellQuoting() const override { return inner_.PastesShellQuoting(); }
  std::string HomeDirectory() override { return inner_.HomeDirectory(); }
  bool GameMayRunInDosEmulator() const override { return inner_.GameMayRunInDosEmulator(); }

 protected:
  // The way for an override to reach the wrapped platform without calling itself again.
  Platform& inner() { return inner_; }

 private:
  Platform& inner_;
};

// The clock says `now`, whatever the machine's date.
class ClockedPlatform : public ForwardingPlatform {
 public:
  // Keeps its own copy of `start`, so later changes to the caller's value do not reach the clock.
  ClockedPlatform(Platform& inner, const LocalTime& start) : ForwardingPlatform(inner), now(start) {}
  LocalTime LocalNow() override { return now; }
  // Public, so a test can set it between calls; it does not advance by itself.
  LocalTime now;
};

}  // namespace ventar::testing
