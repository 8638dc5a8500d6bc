/*
 * Keeps a model of the disk beside the real one. Operations run for real through the inner
 * platform, while the maps here track files as inodes: names_ gives the inode a name has now,
 * synced_names_ the one it had at its directory's last sync. The wrappers call Step before a
 * counted change and report the change once the host has made it. At the cut a snapshot fixes the
 * current contents; Restore then joins names and contents under a model and rewrites the watched
 * directories.
 */
#include "support/power_cut_platform.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/test_support.h"

namespace ventar::testing {
namespace {

namespace fs = std::filesystem;

class CutReplacement : public Replacement {
 public:
  CutReplacement(PowerCutPlatform& disk, std::unique_ptr<Replacement> inner)
      : disk_(disk), inner_(std::move(inner)) {}
  const std::string& TemporaryPath() const override { return inner_->TemporaryPath(); }
  const std::string& TargetPath() const override { return inner_->TargetPath(); }
  bool Replacing() const override { return inner_->Replacing(); }
  void TakeTurn() override { inner_->TakeTurn(); }
  void Create() override {
    disk_.Step();
    inner_->Create();
    // Reported only after the host has made the file, so a cut at this step leaves no trace of it
    // in the model.
    disk_.Made(TemporaryPath());
  }
  void Write(std::string_view bytes) override {
    // Pieces are not steps of their own, so the cut never falls between two of them; after it,
    // none is written.
    if (disk_.cut()) throw PowerCut{};
    inner_->Write(bytes);
    written_.append(bytes.data(), bytes.size());
    disk_.Written(TemporaryPath(), written_);
  }
  void StartSync() override { inner_->StartSync(); }
  void Sync() override {
    disk_.Step();
    inner_->Sync();
    disk_.Synced(TemporaryPath(), written_);
  }
  void Close() override { inner_->Close(); }
  void RenameOver() override {
    disk_.Step();
    inner_->RenameOver();
    disk_.Renamed(TemporaryPath(), TargetPath());
  }
  bool ExchangeOver() override {
    disk_.Step();
    // When the host cannot exchange, nothing is recorded, and a RenameOver that follows counts as
    // another step.
    if (!inner_->ExchangeOver()) return false;
    disk_.Renamed(TemporaryPath(), TargetPath());
    return true;
  }
  void SyncDirectory() override {
    disk_.Step();
    inner_->SyncDirectory();
    disk_.DirectorySynced(TargetPath());
  }
  void Discard() noexcept override {
    // The temporary stays where the cut left it, and Restore decides whether its name survives.
    // Throwing is no choice in a noexcept function.
    if (disk_.cut()) return;  // nothing runs after the cut
    inner_->Discard();
    disk_.Removed(TemporaryPath());
  }

 private:
  PowerCutPlatform& disk_;
  std::unique_ptr<Replacement> inner_;
  std::string written_;  // Windows lets no one read the temporary while it is open
};

class CutRecordFile : public RecordFile {
 public:
  CutRecordFile(PowerCutPlatform& disk, std::unique_ptr<RecordFile> inner, std::string path)
      : disk_(disk), inner_(std::move(inner)), path_(std::move(path)) {}
  uint64_t Size() override { return inner_->Size(); }
  size_t ReadAt(uint64_t offset, char* buffer, size_t size) override {
    return inner_->ReadAt(offset, buffer, size);
  }
  std::string_view ViewAll() override { return inner_->ViewAll(); }
  void WriteAt(uint64_t offset, std::string_view bytes) override {
    disk_.Step();
    inner_->WriteAt(offset, bytes);
  }
  // The host writes and syncs in one call; the cut may fall between.
  bool AppendAllOrNothing(uint64_t end, std::string_view bytes) override {
    disk_.Step();
    if (!inner_->AppendAllOrNothing(end, bytes)) return false;
    // A cut at this second step finds the bytes in the file but not yet recorded as synced, so the
    // model decides what becomes of them.
    disk_.Step();
    disk_.Synced(path_);
    return true;
  }
  void Close() override { inner_->Close(); }

