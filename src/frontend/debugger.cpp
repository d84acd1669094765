// The built-in debugger: a disassembly or memory view drawn over the game's
// picture, single-stepping, run-to-line, jumps and the state boxes.
#include "frontend/debugger.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cpu/cpu.h"
#include "cpu/disasm.h"
#include "frontend/input.h"
#include "frontend/screen.h"
#include "frontend/toolkit.h"
#include "machine/bus.h"
#include "machine/machine.h"
#include "machine/registers.h"

namespace {

constexpr uint16_t kWhite = 0x7FFF;
constexpr uint16_t kBlack = 0;
constexpr uint16_t kPCBackground = 0x7C00;
constexpr uint16_t kSPBackground = 0x000C;
constexpr uint16_t kBoxTitle = 0x7FFF;
constexpr uint16_t kBoxBody = 0x0180;
constexpr uint32_t kContinueTrap = 0x0000FFFF;  // R15 is always even, so this never matches

// The bus decodes 28 address bits, in pages of 16 KB.
constexpr uint32_t kAddressMask = 0x0FFFFFFF;
constexpr uint32_t kPageShift = 14;
constexpr uint32_t kPageOffsetMask = (1u << kPageShift) - 1;

// Each background has one control register, and a horizontal and a vertical
// offset; each window a horizontal and a vertical extent, one byte per edge.
constexpr uint32_t kBGControlStride = BG1CONT - BG0CONT;
constexpr uint32_t kBGOffsetStride = 4;
constexpr uint32_t kWindowStride = WIN1H - WIN0H;

// The screen in 8-pixel text cells: a title row and a blank row above the
// listing, a blank row below it.
constexpr int kCell = 8;
constexpr int kFirstListRow = 2;
constexpr int kRowsAroundList = 3;
constexpr int kCodeColumn = 10;  // after "XXXXXXXX:" and a space
// The cursor keys move the listing by a 4-byte row, left and right by a page.
constexpr uint32_t kRowStep = 4;
// Arrows beside the addresses that R15 and R13 hold.
constexpr char kPCMarker = kGlyphMoreBelow;
constexpr char kSPMarker = kGlyphMoreAbove;

// Letters arrive as their upper-case character codes.
enum : uint32_t {
  kKeyContinue = 'C',
  kKeyDisassembly = 'D',
  kKeyGoTo = 'G',
  kKeyHelp = 'H',
  kKeyJump = 'J',
  kKeyMemory = 'M',
  kKeyMachineState = 'N',
  kKeyQuit = 'Q',
  kKeyRun = 'R',
  kKeyStack = 'S',
  kKeyCPUState = 'V',
};

const char kHelp[] =
    "ENTER - Execute next opcode\0"
    "   UP - Previous opcode\0"
    " DOWN - Next opcode\0"
    " LEFT - Page up\0"
    "RIGHT - Page down\0"
    "    H - This help page\0"
    "    V - View CPU state\0"
    "    G - Go to address\0"
    "    D - Disassembler view\0"
    "    M - Memory dump view\0"
    "    S - Show stack\0"
    "    J - Jump to cursor\0"
    "    R - Run to cursor\0"
    "    C - Continue execution\0"
    "    Q - Quit emulator\0"
    "    N - View GBA state\0";

const char* ModeName(uint32_t cpsr) {
  switch (cpsr & kModeBits) {
    case kCpuUser: return "USER";
    case kCpuFIQ: return "FIQ";
    case kCpuIRQ: return "IRQ";
    case kCpuSVC: return "SVC";
    case kCpuAbort: return "ABORT";
    case kCpuUndef: return "UNDEF";
    case kCpuSystem: return "SYSTEM";
    default: return "OTHER";
  }
}

// Appends one line to a string list being built; the list stays ended by an
// empty string. Lines that do not fit are dropped.
class ListWriter {
 public:
  explicit ListWriter(char* list) : list_(list) { list_[0] = list_[1] = 0; }
  void Line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    const int room = kDebugBoxSize - used_ - 1;  // the empty string at the end
    const int n = room > 0 ? std::vsnprintf(list_ + used_, room, format, args) : -1;
    va_end(args);
    if (n < 0 || n >= room) {
      list_[used_] = 0;
      return;
    }
    used_ += n + 1;
    list_[used_] = 0;
  }

 private:
  char* list_;
  int used_ = 0;
};

