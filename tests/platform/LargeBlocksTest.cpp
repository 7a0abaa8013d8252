#include "platform/LargeBlocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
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

}  // namespace
}  // namespace kw
