#include <gtest/gtest.h>

#include "machine/machine.h"

namespace {

TEST(TrackedMemory, RefusesBadSizesAndTheBlockPastTheLimit) {
  FreeAllMemory();
  EXPECT_EQ(GetMemory(0), nullptr);
  EXPECT_EQ(GetMemory(-5), nullptr);
  EXPECT_EQ(LiveAllocations(), 0);

  std::vector<void*> blocks;
  for (int i = 0; i < kMaxAllocations; ++i) {
    void* p = GetMemory(16);
    ASSERT_NE(p, nullptr) << i;
    blocks.push_back(p);
  }
  EXPECT_EQ(GetMemory(16), nullptr);
  EXPECT_EQ(LiveAllocations(), kMaxAllocations);

  int unknown = 0;
  FreeMemory(&unknown);  // not tracked: left alone
  EXPECT_EQ(LiveAllocations(), kMaxAllocations);

  FreeMemory(blocks[10]);
  EXPECT_EQ(LiveAllocations(), kMaxAllocations - 1);
  EXPECT_NE(GetMemory(16), nullptr);  // room again

  FreeAllMemory();
  EXPECT_EQ(LiveAllocations(), 0);
}

TEST(TrackedMemory, BackupSumWeighsEachByteByItsIndex) {
  const uint8_t bytes[] = {1, 2, 3};
  EXPECT_EQ(BackupSum(bytes, 3), 8u);  // 0*1 + 1*2 + 2*3
  std::vector<uint8_t> big(0x20000, 0xFF);
  // sum of i for i < 0x20000 times 255, modulo 2^32
  uint64_t n = big.size();
  EXPECT_EQ(BackupSum(big.data(), static_cast<uint32_t>(n)), static_cast<uint32_t>(n * (n - 1) / 2 * 255));
  // Every length over several of the sum's steps, from an aligned and an odd
  // start, each byte different, against a plain model.
  std::vector<uint8_t> mixed(101);
  for (size_t i = 0; i < mixed.size(); ++i) mixed[i] = static_cast<uint8_t>(i * 37 + 11);
  for (uint32_t start : {0u, 1u}) {
    const uint8_t* bytes = mixed.data() + start;
    for (uint32_t length = 0; length + start <= mixed.size(); ++length) {
      uint32_t model = 0;
      for (uint32_t i = 0; i < length; ++i) model += i * bytes[i];
      EXPECT_EQ(BackupSum(bytes, length), model) << start << " " << length;
    }
  }
}

}  // namespace
