#include "platform/LargeBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace kw {
namespace {

TEST(LargeBlocks, BlocksOfEverySizeHoldTheirBytesAndFreeAsUsual) {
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

}  // namespace
}  // namespace kw
