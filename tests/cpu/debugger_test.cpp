#include "frontend/debugger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cpu/disasm.h"
#include "frontend/input.h"
#include "frontend/screen.h"
#include "frontend/toolkit.h"
#include "host/headless/host_headless.h"
#include "machine/bus.h"
#include "machine/machine.h"
#include "machine/registers.h"
#include "support/screen_text.h"

namespace {

using screen_text::CellShows;
using screen_text::Picture;
using screen_text::Text;

constexpr int kClipX = 130, kClipW = 240, kClipH = 160;
constexpr int kLines = kClipH / 8 - 3;  // 17 rows of code
constexpr uint32_t kROM = 0x08000000, kStack = 0x03007F00;
constexpr uint32_t kStart = kROM + 0x100;

// The strings of a string list.
std::vector<std::string> Lines(const char* list) {
  std::vector<std::string> lines;
  for (const char* s = list; *s; s += std::strlen(s) + 1) lines.emplace_back(s);
  return lines;
}

// A disassembly line as a view row shows it: cut to 19 cells, the last one
// then showing the cut mark.
std::string Shown19(const char* line) {
  std::string text = line;
  if (text.size() > 19) text = text.substr(0, 18) + static_cast<char>(kGlyphCut);
  return text;
}

std::string Hex8(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

class DebuggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptReset();
    ASSERT_TRUE(MakeImage(frame_, 500, 160));
    SetScreen(&frame_, kClipX, 0, kClipW, kClipH);
    // Code in a cartridge page and a stack in internal work RAM, reached
    // through the read page table as the debugger reads them.
    saved_rom_page_ = RdPage[kROM >> 14];
    saved_stack_page_ = RdPage[kStack >> 14];
    RdPage[kROM >> 14] = rom_.data();
    RdPage[kStack >> 14] = ram_.data();
    for (uint32_t i = 0; i < rom_.size() / 4; ++i) PutWord(kROM + 4 * i, 0xE2800000 | i);  // ADD R0,R0,#i
    cpu_.CPSR = 0x1F;
    cpu_.R[13] = kStack;
    cpu_.R[15] = kStart;
    cpu_.Trap = kStart;
    cpu_.Trace = 1;  // as the run loop leaves it on reaching the trap
  }
  void TearDown() override {
    RdPage[kROM >> 14] = saved_rom_page_;
    RdPage[kStack >> 14] = saved_stack_page_;
    SetScreen(nullptr, 0, 0, 0, 0);  // the picture goes with the fixture
    ReleaseImage(frame_);
    ScriptReset();
  }

  void PutWord(uint32_t address, uint32_t word) {
    std::vector<uint8_t>& block = (address >> 24) == 8 ? rom_ : ram_;
    for (int i = 0; i < 4; ++i) block[(address & 0x3FFF) + i] = static_cast<uint8_t>(word >> (8 * i));
  }

  // Runs the debugger over the queued keys; every key must be used.
  uint8_t Run() {
    const uint8_t result = EnterDebugARM(cpu_);
    EXPECT_EQ(ScriptPending(), 0);
    return result;
  }
  void Keys(std::initializer_list<uint32_t> keys) {
    for (uint32_t key : keys) ScriptKey(key);
  }

  Picture Live() const { return {frame_.Pixels + kClipX, frame_.LineLength}; }
  Picture Shown(size_t i) const { return {ScriptFrames().at(i).data(), kClipW}; }
  Picture Last() const { return Shown(ScriptFrames().size() - 1); }

  // The address shown on view row i (0-based).
  std::string RowAddress(const Picture& p, int i) const { return Text(p, 1, i + 2, 8); }

  Image frame_;
  CpuState cpu_{};
  std::vector<uint8_t> rom_ = std::vector<uint8_t>(0x4000);
  std::vector<uint8_t> ram_ = std::vector<uint8_t>(0x4000);
  uint8_t* saved_rom_page_ = nullptr;
  uint8_t* saved_stack_page_ = nullptr;
};

