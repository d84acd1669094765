// Keyboard, joystick and mouse input gathered into the input word, the keypad
// poll of every frame, and the waits of the on-screen dialogs.
#include "frontend/input.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cart/savefile.h"
#include "cpu/cpu.h"
#include "frontend/desktop.h"
#include "frontend/gamepad.h"
#include "frontend/hooks.h"
#include "frontend/screen.h"
#include "frontend/settings.h"
#include "host/dialogs.h"
#include "host/events.h"
#include "host/joystick.h"
#include "host/window.h"
#include "frontend/replay.h"
#include "frontend/rewind.h"
#include "machine/machine.h"

uint32_t InputWord = 0;
uint32_t MouseWord = 0;
int JoystickCount = 0;
uint32_t JoystickButtons[kMaxJoysticks][kJoystickFunctions] = {{1, 2, 4, 8, 16, 32, 64},
                                                               {1, 2, 4, 8, 16, 32, 64}};
const char* const JoystickButtonNames[kMaxJoysticks][kJoystickFunctions] = {
    {"BtnFIREA1", "BtnFIREB1", "BtnFIREL1", "BtnFIRER1", "BtnSTART1", "BtnSELECT1", "BtnEXIT1"},
    {"BtnFIREA2", "BtnFIREB2", "BtnFIREL2", "BtnFIRER2", "BtnSTART2", "BtnSELECT2", "BtnEXIT2"}};
bool JoystickAssigned[kMaxJoysticks] = {false, false};
const char* const InputNames[11] = {"LEFT",   "RIGHT",  "UP",    "DOWN",   "FIRE-A", "FIRE-B",
                                    "FIRE-L", "FIRE-R", "START", "SELECT", "EXIT"};

namespace {

uint32_t TypedKey = 0;  // the last typed character (scripts may add modifier bits)
// Buttons pressed since the last keypad poll, kept until it has seen them: a
// tap shorter than a frame would otherwise never reach the game.
uint32_t Taps = 0;
int TiltState = 0;
JoystickRange Ranges[kMaxJoysticks];
// What the keypad poll saw last, to notice menu marks going stale.
uint32_t SeenMode = 0;
int SeenSaveFailures = 0;  // save-file writes that failed and were shown
int32_t SeenPROMBits = -1, SeenSRAMBits = -1;

constexpr const char* kAssignedNames[kMaxJoysticks] = {"BtnASSIGNED1", "BtnASSIGNED2"};

// The keys of each input-word bit, by virtual-key number.
constexpr struct {
  const char* keys;
  uint32_t bit;
} kKeyBits[] = {
    {"\x25", kInputLeft},        {"\x27", kInputRight},    {"\x26", kInputUp},     {"\x28", kInputDown},
    {" ADFGHJKLS", kInputFireA}, {"BCMNVXZ", kInputFireB}, {"EOQTU", kInputFireL}, {"IPRWY", kInputFireR},
    {"\x0D", kInputStart},       {"\x09", kInputSelect},   {"\x1B", kInputExit},   {"\x14", kInputCapsLock},
    {"\x10", kInputShift},       {"\x11", kInputControl},
};

// The input-word bit of a key, 0 for keys without one.
uint32_t KeyBit(int key) {
  if (key <= 0 || key > 255) return 0;
  for (const auto& k : kKeyBits)
    if (std::strchr(k.keys, key)) return k.bit;
  return 0;
}

// The character a key types, 0 for none.
uint32_t KeyCharacter(int key, bool shift) {
  static const char kShiftedDigits[] = ")!@#$%^&*(";
  // Virtual keys 186-192 and 219-222, unshifted and shifted.
  static const char kPunctuation[] = ";:=+,<-_.>/?`~";
  static const char kBrackets[] = "[{\\|]}'\"";
  if (key >= '0' && key <= '9') return shift ? static_cast<uint8_t>(kShiftedDigits[key - '0']) : key;
  if (key >= 'A' && key <= 'Z') return key;
  if (key >= 186 && key <= 192) return static_cast<uint8_t>(kPunctuation[(key - 186) * 2 + shift]);
  if (key >= 219 && key <= 222) return static_cast<uint8_t>(kBrackets[(key - 219) * 2 + shift]);
  if (key >= kVkF1 && key <= kVkF1 + 10) return kKeyF1 + (key - kVkF1);
  switch (key) {
    case kVkReturn: return kKeyEnter;
    case kVkEscape: return kKeyEsc;
    case kVkBack: return kKeyBackspace;
    case kVkTab: return kKeyTab;
    case kVkSpace: return kKeySpace;
    case kVkLeft: return kKeyLeft;
    case kVkRight: return kKeyRight;
    case kVkUp: return kKeyUp;
    case kVkDown: return kKeyDown;
    default: return 0;
  }
}

// Player 2 takes the place of player 1 while Alt is held.
uint32_t SwapPlayers(uint32_t w) {
  if (w & kInputAlt) w = (w & 0x70000000) | ((w >> 16) & 0x7FFF) | ((w & 0x7FFF) << 16);
  return w;
}

bool Clicked() {
  return MouseWord & (kMouseLeft | kMouseRight);
}

}  // namespace

