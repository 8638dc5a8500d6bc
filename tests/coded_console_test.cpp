#include "console/coded_console.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace ventar {
namespace {

using testing::FakeConsole;

TEST(WriteCoded, CarriesOutCodesAndNeverShowsThem) {
  struct Case {
    std::string text, shown;
  } cases[] = {
      {"plain", "plain"},
      {"`2Is `%START.BAT", "<2>Is <15>START.BAT"},
      {"a`xb", "ab"},             // outside the table: dropped, colour unchanged
      {"tail`", "tail"},          // a lone backquote at the end
      {"``1x", "1x"},             // the second backquote is the first one's code character
      {"`0`!`@`#`$`9", "<10><11><12><13><14><9>"},
      {"", ""},
  };
  for (const Case& c : cases) {
    FakeConsole console;
    WriteCoded(console, c.text);
    EXPECT_EQ(console.output, c.shown) << c.text;
    FakeConsole line_console;
    WriteCodedLine(line_console, c.text);
    EXPECT_EQ(line_console.output, c.shown + "\n") << c.text;
  }
}

TEST(EditLine, TypingBackspaceCtrlUAndEnter) {
  struct Case {
    std::string start, keys, result, echo;
  } cases[] = {
      {"", "abc\r", "abc", "abc\n"},
      {"C:\\V\\", "\r", "C:\\V\\", "C:\\V\\\n"},
      {"ab", "\b\bx\r", "x", "ab\b \b\b \bx\n"},
      // Backspace never goes back past the start of the field, into the prompt.
      {"", "\b\r", "", "\n"},
      {"ab", "\b\b\bx\r", "x", "ab\b \b\b \bx\n"},
      {"`2A", "\bB\r", "`2B", "<2>A\b \bB\n"},       // the start shows coded, keeps its codes
      {"`2", "\b\r", "`", "<2>\n"},                   // a code was never shown: nothing to rub out
      // Ctrl-U takes back the whole field, shown as that many Backspaces.
      {"C:\\V\\", "\x15" "D:\\\r", "D:\\", "C:\\V\\\b \b\b \b\b \b\b \b\b \bD:\\\n"},
      {"`2AB", "\x15\r", "", "<2>AB\b \b\b \b\n"},
      {"", "ab\x15\x15\r", "", "ab\b \b\b \b\n"},
      // Control characters are neither kept nor shown.
      {"", "a\x1b\x04\tb\x01\x1f\x7f\n\r", "ab", "ab\n"},
      {"", "`x\r", "`x", "`x\n"},                     // typed backquotes are plain text
      {"", std::string("a\0Hb\r", 5), "ab", "ab\n"},  // a cursor key (0, scan code) is ignored
  };
  for (const Case& c : cases) {
    FakeConsole console(c.keys);
    EXPECT_EQ(EditLine(console, c.start), c.result) << c.keys;
    EXPECT_EQ(console.output, c.echo) << c.keys;
  }
}

TEST(EditLine, KeepsAtMost255CharactersButEchoesEveryKey) {
  FakeConsole console(std::string(256, 'x') + "\r");
  EXPECT_EQ(EditLine(console, ""), std::string(255, 'x'));
  EXPECT_EQ(console.output, std::string(256, 'x') + "\n");
}

TEST(EditLine, EndOfInputEndsTheProgramInsteadOfWaiting) {
  FakeConsole console("abc");
  try {
    EditLine(console, "");
    ADD_FAILURE();
  } catch (const ProgramEnd& end) {
    EXPECT_NE(end.status, 0);
    EXPECT_FALSE(end.message.empty());
  }
}

}  // namespace
}  // namespace ventar
