#include "machine/bus.h"

#include <gtest/gtest.h>

#include <vector>

#include "cart/flash.h"
#include "machine/io.h"
#include "machine/registers.h"
#include "support/console.h"
#include "video/video.h"

namespace {

using testconsole::MapConsole;
using testconsole::ReleaseConsole;

class Bus : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<uint8_t> rom(0x8000);
    for (size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<uint8_t>(i * 7 + 3);
    MapConsole(rom);
    CPU7.R[15] = 0x08000100;
    Verbose = 0;
    Mode = kDefaultMode;
  }
  void TearDown() override {
    ReleaseConsole();
    Verbose = 1;
  }
};

TEST_F(Bus, MisalignedReadsRotate) {
  StoreWord(ExtRAM, 0x44332211);
  EXPECT_EQ(QRdARM(0x02000000), 0x44332211u);
  EXPECT_EQ(QRdARM(0x02000001), 0x11443322u);
  EXPECT_EQ(QRdARM(0x02000002), 0x22114433u);
  EXPECT_EQ(QRdARM(0x02000003), 0x33221144u);
  EXPECT_EQ(WRdARM(0x02000000), 0x2211u);
  EXPECT_EQ(WRdARM(0x02000001), 0x11000022u);  // (h >> 8) | (h << 24)
  EXPECT_EQ(RdARM(0x02000003), 0x44u);
  // Bits 31..28 of the address are ignored.
  EXPECT_EQ(QRdARM(0xF2000000), 0x44332211u);
}

TEST_F(Bus, WorkRAMMirrors) {
  WWrARM(0x02000010, 0xBEEF);
  EXPECT_EQ(WRdARM(0x02040010), 0xBEEFu);  // 256 KB mirror
  EXPECT_EQ(WRdARM(0x02FC0010), 0xBEEFu);
  QWrARM(0x03000020, 0x12345678);
  EXPECT_EQ(QRdARM(0x03008020), 0x12345678u);  // 32 KB mirror
  EXPECT_EQ(QRdARM(0x03FF8020), 0x12345678u);
}

TEST_F(Bus, PaletteWritesReachEveryCopy) {
  WWrARM(0x05000002, 0x7FFF);
  for (uint32_t address : {0x05000002u, 0x05000402u, 0x05003C02u, 0x05FFFC02u})
    EXPECT_EQ(WRdARM(address), 0x7FFFu) << std::hex << address;
  WrARM(0x05000003, 0x12);  // a byte fills both halves of its halfword
  EXPECT_EQ(WRdARM(0x05000002), 0x1212u);
  EXPECT_EQ(WRdARM(0x05000402), 0x1212u);
  QWrARM(0x05000404, 0xAAAABBBB);
  EXPECT_EQ(QRdARM(0x05000004), 0xAAAABBBBu);
  EXPECT_EQ(QRdARM(0x05003C04), 0xAAAABBBBu);
}

TEST_F(Bus, SpriteWritesReplicateAndMarkTheSpriteList) {
  RenderFlags = 0;
  QWrARM(0x05000000, 1);  // palette words leave the flag alone
  EXPECT_EQ(RenderFlags, 0);
  WWrARM(0x05000000, 1);  // palette halfwords set it
  EXPECT_EQ(RenderFlags, 4);

  RenderFlags = 0;
  QWrARM(0x07000008, 0x01020304);
  EXPECT_EQ(RenderFlags, 4);
  EXPECT_EQ(QRdARM(0x07000C08), 0x01020304u);
  RenderFlags = 0;
  WrARM(0x07000009, 0x77);  // only that byte, in every copy
  EXPECT_EQ(RenderFlags, 4);
  EXPECT_EQ(QRdARM(0x07003C08), 0x01027704u);
  RenderFlags = 0;
  WWrARM(0x0700000A, 0x5555);
  EXPECT_EQ(RenderFlags, 4);
  EXPECT_EQ(QRdARM(0x07000408), 0x55557704u);
}