int SetKey(int key, int pressed) {
  const uint32_t bit = KeyBit(key);
  if (!pressed) {
    InputWord &= ~bit;
    TypedKey = 0;
    if (key == kVkF12) DestroyMainWindow();
    return bit != 0 || KeyCharacter(key, false) != 0;
  }
  InputWord |= bit;
  Taps |= bit;
  const uint32_t c = KeyCharacter(key, InputWord & kInputShift);
  if (c) TypedKey = c;
  return bit != 0 || c != 0;
}

void TypeCharacter(uint32_t code) {
  TypedKey = code;
}

void SetMouse(int x, int y, int buttons) {
  int cw, ch;
  HostClientSize(cw, ch);
  x = cw > 0 ? std::min(std::max(x, 0), cw - 1) : 0;
  y = ch > 0 ? std::min(std::max(y, 0), ch - 1) : 0;
  if (Screen.Target && cw > 0 && ch > 0) {
    x = x * Screen.Width / cw;
    y = y * Screen.Height / ch;
  }
  MouseWord = (static_cast<uint32_t>(y & kMouseY) << kMouseYShift) | (x & kMouseX);
  if (buttons & kHostMouseLeft) MouseWord |= kMouseLeft;
  if (buttons & kHostMouseRight) MouseWord |= kMouseRight;
}

void ResetInput() {
  InputWord = MouseWord = TypedKey = Taps = 0;
  TiltState = 0;
}

void ForceMarkRefresh() {
  SeenPROMBits = SeenSRAMBits = -1;
  SeenSaveFailures = SaveFailures();  // a new window shows only failures from now on
}

void OpenJoysticks() {
  const int count = std::min(HostJoystickCount(), kMaxJoysticks);
  JoystickCount = 0;
  while (JoystickCount < count && HostJoystickRange(JoystickCount, Ranges[JoystickCount])) ++JoystickCount;
}

void ReadJoystickSettings() {
  for (int j = 0; j < kMaxJoysticks; ++j) {
    // Settings written before the flag existed count as assigned when they
    // are not the buttons 1-7 every joystick starts with.
    bool changed = false;
    for (int f = 0; f < kJoystickFunctions; ++f) {
      JoystickButtons[j][f] = GetSetting(JoystickButtonNames[j][f], JoystickButtons[j][f]);
      changed |= JoystickButtons[j][f] != 1u << f;
    }
    JoystickAssigned[j] = GetSetting(kAssignedNames[j], 0) != 0 || changed;
  }
}

void WriteJoystickSettings() {
  for (int j = 0; j < kMaxJoysticks; ++j) {
    for (int f = 0; f < kJoystickFunctions; ++f) PutSetting(JoystickButtonNames[j][f], JoystickButtons[j][f]);
    PutSetting(kAssignedNames[j], JoystickAssigned[j]);
  }
}

uint32_t ReadJoysticks() {
  uint32_t word = 0;
  for (int j = JoystickCount - 1; j >= 0; --j) {
    word <<= 16;
    int32_t x, y;
    uint32_t buttons;
    if (!HostReadJoystick(j, x, y, buttons)) continue;
    const JoystickRange& r = Ranges[j];
    const int64_t tx = (int64_t{r.xMax} - r.xMin) / 3, ty = (int64_t{r.yMax} - r.yMin) / 3;
    if (x < r.xMin + tx) word |= kInputLeft;
    if (x > r.xMax - tx) word |= kInputRight;
    if (y < r.yMin + ty) word |= kInputUp;
    if (y > r.yMax - ty) word |= kInputDown;
    if (uint32_t pad; HostReadPad(j, pad)) {
      word |= PadInput(pad, buttons, JoystickButtons[j], JoystickAssigned[j]);
    } else {
      for (int f = 0; f < kJoystickFunctions; ++f)
        if (buttons & JoystickButtons[j][f]) word |= kInputFireA << f;
    }
  }
  return word | (InputWord & kInputModifiers);
}

uint32_t ReadInput() {
  PumpMessages(0);
  return SwapPlayers(ReadJoysticks() | InputWord);
}

void LatchJoysticks() {
  if (HostJoysticksChanged()) {  // plugged in or out while playing
    const int before = JoystickCount;
    OpenJoysticks();
    if (JoystickCount != before) ShowMessage(JoystickCount > before ? "Joystick connected" : "Joystick removed");
  }
  if (JoystickCount > 0) Taps |= ReadJoysticks() & ~kInputModifiers;
}