 private:
  PowerCutPlatform& disk_;
  std::unique_ptr<RecordFile> inner_;
  std::string path_;
};

}  // namespace

const std::vector<PowerCutPlatform::Model>& PowerCutPlatform::EveryModel() {
  // Built once, at the first call: two ways with names times three with data make six models.
  static const std::vector<Model> models = [] {
    std::vector<Model> all;
    for (Names names : {Names::kSynced, Names::kAll}) {
      for (Data data : {Data::kDropped, Data::kZeroed, Data::kKept}) all.push_back({names, data});
    }
    return all;
  }();
  return models;
}

std::string PowerCutPlatform::Describe(const Model& model) {
  // Indexed by the enumerators' values, so both lists must keep the order of Names and Data.
  static const char* const kNames[] = {"synced names", "all names"};
  static const char* const kData[] = {"unsynced data dropped", "unsynced data zeroed",
                                      "unsynced data kept"};
  return std::string(kNames[static_cast<int>(model.names)]) + ", " +
         kData[static_cast<int>(model.data)];
}

PowerCutPlatform::PowerCutPlatform(Platform& inner, const std::vector<std::string>& dirs)
    : ForwardingPlatform(inner) {
  for (const std::string& dir : dirs) {
    dirs_.push_back(Key(dir));
    // Only regular files directly in `dir` are taken in, not those of its subdirectories. Each
    // starts with its content synced and its name in both maps.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      const std::string path = entry.path().string();
      const int inode = next_inode_++;
      inodes_[inode].synced = ReadNow(path);
      synced_names_[Key(path)] = names_[Key(path)] = inode;
      paths_[Key(path)] = path;
    }
  }
}

// Makes one key of the spellings of a path: "/T/Prog/../A.TXT" becomes "/t/a.txt". The work is on
// the text alone, so a relative and an absolute path to the same file get different keys.
std::string PowerCutPlatform::Key(const std::string& path) const {
  std::string key = fs::path(path).lexically_normal().generic_string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  // Names match without regard to case on both hosts.
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '\\') c = '/';
  }
  return key;
}

std::string PowerCutPlatform::DirOf(const std::string& key) const {
  return key.substr(0, key.find_last_of('/'));
}

