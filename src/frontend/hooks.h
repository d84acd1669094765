// What the front end does for the machine once a frame. The screen output
// (screen.cpp) and the input (input.cpp) answer, on whichever host is
// installed: the desktop window, or the headless host with its scripted events.
#pragma once

#include <cstdint>

// Between MachineRunFrame and MachineEndFrame (see FrameEnded):
void PresentFrame();             // show the finished frame, pace, pump events
uint32_t PollKeypad();           // pump events; the buttons for the keypad read, KEYSTAT bit order, 1 = pressed
// Mid-frame, from the machine's sensor ports (they handle no event):
int TiltInput();                 // rotation step, -127..127
int AccelInput(int& x, int& y);  // two-axis reading; returns 1