uint32_t PollKeypad() {
  HostFrameEnd();  // a host that scripts its input by frame queues this frame's now
  CountMessageFrame();
  // A save written while the game runs can fail at any moment: the player is
  // told then, while there is still time to make room or quit.
  if (SaveFailures() != SeenSaveFailures) {
    SeenSaveFailures = SaveFailures();
    ShowMessage("Save not written: %s", SaveFailureReason());
  }
  if (Mode != SeenMode || PROMBits != SeenPROMBits || SRAMBits != SeenSRAMBits) {
    UpdateMarks();
    SeenMode = Mode;
    SeenPROMBits = PROMBits;
    SeenSRAMBits = SRAMBits;
  }
  PumpMessages(0);
  // A rewound frame replays the buttons it had; a frame played on is kept
  // for rewinding with the buttons it is given.
  if (uint32_t rewound; RewindStep(rewound)) {
    Taps = 0;
    return rewound;
  }
  const uint32_t used = InputForFrame(SwapPlayers(ReadJoysticks() | InputWord | Taps));
  Taps = 0;

  static const struct {
    uint32_t input, key;
  } kKeypad[] = {{kInputLeft, 0x020},
                 {kInputRight, 0x010},
                 {kInputUp, 0x040},
                 {kInputDown, 0x080},
                 {kInputFireA | kInputShift, 0x001},
                 {kInputFireB | kInputControl, 0x002},
                 {kInputFireL, 0x200},
                 {kInputFireR, 0x100},
                 {kInputStart, 0x008},
                 {kInputSelect, 0x004}};
  uint32_t keys = 0;
  for (const auto& k : kKeypad)
    if (used & k.input) keys |= k.key;
  RewindKeep(keys);
  return keys;
}

uint32_t ReadMouse() {
  PumpMessages(0);
  return MouseWord;
}

uint32_t ReadKey() {
  PumpMessages(0);
  const uint32_t key = TypedKey | (InputWord & kInputModifiers);
  TypedKey = 0;
  return key;
}

uint32_t WaitKey() {
  for (;;) {
    if (const uint32_t key = ReadKey(); key & kKeyCodeMask) return key;
    if (!Screen.Target) return 0;
    HostWaitEvent(-1);
  }
}

void WaitKeyOrMouse() {
  MouseWord &= ~(kMouseLeft | kMouseRight);  // a click already seen is over
  for (;;) {
    PumpMessages(0);
    if ((TypedKey & kKeyCodeMask) || Clicked() || !Screen.Target) return;
    HostWaitEvent(-1);
  }
}

int TiltInput() {
  switch (TiltState) {
    case 0: {
      // The sensors are read while the game runs: they take the mouse as the
      // last look at the window's events left it, and handle no event there.
      const uint32_t mouse = MouseWord;
      if (mouse & kMouseLeft) return TiltState = -127;
      if (mouse & kMouseRight) return TiltState = 127;
      return 0;
    }
    case -1: return TiltState = 0;
    default: return TiltState >>= 1;
  }
}

int AccelInput(int& x, int& y) {
  const uint32_t mouse = MouseWord;  // as for the tilt sensor
  if (!(mouse & (kMouseLeft | kMouseRight))) {
    x = y = 0;
    return 1;
  }
  const int w = Screen.Width > 0 ? Screen.Width : 240, h = Screen.Height > 0 ? Screen.Height : 160;
  x = ((static_cast<int>(mouse & kMouseX) - w / 2) * 4096) / w;
  y = ((static_cast<int>((mouse >> kMouseYShift) & kMouseY) - h / 2) * 4096) / h;
  return 1;
}

void ConfigJoystick(uint32_t mask) {
  if (JoystickCount <= 0) {
    HostMessageBox("Configure Joystick",
                   "There is no joystick connected to this computer.\nPlease, connect a joystick first!",
                   kBoxOk, kBoxError);
    return;
  }
  mask &= 0x07F007F0;
  for (int j = 0; j < JoystickCount; ++j) {
    const uint32_t part = (mask >> (16 * j)) & 0xFFFF;
    for (int bit = 0; bit < 16; ++bit) {
      if (!(part & (1u << bit))) continue;
      char text[160];
      std::snprintf(
          text, sizeof(text),
          "Please, click OK while holding buttons corresponding\nto %s on joystick #%d. Click CANCEL to "
          "abort.",
          InputNames[bit], j + 1);
      if (HostMessageBox("Configure Joystick", text, kBoxOkCancel, kBoxQuestion) != kAnswerOk) return;
      int32_t x, y;
      uint32_t buttons;
      if (HostReadJoystick(j, x, y, buttons) && buttons) {
        JoystickButtons[j][bit - 4] = buttons;
        JoystickAssigned[j] = true;
      }
    }
  }
}
