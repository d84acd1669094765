/*
 * Tests the command-line parser by handing ParseOptions an argv and capturing what it prints. The
 * parser's work lands in globals: Mode bits, UPeriod, SRAMBits, PROMBits, UseSound, Verbose,
 * FlashID, LogFileName, the Headless options, the two CPUs' Trap and Trace, and OptionRefused. The
 * fixture puts those globals at known starting values and restores the saved settings afterwards.
 * Because a parse only changes what its options name, table-driven tests call SetUp again before
 * each row, so no row inherits another's changes. The usage text and Main without a file name are
 * checked byte for byte.
 */
#include "frontend/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cart/cart.h"
#include "cpu/cpu.h"
#include "frontend/frontend.h"
#include "machine/machine.h"
#include "support/machine_fixture.h"

namespace {

// What one parse produced: the file name ParseOptions returned (nullptr when none was accepted),
// its standard output, and its standard error.
struct Outcome {
  const char* file;
  std::string printed;
  std::string errors;  // standard error
};

// ParseOptions takes argc/argv as main gets them, so a program name goes in front and user
// arguments start at index 1. The const_cast only matches the char** parameter; the strings stay
// literals. Both streams are captured before the call and fetched after it, and the braced list is
// evaluated left to right, so stderr is fetched after stdout.
Outcome Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "mirl");
  std::vector<char*> argv;
  for (const char* a : args) argv.push_back(const_cast<char*>(a));
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const char* file = ParseOptions(static_cast<int>(argv.size()), argv.data());
  std::string printed = testing::internal::GetCapturedStdout();
  return {file, printed, testing::internal::GetCapturedStderr()};
}

// The starting values match the defaults the usage text lists (-verbose 1, -sound 22050, -logsnd
// LOG.MID, -trap FFFFFFFFh). saved_ is built with the fixture, before SetUp runs, so it holds the
// settings from before the test, and TearDown brings them back. TearDown also resets Headless and
// the CPU trap fields itself.
class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machinetest::DefaultSettings();
    Verbose = 1;
    UseSound = 22050;
    LogFileName = "LOG.MID";
    Headless = HeadlessOptions{};
    CPU7.Trap = CPU9.Trap = 0xFFFFFFFF;
    CPU7.Trace = CPU9.Trace = 0;
  }
  void TearDown() override {
    saved_.Restore();
    Headless = HeadlessOptions{};
    CPU7.Trap = CPU9.Trap = 0xFFFFFFFF;
    CPU7.Trace = CPU9.Trace = 0;
  }

 private:
  machinetest::SavedSettings saved_;
};

