// Damaged and hostile files: each one gets a clear message or sound
// handling, and nothing of the sysop's is lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>

#include "app/dispatch.h"
#include "data/records.h"
#include "data/text.h"
#include "gamebatch/batch_text.h"
#include "gamebatch/hook.h"
#include "support/installation.h"
#include "support/test_support.h"

namespace ventar {
namespace {

namespace fs = std::filesystem;
using testing::Occurrences;
using testing::FakeConsole;
using testing::Files;
using testing::Snapshot;
using testing::PathExists;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

const std::string kSep(1, fs::path::preferred_separator);
using Lines = std::vector<std::string>;

// A literal with the NUL bytes inside it.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
  // N counts the literal's closing NUL, so N - 1 is its length with the inner NULs kept: "\0/x" is
  // an array of 4 and gives 3 bytes. A plain conversion from const char* would stop at the first
  // NUL.
  return std::string(text, N - 1);
}

// The standard fixes the output of mt19937, so a seed gives the same bytes on every host and a
// failing case can be run again as it was.
std::string Garbage(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

class HostileInput : public ::testing::Test {
 protected:
  void SetUp() override { install.Configure(); }
  std::string prog(const std::string& name) const { return install.prog(name); }
  std::string game(const std::string& name) const { return install.game(name); }
  ConfigRecord Config() const { return install.Config(); }
  // Runs the program in-process on a new console, so that console.output holds the text of the
  // latest run only. Files in the scratch directory stay, which is why use counts grow from one
  // call to the next within a test.
  int Program(const std::vector<std::string>& args) {
    console = FakeConsole();
    auto platform = install.MakePlatform(console);
    return RunProgram(*platform, args);
  }
  // As the menu runs them; a run-time error would end the program.
  void Hook(void (*operation)(Platform&, const ProgramFiles&)) {
    // The single blank answers the pause after a message. Nothing is caught here, so an operation
    // that throws fails the test.
    console = FakeConsole(" ");
    auto platform = install.MakePlatform(console);
    operation(*platform, install.files());
  }
  ActivityTable Table() { return DecodeActivityTable(ReadBytes(prog("ventar.dat")), "ventar.dat"); }

  // Must stay declared before dir: members are initialised in this order, and dir is a reference
  // to this object's root.
  testing::Installation install{testing::Layout::kApart};
  const TempDir& dir = install.root();
  FakeConsole console;
};

TEST_F(HostileInput, DamagedConfigurationIsReportedAndTheUseKept) {
  const std::string good = EncodeConfig(Config());
  WriteBytes(game("3RDPARTY.DAT"), "The Pond\r\nPond\r\n");
  WriteBytes(game("LSS1.BAT"), ":PROC1\r\n");
  struct Case {
    const char* name;
    std::string bytes;
    int status;
  } cases[] = {
      {"empty", "", kDiskReadError},
      {"one byte short", good.substr(0, kConfigRecordSize - 1), kDiskReadError},
      {"longer, read by its first record", good + Garbage(3000, 1), 0},
  };
  // The data file is not reset between cases, so the count must go 1, 2, 3 even though the first
  // two runs fail.
  int uses = 0;
  for (const Case& c : cases) {
    WriteBytes(prog("ventar.cfg"), c.bytes);
    // Bulletins left by an earlier case would hide a run that writes none, so they go first.
    for (const char* name : {"text.asc", "graph.asc"}) fs::remove(prog(name));
    EXPECT_EQ(Program({"Pond"}), c.status) << c.name << "\n" << console.output;
    EXPECT_EQ(Table().at(0).Uses, ++uses) << c.name;  // recorded before the bulletins
    EXPECT_EQ(PathExists(prog("text.asc")), c.status == 0) << c.name;
    if (c.status != 0) {
      EXPECT_EQ(console.output, "Runtime error 100: reading " + prog("ventar.cfg") +
                                    ": disk read error (shorter than one 1536-byte record)\n")
          << c.name;
      // The maintenance pass says the same and leaves the node batch file alone.
      EXPECT_EQ(Program({"MAINT", "1"}), c.status) << c.name;
      // rfind with position 0 can only match at the start, so this checks a prefix.
      EXPECT_EQ(console.output.rfind("Runtime error 100: reading ", 0), 0u) << c.name;
      EXPECT_EQ(ReadBytes(game("LSS1.BAT")), ":PROC1\r\n") << c.name;
    }
  }
}

TEST_F(HostileInput, LengthBytesOf255AndGarbageInTheConfiguration) {
  // Every field at its longest, naming a directory that is not there.
  std::string config(kConfigRecordSize, 'a');
  const std::string missing = dir / ("nowhere" + kSep);
  // Each of the six fields gets a length byte of 255, then the missing directory's path over the
  // first of its 'a' bytes. The name that is read is therefore that path followed by a long run of
  // 'a'.
  for (size_t f = 0; f < 6; ++f) {
    config[f * kConfigFieldWidth] = '\xFF';
    config.replace(f * kConfigFieldWidth + 1, missing.size(), missing);
  }
  // The start batch file another name than the bulletins, which would
  // otherwise be refused as a file of the game.
  config[kConfigFieldWidth + 1 + missing.size()] = 'b';
  WriteBytes(prog("ventar.cfg"), config);
  // All four bulletins are reported, so one that cannot be created does not keep the others from
  // being tried. The status is still that of the failure.
  EXPECT_EQ(Program({"Pond"}), kPathNotFound) << console.output;
  EXPECT_EQ(Occurrences(console.output, "Runtime error 3: creating " + missing), 4u) << console.output;
  EXPECT_EQ(Table().at(0).Uses, 1);
  EXPECT_EQ(Program({"MAINT", "1"}), 0);  // no module list there: a quiet end

  // Garbage: whatever the fields say, no crash, every line is a progress
  // line or a report, the use is kept.
  std::string garbage = Garbage(kConfigRecordSize, 7);
  for (char& c : garbage) {
    // Names stay in the scratch directory, reports on one line each.
    if (c == '/' || c == '\\' || c == ':' || c == '.' || c == '\r' || c == '\n') c = 'x';
  }
  WriteBytes(prog("ventar.cfg"), garbage);
  // The real binary runs here as a process of its own, so a crash shows as a status and does not
  // take the test down. It is put beside the ventar.cfg written above, where the program looks for
  // it.
  const std::string program = testing::InstallBinary(prog(""));
  fs::create_directory(dir / "cwd");
  // The garbage fields hold no separator any more, so they are relative names. The empty working
  // directory catches whatever is created under them.
  testing::RunResult result = testing::Run(program, {"Pond"}, "", dir / "cwd");
  // Shells report a process killed by a signal as 128 plus the signal number, such as 139 for a
  // segmentation fault; the program's own error numbers lie below that.
  EXPECT_LT(result.status, 128) << result.output;
  for (const std::string& line : SplitLines(result.output)) {
    if (line.empty()) continue;
    EXPECT_TRUE(line.rfind("Generating ", 0) == 0 || line.rfind("Runtime error ", 0) == 0)
        << line;
  }
  // The second use: the first came from the in-process run above, and the maintenance pass between
  // them counts nothing.
  EXPECT_EQ(Table().at(0).Uses, 2);
}

TEST_F(HostileInput, ANameWithANulByteReachesNoOtherFile) {
  // The host would cut such a name at the NUL and write to ventar.dat itself.
  ConfigRecord config = Config();
  config.AnsiTextFile = prog("ventar.dat") + Bytes("\0/x.ans");
  config.AsciiTextFile = prog("text.asc") + Bytes("\0/x");
  // A field carries a length byte, so the NUL and what follows it survive the encoding and come
  // back as part of the name.
  WriteBytes(prog("ventar.cfg"), EncodeConfig(config));
  WriteBytes(prog("text.asc"), "old");
  // Only the two names with a NUL are refused. The graph bulletin checked at the end shows that
  // the others are still written.
  EXPECT_EQ(Program({"Pond"}), kPathNotFound) << console.output;
  EXPECT_EQ(Occurrences(console.output, "Runtime error 3: creating "), 2u) << console.output;
  EXPECT_EQ(ReadBytes(prog("ventar.dat")), EncodeActivity({"Pond", 1}));
  EXPECT_EQ(ReadBytes(prog("text.asc")), "old");
  EXPECT_TRUE(PathExists(prog("graph.asc")));
}

TEST_F(HostileInput, ADamagedDataFileIsNeverWrittenOver) {
  const std::string good = EncodeActivity({"Pond", 4}) + EncodeActivity({"Mill", 2});
  std::string sixty = good + EncodeActivity({"Arena", 1});
  // Two whole records take 2 * 62 = 124 bytes, so index 124 is the length byte of the third. A
  // name has room for 59 bytes, which makes 60 the smallest damaged value.
  sixty[2 * kActivityRecordSize] = 60;
  std::string random = good + Garbage(kActivityRecordSize, 7);
  // Sets the length byte to 200, so that the expected message does not depend on what the
  // generator gave.
  random[2 * kActivityRecordSize] = '\xC8';
  struct Damage {
    const char* what;
    std::string data;
    std::string detail;
  } damages[] = {
      {"half a record", good + "half a record", "is not a whole number of 62-byte records"},
      {"a length byte of 60", sixty, "record 3 is damaged: name length 60, more than 59"},
      {"62 random bytes", random, "record 3 is damaged: name length 200, more than 59"},
  };
  struct Run {
    const char* what;
    std::vector<std::string> args;
    std::string keys;
  } runs[] = {{"recording", {"Pond"}, ""},
              {"recording a new module", {"Tavern"}, ""},
              {"listing and deleting", {}, "ED1\rQQ"}};
  // Each kind of damage meets each way into the data file. The damage always follows two good
  // records, so a reader that checked only the start would miss it; in the first case 124 + 13 =
  // 137 bytes are no multiple of 62.
  for (const Damage& d : damages) {
    for (const Run& r : runs) {
      const std::string context = std::string(d.what) + ", " + r.what;
      WriteBytes(prog("ventar.dat"), d.data);
      // Each file holds its own name as content, so one that is emptied, rewritten or removed
      // shows in the snapshot. The lock file is put there too, so that its mere presence
      // afterwards is no difference.
      for (const char* name : {"ventar.lck", "text.ans", "text.asc", "graph.ans", "graph.asc"}) {
        WriteBytes(prog(name), name);
      }
      const Files before = Snapshot(dir.path());
      console = FakeConsole(r.keys);
      auto platform = install.MakePlatform(console);
      EXPECT_EQ(RunProgram(*platform, r.args), kDiskReadError) << context;
      EXPECT_NE(console.output.find("Runtime error 100: reading " + prog("ventar.dat")),
                std::string::npos)
          << context << "\n" << console.output;
      EXPECT_NE(console.output.find(d.detail), std::string::npos)
          << context << "\n" << console.output;
      EXPECT_EQ(Snapshot(dir.path()), before) << context << ": every file byte for byte";
    }
  }
}

TEST_F(HostileInput, ABulletinPathThatIsADirectory) {
  fs::create_directory(prog("graph.ans"));
  // A directory cannot be opened for writing, so this one bulletin fails with error 5. The other
  // three must still be written, the use counted, and the directory left in place.
  EXPECT_EQ(Program({"Pond"}), kAccessDenied);
  EXPECT_EQ(Occurrences(console.output, "Runtime error 5: creating " + prog("graph.ans")), 1u)
      << console.output;
  for (const char* name : {"text.ans", "text.asc", "graph.asc"}) {
    EXPECT_TRUE(PathExists(prog(name))) << name;
  }
  EXPECT_TRUE(fs::is_directory(prog("graph.ans")));
  EXPECT_EQ(Table().at(0).Uses, 1);
}

TEST_F(HostileInput, ExtremeRecordsAreCountedAndShownSoundly) {
  // The longest name, and a negative count as older files may hold.
  const std::string data = EncodeActivity({std::string(59, 'N'), 5}) +
                           EncodeActivity({"Neg", -7}) + EncodeActivity({"Pond", 3});
  WriteBytes(prog("ventar.dat"), data);

  // The name is 63 characters long and is cut to 59 before it is looked up, so it finds the first
  // record and adds no new one.
  EXPECT_EQ(Program({std::string(59, 'N') + "more"}), 0) << console.output;
  std::string expected = data;
  // A record is a length byte, 59 name bytes and a two-byte count with its low byte first. Offset
  // 60 is therefore the low byte of the first count, which goes from 5 to 6.
  expected[60] = 6;
  EXPECT_EQ(ReadBytes(prog("ventar.dat")), expected);

  EXPECT_EQ(Program({"Tavern"}), 0) << console.output;
  expected += EncodeActivity({"Tavern", 1});
  EXPECT_EQ(ReadBytes(prog("ventar.dat")), expected);  // appended, the rest byte for byte

  const std::string graph = ReadBytes(prog("graph.asc"));
  // A count of -7 must not be turned into a length: the column rule follows the name and the line
  // ends there.
  EXPECT_NE(graph.find("       Neg \xB3\r\n"), std::string::npos) << graph;  // no bar
  EXPECT_NE(ReadBytes(prog("graph.ans")).find("Neg\x1b[0;32m \x1b[0;1;32m\xB3\x1b[0;1m\r\n"),
            std::string::npos);
}

// Walks the rewritten lines against the original: only lines that `added`
// accepts may have been put in, and nothing else lost, moved or cut.
void ExpectOnlyAdded(const Lines& original, const Lines& now,
                     const std::function<bool(size_t)>& added, const std::string& context) {
  // The index i is the next original line still awaited, while j walks every line of the new file.
  // With A, B before and A, X, B now, only X at j = 1 is put to `added`. A line equal to the
  // awaited one is taken as the original without asking.
  size_t i = 0;
  for (size_t j = 0; j < now.size(); ++j) {
    if (i < original.size() && now[j] == original[i]) {
      ++i;
    } else {
      // `added` gets the index and not the text, so that it can look at the line before as well. A
      // failed ASSERT leaves only this function; the caller goes on.
      ASSERT_TRUE(added(j)) << context << ": line " << j + 1 << " is foreign: "
                            << now[j].substr(0, 80);
    }
  }
  // A lost or moved line leaves i waiting for it, so i never reaches the end.
  EXPECT_EQ(i, original.size()) << context << ": lines lost";
}

// One input pair and the arguments expected on the call lines, without the program's path. An
// empty `calls` means that no label gets a call line.
struct BatchCase {
  const char* name;
  std::string module_list;
  std::string node_batch;
  std::vector<std::string> calls;  // second lines of the call lines, in order
};

TEST_F(HostileInput, ModuleListsAndNodeBatchFilesOfAnyShape) {
  // The program's path as a batch file needs it, with the blank that parts it from the module
  // name. It is the prefix by which the added lines are known below.
  const std::string call = BatchWord(prog("ventar")) + " ";
  const std::string long_line(100000, 'x');
  std::string garbage_node = Garbage(5000, 3);
  // The line ends on both sides put the label on a line of its own, whatever bytes surround it.
  garbage_node.insert(2500, "\r\n:PROC1\r\n");
  // With CR only, the whole batch file is one line that begins with label 1, so Mill gets no call
  // although the list holds it. The name of 100,000 characters comes out cut to 255. The last case
  // has labels that are 0, without a number or not numeric, and none gets a call.
  const BatchCase cases[] = {
      // The module list ends lines at a lone CR; a batch file does not.
      {"CR only", "The Pond\rPond\rMill\rMill\r", ":PROC1\rpond\r:PROC2\rmill\r", {"Pond"}},
      {"LF only", "The Pond\nPond\nMill\nMill\n", ":PROC1\npond\n:PROC2\nmill\n", {"Pond", "Mill"}},
      {"NUL bytes", Bytes("The Pond\r\nPo\0nd\r\n"),
       Bytes("@echo\0off\r\n:PROC1\r\nx\0y\r\n"), {Bytes("Po\0nd")}},
      {"lines of 100,000 characters", "The Pond\r\n" + long_line + "\r\n",
       long_line + "\r\n:PROC1\r\n" + long_line, {std::string(255, 'x')}},
      {"no final line end", "The Pond\r\nPond", "@echo off\r\n:PROC1", {"Pond"}},
      {"backquotes", "````\r\n``````Pond``\r\n", ":PROC1\r\n", {"``````Pond``"}},
      {"binary garbage in the node batch file", "The Pond\r\nPond\r\n", garbage_node, {"Pond"}},
      {"binary garbage as module list", Garbage(5000, 4), ":PROC0\r\n:PROC\r\n:PROCx\r\n", {}},
  };
  for (const BatchCase& c : cases) {
    WriteBytes(game("3RDPARTY.DAT"), c.module_list);
    WriteBytes(game("LSS1.BAT"), c.node_batch);
    ASSERT_EQ(Program({"MAINT", "1"}), 0) << c.name << "\n" << console.output;
    EXPECT_EQ(console.output, "") << c.name;
    const std::string bytes = ReadBytes(game("LSS1.BAT"));
    const Lines now = SplitBatchLines(bytes);
    // Splitting and joining must give back the same bytes, so the rewritten file has uniform line
    // ends, also where the input used LF or had none on its last line.
    EXPECT_EQ(JoinLines(now), bytes) << c.name;
    std::vector<std::string> calls;
    ExpectOnlyAdded(SplitBatchLines(c.node_batch), now, [&](size_t j) {
      // An added line counts only directly under a :PROC line and only as a call of this program.
      // The test of j comes first because the first line has none before it.
      bool ok = j > 0 && now[j - 1].rfind(":PROC", 0) == 0 && now[j].rfind(call, 0) == 0;
      if (ok) calls.push_back(now[j].substr(call.size()));
      return ok;
    }, c.name);
    EXPECT_EQ(calls, c.calls) << c.name;
    // The pass only reads the module list.
    EXPECT_EQ(ReadBytes(game("3RDPARTY.DAT")), c.module_list) << c.name;
  }
}

TEST_F(HostileInput, StartBatchFilesOfAnyShapeComeBackWhole) {
  auto host = testing::MakeTestPlatform("", console);
  // Builds the three lines that the install is expected to insert, from the same inputs: the
  // host's cd command, the program's directory, how the program is called there, and the game
  // directory. A host that searches the current directory gets the bare name.
  const HookBlock hook =
      MakeHookBlock(host->ChangeDirectoryCommand(), prog(""),
                    host->FindsProgramsInCurrentDirectory() ? "ventar" : prog("ventar"),
                    Config().LordPath);
  std::string garbage = Garbage(5000, 5);
  // Two lines that run the node batch file, in different spellings, are set into the garbage. The
  // second goes in at 4000, beyond the first, and so cannot split it.
  garbage.insert(1000, "\r\ncall lss%1.bat\r\n");
  garbage.insert(4000, "\nLSS%1\n");
  std::string many;
  // The remainder is 0 at 0, 500, 1000 and 1500, which gives the four lines that run the node
  // batch file.
  for (int i = 0; i < 2000; ++i) many += (i % 500 == 0 ? "call LSS%1.BAT" : "rem " + std::to_string(i)) + "\r\n";
  const std::pair<const char*, std::string> cases[] = {
      {"CR only", "@echo off\rcall lss%1.bat\rexit\r"},
      {"LF only", "@echo off\ncall lss%1.bat\nexit\n"},
      {"NUL bytes", Bytes("@echo\0off\r\ncall lss%1.bat\0\r\n")},
      {"a line of 100,000 characters", std::string(100000, 'r') + "\r\ncall lss%1.bat " +
                                           std::string(100000, 'q')},
      {"no final line end", "@echo off\r\ncall lss%1.bat"},
      {"binary garbage", garbage},
      {"2,000 lines, four that run the node batch file", many},
  };
  for (const auto& [name, original] : cases) {
    WriteBytes(game("START.BAT"), original);
    const Lines lines = SplitBatchLines(original);
    size_t blocks = 0;
    for (const std::string& line : lines) blocks += RunsNodeBatch(line);
    // Without such a line the install would change nothing, and the checks below would prove
    // nothing.
    ASSERT_GT(blocks, 0u) << name;

    Hook(InstallHook);
    EXPECT_NE(console.output.find("Installed!"), std::string::npos) << name << console.output;
    const Lines installed = SplitBatchLines(ReadBytes(game("START.BAT")));
    // Every line that runs the node batch file gets its own block of three: the 2,000-line case
    // grows by 4 * 3 to 2,012.
    EXPECT_EQ(installed.size(), lines.size() + 3 * blocks) << name;
    ExpectOnlyAdded(lines, installed, [&](size_t j) {
      return std::find(hook.lines.begin(), hook.lines.end(), installed[j]) != hook.lines.end();
    }, name);

    // The uninstall runs as many times as there are blocks before the bytes are compared. One more
    // run must then find nothing to take out.
    for (size_t b = 0; b < blocks; ++b) Hook(UninstallHook);
    EXPECT_EQ(ReadBytes(game("START.BAT")), original) << name;
    Hook(UninstallHook);
    EXPECT_NE(console.output.find("Not installed!"), std::string::npos) << name;
  }
}

TEST_F(HostileInput, NamesFullOfBackquotes) {
  const std::string names[] = {"``````", "`", "`1`2`3`4`5`6`7`8`9`0`!`@`#`$`%x",
                               std::string(59, '`'), std::string(70, '`') + "x", "a`", "`a`"};
  for (const std::string& name : names) {
    ASSERT_EQ(Program({name}), 0) << name << console.output;
  }
  // Names are matched whole, backquotes or not; only the two that are the
  // same in their first 59 characters share a record.
  ActivityTable table = Table();
  // Seven names make six records: the 70 backquotes are cut to 59 and fall on the record at index
  // 3, which is why that one alone has two uses. The size is asserted first because the lines
  // below index the table.
  ASSERT_EQ(table.size(), 6u);
  for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].Uses, i == 3 ? 2 : 1) << i;
  EXPECT_EQ(table[1].Name, "`");
  EXPECT_EQ(table[3].Name, std::string(59, '`'));
  // The plain forms hold no code; the ANSI forms no cut escape sequence.
  for (const char* plain : {"text.asc", "graph.asc"}) {
    EXPECT_EQ(ReadBytes(prog(plain)).find('`'), std::string::npos) << plain;
  }
  for (const char* ansi : {"text.ans", "graph.ans"}) {
    const std::string text = ReadBytes(prog(ansi));
    // After each escape byte there must be '[', then only digits and semicolons, then 'm'. The
    // check for npos comes before text[end], so a sequence cut off by the end of the file fails
    // and nothing is read past the end.
    for (size_t at = text.find('\x1b'); at != std::string::npos; at = text.find('\x1b', at + 1)) {
      size_t end = text.find_first_not_of("0123456789;", at + 2);
      ASSERT_TRUE(text.compare(at, 2, "\x1b[") == 0 && end != std::string::npos &&
                  text[end] == 'm')
          << ansi << " at " << at;
    }
  }
}

}  // namespace
}  // namespace ventar