TEST_F(DebuggerTest, WithoutAScreenTheGameRunsOn) {
  SetScreen(nullptr, 0, 0, 0, 0);
  ScriptKey('Q');
  EXPECT_EQ(EnterDebugARM(cpu_), 1);
  EXPECT_EQ(ScriptPending(), 1);  // no key was read
  EXPECT_EQ(cpu_.Trace, 1);
  EXPECT_EQ(cpu_.Trap, kStart);
}

TEST_F(DebuggerTest, DisassemblyViewShowsTheCodeFromR15) {
  ScriptKey(kKeyEnter);
  ASSERT_EQ(Run(), 1);
  ASSERT_EQ(ScriptFrames().size(), 1u);
  const Picture p = Shown(0);
  EXPECT_EQ(Text(p, 9, 0, 12), "ARM Debugger");
  EXPECT_TRUE(CellShows(p, 9, 0, 'A', 0x7FFF, 0));
  EXPECT_TRUE(CellShows(p, 0, 2, kGlyphPointer));  // the cursor on the first row
  char line[kDisasmTextSize];
  for (int i = 0; i < kLines; ++i) {
    const uint32_t address = kStart + 4 * i;
    SCOPED_TRACE(i);
    EXPECT_EQ(RowAddress(p, i), Hex8(address));
    DisasmARM(line, QPeekARM(address), address);
    const std::string want = Shown19(line);
    EXPECT_EQ(Text(p, 10, i + 2, static_cast<int>(want.size())), want);
  }
  // The next instruction's row is marked white on red, the others ':' black on white.
  EXPECT_TRUE(CellShows(p, 9, 2, 6, 0x7FFF, 0x7C00));
  EXPECT_TRUE(CellShows(p, 1, 2, '0', 0x7FFF, 0x7C00));
  EXPECT_TRUE(CellShows(p, 9, 3, ':', 0, 0x7FFF));
  EXPECT_TRUE(CellShows(p, 1, 3, '0', 0, 0x7FFF));
}

TEST_F(DebuggerTest, EnterExecutesOneInstructionAndKeepsTracing) {
  ScriptKey(kKeyEnter);
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(cpu_.R[15], kStart);
  EXPECT_EQ(cpu_.Trace, 1);
  EXPECT_EQ(cpu_.Trap, kStart);
}

TEST_F(DebuggerTest, ContinueAndEscClearTheBreakpoint) {
  for (uint32_t key : {uint32_t{'C'}, uint32_t{kKeyEsc}}) {
    SCOPED_TRACE(key);
    cpu_.Trace = 1;
    cpu_.Trap = kStart;
    ScriptKey(key);
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(cpu_.Trace, 0);
    EXPECT_EQ(cpu_.Trap, 0x0000FFFFu);
    EXPECT_EQ(cpu_.R[15], kStart);
  }
}

TEST_F(DebuggerTest, QuitOrALostScreenStopsTheEmulation) {
  ScriptKey('Q');
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(cpu_.Trace, 1);
  SetScreen(&frame_, kClipX, 0, kClipW, kClipH);
  EXPECT_EQ(Run(), 0);  // no key comes: the window closed
}

TEST_F(DebuggerTest, OtherKeysAreIgnored) {
  Keys({'X', '1', 'q', kKeyF1, kKeyEnter});
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(cpu_.Trace, 1);
  EXPECT_EQ(ScriptFrames().size(), 5u);  // one wait per key, no redraw
}