// Each row is the arguments plus the values every setting must hold afterwards. A value the parser
// rejects leaves the setting as SetUp left it. "-skip 0" gives UPeriod 100 and the default skip of
// 25 gives 75. "-skip 100", "25x" and "-1" are all rejected, so UPeriod stays 75. "-verbose '
// 12abc'" takes the leading number 12, while "junk" gives 0, not the default. An accepted -eeprom,
// -flash, -flashid or -defaulthw clears kModeGuessHW. A rejected one leaves Mode alone.
TEST_F(OptionsTest, ValuesReachTheSettings) {
  struct Case {
    std::vector<const char*> args;
    const char* file;
    uint32_t mode;
    int32_t uPeriod, sramBits, promBits, useSound;
    uint32_t verbose, flashID;
  };
  // m is the Mode every row starts from. guess is the bit that explicit backup sizes and
  // -defaulthw clear and -guesshw sets again.
  const uint32_t m = kDefaultMode, guess = kModeGuessHW;
  // Worked field cases: "-ds 3" fills the 0x300 field and "-ds 0" empties it; -tilt and -rtc share
  // the 0x30 field as 0x20 and 0x10, and the later option wins; -gs0, -gs1 and -gs3 put 0, 0x400
  // and 0x800 in the 0xC00 field. "-sound game.gba" takes the name as its quality, so it parses to
  // 0, and no file name is left. -eeprom accepts 6..16 and -flash 16..39 here, 40 being refused.
  const Case cases[] = {
      {{"-skip", "100", "game.gba"}, "game.gba", m, 75, 17, 6, 22050, 1, 0xD4BF},
      {{"-skip", "0", "game.gba"}, "game.gba", m, 100, 17, 6, 22050, 1, 0xD4BF},
      {{"-skip", "25x", "g"}, "g", m, 75, 17, 6, 22050, 1, 0xD4BF},
      {{"-skip", "-1", "g"}, "g", m, 75, 17, 6, 22050, 1, 0xD4BF},
      {{"-sound", "game.gba"}, nullptr, m, 75, 17, 6, 0, 1, 0xD4BF},
      {{"-sound", "-5", "g"}, "g", m, 75, 17, 6, 22050, 1, 0xD4BF},
      {{"-nosound", "g"}, "g", m, 75, 17, 6, 0, 1, 0xD4BF},
      {{"-eeprom", "14", "g"}, "g", m & ~guess, 75, 17, 14, 22050, 1, 0xD4BF},
      {{"-eeprom", "5", "g"}, "g", m, 75, 17, 6, 22050, 1, 0xD4BF},
      {{"-eeprom", "17", "g"}, "g", m, 75, 17, 6, 22050, 1, 0xD4BF},
      {{"-flash", "16", "g"}, "g", m & ~guess, 75, 16, 6, 22050, 1, 0xD4BF},
      {{"-flash", "15", "g"}, "g", m, 75, 17, 6, 22050, 1, 0xD4BF},
      {{"-flash", "40", "g"}, "g", m, 75, 17, 6, 22050, 1, 0xD4BF},  // no chip that large
      {{"-flashid", "09c2", "g"}, "g", m & ~guess, 75, 17, 6, 22050, 1, 0x09C2},
      {{"-flashid", "xyz", "g"}, "g", m, 75, 17, 6, 22050, 1, 0xD4BF},
      {{"-verbose", " 12abc", "g"}, "g", m, 75, 17, 6, 22050, 12, 0xD4BF},
      {{"-verbose", "junk", "g"}, "g", m, 75, 17, 6, 22050, 0, 0xD4BF},
      {{"-ds", "3", "g"}, "g", (m & ~0x300u) | 0x300, 75, 17, 6, 22050, 1, 0xD4BF},
      {{"-ds", "0", "g"}, "g", m & ~0x300u, 75, 17, 6, 22050, 1, 0xD4BF},
      {{"-ds", "4", "g"}, "g", m, 75, 17, 6, 22050, 1, 0xD4BF},
      {{"-tilt", "g"}, "g", (m & ~0x30u) | 0x20, 75, 17, 6, 22050, 1, 0xD4BF},
      {{"-tilt", "-rtc", "g"}, "g", (m & ~0x30u) | 0x10, 75, 17, 6, 22050, 1, 0xD4BF},
      {{"-gs1", "g"}, "g", (m & ~0xC00u) | 0x400, 75, 17, 6, 22050, 1, 0xD4BF},
      {{"-gs0", "g"}, "g", m & ~0xC00u, 75, 17, 6, 22050, 1, 0xD4BF},
      {{"-gs3", "g"}, "g", (m & ~0xC00u) | 0x800, 75, 17, 6, 22050, 1, 0xD4BF},
      {{"-nocrc", "-nds", "g"}, "g", (m & ~kModeCheckCart) | kModeNDS, 75, 17, 6, 22050, 1, 0xD4BF},
      {{"-nds", "-gba", "-crc", "g"}, "g", m, 75, 17, 6, 22050, 1, 0xD4BF},
      {{"-defaulthw", "g"}, "g", m & ~guess, 75, 17, 6, 22050, 1, 0xD4BF},
      {{"-defaulthw", "-guesshw", "g"}, "g", m, 75, 17, 6, 22050, 1, 0xD4BF},
      {{"-foo", "-vsync", "-nofill", "g"}, "g", m, 75, 17, 6, 22050, 1, 0xD4BF},
      {{"-CRC", "-nocrc", "g"}, "g", m & ~kModeCheckCart, 75, 17, 6, 22050, 1, 0xD4BF},  // case matters
  };
  // SetUp runs again for every row, since the previous row's parse changed the globals.
  for (const Case& c : cases) {
    SetUp();
    Outcome out = Parse(c.args);
    // The label names the first two arguments so a failing row can be found. With one argument the
    // second part is empty.
    std::string label = std::string(c.args[0]) + " " + (c.args.size() > 1 ? c.args[1] : "");
    if (c.file)
      EXPECT_STREQ(out.file, c.file) << label;
    else
      EXPECT_EQ(out.file, nullptr) << label;
    // None of these rows prints anything on standard output, not even the unknown "-foo" or the
    // upper-case "-CRC", which are skipped without a word.
    EXPECT_EQ(out.printed, "") << label;
    EXPECT_EQ(Mode, c.mode) << label;
    EXPECT_EQ(UPeriod, c.uPeriod) << label;
    EXPECT_EQ(SRAMBits, c.sramBits) << label;
    EXPECT_EQ(PROMBits, c.promBits) << label;
    EXPECT_EQ(UseSound, c.useSound) << label;
    EXPECT_EQ(Verbose, c.verbose) << label;
    EXPECT_EQ(FlashID, c.flashID) << label;
  }
}

