// Every shape, line and path with random values, extreme, negative and not finite among
// them: nothing may land outside the clip rectangle of a bitmap whose border is a guard band.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "gui/base/DIB.h"
#include "gui/base/DIBTestUtil.h"
#include "gui/base/VectorRenderer.h"

namespace kw {
namespace {

using dibtest::Pixel32;

// Throws random arguments at the drawing calls of TDIB and its vector renderer, then checks the
// pixels around the clip rectangle byte by byte. ShapeCalls pairs a name with a lambda that takes
// its arguments from TRandomValues, and the test runs each pair at two depths and in four draw
// modes. Each combination gets a new bitmap, which must be painted with kGuard before the first
// drawing call. The pattern's bytes, A5 5A A5 5A from the lowest up, restart on each row, so the
// check can work out the expected byte from the column alone.
constexpr uint32_t kGuard = 0x5AA55AA5;

// A seeded source of arguments, so a failing combination draws the same sequence again in the same
// build. One generator feeds the three methods, so adding or removing a draw in a lambda shifts
// the values that follow it.
class TRandomValues {
 public:
  explicit TRandomValues(uint32_t seed) : fRnd(seed) {}
  // Mostly ordinary drawing values, now and then one that is anything but.
  float F() {
    // NaN fails every ordered comparison, so a range check can let it through; 3e9 does not fit an
    // int, and 16777216 is 2^24, beyond which a float cannot hold every whole number.
    static const float kOdd[] = {std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 1e30f, -1e30f, 3e9f, -3e9f, 0, -0.0f, 1e-30f, -5, 65536, 16777216.0f};
    if (fRnd() % 5 == 0) return kOdd[fRnd() % (sizeof(kOdd) / sizeof(kOdd[0]))];
    return std::uniform_real_distribution<float>(-20, 60)(fRnd);
  }
  int I() {
    // INT32_MIN overflows when negated, and 257 is one more than 256, the opacity that replaces a
    // pixel completely.
    static const int kOdd[] = {INT32_MIN, INT32_MAX, -1, 0, 257, 100000, -100000};
    if (fRnd() % 5 == 0) return kOdd[fRnd() % (sizeof(kOdd) / sizeof(kOdd[0]))];
    return std::uniform_int_distribution<int>(-20, 300)(fRnd);
  }
  uint32_t C() { return fRnd(); }