// Run to the cursor's row: the row below the current instruction in each
// instruction set, after moving the cursor and the view in various ways.
TEST_F(DebuggerTest, RunToCursorSetsTheTrapToTheRowsAddress) {
  struct Case {
    bool thumb;
    std::vector<uint32_t> keys;
    uint32_t trap;
  };
  const uint32_t page = 4 * kLines;
  std::vector<uint32_t> to_last_row(kLines - 1, kKeyDown);
  std::vector<uint32_t> past_last_row = to_last_row;
  past_last_row.push_back(kKeyDown);  // scrolls the view by 4 bytes
  const Case cases[] = {
      {false, {kKeyDown, kKeyDown, kKeyDown}, kStart + 12},
      {true, {kKeyDown, kKeyDown, kKeyDown}, kStart + 6},
      {false, {kKeyUp}, kStart - 4},  // the view moves back, the cursor stays on the first row
      {true, {kKeyUp}, kStart - 4},   // two THUMB instructions back
      {false, to_last_row, kStart + page - 4},
      {false, past_last_row, kStart + page},
      {true, past_last_row, kStart + 4 + 2 * (kLines - 1)},
      {false, {kKeyRight}, kStart + page},
      {false, {kKeyRight, kKeyLeft, kKeyLeft}, kStart - page},
      {false, {'G', '8', '0', '0', '0', '2', '0', '0', kKeyEnter, kKeyDown}, 0x08000204},
      {false, {kKeyDown, 'G', '8', kKeyEsc}, kStart + 4},  // cancelled: the view stays
      {false, {kKeyDown, 'G', '8', kKeyBackspace, kKeyBackspace}, kStart + 4},
      {false, {kKeyDown, 'G', kKeyEnter}, kStart + 4},  // nothing entered
      {true, {'M', kKeyDown}, kStart + 2},              // J and R use the last disassembly
      {true, {'S', kKeyDown}, kStart + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "thumb " << c.thumb << ", " << c.keys.size() << " keys");
    ScriptReset();
    SetScreen(&frame_, kClipX, 0, kClipW, kClipH);
    cpu_.CPSR = c.thumb ? 0x3F : 0x1F;
    cpu_.Trace = 1;
    cpu_.Trap = kStart;
    for (uint32_t key : c.keys) ScriptKey(key);
    ScriptKey('R');
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(cpu_.Trap, c.trap);
    EXPECT_EQ(cpu_.Trace, 0);
    EXPECT_EQ(cpu_.R[15], kStart);
  }
}

TEST_F(DebuggerTest, ThumbRowsAreTwoBytesApart) {
  cpu_.CPSR = 0x3F;
  PutWord(kStart, 0x20052101);  // MOV R1,#1 ; MOV R0,#5
  Keys({kKeyEnter});
  ASSERT_EQ(Run(), 1);
  const Picture p = Shown(0);
  char line[kDisasmTextSize];
  for (int i = 0; i < kLines; ++i) {
    const uint32_t address = kStart + 2 * i;
    SCOPED_TRACE(i);
    EXPECT_EQ(RowAddress(p, i), Hex8(address));
    DisasmTHUMB(line, WPeekARM(address) & 0xFFFF, address);
    const std::string want = Shown19(line);
    EXPECT_EQ(Text(p, 10, i + 2, static_cast<int>(want.size())), want);
  }
  EXPECT_NE(Text(p, 10, 2, 8), Text(p, 10, 3, 8));  // two different halfwords of one word
}

TEST_F(DebuggerTest, JumpMovesR15ToTheCursorRow) {
  Keys({kKeyDown, kKeyDown, 'J', kKeyEnter});
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(cpu_.R[15], kStart + 8);
  // The redrawn view marks the new next instruction and not the old one.
  const Picture p = Last();
  EXPECT_TRUE(CellShows(p, 9, 4, 6, 0x7FFF, 0x7C00));
  EXPECT_TRUE(CellShows(p, 9, 2, ':', 0, 0x7FFF));
  EXPECT_TRUE(CellShows(p, 0, 4, kGlyphPointer));
}

TEST_F(DebuggerTest, MemoryViewShowsBytesAndCharacters) {
  PutWord(kStart, 0x1F807F41);
  Keys({'M', 'D', kKeyEnter});
  ASSERT_EQ(Run(), 1);
  ASSERT_EQ(ScriptFrames().size(), 3u);
  const Picture memory = Shown(1);
  EXPECT_EQ(RowAddress(memory, 0), Hex8(kStart));
  EXPECT_EQ(Text(memory, 10, 2, 18), "41 7F 80 1F : A\x7F..");
  EXPECT_EQ(RowAddress(memory, 1), Hex8(kStart + 4));
  EXPECT_EQ(Text(memory, 10, 3, 18), "41 00 80 E2 : A...");
  // D goes back to the disassembly.
  char line[kDisasmTextSize];
  DisasmARM(line, 0x1F807F41, kStart);
  const std::string want = Shown19(line);
  EXPECT_EQ(Text(Shown(2), 10, 2, static_cast<int>(want.size())), want);
}

