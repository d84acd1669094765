// The machine's only ways out of the console: one table of plain functions
// that the front end installs. The core calls nothing else outside itself,
// so it links (and runs, headless and silent) without any front end or host.
//
// Every entry is always callable: SetMachinePorts fills what the caller left
// null with a default that does nothing harmful (no picture, no keys pressed,
// level sensors, the system clock, no debugger, no audio device, messages to
// standard output).
#pragma once

#include <cstdint>
#include <ctime>

struct CpuState;

// Wave output plays a ring of stereo frames split into kWaveOutBlocks equal
// blocks; after each block the device calls done(block) on its own thread.
constexpr int kWaveOutBlocks = 64;
constexpr int kWaveOutChannels = 2;  // samples in a frame of the ring: left, right
using WaveBlockDone = void (*)(int block);

struct MachinePorts {
  // Both are called inside the CPU loop, so they only note and answer: a host
  // shows the frame and gathers the buttons after MachineRunFrame returns.
  // Once a drawn frame, when FrameImage holds it complete.
  void (*frameReady)();
  // Once a frame, after frameReady, at the keypad read (MachineEndFrame):
  // pressed buttons in KEYSTAT bit order, 1 = pressed.
  uint32_t (*pollKeypad)();
  // The cartridge sensors: a rotation step (-127..127) and a two-axis
  // reading (returns 1).
  int (*tiltInput)();
  int (*accelInput)(int& x, int& y);
  // Calendar time for the real-time clock.
  time_t (*clock)();
  // Before an instruction at a trap address or while tracing. 0 stops the
  // emulation; anything else executes the instruction and goes on.
  uint8_t (*enterDebugger)(CpuState& cpu);
  // One console message, already formatted.
  void (*message)(const char* text);
  // Audio out: wave output over a ring (0 = no device), the writer's
  // position, and a General MIDI device (messages status | d1 << 8 | d2 << 16).
  int (*openWave)(int rate, int16_t* ring, int samples, WaveBlockDone done);
  void (*waveWritten)(int writePos);
  void (*closeWave)();
  int (*openMIDI)();
  void (*sendMIDI)(uint32_t message);
  void (*resetMIDI)();
  void (*closeMIDI)();
};

// The installed table; every entry is set.
extern MachinePorts Ports;

// Installs ports (null: every default); entries left null get their default.
void SetMachinePorts(const MachinePorts* ports);
