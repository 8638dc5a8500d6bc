// The real program's first argument: options, with "-" or in the DOS
// manner with "/", answer and touch no file; a module's name is the first
// word, as a DOS command tail splits it.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/dispatch.h"
#include "data/paths.h"
#include "data/records.h"
#include "data/text.h"
#include "support/test_support.h"

namespace ventar {
namespace {

using testing::InstallBinary;
using testing::ListDir;
using testing::ReadBytes;
using testing::TempDir;

// Drops each "\r", so that one expected text with plain "\n" fits a host that ends its lines with
// "\r\n" as well.
std::string WithoutCarriageReturns(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// The table fixes how an option is matched: after "/" the case of the letters does not count, so
// "/HeLp" gives the usage, while after "--" it does, so "--HELP" is unknown. The whole word has to
// match, hence "/helpme" is refused, and a module name behind the option changes nothing. An
// unknown option is reported exactly as typed.
TEST(CommandLineOptions, AnswerOnTheirOwnStreamAndLeaveTheProgramDirectoryEmpty) {
  enum Answer { kUsage, kVersion, kUnknown };
  struct Case {
    std::vector<std::string> args;
    Answer answer;
    std::string named = "";  // the option an unknown one is reported as
  } cases[] = {
      {{"--help"}, kUsage},
      {{"-h"}, kUsage},
      {{"-?"}, kUsage},
      {{"/?"}, kUsage},
      {{"--help", "Pond"}, kUsage},
      {{"/h"}, kUsage},
      {{"/H"}, kUsage},
      {{"/help"}, kUsage},
      {{"/HeLp", "Pond"}, kUsage},
      {{"--version"}, kVersion},
      {{"/version"}, kVersion},
      {{"/VERSION"}, kVersion},
      {{"/x"}, kUnknown, "/x"},
      {{"/"}, kUnknown, "/"},
      {{"/helpme"}, kUnknown, "/helpme"},
      {{"/report"}, kUnknown, "/report"},
      {{"/MAINT", "1"}, kUnknown, "/MAINT"},
      {{"--bogus"}, kUnknown, "--bogus"},
      {{"-"}, kUnknown, "-"},
      {{"--HELP"}, kUnknown, "--HELP"},
      {{"-x", "Pond"}, kUnknown, "-x"},
      {{"-maint", "1"}, kUnknown, "-maint"},
  };
  for (const Case& c : cases) {
    const std::string what = c.args[0];
    TempDir dir;
    const std::string program = InstallBinary(dir.path());
    // What is left of the path once its directory is cut off; the usage and the refusal both call
    // the program by this name.
    const std::string name = program.substr(DirectoryOf(program).size());
    // Taken after the installation, so the binary is in both listings and just a file made by the
    // run itself can differ.
    const std::vector<std::string> before = ListDir(dir.path());

    // The two streams are kept apart because each case also checks that the other stream stays
    // empty.
    testing::RunResult result = testing::RunKeepingErrorsApart(program, c.args);
    const std::string out = WithoutCarriageReturns(result.output);
    const std::string errors = WithoutCarriageReturns(result.errors);
    EXPECT_EQ(ListDir(dir.path()), before) << what << ": no ventar.dat, bulletin or lock file";
    switch (c.answer) {
      // A search backwards from position 0 can match at the start alone, so this demands that the
      // usage be the very first output.
      case kUsage:
        EXPECT_EQ(result.status, 0) << what;
        EXPECT_EQ(out.rfind("Usage: " + name + " [CONFIG | MAINT node | module]\n", 0), 0u)
            << what << "\n"
            << out;
        for (const std::string& part :
             {name + " MAINT 1 ", name + " Pond ",
              name + " --report [--format=text|csv|json|html] [--sort=uses|recent]",
              std::string("ventar.cfg"), std::string("manual.md")}) {
          EXPECT_NE(out.find(part), std::string::npos) << what << ": " << part << "\n" << out;
        }
        // Where the files live: the program's own directory.
        EXPECT_NE(UpperCased(out).find("\n  " + UpperCased(dir.path()) + "\n"), std::string::npos)
            << what << "\n"
            << out;
        EXPECT_EQ(errors, "") << what;
        break;
      case kVersion:
        EXPECT_EQ(result.status, 0) << what;
        EXPECT_EQ(out, "Ventar " VENTAR_VERSION "\n") << what;
        EXPECT_EQ(errors, "") << what;
        break;
      case kUnknown:
        EXPECT_EQ(result.status, kUsageStatus) << what;
        EXPECT_EQ(out, "") << what;
        EXPECT_EQ(errors,
                  "Unknown option " + c.named + "; " + name + " --help lists the options.\n")
            << what;
        break;
    }
  }
}

// Blanks and tabs in front are skipped, and the next blank or control character ends the name: "
// `0Pond\x01tail" is counted as "`0Pond", its colour code included.
TEST(CommandLineModuleName, IsTheFirstWordOfTheFirstArgument) {
  struct Case {
    std::string argument;
    std::string counted;
  } cases[] = {
      {"Po nd", "Po"},
      {"\tPond", "Pond"},
      {"  `0Pond\x01tail", "`0Pond"},
      {"Pond\t", "Pond"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string program = InstallBinary(dir.path());
    testing::RunResult result = testing::Run(program, {c.argument});
    // Stops the test here, since after a failed run there may be no data file to compare.
    ASSERT_EQ(result.status, 0) << c.counted << "\n" << result.output;
    // No ventar.cfg: the use is counted and no bulletin is written.
    EXPECT_EQ(ReadBytes(dir / kDataFileName), EncodeActivity({c.counted, 1})) << c.counted;
  }
}

}  // namespace
}  // namespace ventar
