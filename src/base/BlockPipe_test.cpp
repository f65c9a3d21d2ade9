#include "base/BlockPipe.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

const std::size_t kBlockBytes = 4096;

// Block number n holds n in every byte, and the last block is shorter, so
// that an empty side that got a block twice, out of turn or cut short sees it.
std::size_t fillNumbered(unsigned char* block, int number, int blocks) {
  if (number >= blocks) return 0;
  std::size_t bytes = number == blocks - 1 ? kBlockBytes / 2 : kBlockBytes;
  std::memset(block, number % 251, bytes);
  return bytes;
}

TEST(BlockPipe, EveryBlockArrivesOnceInOrderAndWhole) {
  const int blocks = 500;
  int filled = 0;
  std::vector<int> seen;
  bool whole = true;
  bool passed = pipeBlocks(
      kBlockBytes, [&](unsigned char* block) { return fillNumbered(block, filled++, blocks); },
      [&](const unsigned char* block, std::size_t bytes) {
        int number = static_cast<int>(seen.size());
        std::size_t expected = number == blocks - 1 ? kBlockBytes / 2 : kBlockBytes;
        whole = whole && bytes == expected && block[0] == number % 251 && block[bytes - 1] == number % 251;
        seen.push_back(number);
        return true;
      });
  EXPECT_TRUE(passed);
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(blocks));
  EXPECT_TRUE(whole);
  EXPECT_EQ(filled, blocks + 1);  // the last call said there was nothing left
}

// A failed write stops the filling within the two blocks in flight, and the
// caller still sees the write's errno.
TEST(BlockPipe, AFailedEmptyStopsTheFillingAndKeepsErrno) {
  int filled = 0;
  int emptied = 0;
  bool passed = pipeBlocks(
      kBlockBytes, [&](unsigned char* block) { return fillNumbered(block, filled++, 1000); },
      [&](const unsigned char*, std::size_t) {
        if (++emptied < 3) return true;
        errno = ENOSPC;
        return false;
      });
  EXPECT_FALSE(passed);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(emptied, 3);
  EXPECT_LE(filled, 5);
}

}  // namespace
