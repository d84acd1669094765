// The program's outer flow: options, the per-run front end, the machine run.
#pragma once

#include <cstdint>

// Parses the options and runs the cartridge: with -headless on the headless
// host, otherwise in the main window (OpenMainWindow). Without a file name
// prints the usage text. Returns the process exit status.
int Main(int argc, char** argv);

// Connects the machine's ports (machine/ports.h) to the front end: frame
// output, keypad and sensors, the debugger, the host's audio devices. The
// program entry does it first; a machine without it runs blind and silent.
void InstallFrontEndPorts();
// The front end's part of a frame end, once MachineRunFrame has returned and
// before MachineEndFrame reads the keypad: shows the frame if the machine drew
// it (PresentFrame: pacing, the window's events), then gathers the input
// (PollKeypad: the window's events again, rewind and replay) that the keypad
// port hands the machine. Every window event is handled here or in the
// debugger, never inside a frame.
void FrameEnded();
void ForgetFrameEnd();  // a new run: no frame waiting, no buttons gathered

// The per-run front end: the frame picture, the colour tables and the window
// side (the machine settings from the store, frame timer, menu marks, key and
// menu handlers, sound mix, input recorder).
int InitFrontEnd();  // 0 when FrameImage could not be created
void ExitFrontEnd();

// The one outer program flow: MachineInit, the cartridge, then PlayFrame
// until the run stops. Returns the PC at which it stopped, or 0 when start-up
// failed.
uint32_t StartMachine(const char* fileName);
// One frame of the outer flow: MachineRunFrame, FrameEnded, MachineEndFrame,
// then the commands the frame end queued (RunPendingCommands). 0 when the run
// stopped.
int PlayFrame();
// Called by StartMachine once the cartridge has loaded, just before the CPU
// runs: outputs are opened here, so that a cartridge that fails to load leaves
// every file as it was. Null: nothing to do.
extern void (*CartridgeReady)();
extern int CPUStarted;  // 1 once StartMachine reached the CPU run

// The player's cartridge: the image, then every side file beside it (.sav,
// .cht, .ips, .sta). Returns what LoadCartridge returns.
uint32_t InsertCartridge(const char* file);
// A file the player opens: a snapshot, a patch for the running image, a cheat
// list, or else a cartridge. Non-zero when it was used.
int OpenFile(const char* name);

// SIGTERM, SIGINT and SIGHUP stop the run at its next frame end, so that the
// save is written and the program exits in order. Main installs them.
void CatchSignals();
// The status a run ends with: 128 + the signal number after a caught signal.
int SignalStatus(int status);
