// Paths and gradient tables of the bitmap, seen through a renderer that records its calls.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "gui/base/DIB.h"
#include "gui/base/VectorRenderer.h"
#include "gui/base/RecordingRenderer.h"

namespace kw {
namespace {

// These tests check the path calls and gradient tables that a bitmap sends to its vector renderer.
// SetUp puts a factory for recording renderers in the global VectorRendererCreate and makes the
// bitmap ask for its renderer, so gLast points at the recorder before a test begins. A test then
// draws through fDib and reads back either the recorded calls or a table of 256 entries of four
// 16-bit channels. TearDown frees the renderer before it puts the saved factory back.
class DIBPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    fSaved = VectorRendererCreate;
    // The lambda captures nothing and reports the new renderer through the static gLast, which
    // therefore names the latest one created by any bitmap, not necessarily the one of fDib.
    VectorRendererCreate = []() -> TVectorRenderer* { return gLast = new test::TRecordingRenderer; };
    // Asking for the renderer here runs the factory, so gLast is set before the next line uses it.
    // Calls recorded during creation are dropped, and tests can count from zero.
    fDib.GetVectorRenderer();
    gLast->Calls.clear();
  }
  void TearDown() override {
    // The bitmap releases the renderer; the test never deletes it. gLast is not reset, so it is
    // meaningful only between SetUp and TearDown.
    fDib.FreeVectorRenderer();
    VectorRendererCreate = fSaved;
  }

  // The path-building calls only.
  std::vector<test::TRendererCall> PathCalls() const {
    // Calls of other kinds are left out, so tests can check exact counts and positions of path
    // steps.
    std::vector<test::TRendererCall> out;
    for (const auto& c : gLast->Calls)
      if (c.Name == "NewPath" || c.Name == "MoveTo" || c.Name == "LineTo" || c.Name == "CurveTo" ||
          c.Name == "ClosePath")
        out.push_back(c);
    return out;
  }
  const int16_t* Table(int source) { return gLast->TableData(source); }

  static inline test::TRecordingRenderer* gLast = nullptr;
  TVectorRendererCreate fSaved = nullptr;
  TDIB fDib{40, 40, 32};
};

// The argument count is asserted before the loop so that no index runs past the recorded
// arguments. A failed ASSERT leaves only this helper, and the calling test goes on.
void ExpectCall(const test::TRendererCall& call, const std::string& name, std::vector<double> args) {
  EXPECT_EQ(call.Name, name);
  ASSERT_EQ(call.Args.size(), args.size()) << name;
  for (size_t i = 0; i < args.size(); ++i) EXPECT_NEAR(call.Args[i], args[i], 1e-5) << name << " argument " << i;
}

// The corners get their defaults here, which draw square. Tests that want other corners overwrite
// the radii, factor and kind of the returned path.
TRoundRectPath Rect(float l, float t, float r, float b) {
  TRoundRectPath p;
  p.Left = l, p.Top = t, p.Right = r, p.Bottom = b;
  InitRoundRectCorners(p);
  return p;
}

TEST_F(DIBPaths, SquareCornersGiveThePlainRectangleWithoutRepeatedPoints) {
  fDib.PathRoundRect(Rect(2, 3, 30, 20));
  const auto calls = PathCalls();
  // The fourth edge, from (2, 20) back to (2, 3), has no LineTo because ClosePath draws it.
  // Corners of radius zero add no points.
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0].Name, "NewPath");
  ExpectCall(calls[1], "MoveTo", {2, 3});
  ExpectCall(calls[2], "LineTo", {30, 3});
  ExpectCall(calls[3], "LineTo", {30, 20});
  ExpectCall(calls[4], "LineTo", {2, 20});
  EXPECT_EQ(calls[5].Name, "ClosePath");
}

