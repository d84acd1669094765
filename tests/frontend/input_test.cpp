/*
 * Tests the input layer through a desktop fixture and a headless host. Key presses set bits of the
 * shared InputWord and queue characters for ReadKey. PollKeypad turns held keys and joystick
 * buttons into console keypad bits. ReadInput packs two players into the two 16-bit halves, and
 * ReadJoysticks splits axes into thirds. TiltInput and AccelInput derive sensor values from the
 * mouse, and ConfigJoystick asks for button assignments through message boxes. Joysticks must be
 * set up with SetHeadlessJoysticks and then OpenJoysticks before any of their state is read.
 */
#include <string>

#include "desktop_fixture.h"
#include "frontend/hooks.h"
#include "frontend/settings.h"

namespace {

using InputTest = DesktopTest;

TEST_F(InputTest, KeysSetTheirBitsOfTheInputWord) {
  struct Case {
    std::string keys;
    uint32_t bit;
  } cases[] = {
      {"\x25", kInputLeft},        {"\x27", kInputRight},    {"\x26", kInputUp},     {"\x28", kInputDown},
      {" ADFGHJKLS", kInputFireA}, {"BCMNVXZ", kInputFireB}, {"EOQTU", kInputFireL}, {"IPRWY", kInputFireR},
      {"\x0D", kInputStart},       {"\x09", kInputSelect},   {"\x1B", kInputExit},   {"\x14", kInputCapsLock},
      {"\x10", kInputShift},       {"\x11", kInputControl},
  };
  // Each character of a case's string is pressed alone: InputWord must then hold exactly that
  // case's bit, and releasing the key must clear it, so no key sets a second bit or leaves one
  // behind.
  for (const Case& c : cases)
    for (const char key : c.keys) {
      EXPECT_EQ(SetKey(key, 1), 1) << int(key);
      EXPECT_EQ(InputWord, c.bit) << int(key);
      SetKey(key, 0);
      EXPECT_EQ(InputWord, 0u) << int(key);
    }
  EXPECT_EQ(SetKey(kVkPrior, 1), 0);  // no bit, no character
  EXPECT_EQ(SetKey('1', 1), 1);       // a character only
  // The digit typed just before adds no bit to the input word.
  EXPECT_EQ(InputWord, 0u);
}

TEST_F(InputTest, KeysTypeTheirCharacters) {
  struct Case {
    int key;
    bool shift;
    uint32_t code;
  } cases[] = {
      {'A', false, 'A'},
      {'Z', true, 'Z'},
      {'5', false, '5'},
      {kVkReturn, false, 254},
      {kVkEscape, false, 255},
      {kVkBack, false, 8},
      {kVkTab, false, 9},
      {kVkSpace, false, 32},
      {kVkLeft, false, 250},
      {kVkRight, false, 251},
      {kVkUp, false, 252},
      {kVkDown, false, 253},
      {kVkF1, false, 238},
      {kVkF1 + 10, false, 248},
      // Punctuation, unshifted and shifted.
      {186, false, 59},
      {186, true, 58},
      {187, false, 61},
      {187, true, 43},
      {188, false, 44},
      {188, true, 60},
      {189, false, 45},
      {189, true, 95},
      {190, false, 46},
      {190, true, 62},
      {191, false, 47},
      {191, true, 63},
      {192, false, 96},
      {192, true, 126},
      {219, false, 91},
      {219, true, 123},
      {220, false, 92},
      {220, true, 124},
      {221, false, 93},
      {221, true, 125},
      {222, false, 39},
      {222, true, 34},
  };
  for (const Case& c : cases) {
    if (c.shift) SetKey(kVkShift, 1);
    SetKey(c.key, 1);
    // With Shift held, the character code is ORed with kInputShift; for example, a shifted 'Z'
    // reads as 'Z' | kInputShift.
    EXPECT_EQ(ReadKey(), c.code | (c.shift ? uint32_t{kInputShift} : 0u))
        << c.key << (c.shift ? " shifted" : "");
    EXPECT_EQ(ReadKey() & kKeyCodeMask, 0u);  // read once
    SetKey(c.key, 0);
    if (c.shift) SetKey(kVkShift, 0);
  }
  // Shifted digits.
  SetKey(kVkShift, 1);
  // The codes typed by '0' through '9' with Shift held, indexed by the digit.
  const uint32_t shifted[] = {41, 33, 64, 35, 36, 37, 94, 38, 42, 40};
  for (int d = 0; d < 10; ++d) {
    SetKey('0' + d, 1);
    EXPECT_EQ(ReadKey() & kKeyCodeMask, shifted[d]) << d;
    SetKey('0' + d, 0);
  }
  // Releasing any key forgets an unread character.
  SetKey('Q', 1);
  SetKey(kVkShift, 0);
  // The whole word is 0, including the shift bit, since Shift is no longer down either.
  EXPECT_EQ(ReadKey(), 0u);
}

TEST_F(InputTest, KeypadTakesShiftAsAAndControlAsB) {
  Press(kVkShift);
  Press(kVkRight);
  // Shift gives keypad bit 0x001 and Right gives 0x010.
  EXPECT_EQ(PollKeypad(), 0x001u | 0x010u);
  Release(kVkShift);
  Release(kVkRight);
  Press(kVkControl);
  Press('Q');
  Press('W');
  Press(kVkReturn);
  Press(kVkTab);
  // Control gives 0x002, Q and W give 0x200 and 0x100, Return gives 0x008 and Tab gives 0x004.
  EXPECT_EQ(PollKeypad(), 0x002u | 0x200u | 0x100u | 0x008u | 0x004u);
  Release(kVkControl);
  Release('Q');
  Release('W');
  Release(kVkReturn);
  Release(kVkTab);
  Press(kVkUp);
  Press(kVkDown);
  Press(kVkLeft);
  // Up, Down and Left held together give 0x040, 0x080 and 0x020; opposite directions do not cancel
  // each other.
  EXPECT_EQ(PollKeypad(), 0x040u | 0x080u | 0x020u);
}

// A button pressed and let go between two keypad polls reaches the game once.
TEST_F(InputTest, TapsBetweenTwoPollsAreSeenByTheNext) {
  SetHeadlessJoysticks(1, JoystickRange{0, 300, 0, 300});
  OpenJoysticks();
  SetHeadlessJoystick(0, 150, 150, 0);
  Press(kVkSpace);
  Release(kVkSpace);
  Press(kVkRight);
  SetHeadlessJoystick(0, 150, 150, 2);  // FIRE-B, seen while the window's events are handled
  PumpMessages(0);
  SetHeadlessJoystick(0, 150, 150, 0);
  // The Space tap (0x001) and the button that was down only during PumpMessages (0x002) are both
  // latched, though neither is down now; Right is still held and gives 0x010.
  EXPECT_EQ(PollKeypad(), 0x001u | 0x002u | 0x010u);
  EXPECT_EQ(PollKeypad(), 0x010u) << "once seen, only what is held";
}

TEST_F(InputTest, AltSwapsThePlayers) {
  JoystickRange range{0, 300, 0, 300};
  SetHeadlessJoysticks(2, range);
  OpenJoysticks();
  ASSERT_EQ(JoystickCount, 2);
  SetHeadlessJoystick(0, 150, 150, 0);
  SetHeadlessJoystick(1, 0, 150, 2);  // left, FIRE-B
  Press('A');
  // Player 1 (the keys plus joystick 0) fills the low 16 bits and joystick 1 fills the high 16
  // bits.
  EXPECT_EQ(ReadInput(), kInputFireA | (kInputLeft | kInputFireB) << 16);
  // With Alt held the halves trade places: joystick 1 moves to the low half, and the keys, now A
  // and Z, move to the high half.
  Press('Z', kHostKeyAlt);
  // The modifier bits stay; shifted down they also show in bits 11-14, which mean nothing.
  EXPECT_EQ(ReadInput(),
            kInputAlt | kInputLeft | kInputFireB | (kInputAlt >> 16) | (kInputFireA | kInputFireB) << 16);
  // Player 2 never reaches the console.
  EXPECT_EQ(PollKeypad(), 0x020u | 0x002u);
}

TEST_F(InputTest, JoystickAxesSplitIntoThirds) {
  // x spans 0 to 65535, so a third t is 21845; y spans 1000 to 4000, so t is 1000 and Up needs y
  // below 2000.
  SetHeadlessJoysticks(1, JoystickRange{0, 65535, 1000, 4000});
  OpenJoysticks();
  struct Case {
    int32_t x, y;
    uint32_t want;
  } cases[] = {
      {32768, 2500, 0},                                     // centred
      {21844, 2500, kInputLeft},                            // below min + t (t = 21845)
      {21845, 2500, 0},           {43690, 2500, 0},         // at max - t
      {43691, 2500, kInputRight}, {32768, 1999, kInputUp},  // t = 1000
      {32768, 3001, kInputDown},  {0, 4000, kInputLeft | kInputDown},
  };
  for (const Case& c : cases) {
    SetHeadlessJoystick(0, c.x, c.y, 0);
    EXPECT_EQ(ReadJoysticks(), c.want) << c.x << "," << c.y;
  }
  // Buttons by their assignments; a joystick that cannot be read gives nothing.
  JoystickButtons[0][0] = 0x3;  // FIRE-A on buttons 1 and 2
  // Button bit 0x1 is in FIRE-A's mask 0x3, while 0x40 gives EXIT through its unchanged
  // assignment.
  SetHeadlessJoystick(0, 32768, 2500, 0x1 | 0x40);
  EXPECT_EQ(ReadJoysticks(), kInputFireA | kInputExit);
  SetHeadlessJoystickBroken(0, true);
  EXPECT_EQ(ReadJoysticks(), 0u);
}

TEST_F(InputTest, JoysticksCountUpToTheFirstThatCannotBeUsed) {
  SetHeadlessJoysticks(3, JoystickRange{0, 1, 0, 1});
  OpenJoysticks();
  EXPECT_EQ(JoystickCount, 2);  // at most two
  SetHeadlessJoysticks(2, JoystickRange{0, 1, 0, 1});
  SetHeadlessJoystickBroken(0, true);
  OpenJoysticks();
  // Counting stops at the first joystick that cannot be used, so a broken joystick 0 hides
  // joystick 1 as well.
  EXPECT_EQ(JoystickCount, 0);
}

TEST_F(InputTest, TiltPulsesHalveBackToZero) {
  Post(HostEventKind::kMouse, 10, 10, kHostMouseLeft);
  std::vector<int> steps;
  for (int i = 0; i < 9; ++i) steps.push_back(TiltInput());
  // -127 steps to -64 while 127 steps to 63, so the left-button pulse takes nine calls to reach 0
  // against eight for the right.
  EXPECT_EQ(steps, (std::vector<int>{-127, -64, -32, -16, -8, -4, -2, -1, 0}));
  // Still held: a new pulse.
  EXPECT_EQ(TiltInput(), -127);
  // Runs the pulse out so the right button's pulse starts from 0.
  while (TiltInput() != 0) {
  }
  Post(HostEventKind::kMouse, 10, 10, kHostMouseRight);
  steps.clear();
  for (int i = 0; i < 8; ++i) steps.push_back(TiltInput());
  EXPECT_EQ(steps, (std::vector<int>{127, 63, 31, 15, 7, 3, 1, 0}));
  Post(HostEventKind::kMouse, 10, 10, 0);
  // With no button held the value stays at 0.
  EXPECT_EQ(TiltInput(), 0);
}

// The game reads its sensors in the middle of a frame: no window event may be
// handled there (a key command would run inside an instruction).
TEST_F(InputTest, ReadingASensorHandlesNoWindowEvent) {
  for (const bool accel : {false, true}) {
    HostEvent e;
    e.kind = HostEventKind::kKeyDown;
    e.a = kVkRight;
    PostEvent(e);
    int x, y;
    // Both sensor paths are tried in turn, and each one must leave the posted key-down queued.
    accel ? AccelInput(x, y) : TiltInput();
    EXPECT_EQ(InputWord & kInputRight, 0u) << (accel ? "accelerometer" : "tilt");
    PumpMessages(0);
    EXPECT_EQ(InputWord & kInputRight, kInputRight) << "handled at the next look at the events";
    Release(kVkRight);
  }
}

TEST_F(InputTest, MouseIsScaledToTheScreenAndAccelerationToItsCentre) {
  // The 480 x 320 client area shows the 240 x 160 screen.
  Post(HostEventKind::kMouse, 479, 100, kHostMouseLeft);
  // Client coordinates are halved: (479, 100) becomes x 239 and y 50, packed with y from bit 16 up
  // and x in the low bits.
  EXPECT_EQ(ReadMouse(), kMouseLeft | 50u << 16 | 239u);
  Post(HostEventKind::kMouse, -20, 900, kHostMouseRight);
  // Points outside the client area clamp to the screen: x -20 gives 0 and y 900 gives 159.
  EXPECT_EQ(ReadMouse(), kMouseRight | 159u << 16 | 0u);

  int x = 1, y = 1;
  // With no button held, both acceleration values are 0 whatever the position, and AccelInput
  // still gives 1.
  Post(HostEventKind::kMouse, 479, 319, 0);
  EXPECT_EQ(AccelInput(x, y), 1);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  Post(HostEventKind::kMouse, 479, 160, kHostMouseLeft);  // the right edge, the middle
  AccelInput(x, y);
  // x 239 lies 119 right of the centre 120; scaled by 4096 over the 240-cell width, that is (119
  // << 12) / 240 = 2030.
  EXPECT_EQ(x, ((239 - 120) << 12) / 240);
  EXPECT_EQ(y, 0);
  Post(HostEventKind::kMouse, 0, 0, kHostMouseLeft);
  AccelInput(x, y);
  // (0, 0) lies 120 and 80 cells from the centre, each half its axis, which gives -2048 on both.
  EXPECT_EQ(x, -2048);
  EXPECT_EQ(y, -2048);
}

TEST_F(InputTest, ConfiguringAJoystickTakesTheButtonsHeldAtEachOk) {
  // With no joystick open, only a warning box shows and nothing is asked.
  ConfigJoystick(0x03F0);
  ASSERT_EQ(HeadlessBoxes().size(), 1u);
  EXPECT_EQ(HeadlessBoxes()[0].caption, "Configure Joystick");
  EXPECT_EQ(HeadlessBoxes()[0].text,
            "There is no joystick connected to this computer.\nPlease, connect a joystick first!");

  SetHeadlessJoysticks(1, JoystickRange{0, 1, 0, 1});
  OpenJoysticks();
  ScriptAnswer(kAnswerOk);  // FIRE-A with no button held: stays
  ScriptAnswer(kAnswerCancel);
  ConfigJoystick(0x03F0);
  // The three boxes are the earlier warning, FIRE-A answered with OK, and FIRE-B cancelled.
  ASSERT_EQ(HeadlessBoxes().size(), 3u);
  EXPECT_EQ(HeadlessBoxes()[1].text,
            "Please, click OK while holding buttons corresponding\nto FIRE-A on joystick #1. Click CANCEL to "
            "abort.");
  EXPECT_EQ(HeadlessBoxes()[1].buttons, kBoxOkCancel);
  EXPECT_NE(HeadlessBoxes()[2].text.find("to FIRE-B on joystick #1"), std::string::npos);
  EXPECT_EQ(JoystickButtons[0][0], 1u);

  SetHeadlessJoystick(0, 0, 0, 0x300);
  ScriptAnswer(kAnswerOk);  // FIRE-A: buttons 9 and 10
  ScriptAnswer(kAnswerCancel);
  ConfigJoystick(0x03F0);
  EXPECT_EQ(JoystickButtons[0][0], 0x300u);
  EXPECT_EQ(JoystickButtons[0][1], 2u);  // cancelled before it was asked
}

TEST_F(InputTest, ConfiguringFollowsTheBitsOfTheMask) {
  SetHeadlessJoysticks(2, JoystickRange{0, 1, 0, 1});
  OpenJoysticks();
  ConfigJoystick(0xFFFFFFFF);  // cut to both joysticks' seven functions; the first cancel ends it
  ASSERT_EQ(HeadlessBoxes().size(), 1u);
  EXPECT_NE(HeadlessBoxes()[0].text.find("FIRE-A on joystick #1"), std::string::npos);
  // Answers are queued before the call that reads them; more are queued here than the two
  // questions need.
  for (int i = 0; i < 14; ++i) ScriptAnswer(kAnswerOk);
  // The low half of the mask selects joystick 1's functions and the high half joystick 2's, so
  // 0x04000400 asks only for EXIT on each.
  ConfigJoystick(0x04000400);
  ASSERT_EQ(HeadlessBoxes().size(), 3u);
  EXPECT_NE(HeadlessBoxes()[1].text.find("EXIT on joystick #1"), std::string::npos);
  EXPECT_NE(HeadlessBoxes()[2].text.find("EXIT on joystick #2"), std::string::npos);
}

}  // namespace
