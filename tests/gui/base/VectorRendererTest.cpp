// The bitmap's renderer: bound to the DSP library at load, scaled by the true pixel density,
// placed at the drawing origin, following the pixel store, and drawing nothing (but never
// missing) without the library.
#include "gui/base/VectorRenderer.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>

#include <string>

#include "audio/DSP_IPP.h"
#include "core/QmLibrary.h"
#include "core/UnitInit.h"
#include "gui/base/DIB.h"
#include "gui/base/DIBTestUtil.h"
#include "gui/base/RecordingRenderer.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace kw {
namespace {

using dibtest::FillBytes;
using dibtest::Pixel32;

void FillSquare(TVectorRenderer* r, double l, double t, double size) {
  r->SetFillColor(0xFFFFFFFF);
  r->NewPath();
  r->MoveTo(l, t);
  r->LineTo(l + size, t);
  r->LineTo(l + size, t + size);
  r->LineTo(l, t + size);
  r->ClosePath();
  r->Render(RenderFill);
}

// Which pixels of the whole buffer are white: their bounding rectangle.
TRect WhiteArea(TDIB& dib) {
  TRect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int y = 0; y < dib.GetHeight(); ++y)
    for (int x = 0; x < dib.GetWidth(); ++x)
      if (Pixel32(dib, x, y) == 0xFFFFFFFF) {
        r.Left = std::min(r.Left, x), r.Top = std::min(r.Top, y);
        r.Right = std::max(r.Right, x + 1), r.Bottom = std::max(r.Bottom, y + 1);
      }
  return r;
}

TEST(VectorRenderer, TheLibrarysRendererIsBoundAtLoad) {
  EXPECT_NE(VectorRendererCreate, CreateNullVectorRenderer);
  TDIB dib(8, 8, 32);
  FillBytes(dib, 0);
  FillSquare(dib.GetVectorRenderer(), 2, 2, 3);
  EXPECT_EQ(WhiteArea(dib), (TRect{2, 2, 5, 5}));
}

class VectorRendererSpy : public ::testing::Test {
 protected:
  void SetUp() override {
    gReal = VectorRendererCreate;
    gSpy = nullptr;
    VectorRendererCreate = []() -> TVectorRenderer* { return gSpy = new test::TRecordingRenderer(gReal()); };
    fPPI = MainTruePPI;
  }
  void TearDown() override {
    VectorRendererCreate = gReal;
    MainTruePPI = fPPI;
  }
  static inline TVectorRendererCreate gReal = nullptr;
  static inline test::TRecordingRenderer* gSpy = nullptr;
  float (*fPPI)() = nullptr;
};

TEST_F(VectorRendererSpy, TruePixelDensitySetsTheScaleAboveOneAndAHalfTimes96) {
  MainTruePPI = [] { return 192.0f; };
  {
    TDIB dib(8, 8, 32);
    dib.GetVectorRenderer();
    const auto scales = gSpy->Named("SetScale");
    ASSERT_EQ(scales.size(), 1u);
    EXPECT_DOUBLE_EQ(scales[0].Args[0], 1.5);
  }
  MainTruePPI = [] { return 144.0f; };
  TDIB dib(8, 8, 32);
  dib.GetVectorRenderer();
  EXPECT_TRUE(gSpy->Named("SetScale").empty());
}

TEST_F(VectorRendererSpy, RendererStartsAtTheClipAndTheOrigin) {
  TDIB dib(40, 30, 32);
  dib.OffsetOrigin(3, 4, 0);
  dib.SetClipRect({1, 2, 20, 21});
  dib.GetVectorRenderer();
  const auto clip = gSpy->Named("SetClipBox");
  ASSERT_FALSE(clip.empty());
  EXPECT_EQ(clip.back().Args, (std::vector<double>{4, 6, 23, 25}));
  const auto moves = gSpy->Named("Translate");
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.back().Args, (std::vector<double>{3, 4}));
  const auto attach = gSpy->Named("Attach");
  ASSERT_FALSE(attach.empty());
  EXPECT_EQ(attach.back().Args, (std::vector<double>{40, 30, 160}));
}

// A bitmap freed after the load-time table has ended (a window freed late at shutdown) still
// releases its renderer, whose code lives in the DSP library: the library stays mapped.
TEST(VectorRenderer, ABitmapFreedAfterTheLoadTimeTableEndsReleasesItsRenderer) {
  const test::TChildResult r = test::RunInChild([]() -> std::string {
    auto dib = std::make_unique<TDIB>(16, 16, 32);
    TVectorRenderer* renderer = dib->GetVectorRenderer();
    Dl_info info{};
    if (!dladdr(*reinterpret_cast<void**>(renderer), &info) || !info.dli_fname ||
        std::string(info.dli_fname).find("dsp_ipp.so") == std::string::npos)
      return "the renderer is not the DSP library's";
    FinalizeUnits();
    FillSquare(renderer, 2, 2, 8);
    dib.reset();
    return "";
  });
  EXPECT_TRUE(r.Exited) << r.StdErr;
  EXPECT_EQ(r.ExitCode, 0) << r.Failure << r.StdErr;
}