TEST_F(DIBPaths, RoundCornersAreCircleQuartersMirroredIntoTheRectangle) {
  TRoundRectPath p = Rect(0, 0, 50, 40);
  for (int i = 0; i < 4; ++i) p.RadiusX[i] = p.RadiusY[i] = 10, p.Kind[i] = 1;
  fDib.PathRoundRect(p);
  const double k = 4.4771525;  // 10 x (1 - 4/3 (sqrt 2 - 1))
  const auto curves = gLast->Named("CurveTo");
  ASSERT_EQ(curves.size(), 4u);
  // The corners come in index order, clockwise on the screen. This curve ends at (10, 0), where
  // the top edge takes over and runs to (40, 0).
  ExpectCall(curves[0], "CurveTo", {0, k, k, 0, 10, 0});                // top-left
  ExpectCall(curves[1], "CurveTo", {50 - k, 0, 50, k, 50, 10});         // top-right
  ExpectCall(curves[2], "CurveTo", {50, 40 - k, 50 - k, 40, 40, 40});   // bottom-right
  ExpectCall(curves[3], "CurveTo", {k, 40, 0, 40 - k, 0, 30});          // bottom-left
  const auto lines = gLast->Named("LineTo");
  ASSERT_EQ(lines.size(), 3u);  // the left edge is closed by ClosePath
  ExpectCall(lines[0], "LineTo", {40, 0});
  ExpectCall(lines[1], "LineTo", {50, 30});
  ExpectCall(lines[2], "LineTo", {10, 40});
}

TEST_F(DIBPaths, ShapedCornersFollowTheirTableRow) {
  // Kind 4 (0, 1, 0, -1, 0, 1) with g = min(rx, ry) x factor = 3: u = 0, m' = 8, t = 3, v = 3,
  // p = 8, w = 3 in the top-left corner's offsets.
  TRoundRectPath p = Rect(0, 0, 40, 40);
  // Here g = min(8, 6) x 0.5 = 3. The other corners keep radius zero, so both recorded curves
  // belong to this one.
  p.RadiusX[0] = 8, p.RadiusY[0] = 6, p.Factor[0] = 0.5f, p.Kind[0] = 4;
  fDib.PathRoundRect(p);
  const auto curves = gLast->Named("CurveTo");
  ASSERT_EQ(curves.size(), 2u);
  ExpectCall(curves[0], "CurveTo", {0, 3, 0, 3, 4, 3});
  ExpectCall(curves[1], "CurveTo", {8, 3, 8, 3, 8, 0});
}

TEST_F(DIBPaths, CornerKindsWithoutARowAreCutStraight) {
  TRoundRectPath p = Rect(0, 0, 40, 40);
  // The kinds are 14, 74, 134 and 194, which all fit in a byte. The same path with kind 0 is the
  // reference.
  for (int i = 0; i < 4; ++i) p.RadiusX[i] = p.RadiusY[i] = 5, p.Kind[i] = uint8_t(14 + 60 * i);
  fDib.PathRoundRect(p);
  const auto shaped = PathCalls();
  gLast->Calls.clear();
  for (int i = 0; i < 4; ++i) p.Kind[i] = 0;
  fDib.PathRoundRect(p);
  const auto straight = PathCalls();
  ASSERT_EQ(shaped.size(), straight.size());
  EXPECT_EQ(straight.size(), 10u);  // new path, move, 4 cuts, 3 edges (the 4th is the close), close
  for (size_t i = 0; i < straight.size(); ++i) ExpectCall(shaped[i], straight[i].Name, straight[i].Args);
}

