// Map curves: defaults, constant and straight maps, lookup tables, the sample editor's maps.
#include "audio/MMap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/Stream.h"

namespace kw {
namespace {

TEST(MMap, ANewMapAndItsReset) {
  TMMap m;
  ASSERT_EQ(m.Points.size(), 2u);  // made before its own fields were set
  EXPECT_EQ(m.Points[1].TimeOffset, static_cast<float>(kFreeLength));
  EXPECT_EQ(m.Points[1].Value, 0);
  EXPECT_TRUE(m.Table.empty());
  m.Reset();
  m.Recalculate();
  EXPECT_DOUBLE_EQ(m.GetLength(), 1.0);
  EXPECT_EQ(m.Points[1].Value, 1.0f);
  EXPECT_EQ(m.Flags, 32);
  EXPECT_FALSE(m.CanMovePoint(0));
  EXPECT_FALSE(m.CanDeletePoint(1));
  m.InsertPoint(0.5, 0.2f, 0);
  EXPECT_TRUE(m.CanMovePoint(1));
  m.SetCenter(0.5);
  EXPECT_FLOAT_EQ(m.ResetValue, 0.5f);
}

TEST(MMap, DefaultPoints) {
  TMMap m;
  m.Reset();
  m.StoreAsDefault();
  EXPECT_TRUE(m.DefaultPoints.empty());
  m.InsertPoint(0.5, 0.2f, 0);
  EXPECT_FALSE(m.IsDefault());
  m.Reset();
  EXPECT_TRUE(m.IsDefault());
  // Other defaults are kept and restored.
  m.InsertPoint(0.25, 0.3f, 0.5f);
  m.StoreAsDefault();
  EXPECT_EQ(m.DefaultPoints.size(), 3u);
  EXPECT_TRUE(m.IsDefault());
  m.SetPoint(1, false, 0.1, 0.9f);
  EXPECT_FALSE(m.IsDefault());
  m.Reset();
  EXPECT_TRUE(m.IsDefault());
  EXPECT_FLOAT_EQ(m.Points[1].Value, 0.3f);
}

TEST(MMap, Tables) {
  TMMap m;
  m.Reset();
  m.Points[0].Value = m.Points[1].Value = 0.7f;
  m.Recalculate();
  EXPECT_EQ(m.Table, (std::vector<float>{0.7f}));
  float out[3];
  m.RenderSingles(out, 3, 0);
  EXPECT_EQ(out[2], 0.7f);

  m.Points[1].Value = 0.2f;
  m.Length = 2;
  m.Points[1].TimeOffset = 2;
  m.Recalculate();
  EXPECT_EQ(m.Table, (std::vector<float>{0.7f, 0.2f}));
  EXPECT_EQ(m.TableLast, 1);
  EXPECT_FLOAT_EQ(m.TableScale, 0.5f);

  // Samples 0, 0, 0.2, 0.5, 0.5: the first repeat and the trailing repeat are left out.
  TMMap s;
  s.Reset();
  s.Points.clear();
  s.AddPoint(0, 0, 0);
  s.AddPoint(0.25, 0, 0);
  s.AddPoint(0.25, 0.2f, 0);
  s.AddPoint(0.25, 0.5f, 0);
  s.AddPoint(0.25, 0.5f, 0);
  s.TableSize = 5;
  s.Recalculate();
  EXPECT_EQ(s.Table, (std::vector<float>{0, 0.2f, 0.5f}));
  EXPECT_EQ(s.TableSkip, 1);
  EXPECT_EQ(s.TableLast, 2);
  EXPECT_FLOAT_EQ(s.TableScale, 4);
  s.TableSize = 0;
  s.Recalculate();
  EXPECT_TRUE(s.Table.empty());
  s.TableSize = -1;
  s.Points[4].Value = s.Points[0].Value;
  s.Points[2].Value = s.Points[3].Value = 0;
  s.Recalculate();
  EXPECT_TRUE(s.Table.empty());
}

TEST(MMap, SampleEditorMapsAndStreams) {
  TMEQMap eq;
  EXPECT_EQ(eq.ClassID, kClassEQMap);
  EXPECT_EQ(eq.Length, kFreeLength);
  TVolMap vol;
  vol.Reset();
  vol.InsertPoint(0.5, 0.25f, 0);
  vol.TableSize = 9;
  vol.Recalculate();
  std::unique_ptr<TCustomMEnvelope> c = vol.Clone();
  auto* copy = dynamic_cast<TVolMap*>(c.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Table, vol.Table);
  // Maps write no part of their own; another map class's stream is refused.
  TMemoryStream m;
  vol.Write(m);
  EXPECT_EQ(m.Size(), 12 + 3 * 24 + 20);
  m.SetPosition(0);
  eq.Serialize(m, false);
  EXPECT_EQ(m.Position(), 4);
  EXPECT_EQ(eq.Points.size(), 2u);
}

TEST(VelMap, AResetCurveIsTheIdentityTableAndOnlyThatShapeIsDefault) {
  TVelMap v;
  v.Reset();
  v.Recalculate();
  for (int i = 0; i < TVelMap::kVelTableSize; ++i) EXPECT_NEAR(v.VelTable[size_t(i)], i / 128.0, 1e-6) << i;
  EXPECT_EQ(v.VelTable[128], 1.0f);
  EXPECT_TRUE(v.IsDefault());

  // Each change away from the straight line from 0 to 1 is no longer the default.
  struct TCase {
    const char* What;
    void (*Change)(TVelMap&);
    bool Default;
  } cases[] = {
      {"tension", [](TVelMap& m) { m.Points[1].Tension = 0.3f; }, false},
      {"curve type 1", [](TVelMap& m) { m.Points[1].CurveType = kCurveDouble; }, true},
      {"curve type 2", [](TVelMap& m) { m.Points[1].CurveType = kCurveHold; }, false},
      {"three points", [](TVelMap& m) { m.InsertPoint(0.5, 0.5f, 0); }, false},
      {"end value", [](TVelMap& m) { m.Points[1].Value = 0.9f; }, false},
  };
  for (const TCase& c : cases) {
    TVelMap m;
    m.Reset();
    c.Change(m);
    EXPECT_EQ(m.IsDefault(), c.Default) << c.What;
  }
}

TEST(VelMap, ACurveReadFromItsFileRebuildsTheTableTheInputReads) {
  // A bent curve saved and read into a fresh map gives the same table, and that table
  // follows the curve: halfway up a point at (0.5, 0.8) reads 0.8.
  TVelMap bent;
  bent.Reset();
  bent.InsertPoint(0.5, 0.8f, 0);
  bent.Recalculate();
  EXPECT_NEAR(bent.VelTable[64], 0.8, 1e-6);
  EXPECT_NEAR(bent.VelTable[32], 0.4, 1e-6);
  EXPECT_NEAR(bent.VelTable[96], 0.9, 1e-6);
  const std::string file = ::testing::TempDir() + "/kw_velmap_" + std::to_string(::getpid()) + ".env";
  SaveLoadEnvelopeFile(bent, file, true);
  TVelMap read;
  SaveLoadEnvelopeFile(read, file, false);
  std::remove(file.c_str());
  ASSERT_EQ(read.Points.size(), 3u);
  EXPECT_EQ(read.VelTable, bent.VelTable);
  std::unique_ptr<TCustomMEnvelope> c = bent.Clone();
  auto* copy = dynamic_cast<TVelMap*>(c.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->VelTable, bent.VelTable);
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

// An equalizer curve with points at the frequencies (Hz form), the values given.
void SetHzPoints(TMEQMap& eq, const std::vector<std::pair<double, float>>& points) {
  eq.Points.clear();
  for (const auto& [hz, v] : points) eq.AddPointAt(hz, v, 0);
  eq.Recalculate();
}

std::vector<double> PointTimes(const TMEQMap& eq) {
  std::vector<double> t;
  for (int32_t i = 0; i <= eq.LastIndex(); ++i) t.push_back(eq.GetPointTime(i));
  return t;
}

TEST(EQMap, KeepsItsFrequenciesAcrossRatesAndAxisCurvatures) {
  TMEQMap eq;
  EXPECT_EQ(eq.GetResetValue(), 0.5f);
  ASSERT_EQ(eq.Points.size(), 2u);
  EXPECT_EQ(eq.Points[0].Value, 0.5f);
  // Without a rate both forms stay as they are.
  SetHzPoints(eq, {{0, 0.5f}, {1000, 1.0f}, {15000, 0.25f}, {20000, 0.5f}});
  eq.ToAxis(true);
  EXPECT_FALSE(eq.InAxisForm());
  EXPECT_NEAR(eq.GetPointTime(1), 1000, 1e-3);

  const struct {
    double Rate, Curvature;
    size_t Kept;  // points at or below half the rate, plus the one made at the axis' end
  } kCases[] = {{44100, 1.0, 5}, {44100, 0.0, 5}, {22050, 1.0, 3}, {22050, 0.5, 3}};
  for (const auto& c : kCases) {
    TMemoryStream saved;
    eq.Write(saved);
    TMEQMap used;
    used.SampleRate = c.Rate;
    used.SetupAxis(c.Curvature);
    saved.SetPosition(0);
    used.Serialize(saved, false);
    ASSERT_TRUE(used.InAxisForm()) << c.Rate;
    EXPECT_EQ(used.Length, 1.0);
    const std::vector<double> t = PointTimes(used);
    ASSERT_EQ(t.size(), c.Kept) << c.Rate << " " << c.Curvature;
    EXPECT_NEAR(used.AxisToHz(t[1]), 1000, 0.05) << c.Rate;
    EXPECT_NEAR(t.back(), 1.0, 1e-6);
    if (c.Rate == 44100) {
      EXPECT_NEAR(used.AxisToHz(t[3]), 20000, 1);
    }
    for (double x : t) EXPECT_LE(x, 1.0 + 1e-9);
    // Stored again from axis form: still Hz, still at 1 kHz; the curve in use is untouched.
    TMemoryStream again;
    used.Write(again);
    EXPECT_TRUE(used.InAxisForm());
    EXPECT_EQ(PointTimes(used), t);
    TMEQMap plain;
    again.SetPosition(0);
    plain.Serialize(again, false);
    EXPECT_FALSE(plain.InAxisForm());
    EXPECT_NEAR(plain.GetPointTime(1), 1000, 0.05);
    // Back to Hz in place: the frequencies again.
    used.ToHz();
    EXPECT_NEAR(used.GetPointTime(1), 1000, 0.05);
    EXPECT_EQ(used.Length, kFreeLength);
    std::unique_ptr<TCustomMEnvelope> clone = used.Clone();
    auto* copy = dynamic_cast<TMEQMap*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->SampleRate, c.Rate);
    EXPECT_NEAR(copy->GetPointTime(1), 1000, 0.05);
  }
}

}  // namespace
}  // namespace kw
