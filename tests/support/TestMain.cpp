// Common main of the unit-test programs: runs the library's load-time set-up once, as the
// shared object's loader would, before any test.
#include <gtest/gtest.h>

#include "core/UnitInit.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  kw::InitializeUnits();
  int result = RUN_ALL_TESTS();
  kw::FinalizeUnits();
  return result;
}
