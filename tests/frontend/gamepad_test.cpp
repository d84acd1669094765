#include "frontend/gamepad.h"

#include "desktop_fixture.h"
#include "frontend/settings.h"

namespace {

constexpr uint32_t Bit(int button) {
  return 1u << button;
}

// Buttons 1-7 of the device, as every joystick starts.
constexpr uint32_t kStartingAssignment[kJoystickFunctions] = {1, 2, 4, 8, 16, 32, 64};

TEST(PadInput, CommonPadsGetTheConsolesButtonsInTheirPlaces) {
  struct Case {
    uint32_t pad;
    uint32_t input;
  } cases[] = {
      {Bit(kPadA), kInputFireA},
      {Bit(kPadB), kInputFireB},
      {Bit(kPadLeftShoulder), kInputFireL},
      {Bit(kPadRightShoulder), kInputFireR},
      {Bit(kPadStart), kInputStart},
      {Bit(kPadBack), kInputSelect},
      {Bit(kPadUp), kInputUp},
      {Bit(kPadDown), kInputDown},
      {Bit(kPadLeft), kInputLeft},
      {Bit(kPadRight), kInputRight},
      {Bit(kPadX) | Bit(kPadY) | Bit(kPadGuide) | Bit(kPadLeftStick) | Bit(kPadRightStick), 0},
      {Bit(kPadA) | Bit(kPadB) | Bit(kPadUp) | Bit(kPadRight), kInputFireA | kInputFireB | kInputUp | kInputRight},
  };
  for (const Case& c : cases) {
    // The device's own numbering (raw) plays no part until the player assigns buttons.
    EXPECT_EQ(PadInput(c.pad, 0xFFFFFFFF, kStartingAssignment, false), c.input) << std::hex << c.pad;
  }
}

TEST(PadInput, AnAssignmentReplacesTheLayoutButNotTheDPad) {
  const uint32_t assignment[kJoystickFunctions] = {0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000};
  EXPECT_EQ(PadInput(Bit(kPadA) | Bit(kPadStart), 0, assignment, true), 0u) << "the layout is off";
  EXPECT_EQ(PadInput(0, 0x100 | 0x4000, assignment, true), kInputFireA | kInputExit);
  EXPECT_EQ(PadInput(Bit(kPadLeft), 0x1000, assignment, true), kInputLeft | kInputStart);
}

using GamepadTest = DesktopTest;

TEST_F(GamepadTest, PadsPluggedInWhilePlayingAreUsedAndAnAssignmentOverridesThem) {
  const int32_t kCentre = 0;
  SetHeadlessJoysticks(0, JoystickRange{-100, 100, -100, 100});
  PumpMessages(0);
  ASSERT_EQ(JoystickCount, 0);
  SetHeadlessJoystick(0, kCentre, kCentre, 0x80);  // its own button 8 held as well
  SetHeadlessPad(0, Bit(kPadA));
  PlugHeadlessJoysticks(1);
  PumpMessages(0);
  EXPECT_EQ(JoystickCount, 1);
  EXPECT_STREQ(ShownMessage(), "Joystick connected");
  EXPECT_EQ(ReadJoysticks() & 0xFFFF, kInputFireA);

  // Configure: FIRE-A is the device's button 8; the other functions keep buttons 1-7.
  ScriptAnswer(kAnswerOk);
  ConfigJoystick(1u << 4);
  EXPECT_TRUE(JoystickAssigned[0]);
  EXPECT_EQ(ReadJoysticks() & 0xFFFF, kInputFireA) << "button 8, no longer the pad's A";
  SetHeadlessJoystick(0, kCentre, kCentre, 0);
  EXPECT_EQ(ReadJoysticks() & 0xFFFF, 0u) << "A alone does nothing now";

  // The assignment is kept with the settings.
  WriteJoystickSettings();
  JoystickAssigned[0] = false;
  ReadJoystickSettings();
  EXPECT_TRUE(JoystickAssigned[0]);
  EXPECT_FALSE(JoystickAssigned[1]);

  PlugHeadlessJoysticks(0);
  PumpMessages(0);
  EXPECT_EQ(JoystickCount, 0);
  EXPECT_STREQ(ShownMessage(), "Joystick removed");
}

TEST_F(GamepadTest, ButtonsStoredBeforeTheFlagCountAsAssignedUnlessTheyAreTheStartingOnes) {
  PutSetting("BtnFIREB2", 0x200);
  ReadJoystickSettings();
  EXPECT_FALSE(JoystickAssigned[0]);
  EXPECT_TRUE(JoystickAssigned[1]);
  for (auto& buttons : JoystickButtons)
    for (int f = 0; f < kJoystickFunctions; ++f) buttons[f] = 1u << f;
  JoystickAssigned[1] = false;
}

}  // namespace
