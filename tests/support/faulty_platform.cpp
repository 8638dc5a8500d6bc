/*
 * Puts a layer that injects faults between the program and the host's platform. An operation that
 * counts as a step is entered in the platform's list before the host's own action runs, and Step
 * throws there when its turn has come. Bytes meant for the disk are also charged to a budget, and
 * DiskFull throws when it runs short. Record files and replacements are handed out in wrappers
 * that refer back to the platform, so they share one step count, one budget and one fault tally
 * with it, and must not outlive it.
 */
#include "support/faulty_platform.h"

#include <algorithm>

namespace ventar::testing {
namespace {

// Keeps its own idea of the file's size, so that a write in place is charged only for the bytes
// that lengthen the file.
class FaultyRecordFile : public RecordFile {
 public:
  FaultyRecordFile(FaultyPlatform& platform, std::unique_ptr<RecordFile> inner, std::string name)
      : platform_(platform), inner_(std::move(inner)), name_(std::move(name)) {}

  // Not a step. Until this has been called the size counts as unknown, and WriteAt charges the
  // budget for its whole length.
  uint64_t Size() override {
    size_ = inner_->Size();
    size_known_ = true;
    return size_;
  }

  size_t ReadAt(uint64_t offset, char* buffer, size_t size) override {
    platform_.Step("reading", name_, kDiskReadError);
    return inner_->ReadAt(offset, buffer, size);
  }

  void WriteAt(uint64_t offset, std::string_view bytes) override {
    platform_.Step("writing", name_, kDiskWriteError);
    // Overwriting bytes the file already has takes no new space.
    uint64_t end = offset + bytes.size();
    // With a known size of 100, 20 bytes at offset 90 end at 110: old_end is 100 and growth 10. A
    // write that ends within the old size has growth 0 and passes even on a full disk.
    uint64_t old_end = size_known_ ? std::max<uint64_t>(size_, offset) : offset;
    uint64_t growth = end > old_end ? end - old_end : 0;
    uint64_t fits = platform_.Spend(growth);
    if (fits < growth) {
      // The overwritten part lands whole, then the growth that fits. In the example above, with 4
      // bytes left in the budget, 10 + 4 = 14 bytes land and the size becomes 104.
      uint64_t landed = (old_end - offset) + fits;
      if (landed > 0) inner_->WriteAt(offset, bytes.substr(0, landed));
      size_ = std::max<uint64_t>(size_, offset + landed);
      platform_.DiskFull(name_);
    }
    inner_->WriteAt(offset, bytes);
    size_ = std::max<uint64_t>(size_, end);
  }

  // Keeps the host's promise: on a full disk nothing of the bytes lands.
  bool AppendAllOrNothing(uint64_t end, std::string_view bytes) override {
    platform_.Step("writing", name_, kDiskWriteError);
    // Room is asked for before the host is called, and the budget is charged only once the host
    // has taken the bytes, so a refused append costs nothing.
    if (!platform_.HasRoom(bytes.size())) platform_.DiskFull(name_);
    if (!inner_->AppendAllOrNothing(end, bytes)) return false;
    platform_.Spend(bytes.size());
    size_ = std::max<uint64_t>(size_, end + bytes.size());
    return true;
  }

  void Close() override {
    platform_.Step("closing", name_, kDiskWriteError);
    inner_->Close();
  }

 private:
  FaultyPlatform& platform_;
  std::unique_ptr<RecordFile> inner_;
  std::string name_;
  uint64_t size_ = 0;
  bool size_known_ = false;
};

// The pieces of a replacement on their way to the host's writer: each is a
// step, and on the disk it takes its bytes from the budget.
class FaultyWriter : public FileWriter {
 public:
  FaultyWriter(FaultyPlatform& platform, FileWriter& inner, std::string name, bool on_disk)
      : platform_(platform), inner_(inner), name_(std::move(name)), on_disk_(on_disk) {}