TEST_F(Bus, VRAMMirrorsAndByteWrites) {
  WWrARM(0x06010000, 0x1111);
  EXPECT_EQ(WRdARM(0x06018000), 0x1111u);  // upper 32 KB appear twice
  WWrARM(0x06000100, 0x2222);
  EXPECT_EQ(WRdARM(0x06020100), 0x2222u);  // every 128 KB
  WrARM(0x06000201, 0xAB);                 // byte goes to both halves
  EXPECT_EQ(WRdARM(0x06000200), 0xABABu);
}

// In the bitmap modes the background owns VRAM 0x10000-0x13FFF, and the
// sprite half's mirror of it (0x18000-0x1BFFF) reads 0 and takes no writes;
// 0x1C000-0x1FFFF still mirrors the sprite tiles at 0x14000-0x17FFF.
TEST_F(Bus, UpperVRAMMirrorFollowsTheDisplayMode) {
  for (uint32_t mode = 0; mode <= 5; ++mode) {
    bool bitmap = mode >= 3;
    WrIO(kIOBase + DISPCONT, mode);
    WWrARM(0x06010010, 0x1111);
    WWrARM(0x06038010, 0x2222);  // the gap's mirror in the next 128 KB
    EXPECT_EQ(WRdARM(0x06010010), bitmap ? 0x1111u : 0x2222u) << "mode " << mode;
    EXPECT_EQ(WRdARM(0x06018010), bitmap ? 0u : 0x2222u) << "mode " << mode;
    QWrARM(0x0601C020, 0x33334444);
    EXPECT_EQ(QRdARM(0x06014020), 0x33334444u) << "mode " << mode;
    WWrARM(0x06014030, 0x5555);
    EXPECT_EQ(WRdARM(0x0603C030), 0x5555u) << "mode " << mode;
  }
  WrIO(kIOBase + DISPCONT, 0);  // back to a tiled mode: the mirror reads the bank again
  EXPECT_EQ(WRdARM(0x06018010), 0x1111u);
}

TEST_F(Bus, BIOSIsReadableOnlyFromInside) {
  StoreWord(BIOSROM, 0xE3A0F302);
  CPU7.R[15] = 0x08000100;
  EXPECT_EQ(QRdARM(0x00000000), 0xF8007F06u);
  EXPECT_EQ(QRdARM(0x00000001), 0x06F8007Fu);
  EXPECT_EQ(WRdARM(0x00000002), 0x0000F800u);
  EXPECT_EQ(WRdARM(0x00000001), 0x06F8007Fu & 0xFF0000FFu);
  EXPECT_EQ(RdARM(0x00000001), 0x7Fu);
  EXPECT_EQ(RdARM(0x00000003), 0xF8u);
  BIOSLatch = 0x12345678;  // the per-game value
  EXPECT_EQ(QRdARM(0x00002000), 0x12345678u);
  EXPECT_EQ(QPeekARM(0x00000000), 0xE3A0F302u);  // the debugger sees through it

  CPU7.R[15] = 0x00000100;
  EXPECT_EQ(QRdARM(0x00000000), 0xE3A0F302u);
  EXPECT_EQ(WRdARM(0x00000002), 0xE3A0u);
  EXPECT_EQ(RdARM(0x00000000), 0x02u);
}

TEST_F(Bus, EEPROMWindowTakesOnlyHalfwordsPastTheImage) {
  // 32 KB image: everything in region 9 is past its end; region 8 never is.
  StoreWord(DummyRAM, 0xCAFEBABE);
  EXPECT_NE(WRdARM(0x09000000), 0xBABEu);
  EXPECT_EQ(WRdARM(0x09000000) & ~0xFFu, 0u);
  EXPECT_EQ(QRdARM(0x09000000), 0xCAFEBABEu);  // 32-bit reads see the unmapped page
  EXPECT_EQ(RdARM(0x09000000), 0xBEu);
  EXPECT_EQ(WRdARM(0x08400000), 0xBABEu);  // region 8 past the image: plain DummyRAM

  // Halfword writes there go to the chip, not into memory.
  WWrARM(0x0D000000, 0x1234);
  EXPECT_EQ(QRdARM(0x0D000000), 0xCAFEBABEu);
}

