#include "app/UnitInit.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

TEST(UnitInit, TheLayersRowsMakeOneSequenceNumberedOneToFiftyThree) {
  ASSERT_TRUE(InitializeProgramUnits());  // already run by the test main: changes nothing
  int count = 0;
  const TUnitInitRow* const* rows = UnitInitRows(count);
  ASSERT_EQ(count, 53);
  for (int i = 0; i < count; ++i) EXPECT_EQ(rows[i]->Number, i + 1) << rows[i]->Module;
}

}  // namespace
}  // namespace kw