TEST(VectorRenderer, OffsetOriginMovesTheDrawingWithTheOrigin) {
  TDIB dib(40, 30, 32);
  FillBytes(dib, 0);
  TVectorRenderer* r = dib.GetVectorRenderer();
  dib.OffsetOrigin(10, 5, 1);
  FillSquare(r, 0, 0, 4);
  EXPECT_EQ(WhiteArea(dib), (TRect{10, 5, 14, 9}));
  // The clip rectangle moves with it: it still covers the whole bitmap.
  dib.SetClipRect(dib.GetClipRect(), 1);
  FillSquare(r, -10, -5, 2);
  EXPECT_EQ(Pixel32(dib, 0, 0), 0xFFFFFFFFu);
}

TEST(VectorRenderer, DrawingFollowsTheStoreAfterItChanges) {
  TDIB dib(20, 20, 32);
  TVectorRenderer* r = dib.GetVectorRenderer();
  dib.SetSizeAndDepth(50, 40, 32);
  FillBytes(dib, 0);
  FillSquare(r, 30, 30, 5);
  EXPECT_EQ(WhiteArea(dib), (TRect{30, 30, 35, 35}));
  // A store shared from another bitmap.
  TDIB other(16, 16, 32);
  FillBytes(other, 0);
  dib.Assign(&other);
  FillSquare(r, 1, 1, 2);
  EXPECT_EQ(WhiteArea(other), (TRect{1, 1, 3, 3}));
  // No pixels, or pixels of another depth: nothing is drawn, nothing is overrun.
  dib.Clear();
  FillSquare(r, 0, 0, 100);
  TDIB rgb(16, 16, 24);
  FillBytes(rgb, 0);
  FillSquare(rgb.GetVectorRenderer(), 0, 0, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16 * 3; ++x) ASSERT_EQ(rgb.GetScanLine(y)[x], 0);
  EXPECT_EQ(dib.GetVectorRenderer(), r);
}

TEST(VectorRenderer, ACreatorThatGivesNothingLeavesTheRendererThatDrawsNothing) {
  const TVectorRendererCreate saved = VectorRendererCreate;
  VectorRendererCreate = []() -> TVectorRenderer* { return nullptr; };
  TDIB dib(8, 8, 32);
  FillBytes(dib, 0);
  TVectorRenderer* r = dib.GetVectorRenderer();
  VectorRendererCreate = saved;
  ASSERT_NE(r, nullptr);
  FillSquare(r, 0, 0, 8);
  EXPECT_FALSE(r->PointInPath(4, 4, 0));
  EXPECT_EQ(WhiteArea(dib).Right, INT32_MIN);
}

// Without the DSP library (or its export) bitmaps still get a renderer: one that draws nothing
// and finds no point inside its path.
TEST(VectorRenderer, MissingLibraryGivesARendererThatDrawsNothing) {
  test::TTempDir empty;
  const std::string engine = EngineFolder, shared = SharedDllFolder;
  UnbindVectorRenderer();
  UnloadIPPLibrary();
  EngineFolder = SharedDllFolder = empty.Path() + "/";
  EXPECT_EQ(LoadIPPFunctions(), 0);
  EXPECT_FALSE(BindVectorRenderer());
  {
    TDIB dib(20, 20, 32);
    FillBytes(dib, 0);
    TVectorRenderer* r = dib.GetVectorRenderer();
    ASSERT_NE(r, nullptr);
    FillSquare(r, 0, 0, 20);
    r->Line(0, 0, 20, 20);
    EXPECT_FALSE(r->PointInPath(10, 10, 0));
    dib.FillPathGradient(0xFF000000, 0xFFFFFFFF, 0, 0, SourceFill);
    EXPECT_EQ(r->GradientTable(SourceFill)[4 * 255], 255 * 128);
    TRoundRectPath p{2, 2, 18, 18};
    InitRoundRectCorners(p);
    dib.PathRoundRect(p);
    dib.PathRingAndDisc(10, 10, 5, 2);
    EXPECT_EQ(WhiteArea(dib).Right, INT32_MIN);
  }
  EngineFolder = engine;
  SharedDllFolder = shared;
  ASSERT_EQ(LoadIPPFunctions(), 1);
  EXPECT_TRUE(BindVectorRenderer());
}

}  // namespace
}  // namespace kw
