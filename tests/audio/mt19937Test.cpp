#include "audio/mt19937.h"

#include <gtest/gtest.h>

#include <random>

namespace kw {
namespace {

TEST(Mt19937, MatchesTheReferenceSequence) {
  Tmt19937 gen(5489);
  EXPECT_EQ(gen.Next(), 3499211612u);

  // The standard library's mt19937 is the same reference generator; compare well past the
  // first regeneration of the state.
  for (uint32_t seed : {5489u, 19650218u, 0u, 0xFFFFFFFFu}) {
    Tmt19937 ours(seed);
    std::mt19937 reference(seed);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(ours.Next(), reference()) << "seed " << seed << " output " << i;
  }
  // The 10000th output for the default seed is the value the C++ standard fixes.
  Tmt19937 standard(5489);
  uint32_t v = 0;
  for (int i = 0; i < 10000; ++i) v = standard.Next();
  EXPECT_EQ(v, 4123659995u);
}

TEST(Mt19937, ReseedingRestartsTheSequence) {
  Tmt19937 gen(19650218);
  const uint32_t first = gen.Next();
  gen.Next();
  gen.Seed(19650218);
  EXPECT_EQ(gen.Next(), first);
}

TEST(Mt19937, GlobalInstanceExistsAfterLoad) {
  ASSERT_NE(GlobalRandom, nullptr);
  GlobalRandom->Next();
}

}  // namespace
}  // namespace kw
