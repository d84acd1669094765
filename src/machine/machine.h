// Machine-wide settings and the console memories.
#pragma once

#include <cstdint>

#include "base/memory.h"
#include "base/mode.h"
#include "base/print.h"

// Machine settings (stored under these names by the front end, with Mode and
// Verbose from the base folder).
extern int32_t UPeriod;    // percentage of frames drawn, 1..100
extern int32_t VideoType;  // frames per second, 50 or 60
extern int32_t UseSound;   // output sample rate in Hz, 0 = no sound
extern int32_t SRAMBits;   // log2 of the SRAM/Flash buffer size, at least 16
extern int32_t PROMBits;   // EEPROM address bits, 6..16

// The Flash bank register selects at most 256 banks of 64 KB.
constexpr int32_t kMaxSRAMBits = 24;

// The console memories (allocated and mapped at machine start). Palette and sprite
// RAM are 16 KB blocks holding 16 copies of their 1 KB.
extern uint8_t* DummyRAM;    // 16 KB behind every unmapped page
extern uint8_t* BIOSROM;     // 16 KB
extern uint8_t* ExtRAM;      // external work RAM, 256 KB (8 MB in NDS mode)
extern uint8_t* IntRAM;      // internal work RAM, 32 KB
extern uint8_t* IO;          // I/O registers, 16 KB, little-endian as the game reads them
extern uint8_t* PaletteRAM;  // 16 KB
extern uint8_t* VRAM;        // 96 KB
extern uint8_t* SpriteRAM;   // 16 KB
extern uint8_t* SRAMBuf;     // SRAM/Flash buffer, 1 << SRAMBits bytes
extern uint8_t* PROMBuf;     // serial EEPROM buffer, 8 << PROMBits bytes
// What every byte of a backup chip that was never written reads: erased Flash
// and EEPROM cells read as ones, and fresh SRAM is taken to be the same.
constexpr uint8_t kBlankBackup = 0xFF;
extern uint32_t SRAMSum;     // BackupSum of each backup buffer when it was (re)allocated
extern uint32_t PROMSum;

// Set by the quit commands; looked at once a frame by the scanline step.
extern volatile int QuitFlag;

// Sum of i * data[i] with 32-bit wrap-around.
uint32_t BackupSum(const uint8_t* data, uint32_t count);

// Machine start-up, reset and shutdown.
constexpr uint32_t kBIOSLatchStart = 0xF8007F06;
extern const uint32_t BIOSStub[13];
extern uint8_t* SoundBufferA;  // 4 KB sample rings of the two direct-sound channels
extern uint8_t* SoundBufferB;
extern uint8_t* NDSBIOSROM;  // Nintendo DS mode only
extern uint8_t* NDSVRAM;
extern uint8_t* ITCM;
extern const char* LogFileName;  // soundtrack log, "-logsnd" (default "LOG.MID")
extern double RunSeconds;        // host time spent running frames since MachineInit

// Allocates and maps every console memory, installs the BIOS and resets the
// machine, without a cartridge and without running the CPU. Returns 0 on failure.
int InitMachine();
uint32_t ResetMachine(uint32_t mode, int32_t promBits, int32_t sramBits);  // returns the new Mode
// Changes whenever the machine's state is replaced instead of run on: a reset
// (a cartridge inserted included), a snapshot file loaded, an eject. What keeps
// states of the running game (the rewind history) starts over then.
extern uint32_t MachineEpoch;
void FreeMachine();

// ---- The machine API: what a host does with the console ----
// The hosts, benchmarks and tests drive the machine through these; the host
// owns the loop around MachineRunFrame and does its own work between frames.
int MachineInit();                                // memories, BIOS, reset; 0 on failure
uint32_t MachineLoadCartridge(const char* file);  // maps the image and resets; 0 refused
// Runs to the next frame end and returns 1 there, just before the frame's
// keypad read: the frame is drawn and the keypad port not yet asked, so the
// host can show the frame and gather the input first. Returns 0 when the run
// stopped instead (the debugger's quit). A frame end left open is ended first
// (MachineEndFrame), which returns 0 on a quit.
int MachineRunFrame();
// Ends the frame MachineRunFrame stopped at: reads the keypad (the port),
// counts the frame and takes a pending interrupt. Returns 0 when the run stops
// there (quit flag), else 1. Between the two calls the machine stands inside
// the frame's last scanline step: what replaces it has to wait until after this.
int MachineEndFrame();
int MachineInFrame();     // 1 while MachineRunFrame or MachineEndFrame runs the CPU loop
int MachineAtFrameEnd();  // 1 from MachineRunFrame's return at a frame end until MachineEndFrame
// MachineLoadCartridge, MachineReset, MachineLoadState and MachineEject act
// between frames: they end an open frame first (MachineEndFrame). A state
// saved at an open frame end holds the machine as it stands there.
void MachineReset();   // the reset button, with the current settings
int MachineSaveState(const char* file);  // 0 on failure
int MachineLoadState(const char* file);  // 0 on failure
void MachineEject();     // writes a changed backup memory and drops the image
void MachineShutdown();  // ejects and frees every memory