TEST_F(DIBPaths, PathStepsSkipAPointThatRepeatsThePrevious) {
  fDib.PathRoundRect(Rect(0, 0, 10, 10));
  gLast->Calls.clear();
  // The offset is 2^-17, about 0.0000076, so a point counts as repeated when it is merely this
  // close.
  fDib.PathLineTo(0, 10 + 1.0 / 131072);  // the path ended at (0, 10)
  // Only the end point decides: the curve is dropped although its control points lie elsewhere.
  fDib.PathCurveTo(1, 1, 2, 2, 0, 10);
  EXPECT_TRUE(gLast->Calls.empty());
  // A full unit away is a new point. It becomes the previous one, so the next curve, ending at (0,
  // 11), is dropped and the one to (3, 4) is kept.
  fDib.PathLineTo(0, 11);
  fDib.PathCurveTo(1, 1, 2, 2, 0, 11);
  fDib.PathCurveTo(1, 1, 2, 2, 3, 4);
  EXPECT_EQ(gLast->Named("LineTo").size(), 1u);
  EXPECT_EQ(gLast->Named("CurveTo").size(), 1u);
}

TEST_F(DIBPaths, ScaleAndRotateTurnAboutThePivotInDrawingCoordinates) {
  fDib.OffsetOrigin(3, 4, 0);
  fDib.ScalePath(10, 20, 2, 3, 1, -1);
  fDib.RotatePath(5, 6, 0.5f, 0, 2);
  const auto& c = gLast->Calls;
  ASSERT_EQ(c.size(), 6u);
  // The origin (3, 4) moves the pivot (10, 20) to (13, 24). The way back adds the offset (1, -1),
  // giving (14, 23). Rotation does the same: (8, 10) out, (8, 12) back.
  ExpectCall(c[0], "Translate", {-13, -24});
  ExpectCall(c[1], "Scale", {2, 3});
  ExpectCall(c[2], "Translate", {14, 23});
  ExpectCall(c[3], "Translate", {-8, -10});
  ExpectCall(c[4], "Rotate", {0.5});
  ExpectCall(c[5], "Translate", {8, 12});
}

TEST_F(DIBPaths, RingAndDiscAreTwoPathsWithTheirOwnRenderModes) {
  fDib.PathRingAndDisc(20, 15, 8, 3);
  const auto& c = gLast->Calls;
  ASSERT_EQ(c.size(), 7u);
  EXPECT_EQ(c[0].Name, "NewPath");
  ExpectCall(c[1], "AddEllipse", {20, 15, 11, 11, 1});
  // The ring reaches from about 7.29 to 8 + 3 = 11. Its inner radius is smaller than the disc's 8,
  // so the two shapes overlap and leave no gap.
  ExpectCall(c[2], "AddEllipse", {20, 15, 8 - 0.70710678, 8 - 0.70710678, 0});
  ExpectCall(c[3], "Render", {double(RenderFillWithLine)});
  EXPECT_EQ(c[4].Name, "NewPath");
  ExpectCall(c[5], "AddEllipse", {20, 15, 8, 8, 1});
  ExpectCall(c[6], "Render", {double(RenderFill)});
}

// ---- gradient tables ---------------------------------------------------------------------------

TEST_F(DIBPaths, BlackToWhiteIsALinearRampOf128PerEntry) {
  fDib.FillPathGradient(0xFF000000, 0xFFFFFFFF, 0, 0, SourceFill);
  const int16_t* t = Table(SourceFill);
  for (int i = 0; i < 256; ++i) {
    for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(t[4 * i + ch], 128 * i) << "entry " << i;
    ASSERT_EQ(t[4 * i + 3], 255 * 128);
  }
}

TEST_F(DIBPaths, ColoursAreInTheRenderersOrderRedFirst) {
  fDib.FillPathGradient(0x80402010, 0x80402010, 0, 0, SourceLine);
  const int16_t* t = Table(SourceLine);
  // The lowest byte of the packed colour comes first and the alpha byte last. Both end colours are
  // equal, so entry 0 is enough to check.
  EXPECT_EQ(t[0], 0x10 * 128);
  EXPECT_EQ(t[1], 0x20 * 128);
  EXPECT_EQ(t[2], 0x40 * 128);
  EXPECT_EQ(t[3], 0x80 * 128);
}