TEST_F(Bus, EEPROMWindowWithA16MBImage) {
  std::vector<uint8_t> rom(0x1000000, 0x5A);
  MapConsole(rom);
  CPU7.R[15] = 0x08000100;
  StoreWord(DummyRAM, 0x5A5A5A5A);
  EXPECT_EQ(QRdARM(0x0D000000), 0x5A5A5A5Au);  // past the mirror: DummyRAM
  EXPECT_EQ(RdARM(0x0D000000), 0x5Au);
  EXPECT_NE(WRdARM(0x0D000000), 0x5A5Au);  // the chip answers halfwords
  EXPECT_EQ(WRdARM(0x0D000000) & ~0xFFu, 0u);
  EXPECT_NE(WRdARM(0x09000000), 0x5A5Au);  // 0x08000000 + 16 MB is past the image
  EXPECT_EQ(WRdARM(0x08FFFFFE), 0x5A5Au);
  EXPECT_EQ(WRdARM(0x0C000000), 0x5A5Au);  // region 12 is plain ROM
}

TEST_F(Bus, ByteWritesToIOMergeWithTheOtherHalf) {
  SetIOHalf(DISPCONT, 0x1200);
  WrARM(kIOBase + DISPCONT, 0x80);
  EXPECT_EQ(IOHalf(DISPCONT), 0x1280u);
  WrARM(0x04000001, 0x34);
  EXPECT_EQ(IOHalf(DISPCONT), 0x3480u);
  WrARM(0x04001000, 0xFF);  // outside the register block: dropped
  EXPECT_EQ(IOHalf(DISPCONT), 0x3480u);
}

TEST_F(Bus, WordWritesToIOAreTwoHalfwordWrites) {
  QWrARM(kIOBase + IMASTER, 0xAAAA5555);
  EXPECT_EQ(IOHalf(IMASTER), 0x5555u);
  EXPECT_EQ(IOHalf(0x20A), 0xAAAAu);
  WWrARM(0x04000011, 0x1357);  // odd address: the even register (BG0HOFS, a plain one)
  EXPECT_EQ(IOHalf(BG0HOFS), 0x1357u);
}

TEST_F(Bus, ReadOnlyRegionsDropBytesAndParkWiderWritesInDummyRAM) {
  uint32_t bios = QRdARM(0x00000000);
  uint32_t rom = QRdARM(0x08001000);
  WrARM(0x00000000, 0xFF);
  WrARM(0x08001000, 0xFF);
  WrARM(0x0F000000, 0xFF);
  EXPECT_EQ(QRdARM(0x00000000), bios);
  EXPECT_EQ(QRdARM(0x08001000), rom);
  EXPECT_EQ(QRdARM(0x01001000), 0u);

  WWrARM(0x08001000, 0x4321);
  EXPECT_EQ(QRdARM(0x08001000), rom);
  EXPECT_EQ(WRdARM(0x01001000), 0x4321u);  // unmapped page, same DummyRAM
  QWrARM(0x00000010, 0x87654321);
  EXPECT_EQ(QRdARM(0x01000010), 0x87654321u);
}

TEST_F(Bus, GPIOPortStoresNothing) {
  Mode = kDefaultMode | kModeRTC | kModeTilt;
  uint32_t before = LoadWord(DummyRAM + 0xC4);
  WWrARM(0x080000C4, 0x0005);
  WWrARM(0x080000C8, 0x0001);
  EXPECT_EQ(LoadWord(DummyRAM + 0xC4), before);
  EXPECT_EQ(LoadWord(DummyRAM + 0xC8), 0u);
}

