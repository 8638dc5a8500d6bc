// The dosemu2 form of the hook and call lines, run by a real DOS command
// interpreter: DOSBox runs START.BAT and the node batch file, and a
// stand-in for dosemu2's UNIX command (tests/dosbox/unix_standin.asm)
// records each command tail as DOS passed it. Each tail is then run here as
// dosemu2 runs it: its words joined by single blanks, through /bin/sh -c,
// in the order a node start and a visit take them. The stand-in is not
// dosemu2: what its UNIX does beyond that is not tried here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "data/records.h"
#include "data/text.h"
#include "gamebatch/batch_text.h"
#include "support/installation.h"
#include "support/test_support.h"

namespace ventar {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::RunResult;
using testing::WriteBytes;

const std::string kDosbox = VENTAR_DOSBOX;
const std::string kUnixCom = VENTAR_UNIX_COM;

// The names of the module table, each the first word of its entry's
// command line; a name with > gets no call line.
const std::vector<std::string> kNames = {
    "`2Pond`0",  "100%",   "Fish&Chips", "Up^Down",       "$HOME",   "a;b",  "Tom's",
    "\"Quoted\"", "Wow!",  "Caf\x82",    "`%Gold`$`0",    "%PATH%",  "a`b",  "In>Out",
};

class DosemuForm : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kDosbox.empty() || kUnixCom.empty()) GTEST_SKIP() << "dosbox or nasm is missing";
    fs::copy_file(kUnixCom, root() + "UNIX.COM");
    fs::create_directory(root() + "home");
    install.Configure({install.game_dir().path(), install.game("START.BAT"), "---", "---", "---",
                       "---"});
  }
  std::string root() const { return install.root().path(); }

  // One DOSBox session in C: (the root) that runs `commands`, then ends;
  // the tails the stand-in recorded, each as DOS passed it.
  std::vector<std::string> RunDos(const std::vector<std::string>& commands) {
    fs::remove(root() + "UNIX.LOG");
    std::string conf =
        "[sdl]\noutput=surface\n[cpu]\ncore=normal\ncycles=fixed 10000\n"
        "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
        "[sblaster]\nsbtype=none\n[gus]\ngus=false\n[midi]\nmpu401=none\nmididevice=none\n"
        "[joystick]\njoysticktype=none\n[serial]\nserial1=disabled\nserial2=disabled\n"
        "[ipx]\nipx=false\n[autoexec]\n"
        "mount c \"" + root() + "\"\nc:\nset PATH=C:\\\n";
    for (const std::string& command : commands) conf += command + "\n";
    conf += "exit\n";
    WriteBytes(root() + "dosbox.conf", conf);
    // Never a window nor a sound device; a hung session is ended.
    const RunResult run = testing::Run(
        "/usr/bin/env",
        {"HOME=" + root() + "home", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "timeout",
         "-k", "5", "60", kDosbox, "-conf", root() + "dosbox.conf"},
        "", root());
    EXPECT_EQ(run.status, 0) << run.output;
    if (!fs::exists(root() + "UNIX.LOG")) return {};
    std::vector<std::string> tails = SplitBatchLines(ReadBytes(root() + "UNIX.LOG"));
    if (!tails.empty() && tails.back().empty()) tails.pop_back();
    return tails;
  }

  // A tail as dosemu2's UNIX runs it, from a directory of no importance.
  RunResult RunAsDosemu(const std::string& tail) {
    std::string command;
    std::string word;
    for (char c : tail + " ") {
      if (c == ' ' || c == '\t') {
        if (!word.empty()) command += (command.empty() ? "" : " ") + word;
        word.clear();
      } else {
        word += c;
      }
    }
    return testing::Run("/usr/bin/env", {"LC_ALL=C", "/bin/sh", "-c", command}, "",
                        root() + "home");
  }

  testing::Installation install{testing::Layout::kApart, testing::Binary::kCopied};
};