// A file that cannot be opened reads as empty.
std::string PowerCutPlatform::ReadNow(const std::string& path) const {
  std::ifstream in(fs::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void PowerCutPlatform::Step() {
  if (cut_) throw PowerCut{};
  // Steps count from 1, so a cut_at_ of 0 is never met. The snapshot comes before the throw, while
  // the files are as the last completed step left them.
  if (++steps_ == cut_at_) {
    TakeSnapshot();
    cut_ = true;
    throw PowerCut{};
  }
}

void PowerCutPlatform::TakeSnapshot() {
  for (const auto& [key, inode] : names_) {
    // The recorded bytes of an open temporary go before a read of the file, which may not be
    // possible while it is open.
    auto open = written_.find(key);
    inodes_[inode].now = open != written_.end() ? open->second : ReadNow(paths_[key]);
  }
}

void PowerCutPlatform::Written(const std::string& path, const std::string& bytes) {
  written_[Key(path)] = bytes;
}

void PowerCutPlatform::Synced(const std::string& path, const std::string& bytes) {
  auto found = names_.find(Key(path));
  if (found != names_.end()) inodes_[found->second].synced = bytes;
}

void PowerCutPlatform::Made(const std::string& path) {
  const std::string key = Key(path);
  const int inode = next_inode_++;
  inodes_[inode];  // empty on the disk
  names_[key] = inode;
  paths_[key] = path;
}

void PowerCutPlatform::Synced(const std::string& path) {
  auto found = names_.find(Key(path));
  if (found != names_.end()) inodes_[found->second].synced = ReadNow(path);
}

void PowerCutPlatform::Renamed(const std::string& from, const std::string& to) {
  const std::string from_key = Key(from);
  const std::string to_key = Key(to);
  // From here on a snapshot reads the content from the file under its new name.
  written_.erase(from_key);  // closed now
  auto moved = names_.find(from_key);
  if (moved == names_.end()) return;
  const int inode = moved->second;
  names_.erase(moved);
  // The replaced inode loses its current name but stays in inodes_: until the directory is synced,
  // synced_names_ can still lead to it, and a cut may bring the old file back.
  if (auto old = names_.find(to_key); old != names_.end()) {
    // Read from the temporary's name: an exchange put the old content there.
    Inode& gone = inodes_[old->second];
    gone.gone = true;
    gone.now = gone.synced;
  }
  names_[to_key] = inode;
  if (!paths_.count(to_key)) paths_[to_key] = to;
}

// synced_names_ and paths_ keep their entries, as a removal lasts only once the directory is
// synced.
void PowerCutPlatform::Removed(const std::string& path) {
  names_.erase(Key(path));
  written_.erase(Key(path));
}

void PowerCutPlatform::DirectorySynced(const std::string& path) {
  const std::string dir = DirOf(Key(path));
  // Old names go first, then the current ones are copied, so removals and renames reach the disk
  // as well as new names. Other directories are left alone.
  for (auto it = synced_names_.begin(); it != synced_names_.end();) {
    it = DirOf(it->first) == dir ? synced_names_.erase(it) : std::next(it);
  }
  for (const auto& [key, inode] : names_) {
    if (DirOf(key) == dir) synced_names_[key] = inode;
  }
}

std::unique_ptr<Replacement> PowerCutPlatform::PrepareReplacement(const std::string& name) {
  if (cut_) throw PowerCut{};
  return std::make_unique<CutReplacement>(*this, ForwardingPlatform::PrepareReplacement(name));
}

std::unique_ptr<RecordFile> PowerCutPlatform::OpenRecordFile(const std::string& name) {
  if (cut_) throw PowerCut{};
  return std::make_unique<CutRecordFile>(*this, ForwardingPlatform::OpenRecordFile(name), name);
}

uint64_t PowerCutPlatform::AppendToFile(const std::string& name, std::string_view bytes,
                                        std::string_view separator) {
  Step();
  const bool existed = names_.count(Key(name)) != 0;
  const uint64_t size = ForwardingPlatform::AppendToFile(name, bytes, separator);
  // Only a new file needs an inode. The appended bytes are not marked as synced in either case.
  if (!existed) Made(name);
  return size;
}

int PowerCutPlatform::ProbeWrite(const std::string& name) {
  if (cut_) throw PowerCut{};
  const bool existed = names_.count(Key(name)) != 0 || PathExists(name);
  const int code = ForwardingPlatform::ProbeWrite(name);
  // A probe may leave a new file behind, which then has to be tracked like any other.
  if (!existed && PathExists(name)) Made(name);
  return code;
}

void PowerCutPlatform::Restore(const Model& model) {
  if (!cut_) TakeSnapshot();
  const std::map<std::string, int>& kept = model.names == Names::kSynced ? synced_names_ : names_;
  std::set<std::string> known;
  for (const auto& [key, path] : paths_) known.insert(key);
  // Goes through every path ever seen, so that temporaries whose names are not kept are removed
  // too.
  for (const std::string& key : known) {
    const std::string& path = paths_[key];
    bool watched = false;
    for (const std::string& dir : dirs_) watched |= DirOf(key) == dir;
    if (!watched) continue;
    auto found = kept.find(key);
    std::error_code ignored;
    fs::remove(fs::path(path), ignored);
    if (found == kept.end()) continue;
    const Inode& inode = inodes_[found->second];
    // With "abc" synced and "abcdef" there at the cut, kDropped gives "abc", kZeroed "abc" and
    // three zero bytes, kKept "abcdef". Where the file has not grown, kZeroed gives the same as
    // kDropped.
    std::string bytes = inode.synced;
    if (model.data == Data::kKept) {
      bytes = inode.now;
    } else if (model.data == Data::kZeroed && inode.now.size() > bytes.size()) {
      bytes.resize(inode.now.size(), '\0');
    }
    WriteBytes(path, bytes);
  }
}

}  // namespace ventar::testing
