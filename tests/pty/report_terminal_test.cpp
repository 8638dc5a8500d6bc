// The text report at a terminal: the names in their colours.
#include <gtest/gtest.h>

#include "data/records.h"
#include "pty/pty_session.h"
#include "support/test_support.h"

namespace ventar {
namespace {

TEST(ReportAtTerminal, NamesShowInTheirColoursAndTheColourIsResetAtTheEnd) {
  testing::TempDir dir;
  const std::string program = testing::InstallBinary(dir.path());
  testing::WriteBytes(dir / "ventar.dat",
                      EncodeActivityTable({{"`2Old `@Mill", 3}, {"Pond`", 1}}));
  testing::PtySession session(program, {{"--report"}, "", false});
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_NE(session.text().find("   1  Old Mill     3   75.0%                    0\n"
                                "   2  Pond         1   25.0%                    0\n"),
            std::string::npos)
      << session.text();
  // Green, then light red for "Mill", as the configuration system shows them.
  EXPECT_NE(session.raw().find("\x1b[22;32mOld \x1b[22;91mMill"), std::string::npos)
      << session.raw();
  // The colour is reset at the end.
  const std::string& raw = session.raw();
  EXPECT_EQ(raw.substr(raw.size() - 4), "\x1b[0m") << raw;
}

}  // namespace
}  // namespace ventar
