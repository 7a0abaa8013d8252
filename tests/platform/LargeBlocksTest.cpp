#include "platform/LargeBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "support/ResidentPages.h"

namespace kw {
namespace {

TEST(LargeBlocks, BlocksOfEverySizeHoldTheirBytesAndFreeAsUsual) {
  FreeKeptLargeBlocks();  // new blocks, not ones released earlier
  for (size_t bytes : {size_t(0), size_t(100), size_t(8) << 20, (size_t(24) << 20) + 5}) {
    auto* p = static_cast<uint8_t*>(AllocateLargeBlock(bytes));
    ASSERT_NE(p, nullptr) << bytes;
    if (bytes >= (size_t(8) << 20)) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (size_t(2) << 20), 0u) << bytes;
    }
    if (bytes > 0) {
      std::memset(p, 0x5A, bytes);
      EXPECT_EQ(p[bytes - 1], 0x5A);
    }
    std::free(p);
  }
  // Reading ahead changes nothing that is read.
  std::vector<uint8_t> data(100000, 7);
  AdviseSequentialRead(data.data() + 3, data.size() - 3);
  AdviseSequentialRead(nullptr, 10);
  EXPECT_EQ(data[99999], 7);
}

TEST(LargeBlocks, AGrownBlockKeepsItsBytesAndTakesTheNewOnes) {
  // Small to small, small to large, large to larger, large to small.
  const std::vector<std::pair<size_t, size_t>> steps = {
      {100, 1000}, {1000, size_t(9) << 20}, {size_t(9) << 20, size_t(20) << 20}, {size_t(20) << 20, 64}};
  auto* p = static_cast<uint8_t*>(AllocateLargeBlock(steps[0].first));
  ASSERT_NE(p, nullptr);
  for (size_t i = 0; i < steps[0].first; ++i) p[i] = uint8_t(i * 7);
  for (const auto& [from, to] : steps) {
    auto* q = static_cast<uint8_t*>(ResizeLargeBlock(p, to));
    ASSERT_NE(q, nullptr) << to;
    const size_t kept = std::min(from, to);
    for (size_t i = 0; i < kept; i += 4093) ASSERT_EQ(q[i], uint8_t(i * 7)) << from << " -> " << to << " at " << i;
    EXPECT_EQ(q[kept - 1], uint8_t((kept - 1) * 7));
    for (size_t i = kept; i < to; ++i) q[i] = uint8_t(i * 7);
    p = q;
  }
  std::free(p);
}

TEST(LargeBlocks, ReleasedBlocksComeBackForRequestsTheyFit) {
  FreeKeptLargeBlocks();
  constexpr size_t kMB = size_t(1) << 20;
  auto* a = static_cast<uint8_t*>(AllocateLargeBlock(40 * kMB));
  auto* b = static_cast<uint8_t*>(AllocateLargeBlock(20 * kMB));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  a[40 * kMB - 1] = 1;
  ReleaseLargeBlock(a);
  ReleaseLargeBlock(b);
  // The smallest that holds the request, and none more than twice its size.
  EXPECT_EQ(AllocateLargeBlock(18 * kMB), b);
  void* fresh = AllocateLargeBlock(10 * kMB);
  EXPECT_NE(fresh, a);
  auto* again = static_cast<uint8_t*>(AllocateLargeBlock(39 * kMB));
  ASSERT_EQ(again, a);
  again[39 * kMB - 1] = 2;  // the whole request is there to write
  // Small blocks and blocks past the kept total are freed at once; the last two released stay.
  ReleaseLargeBlock(std::malloc(1000));
  ReleaseLargeBlock(std::malloc(300 * kMB));
  ReleaseLargeBlock(nullptr);
  ReleaseLargeBlock(again);
  ReleaseLargeBlock(fresh);
  ReleaseLargeBlock(b);
  EXPECT_EQ(AllocateLargeBlock(9 * kMB), fresh);
  EXPECT_EQ(AllocateLargeBlock(19 * kMB), b);
  std::free(fresh);
  std::free(b);
  FreeKeptLargeBlocks();
}

using test::ResidentShare;

TEST(LargeBlocks, APreparedBlockComesWithItsPagesForTheRequestsItFits) {
  constexpr size_t kMB = size_t(1) << 20;
  struct TCase {
    size_t Prepared, Requested;
    bool Ready;  // the request gets the prepared block, its pages held already
  } cases[] = {
      {32 * kMB, 32 * kMB, true},  {32 * kMB, 20 * kMB, true},  {32 * kMB + 5, 31 * kMB, true},
      {80 * kMB, 36 * kMB, false},    // more than twice the request
      {40 * kMB, 48 * kMB, false},    // too small
      {300 * kMB, 200 * kMB, false},  // more than is ever kept
  };
  for (const TCase& c : cases) {
    FreeKeptLargeBlocks();
    PrepareLargeBlock(c.Prepared);
    void* block = AllocateLargeBlock(c.Requested);
    ASSERT_NE(block, nullptr);
    const double share = ResidentShare(block, c.Requested);
    EXPECT_EQ(share > 0.99, c.Ready) << share << ": " << c.Prepared << " for " << c.Requested;
    EXPECT_EQ(share < 0.05, !c.Ready) << share << ": " << c.Prepared << " for " << c.Requested;
    std::free(block);
  }
  // A second preparation while one is made, or with a kept block that fits, makes nothing.
  // (Fresh blocks here are over 32 MB: the C library maps those anew each time.)
  FreeKeptLargeBlocks();
  PrepareLargeBlock(40 * kMB);
  PrepareLargeBlock(40 * kMB);
  void* prepared = AllocateLargeBlock(40 * kMB);
  void* fresh = AllocateLargeBlock(40 * kMB);
  EXPECT_GT(ResidentShare(prepared, 40 * kMB), 0.99);
  EXPECT_LT(ResidentShare(fresh, 40 * kMB), 0.05);
  ReleaseLargeBlock(fresh);
  PrepareLargeBlock(36 * kMB);
  EXPECT_EQ(AllocateLargeBlock(36 * kMB), fresh);
  EXPECT_LT(ResidentShare(fresh, 36 * kMB), 0.05);
  std::free(fresh);
  std::free(prepared);
  // Freeing the kept blocks waits for the one being made: none is left behind.
  PrepareLargeBlock(40 * kMB);
  FreeKeptLargeBlocks();
  void* after = AllocateLargeBlock(40 * kMB);
  EXPECT_LT(ResidentShare(after, 40 * kMB), 0.05);
  std::free(after);
}

}  // namespace
}  // namespace kw
