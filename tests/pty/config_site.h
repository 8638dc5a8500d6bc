// What the tests of the configuration screens at a terminal share: the
// screens' fixed texts and a site with the program, a game and a place to
// start from.
#pragma once

#include <gtest/gtest.h>
#include <termios.h>

#include <string>
#include <vector>

#include "data/records.h"
#include "pty/pty_session.h"
#include "support/installation.h"
#include "support/test_support.h"

namespace ventar {
namespace testing {

inline constexpr char kMenuEnd[] = "        (Q)uit the Ventar Config System\n";
inline constexpr char kDosemuQuestion[] = "Does LORD run inside dosemu2? [Y/N] ";
inline constexpr char kCommands[] = "(D)elete IGM from Ventar's Listing  (L)ist  (Q)uit\n";
inline constexpr char kThreeDashes[] = "\nEnter --- (three dashes) if you do not want this created.\n] ";
inline constexpr char kStartBatch[] = "@echo off\r\ncd /srv/lord\r\nlss%1.bat\r\n";
inline constexpr int kAccessDeniedStatus = 5;

// A program directory with the program, a game directory with lord.exe,
// and a third directory to start from.
struct Site {
  Installation install{Layout::kApart, Binary::kCopied};
  const DirPath& program = install.program_dir();
  const DirPath& game = install.game_dir();
  TempDir other_game, elsewhere;
  const std::string& binary = install.program();

  Site() {
    WriteBytes(game / "LORD.EXE", "");
    WriteBytes(other_game / "lord.exe", "");
  }
  std::string ConfigName() const { return program / "ventar.cfg"; }
  std::string DataName() const { return program / "ventar.dat"; }
  ConfigRecord Configure() {
    ConfigRecord config{game.path(), game / "START.BAT", "---", "---", "---", "---"};
    WriteBytes(game / "START.BAT", kStartBatch);
    install.Configure(config);
    return config;
  }
  void Record(const std::vector<std::string>& names) {
    ActivityTable table;
    for (const std::string& name : names) table.push_back({name, 5});
    WriteBytes(DataName(), EncodeActivityTable(table));
  }
  std::vector<std::string> Recorded() {
    std::vector<std::string> names;
    for (const ActivityRecord& r : DecodeActivityTable(ReadBytes(DataName()), DataName())) {
      names.push_back(r.Name);
    }
    return names;
  }
  PtySession Start(bool piped_input = false) {
    PtySession::Options options;
    options.cwd = elsewhere.path();  // the files are found beside the program all the same
    options.piped_input = piped_input;
    return PtySession(binary, options);
  }
  // Backspaces over the pre-filled program directory.
  std::string Erase() const { return std::string(program.path().size(), '\x7f'); }
};

inline std::string NoSeparator(const std::string& dir) { return dir.substr(0, dir.size() - 1); }

inline void ExpectField(const std::string& config, size_t offset, const std::string& value) {
  ASSERT_GE(config.size(), offset + kConfigFieldWidth);
  EXPECT_EQ(static_cast<unsigned char>(config[offset]), value.size()) << "at " << offset;
  EXPECT_EQ(config.substr(offset + 1, value.size()), value) << "at " << offset;
}

inline void ExpectTerminalGivenBack(const PtySession& p) {
  EXPECT_NE(p.Modes().c_lflag & ICANON, 0u);
  EXPECT_NE(p.Modes().c_lflag & ECHO, 0u);
  EXPECT_EQ(p.Modes().c_lflag, p.InitialModes().c_lflag);
}

}  // namespace testing
}  // namespace ventar
