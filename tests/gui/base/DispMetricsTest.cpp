/*
 * Checks how pixel densities become scaling steps, how they reach the shared metrics objects, and
 * how they are read from the settings and mapped to indexes. The metrics, flags and monitor layout
 * are global, so the fixture sets them up before each test and puts them back afterwards. Message
 * boxes go to a recorder, which lets a test count the warnings and read their text.
 */
#include "gui/base/DispMetrics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/base/InfiniteDrag.h"
#include "gui/base/TouchInput.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/WinHeadless.h"
#include "support/TempDir.h"
#include "support/WinTestFixture.h"

namespace kw {
namespace {

std::vector<std::string> gBoxes;
// Answers OK at once, so a warning raised during a test does not wait for a user.
int32_t RecordBox(const std::string& caption, const std::string& body, uint32_t flags) {
  gBoxes.push_back(caption + "|" + body);
  return IDOK;
}

class DispMetrics : public test::TWinFixture {
 protected:
  void SetUp() override {
    TWinFixture::SetUp();
    InitDispMetrics();
    gBoxes.clear();
    Previous = SetMessageBoxPresenter(RecordBox);
  }
  void TearDown() override {
    SetMessageBoxPresenter(Previous);
    // Zeros mean "not set" and make ApplyDispMetrics take the screen's density, so the flags and
    // the 96 monitor must be in place before it runs.
    PPIFlags = 1;
    headless::SetSingleMonitor(1920, 1080, 96, 60, 40);
    ApplyDispMetrics(0, 0, 0, 0, 0);
    TWinFixture::TearDown();
  }
  TMessageBoxPresenter Previous = nullptr;
};

TEST_F(DispMetrics, SetPPIKeepsTheScalingSteps) {
  struct TCase {
    int32_t Ppi;
    int32_t Effective;
    float Scale;
    int32_t Whole;
    float Line;
  } cases[] = {
      {100, 96, 1.0f, 1, 1.0f},   // 1.0417 x 4 = 4.17: 4 quarters
      {108, 96, 1.0f, 1, 1.0f},   // 4.5: ties go to the even 4
      {132, 144, 1.5f, 1, 1.5f},  // 5.5: the even 6
      {200, 192, 2.0f, 2, 2.0f},  // half steps from 2
      {500, 384, 4.0f, 4, 4.0f},  // clamped to 384
      {50, 96, 1.0f, 1, 1.0f},    // clamped to 96
      {168, 168, 1.75f, 1, 1.75f},
  };
  // Below scale 2 the steps are quarters, above it halves: 200 / 96 = 2.08, or 4.17 halves, gives
  // 4 halves = 2.0.
  TDispMetrics m;
  for (const TCase& c : cases) {
    m.SetPPI(c.Ppi, 96);
    EXPECT_EQ(m.PPI, c.Effective) << c.Ppi;
    EXPECT_EQ(m.Scale, c.Scale) << c.Ppi;
    EXPECT_EQ(m.InvScale, 1.0f / c.Scale);
    EXPECT_EQ(m.WholeScale, c.Whole) << c.Ppi;
    EXPECT_EQ(m.LineScale, c.Line) << c.Ppi;
  }
  // The first density sets the stepped scale, 192 / 96 = 2, and the second the true scale, 144 /
  // 96 = 1.5.
  m.SetPPI(192, 144);
  EXPECT_EQ(m.LineWidth, 2);
  EXPECT_EQ(m.ThinLineWidth, 1);  // 2 x 0.55 = 1.1
  EXPECT_EQ(m.HalfLineScale, 1.0f);
  EXPECT_EQ(m.TrueScale, 1.5f);
  EXPECT_EQ(m.ScaleInt(10), 20);
  EXPECT_EQ(m.TrueScaleInt(3), 4);  // 4.5 rounded down
  EXPECT_EQ(DragThreshold, 3) << "2 at the true scale, rounded down";
  // Without the flag, lines grow at half the scale but never below 1: 288 gives 3 / 2 = 1.5.
  PPIFlags = 0;
  m.SetPPI(144, 144);
  EXPECT_EQ(m.LineScale, 1.0f) << "max(1, 0.75)";
  m.SetPPI(288, 144);
  EXPECT_EQ(m.LineScale, 1.5f);
}

TEST_F(DispMetrics, ASmallDesktopLowersTheDensitiesOnceWithAWarning) {
  headless::SetSingleMonitor(1600, 900, 96, 60, 0);
  // The popup density is not set and follows the main one, so both come down from 192 to the limit
  // of 168.
  ApplyDispMetrics(192, 0, 144, 0, 130);
  EXPECT_EQ(MainDispMetrics->PPI, 168) << "900 x 96 div 512 = 168";
  EXPECT_EQ(PopupDispMetrics->PPI, 168);
  EXPECT_EQ(ToolbarDispMetrics->PPI, 144) << "already below";
  EXPECT_EQ(RoundedDispMetrics->PPI, 96) << "(130 + 48) div 96 x 96";
  EXPECT_EQ(MainDispMetrics->TruePPI, 168) << "no monitor density: the main density";
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "GUI scaling|GUI scaling factor has been clipped for safety on this desktop.");
  headless::SetSingleMonitor(1920, 1080, 96, 60, 0);
  ApplyDispMetrics(0, 0, 0, 200, 150);
  EXPECT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(MainDispMetrics->PPI, 96) << "not set: the screen's density";
  EXPECT_EQ(RoundedDispMetrics->PPI, 192);
  EXPECT_EQ(MainDispMetrics->TruePPI, 200);
  EXPECT_EQ(DefaultDispMetrics->PPI, 96);
}

TEST_F(DispMetrics, ScalingIndexes) {
  // Index 1 is 96, 5 is 192 and 9 is 384, in steps of 24 and then 48. A tie goes to the lower
  // index: 216 is midway between 192 and 240 and gives 5, while 217 gives 6.
  const int32_t nearest[][2] = {{130, 2}, {108, 1}, {132, 2}, {96, 1}, {50, 1}, {400, 9}, {216, 5}, {217, 6}};
  for (auto& n : nearest) EXPECT_EQ(NearestScalingIndex(n[0]), n[1]) << n[0];
  // Here the index is that of the highest step not above the density, and 0 below 96.
  const int32_t floor[][2] = {{0, 0}, {95, 0}, {96, 1}, {143, 2}, {144, 3}, {384, 9}, {1000, 9}};
  for (auto& f : floor) EXPECT_EQ(PPIToScalingIndex(f[0]), f[1]) << f[0];
}

TEST_F(DispMetrics, TheSharedSettingsApplyDensitiesAndAnimationSettings) {
  test::TScopedSettingsFile settings;
  {
    TRegistry reg(TRegRoot::CurrentUser);
    ASSERT_TRUE(reg.OpenKey("Software\\Quillmark\\Shared\\General", true));
    reg.WriteInteger("Main PPI", 144);
    reg.WriteInteger("Toolbars PPI", 120);
    reg.WriteInteger("True PPI", 150);
    reg.WriteInteger("PPI flags", 0);
    reg.WriteInteger("Smoothing factor", 0);
    reg.WriteInteger("Fancy animations", 3);
    reg.WriteString("Cursors PPI", "not a number");
  }
  // TearDown does not restore these two globals, so the test saves them and sets them back itself.
  const int32_t level = FancyAnimationsLevel, factor = SmoothingFactor;
  ReadSharedGuiSettings();
  EXPECT_EQ(MainDispMetrics->PPI, 144);
  EXPECT_EQ(PopupDispMetrics->PPI, 144) << "not set: as the main area";
  EXPECT_EQ(ToolbarDispMetrics->PPI, 120);
  EXPECT_EQ(MainDispMetrics->TruePPI, 150);
  EXPECT_EQ(MainDispMetrics->LineScale, 1.0f) << "PPI flags 0";
  EXPECT_EQ(CursorsPPISetting, 0) << "a value of another type reads as its default";
  EXPECT_EQ(FancyAnimationsLevel, 3);
  EXPECT_EQ(SmoothingFactor, 0);
  SetAnimationLevel(level);
  SetSmoothingFactor(factor);
}

}  // namespace
}  // namespace kw
