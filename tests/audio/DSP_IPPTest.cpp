/*
 * Checks the signal and image routines bound by LoadIPPFunctions against plain loops, hand-worked
 * values and direct formulas. The routines are called through global function pointers, so each
 * test first asserts that the load returned 1; without that, a call could go through a null
 * pointer. Most tests then run a routine on a small buffer and compare its status and output. The
 * last few cover loading itself: a repeated load, an unload followed by a failed and a successful
 * load, and the life of FFT specifications.
 */
#include "audio/DSP_IPP.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "core/QmLibrary.h"
#include "core/SysTools.h"
#include "support/TempDir.h"

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace kw {
namespace {

// A given seed repeats the same values on every run, so a failing index can be reproduced.
// Different seeds keep the operands distinct, which shows up swapped arguments.
std::vector<float> RandomFloats(int n, uint32_t seed, float lo = -2, float hi = 2) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(lo, hi);
  std::vector<float> v(n);
  for (float& x : v) x = d(rng);
  return v;
}

// Every entry of the list is bound when the library beside the program is loaded.
TEST(DSP_IPP, EveryEntryIsBound) {
  ASSERT_EQ(LoadIPPFunctions(), 1);
  ASSERT_NE(IPPModule(), nullptr);
  int missing = 0;
// The entry list is included with this macro defined, so it expands to one null check per pointer.
// Only the name is used, and ADD_FAILURE carries on, so one run names all the unbound entries.
#define KW_IPP_ENTRY(name, ret, params) \
  if (!name) ++missing, ADD_FAILURE() << #name;
#include "platform/shared/dsp_ipp/DspIppEntries.h"
#undef KW_IPP_ENTRY
  EXPECT_EQ(missing, 0);
}

// Each float routine against a plain loop on the same random buffers (odd length, so the
// vectorised loops' tails are covered).
struct TFloatCase {
  const char* Name;
  // One signature serves all cases. In-place routines are adapted by copying an operand into d
  // before the call, and one-operand routines ignore b.
  std::function<IppStatus(const float* a, const float* b, float* d, int n)> Call;
  std::function<float(float a, float b)> Reference;
};

TEST(DSP_IPP, FloatRoutinesMatchPlainLoops) {
  ASSERT_EQ(LoadIPPFunctions(), 1);
  // 1003 is 125 x 8 + 3, so eight-wide loops leave three elements over.
  const int n = 1003;
  const auto a = RandomFloats(n, 1), b = RandomFloats(n, 2);
  const auto pa = RandomFloats(n, 3, 0.01f, 4);  // positive, for roots and logarithms
  // The in-place cases that take two operands preload d with b, so Sub_I computes d - a, that is b
  // - a, the same order as Sub. The n * 4 is the length in bytes of n floats. Threshold_LTAbs
  // keeps the sign while raising small magnitudes: -0.3 becomes -1 and 0 becomes 1.
  const std::vector<TFloatCase> cases = {
      {"Add", [](auto a, auto b, auto d, int n) { return ippsAdd_32f(a, b, d, n); },
       [](float a, float b) { return a + b; }},
      {"Add_I", [](auto a, auto b, auto d, int n) { std::memcpy(d, b, n * 4); return ippsAdd_32f_I(a, d, n); },
       [](float a, float b) { return b + a; }},
      {"Sub (second minus first)", [](auto a, auto b, auto d, int n) { return ippsSub_32f(a, b, d, n); },
       [](float a, float b) { return b - a; }},
      {"Sub_I", [](auto a, auto b, auto d, int n) { std::memcpy(d, b, n * 4); return ippsSub_32f_I(a, d, n); },
       [](float a, float b) { return b - a; }},
      {"Mul", [](auto a, auto b, auto d, int n) { return ippsMul_32f(a, b, d, n); },
       [](float a, float b) { return a * b; }},
      {"Mul_I", [](auto a, auto b, auto d, int n) { std::memcpy(d, b, n * 4); return ippsMul_32f_I(a, d, n); },
       [](float a, float b) { return a * b; }},
      {"MulC", [](auto a, auto, auto d, int n) { return ippsMulC_32f(a, 0.75f, d, n); },
       [](float a, float) { return a * 0.75f; }},
      {"MulC_I", [](auto a, auto, auto d, int n) { std::memcpy(d, a, n * 4); return ippsMulC_32f_I(-3.0f, d, n); },
       [](float a, float) { return a * -3.0f; }},
      {"AddC_I", [](auto a, auto, auto d, int n) { std::memcpy(d, a, n * 4); return ippsAddC_32f_I(0.5f, d, n); },
       [](float a, float) { return a + 0.5f; }},
      {"SubCRev_I", [](auto a, auto, auto d, int n) { std::memcpy(d, a, n * 4); return ippsSubCRev_32f_I(1.0f, d, n); },
       [](float a, float) { return 1.0f - a; }},
      {"AddProduct", [](auto a, auto b, auto d, int n) { std::fill(d, d + n, 1.0f); return ippsAddProduct_32f(a, b, d, n); },
       [](float a, float b) { return 1.0f + a * b; }},
      {"Div_A11 (first over second)", [](auto a, auto b, auto d, int n) { return ippsDiv_32f_A11(a, b, d, n); },
       [](float a, float b) { return a / b; }},
      {"Sqr", [](auto a, auto, auto d, int n) { return ippsSqr_32f(a, d, n); },
       [](float a, float) { return a * a; }},
      {"Abs_I", [](auto a, auto, auto d, int n) { std::memcpy(d, a, n * 4); return ippsAbs_32f_I(d, n); },
       [](float a, float) { return std::fabs(a); }},
      {"Threshold_LT_I", [](auto a, auto, auto d, int n) { std::memcpy(d, a, n * 4); return ippsThreshold_LT_32f_I(d, n, -0.5f); },
       [](float a, float) { return a < -0.5f ? -0.5f : a; }},
      {"Threshold_GT_I", [](auto a, auto, auto d, int n) { std::memcpy(d, a, n * 4); return ippsThreshold_GT_32f_I(d, n, 0.25f); },
       [](float a, float) { return a > 0.25f ? 0.25f : a; }},
      {"Threshold_LTVal_I", [](auto a, auto, auto d, int n) { std::memcpy(d, a, n * 4); return ippsThreshold_LTVal_32f_I(d, n, 0.0f, 9.0f); },
       [](float a, float) { return a < 0 ? 9.0f : a; }},
      {"Threshold_LTAbs", [](auto a, auto, auto d, int n) { return ippsThreshold_LTAbs_32f(a, d, n, 1.0f); },
       [](float a, float) { return std::fabs(a) < 1 ? (a < 0 ? -1.0f : 1.0f) : a; }},
  };
  for (const auto& c : cases) {
    // The fill makes skipped elements visible: an output that is not written keeps 123 and fails
    // the comparison.
    std::vector<float> d(n, 123.0f);
    ASSERT_EQ(c.Call(a.data(), b.data(), d.data(), n), ippStsNoErr) << c.Name;
    // Exact equality is intended, since nearly all these operations round just once and so have a
    // single correct float result. AddProduct has a product and a sum, so both sides must also
    // round the product alike.
    for (int i = 0; i < n; ++i) ASSERT_EQ(d[i], c.Reference(a[i], b[i])) << c.Name << " at " << i;
  }
  // Transcendental routines: within a few units in the last place of the exact value.
  const struct {
    const char* Name;
    // The table copies the pointers' current values when it is built, so it has to come after the
    // load.
    IppStatus (*Call)(const float*, float*, int);
    double (*Reference)(double);
  } math[] = {{"Sqrt_A11", ippsSqrt_32f_A11, [](double x) { return std::sqrt(x); }},
              {"Log10_A11", ippsLog10_32f_A11, [](double x) { return std::log10(x); }},
              {"Exp_A11", ippsExp_32f_A11, [](double x) { return std::exp(x); }},
              {"Atan_A11", ippsAtan_32f_A11, [](double x) { return std::atan(x); }}};
  for (const auto& m : math) {
    std::vector<float> d(n);
    ASSERT_EQ(m.Call(pa.data(), d.data(), n), ippStsNoErr) << m.Name;
    // The absolute 1e-7 is needed where the reference nears zero, as log10 does for inputs near 1;
    // a purely relative tolerance would shrink to nothing there.
    for (int i = 0; i < n; ++i) ASSERT_NEAR(d[i], m.Reference(pa[i]), 1e-5 * std::fabs(m.Reference(pa[i])) + 1e-7) << m.Name;
  }
}

TEST(DSP_IPP, CopiesMovesAndFills) {
  ASSERT_EQ(LoadIPPFunctions(), 1);
  std::vector<uint8_t> bytes(100);
  for (int i = 0; i < 100; ++i) bytes[i] = uint8_t(i);
  // The destination starts three bytes into the source, so a plain ascending byte copy would
  // repeat 0, 1, 2 throughout. The routine has to behave like memmove.
  ASSERT_EQ(ippsMove_8u(bytes.data(), bytes.data() + 3, 50), ippStsNoErr);  // overlapping
  for (int i = 0; i < 50; ++i) ASSERT_EQ(bytes[i + 3], i);
  // After the move, index i + 3 holds i, so indices 9 and 15 hold 6 and 12. They are the
  // neighbours on either side of the zeroed range 10 to 14 and must survive.
  ASSERT_EQ(ippsZero_8u(bytes.data() + 10, 5), ippStsNoErr);
  EXPECT_EQ(bytes[9], 6);
  EXPECT_EQ(bytes[10], 0);
  EXPECT_EQ(bytes[14], 0);
  EXPECT_EQ(bytes[15], 12);
  std::vector<int64_t> wide(7, 0);
  ASSERT_EQ(ippsSet_64s(-5, wide.data(), 7), ippStsNoErr);
  EXPECT_EQ(wide, std::vector<int64_t>(7, -5));
  std::vector<float> f(33);
  // Element i is offset + slope x i, so the last one is 1 + 0.5 x 32 = 17.
  ASSERT_EQ(ippsVectorSlope_32f(f.data(), 33, 1.0f, 0.5f), ippStsNoErr);
  EXPECT_EQ(f[0], 1.0f);
  EXPECT_EQ(f[32], 17.0f);

  // Errors are reported before anything is written.
  EXPECT_EQ(ippsCopy_32f(nullptr, f.data(), 3), ippStsNullPtrErr);
  // A length of zero is an error here, not an empty success, so callers with possibly empty
  // buffers have to check first.
  EXPECT_EQ(ippsZero_32f(f.data(), 0), ippStsSizeErr);
  EXPECT_EQ(f[0], 1.0f);
  // The lower level 2 lies above the upper level 1, so a value such as 1.5 would qualify for both
  // replacements; the pair is refused.
  EXPECT_EQ(ippsThreshold_LTValGTVal_32f(f.data(), f.data(), 3, 2.0f, 0.0f, 1.0f, 0.0f), ippStsBadArgErr);
}

TEST(DSP_IPP, ConversionsRoundAndSaturate) {
  ASSERT_EQ(LoadIPPFunctions(), 1);
  // The inputs cover ties with even and odd neighbours, a negative tie, a small negative value and
  // two magnitudes beyond the int32 range.
  const float src[] = {2.5f, 3.5f, -2.5f, -0.4f, 3e9f, -3e9f, 1.75f};
  const struct {
    IppRoundMode Mode;
    int Scale;
    // The value is multiplied by 2^-Scale before rounding. Near takes ties to even (2.5 to 2, 3.5
    // to 4), Zero truncates, and Financial takes ties away from zero (-2.5 to -3). Scale 1 halves
    // 3e9 to 1500000000, which fits; scale -2 turns -0.4 into -1.6 and then -2.
    int32_t Expected[7];
  } cases[] = {
      {ippRndNear, 0, {2, 4, -2, 0, INT32_MAX, INT32_MIN, 2}},
      {ippRndZero, 0, {2, 3, -2, 0, INT32_MAX, INT32_MIN, 1}},
      {ippRndFinancial, 0, {3, 4, -3, 0, INT32_MAX, INT32_MIN, 2}},
      {ippRndNear, 1, {1, 2, -1, 0, 1500000000, -1500000000, 1}},
      {ippRndNear, -2, {10, 14, -10, -2, INT32_MAX, INT32_MIN, 7}},
  };
  for (const auto& c : cases) {
    int32_t d[7];
    ASSERT_EQ(ippsConvert_32f32s_Sfs(src, d, 7, c.Mode, c.Scale), ippStsNoErr);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(d[i], c.Expected[i]) << "mode " << c.Mode << " scale " << c.Scale << " at " << i;
  }
  const float audio[] = {1.0f, -1.0f, 0.5f, 2.0f};
  int16_t s16[4];
  // Scale -15 multiplies by 32768. Full scale 1.0 therefore becomes 32768, one too many for int16,
  // and saturates to 32767, while -1.0 fits exactly.
  ASSERT_EQ(ippsConvert_32f16s_Sfs(audio, s16, 4, ippRndNear, -15), ippStsNoErr);
  EXPECT_EQ(s16[0], 32767);
  EXPECT_EQ(s16[1], -32768);
  EXPECT_EQ(s16[2], 16384);
  EXPECT_EQ(s16[3], 32767);
  // 24-bit little-endian values, and 32-bit integers scaled by 2^-31.
  const uint8_t b24[] = {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00};
  float f[3];
  // The third byte carries the sign, and no scaling is applied: 00 00 80 becomes -8388608. A float
  // holds every 24-bit integer exactly, so equality is fair.
  ASSERT_EQ(ippsConvert_24s32f(b24, f, 3), ippStsNoErr);
  EXPECT_EQ(f[0], 8388607.0f);
  EXPECT_EQ(f[1], -8388608.0f);
  EXPECT_EQ(f[2], 1.0f);
  uint8_t back[9];
  // The values are doubled because scale 1 halves them again, which must reproduce the bytes of
  // b24.
  int32_t i24[3] = {8388607 * 2, -8388608 * 2, 2};
  ASSERT_EQ(ippsConvert_32s24s_Sfs(i24, back, 3, 1), ippStsNoErr);
  EXPECT_EQ(0, std::memcmp(back, b24, 9));
  const int32_t i32[] = {INT32_MIN, 1 << 30};
  float g[2];
  // The factor 2^-31 maps INT32_MIN to -1 and 2^30 to 0.5, both exact.
  ASSERT_EQ(ippsConvert_32s32f_Sfs(i32, g, 2, 31), ippStsNoErr);
  EXPECT_EQ(g[0], -1.0f);
  EXPECT_EQ(g[1], 0.5f);
}

TEST(DSP_IPP, InterleavingStatisticsAndSpectra) {
  ASSERT_EQ(LoadIPPFunctions(), 1);
  const auto l = RandomFloats(257, 4), r = RandomFloats(257, 5);
  std::vector<Ipp32fc> frames(257);
  ASSERT_EQ(ippsRealToCplx_32f(l.data(), r.data(), frames.data(), 257), ippStsNoErr);
  std::vector<float> inter(514);
  const float* planes[] = {l.data(), r.data()};
  ASSERT_EQ(ippsInterleave_32f(planes, 2, 257, inter.data()), ippStsNoErr);
  // Joining two planes as complex numbers and interleaving them as two channels give the same
  // order in memory, so both outputs are checked against the same sources.
  for (int i = 0; i < 257; ++i) {
    ASSERT_EQ(frames[i].re, l[i]);
    ASSERT_EQ(frames[i].im, r[i]);
    ASSERT_EQ(inter[2 * i], l[i]);
    ASSERT_EQ(inter[2 * i + 1], r[i]);
  }
  std::vector<float> l2(257), r2(257);
  float* outs[] = {l2.data(), r2.data()};
  ASSERT_EQ(ippsDeinterleave_32f(inter.data(), 2, 257, outs), ippStsNoErr);
  EXPECT_EQ(l2, l);
  EXPECT_EQ(r2, r);

  float mx, mn, sum;
  ASSERT_EQ(ippsMax_32f(l.data(), 257, &mx), ippStsNoErr);
  ASSERT_EQ(ippsMinMax_32f(l.data(), 257, &mn, &mx), ippStsNoErr);
  EXPECT_EQ(mx, *std::max_element(l.begin(), l.end()));
  EXPECT_EQ(mn, *std::min_element(l.begin(), l.end()));
  // The accurate hint is held to a sum accumulated in double and rounded to float once at the end;
  // accumulating in float could drift away from it.
  ASSERT_EQ(ippsSum_32f(l.data(), 257, &sum, ippAlgHintAccurate), ippStsNoErr);
  double ref = 0;
  for (float x : l) ref += x;
  EXPECT_EQ(sum, float(ref));
  const int16_t s16[] = {5, -32768, 7, 32767, -3};
  int16_t smin, smax;
  ASSERT_EQ(ippsMinMax_16s(s16, 5, &smin, &smax), ippStsNoErr);
  EXPECT_EQ(smin, -32768);
  EXPECT_EQ(smax, 32767);
  ASSERT_EQ(ippsMaxAbs_16s(s16, 5, &smax), ippStsNoErr);
  EXPECT_EQ(smax, 32767);  // |-32768| saturates

  // Packed spectra: R0, R1 I1, R2 I2, R3 (length 6).
  const float p1[] = {2, 1, 2, 3, -1, 4}, p2[] = {3, 0, 1, 2, 2, -1};
  float prod[6];
  // The first and last slots are real and multiply directly: 2 x 3 = 6 and 4 x -1 = -4. The pairs
  // between multiply as complex numbers: (1 + 2i)(0 + i) = -2 + i and (3 - i)(2 + 2i) = 8 + 4i.
  ASSERT_EQ(ippsMulPack_32f(p1, p2, prod, 6), ippStsNoErr);
  const float expected[] = {6, -2, 1, 8, 4, -4};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(prod[i], expected[i]) << i;

  const float k1[] = {1, 2, 3}, k2[] = {0, 1, 0.5f};
  float conv[5];
  // Full convolution writes 3 + 3 - 1 = 5 values, so the output must be longer than either input.
  // The middle one is 1 x 0.5 + 2 x 1 + 3 x 0 = 2.5.
  ASSERT_EQ(ippsConv_32f(k1, 3, k2, 3, conv), ippStsNoErr);
  const float convExpected[] = {0, 1, 2.5f, 4, 1.5f};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(conv[i], convExpected[i]) << i;

  // Kaiser window: symmetric, 1 in the middle, 1 / I0(alpha (n - 1) / 2) at the ends.
  std::vector<double> w(9, 1.0);
  // The routine multiplies the buffer by the window, so starting from ones leaves the window
  // itself. With alpha 0.5 and nine points the end argument is 0.5 x 8 / 2 = 2.
  ASSERT_EQ(ippsWinKaiser_64f_I(w.data(), 9, 0.5f), ippStsNoErr);
  EXPECT_DOUBLE_EQ(w[4], 1.0);
  EXPECT_DOUBLE_EQ(w[0], w[8]);
  EXPECT_NEAR(w[0], 1.0 / std::cyl_bessel_i(0.0, 2.0), 1e-12);
}

TEST(DSP_IPP, ImageRoutines) {
  ASSERT_EQ(LoadIPPFunctions(), 1);
  // 3 x 2 pixels of 4 bytes, rows 16 bytes apart.
  std::vector<uint8_t> img(32, 0);
  for (int i = 0; i < 32; ++i) img[i] = uint8_t(i * 8);
  const IppiSize roi{3, 2};
  // Captured by reference, so it reads the image as it is after the in-place call. Rows advance by
  // the 16-byte step, not by the 12 bytes of pixels.
  auto at = [&](int x, int y, int c) { return img[y * 16 + x * 4 + c]; };
  const uint8_t add[4] = {100, 0, 0, 50};
  const auto before = img;
  ASSERT_EQ(ippiAddC_8u_C4IRSfs(add, img.data(), 16, roi, 0), ippStsNoErr);
  EXPECT_EQ(at(0, 0, 0), 100);
  EXPECT_EQ(at(2, 1, 0), 255);  // 224 + 100 saturates
  // Pixel (2, 1) starts at byte 24, so its fourth channel is byte 27, initially 216; 216 + 50 =
  // 266 is clamped.
  EXPECT_EQ(at(2, 1, 3), 255);
  EXPECT_EQ(img[12], before[12]);  // the byte after the row is not touched
  // Multiplying by f with scale 8 is value x f / 256 rounded to nearest (ties to even).
  std::vector<uint8_t> rgb = {10, 20, 30, 3, 1, 255};
  const uint8_t mul[3] = {128, 128, 255};
  // 3 x 128 / 256 = 1.5 goes up to 2 while 1 x 128 / 256 = 0.5 goes down to 0, which pins the tie
  // rule. 30 x 255 / 256 = 29.9 gives 30.
  ASSERT_EQ(ippiMulC_8u_C3IRSfs(mul, rgb.data(), 6, IppiSize{2, 1}, 8), ippStsNoErr);
  EXPECT_EQ(rgb, (std::vector<uint8_t>{5, 10, 30, 2, 0, 254}));

  // Replicated border of one pixel around a 2 x 2 source.
  const uint8_t src[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 2 x 2 RGB
  std::vector<uint8_t> big(4 * 4 * 3);
  // Only the top and left borders are passed; the right and bottom ones follow from the sizes, 4 -
  // 2 - 1 = 1. Destination pixel (x, y) takes source (x - 1, y - 1) with both coordinates clamped
  // to 0..1.
  ASSERT_EQ(ippiCopyReplicateBorder_8u_C3R(src, 6, IppiSize{2, 2}, big.data(), 12, IppiSize{4, 4}, 1, 1), ippStsNoErr);
  EXPECT_EQ(big[0], 1);                      // corner repeats the first pixel
  EXPECT_EQ(big[(1 * 4 + 2) * 3], 4);        // inside: source (1, 0)
  EXPECT_EQ(big[(3 * 4 + 3) * 3 + 2], 12);   // far corner repeats the last pixel

  // Constant-alpha "over" of a source at alpha 64 onto an opaque destination.
  const uint8_t s1[] = {255, 0, 100}, s2[] = {0, 255, 100};
  uint8_t out[3];
  // The weights are 64 / 255 for the source and 191 / 255 for the destination. They add up to one,
  // so the channel that is 100 in both stays 100.
  ASSERT_EQ(ippiAlphaCompC_8u_C3R(s1, 3, 64, s2, 3, 255, out, 3, IppiSize{1, 1}, ippAlphaOver), ippStsNoErr);
  EXPECT_EQ(out[0], 64);
  EXPECT_EQ(out[1], 191);
  EXPECT_EQ(out[2], 100);

  // 3 x 3 box filter in place on the middle pixel of a 3 x 3 grey image.
  std::vector<uint8_t> grey = {0, 0, 0, 0, 9, 0, 0, 0, 1};
  // The pointer and the 1 x 1 region select just the centre, but the mask reads the pixels around
  // it, so a full ring of valid pixels must surround the region.
  ASSERT_EQ(ippiFilterBox_8u_C1IR(grey.data() + 4, 3, IppiSize{1, 1}, IppiSize{3, 3}, IppiPoint{1, 1}), ippStsNoErr);
  EXPECT_EQ(grey[4], 1);  // 10 / 9 rounded
}

TEST(DSP_IPP, SecondLoadTouchesNothing) {
  ASSERT_EQ(LoadIPPFunctions(), 1);
  auto copy = ippsCopy_32f;
#if defined(__x86_64__)
  // Puts MXCSR at the x86 reset value, so that a load which set the control word again would be
  // noticed.
  _mm_setcsr(0x1F80);
#endif
  EXPECT_EQ(LoadIPPFunctions(), 1);
#if defined(__x86_64__)
  // The low six bits are sticky exception flags that ordinary arithmetic may raise, so they are
  // left out of the comparison.
  EXPECT_EQ(_mm_getcsr() & ~0x3Fu, 0x1F80u);
#endif
  EXPECT_EQ(ippsCopy_32f, copy);
  // MXCSR was overwritten above, and later tests on this thread should not inherit that value.
  RestoreFPUControlWord();
}

TEST(DSP_IPP, MissingLibraryLeavesEveryPointerEmptyAndReloadRestoresState) {
  test::TTempDir empty;
  const std::string engine = EngineFolder, shared = SharedDllFolder;
  // Unloading comes first because a load with the library already present returns 1 without
  // searching again.
  UnloadIPPLibrary();
  EngineFolder = SharedDllFolder = empty.Path() + "/";
  EXPECT_EQ(LoadIPPFunctions(), 0);
  EXPECT_EQ(IPPModule(), nullptr);
  EXPECT_EQ(ippsCopy_32f, nullptr);
  EXPECT_EQ(ippiCopy_8u_C4R, nullptr);
  // The folders are put back before the next assertion, so a failed reload cannot leave later
  // tests looking in the empty directory.
  EngineFolder = engine;
  SharedDllFolder = shared;
#if defined(__x86_64__)
  _mm_setcsr(0x1F80);
#endif
  ASSERT_EQ(LoadIPPFunctions(), 1);
  // Unlike a repeated load, a fresh one after an unload does set the control word.
  EXPECT_EQ(CurrentSSEControlWord() & ~0x3F, SSEDefaultControlWord());
  // The slot starts as a non-null dummy, never dereferenced, so the null check proves that a
  // failed bind clears it.
  void* slot = reinterpret_cast<void*>(1);
  EXPECT_FALSE(BindIPPSymbol(slot, "ippsNoSuchRoutine_32f"));
  EXPECT_EQ(slot, nullptr);
  EXPECT_NE(IPPModule(), nullptr);  // without unloadOnFailure the library stays
}

// The real-FFT entries: the three spectrum layouts of one transform, order 0, and the checks.
TEST(DSP_IPP, RealFFTLayoutsAndChecks) {
  ASSERT_EQ(LoadIPPFunctions(), 1);
  const int order = 3, n = 8;
  const std::vector<float> x = {1, -2, 0.5f, 3, 0, -1, 2, 0.25f};
  // Re and Im of bins 0..4 by the definition.
  double re[5], im[5];
  // Bins 0 to 4 are enough: for real input, bins 5 to 7 are the conjugates of bins 3 to 1.
  for (int k = 0; k <= 4; ++k) {
    re[k] = im[k] = 0;
    for (int t = 0; t < n; ++t) {
      re[k] += x[t] * std::cos(2 * M_PI * k * t / n);
      im[k] -= x[t] * std::sin(2 * M_PI * k * t / n);
    }
  }
  // Bins 0 and 4 have no imaginary part. Pack and Perm leave those zeros out and fit in n = 8
  // floats, Perm moving bin 4 to slot 1; CCS stores them and needs n + 2 = 10.
  const std::vector<double> pack = {re[0], re[1], im[1], re[2], im[2], re[3], im[3], re[4]};
  const std::vector<double> perm = {re[0], re[4], re[1], im[1], re[2], im[2], re[3], im[3]};
  const std::vector<double> ccs = {re[0], 0, re[1], im[1], re[2], im[2], re[3], im[3], re[4], 0};
  IppsFFTSpec_R_32f* spec = nullptr;
  ASSERT_EQ(ippsFFTInitAlloc_R_32f(&spec, order, IPP_FFT_NODIV_BY_ANY, ippAlgHintNone), ippStsNoErr);
  int size = 0;
  ASSERT_EQ(ippsFFTGetBufSize_R_32f(spec, &size), ippStsNoErr);
  // The extra byte lets the work area start one byte in and still have the full reported size.
  std::vector<uint8_t> buffer(size + 1);
  struct Layout {
    const std::vector<double>& expected;
    IppStatus (*fwd)(const float*, float*, const IppsFFTSpec_R_32f*, uint8_t*);
    IppStatus (*inv)(const float*, float*, const IppsFFTSpec_R_32f*, uint8_t*);
  } layouts[] = {{pack, ippsFFTFwd_RToPack_32f, ippsFFTInv_PackToR_32f},
                 {perm, ippsFFTFwd_RToPerm_32f, ippsFFTInv_PermToR_32f},
                 {ccs, ippsFFTFwd_RToCCS_32f, ippsFFTInv_CCSToR_32f}};
  for (const Layout& l : layouts) {
    // Ten floats hold the longest layout, and the fill of 99 shows whether CCS really writes its
    // two zeros.
    std::vector<float> spectrum(10, 99.0f), back(n);
    // An odd buffer address: the entries align inside it.
    ASSERT_EQ(l.fwd(x.data(), spectrum.data(), spec, buffer.data() + 1), ippStsNoErr);
    for (size_t k = 0; k < l.expected.size(); ++k) EXPECT_NEAR(spectrum[k], l.expected[k], 1e-5) << k;
    // The work buffer is optional: null is accepted here.
    ASSERT_EQ(l.inv(spectrum.data(), back.data(), spec, nullptr), ippStsNoErr);
    // With the no-division flag, forward and inverse together multiply by n, so x[0] = 1 comes
    // back as 8.
    for (int k = 0; k < n; ++k) EXPECT_NEAR(back[k], n * x[k], 1e-4) << k;  // no scaling
  }
  EXPECT_EQ(ippsFFTFwd_RToPack_32f(nullptr, nullptr, spec, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ippsFFTFree_R_32f(spec), ippStsNoErr);

  // A specification in the caller's memory; freeing it twice is refused; a double
  // specification is not a single one.
  int specSize = 0, specBuffer = 0, bufferSize = 0;
  ASSERT_EQ(ippsFFTGetSize_R_64f(0, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone, &specSize, &specBuffer, &bufferSize), ippStsNoErr);
  // The vector owns this storage and must outlive every use of spec64, which refers to the
  // specification set up in it.
  std::vector<uint8_t> memory(specSize);
  IppsFFTSpec_R_64f* spec64 = nullptr;
  ASSERT_EQ(ippsFFTInit_R_64f(&spec64, 0, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone, memory.data(), nullptr), ippStsNoErr);
  double one = 3, out = 0;
  EXPECT_EQ(ippsFFTFwd_RToPack_64f(&one, &out, spec64, nullptr), ippStsNoErr);
  EXPECT_EQ(out, 3);  // one point: the spectrum is the value
  float sink[8];
  EXPECT_EQ(ippsFFTFwd_RToPack_32f(x.data(), sink, reinterpret_cast<IppsFFTSpec_R_32f*>(spec64), nullptr),
            ippStsContextMatchErr);
  // Freeing invalidates the specification but leaves the storage to the vector, so the second call
  // can still inspect it and refuse.
  EXPECT_EQ(ippsFFTFree_R_64f(spec64), ippStsNoErr);
  EXPECT_EQ(ippsFFTFree_R_64f(spec64), ippStsContextMatchErr);
  EXPECT_EQ(ippsFFTGetSize_R_32f(-1, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone, &specSize, &specBuffer, &bufferSize),
            ippStsFftOrderErr);
  EXPECT_EQ(ippsFFTInitAlloc_R_32f(&spec, 4, 5, ippAlgHintNone), ippStsFftFlagErr);
  // spec still held the address freed earlier, so null here shows that a failed allocation clears
  // the caller's pointer.
  EXPECT_EQ(spec, nullptr);
}

}  // namespace
}  // namespace kw
