// The front end's answers to the machine's ports: the picture goes to the
// screen output, keys and sensors come from the input devices, the debugger
// draws with the on-screen toolkit, and sound goes to the host's devices.
#include "machine/ports.h"

#include "frontend/debugger.h"
#include "frontend/frontend.h"
#include "frontend/hooks.h"
#include "frontend/rewind.h"
#include "host/audio.h"

namespace {

// The machine calls these from inside its CPU loop, so they only note and
// answer; what the window does with them happens in FrameEnded.
bool FrameWaiting = false;  // a drawn frame not shown yet
uint32_t Keypad = 0;        // the buttons gathered for the coming keypad read

void NoteFrameReady() {
  FrameWaiting = true;
}

uint32_t GatheredKeypad() {
  return Keypad;
}

const MachinePorts kFrontEndPorts = {
    .frameReady = NoteFrameReady,
    .pollKeypad = GatheredKeypad,
    .tiltInput = TiltInput,
    .accelInput = AccelInput,
    .clock = nullptr,  // the system clock
    .enterDebugger = EnterDebugARM,
    .message = nullptr,  // standard output
    .openWave = OpenWaveOut,
    .waveWritten = WaveOutWritten,
    .closeWave = CloseWaveOut,
    .openMIDI = OpenMIDIOut,
    .sendMIDI = SendMIDIOut,
    .resetMIDI = ResetMIDIOut,
    .closeMIDI = CloseMIDIOut,
};

}  // namespace

void InstallFrontEndPorts() {
  SetMachinePorts(&kFrontEndPorts);
}

void FrameEnded() {
  // A frame run again only on the way to a rewound one is no frame to the
  // player or to the host: not shown, not paced, and its buttons are recorded.
  if (uint32_t keys; RewindCatchUp(keys)) {
    FrameWaiting = false;
    Keypad = keys;
    return;
  }
  if (FrameWaiting) {
    FrameWaiting = false;
    PresentFrame();
  }
  Keypad = PollKeypad();
}

void ForgetFrameEnd() {
  FrameWaiting = false;
  Keypad = 0;
}