// A byte through the read page table: no wait cycles, no protection, no side
// effects. A page table that is not set up yet reads as zeros.
uint8_t PeekByte(uint32_t address) {
  address &= kAddressMask;
  const uint8_t* page = RdPage[address >> kPageShift];
  return page ? page[address & kPageOffsetMask] : 0;
}

char Printable(uint8_t byte) {
  return byte < 32 || byte > 127 ? '.' : static_cast<char>(byte);
}

struct View {
  int Width, Height;  // of the screen, in pixels
  int Lines;          // rows of code or memory
  uint32_t Top;
  int Cursor = 0;
  bool Memory = false;
  std::vector<uint32_t> RowAddress;  // of the last disassembly drawn
};

void PrintRowAddress(const CpuState& cpu, int row, uint32_t address) {
  char text[12];
  char marker = ':';
  if (address == cpu.R[15]) {
    marker = kPCMarker;
    SetTextColors(kWhite, kPCBackground);
  } else if (address == cpu.R[13]) {
    marker = kSPMarker;
    SetTextColors(kWhite, kSPBackground);
  } else {
    SetTextColors(kBlack, kWhite);
  }
  std::snprintf(text, sizeof text, "%08X%c", address, marker);
  PrintLines(1, row, text, 9);
  SetTextColors(kBlack, kWhite);
}

void Draw(const CpuState& cpu, View& view) {
  const int columns = view.Width / kCell;
  FillBox(0, kCell, view.Width, view.Height - kCell, kWhite);
  FillBox(0, 0, view.Width, kCell, kBlack);
  SetTextColors(kWhite, kBlack);
  PrintLines(std::max(columns / 2 - 6, 0), 0, "ARM Debugger", columns);  // centred

  const bool thumb = cpu.CPSR & kFlagT;
  uint32_t address = view.Top;
  char text[kDisasmTextSize];
  for (int i = 0; i < view.Lines; ++i) {
    const int row = i + kFirstListRow;
    PrintRowAddress(cpu, row, address);
    if (!view.Memory) {
      view.RowAddress[i] = address;
      if (thumb) {
        DisasmTHUMB(text, WPeekARM(address) & 0xFFFF, address);
        address += 2;
      } else {
        DisasmARM(text, QPeekARM(address), address);
        address += 4;
      }
      PrintLines(kCodeColumn, row, text, columns - kCodeColumn - 1);
    } else {
      uint8_t b[4];
      for (int k = 0; k < 4; ++k) b[k] = PeekByte(address + k);
      std::snprintf(text, sizeof text, "%02X %02X %02X %02X : %c%c%c%c", b[0], b[1], b[2], b[3],
                    Printable(b[0]), Printable(b[1]), Printable(b[2]), Printable(b[3]));
      address += 4;
      PrintLines(kCodeColumn, row, text, columns - kCodeColumn);
    }
  }
}

void ShowBox(const char* title, const char* lines) {
  NoticeBox(-1, -1, -1, -1, kBoxTitle, kBoxBody, title, lines);
}

// "Go to Address:": true with the new address when one was entered.
bool AskAddress(uint32_t& address) {
  char buffer[9];
  if (!AskText(-1, -1, kBoxTitle, kBoxBody, "Go to Address:", buffer, kAskHexDigits | sizeof buffer) ||
      !buffer[0])
    return false;
  address = static_cast<uint32_t>(std::strtoul(buffer, nullptr, 16));
  return true;
}

}  // namespace

void CPUStateLines(const CpuState& cpu, char* list) {
  ListWriter out(list);
  for (int i = 0; i < 8; ++i) out.Line("R%02d:%08X  R%02d:%08X", i, cpu.R[i], i + 8, cpu.R[i + 8]);
  out.Line(" ");
  const uint32_t p = cpu.CPSR;
  auto flag = [p](uint32_t bit, char letter) { return p & bit ? letter : '.'; };
  out.Line("FLAGS:%c%c%c%c%c%c%c  MODE:%s", flag(kFlagN, 'N'), flag(kFlagZ, 'Z'), flag(kFlagC, 'C'),
           flag(kFlagV, 'V'), flag(kFlagI, 'I'), flag(kFlagF, 'F'), flag(kFlagT, 'T'), ModeName(p));
}

