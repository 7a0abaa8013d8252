/*
 * Checks that the table holds 53 rows numbered from 1 without gaps.
 */
#include <gtest/gtest.h>

#include "core/UnitInit.h"

namespace kw {
namespace {

TEST(UnitInit, RowsAreNumberedInOrder) {
  int count = 0;
  const TUnitInitRow* rows = UnitInitRows(count);
  ASSERT_EQ(count, 53);
  for (int i = 0; i < count; ++i) EXPECT_EQ(rows[i].Number, i + 1);
}

}  // namespace
}  // namespace kw
