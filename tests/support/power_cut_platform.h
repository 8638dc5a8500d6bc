// A platform that cuts the power, after LevelDB's fault-injection Env. It
// remembers, per file, what reached the disk at its last sync and, per
// directory, which names were on the disk at its last sync; at a chosen step
// it stops the program, and Restore then puts on the real disk one state a
// disk could hold after that cut.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/forwarding_platform.h"

namespace ventar::testing {

// Thrown at the cut, and by every step of the disk after it. Not a
// RuntimeError: nothing in the program plans for it.
struct PowerCut {};

class PowerCutPlatform : public ForwardingPlatform {
 public:
  // Which names a cut keeps: those a directory sync put on the disk, or
  // every name as it was (a journal that had committed it all).
  enum class Names { kSynced, kAll };
  // What a cut keeps of data written since a file's last sync: none of
  // it; what lies past the synced size as zero bytes (the size landed, the
  // data did not); or all of it.
  enum class Data { kDropped, kZeroed, kKept };
  struct Model {
    Names names;
    Data data;
  };
  static const std::vector<Model>& EveryModel();
  static std::string Describe(const Model& model);

  // The files now in `dirs` are on the disk as they are.
  PowerCutPlatform(Platform& inner, const std::vector<std::string>& dirs);

  // The power goes before step `step` (from 1); 0: it stays on.
  void CutAt(int step) { cut_at_ = step; }
  // The steps that change the disk, so far.
  int steps() const { return steps_; }
  bool cut() const { return cut_; }
  // Puts the state of the disk after the cut, under `model`, on the real
  // disk; without a cut, the state now.
  void Restore(const Model& model);

  using Platform::ReplaceFile;
  // The host-independent steps, so that each of the host's is seen here.
  void ReplaceFile(const std::string& name, ReplaceCare care,
                   const std::function<void(FileWriter&)>& make) override {
    Platform::ReplaceFile(name, care, make);
  }
  std::unique_ptr<Replacement> PrepareReplacement(const std::string& name) override;
  std::unique_ptr<RecordFile> OpenRecordFile(const std::string& name) override;
  uint64_t AppendToFile(const std::string& name, std::string_view bytes,
                        std::string_view separator = "") override;
  int ProbeWrite(const std::string& name) override;

  // For the wrappers: counts one step, and cuts the power at its turn.
  void Step();
  // A file (a host path) that was made now: empty on the disk, its name not.
  void Made(const std::string& path);
  // Its data as it is now reached the disk.
  void Synced(const std::string& path);
  // The same for an open temporary, whose bytes are `bytes`.
  void Synced(const std::string& path, const std::string& bytes);
  // What an open temporary holds so far.
  void Written(const std::string& path, const std::string& bytes);
  // `from` took the name `to`; what `to` named went.
  void Renamed(const std::string& from, const std::string& to);
  void Removed(const std::string& path);
  // The names of the directory of `path` reached the disk.
  void DirectorySynced(const std::string& path);

 private:
  struct Inode {
    std::string synced;  // on the disk
    std::string now;     // as the program left it, read at the cut
    bool gone = false;   // its last name removed: `now` was read then
  };
  std::string Key(const std::string& path) const;
  std::string DirOf(const std::string& key) const;
  std::string ReadNow(const std::string& path) const;
  void TakeSnapshot();

  std::vector<std::string> dirs_;  // keys
  std::map<int, Inode> inodes_;
  int next_inode_ = 0;
  std::map<std::string, int> synced_names_;  // key -> inode
  std::map<std::string, int> names_;
  std::map<std::string, std::string> paths_;  // key -> a host path of it
  std::map<std::string, std::string> written_;  // key -> an open temporary's bytes
  int cut_at_ = 0;
  int steps_ = 0;
  bool cut_ = false;
};

}  // namespace ventar::testing