TEST_F(Bus, SRAMWindowBytesGoToTheChipsWiderWritesToMemory) {
  // A chip over this console's buffer that stores nothing, whatever an earlier
  // machine left in the record: what lands in memory is the bus's doing.
  ResetFlash(Flash, kFlashIDNone, SRAMBuf, 16);
  WrARM(0x0E000000, 0x55);  // the Flash logic stores bytes, not the bus
  EXPECT_EQ(SRAMBuf[0], 0);
  WWrARM(0x0E000002, 0xA5A5);
  EXPECT_EQ(LoadHalf(SRAMBuf + 2), 0xA5A5u);
  EXPECT_EQ(RdARM(0x0E010002), 0xA5u);  // 64 KB mirror
}

TEST_F(Bus, EveryAccessChargesItsRegion) {
  struct Case {
    uint32_t (*read)(uint32_t);
    uint32_t address;
    int32_t cycles;
  } cases[] = {
      {QRdARM, 0x02000000, 6},  {WRdARM, 0x02000000, 3},  {RdARM, 0x02000000, 3},  {QRdARM, 0x03000000, 1},
      {QRdARM, 0x05000000, 2},  {WRdARM, 0x06000000, 1},  {QRdARM, 0x08000000, 6}, {WRdARM, 0x08000000, 3},
      {QRdARM, 0x0A000000, 10}, {QRdARM, 0x0C000000, 18}, {RdARM, 0x0E000000, 5},
  };
  for (const Case& c : cases) {
    CPU7.ICOUNT = 100;
    c.read(c.address);
    EXPECT_EQ(CPU7.ICOUNT, 100 - c.cycles) << std::hex << c.address;
  }
  CPU7.ICOUNT = 100;
  WrARM(0x08000000, 0);  // ignored writes are charged too
  QWrARM(kIOBase + DISPCONT, 0);
  EXPECT_EQ(CPU7.ICOUNT, 100 - 3 - 1);

  CPU7.ICOUNT = 100;
  QPeekARM(0x08000000);
  WPeekARM(0x08000000);
  EXPECT_EQ(CPU7.ICOUNT, 100);

  // A BIOS call with a 32-bit count can charge past the most negative budget:
  // it wraps (the sanitizer build checks that nothing overflows).
  CPU7.ICOUNT = INT32_MIN + 1;
  WRdARM(0x02000000);
  WWrARM(0x02000000, 0);
  EXPECT_EQ(CPU7.ICOUNT, INT32_MAX - 4);
}

TEST_F(Bus, WaitStateRegisterSetsCartridgeCycles) {
  struct Case {
    uint32_t wscont;
    uint8_t wait16[7];
  } cases[] = {
      {0x0000, {3, 3, 5, 5, 9, 9, 5}}, {0x4014, {2, 2, 5, 5, 9, 9, 5}}, {0x0093, {2, 2, 2, 2, 9, 9, 9}},
      {0x0402, {3, 3, 5, 5, 2, 2, 3}}, {0x436D, {3, 3, 5, 5, 9, 9, 4}},  // only bits 0-1, 4, 7 and 10 count
  };
  for (const Case& c : cases) {
    SetWaitStates(c.wscont);
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(WaitCycles16[8 + i], c.wait16[i]) << std::hex << c.wscont << " region " << 8 + i;
      EXPECT_EQ(WaitCycles32[8 + i], 2 * c.wait16[i]) << std::hex << c.wscont << " region " << 8 + i;
    }
  }
  EXPECT_EQ(WaitCycles16[2], 3);  // other regions never change
  EXPECT_EQ(WaitCycles32[2], 6);

  SetWaitStates(0x4014);
  CPU7.ICOUNT = 0;
  QRdARM(0x08000000);
  EXPECT_EQ(CPU7.ICOUNT, -4);
}

