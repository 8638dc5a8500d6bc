// The seam between Ventar and the host system. Everything above src/platform
// talks to the host only through these interfaces, so tests can swap in fakes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/errors.h"

namespace ventar {

// How a host compares file names.
enum class NameCase {
  kSignificant,  // names that differ in case may be two files
  kIgnored,      // names that differ only in case name one file
};

// The bare name of the temporary that a replacement of the file `bare_name`
// is written to first, beside it; and whether a bare name is one such.
std::string ReplacementTemporary(std::string_view bare_name);
bool IsReplacementTemporary(std::string_view bare_name);

// DOS directory-entry attributes.
enum Attribute : uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolume = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};
// Every entry, whatever its attributes.
constexpr uint8_t kAttrAnyEntry = 0x3F;

// Which file a name reaches, whatever the name: every name of one file (a
// symbolic link, a short name, a directory reached another way) gives the
// same identity, and no two existing files share one.
struct FileId {
  uint64_t volume = 0;  // the device; on Windows the volume's serial number
  uint64_t index = 0;   // the inode; on Windows the file index

  bool operator==(const FileId& o) const { return volume == o.volume && index == o.index; }
  bool operator!=(const FileId& o) const { return !(*this == o); }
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
  // land whole or not at all, whatever stops the process, and are on the
  // disk when it returns true (a power cut before that may leave them as
  // zero bytes at the end, which a reader takes as an unfinished append);
  // returns false, having written nothing, when it cannot. Throws when the
  // write fails, leaving the file as it was.
  virtual bool AppendAllOrNothing(uint64_t end, std::string_view bytes) {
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

// What a replacement of a file takes care of besides readers, who always
// see the old content or the new, on three axes of their own. Whatever they
// say, the new content reaches the disk before its name takes the old one's
// place: a power cut never leaves a promised file empty or zero-filled.
//
// How long the new content lasts once the replacement has returned.
enum class Durability {
  // A power cut may bring the old content back (a bulletin, which every
  // pass makes anew): the directory is not synced.
  kOldOrNew,
  // The new name survives a power cut too (ventar.dat, ventar.cfg, the
  // game's batch files): the directory is synced after the rename.
  kNewKept,
};
// Who keeps two rewrites of one file from meeting in its temporary.
enum class Turns {
  kTakenHere,        // the replacement takes the directory's turn
  kCallerHoldsLock,  // the caller holds a lock that every writer of it takes
};
// Whether the new file may change places with the old one in one step,
// where the host can, instead of being renamed over it.
enum class Exchange { kNo, kAllowed };

struct ReplaceCare {
  Durability durability = Durability::kNewKept;
  Turns turns = Turns::kTakenHere;
  Exchange exchange = Exchange::kNo;
};

// A file the sysop would miss: its new content survives a power cut.
inline constexpr ReplaceCare kNewContentKept{};

// A replacement under way, as the host offers its steps: a fresh temporary
// beside the file, written, synced, closed, then put in the file's place.
// Platform::ReplaceFile runs them in order; a fake may watch each one.
class Replacement : public FileWriter {
 public:
  // The host paths of the temporary and of the file it replaces.
  virtual const std::string& TemporaryPath() const = 0;
  virtual const std::string& TargetPath() const = 0;
  // Whether there is an old file that this one replaces.
  virtual bool Replacing() const = 0;
  // Waits for the turn of rewrites of this file by other processes.
  virtual void TakeTurn() = 0;
  // Makes the temporary: a leftover of a crash is removed, never written through.
  virtual void Create() = 0;
  // Starts the temporary's data on its way to the disk without waiting,
  // where the host can, so that a later Sync finds it written.
  virtual void StartSync() {}
  // The temporary's data on the disk.
  virtual void Sync() = 0;
  virtual void Close() = 0;
  // The temporary takes the file's name; the old file goes.
  virtual void RenameOver() = 0;
  // The same by changing places with the old file, which then goes; false,
  // having done nothing, where the host cannot.
  virtual bool ExchangeOver() { return false; }
  // The directory's names on the disk.
  virtual void SyncDirectory() = 0;
  // Closes and removes the temporary, after a failure; never throws.
  virtual void Discard() noexcept = 0;
};

class Platform;

// Replacements whose syncs overlap instead of queueing: each file is written
// to its temporary in turn and its data started on its way to the disk;
// Finish then waits for all of them and puts each in its place. Readers see
// each old file or its new one, as with ReplaceFile. For callers that hold
// the lock every writer takes (Turns::kCallerHoldsLock).
class ReplacementGroup {
 public:
  ReplacementGroup(Platform& platform, ReplaceCare care) : platform_(platform), care_(care) {}
  // Temporaries not put in place are removed.
  ~ReplacementGroup();
  ReplacementGroup(const ReplacementGroup&) = delete;
  ReplacementGroup& operator=(const ReplacementGroup&) = delete;
  // Writes the new content of `name`; a failure here leaves the old file
  // and no temporary, and is thrown. The empty name is the standard output.
  void Add(const std::string& name, const std::function<void(FileWriter&)>& make);
  // Puts every file added in its place, data first; for each, in the order
  // added, the failure that kept it from its place, if any.
  std::vector<std::optional<RuntimeError>> Finish();

 private:
  Platform& platform_;
  ReplaceCare care_;
  std::vector<std::unique_ptr<Replacement>> files_;  // null: the standard output
};

// A moment of the host's local clock, as a civil date and time to the
// second, without a time zone.
struct LocalTime {
  int year = 0;
  int month = 0;   // 1..12
  int day = 0;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..60, a leap second being 60

  bool operator==(const LocalTime& o) const {
    return year == o.year && month == o.month && day == o.day && hour == o.hour &&
           minute == o.minute && second == o.second;
  }
  bool operator!=(const LocalTime& o) const { return !(*this == o); }
};

// Held while alive; the host drops it if the process dies.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

constexpr int kEndOfInput = -1;
// Keys as the PC's keyboard gives them.
constexpr int kKeyEnter = 13;
constexpr int kKeyBackspace = 8;
constexpr int kKeyClearLine = 21;  // Ctrl-U
constexpr int kKeyEscape = 27;
// Comes before the scan code of a key without a character.
constexpr int kKeyScanCodeLead = 0;

class Console {
 public:
  virtual ~Console() = default;
  // Bytes in code page 437; 8 moves the cursor one column left.
  virtual void Write(std::string_view bytes) = 0;
  // Foreground colour 0..15 of the PC palette; the background is kept.
  virtual void SetForeground(int colour) = 0;
  virtual void EndLine() = 0;
  // `bytes`, then the end of the line.
  void WriteLine(std::string_view bytes) {
    Write(bytes);
    EndLine();
  }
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

  // The entry exists and is neither a directory nor a volume label.
  virtual bool IsPlainFile(const std::string& name) = 0;
  // The entry exists and is a directory.
  virtual bool IsDirectory(const std::string& name) = 0;
  // The identity of the existing file or directory `name` names, through
  // symbolic links; nothing when there is none (or it cannot be looked at).
  virtual std::optional<FileId> FileIdentity(const std::string& name) = 0;
  // The user who owns the existing file or directory `name`, through
  // symbolic links, where the host has owners of files as POSIX does;
  // nothing where it has none here (Windows) or the name cannot be looked at.
  virtual std::optional<uint32_t> FileUserId(const std::string& name) {
    (void)name;
    return std::nullopt;
  }
  // Whether the program runs with the superuser's rights (root on POSIX).
  virtual bool RunsAsSuperuser() { return false; }
  // The name made absolute against the current directory (on Windows, of
  // its drive), with "." and ".." taken out and the host's separators; a
  // final separator stays. The empty name stays empty.
  virtual std::string AbsolutePath(const std::string& name) = 0;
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
  // Replaces (or creates) the file `name` with what `make` hands to the
  // writer, piece by piece, so that it need not be held whole. Readers see
  // the old content or the new, never a torn one; a failure leaves the old
  // file and no temporary. An existing file keeps its name on disk, its
  // mode and, where the host allows, its owner. The empty name is the
  // standard output. Runs the host's steps (PrepareReplacement) in order.
  virtual void ReplaceFile(const std::string& name, ReplaceCare care,
                           const std::function<void(FileWriter&)>& make);
  // The same with the content ready.
  void ReplaceFile(const std::string& name, ReplaceCare care, std::string_view bytes);
  // The steps of a replacement of `name` (not empty), its target found and
  // checked: an existing file that may not be written, or a directory, is
  // refused here. Nothing is made yet.
  virtual std::unique_ptr<Replacement> PrepareReplacement(const std::string& name) = 0;
  // What `make` hands to the writer, to the standard output; what the
  // console holds goes out first.
  virtual void WriteStandardOutput(const std::function<void(FileWriter&)>& make) = 0;
  // Whether a file of this name can be written: an existing file is opened
  // for writing without being truncated, a missing one is created empty.
  // 0 when it can, otherwise the DOS code of why not.
  virtual int ProbeWrite(const std::string& name) = 0;
  // Whether a new file can be made in directory `dir`: 0 when it can,
  // otherwise the DOS code of why not. Nothing is left behind.
  virtual int ProbeDirectoryWrite(const std::string& dir) = 0;
  // Opens an existing file for reading and writing in place.
  virtual std::unique_ptr<RecordFile> OpenRecordFile(const std::string& name) = 0;
  // Adds `bytes` at the end of a file in one write, creating the file when
  // it is missing, and returns the file's size afterwards. When the file
  // holds something that does not end in `separator`, the separator goes
  // first in the same write, so that a cut last line never joins what
  // follows. On a failure nothing stays of the write: a part that landed
  // is cut back, a file this call created is removed.
  virtual uint64_t AppendToFile(const std::string& name, std::string_view bytes,
                                std::string_view separator = "") = 0;
  // An exclusive lock on a lock file of this name, created when missing.
  // Blocks until it is had.
  virtual std::unique_ptr<FileLock> LockExclusive(const std::string& name) = 0;
  // A shared lock on that lock file, for a reader: it waits while the
  // exclusive one is held and holds that off meanwhile. Nothing, and no
  // file made, when the lock file is missing.
  virtual std::unique_ptr<FileLock> LockShared(const std::string& name) = 0;

  // The local date and time now.
  virtual LocalTime LocalNow() = 0;

  virtual Console& console() = 0;
  // One line on the standard error, which stays apart from the console;
  // what the console holds goes out first. Failures are not reported:
  // nowhere is left to report them, and the exit status still tells.
  void WriteErrorLine(std::string_view line);
  // The line itself, with the host's line end.
  virtual void WriteStandardErrorLine(std::string_view line) = 0;

  // The separator this host puts between directories ('/' or '\\'); both
  // are accepted in every name.
  virtual char PathSeparator() const = 0;
  // Whether two paths that differ only in case name the same file here.
  virtual NameCase FileNameCase() const = 0;
  // How a batch file changes into a directory on this host ("cd ", or
  // "cd /d " where a drive may change too).
  virtual std::string ChangeDirectoryCommand() const = 0;
  // Whether a batch file's command finds a program in the current directory
  // by its bare name (cmd.exe does; a POSIX shell does not).
  virtual bool FindsProgramsInCurrentDirectory() const = 0;
  // How this host's own text files end a line ("\n", or "\r\n" on Windows).
  virtual std::string_view TextLineEnd() const = 0;
  // Whether a path copied from this host's shell may come in single quotes
  // and begin with "~/" for the home directory (a POSIX shell; not cmd.exe).
  virtual bool PastesShellQuoting() const = 0;
  // The home directory of the user running the program, as the shell's "~"
  // is; empty when it is not known.
  virtual std::string HomeDirectory() = 0;
  // Whether the game's DOS batch files may run inside a DOS emulator here
  // and reach this program only through it (dosemu2 on Linux); on Windows
  // cmd.exe runs them itself.
  virtual bool GameMayRunInDosEmulator() const = 0;
};

}  // namespace ventar