void GBAStateLines(const uint8_t* io, char* list) {
  auto half = [io](uint32_t offset) -> unsigned { return io ? io[offset] | io[offset + 1] << 8 : 0; };
  ListWriter out(list);
  out.Line("VCOUNT :%d", half(VCOUNT));
  out.Line("DSPCONT:%04X DSPSTAT:%04X", half(DISPCONT), half(DISPSTAT));
  for (unsigned bg = 0; bg < 4; ++bg)
    out.Line("BG%uCONT:%04X at %d,%d", bg, half(BG0CONT + kBGControlStride * bg),
             half(BG0HOFS + kBGOffsetStride * bg), half(BG0VOFS + kBGOffsetStride * bg));
  out.Line("BLDCONT:%04X MOSAIC :%04X", half(BLDCONT), half(MOSAIC));
  out.Line("WININ  :%04X WINOUT :%04X", half(WININ), half(WINOUT));
  for (unsigned w = 0; w < 2; ++w) {
    // Each extent holds the first edge in its high byte, the end in its low.
    const unsigned h = half(WIN0H + kWindowStride * w), v = half(WIN0V + kWindowStride * w);
    out.Line("WINDOW%u at %d,%d-%d,%d", w, h >> 8, v >> 8, h & 0xFF, v & 0xFF);
  }
  out.Line("IMASTER:%04X WSCONT :%04X", half(IMASTER), half(WSCONT));
  out.Line("ISWITCH:%04X IFLAGS :%04X", half(ISWITCH), half(IFLAGS));
  out.Line("KEYCONT:%04X KEYSTAT:%04X", half(KEYCONT), half(KEYSTAT));
}

uint8_t EnterDebugARM(CpuState& cpu) {
  // Without a picture to draw on there is no debugger; the game runs on.
  if (!Screen.Target || !Screen.Target->Pixels) return 1;

  View view;
  view.Width = Screen.Width;
  view.Height = Screen.Height;
  view.Lines = std::max(view.Height / kCell - kRowsAroundList, 1);  // a screen too small for rows still gets one
  view.Top = cpu.R[15];
  view.RowAddress.assign(view.Lines, cpu.R[15]);

  bool redraw = true;
  uint32_t drawnTop = view.Top;
  char box[kDebugBoxSize];
  for (;;) {
    if (redraw || view.Top != drawnTop) {
      Draw(cpu, view);
      drawnTop = view.Top;
      redraw = false;
    }
    SetTextColors(kBlack, kWhite);
    DrawGlyph(0, view.Cursor + kFirstListRow, kGlyphPointer);
    ShowFrame();
    ReadKey();  // a key pressed before the view appeared is not an answer
    const uint32_t key = WaitKey() & kKeyCodeMask;
    SetTextColors(kBlack, kWhite);
    DrawGlyph(0, view.Cursor + kFirstListRow, ' ');

    switch (key) {
      case 0:
      case kKeyQuit: return 0;
      case kKeyEnter: return 1;
      case kKeyUp:
        if (view.Cursor > 0)
          --view.Cursor;
        else
          view.Top -= kRowStep;
        break;
      case kKeyDown:
        if (view.Cursor < view.Lines - 1)
          ++view.Cursor;
        else
          view.Top += kRowStep;
        break;
      case kKeyLeft: view.Top -= kRowStep * view.Lines; break;
      case kKeyRight: view.Top += kRowStep * view.Lines; break;
      case kKeyHelp:
        ShowBox("Debugger Help", kHelp);
        redraw = true;
        break;
      case kKeyCPUState:
        CPUStateLines(cpu, box);
        ShowBox("CPU State", box);
        redraw = true;
        break;
      case kKeyMachineState:
        GBAStateLines(IO, box);
        ShowBox("GBA State", box);
        redraw = true;
        break;
      case kKeyGoTo:
        if (uint32_t address; AskAddress(address)) {
          view.Top = address;
          view.Cursor = 0;
        }
        redraw = true;
        break;
      case kKeyDisassembly:
        view.Memory = false;
        redraw = true;
        break;
      case kKeyMemory:
        view.Memory = true;
        redraw = true;
        break;
      case kKeyStack:
        view.Memory = true;
        view.Top = cpu.R[13];
        view.Cursor = 0;
        redraw = true;
        break;
      case kKeyJump:
        cpu.R[15] = view.RowAddress[view.Cursor];
        redraw = true;
        break;
      case kKeyRun:
        cpu.Trace = 0;
        cpu.Trap = view.RowAddress[view.Cursor];
        return 1;
      case kKeyContinue:
      case kKeyEsc:
        cpu.Trap = kContinueTrap;
        cpu.Trace = 0;
        return 1;
      default: break;
    }
  }
}