 private:
  std::mt19937 fRnd;
};

using TShapeCall = std::function<void(TDIB&, TRandomValues&)>;

// The name labels a failed check, and its length is part of the seed, so renaming an entry changes
// its values. Arguments in parentheses are evaluated in an order the compiler picks, those in
// braces from left to right, so the value a parameter receives can differ between compilers.
std::vector<std::pair<std::string, TShapeCall>> ShapeCalls() {
  using R = TRandomValues;
  return {
      {"FillRectAA", [](TDIB& d, R& v) { d.FillRectAA({v.F(), v.F(), v.F(), v.F()}, v.C(), v.I(), v.I()); }},
      {"FrameRectAA", [](TDIB& d, R& v) { d.FrameRectAA({v.F(), v.F(), v.F(), v.F()}, v.C(), v.I()); }},
      {"FillDiscAA", [](TDIB& d, R& v) { d.FillDiscAA(v.C(), v.F(), v.F(), v.F(), v.F(), v.F()); }},
      {"FillDiscLCD", [](TDIB& d, R& v) { d.FillDiscLCD(v.C(), v.F(), v.F(), v.F(), v.F(), v.F()); }},
      {"FillEllipseAA", [](TDIB& d, R& v) { d.FillEllipseAA(v.C(), v.F(), v.F(), v.F(), v.F(), v.F()); }},
      {"FillRoundRectAA", [](TDIB& d, R& v) { d.FillRoundRectAA({v.I(), v.I(), v.I(), v.I()}, v.I(), v.C(), v.I()); }},
      {"FrameRoundRectAA",
       [](TDIB& d, R& v) { d.FrameRoundRectAA({v.I(), v.I(), v.I(), v.I()}, v.I(), v.I(), v.C(), v.I()); }},
      {"FrameRoundRectGradAA",
       [](TDIB& d, R& v) { d.FrameRoundRectGradAA({v.I(), v.I(), v.I(), v.I()}, v.I(), v.I(), v.C(), v.C(), v.I()); }},
      {"FillEllipseGlow", [](TDIB& d, R& v) { d.FillEllipseGlow(v.C(), v.F(), v.F(), v.F(), v.F(), v.F(), v.F()); }},
      {"FillGlowRingAA", [](TDIB& d, R& v) { d.FillGlowRingAA(v.C(), v.F(), v.F(), v.F(), v.F(), v.F(), v.F()); }},
      {"FillRingAA", [](TDIB& d, R& v) { d.FillRingAA(v.C(), v.C() & 1, v.F(), v.F(), v.F(), v.F(), v.F()); }},
      {"FillRingShadedAA",
       [](TDIB& d, R& v) {
         d.FillRingShadedAA(v.C(), v.I(), v.F(), v.F(), v.F(), v.F(), v.F(), int(v.C() & 63), v.F(), v.F(), v.F(),
                            v.F());
       }},
      {"FillArcAA",
       [](TDIB& d, R& v) {
         d.FillArcAA(v.C(), v.F(), v.F(), v.F(), v.F(), v.F(), v.F(), v.F(), v.F(), v.F(), v.F(), v.F(), v.F(), v.F());
       }},
      {"FillWedgeAA", [](TDIB& d, R& v) { d.FillWedgeAA(v.C(), v.F(), v.F(), v.F(), v.F(), v.F()); }},
      {"DrawThickLineAA",
       [](TDIB& d, R& v) { d.DrawThickLineAA(v.C(), v.C(), v.F(), v.F(), v.F(), v.F(), v.F(), v.F()); }},
      {"DrawThickLineLCD",
       [](TDIB& d, R& v) { d.DrawThickLineLCD(v.C(), v.C(), v.F(), v.F(), v.F(), v.F(), v.F(), v.F()); }},
      {"DrawWaveColumnAA", [](TDIB& d, R& v) { DrawWaveColumnAA(d, v.I(), v.C(), v.F(), v.F(), v.F(), v.F(), v.I(), v.I()); }},
      {"FillColumnAA", [](TDIB& d, R& v) { d.FillColumnAA(v.I(), v.I(), v.F(), v.F(), v.C(), v.I(), v.I()); }},
      {"DrawSlopeAA", [](TDIB& d, R& v) { d.DrawSlopeAA(v.C(), v.I(), v.F(), v.F(), v.F(), v.F(), v.I(), v.I() & 1); }},
      {"PathRoundRect",
       [](TDIB& d, R& v) {
         TRoundRectPath p{v.F(), v.F(), v.F(), v.F()};
         // The commas fix the order of the four draws for each corner; Kind receives any byte from
         // 0 to 255.
         for (int i = 0; i < 4; ++i)
           p.RadiusX[i] = v.F(), p.RadiusY[i] = v.F(), p.Factor[i] = v.F(), p.Kind[i] = uint8_t(v.C());
         d.PathRoundRect(p);
         TVectorRenderer* r = d.GetVectorRenderer();
         r->SetFillColor(v.C());
         // The mask holds this argument to 0..3, as the remainder in Render holds its own to 0..5.
         d.FillPathGradient3(v.C(), v.C(), v.C(), v.I(), v.F(), v.F(), int(v.C() & 3), SourceLine);
         d.FillPathFadeFrom(v.C(), v.I(), v.F(), v.F(), v.F(), SourceFill);
         r->SetLinearGradient(v.F(), v.F(), v.F(), v.F(), SourceFill);
         r->SetLineBand(v.F(), v.F());
         r->Render(int(v.C() % 6));
       }},
      {"ScaledRingAndDisc",
       [](TDIB& d, R& v) {
         d.ScalePath(v.F(), v.F(), v.F(), v.F(), v.F(), v.F());
         d.RotatePath(v.F(), v.F(), v.F(), v.F(), v.F());
         d.GetVectorRenderer()->SetLineColor(v.C());
         d.PathRingAndDisc(v.F(), v.F(), v.F(), v.F());
         d.GetVectorRenderer()->Line(v.F(), v.F(), v.F(), v.F());
         d.GetVectorRenderer()->Ellipse(v.F(), v.F(), v.F(), v.F());
       }},
  };
}

// A 64 x 48 bitmap whose drawing origin is at (8, 6) and whose clip leaves a band of 8
// pixels on every side; only the clip may change.
TEST(DIBShapesGuard, NothingLandsOutsideTheClipRectangle) {
  for (int depth : {32, 24}) {
    for (const auto& [name, call] : ShapeCalls()) {
      for (int mode = 0; mode < 4; ++mode) {
        // Mode 1, depth 32 and the ten letters of FillDiscAA give seed 1042; names of equal length
        // share a seed within one mode and depth.
        TRandomValues values(uint32_t(1000 * mode + depth + name.size()));
        TDIB dib(64, 48, depth);
        for (int y = 0; y < 48; ++y)
          for (int x = 0; x < 64 * depth / 8; x += 4) {
            uint32_t g = kGuard;
            std::memcpy(dib.GetScanLine(y) + x, &g, std::min(4, 64 * depth / 8 - x));
          }
        // Clip coordinates count from the origin: top 2 plus 6 is buffer row 8, and bottom 34 plus
        // 6 is row 40, the first one below the clip.
        dib.OffsetOrigin(8, 6, 1);
        dib.SetClipRect({0, 2, 48, 34}, 1);  // buffer pixels 8..55 x 8..39
        dib.SetDrawMode(mode);
        // In mode 3 this selects byte 3, which a 24-bit pixel does not have.
        dib.ChannelIndex = mode;
        // The draws pile up on one bitmap and the band is checked once after the last, so a
        // failure names the shape but not the draw.
        for (int i = 0; i < 60; ++i) {
          dib.Noise = i & 1;
          call(dib, values);
          // A call may leave another mode behind, as FillDiscLCD does by ending in blend mode;
          // without this the later draws would not test the mode named in the message.
          dib.SetDrawMode(mode);
        }
        const int bpp = depth / 8;
        for (int y = 0; y < 48; ++y)
          for (int x = 0; x < 64; ++x) {
            if (x >= 8 && x < 56 && y >= 8 && y < 40) continue;
            for (int c = 0; c < bpp; ++c) {
              // At 24 bits, x 1 and c 2 are row byte 5; 5 % 4 is 1, which picks 0x5A.
              const uint8_t expected = uint8_t(kGuard >> (8 * ((x * bpp + c) % 4)));
              ASSERT_EQ(dib.GetScanLine(y)[x * bpp + c], expected)
                  << name << " depth " << depth << " mode " << mode << " at " << x << "," << y;
            }
          }
      }
    }
  }
}

}  // namespace
}  // namespace kw
