// The seam between Ventar and the host system. Everything above src/platform
// talks to the host only through these interfaces, so tests can swap in fakes.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ventar {

// DOS-style run-time error codes; the code is also the exit status.
enum ErrorCode : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kDiskReadError = 100,
  kDiskWriteError = 101,
  kFileNotOpen = 103,
};

// Short text for a code, e.g. "file not found".
std::string ErrorCodeText(int code);

// A failed operation that ends the program: "Runtime error N: ...".
class RuntimeError : public std::exception {
 public:
  RuntimeError(int code, std::string operation, std::string file, std::string detail = "");
  int code() const { return code_; }
  const std::string& operation() const { return operation_; }
  const std::string& file() const { return file_; }
  // The one line shown to the sysop.
  const std::string& Report() const { return report_; }
  const char* what() const noexcept override { return report_.c_str(); }

 private:
  int code_;
  std::string operation_;
  std::string file_;
  std::string report_;
};

// A planned end of the program with an exit status; deep code throws it
// instead of calling exit() so that tests can run operations in-process.
struct ProgramEnd {
  int status = 0;
  std::string message;  // shown on its own line when not empty
};

// DOS directory-entry attributes.
enum Attribute : uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolume = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

struct DirEntry {
  std::string name;  // bare name as it is on disk
  uint8_t attributes = 0;
};

// An existing file opened for reading and writing in place.
class RecordFile {
 public:
  virtual ~RecordFile() = default;
  virtual uint64_t Size() = 0;
  // Reads up to `size` bytes at `offset`; fewer only at the end of the file.
  virtual size_t ReadAt(uint64_t offset, char* buffer, size_t size) = 0;
  std::string ReadAll();
  // The whole content as it is now, valid until the file is destroyed
  // (Close leaves it valid): a host may map the file instead of reading it.
  virtual std::string_view ViewAll();
  virtual void WriteAt(uint64_t offset, std::string_view bytes) = 0;
  // Adds `bytes` at `end`, the file's size, when the host can promise they
  // land whole or not at all, whatever stops the process; returns false,
  // having written nothing, when it cannot. Throws when the write fails,
  // leaving the file as it was.
  virtual bool AppendWhole(uint64_t end, std::string_view bytes) {
    (void)end;
    (void)bytes;
    return false;
  }
  virtual void Close() = 0;

 private:
  std::string held_;  // what ViewAll read
};

// The whole content of a file, held as long as this lives.
class FileContent {
 public:
  virtual ~FileContent() = default;
  virtual std::string_view bytes() const = 0;
};

class StringContent : public FileContent {
 public:
  explicit StringContent(std::string bytes) : bytes_(std::move(bytes)) {}
  std::string_view bytes() const override { return bytes_; }

 private:
  std::string bytes_;
};

// Takes the content of a file being written, piece by piece.
class FileWriter {
 public:
  virtual ~FileWriter() = default;
  virtual void Write(std::string_view bytes) = 0;
};

// Held while alive; the host drops it if the process dies.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

constexpr int kEndOfInput = -1;

class Console {
 public:
  virtual ~Console() = default;
  // Bytes in code page 437; 8 moves the cursor one column left.
  virtual void Write(std::string_view bytes) = 0;
  // Foreground colour 0..15 of the PC palette; the background is kept.
  virtual void SetForeground(int colour) = 0;
  virtual void EndLine() = 0;
  virtual void ClearScreen() = 0;
  // One key without echo, 0..255; a key without a character comes as 0 and
  // then its scan code. kEndOfInput when the keyboard input has ended.
  virtual int ReadKey() = 0;
  virtual bool IsTerminal() const = 0;
  // Push out buffered output.
  virtual void Flush() {}
  // Give the terminal back as it was found; safe to call more than once.
  virtual void Restore() {}
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Full path of the running program.
  virtual std::string ProgramPath() = 0;
  // The words of the command tail; Arguments()[0] is the first argument.
  virtual const std::vector<std::string>& Arguments() = 0;

  // The entry exists and is neither a directory nor a volume label.
  virtual bool IsPlainFile(const std::string& name) = 0;
  // Entries of directory `dir` whose names match `pattern` (DOS wildcards,
  // without regard to case) and whose attributes fit `attribute_mask`, in
  // the order the host lists them.
  virtual std::vector<DirEntry> FindFiles(const std::string& dir, const std::string& pattern,
                                          uint8_t attribute_mask) = 0;

  // The whole content of an existing file.
  virtual std::string ReadFile(const std::string& name) = 0;
  // ReadFile for a file that may be long: a host may map it instead of
  // copying it.
  virtual std::unique_ptr<FileContent> ReadFileContent(const std::string& name);
  // Replaces (or creates) a file atomically: readers see the old content or
  // the new, never a torn one. The empty name is the standard output.
  // `durable` asks for the data to reach the disk before the rename.
  virtual void ReplaceFile(const std::string& name, std::string_view bytes,
                           bool durable = false) = 0;
  // Replaces a file that every pass makes anew from the program's own data
  // (a bulletin), atomically for readers like ReplaceFile; `make` hands the
  // content to the writer piece by piece, so it need not be held whole.
  // The data need not reach the disk before the rename: a crash may leave
  // the file empty, and the next pass writes it again. `locked` says the
  // caller holds a lock that every writer of this file takes (the
  // recorder's lock), so no other rewrite of it can run meanwhile.
  virtual void ReplaceOutputFile(const std::string& name,
                                 const std::function<void(FileWriter&)>& make,
                                 bool locked = false);
  // ReplaceFile with the content handed over piece by piece, as above.
  virtual void ReplaceFileInPieces(const std::string& name,
                                   const std::function<void(FileWriter&)>& make, bool durable);
  // Whether a file of this name can be written: an existing file is opened
  // for writing without being truncated, a missing one is created empty.
  virtual bool ProbeWritable(const std::string& name) = 0;
  // Opens an existing file for reading and writing in place.
  virtual std::unique_ptr<RecordFile> OpenRecordFile(const std::string& name) = 0;
  // An exclusive lock on a lock file of this name, created when missing.
  // Blocks until it is had.
  virtual std::unique_ptr<FileLock> LockExclusive(const std::string& name) = 0;

  virtual Console& console() = 0;

  // The separator this host puts between directories ('/' or '\\'); both
  // are accepted in every name.
  virtual char PathSeparator() const = 0;
  // How a batch file changes into a directory on this host ("cd ", or
  // "cd /d " where a drive may change too).
  virtual std::string ChangeDirectoryCommand() const = 0;
};

}  // namespace ventar
