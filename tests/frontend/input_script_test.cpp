#include "frontend/input_script.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(InputScript, KeysHoldUntilTheNextLine) {
  InputScript script;
  int line = 0;
  ASSERT_TRUE(
      ParseInputScript("# title screen\n"
                       "0 -\n"
                       "\n"
                       "10 START\n"
                       "12 A+RIGHT\r\n"
                       "  20   L+R+SELECT+UP+DOWN+LEFT+B  \n"
                       "30 -\n",
                       script, line));
  struct {
    uint32_t frame, keys;
  } const cases[] = {{1, 0},      {9, 0},      {10, 0x008}, {11, 0x008}, {12, 0x011},
                     {19, 0x011}, {20, 0x3E6}, {29, 0x3E6}, {30, 0},     {1000, 0}};
  for (const auto& c : cases) EXPECT_EQ(script.KeysAt(c.frame), c.keys) << c.frame;

  ASSERT_TRUE(ParseInputScript("", script, line));
  EXPECT_EQ(script.KeysAt(5), 0u);
  ASSERT_TRUE(ParseInputScript("5 A\n5 B\n", script, line));  // the later line of a frame wins
  EXPECT_EQ(script.KeysAt(5), 0x002u);
  // The window's function keys, apart from the buttons.
  ASSERT_TRUE(ParseInputScript("5 F5\n6 F1+A\n7 F10+F12\n", script, line));
  EXPECT_EQ(script.KeysAt(5), kScriptF1 << 4);
  EXPECT_EQ(script.KeysAt(6), kScriptF1 | 0x001u);
  EXPECT_EQ(script.KeysAt(7), kScriptF1 << 9 | kScriptF1 << 11);
  ASSERT_TRUE(ParseInputScript("5 BACKSPACE+LEFT\n", script, line));  // the rewind key
  EXPECT_EQ(script.KeysAt(5), kScriptBackspace | 0x020u);
}

TEST(InputScript, MalformedLinesAreReportedByNumber) {
  struct {
    const char* text;
    int line;
  } const cases[] = {
      {"0 A\nten B\n", 2},    {"0 a\n", 1},   {"0 A++B\n", 1}, {"0\n", 1},    {"0 A B\n", 1},
      {"5 A\n3 B\n", 2},      {"-1 A\n", 1},  {"1 A+\n", 1},   {"1 +A\n", 1}, {"# c\n\n7 X\n", 3},
      {"99999999999 A\n", 1}, {"1 F13\n", 1}, {"1 F0\n", 1},   {"1 f5\n", 1},
  };
  for (const auto& c : cases) {
    InputScript script;
    int line = 0;
    EXPECT_FALSE(ParseInputScript(c.text, script, line)) << c.text;
    EXPECT_EQ(line, c.line) << c.text;
    EXPECT_TRUE(script.Steps.empty());
  }
}

}  // namespace