  void Write(std::string_view bytes) override {
    platform_.Step("writing", name_, kDiskWriteError);
    // Standard output still counts a step for each piece, but takes nothing from the budget.
    if (on_disk_) {
      const uint64_t fits = platform_.Spend(bytes.size());
      if (fits < bytes.size()) {
        inner_.Write(bytes.substr(0, fits));  // what fits lands in the temporary
        platform_.DiskFull(name_);
      }
    }
    inner_.Write(bytes);
  }

 private:
  FaultyPlatform& platform_;
  FileWriter& inner_;
  std::string name_;
  bool on_disk_;
};

// The steps of a replacement run one by one (a group of them): each is a
// step as in the host's own, in the same words.
class FaultyReplacement : public Replacement {
 public:
  // writer_ is built from *inner_ and name_, so it must stay declared after both: members are
  // initialized in the order of their declaration.
  FaultyReplacement(FaultyPlatform& platform, std::unique_ptr<Replacement> inner, std::string name)
      : platform_(platform), inner_(std::move(inner)), name_(std::move(name)),
        writer_(platform, *inner_, name_, /*on_disk=*/true) {}
  const std::string& TemporaryPath() const override { return inner_->TemporaryPath(); }
  const std::string& TargetPath() const override { return inner_->TargetPath(); }
  bool Replacing() const override { return inner_->Replacing(); }
  void TakeTurn() override { inner_->TakeTurn(); }
  void Create() override {
    platform_.Step("creating", name_, kDiskWriteError);
    inner_->Create();
  }
  void Write(std::string_view bytes) override { writer_.Write(bytes); }
  void StartSync() override { inner_->StartSync(); }
  void Sync() override {
    platform_.Step("flushing", name_, kDiskWriteError);
    inner_->Sync();
  }
  void Close() override {
    platform_.Step("closing", name_, kDiskWriteError);
    inner_->Close();
  }
  // One step, whether the host exchanges or renames.
  void RenameOver() override {
    // After ExchangeOver the "replacing" step is already counted. A caller that falls back to a
    // rename when the exchange returns false therefore adds no second one.
    if (!replacing_) platform_.Step("replacing", name_, kDiskWriteError);
    inner_->RenameOver();
  }
  bool ExchangeOver() override {
    replacing_ = true;
    platform_.Step("replacing", name_, kDiskWriteError);
    return inner_->ExchangeOver();
  }
  void SyncDirectory() override { inner_->SyncDirectory(); }
  // Must not become a step: Step can throw, and an exception leaving a noexcept function ends the
  // process.
  void Discard() noexcept override { inner_->Discard(); }