TEST_F(DebuggerTest, StackViewStartsExactlyAtR13) {
  cpu_.R[13] = kStack + 2;  // not a multiple of 4
  PutWord(kStack, 0x44434241);
  PutWord(kStack + 4, 0x48474645);
  Keys({'S', kKeyEnter});
  ASSERT_EQ(Run(), 1);
  const Picture p = Last();
  EXPECT_EQ(RowAddress(p, 0), Hex8(kStack + 2));
  EXPECT_TRUE(CellShows(p, 9, 2, 5, 0x7FFF, 0x000C));  // the stack pointer's row
  EXPECT_EQ(Text(p, 10, 2, 18), "43 44 45 46 : CDEF");
  EXPECT_EQ(RowAddress(p, 1), Hex8(kStack + 6));
  EXPECT_TRUE(CellShows(p, 0, 2, kGlyphPointer));
}

TEST_F(DebuggerTest, CPUStateLines) {
  for (int i = 0; i < 16; ++i) cpu_.R[i] = 0x01010101u * i + 0x10;
  cpu_.CPSR = 0x900000BF;  // N, V, I, T; SYSTEM
  char list[kDebugBoxSize];
  CPUStateLines(cpu_, list);
  const std::vector<std::string> want = {
      "R00:00000010  R08:08080818", "R01:01010111  R09:09090919", "R02:02020212  R10:0A0A0A1A",
      "R03:03030313  R11:0B0B0B1B", "R04:04040414  R12:0C0C0C1C", "R05:05050515  R13:0D0D0D1D",
      "R06:06060616  R14:0E0E0E1E", "R07:07070717  R15:0F0F0F1F", " ",
      "FLAGS:N..VI.T  MODE:SYSTEM"};
  EXPECT_EQ(Lines(list), want);

  const struct {
    uint32_t cpsr;
    const char* line;
  } modes[] = {{0x10, "FLAGS:.......  MODE:USER"},  {0x11, "FLAGS:.......  MODE:FIQ"},
               {0x12, "FLAGS:.......  MODE:IRQ"},   {0x13, "FLAGS:.......  MODE:SVC"},
               {0x17, "FLAGS:.......  MODE:ABORT"}, {0x1B, "FLAGS:.......  MODE:UNDEF"},
               {0x14, "FLAGS:.......  MODE:OTHER"}, {0x6000004F, "FLAGS:.ZC..F.  MODE:OTHER"}};
  for (const auto& m : modes) {
    cpu_.CPSR = m.cpsr;
    CPUStateLines(cpu_, list);
    EXPECT_EQ(Lines(list).back(), m.line);
  }
}

TEST_F(DebuggerTest, VShowsTheCPUStateBox) {
  for (int i = 0; i < 16; ++i) cpu_.R[i] = 0x11111111u * (i & 7);
  cpu_.R[15] = kStart;
  Keys({'V', kKeyEnter, kKeyEnter});
  ASSERT_EQ(Run(), 1);
  ASSERT_EQ(ScriptFrames().size(), 3u);  // the view, the box, the view again
  // A 28 x 13 box, centred: title on row 3, lines from row 5, column 2.
  const Picture box = Shown(1);
  EXPECT_EQ(Text(box, 10, 3, 9), "CPU State");
  EXPECT_TRUE(CellShows(box, 10, 3, 'C', 0x0180, 0x7FFF));
  EXPECT_EQ(Text(box, 2, 5, 26), "R00:00000000  R08:00000000");
  EXPECT_EQ(Text(box, 2, 12, 26), "R07:77777777  R15:08000100");
  EXPECT_EQ(Text(box, 2, 14, 26), "FLAGS:.......  MODE:SYSTEM");
  EXPECT_EQ(Text(Shown(2), 9, 0, 12), "ARM Debugger");  // redrawn over the box
}

