// The SDL joystick host with SDL's virtual devices, which need no hardware.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "host/joystick.h"

extern const JoystickHost SdlJoysticks;
void CloseSdlJoysticks();

namespace {

// Asks until the host reports a change; the deadline only stops a broken host
// from hanging the run.
bool ChangeSeen() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!SdlJoysticks.changed()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(SdlJoysticksTest, ADevicePluggedInOrOutWhilePlayingIsPickedUp) {
  CloseSdlJoysticks();
  ASSERT_EQ(SdlJoysticks.count(), 0);  // no joystick on the test machines
  // Asked as often as the front end asks (several times a frame), the host
  // still hears of the device.
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  ASSERT_TRUE(ChangeSeen());
  ASSERT_EQ(SdlJoysticks.count(), 1);
  JoystickRange range{};
  ASSERT_EQ(SdlJoysticks.range(0, &range), 1);
  SDL_Joystick* stick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(0));
  ASSERT_NE(stick, nullptr);
  SDL_JoystickSetVirtualAxis(stick, 0, -32768);
  SDL_JoystickSetVirtualAxis(stick, 1, 32767);
  SDL_JoystickSetVirtualButton(stick, 2, SDL_PRESSED);
  int32_t x = 0, y = 0;
  uint32_t buttons = 0;
  ASSERT_EQ(SdlJoysticks.read(0, &x, &y, &buttons), 1);
  EXPECT_EQ(x, -32768);
  EXPECT_EQ(y, 32767);
  EXPECT_EQ(buttons, 1u << 2);

  ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
  ASSERT_TRUE(ChangeSeen());
  EXPECT_EQ(SdlJoysticks.count(), 0);
  EXPECT_EQ(SdlJoysticks.read(0, &x, &y, &buttons), 0);
  CloseSdlJoysticks();
}

}  // namespace