// An option that needs a value but comes last prints "mirl: " plus its message on standard output
// and makes ParseOptions return nullptr, even though a parse of that option alone has no file to
// return anyway.
TEST_F(OptionsTest, MissingValuesEndTheParsing) {
  struct {
    const char* option;
    const char* message;
  } const cases[] = {
      {"-verbose", "No verbose level supplied"},     {"-skip", "No skipped frames percentage supplied"},
      {"-logsnd", "No file for soundtrack logging"}, {"-flashid", "No FlashID supplied"},
      {"-flash", "No FlashROM size supplied"},       {"-eeprom", "No EEPROM size supplied"},
      {"-ds", "No sound rendering method supplied"}, {"-sound", "No sound type supplied"},
      {"-trap", "No trap address supplied"},         {"-frames", "No frame count supplied"},
      {"-screenshot", "No file for the screenshot"}, {"-input", "No input script supplied"},
      {"-wav", "No file for wave output"},           {"-savestate", "No file for the snapshot"},
  };
  for (const auto& c : cases) {
    Outcome out = Parse({c.option});
    EXPECT_EQ(out.printed, std::string("mirl: ") + c.message + "\n") << c.option;
    EXPECT_EQ(out.file, nullptr);
  }
  // Parsing stops at the dangling -skip, but the file name and the -nocrc seen before it stay in
  // effect.
  Outcome out = Parse({"game.gba", "-nocrc", "-skip"});  // what came before still counts
  EXPECT_STREQ(out.file, "game.gba");
  EXPECT_FALSE(Mode & kModeCheckCart);
}

// Each Parse here builds on the previous one's globals, as SetUp is not called between them.
TEST_F(OptionsTest, FileNamesTrapsAndTheRest) {
  // Only the first file name is kept. Every later one is reported on its own line and does not
  // replace it.
  Outcome out = Parse({"a.gba", "b.gba", "c.gba"});
  EXPECT_STREQ(out.file, "a.gba");
  EXPECT_EQ(out.printed, "mirl: Excessive filename 'b.gba'\nmirl: Excessive filename 'c.gba'\n");

  // The keyword "now" turns on tracing in both CPUs and leaves their trap addresses untouched.
  Parse({"-trap", "now", "g"});
  EXPECT_EQ(CPU7.Trace, 1);
  EXPECT_EQ(CPU9.Trace, 1);
  EXPECT_EQ(CPU7.Trap, 0xFFFFFFFFu);
  // The address is read as hexadecimal without a prefix, so "8000000" becomes 0x08000000 in both
  // CPUs.
  Parse({"-trap", "8000000", "g"});
  EXPECT_EQ(CPU7.Trap, 0x08000000u);
  EXPECT_EQ(CPU9.Trap, 0x08000000u);
  // The 0x08000000 checked here is what the previous parse left.
  Parse({"-trap", "nowhere", "g"});  // not hexadecimal: left as it was
  EXPECT_EQ(CPU7.Trap, 0x08000000u);

  Parse({"-logsnd", "song.mid", "g"});
  EXPECT_STREQ(LogFileName, "song.mid");

  // Every headless option lands in the Headless structure, and none of them sets OptionRefused.
  Parse({"-headless", "-frames", "120", "-screenshot", "s.png", "-input", "k.txt", "-bench", "-wav", "o.wav",
         "-savestate", "s.sta", "g"});
  EXPECT_TRUE(Headless.Headless);
  EXPECT_EQ(Headless.Frames, 120u);
  EXPECT_STREQ(Headless.Screenshot, "s.png");
  EXPECT_STREQ(Headless.InputScript, "k.txt");
  EXPECT_TRUE(Headless.Bench);
  EXPECT_STREQ(Headless.WaveFile, "o.wav");
  EXPECT_STREQ(Headless.StateFile, "s.sta");
  EXPECT_FALSE(OptionRefused);
}