TEST_F(DebuggerTest, GBAStateLinesComeFromTheIORegisters) {
  std::vector<uint8_t> io(0x4000);
  auto put = [&io](uint32_t offset, uint16_t value) {
    io[offset] = static_cast<uint8_t>(value);
    io[offset + 1] = static_cast<uint8_t>(value >> 8);
  };
  put(VCOUNT, 105);
  put(DISPCONT, 0x0403);
  put(DISPSTAT, 0x1234);
  for (uint32_t bg = 0; bg < 4; ++bg) {
    put(BG0CONT + 2 * bg, 0x1C00 + bg);
    put(BG0HOFS + 4 * bg, 10 * bg + 1);
    put(BG0VOFS + 4 * bg, 10 * bg + 2);
  }
  put(BLDCONT, 0x3F41);
  put(MOSAIC, 0x1111);
  put(WININ, 0x3F3F);
  put(WINOUT, 0x001F);
  put(WIN0H, 0x10F0);  // window 0: x 16..240
  put(WIN0V, 0x20A0);  //           y 32..160
  put(WIN1H, 0x0102);
  put(WIN1V, 0x0304);
  put(IMASTER, 1);
  put(WSCONT, 0x4317);
  put(ISWITCH, 0x2001);
  put(IFLAGS, 0x0005);
  put(KEYCONT, 0xC00F);
  put(KEYSTAT, 0x03FE);
  char list[kDebugBoxSize];
  GBAStateLines(io.data(), list);
  const std::vector<std::string> want = {"VCOUNT :105",
                                         "DSPCONT:0403 DSPSTAT:1234",
                                         "BG0CONT:1C00 at 1,2",
                                         "BG1CONT:1C01 at 11,12",
                                         "BG2CONT:1C02 at 21,22",
                                         "BG3CONT:1C03 at 31,32",
                                         "BLDCONT:3F41 MOSAIC :1111",
                                         "WININ  :3F3F WINOUT :001F",
                                         "WINDOW0 at 16,32-240,160",
                                         "WINDOW1 at 1,3-2,4",
                                         "IMASTER:0001 WSCONT :4317",
                                         "ISWITCH:2001 IFLAGS :0005",
                                         "KEYCONT:C00F KEYSTAT:03FE"};
  EXPECT_EQ(Lines(list), want);

  // N shows the same lines in a box.
  uint8_t* saved = IO;
  IO = io.data();
  Keys({'N', kKeyEnter, 'Q'});
  EXPECT_EQ(Run(), 0);
  IO = saved;
  ASSERT_EQ(ScriptFrames().size(), 3u);
  // A 27 x 16 box, centred: lines from row 4, column 2.
  EXPECT_EQ(Text(Shown(1), 2, 4, 11), "VCOUNT :105");
  EXPECT_EQ(Text(Shown(1), 2, 16, 25), "KEYCONT:C00F KEYSTAT:03FE");
}

TEST_F(DebuggerTest, HelpPagesThroughItsLines) {
  Keys({'H', kKeyEnter, kKeyEnter, kKeyEnter});
  ASSERT_EQ(Run(), 1);
  ASSERT_EQ(ScriptFrames().size(), 4u);  // the view, two pages of help, the view
  // 18 rows high: 15 lines a page. As wide as the screen allows (28 cells), so
  // the longest line is cut; title on row 1, lines from row 3, column 2.
  EXPECT_EQ(Text(Shown(1), 8, 1, 13), "Debugger Help");
  EXPECT_EQ(Text(Shown(1), 2, 3, 26), "ENTER - Execute next opco\x0b");
  EXPECT_EQ(Text(Shown(1), 2, 17, 21), "    Q - Quit emulator");
  EXPECT_EQ(Text(Shown(2), 2, 3, 22), "    N - View GBA state");
}

}  // namespace
