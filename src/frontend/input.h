// Keyboard, mouse and joystick input as the on-screen dialogs and the debugger
// read it.
#pragma once

#include <cstdint>

// Character codes delivered by ReadKey (bits 0-7); the modifier bits of the
// input word ride above them.
enum : uint32_t {
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyLineFeed = 10,
  kKeyReturn = 13,
  kKeyEscape = 27,
  kKeySpace = 32,
  kKeyF1 = 238,  // F1..F11 are 238..248
  kKeyLeft = 250,
  kKeyRight = 251,
  kKeyUp = 252,
  kKeyDown = 253,
  kKeyEnter = 254,
  kKeyEsc = 255,
  kKeyCodeMask = 0xFF,
};

// Input word bits.
enum : uint32_t {
  kInputLeft = 1u << 0,
  kInputRight = 1u << 1,
  kInputUp = 1u << 2,
  kInputDown = 1u << 3,
  kInputFireA = 1u << 4,
  kInputFireB = 1u << 5,
  kInputFireL = 1u << 6,
  kInputFireR = 1u << 7,
  kInputStart = 1u << 8,
  kInputSelect = 1u << 9,
  kInputExit = 1u << 10,
  kInputCapsLock = 1u << 27,
  kInputShift = 1u << 28,
  kInputControl = 1u << 29,
  kInputAlt = 1u << 30,
  kInputModifiers = kInputCapsLock | kInputShift | kInputControl | kInputAlt,
};

// Mouse word: x in bits 0-15, y in bits 16-29 (pixels of the screen's clip
// rectangle), and the buttons held.
enum : uint32_t {
  kMouseX = 0xFFFF,
  kMouseYShift = 16,
  kMouseY = 0x3FFF,
  kMouseLeft = 1u << 30,
  kMouseRight = 1u << 31,
};

uint32_t ReadMouse();               // the mouse word
uint32_t ReadKey();                 // the last typed character | modifier bits; clears the character

// Waits until a character is typed and returns it as ReadKey does; 0 when the
// screen goes away meanwhile.
uint32_t WaitKey();

// Waits until a character is typed or a mouse button is down, or the screen
// goes away. The character is left for ReadKey, the buttons for ReadMouse.
void WaitKeyOrMouse();

// ---- the devices behind the calls above ----

// Windows virtual-key numbers the key tables are written in.
enum : int {
  kVkBack = 0x08,
  kVkTab = 0x09,
  kVkReturn = 0x0D,
  kVkShift = 0x10,
  kVkControl = 0x11,
  kVkMenu = 0x12,  // Alt
  kVkCapital = 0x14,
  kVkEscape = 0x1B,
  kVkSpace = 0x20,
  kVkPrior = 0x21,  // Page Up
  kVkNext = 0x22,   // Page Down
  kVkLeft = 0x25,
  kVkUp = 0x26,
  kVkRight = 0x27,
  kVkDown = 0x28,
  kVkHome = 0x24,
  kVkF1 = 0x70,  // F1..F12 are 0x70..0x7B
  kVkF12 = 0x7B,
  kVkOemPlus = 0xBB,   // = +
  kVkOemMinus = 0xBD,  // - _
  kVkOem4 = 0xDB,      // [ {
  kVkOem6 = 0xDD,      // ] }
};

// The keyboard's part of the input word: keys held and the modifier bits.
extern uint32_t InputWord;
// The mouse word as the window's mouse events left it.
extern uint32_t MouseWord;

// A key pressed or released in the window; 1 if the key means something.
int SetKey(int virtualKey, int pressed);
// A character typed as such (scripted input): what ReadKey gives next.
void TypeCharacter(uint32_t code);
// The window's mouse position (client coordinates) and buttons (kHostMouse...).
void SetMouse(int x, int y, int buttons);

uint32_t ReadJoysticks();  // joystick bits, ORed with the modifier bits
uint32_t ReadInput();      // the input word, players swapped while Alt is held
// Notes the joystick buttons held now for the next keypad poll, which then
// sees them even when they were let go before it.
void LatchJoysticks();

// Joysticks: how many (at most 2) and their button assignments, in the order
// FIRE-A, FIRE-B, FIRE-L, FIRE-R, START, SELECT, EXIT ("BtnFIREA1"...).
constexpr int kMaxJoysticks = 2;
constexpr int kJoystickFunctions = 7;
extern int JoystickCount;
extern uint32_t JoystickButtons[kMaxJoysticks][kJoystickFunctions];
extern const char* const JoystickButtonNames[kMaxJoysticks][kJoystickFunctions];
// The player has assigned joystick j's buttons: on a game controller they
// then replace the built-in layout ("BtnASSIGNED1"...).
extern bool JoystickAssigned[kMaxJoysticks];
void OpenJoysticks();         // counts them and reads their ranges
void ReadJoystickSettings();  // the button assignments from the settings
void WriteJoystickSettings();
void ConfigJoystick(uint32_t mask);

// The names of the input word's bits as the dialogs print them.
extern const char* const InputNames[11];

// Clears keys, character, mouse and tilt state.
void ResetInput();
