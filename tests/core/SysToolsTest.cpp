/*
 * Checks the rounding, fraction, float-state, processor-feature and clock routines. The float
 * tests first load a foreign rounding state, then call a routine and compare both its result and
 * the control words it leaves behind. Those words belong to the thread and outlive a test, so
 * tests that change them for good put the default back at the end.
 */
#include "core/SysTools.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <functional>
#include <limits>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace kw {
namespace {

// Puts the calling thread into a state other than the default: round up on both units and,
// for SSE, no flush-to-zero.
void LoadForeignState() {
#if defined(__x86_64__)
  uint16_t w = kFPURoundUpWord;
  asm volatile("fldcw %0" : : "m"(w));
  // In the rounding field only bit 14 is set, which means round up; bits 7 to 12 mask the
  // exceptions and bit 15, flush-to-zero, is clear.
  _mm_setcsr(0x5F80);
#endif
}

// Bit 6 of the x87 word is reserved and reads back as 1 on current processors.
uint16_t X87Word() { return CurrentFPUControlWord() & ~0x40; }

void ExpectDefaultState(const char* what) {
  EXPECT_EQ(X87Word(), FPUDefaultControlWord()) << what;
  EXPECT_EQ(CurrentSSEControlWord() & ~0x3F, SSEDefaultControlWord()) << what;  // flags aside
}

struct TIntCase {
  const char* Name;
  std::function<int32_t()> Call;
  int32_t Expected;
};

TEST(SysTools, RoundingRoutinesGiveTheirResultsAndLeaveTheDefaultState) {
  const double big = 3e9, nan = std::numeric_limits<double>::quiet_NaN();
  // What the conversion gives for NaN or for a value that does not fit in 32 bits: 3e9 is above
  // 2147483647.
  const int32_t indefinite = INT32_MIN;  // 0x80000000
  const std::vector<TIntCase> cases = {
      {"FloorDouble(-0.5)", [] { return FloorDouble(-0.5); }, -1},
      {"FloorDouble(2.999)", [] { return FloorDouble(2.999); }, 2},
      {"FloorSingle(-0.5)", [] { return FloorSingle(-0.5f); }, -1},
      {"CeilDouble(-0.5)", [] { return CeilDouble(-0.5); }, 0},
      {"CeilDouble(1.0001)", [] { return CeilDouble(1.0001); }, 2},
      {"CeilSingle(-1.5)", [] { return CeilSingle(-1.5f); }, -1},
      {"TruncDouble(-1.5)", [] { return TruncDouble(-1.5); }, -1},
      {"TruncDouble(1.99)", [] { return TruncDouble(1.99); }, 1},
      {"TruncSingle(-2.7)", [] { return TruncSingle(-2.7f); }, -2},
      {"FloorDouble(3e9)", [&] { return FloorDouble(big); }, indefinite},
      {"CeilDouble(-3e9)", [&] { return CeilDouble(-big); }, indefinite},
      {"TruncDouble(1e10)", [] { return TruncDouble(1e10); }, indefinite},
      {"TruncSingle(3e9)", [] { return TruncSingle(3e9f); }, indefinite},
      {"FloorDouble(NaN)", [&] { return FloorDouble(nan); }, indefinite},
  };
  for (const auto& c : cases) {
    // Loaded again for each row, because the call before may have restored the default. A floor
    // that used the loaded rounding would turn 2.999 into 3.
    LoadForeignState();
    EXPECT_EQ(c.Call(), c.Expected) << c.Name;
    // Searching backwards from position 0 makes this a prefix test: TruncSingle rows are checked
    // for their result alone.
    if (std::string(c.Name).rfind("TruncSingle", 0) != 0) ExpectDefaultState(c.Name);
  }
  RestoreFPUControlWord();
}

// Flags raised on both units are all cleared; the control words stay as they were.
TEST(SysTools, ClearFloatExceptionsClearsEveryFlagAndKeepsTheWords) {
  // Volatile keeps the compiler from working out the divisions itself, so the flags are really
  // raised at run time.
  volatile double zero = 0, one = 1, tiny = 1e-308;
  volatile double r = one / zero;  // divide by zero (SSE)
  r = zero / zero;                 // invalid
  r = tiny * tiny;                 // underflow, inexact
  (void)r;
#if defined(__x86_64__)
  // Two values are pushed and both are popped again, so the x87 register stack ends as it began.
  asm volatile("fldz\n\tfld1\n\tfdivp\n\tfstp %%st(0)" ::: "st");  // x87 divide by zero
#endif
  ASSERT_NE(std::fetestexcept(FE_ALL_EXCEPT), 0);
  const uint16_t x87 = X87Word();
  // The low six bits are the sticky flags, which the call is meant to change, so they are left out
  // of the comparison.
  const int32_t sse = CurrentSSEControlWord() & ~0x3F;
  ClearFloatExceptions();
  EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
  EXPECT_EQ(X87Word(), x87);
  EXPECT_EQ(CurrentSSEControlWord() & ~0x3F, sse);
}

TEST(SysTools, FracKeepsTheSignOfTheValue) {
  // Doubles near 1e20 are 16384 apart, so the added 0.5 is lost and no fraction remains. The -3.0
  // row accepts a zero of either sign, since they compare equal.
  const struct {
    double In, Out;
  } cases[] = {{-1.25, -0.25}, {1.25, 0.25}, {-3.0, 0.0}, {1e20 + 0.5, 0.0}, {0.75, 0.75}};
  for (const auto& c : cases) {
    LoadForeignState();
    EXPECT_EQ(FracDouble(c.In), c.Out) << c.In;
    ExpectDefaultState("FracDouble");
  }
  LoadForeignState();
  EXPECT_EQ(FracSingle(-1.25f), -0.25);
  ExpectDefaultState("FracSingle");
}

TEST(SysTools, RoundInt64FollowsTheLoadedRounding) {
  RestoreFPUControlWord();
  // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  EXPECT_EQ(RoundInt64(2.5), 2);
  EXPECT_EQ(RoundInt64(3.5), 4);
  EXPECT_EQ(RoundInt64(-2.5), -2);
  EXPECT_EQ(RoundInt64(1e12 + 0.75), 1000000000001LL);
  // 1e19 is beyond the 64-bit limit of about 9.22e18.
  EXPECT_EQ(RoundInt64(1e19), INT64_MIN);
  SetFPURoundDown();
  EXPECT_EQ(RoundInt64(2.7), 2);
  EXPECT_EQ(RoundInt64(-2.5), -3);
#if defined(__x86_64__)
  EXPECT_EQ(X87Word(), kFPURoundDownWord);
#endif
  RestoreFPUControlWord();
  ExpectDefaultState("RestoreFPUControlWord");
}

TEST(SysTools, ChangedDefaultWordIsWhatRoutinesReturnTo) {
  SetFPUControlWord(0x023F);  // 53-bit precision
  LoadForeignState();
  EXPECT_EQ(FloorSingle(-0.5f), -1);
  EXPECT_EQ(X87Word(), 0x023F);
  // The changed word stays the default until it is set again, so it must be put back before the
  // checks below and the later tests.
  SetFPUControlWord(kFPUDefaultWord);
  LoadForeignState();
  ResetFPU();
  SetSSEFlushToZero();
  ExpectDefaultState("ResetFPU + SetSSEFlushToZero");
}

TEST(SysTools, ProcessorFeaturesAndTheSSEWordMatch) {
#if defined(__x86_64__)
  for (TCPUFeature f : {cfFPU, cfCMOV, cfMMX, cfSSE, cfSSE2, cfFXSR, cfX64})
    EXPECT_TRUE(HasCPUFeature(f)) << CPUFeatureName(f);
  // The two words differ only in bit 6, denormals-are-zero. Setting it on a processor without that
  // feature would fault.
  EXPECT_EQ(SSEDefaultControlWord(), HasCPUFeature(cfDAZ) ? 0x9FC0 : 0x9F80);
  // The compiler's run-time check reads the same leaf and system state.
  const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                      __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
  EXPECT_EQ(HasCPUFeature(cfAVX512), avx512);
  EXPECT_EQ(AVX512Usable(CPUFeatures), avx512);
  // Feature values are bit positions. Taking away either the AVX512 bit or the AVX bit must be
  // enough to refuse AVX-512.
  EXPECT_FALSE(AVX512Usable(CPUFeatures & ~(1u << cfAVX512)));
  EXPECT_FALSE(AVX512Usable(CPUFeatures & ~(1u << cfAVX)));
  EXPECT_FALSE(CPUInfo.Vendor.empty());
  EXPECT_GT(CPUInfo.Family, 0);
#endif
  EXPECT_STREQ(CPUFeatureName(cf3DNow), "3DNow!");
  EXPECT_STREQ(CPUFeatureName(cfAVX512), "AVX512");
  // One past the last feature yields an empty string, not a null pointer.
  EXPECT_STREQ(CPUFeatureName(kCPUFeatureCount), "");
}

TEST(SysTools, ClocksRunForward) {
  double s1 = PreciseSeconds();
  uint32_t t1 = TimeGetTime();
  double s2 = PreciseSeconds();
  EXPECT_GT(s1, 0);
  EXPECT_GE(s2, s1);
  EXPECT_LE(uint32_t(TimeGetTime() - t1), 1000u);  // wrapping difference stays small
}

}  // namespace
}  // namespace kw