// A value that cannot be what was meant stops the run instead of changing its
// meaning: "-frames 1e9" must not run one frame, nor "-frames ten" run on.
TEST_F(OptionsTest, ValuesOutOfRangeAreRefused) {
  // Rows: arguments, whether the parse must be refused, and the frame count and sound rate
  // expected afterwards. A refused value leaves the field at SetUp's value (Frames 0, UseSound
  // 22050). -frames takes only a whole decimal number from 1 to 4294967295; 0, a sign, words, an
  // exponent, a trailing space, an empty string and 4294967296 are refused. -sound takes up to
  // 192000, so 192001 and larger are refused.
  struct {
    std::vector<const char*> args;
    bool refused;
    uint32_t frames;
    int32_t useSound;
  } const cases[] = {
      {{"-frames", "1", "g"}, false, 1, 22050},
      {{"-frames", "4294967295", "g"}, false, 4294967295u, 22050},
      {{"-frames", "0", "g"}, true, 0, 22050},
      {{"-frames", "-3", "g"}, true, 0, 22050},
      {{"-frames", "ten", "g"}, true, 0, 22050},
      {{"-frames", "1e9", "g"}, true, 0, 22050},
      {{"-frames", "12 ", "g"}, true, 0, 22050},
      {{"-frames", "", "g"}, true, 0, 22050},
      {{"-frames", "4294967296", "g"}, true, 0, 22050},
      {{"-frames"}, true, 0, 22050},
      {{"-sound", "192000", "g"}, false, 0, 192000},
      {{"-sound", "192001", "g"}, true, 0, 22050},
      {{"-sound", "2147483647", "g"}, true, 0, 22050},
      {{"-sound", "99999999999", "g"}, true, 0, 22050},
  };
  // Every row starts from SetUp's values, so a refusal left by one row cannot show up as the next
  // row's result.
  for (const auto& c : cases) {
    SetUp();
    Outcome out = Parse(c.args);
    std::string label = std::string(c.args[0]) + " " + (c.args.size() > 1 ? c.args[1] : "");
    EXPECT_EQ(OptionRefused, c.refused) << label;
    EXPECT_EQ(Headless.Frames, c.frames) << label;
    EXPECT_EQ(UseSound, c.useSound) << label;
    // A refused value is reported on standard error as "mirl: <option> wants …". A bare "-frames"
    // is refused too, but it takes the missing-value path, which prints on standard output, so its
    // standard error stays empty.
    if (c.refused && c.args.size() > 1)
      EXPECT_NE(out.errors.find(std::string("mirl: ") + c.args[0] + " wants "), std::string::npos)
          << label << ": " << out.errors;
    else
      EXPECT_EQ(out.errors, "") << label;
  }
  // The refusal from the first parse must not outlive the second one, which is valid.
  // OptionRefused is cleared when a parse starts.
  Parse({"-frames", "0", "g"});
  Parse({"-frames", "5", "g"});
  EXPECT_FALSE(OptionRefused) << "each parse starts afresh";
}