 private:
  FaultyPlatform& platform_;
  std::unique_ptr<Replacement> inner_;
  std::string name_;
  FaultyWriter writer_;
  bool replacing_ = false;
};

}  // namespace

std::unique_ptr<Replacement> FaultyPlatform::PrepareReplacement(const std::string& name) {
  return std::make_unique<FaultyReplacement>(*this, inner().PrepareReplacement(name), name);
}

// The step is listed before the test, so the one that fails is in steps() too. After FailAt(3)
// steps 1 and 2 pass, step 3 throws and step 4 passes again; with `sticky` step 4 and all later
// ones throw as well.
void FaultyPlatform::Step(const char* step, const std::string& name, int code) {
  steps_.push_back(std::string(step) + " " + name);
  int n = static_cast<int>(steps_.size());
  if (fail_at_ == 0 || n < fail_at_ || (n > fail_at_ && !sticky_)) return;
  ++faults_;
  if (first_code_ == 0) first_code_ = code;
  throw RuntimeError(code, step, name, "injected fault");
}

uint64_t FaultyPlatform::Spend(uint64_t wanted) {
  uint64_t fits = wanted;
  // With a budget of 10 and 8 bytes written, a wish for 5 gets 2. The comparison keeps the
  // unsigned subtraction from wrapping when the budget was set below what is already written.
  // Without a budget everything fits, and is still counted.
  if (budget_set_) fits = std::min(wanted, budget_ > bytes_written_ ? budget_ - bytes_written_ : 0);
  bytes_written_ += fits;
  return fits;
}

bool FaultyPlatform::HasRoom(uint64_t wanted) const {
  return !budget_set_ || bytes_written_ + wanted <= budget_;
}

// Adds no step of its own: its callers have counted the write already. They rely on it to throw,
// as the code after the call assumes there was room.
void FaultyPlatform::DiskFull(const std::string& name) {
  ++faults_;
  if (first_code_ == 0) first_code_ = kDiskWriteError;
  throw RuntimeError(kDiskWriteError, "writing", name, "disk full");
}

std::string FaultyPlatform::ReadFile(const std::string& name) {
  // One read counts as two steps, and both come before the host is called.
  Step("opening", name, kDiskReadError);
  Step("reading", name, kDiskReadError);
  return inner().ReadFile(name);
}

std::unique_ptr<FileContent> FaultyPlatform::ReadFileContent(const std::string& name) {
  Step("opening", name, kDiskReadError);
  Step("reading", name, kDiskReadError);
  return inner().ReadFileContent(name);
}

void FaultyPlatform::ReplaceFile(const std::string& name, ReplaceCare care,
                                 const std::function<void(FileWriter&)>& make) {
  if (name.empty()) {  // the standard output: no space taken on the disk
    inner().ReplaceFile(name, care, [&](FileWriter& out) {
      FaultyWriter writer(*this, out, "standard output", /*on_disk=*/false);
      make(writer);
    });
    return;
  }
  // The steps of a replacement: whichever fails, the old file stays whole.
  Step("creating", name, kDiskWriteError);
  // The last three steps run inside the host's callback, after the caller's pieces. A throw there
  // leaves the callback before the host gets to finish the replacement. The number of "writing"
  // steps depends on how many pieces `make` writes.
  inner().ReplaceFile(name, care, [&](FileWriter& temporary) {
    FaultyWriter writer(*this, temporary, name, /*on_disk=*/true);
    make(writer);
    Step("flushing", name, kDiskWriteError);
    Step("closing", name, kDiskWriteError);
    Step("replacing", name, kDiskWriteError);
  });
}

void FaultyPlatform::WriteStandardOutput(const std::function<void(FileWriter&)>& make) {
  // No space taken on the disk.
  inner().WriteStandardOutput([&](FileWriter& out) {
    FaultyWriter writer(*this, out, "standard output", /*on_disk=*/false);
    make(writer);
  });
}

int FaultyPlatform::ProbeStep(const char* step, const std::string& name) {
  try {
    // Probes report by code and not by exception, so the injected error is caught here. It still
    // counts in faults() and first_code().
    Step(step, name, kAccessDenied);
  } catch (const RuntimeError& e) {
    return e.code();
  }
  return 0;
}

int FaultyPlatform::ProbeWrite(const std::string& name) {
  if (int code = ProbeStep("opening", name)) return code;
  return inner().ProbeWrite(name);
}

int FaultyPlatform::ProbeDirectoryWrite(const std::string& dir) {
  if (int code = ProbeStep("creating", dir)) return code;
  return inner().ProbeDirectoryWrite(dir);
}

std::unique_ptr<RecordFile> FaultyPlatform::OpenRecordFile(const std::string& name) {
  Step("opening", name, kDiskReadError);
  return std::make_unique<FaultyRecordFile>(*this, inner().OpenRecordFile(name), name);
}

uint64_t FaultyPlatform::AppendToFile(const std::string& name, std::string_view bytes,
                                      std::string_view separator) {
  Step("opening", name, kDiskWriteError);
  Step("writing", name, kDiskWriteError);
  if (!HasRoom(bytes.size())) DiskFull(name);
  const uint64_t size = inner().AppendToFile(name, bytes, separator);
  Spend(bytes.size());
  return size;
}

std::unique_ptr<FileLock> FaultyPlatform::LockExclusive(const std::string& name) {
  Step("locking", name, kDiskWriteError);
  return inner().LockExclusive(name);
}

std::unique_ptr<FileLock> FaultyPlatform::LockShared(const std::string& name) {
  Step("locking", name, kDiskReadError);
  return inner().LockShared(name);
}

}  // namespace ventar::testing
