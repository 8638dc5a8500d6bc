#include "platform/platform.h"

#include "platform/dos_names.h"

namespace ventar {
std::unique_ptr<FileContent> Platform::ReadFileContent(const std::string& name) {
  return std::make_unique<StringContent>(ReadFile(name));
}

std::string RecordFile::ReadAll() {
  std::string bytes(Size(), '\0');
  bytes.resize(ReadAt(0, &bytes[0], bytes.size()));
  return bytes;
}

namespace {
constexpr std::string_view kTemporarySuffix = ".ventar-new";
}  // namespace

std::string ReplacementTemporary(std::string_view bare_name) {
  return "." + std::string(bare_name) + std::string(kTemporarySuffix);
}

// Without regard to case, as names are matched.
bool IsReplacementTemporary(std::string_view bare_name) {
  if (bare_name.size() <= 1 + kTemporarySuffix.size() || bare_name[0] != '.') return false;
  std::string_view tail = bare_name.substr(bare_name.size() - kTemporarySuffix.size());
  return SameIgnoringCase(tail, kTemporarySuffix);
}

std::string_view RecordFile::ViewAll() {
  held_ = ReadAll();
  return held_;
}

// How a file is replaced, on every host, and what each step protects
// against. Readers and a killed process are covered by the rename alone; a
// power cut is the hard case, since the disk keeps only what reached it, in
// an order the file system chooses.
//
// 1. The turn. Two processes rewriting one file (a node started twice) take
//    turns, so none removes or renames in the other's temporary: a lock on
//    the directory on POSIX, a named mutex on Windows. A caller that holds a
//    lock every writer takes (the recorder's) spares it.
// 2. A fresh temporary beside the file, on the same volume, so that the
//    rename cannot turn into a copy. A leftover of a crash is removed first,
//    never written through. It gets the old file's mode and, where the host
//    allows, its owner and group; as root a new file takes its directory's.
// 3. Write, then sync the temporary's data (fdatasync; FlushFileBuffers).
//    Without it: on ext4 a rename over an existing file makes the kernel
//    write the new data out first (auto_da_alloc), but an exchange, a new
//    name, or a mount with noauto_da_alloc gets no such care, and after a
//    cut the name can hold an empty or zero-filled file; XFS, btrfs and
//    other POSIX file systems promise nothing without the sync. NTFS
//    journals its names, not file data: a file moved into place unflushed
//    can come back holding zeros.
// 4. Close, and report what the close reports (a network file system may
//    tell a failed write only there).
// 5. Rename over the old file (MoveFileEx with MOVEFILE_WRITE_THROUGH on
//    Windows), or where allowed exchange the two names (renameat2) and
//    remove the old content. Readers see the old file or the new, never a
//    mix; a cut before the name is on disk leaves the old file, whole.
// 6. Where the new name must survive a cut, sync the directory: on ext4
//    the rename is in the journal only at the next commit (up to 5 s), on
//    other POSIX file systems whenever they please. NTFS has no directory
//    sync to call; MOVEFILE_WRITE_THROUGH waits for the move itself.
// A failure at any step removes the temporary and leaves the old file.
void Platform::ReplaceFile(const std::string& name, ReplaceCare care,
                           const std::function<void(FileWriter&)>& make) {
  if (name.empty()) return WriteStandardOutput(make);
  std::unique_ptr<Replacement> file = PrepareReplacement(name);
  if (care.turns == Turns::kTakenHere) file->TakeTurn();
  file->Create();
  try {
    make(*file);
    file->Sync();
    file->Close();
    if (!(care.exchange == Exchange::kAllowed && file->Replacing() && file->ExchangeOver())) {
      file->RenameOver();
    }
  } catch (...) {
    file->Discard();
    throw;
  }
  if (care.durability == Durability::kNewKept) file->SyncDirectory();
}

void ReplacementGroup::Add(const std::string& name,
                           const std::function<void(FileWriter&)>& make) {
  if (name.empty()) {
    platform_.WriteStandardOutput(make);
    files_.push_back(nullptr);
    return;
  }
  std::unique_ptr<Replacement> file = platform_.PrepareReplacement(name);
  file->Create();
  try {
    make(*file);
    file->StartSync();
  } catch (...) {
    file->Discard();
    throw;
  }
  files_.push_back(std::move(file));
}

std::vector<std::optional<RuntimeError>> ReplacementGroup::Finish() {
  std::vector<std::optional<RuntimeError>> failures(files_.size());
  for (size_t i = 0; i < files_.size(); ++i) {
    Replacement* file = files_[i].get();
    if (file == nullptr) continue;
    try {
      file->Sync();
      file->Close();
      if (!(care_.exchange == Exchange::kAllowed && file->Replacing() && file->ExchangeOver())) {
        file->RenameOver();
      }
      if (care_.durability == Durability::kNewKept) file->SyncDirectory();
    } catch (const RuntimeError& e) {
      file->Discard();
      failures[i] = e;
    }
    files_[i].reset();
  }
  files_.clear();
  return failures;
}

ReplacementGroup::~ReplacementGroup() {
  for (auto& file : files_) {
    if (file) file->Discard();
  }
}

void Platform::ReplaceFile(const std::string& name, ReplaceCare care, std::string_view bytes) {
  ReplaceFile(name, care, [bytes](FileWriter& writer) { writer.Write(bytes); });
}

void Platform::WriteErrorLine(std::string_view line) {
  try {
    console().Flush();
  } catch (const RuntimeError&) {
    // A console that has gone does not keep the line from standard error.
  }
  WriteStandardErrorLine(line);
}

}  // namespace ventar
