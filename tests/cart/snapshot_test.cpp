#include "frontend/frontend.h"
#include "cart/snapshot.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <csignal>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cart/backup.h"
#include "cart/cart.h"
#include "cart/eeprom.h"
#include "cart/flash.h"
#include "cart/sensors.h"
#include "cart_header.h"
#include "cpu/cpu.h"
#include "machine/bus.h"
#include "machine/dma.h"
#include "machine/io.h"
#include "machine/registers.h"
#include "machine/timers.h"
#include "machine/machine.h"
#include "machine/scanline.h"
#include "sound/pcm.h"
#include "sound/tones.h"
#include "support/files.h"
#include "support/machine_fixture.h"
#include "video/video.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kDefaultLength = 575684;

// Deterministic bytes that differ with the seed.
void Pattern(uint8_t* p, size_t n, uint32_t seed) {
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    p[i] = static_cast<uint8_t>(x >> 16);
  }
}

Bytes Copy(const uint8_t* p, size_t n) {
  return Bytes(p, p + n);
}

uint32_t Word(const Bytes& b, size_t offset) {
  return testfiles::Word(b, offset);
}

class SnapshotTest : public machinetest::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    char pattern[] = "/tmp/mirl-snapshot-XXXXXX";
    dir_ = mkdtemp(pattern);
    ASSERT_NE(InsertCartridge(WriteCartridge("game.gba", "AMRE").c_str()), 0u);
  }
  void TearDown() override {
    MachineTest::TearDown();
    fs::remove_all(dir_);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // A 16 KB cartridge with a valid header; a given check byte is reached
  // through the version byte.
  std::string WriteCartridge(const std::string& name, const std::string& code, int cmp = -1) const {
    Bytes image(0x4000);
    for (size_t i = 0xC0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
    cart_header::WriteHeader(image, "SNAP TEST", code, "01");
    if (cmp >= 0) {
      uint8_t sum = 0;
      for (int i = 0xA0; i < 0xBC; ++i) sum = static_cast<uint8_t>(sum + image[i]);
      image[0xBC] = static_cast<uint8_t>(0xE7 - cmp - sum);
      image[0xBD] = static_cast<uint8_t>(cmp);
    }
    return WriteFile(name, image);
  }

  // What a snapshot of the machine reads after the image was loaded: the same,
  // but for the tone channels, which a load leaves deferred.
  static Bytes AsLoaded(Bytes image) {
    image[kSnapTones + 222] = 15;
    return image;
  }

  std::string WriteFile(const std::string& name, const Bytes& bytes) const {
    std::ofstream(Path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return Path(name);
  }

  // A ".sta" file as the program writes it, from a header and an image.
  std::string WriteState(const std::string& name, const Bytes& header, const Bytes& image) const {
    gzFile file = gzopen(Path(name).c_str(), "wb");
    gzwrite(file, header.data(), static_cast<unsigned>(header.size()));
    if (!image.empty()) gzwrite(file, image.data(), static_cast<unsigned>(image.size()));
    gzclose(file);
    return Path(name);
  }

  static Bytes Header(uint8_t version = kStateVersion, int cmp = -1) {
    Bytes h(16, 0);
    std::memcpy(h.data(), "STD\x1A", 4);
    h[4] = version;
    h[5] = static_cast<uint8_t>(cmp < 0 ? RdPage[0x08000000 >> 14][0xBD] : cmp);
    h[6] = static_cast<uint8_t>(SRAMBits);
    h[7] = static_cast<uint8_t>(PROMBits);
    return h;
  }

  static Bytes Snapshot() {
    Bytes image(kSnapBufferSize);
    uint32_t n = SaveState(image.data(), static_cast<uint32_t>(image.size()));
    image.resize(n);
    return image;
  }

  // Every memory filled, and derived state set to values a game could leave.
  static void Scribble(uint32_t seed) {
    Pattern(IntRAM, 0x8000, seed);
    Pattern(ExtRAM, 0x40000, seed + 1);
    Pattern(PaletteRAM, 0x4000, seed + 2);
    Pattern(VRAM, 0x18000, seed + 3);
    Pattern(SpriteRAM, 0x4000, seed + 4);
    // The palette and sprite mirrors hold copies of the first kilobyte.
    for (uint32_t copy = 0x400; copy < 0x4000; copy += 0x400) {
      std::memcpy(PaletteRAM + copy, PaletteRAM, 0x400);
      std::memcpy(SpriteRAM + copy, SpriteRAM, 0x400);
    }
    Pattern(SRAMBuf, 1u << SRAMBits, seed + 5);
    Pattern(PROMBuf, 8u << PROMBits, seed + 6);
    Pattern(IO, 0x4000, seed + 7);
    SetIOHalf(WSCONT, 0x4317 + seed % 3);
    SetIOHalf(BLDALPHA, 0x0C04 + seed);
    SetIOHalf(BLDY, 0x11);
    SetIOHalf(MOSAIC, 0x4321 + seed);
    Pattern(reinterpret_cast<uint8_t*>(CPU7.R), sizeof CPU7.R, seed + 8);
    CPU7.CPSR = kCpuSystem;
    CPU7.ICOUNT = -static_cast<int32_t>(seed % 100);
    CPU7.IPeriod = 272;
    for (int i = 0; i < 4; ++i) {
      TimerPeriod[i] = (seed + i) % 2 ? 64 : 1024;
      TimerCountdown[i] = static_cast<int32_t>(seed + i) % 64;
      TimerCounter[i] = static_cast<int32_t>(0x100 * seed + i);
      TimerReload[i] = static_cast<int32_t>(0xF000 + seed + i);
      DMASource[i] = 0x02000000 + seed * 16 + static_cast<uint32_t>(i);
      DMADest[i] = 0x06000000 + seed * 32 + static_cast<uint32_t>(i);
    }
    const uint32_t list[4] = {3u << 30 | 1u << 28 | seed, 2u << 30 | 2u << 28, 1u << 30 | 3u << 28, 0};
    std::memcpy(BGList, list, sizeof list);
    for (int bg = 0; bg < 2; ++bg) {
      AffineLatchX[bg] = static_cast<int32_t>(seed * 1000) - 5000 * bg;
      AffineLatchY[bg] = -static_cast<int32_t>(seed * 300);
      AffineX[bg] = AffineLatchX[bg] + 77;
      AffineY[bg] = AffineLatchY[bg] - 33;
      AffinePA[bg] = 0x100 - static_cast<int32_t>(seed);
      AffinePB[bg] = -static_cast<int32_t>(seed);
      AffinePC[bg] = static_cast<int32_t>(seed) * 2;
      AffinePD[bg] = -0x7F00;
    }
    BIOSFetch = 0x190 + seed;
    UCount = static_cast<int32_t>(seed % 150);
    FirePhase = seed % 8;
  }

 private:
  fs::path dir_;
};

TEST_F(SnapshotTest, EveryBlockStandsAtItsOffset) {
  Scribble(3);
  CPU7.R[0] = 0x11223344;
  Flash.ID = 0xABCD;
  EEPROM.AddrBits = 6;
  EEPROM.Pos = 0x28;
  RTC.Data = 0x5A;
  RTC.TimeOffset = -7;
  Tones.freq[0] = 1234;
  ToneRegs[5] = 0x9C;
  Mode |= 1u << 16;
  const Bytes image = Snapshot();
  ASSERT_EQ(image.size(), kDefaultLength);

  EXPECT_EQ(Word(image, 4), 0x11223344u);
  EXPECT_EQ(Word(image, 316 + 8) & 0xFFFF, 0xABCDu);
  EXPECT_EQ(image[336 + 16], 6);
  EXPECT_EQ(Word(image, 336 + 28), 0x28u);
  EXPECT_EQ(image[376], 0x5A);
  EXPECT_EQ(Word(image, 376 + 32), static_cast<uint32_t>(-7));
  EXPECT_EQ(Word(image, 416), 0u) << "the register pointer is a zero placeholder";
  EXPECT_EQ(Word(image, 416 + 36), 1234u);
  EXPECT_EQ(image[644 + 5], 0x9C);

  // The machine block, word by word.
  auto word = [&](int w) { return Word(image, 708 + 4 * w); };
  EXPECT_EQ(word(0), 0u);
  EXPECT_EQ(word(1), Mode);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(word(2 + i), BGList[i]) << i;
    EXPECT_EQ(word(6 + i), static_cast<uint32_t>(TimerPeriod[i])) << i;
    EXPECT_EQ(word(10 + i), static_cast<uint32_t>(TimerCountdown[i])) << i;
    EXPECT_EQ(word(14 + i), static_cast<uint32_t>(TimerCounter[i])) << i;
    EXPECT_EQ(word(18 + i), static_cast<uint32_t>(TimerReload[i])) << i;
    EXPECT_EQ(word(38 + i), DMASource[i]) << i;
    EXPECT_EQ(word(42 + i), DMADest[i]) << i;
  }
  for (int bg = 0; bg < 2; ++bg) {
    const int32_t affine[8] = {AffineLatchX[bg], AffineLatchY[bg], AffineX[bg],  AffineY[bg],
                               AffinePA[bg],     AffinePC[bg],     AffinePB[bg], AffinePD[bg]};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(word(22 + 8 * bg + k), static_cast<uint32_t>(affine[k])) << bg << k;
  }
  EXPECT_EQ(word(46), BIOSFetch);
  EXPECT_EQ(word(47), static_cast<uint32_t>(UCount));
  EXPECT_EQ(word(48), FirePhase);
  for (int w = 49; w < 256; ++w) ASSERT_EQ(word(w), 0u) << w;

  struct {
    size_t offset;
    const uint8_t* block;
    size_t size;
  } const blocks[] = {{1732, IntRAM, 0x8000},       {34500, ExtRAM, 0x40000},  {296644, IO, 0x4000},
                      {313028, PaletteRAM, 0x4000}, {329412, VRAM, 0x18000},   {427716, SpriteRAM, 0x4000},
                      {444100, SRAMBuf, 1u << 17},  {575172, PROMBuf, 8u << 6}};
  for (const auto& b : blocks)
    EXPECT_EQ(Bytes(image.begin() + b.offset, image.begin() + b.offset + b.size), Copy(b.block, b.size))
        << b.offset;
}

TEST_F(SnapshotTest, ImagesThatDoNotFitAreNotSaved) {
  Bytes buffer(kDefaultLength - 1, 0xEE);
  EXPECT_EQ(SaveState(buffer.data(), kDefaultLength - 1), 0u);
  EXPECT_EQ(Word(buffer, 4), CPU7.R[0]) << "what fitted was copied";

  // 444100 + 2^18 + 8 * 2^11 bytes are more than the working buffer holds.
  ResetMachine(Mode, 11, 18);
  EXPECT_EQ(SaveStateFile(Path("big.sta").c_str()), 0);
  EXPECT_FALSE(fs::exists(Path("big.sta")));
  ResetMachine(Mode, 10, 18);
  EXPECT_EQ(SaveStateFile(Path("fits.sta").c_str()), 1);
  EXPECT_EQ(LoadStateFile(Path("fits.sta").c_str()), 1);
}

TEST_F(SnapshotTest, RoundTripRestoresTheMachine) {
  // A 128 KB Flash chip switched to its second bank, a clock port that games
  // can read, a sounding tone channel.
  FlashID = kFlashID128K;
  ResetMachine(Mode, PROMBits, SRAMBits);
  Scribble(1);
  for (auto [address, value] :
       {std::pair{0x0E005555u, 0xAAu}, {0x0E002AAAu, 0x55u}, {0x0E005555u, 0xB0u}, {0x0E000000u, 1u}})
    WrARM(address, value);
  ASSERT_EQ(RdPage[0x0E000000 >> 14], SRAMBuf + 0x10000);
  WWrARM(0x080000C8, 1);
  WWrARM(0x080000C6, 1);
  WWrARM(0x080000C4, 1);
  WrIO(kIOBase + SOUNDCNT_X, 0x80);
  WrIO(kIOBase + SOUND1CNT_H, 0xF780);
  WrIO(kIOBase + SOUND1CNT_X, 0xC400);
  EEPROM.In = 0x123456789ABCDEF0;
  EEPROM.Out = 0x0FEDCBA987654321;
  EEPROM.Pos = 0x30;
  const Bytes image = Snapshot();
  ASSERT_EQ(image.size(), kDefaultLength);

  // Another machine: everything reset and scribbled over, the debugger armed.
  ResetMachine(Mode, PROMBits, SRAMBits);
  Scribble(2);
  ROMImage[0xC4] = 0x77;
  CPU7.Trap = 0x08001234;
  CPU7.Trace = 1;
  Verbose = kVerboseCPU | kVerboseChips;
  ASSERT_EQ(LoadState(image.data(), static_cast<uint32_t>(image.size()), 0, 0), kDefaultLength);
  Verbose = 0;

  // Saved again, the image is the same but for what a load must not restore.
  Bytes again = Snapshot();
  ASSERT_EQ(again.size(), image.size());
  EXPECT_EQ(again[kSnapCPU + offsetof(CpuState, Trace)], 1) << "Trace stays";
  EXPECT_EQ(Word(again, kSnapCPU + offsetof(CpuState, Trap)), 0x08001234u) << "Trap stays";
  EXPECT_EQ(again[kSnapCPU + offsetof(CpuState, LogIllegal)], 1) << "LogIllegal follows Verbose";
  EXPECT_EQ(again[kSnapFlash + kFlashSnapLog], 1) << "Flash log follows Verbose";
  EXPECT_EQ(again[kSnapEEPROM + kEEPROMSnapLog], 1) << "EEPROM log follows Verbose";
  EXPECT_EQ(again[kSnapRTC + kRTCSnapLog], 1) << "RTC log follows Verbose";
  EXPECT_EQ(again[kSnapTones + offsetof(ToneState, deferred)], 15) << "the tone channels stay deferred";
  const size_t trap = kSnapCPU + offsetof(CpuState, Trap);
  for (size_t at : {kSnapCPU + offsetof(CpuState, Trace), trap, trap + 1, trap + 2, trap + 3,
                    kSnapCPU + offsetof(CpuState, LogIllegal), kSnapFlash + kFlashSnapLog,
                    kSnapEEPROM + kEEPROMSnapLog, kSnapRTC + kRTCSnapLog, kSnapTones + offsetof(ToneState, deferred)})
    again[at] = image[at];
  for (size_t i = 0; i < image.size(); ++i) ASSERT_EQ(again[i], image[i]) << "offset " << i;

  // Pointers and derived values re-established.
  EXPECT_EQ(Flash.Base, SRAMBuf);
  EXPECT_EQ(Flash.Bank, SRAMBuf + 0x10000);
  EXPECT_EQ(RdPage[0x0E000000 >> 14], SRAMBuf + 0x10000);
  EXPECT_EQ(WrPage[0x0FFFC000 >> 14], SRAMBuf + 0x1C000);
  EXPECT_EQ(EEPROM.Data, PROMBuf);
  EXPECT_EQ(EEPROM.Echo, DummyRAM);
  EXPECT_EQ(RTC.Port, ROMImage + 0xC4);
  EXPECT_EQ(Tones.regs, ToneRegs);
  EXPECT_EQ(WPeekARM(0x080000C4), 1u) << "the clock port reads as the clock left it";
  EXPECT_EQ(WPeekARM(0x080000C6), 1u);
  EXPECT_EQ(WPeekARM(0x080000C8), 1u);
  EXPECT_EQ(RenderFlags, 0xFF);
  EXPECT_EQ(EVA, 5);  // BLDALPHA 0x0C05
  EXPECT_EQ(EVB, 12);
  EXPECT_EQ(EVPacked, 5 * 256 + 12);
  EXPECT_EQ(EVY, 16);       // BLDY 0x11
  EXPECT_EQ(BGMosaicH, 2);  // MOSAIC 0x4322
  EXPECT_EQ(BGMosaicV, 2);
  EXPECT_EQ(OBJMosaicH, 3);
  EXPECT_EQ(OBJMosaicV, 4);
  EXPECT_EQ(PCMAddr[0], DMASource[1] & ~3u);
  EXPECT_EQ(PCMAddr[1], DMASource[2] & ~3u);
  EXPECT_EQ(FIFOCount[0], 0);
}

// A CPU asleep in HALTCNT at the frame end stays asleep in its snapshot: the
// program wakes at the V-counter match of the next frame whether it runs on
// or is loaded again (running on at once, it would read line 160).
TEST_F(SnapshotTest, HaltedCpuStaysHaltedAcrossALoad) {
  const uint32_t program[] = {
      0xE3A00403,  // MOV R0,#0x03000000
      0xE3A01301,  // MOV R1,#0x04000000
      0xE3A02000,  // MOV R2,#0
      0xE5C12301,  // STRB R2,[R1,#0x301]  halt until line 50
      0xE3E04000,  // MVN R4,#0
      0xE2815C02,  // ADD R5,R1,#0x200
      0xE1C540B2,  // STRH R4,[R5,#2]      acknowledge in IF
      0xE5C12301,  // STRB R2,[R1,#0x301]  halt until line 50 of the next frame
      0xE1D130B6,  // LDRH R3,[R1,#6]      VCOUNT
      0xE5803100,  // STR R3,[R0,#0x100]
      0xEAFFFFFE,  // B .
  };
  for (uint32_t i = 0; i < std::size(program); ++i) StoreWord(IntRAM + 4 * i, program[i]);
  constexpr uint32_t kLineSeen = 0x100;
  StoreWord(IntRAM + kLineSeen, 0xFFFF);
  CPU7.R[15] = 0x03000000;
  CPU7.CPSR = kCpuSystem | kFlagI | kFlagF;
  SetIOHalf(DISPSTAT, 50 << 8 | 0x20);
  SetIOHalf(ISWITCH, 0x0004);
  SetIOHalf(IFLAGS, 0);

  // The machine starts at line 105: the first halt lasts into the second frame.
  ASSERT_TRUE(MachineRunFrame());
  ASSERT_TRUE(MachineRunFrame());
  ASSERT_EQ(CPU7.R[15], 0x03000020u) << "in the second halt";
  ASSERT_EQ(CPU7.Halted, kHaltWakeUp);
  ASSERT_EQ(LoadWord(IntRAM + kLineSeen), 0xFFFFu);
  const Bytes image = Snapshot();
  ASSERT_TRUE(MachineRunFrame());
  EXPECT_EQ(LoadWord(IntRAM + kLineSeen), 50u);

  ResetMachine(Mode, PROMBits, SRAMBits);
  ASSERT_EQ(LoadState(image.data(), static_cast<uint32_t>(image.size()), 0, 0), kDefaultLength);
  EXPECT_EQ(CPU7.Halted, kHaltWakeUp);
  ASSERT_TRUE(MachineRunFrame());
  EXPECT_EQ(LoadWord(IntRAM + kLineSeen), 50u);
  EXPECT_EQ(CPU7.Halted, 0u);
}

TEST_F(SnapshotTest, WaitStatesFollowTheRestoredRegister) {
  SetWaitStates(0x4317);
  SetIOHalf(WSCONT, 0x4317);
  const uint8_t slow[2] = {WaitCycles16[8], WaitCycles32[8]};
  const Bytes image = Snapshot();
  SetWaitStates(0);
  SetIOHalf(WSCONT, 0);
  ASSERT_NE(WaitCycles16[8], slow[0]);
  ASSERT_TRUE(LoadState(image.data(), static_cast<uint32_t>(image.size()), 0, 0));
  EXPECT_EQ(WaitCycles16[8], slow[0]);
  EXPECT_EQ(WaitCycles32[8], slow[1]);
}

TEST_F(SnapshotTest, ClockPortCoversTheCartridgeOnlyWhileReadable) {
  const uint32_t c4 = WPeekARM(0x080000C4), c8 = WPeekARM(0x080000C8);
  const Bytes closed = Snapshot();
  WWrARM(0x080000C8, 1);
  WWrARM(0x080000C6, 5);
  ASSERT_EQ(WPeekARM(0x080000C6), 5u);
  const Bytes open = Snapshot();

  ASSERT_TRUE(LoadState(closed.data(), static_cast<uint32_t>(closed.size()), 0, 0));
  EXPECT_EQ(WPeekARM(0x080000C4), c4) << "the cartridge's own bytes are back";
  EXPECT_EQ(WPeekARM(0x080000C8), c8);
  ASSERT_TRUE(LoadState(open.data(), static_cast<uint32_t>(open.size()), 0, 0));
  EXPECT_EQ(WPeekARM(0x080000C6), 5u);
  EXPECT_EQ(WPeekARM(0x080000C8), 1u);
  ASSERT_TRUE(LoadState(closed.data(), static_cast<uint32_t>(closed.size()), 0, 0));
  EXPECT_EQ(WPeekARM(0x080000C4), c4);
}

TEST_F(SnapshotTest, FileCarriesHeaderAndImage) {
  Scribble(4);
  const Bytes image = Snapshot();
  ASSERT_EQ(SaveStateFile(Path("game.sta").c_str()), 1);

  const Bytes raw = testfiles::ReadAll(Path("game.sta"));
  ASSERT_GE(raw.size(), 2u);
  EXPECT_EQ(raw[0], 0x1F) << "gzip-compressed";
  EXPECT_EQ(raw[1], 0x8B);
  gzFile file = gzopen(Path("game.sta").c_str(), "rb");
  Bytes content(kSnapBufferSize + 100);
  content.resize(static_cast<size_t>(gzread(file, content.data(), static_cast<unsigned>(content.size()))));
  gzclose(file);
  ASSERT_EQ(content.size(), 16 + image.size());
  const Bytes header(content.begin(), content.begin() + 16);
  const Bytes expected = Header();
  EXPECT_EQ(Bytes(header.begin(), header.begin() + 8), Bytes(expected.begin(), expected.begin() + 8))
      << "STD^Z, version, check byte, chip sizes";
  EXPECT_EQ(header[5], ROMImage[0xBD]);
  // The cartridge's fingerprint: CRC-32 of its title to check byte, its size.
  EXPECT_EQ(Word(header, 8), crc32(0, ROMImage + 0xA0, 0x20));
  EXPECT_EQ(Word(header, 12), 0x4000u);
  EXPECT_EQ(Bytes(content.begin() + 16, content.end()), image);

  Scribble(5);
  ResetMachine(Mode, PROMBits, SRAMBits);
  ASSERT_EQ(LoadStateFile(Path("game.sta").c_str()), 1);
  EXPECT_EQ(Snapshot(), AsLoaded(image));

  // An uncompressed file is read as well; its mirrors are rebuilt from the first kilobyte.
  Bytes plain = header;
  plain.insert(plain.end(), image.begin(), image.end());
  for (size_t i = 0x400; i < 0x4000; ++i) plain[16 + kSnapPalette + i] ^= 0xFF;
  ResetMachine(Mode, PROMBits, SRAMBits);
  ASSERT_EQ(LoadStateFile(WriteFile("plain.sta", plain).c_str()), 1);
  EXPECT_EQ(Snapshot(), AsLoaded(image));
}

TEST_F(SnapshotTest, OpenFileAndTheCartridgeSideFileLoadSnapshots) {
  Scribble(6);
  ASSERT_EQ(SaveStateFile(Path("game.sta").c_str()), 1);
  const Bytes image = Snapshot();
  ResetMachine(Mode, PROMBits, SRAMBits);
  uint8_t* running = RdPage[0x08000000 >> 14];
  EXPECT_EQ(OpenFile(Path("game.sta").c_str()), 1);
  EXPECT_EQ(RdPage[0x08000000 >> 14], running) << "the cartridge stays";
  EXPECT_EQ(Snapshot(), AsLoaded(image));

  // Loading the cartridge again finds game.sta beside it and resumes from it
  // (the game wrote no battery save since, so no newer .sav stands beside it).
  Scribble(7);
  TakeSRAMSum();
  TakePROMSum();
  ASSERT_NE(InsertCartridge(Path("game.gba").c_str()), 0u);
  EXPECT_STREQ(StateName, Path("game.sta").c_str());
  EXPECT_EQ(Copy(IntRAM, 0x8000), Bytes(image.begin() + kSnapIntRAM, image.begin() + kSnapIntRAM + 0x8000));
}

// The snapshot beside a cartridge resumes it only while it is the newer of the
// two: a battery save written later holds progress the snapshot would undo.
TEST_F(SnapshotTest, ANewerSaveFileWinsOverTheAutomaticResume) {
  Scribble(12);
  ASSERT_EQ(SaveStateFile(Path("game.sta").c_str()), 1);
  const Bytes snapshot = Snapshot();
  Pattern(SRAMBuf, 1u << SRAMBits, 13);
  const Bytes later = Copy(SRAMBuf, 1u << SRAMBits);
  ASSERT_EQ(SaveBackup(Path("game.sav").c_str()), 1);
  const auto now = fs::last_write_time(Path("game.sta"));
  fs::last_write_time(Path("game.sav"), now + std::chrono::seconds(1));

  Verbose = 1;
  testing::internal::CaptureStdout();
  ASSERT_NE(InsertCartridge(Path("game.gba").c_str()), 0u);
  const std::string out = testing::internal::GetCapturedStdout();
  Verbose = 0;
  EXPECT_NE(out.find("Loading " + Path("game.sta") + "...SKIPPED (" + Path("game.sav") + " is newer)\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(Copy(SRAMBuf, 1u << SRAMBits), later);
  EXPECT_EQ(BackupChanged(), 0) << "nothing for the exit to write over the save";
  EXPECT_NE(Copy(IntRAM, 0x8000), Bytes(snapshot.begin() + kSnapIntRAM, snapshot.begin() + kSnapIntRAM + 0x8000));

  // Once the snapshot is the newer one, it resumes as before.
  fs::last_write_time(Path("game.sav"), now - std::chrono::seconds(1));
  ASSERT_NE(InsertCartridge(Path("game.gba").c_str()), 0u);
  EXPECT_EQ(Copy(IntRAM, 0x8000), Bytes(snapshot.begin() + kSnapIntRAM, snapshot.begin() + kSnapIntRAM + 0x8000));
}

TEST_F(SnapshotTest, RefusedFilesLeaveTheMachineUntouched) {
  Scribble(8);
  const Bytes image = Snapshot();
  ASSERT_NE(ROMImage[0xBD], 0x51);
  Bytes shortHeader = Header();
  shortHeader.resize(15);
  Bytes badMagic = Header();
  badMagic[3] = 0x1B;
  struct {
    const char* what;
    Bytes header;
  } const cases[] = {
      {"another cartridge's", Header(kStateVersion, 0x51)},
      {"version 0x06", Header(0x06)},
      {"not STD^Z", badMagic},
      {"a short header", shortHeader},
  };
  for (const auto& c : cases) {
    const std::string name = WriteState("bad.sta", c.header, c.header.size() == 16 ? image : Bytes{});
    Scribble(9);
    const Bytes before = Snapshot();
    EXPECT_EQ(LoadStateFile(name.c_str()), 0) << c.what;
    EXPECT_EQ(Snapshot(), before) << c.what;
  }
  const Bytes before = Snapshot();
  EXPECT_EQ(LoadStateFile(Path("missing.sta").c_str()), 0);
  EXPECT_EQ(Snapshot(), before);

  // A file without a fingerprint (written before there was one) of another
  // cartridge (check byte 0x51) loads only while a cartridge with that check
  // byte runs.
  ASSERT_NE(InsertCartridge(WriteCartridge("other.gba", "AMRE", 0x51).c_str()), 0u);
  ASSERT_EQ(ROMImage[0xBD], 0x51);
  EXPECT_EQ(LoadStateFile(WriteState("other.sta", Header(kStateVersion, 0x51), image).c_str()), 1);
}

// Two games whose check bytes agree: the fingerprint tells their snapshots apart.
TEST_F(SnapshotTest, SnapshotsOfAnotherGameWithTheSameCheckByteAreRefused) {
  ASSERT_NE(InsertCartridge(WriteCartridge("first.gba", "AMRE", 0x51).c_str()), 0u);
  Scribble(10);
  ASSERT_EQ(SaveStateFile(Path("first.sta").c_str()), 1);
  ASSERT_NE(InsertCartridge(WriteCartridge("second.gba", "BMRE", 0x51).c_str()), 0u);
  Mode &= ~kModeCheckCart;  // nothing then stops a snapshot opened as a cartridge image
  Scribble(11);
  const Bytes before = Snapshot();
  EXPECT_EQ(LoadStateFile(Path("first.sta").c_str()), 0);
  EXPECT_EQ(LastStateResult, kStateOtherCartridge);
  EXPECT_EQ(Snapshot(), before) << "nothing changed";

  // Nor is it taken for a cartridge image when opened.
  uint8_t* running = RdPage[0x08000000 >> 14];
  EXPECT_EQ(OpenFile(Path("first.sta").c_str()), 0);
  EXPECT_EQ(RdPage[0x08000000 >> 14], running);
  EXPECT_EQ(Snapshot(), before);

  ASSERT_NE(InsertCartridge(Path("first.gba").c_str()), 0u);
  EXPECT_EQ(LoadStateFile(Path("first.sta").c_str()), 1) << "its own game takes it";
  EXPECT_EQ(LastStateResult, kStateLoaded);
}

TEST_F(SnapshotTest, ImageOfOtherChipSizesKeepsTheChips) {
  // Written by a machine with a 64 KB Flash buffer.
  ResetMachine(Mode, PROMBits, 16);
  Scribble(10);
  EEPROM.Out = 0xFEDC;
  EEPROM.Pos = 0x18;
  const Bytes image = Snapshot();
  ASSERT_EQ(image.size(), kDefaultLength - 0x10000);
  ASSERT_EQ(SaveStateFile(Path("small.sta").c_str()), 1);

  ResetMachine(Mode, PROMBits, 17);
  Scribble(11);
  Flash.State = 3;
  Flash.Saved = 0x4242;
  const Bytes sram = Copy(SRAMBuf, 1u << 17);
  ASSERT_EQ(LoadStateFile(Path("small.sta").c_str()), 1);
  EXPECT_EQ(SRAMBits, 17);
  EXPECT_EQ(Copy(SRAMBuf, 1u << 17), sram) << "the Flash buffer is kept";
  EXPECT_EQ(Flash.State, 3) << "and so is the chip's state";
  EXPECT_EQ(Flash.Saved, 0x4242);
  EXPECT_EQ(Flash.Base, SRAMBuf);
  EXPECT_EQ(EEPROM.Out, 0xFEDCu) << "the EEPROM has the same size: restored";
  EXPECT_EQ(EEPROM.Pos, 0x18u);
  const size_t prom = kSnapSRAM + 0x10000;
  EXPECT_EQ(Copy(PROMBuf, 8u << 6), Bytes(image.begin() + prom, image.begin() + prom + (8u << 6)));
  EXPECT_EQ(Copy(VRAM, 0x18000), Bytes(image.begin() + kSnapVRAM, image.begin() + kSnapVRAM + 0x18000));
  EXPECT_EQ(CPU7.R[3], Word(image, 4 + 12));
}

TEST_F(SnapshotTest, TruncatedFileResetsTheMachine) {
  Scribble(12);
  const Bytes image = Snapshot();
  const uint32_t mode = Mode;
  Scribble(13);
  const std::string name =
      WriteState("cut.sta", Header(), Bytes(image.begin(), image.begin() + kSnapVRAM + 0x1000));
  EXPECT_EQ(LoadStateFile(name.c_str()), 0);
  EXPECT_EQ(Mode, mode);
  EXPECT_EQ(Copy(ExtRAM, 0x40000), Bytes(0x40000, 0)) << "not the image's work RAM: a reset";
  EXPECT_EQ(Copy(VRAM, 0x18000), Bytes(0x18000, 0));
  EXPECT_EQ(IOHalf(VCOUNT), 105);
  EXPECT_EQ(IOHalf(KEYSTAT), 0x3FF);
  EXPECT_EQ(CPU7.R[15], 0x08000000u);

  // A header with nothing behind it resets as well.
  Scribble(14);
  EXPECT_EQ(LoadStateFile(WriteState("empty.sta", Header(), {}).c_str()), 0);
  EXPECT_EQ(Copy(ExtRAM, 0x40000), Bytes(0x40000, 0));
}

TEST_F(SnapshotTest, ValuesNoMachineHasAreRefused) {
  const Bytes good = Snapshot();
  struct {
    const char* what;
    size_t offset;
    uint32_t value;
  } const cases[] = {
      {"timer period 3", kSnapMachine + 4 * kSnapWordTimerPeriod, 3},
      {"countdown past the period", kSnapMachine + 4 * (kSnapWordTimerCountdown + 1), 0x10000},
      {"counter above 16 bits", kSnapMachine + 4 * (kSnapWordTimerCounter + 2), 0x10000},
      {"reload below zero", kSnapMachine + 4 * (kSnapWordTimerReload + 3), 0xFFFFFFFF},
      {"affine parameter beyond 16 bits", kSnapMachine + 4 * (kSnapWordAffine + 4), 0x8000},
      {"reference point beyond 28 bits", kSnapMachine + 4 * (kSnapWordAffine + 8), 0x08000000},
      {"frame accumulator", kSnapMachine + 4 * kSnapWordUCount, 0x7FFFFFFF},
      {"cycle budget", offsetof(CpuState, ICOUNT), 0x7FFFFFFF},
      {"cycle period", offsetof(CpuState, IPeriod), 0x80000000},
      {"halt on a bit no interrupt has", offsetof(CpuState, Halted), 0x4000},
      {"tone frequency", kSnapTones + 36, 0x7FFFFFFF},
  };
  for (const auto& c : cases) {
    Bytes bad = good;
    bad[c.offset] = static_cast<uint8_t>(c.value);
    bad[c.offset + 1] = static_cast<uint8_t>(c.value >> 8);
    bad[c.offset + 2] = static_cast<uint8_t>(c.value >> 16);
    bad[c.offset + 3] = static_cast<uint8_t>(c.value >> 24);
    EXPECT_EQ(LoadState(bad.data(), static_cast<uint32_t>(bad.size()), 0, 0), 0u) << c.what;
  }

  // Chip sizes in a header that no shift could give are just other sizes.
  Bytes header = Header();
  header[6] = 200;
  header[7] = 255;
  Scribble(15);
  EXPECT_EQ(LoadStateFile(WriteState("huge.sta", header, good).c_str()), 0);
  EXPECT_EQ(CPU7.R[15], 0x08000000u) << "reset";

  // The machine's own layout (BIOS found, DS memories) is not the image's to change.
  Bytes ds = good;
  ds[kSnapMachine + 4 * kSnapWordMode] |= kModeNDS | kModeBIOS;
  const uint32_t mode = Mode;
  ASSERT_TRUE(LoadState(ds.data(), static_cast<uint32_t>(ds.size()), 0, 0));
  EXPECT_EQ(Mode, mode);
}

TEST_F(SnapshotTest, ProductIDModeSurvives) {
  auto command = [](uint32_t c) {
    WrARM(0x0E005555, 0xAA);
    WrARM(0x0E002AAA, 0x55);
    WrARM(0x0E005555, c);
  };
  SRAMBuf[0] = 0x12;
  SRAMBuf[1] = 0x34;
  command(0x90);
  ASSERT_EQ(Flash.IDMode, 1);
  const uint32_t id = RdARM(0x0E000000) | RdARM(0x0E000001) << 8;
  ASSERT_EQ(id, FlashID);
  const Bytes image = Snapshot();
  command(0xF0);
  ASSERT_EQ(RdARM(0x0E000000), 0x12u);

  ASSERT_TRUE(LoadState(image.data(), static_cast<uint32_t>(image.size()), 0, 0));
  EXPECT_EQ(Flash.IDMode, 1);
  EXPECT_EQ(RdARM(0x0E000000) | RdARM(0x0E000001) << 8, id) << "the ID bytes are in the bank";
  command(0xF0);
  EXPECT_EQ(Flash.IDMode, 0);
  EXPECT_EQ(RdARM(0x0E000000), 0x12u) << "leaving the mode gives the data back";
  EXPECT_EQ(RdARM(0x0E000001), 0x34u);
}

TEST_F(SnapshotTest, OldImagesAndSettingsThatStay) {
  // word 46 = 0: images from before BIOSFetch was stored; DMA addresses of 0
  // come from the registers.
  Bytes image = Snapshot();
  std::memset(&image[kSnapMachine + 4 * kSnapWordBIOSFetch], 0, 4);
  std::memset(&image[kSnapMachine + 4 * (kSnapWordDMASource + 1)], 0, 4);
  std::memset(&image[kSnapMachine + 4 * (kSnapWordDMADest + 3)], 0, 4);
  const uint32_t source = 0xF8ABCDEF, dest = 0x1600F001;
  std::memcpy(&image[kSnapIO + DMARegs(1)], &source, 4);
  std::memcpy(&image[kSnapIO + DMARegs(3) + 4], &dest, 4);
  // Method 1 in the image, while this machine renders with method 2.
  uint32_t mode = (Mode & ~0x300u) | 0x100;
  std::memcpy(&image[kSnapMachine + 4 * kSnapWordMode], &mode, 4);

  struct {
    uint32_t cpsr;
    uint32_t fetch;
  } const cases[] = {{kCpuIRQ, 316}, {kCpuSystem, 324}};
  for (const auto& c : cases) {
    std::memcpy(&image[offsetof(CpuState, CPSR)], &c.cpsr, 4);
    Mode = (Mode & ~0x300u) | 0x200;
    ASSERT_EQ(LoadStateFile(WriteState("old.sta", Header(), image).c_str()), 1);
    EXPECT_EQ(BIOSFetch, c.fetch) << std::hex << c.cpsr;
    EXPECT_EQ(DMASource[1], 0x08ABCDEEu);
    EXPECT_EQ(DMADest[3], 0x0600F000u);
    EXPECT_EQ(Mode & 0x300, 0x200u) << "accurate sound stays";
  }
  Mode &= ~0x300u;  // method 0 here: the image's method 1 is taken
  ASSERT_EQ(LoadStateFile(Path("old.sta").c_str()), 1);
  EXPECT_EQ(Mode & 0x300, 0x100u);
}

TEST_F(SnapshotTest, FailedWriteKeepsTheEarlierFile) {
  Scribble(16);
  ASSERT_EQ(SaveStateFile(Path("keep.sta").c_str()), 1);
  const Bytes good = testfiles::ReadAll(Path("keep.sta"));
  Scribble(17);

  // The disk fills up after 2000 bytes of the new file.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 2000;
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int result = SaveStateFile(Path("keep.sta").c_str());
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(result, 0);
  EXPECT_STREQ(StateWriteFailure(), std::strerror(EFBIG)) << "the reason is kept for the window";
  EXPECT_EQ(testfiles::ReadAll(Path("keep.sta")), good);
  int files = 0;
  // Beside the cartridge and its save file (brought up to date by the snapshot).
  for (const auto& entry : fs::directory_iterator(Path("")))
    files += entry.path().extension() != ".gba" && entry.path().extension() != ".sav";
  EXPECT_EQ(files, 1) << "no half-written file left behind";
  EXPECT_EQ(SaveStateFile(Path("no/such/dir.sta").c_str()), 0);
  EXPECT_STREQ(StateWriteFailure(), std::strerror(ENOENT));
  EXPECT_EQ(SaveStateFile(Path("keep.sta").c_str()), 1);
  EXPECT_STREQ(StateWriteFailure(), "") << "a success clears it";
}

}  // namespace