TEST_F(Bus, MapPagesMirrorsAndProtects) {
  uint8_t* block = static_cast<uint8_t*>(GetMemory(0x8000));
  std::memset(block, 0, 0x8000);
  block[0] = 1;
  block[0x4000] = 2;
  MapPages(block, 0x8000, 0x02000000, 0x10000, 0);
  EXPECT_EQ(RdARM(0x02000000), 1u);
  EXPECT_EQ(RdARM(0x02004000), 2u);
  EXPECT_EQ(RdARM(0x02008000), 1u);  // k-th page at k * 16 KB modulo the size
  EXPECT_EQ(RdARM(0x0200C000), 2u);
  EXPECT_EQ(WrPage[0x02000000 >> 14], DummyRAM);
  EXPECT_EQ(RdARM(0x02010000), 0u);  // past the span: the old mapping

  // A mirror period below one page maps nothing rather than overrunning.
  MapPages(block, 0x100, 0x03000000, 0x4000, 1);
  EXPECT_EQ(RdPage[0x03000000 >> 14], IntRAM);

  // The page index wraps within the table.
  MapPages(block, 0x8000, 0xFFFF0000, 0x8000, 0);
  EXPECT_EQ(RdPage[kPageCount - 4], block);
  EXPECT_EQ(RdPage[kPageCount - 3], block + 0x4000);
}

TEST_F(Bus, WaitStateTablesFollowEveryValueWrittenAgain) {
  // A value written again rebuilds nothing, but must still leave its own
  // tables and the running code's copy of them.
  auto snapshot = [] {
    std::vector<uint8_t> tables(WaitCycles16, WaitCycles16 + 16);
    tables.insert(tables.end(), WaitCycles16N, WaitCycles16N + 16);
    auto* timings = reinterpret_cast<const uint8_t*>(CodeTimings);
    tables.insert(tables.end(), timings, timings + sizeof CodeTimings);
    return tables;
  };
  SetWaitStates(0x4014);
  const std::vector<uint8_t> fast = snapshot();
  SetWaitStates(0x0003);
  const std::vector<uint8_t> slow = snapshot();
  EXPECT_NE(fast, slow);
  SetWaitStates(0x4014);
  EXPECT_EQ(snapshot(), fast);
  Timing.refill = -1;
  SetWaitStates(0x4014);
  EXPECT_EQ(Timing.refill, CodeTimings[0][0].refill);
}

TEST_F(Bus, RemappingAndNewWaitStatesDropTheCPUsCachedCodePage) {
  // The CPU loops keep the host memory and wait cycles of the page they run
  // from; both change here, so the tag must not survive.
  FetchPage = 0x08000000;
  MapPages(SRAMBuf, 0x10000, 0x0E000000, 0x2000000, 1);
  EXPECT_EQ(FetchPage, kNoFetchPage);
  FetchPage = 0x08000000;
  SetWaitStates(0x4014);
  EXPECT_EQ(FetchPage, kNoFetchPage);
}

TEST_F(Bus, UnalignedAccessesAreReportedWhenAsked) {
  Verbose = kVerboseMemory;
  CPU7.R[15] = 0x08000204;
  testing::internal::CaptureStdout();
  QRdARM(0x02000001);
  WRdARM(0x02000003);
  WWrARM(0x02000005, 0x12345);
  QWrARM(0x12000006, 0xDEADBEEF);
  QRdARM(0x02000004);  // aligned: silent
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "MEM: Unaligned QRdARM(02000001) (PC=08000204)\n"
            "MEM: Unaligned WRdARM(02000003) (PC=08000204)\n"
            "MEM: Unaligned wwrite [02000005] = 2345 (PC=08000204)\n"
            "MEM: Unaligned qwrite [02000006] = DEADBEEF (PC=08000204)\n");
  // Misaligned writes land on the aligned address.
  EXPECT_EQ(QRdARM(0x02000004), 0xDEADBEEFu);
  EXPECT_EQ(WRdARM(0x02000004), 0xBEEFu);
}

}  // namespace