TEST_F(DIBPaths, CurvedRampsRunFromTheFirstToTheLastColourWithoutLeavingThem) {
  struct TCase {
    float Curvature;
    int Flags;
  };
  for (const TCase c : {TCase{0.5f, 0}, TCase{-0.5f, 0}, TCase{1, 2}, TCase{-1.5f, 2}, TCase{0, 1}, TCase{0.3f, 3}}) {
    fDib.FillPathGradient(0xFF000000, 0xFFFFFFFF, c.Curvature, c.Flags, SourceFill);
    const int16_t* t = Table(SourceFill);
    EXPECT_EQ(t[0], 0) << c.Curvature << " " << c.Flags;
    EXPECT_EQ(t[4 * 255], 255 * 128) << c.Curvature << " " << c.Flags;
    for (int i = 1; i < 256; ++i) {
      ASSERT_GE(t[4 * i], 0);
      ASSERT_LE(t[4 * i], 255 * 128);
      // Shapes with flag bit 1 are held only to the range and the two end values, not to a steady
      // rise.
      if (!(c.Flags & 1)) {
        ASSERT_GE(t[4 * i], t[4 * (i - 1)]) << c.Curvature << " " << c.Flags << " entry " << i;
      }
    }
  }
  // The exponential shape with a positive curvature rises slowly first.
  fDib.FillPathGradient(0xFF000000, 0xFFFFFFFF, 1, 2, SourceFill);
  // A straight ramp would have exactly 128 x 128 at this entry.
  EXPECT_LT(Table(SourceFill)[4 * 128], 128 * 128);
  // The bell shape: t^2 (t - 2)^2 at t = 1/2 is 9/16.
  fDib.FillPathGradient(0xFF000000, 0xFFFFFFFF, 0, 1, SourceFill);
  // Entry 127 lies at t = 127/255, just under one half, so the expected value is about 18264,
  // where a straight ramp has 16256.
  const double t = 127.0 / 255;
  EXPECT_NEAR(Table(SourceFill)[4 * 127], t * t * (t - 2) * (t - 2) * 255 * 128, 1);
}

TEST_F(DIBPaths, ARepeatedRampIsTheOneComputedFirstWhateverCameBetween) {
  // More looks than a thread keeps ramps of, read back the other way round (some still kept,
  // some computed again), twice.
  struct TLook {
    uint32_t First, Last;
    float Curvature;
    int Flags;
  };
  std::vector<TLook> looks;
  // Curvature repeats every 5 looks and flags every 4, so the 20 looks have 20 different pairs of
  // them. The colour steps never carry into alpha.
  for (uint32_t i = 0; i < 20; ++i)
    looks.push_back({0xFF000000u + i * 0x010203u, 0xFFFFFFFFu - i * 0x030201u, 0.1f * float(i % 5) - 0.2f, int(i % 4)});
  // The table is copied because the next fill overwrites the renderer's memory.
  auto table = [this] { return std::vector<int16_t>(Table(SourceFill), Table(SourceFill) + 1024); };
  std::vector<std::vector<int16_t>> first;
  for (const TLook& l : looks) {
    fDib.FillPathGradient(l.First, l.Last, l.Curvature, l.Flags, SourceFill);
    first.push_back(table());
  }
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = looks.size(); i-- > 0;) {
      const TLook& l = looks[i];
      fDib.FillPathGradient(l.First, l.Last, l.Curvature, l.Flags, SourceFill);
      ASSERT_EQ(table(), first[i]) << "look " << i << ", pass " << pass;
    }
  // The same colours with another shape are not the kept ramp.
  fDib.FillPathGradient(looks[0].First, looks[0].Last, looks[0].Curvature, looks[0].Flags | 1, SourceFill);
  EXPECT_NE(table(), first[0]);
  // A thread that kept nothing computes the same table.
  test::TRecordingRenderer* mine = gLast;
  // The thread's own bitmap makes another renderer, which moves gLast. The table is copied before
  // that bitmap is destroyed, and gLast is put back after the join.
  std::vector<int16_t> fresh;
  std::thread([&] {
    TDIB dib(8, 8, 32);
    dib.FillPathGradient(looks[7].First, looks[7].Last, looks[7].Curvature, looks[7].Flags, SourceFill);
    fresh.assign(gLast->TableData(SourceFill), gLast->TableData(SourceFill) + 1024);
  }).join();
  gLast = mine;
  EXPECT_EQ(fresh, first[7]);
}