// The usage text is compared whole, so any change to an option or a key binding must be made here
// as well.
TEST_F(OptionsTest, UsageText) {
  testing::internal::CaptureStdout();
  PrintUsage();
  std::string usage = testing::internal::GetCapturedStdout();
  const char* expected =
      "Mirl 4.5 - GameBoy Advance emulator\n"
      "\nUsage: mirl [-option1 [-option2...]] filename\n"
      "\n[filename] = Name of the .GBA file to load as a cartridge\n"
      "\n[-option]  =\n"
      "  -skip <percent>     - Percentage of frames to skip [25]\n"
      "  -verbose <level>    - Select debugging messages [1]\n"
      "                          0 - Silent\n"
      "                          1 - Start-up messages\n"
      "                          2 - I/O accesses\n"
      "                          4 - Illegal memory accesses\n"
      "                          8 - DMA transfers\n"
      "                         16 - Illegal CPU ops\n"
      "                         32 - SWI calls\n"
      "                         64 - FlashROM/EEPROM/RTC\n"
      "                        128 - Sound messages\n"
      "                        256 - GameShark\n"
      "  -crc/-nocrc         - Check cartridge CRC/CMP [-crc]\n"
      "  -guesshw/-defaulthw - Guess FlashROM/EEPROM ID and size [-guesshw]\n"
      "  -flashid <id>       - Set FlashROM maker/device ID [D4BFh]\n"
      "  -flash <bits>       - Set FlashROM size, >=16 bits [17]\n"
      "  -eeprom <bits>      - Set EEPROM size, 6..16 bits [6]\n"
      "  -tilt/-rtc          - Emulate tilt sensor or real time clock chip [-rtc]\n"
      "  -gs0/-gs1/-gs3      - GameShark cheats encryption: none/v1/v3 [-gs3]\n"
      "  -logsnd <filename>  - Write soundtrack to a MIDI file [LOG.MID]\n"
      "  -ds <method>        - Sound rendering method [2]\n"
      "                          0 - Off\n"
      "                          1 - Automatic\n"
      "                          2 - Accurate\n"
      "                          3 - Fast\n"
      "  -sound [<quality>]  - Sound emulation quality [22050]\n"
      "  -nosound            - Same as '-sound 0'\n"
      "  -trap <address>     - Trap execution when PC reaches address [FFFFFFFFh]\n"
      "                        (the keyword 'now' traps immediately)\n"
      "  -headless           - Run without window, sound device or settings\n"
      "  -frames <n>         - Stop after n frames [run on]\n"
      "  -screenshot <file>  - Write the last drawn frame to a PNG file at exit\n"
      "  -input <file>       - Press keys from a script of '<frame> <keys>' lines\n"
      "  -bench              - Print frames, seconds and frames per second at exit\n"
      "  -wav <file>         - Write the wave output to a WAV file\n"
      "  -savestate <file>   - Write a snapshot (.STA) after the last frame\n"
      "\nKeyboard bindings:\n"
      "  [SPACE]        - FIRE-A button (also: [SHIFT],A,S,D,F,G,H,J,K,L)\n"
      "  [CONTROL]      - FIRE-B button (also: Z,X,C,V,B,N,M)\n"
      "  [Q]            - FIRE-L button (also: E,T,U,O)\n"
      "  [W]            - FIRE-R button (also: R,Y,I,P)\n"
      "  [TAB]          - SELECT button\n"
      "  [ENTER]        - START button\n"
      "  [ESC]          - Quit emulation (also: [F12])\n"
      "  [PGUP]         - Fast-forward emulation (also: [F9])\n"
      "  [PGDOWN]       - Toggle GameShark cheats\n"
      "  [BACKSPACE]    - Rewind emulation while held\n"
      "  [F1]           - Go into the built-in debugger\n"
      "  [F2]           - Turn soundtrack logging on/off\n"
      "  [F3]           - Turn FIRE-A button autofire on/off\n"
      "  [ALT]+[F3]     - Turn FIRE-L button autofire on/off\n"
      "  [F4]           - Turn FIRE-B button autofire on/off\n"
      "  [ALT]+[F4]     - Close the window and quit emulation\n"
      "  [F5]           - Invoke built-in menu\n"
      "  [F6]           - Load emulation state from .STA file\n"
      "  [F7]           - Save emulation state to .STA file\n"
      "  [F8]           - Replay the last seconds of input\n"
      "  [F9]           - Fast-forward emulation (also: [PGUP])\n"
      "  [F10]          - Save a screenshot (with [ALT]: as the window shows it)\n"
      "  [F11]          - Reset GBA hardware\n"
      "  [F12]          - Quit emulation (also: [ESC])\n"
      "  [HOME]         - Open the last cartridge again (File menu list)\n"
      "  [SHIFT]+[Fn]   - Save state slot n, F1-F9 (F10: slot 0)\n"
      "  [CTRL]+[Fn]    - Load state slot n, F1-F9 (F10: slot 0)\n"
      "  [ALT]+[PGUP]   - Increase audio volume\n"
      "  [ALT]+[PGDOWN] - Decrease audio volume\n"
      "  [0]            - Turn all sound on/off\n"
      "  [1]-[4]        - Turn melodic sound channels on/off\n"
      "  [[],[]]        - Turn direct sound channels on/off\n"
      "  [5]-[8]        - Turn backgrounds display on/off\n"
      "  [9]            - Turn sprites display on/off\n"
      "  [-]            - Decrease light sensor value (Boktai)\n"
      "  [=]            - Increase light sensor value (Boktai)\n"
      "  [ALT]+[ENTER]  - Switch between full scren and window modes\n";
  EXPECT_EQ(usage, expected);

  // Main without a file name prints exactly this and starts nothing.
  char program[] = "mirl";
  // Main takes non-const char*, so the arguments are writable arrays rather than literals. With
  // only "-nocrc" there is no file name.
  char option[] = "-nocrc";
  char* argv[] = {program, option};
  testing::internal::CaptureStdout();
  EXPECT_EQ(Main(2, argv), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
}

}  // namespace
