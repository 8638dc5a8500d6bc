// What the tests of a whole installation under cmd.exe share: the game's
// files, cmd.exe, and a board laid out with the program, the game (on
// another drive where there is one) and the bulletins.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "data/records.h"
#include "data/text.h"
#include "support/test_support.h"

#include "platform/windows/win32.h"

namespace ventar {
namespace cmd_board {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::RunResult;
using testing::TempDir;
using testing::WriteBytes;

inline constexpr char kModuleList[] =
    "; Modules of the sample board\r\n"
    ";\r\n"
    "`2The Pond\r\n"
    "`0The`2P\x93nd&100% `0--> & more\r\n"
    "\r\n"
    "ZOLT, the companion\r\n"
    "zolt\r\n"
    "`6The Old Mill\r\n"
    "`6Mill\r\n";

inline constexpr char kStartBatch[] =
    "@echo off\r\n"
    "rem The sample board's start batch file\r\n"
    "lord.exe %1\r\n"
    "call lss%1.bat\r\n";

// The game would write this for the module the player picked; here the
// pick comes from the environment.
inline constexpr char kNodeBatch[] =
    "@echo off\r\n"
    "goto PROC%LORD_IGM%\r\n"
    ":PROC1\r\n"
    "echo In the Pond\r\n"
    "goto done\r\n"
    ":PROC2\r\n"
    "echo In ZOLT\r\n"
    "goto done\r\n"
    ":PROC3\r\n"
    "echo In the Mill\r\n"
    "goto done\r\n"
    ":done\r\n";

inline std::string CommandInterpreter() {
  char buffer[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("ComSpec", buffer, sizeof buffer);
  return n > 0 && n < sizeof buffer ? std::string(buffer, n) : "C:\\windows\\system32\\cmd.exe";
}

// The same directory seen through another drive, where Wine shows the host's
// files (Z:); empty elsewhere.
inline std::string OnAnotherDrive(const std::string& dir) {
  using UnixName = char*(CDECL*)(const wchar_t*);
  auto unix_name = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"),
                                             "wine_get_unix_file_name")));
  if (unix_name == nullptr) return "";
  char* name = unix_name(fs::path(dir).wstring().c_str());
  if (name == nullptr) return "";
  std::string path = name;
  HeapFree(GetProcessHeap(), 0, name);
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return "Z:" + path;
}

inline std::string WithoutFinalSeparator(const std::string& dir) { return dir.substr(0, dir.size() - 1); }

class Installation : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* sub : {"Ventar Prog", "LORD", "BULL"}) fs::create_directory(dir / sub);
    program_dir = dir / "Ventar Prog\\";
    bull_dir = dir / "BULL\\";
    // The game on another drive where there is one, so the hook has to
    // change drives too.
    game_dir = OnAnotherDrive(dir / "LORD");
    if (game_dir.empty() || !fs::is_directory(game_dir)) game_dir = dir / "LORD";
    game_dir += '\\';

    testing::InstallBinary(program_dir);
    fs::copy_file(LORD_PLACEHOLDER, game_dir + "LORD.EXE");
    WriteBytes(game_dir + "3RDPARTY.DAT", kModuleList);
    WriteBytes(game_dir + "START.BAT", kStartBatch);
    WriteBytes(game_dir + "LSS1.BAT", kNodeBatch);
    SetEnvironmentVariableA("LORD_IGM", "1");
  }
  void TearDown() override { SetEnvironmentVariableA("LORD_IGM", nullptr); }

  RunResult Cmd(const std::vector<std::string>& command, const std::string& keys,
                const std::string& cwd) {
    std::vector<std::string> args = {"/c"};
    args.insert(args.end(), command.begin(), command.end());
    return testing::Run(CommandInterpreter(), args, keys, cwd);
  }
  // The menu's operations read ventar.cfg from the current directory: the
  // sysop starts the program in its own.
  RunResult Configure(const std::string& keys) { return Cmd({"VENTAR.EXE"}, keys, program_dir); }

  // The first-time setup and the install, from piped keys.
  RunResult SetUpAndInstall() {
    // The game-directory question starts from the program's directory,
    // which the sysop erases first.
    std::string keys(program_dir.size(), '\b');
    keys += game_dir.substr(0, game_dir.size() - 1) + "\r\n";  // the setup adds the separator
    keys += "Y";                                              // START.BAT
    for (const char* bulletin : {"text.ans", "text.asc", "graph.ans", "graph.asc"}) {
      keys += bull_dir + bulletin + "\r\n";
    }
    keys += "I";  // install; then a key for <MORE>, then quit
    keys += " Q";
    return Configure(keys);
  }
  // The program's own path as it knows it, from the hand-off file.
  std::string ProgramAsItKnowsItself() {
    return SplitLines(ReadBytes(game_dir + "zolt.sos")).at(0);
  }
  ActivityTable Counts() {
    return DecodeActivityTable(ReadBytes(program_dir + "ventar.dat"), "ventar.dat");
  }

  TempDir dir;
  std::string program_dir, game_dir, bull_dir;
};

inline std::string LowerCased(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  }
  return text;
}

// How many lines right after the label run the program (any path, any case).
inline int CallLinesAfter(const std::string& node_batch, const std::string& label) {
  const std::vector<std::string> lines = SplitLines(node_batch);
  auto at = std::find(lines.begin(), lines.end(), label);
  if (at == lines.end()) return -1;
  int count = 0;
  for (++at; at != lines.end() && UpperCased(*at).find("VENTAR.EXE") != std::string::npos; ++at) {
    ++count;
  }
  return count;
}

}  // namespace cmd_board
}  // namespace ventar
