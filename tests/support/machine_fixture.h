// Fixtures for tests of the machine, settings at their defaults and quiet:
// a whole machine allocated and reset without a cartridge (MachineTest), or
// only its memories mapped on the bus (ConsoleTest); everything freed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "cart/cart.h"
#include "cart/cheats.h"
#include "cpu/cpu.h"
#include "machine/machine.h"
#include "support/console.h"
#include "support/files.h"

namespace machinetest {

// The machine settings a test may change, restored when it ends.
struct SavedSettings {
  uint32_t mode = Mode, verbose = Verbose, flashID = FlashID;
  int32_t uPeriod = UPeriod, sramBits = SRAMBits, promBits = PROMBits, useSound = UseSound;
  const char* logName = LogFileName;
  void Restore() const {
    Mode = mode;
    Verbose = verbose;
    FlashID = flashID;
    UPeriod = uPeriod;
    SRAMBits = sramBits;
    PROMBits = promBits;
    UseSound = useSound;
    LogFileName = logName;
  }
};

inline void DefaultSettings() {
  Mode = kDefaultMode;
  Verbose = 0;
  FlashID = 0xD4BF;
  UPeriod = 75;
  SRAMBits = 17;
  PROMBits = 6;
  QuitFlag = 0;
  // No breakpoint and no tracing, as the command line leaves them by default.
  CPU7.Trap = CPU9.Trap = 0xFFFFFFFF;
  CPU7.Trace = CPU9.Trace = 0;
}

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DefaultSettings();
    ASSERT_TRUE(InitMachine());
  }
  void TearDown() override {
    FreeMachine();
    QuitFlag = 0;
    saved_.Restore();
  }

 private:
  SavedSettings saved_;
};

// The console's memories without the rest of a machine (testconsole::MapConsole)
// and an empty cheat list, for tests of code that reads and writes console
// memory, such as cheats and patches.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DefaultSettings();
    ClearCheats();
    testconsole::MapConsole();
  }
  void TearDown() override {
    ClearCheats();
    testconsole::ReleaseConsole();
    QuitFlag = 0;
    saved_.Restore();
  }

  static void ClearCheats() {
    CheatCount = 0;
    CheatsOn = 0;
    std::memset(CheatList, 0, sizeof CheatList);
  }
  // A cartridge image of size bytes (a multiple of 16 KB) whose byte i is i * 7.
  static void LoadImage(uint32_t size) { testconsole::MapImage(testconsole::PatternImage(size, 7, 0)); }
  static uint32_t RomHalf(uint32_t offset) { return ROMImage[offset] | ROMImage[offset + 1] << 8; }

  testfiles::ScratchFiles files_;

 private:
  SavedSettings saved_;
};

}  // namespace machinetest