TEST_F(DIBPaths, ThreeColoursWithSplitZeroRampTheWholeTableMiddleToLast) {
  fDib.FillPathGradient(0xFF204060, 0xFFF0E0D0, 0.2f, 0, SourceFill);
  std::vector<int16_t> two(Table(SourceFill), Table(SourceFill) + 1024);
  // With the split at 0 the first part has no entries, so neither black nor the curvature 0.7
  // shows in the result.
  fDib.FillPathGradient3(0xFF000000, 0xFF204060, 0xFFF0E0D0, 0, 0.7f, 0.2f, 0, SourceFill);
  EXPECT_EQ(std::vector<int16_t>(Table(SourceFill), Table(SourceFill) + 1024), two);
}

TEST_F(DIBPaths, ThreeColoursMeetAtTheSplit) {
  fDib.FillPathGradient3(0xFF000000, 0xFF808080, 0xFFFFFFFF, 128, 0, 0, 0, SourceLine);
  const int16_t* t = Table(SourceLine);
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[4 * 127], 0x80 * 128);  // the first part's last entry is the middle colour
  EXPECT_EQ(t[4 * 128], 0x80 * 128);  // and so is the second part's first
  EXPECT_EQ(t[4 * 255], 255 * 128);
}

TEST_F(DIBPaths, FadesAddTheirOffsetsToTheColourChannelsOnly) {
  fDib.FillPathFade(0x80404040, 0, 20, -10, 0, SourceFill);
  const int16_t* t = Table(SourceFill);
  // 0x40 + 20 = 0x54 at the first entry and 0x40 - 10 = 0x36 at the last.
  EXPECT_EQ(t[0], 0x54 * 128);
  EXPECT_EQ(t[4 * 255 + 2], 0x36 * 128);
  EXPECT_EQ(t[3], 0x80 * 128);
  EXPECT_EQ(t[4 * 255 + 3], 0x80 * 128);
  // Offsets past the byte range are kept in the table (saturated to 16 bits); the renderer
  // clamps them on use.
  fDib.FillPathFade(0xFF101010, 0, -40, 60, 0, SourceFill);
  // The entry is negative: (16 - 40) x 128 = -3072.
  EXPECT_EQ(Table(SourceFill)[0], (0x10 - 40) * 128);
  fDib.FillPathFade(0xFFF0F0F0, 0, 40, 0, 0, SourceFill);
  // (240 + 40) x 128 = 35840 does not fit in 16 signed bits and stops at 32767.
  EXPECT_EQ(Table(SourceFill)[0], 32767);
}

TEST_F(DIBPaths, FadeFromCopiesItsFirstEntryBelowIt) {
  // This fill gives the entries below 100 other colours, so any that the next call failed to write
  // would show.
  fDib.FillPathFade(0xFF102030, 0, 0, 0, 0, SourceFill);  // something else first
  fDib.FillPathFadeFrom(0xFF404040, 100, 60, -20, 0.8f, SourceFill);
  const int16_t* t = Table(SourceFill);
  EXPECT_EQ(t[4 * 100], (0x40 + 60) * 128);
  EXPECT_EQ(t[4 * 255], (0x40 - 20) * 128);
  for (int i = 0; i < 100; ++i)
    for (int ch = 0; ch < 4; ++ch) ASSERT_EQ(t[4 * i + ch], t[4 * 100 + ch]) << i;
}

}  // namespace
}  // namespace kw