TEST_F(DosemuForm, EachVisitThroughDosboxCountsOnceUnderItsModulesName) {
  const std::string start = "@echo off\r\nrem the board's start\r\ncd \\LORD\r\ncall lss%1.bat\r\n";
  WriteBytes(install.game("START.BAT"), start);
  std::string list, node = "@echo off\r\ngoto PROC%IGM%\r\n";
  for (size_t k = 1; k <= kNames.size(); ++k) {
    list += "Module " + std::to_string(k) + "\r\n" + kNames[k - 1] + " and the rest; of it\r\n";
    node += ":PROC" + std::to_string(k) + "\r\n";
    // A call line of the command form from before gives way.
    if (k == 1) node += install.program() + " `2Pond`0\r\n";
    node += "goto done\r\n";
  }
  node += ":PROCNONE\r\n:done\r\n";
  WriteBytes(install.game("3RDPARTY.DAT"), list);
  WriteBytes(install.game("LSS1.BAT"), node);

  // I at the menu, answered Y.
  const RunResult installed = testing::Run(install.program(), {}, "IY Q");
  ASSERT_EQ(installed.status, 0) << installed.output;
  const std::string program = install.program();
  ASSERT_EQ(ReadBytes(install.game("START.BAT")),
            "@echo off\r\nrem the board's start\r\ncd \\LORD\r\nUNIX " + ShellWord(program) +
                " MAINT %1\r\ncall lss%1.bat\r\n");

  // The node starts: the hook's line, then the maintenance pass on the host.
  std::vector<std::string> tails = RunDos({"set IGM=NONE", "call C:\\LORD\\START.BAT 1"});
  ASSERT_EQ(tails, std::vector<std::string>{" " + ShellWord(program) + " MAINT 1"});
  RunResult pass = RunAsDosemu(tails[0]);
  ASSERT_EQ(pass.status, 0) << pass.output;
  const std::string maintained = ReadBytes(install.game("LSS1.BAT"));
  EXPECT_EQ(maintained.find(program + " `2Pond"), std::string::npos) << maintained;
  EXPECT_NE(maintained.find(":PROC1\r\nUNIX " + ShellWord(program) + " '`2Pond`0'\r\n"),
            std::string::npos)
      << maintained;

  // A visit to every module, then each call line on the host.
  std::vector<std::string> visits = {"cd \\LORD"};
  for (size_t k = 1; k <= kNames.size(); ++k) {
    visits.push_back("set IGM=" + std::to_string(k));
    visits.push_back("call LSS1.BAT");
  }
  tails = RunDos(visits);
  EXPECT_EQ(tails.size(), kNames.size() - 1) << "every name but the one with >";
  for (const std::string& tail : tails) {
    const RunResult visit = RunAsDosemu(tail);
    EXPECT_EQ(visit.status, 0) << tail << "\n" << visit.output;
  }
  std::map<std::string, int> counted, expected;
  for (const ActivityRecord& record :
       DecodeActivityTable(ReadBytes(install.prog("ventar.dat")), "ventar.dat")) {
    counted[record.Name] = record.Uses;
  }
  for (const std::string& name : kNames) {
    if (name.find('>') == std::string::npos) expected[name] = 1;
  }
  EXPECT_EQ(counted, expected);
  EXPECT_FALSE(fs::exists(install.game("Out"))) << "nothing was redirected";

  // A second pass changes nothing; U gives START.BAT back byte for byte.
  tails = RunDos({"set IGM=NONE", "call C:\\LORD\\START.BAT 1"});
  ASSERT_EQ(tails.size(), 1u);
  ASSERT_EQ(RunAsDosemu(tails[0]).status, 0);
  EXPECT_EQ(ReadBytes(install.game("LSS1.BAT")), maintained);
  const RunResult removed = testing::Run(install.program(), {}, "UQ");
  ASSERT_EQ(removed.status, 0) << removed.output;
  EXPECT_EQ(ReadBytes(install.game("START.BAT")), start);
}

}  // namespace
}  // namespace ventar
