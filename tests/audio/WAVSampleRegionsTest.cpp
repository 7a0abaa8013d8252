#include <gtest/gtest.h>

#include "audio/WAVSample.h"

#include <random>

namespace kw {
namespace {

class Regions : public ::testing::Test {
 protected:
  TWAVSample S{1, kSampleInt16, 1000, true};
};

TEST_F(Regions, MarkerEndsAtTheNextGreaterStart) {
  S.AddRegion("", 100, kRegionNoEnd);
  S.AddRegion("", 300, kRegionNoEnd);
  EXPECT_EQ(S.GetRegionEnd(0), 299);
  EXPECT_EQ(S.GetRegionEnd(1), 999);
  S.AddRegion("", 100, kRegionNoEnd);  // a second marker at the same start is skipped over
  EXPECT_EQ(S.GetRegionEnd(0), 299);
  S.CheckRegions(true, false, kCheckAllRegions);
  EXPECT_EQ(S.Regions[2].RegionEnd, 999);  // filled marker ends at or past the length
}

TEST_F(Regions, SliceNotes) {
  struct Case {
    int regions, baseNote;
  } cases[] = {{0, 60}, {65, 60}, {66, 48}, {70, 48}, {77, 48}, {78, 36}, {200, 0}};
  for (const Case& c : cases) {
    S.Regions.assign(c.regions, TWAVRegion{});
    EXPECT_EQ(S.GetSliceBaseNote(), c.baseNote) << c.regions;
  }
  S.Regions.assign(70, TWAVRegion{});
  EXPECT_EQ(S.GetRegionNote(69), 117);
  S.Regions[3].TriggerNote = 5;
  EXPECT_EQ(S.GetRegionNote(3), 5);
  EXPECT_EQ(S.GetRegionNote(70), -1);
}

TEST_F(Regions, ScalingMovesStartsAndWholeFrames) {
  S.SetLength(1000, true);
  S.AddRegion("a", 10, 19);
  S.SetLoop(0, 99);
  S.SetLength(2000, true);  // frames resampled to twice the length
  S.ScalePositions(2.0);
  EXPECT_EQ(S.Regions[0].RegionStart, 20);
  EXPECT_EQ(S.Regions[0].RegionEnd, 39);
  EXPECT_EQ(S.Loop.RegionStart, 0);
  EXPECT_EQ(S.Loop.RegionEnd, 199);
  EXPECT_FLOAT_EQ(S.PositionScale, 2.0f);
}

TEST_F(Regions, AddRegionClampsAndTheCheckRemovesEmptyOnes) {
  int index = S.AddRegion("x", 100, 50);
  EXPECT_EQ(S.Regions[index].RegionStart, 50);
  EXPECT_EQ(S.Regions[index].RegionEnd, 50);
  EXPECT_EQ(S.Regions[index].RegionType, kRegionBeat);
  S.CheckRegions(false, false, kCheckAllRegions);
  EXPECT_TRUE(S.Regions.empty());

  index = S.AddRegion("late", 800, 5000);
  EXPECT_EQ(S.Regions[index].RegionEnd, 999);
}

TEST_F(Regions, AddRegionReturnsTheSortedIndex) {
  S.AddRegion("c", 300, kRegionNoEnd);
  S.AddRegion("a", 100, kRegionNoEnd);
  int index = S.AddRegion("b", 200, kRegionNoEnd);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(S.Regions[index].RegionName, "b");
}

TEST_F(Regions, Names) {
  S.AddRegion("", 10, 20);
  S.AddRegion("", 30, kRegionNoEnd);
  S.AddRegion("", 40, kRegionNoEnd);
  S.AddRegion("Named", 50, kRegionNoEnd);
  EXPECT_EQ(S.GetRegionName(0), "Region #1");
  EXPECT_EQ(S.GetRegionName(2), "Marker #3");
  EXPECT_EQ(S.GetRegionName(3), "Named");
  EXPECT_EQ(S.GetRegionName(-1), "");  // no loop
  S.SetLoop(0, 10);
  EXPECT_EQ(S.GetRegionName(-1), "Loop");
  EXPECT_EQ(S.GetRegionName(9), "");
}

TEST_F(Regions, DuplicatesKeepOne) {
  S.AddRegion("same", 10, 20);
  S.AddRegion("same", 10, 20);
  S.AddRegion("other", 10, 20);
  EXPECT_TRUE(S.IsDuplicateRegion(1));
  S.CheckRegions(false, true, kCheckAllRegions);
  ASSERT_EQ(S.Regions.size(), 2u);
}

// The region check as a walk with a scan for later equal regions and a bubble sort: what
// the fast check must give, field for field and in the same order.
void ReferenceCheck(TWAVSample& s, bool fillMarkerEnds) {
  auto same = [](const TWAVRegion& a, const TWAVRegion& b) {
    return a.RegionStart == b.RegionStart && a.RegionEnd == b.RegionEnd && a.TriggerNote == b.TriggerNote &&
           a.RegionType == b.RegionType && a.RegionName == b.RegionName && a.RegionInfo == b.RegionInfo;
  };
  auto& r = s.Regions;
  size_t i = 0;
  while (i < r.size()) {
    for (size_t j = i + 1; j < r.size(); ++j)
      if (same(r[i], r[j])) {
        r[i].RegionStart = -1;
        break;
      }
    if (r[i].RegionStart >= 0 && r[i].RegionStart < r[i].RegionEnd && r[i].RegionStart < s.Length) {
      ++i;
    } else {
      r[i] = r.back();
      r.pop_back();
    }
  }
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (size_t k = 1; k < r.size(); ++k)
      if (r[k].RegionStart < r[k - 1].RegionStart) {
        std::swap(r[k], r[k - 1]);
        swapped = true;
      }
  }
  for (size_t k = 0; k < r.size(); ++k) {
    if (r[k].RegionEnd < s.Length) continue;
    if (r[k].RegionEnd != kRegionNoEnd) r[k].RegionEnd = s.Length - 1;
    else if (fillMarkerEnds) r[k].RegionEnd = s.GetRegionEnd(int(k));
  }
}

TEST_F(Regions, TheCheckGivesWhatTheWalkAndBubbleSortGive) {
  std::mt19937 gen(11);
  for (int round = 0; round < 300; ++round) {
    TWAVSample a{1, kSampleInt16, 1000, true};
    const int n = int(gen() % 40);
    for (int i = 0; i < n; ++i) {
      TWAVRegion r;
      r.RegionStart = int32_t(gen() % 12) * 90 - 50;  // a few equal starts, some outside
      r.RegionEnd = gen() % 3 == 0 ? kRegionNoEnd : r.RegionStart + int32_t(gen() % 300) - 20;
      r.RegionName = gen() % 2 ? "a" : "b";
      r.TriggerNote = int32_t(gen() % 2);
      r.CueId = i;  // not compared: tells which of equal regions stayed
      a.Regions.push_back(r);
    }
    TWAVSample b{1, kSampleInt16, 1000, true};
    b.Regions = a.Regions;
    const bool fill = round % 2 == 0;
    a.CheckRegions(fill, true, kCheckAllRegions);
    ReferenceCheck(b, fill);
    ASSERT_EQ(a.Regions.size(), b.Regions.size()) << round;
    for (size_t k = 0; k < a.Regions.size(); ++k) {
      ASSERT_EQ(a.Regions[k].CueId, b.Regions[k].CueId) << round << " " << k;
      ASSERT_EQ(a.Regions[k].RegionEnd, b.Regions[k].RegionEnd) << round << " " << k;
    }
  }
}

TEST_F(Regions, ClearInRangeByType) {
  S.AddRegion("", 100, kRegionNoEnd);
  S.SetDownbeat(150);
  S.AddRegion("", 400, 600);
  S.SetLoop(500, 700);
  S.Loop.RegionType = kRegionLoop;
  S.ClearRegionsInRange(0, 200, 1u << kRegionBeat);
  ASSERT_EQ(S.Regions.size(), 2u);  // the downbeat is of another type
  EXPECT_EQ(S.Regions[0].RegionType, kRegionDownbeat);
  S.ClearRegionsInRange(550, 650, kAllButLoop);
  ASSERT_EQ(S.Regions.size(), 1u);  // 400..600 ends inside
  EXPECT_EQ(S.Loop.RegionStart, 500);
  S.ClearRegions(kAllRegionTypes);
  EXPECT_TRUE(S.Regions.empty());
  EXPECT_LT(S.Loop.RegionStart, 0);
}

TEST_F(Regions, Searches) {
  S.AddRegion("", 100, kRegionNoEnd);
  S.AddRegion("r", 200, 299);
  S.SetDownbeat(400);
  std::string name;
  EXPECT_EQ(S.FindRegion(200, 299, kAllRegionTypes, &name), 1);
  EXPECT_EQ(name, "r");
  EXPECT_EQ(S.FindRegion(100, 199, kAllRegionTypes, &name), 0);
  EXPECT_EQ(S.FindRegion(100, 150, kAllRegionTypes, &name), kRegionNoEnd);
  EXPECT_TRUE(name.empty());
  EXPECT_EQ(S.FindRegionAt(250, kAllRegionTypes), 1);
  EXPECT_EQ(S.FindRegionAt(50, 1u << kRegionBeat), kRegionNoEnd);
  int32_t start = 0;
  ASSERT_TRUE(S.GetFirstDownbeat(start));
  EXPECT_EQ(start, 400);
  S.SetDownbeat(50);
  EXPECT_EQ(S.FindFirstDownbeat(), 0);
}

TEST_F(Regions, DeleteRegion) {
  S.AddRegion("a", 10, kRegionNoEnd);
  S.AddRegion("b", 20, kRegionNoEnd);
  S.AddRegion("c", 30, kRegionNoEnd);
  S.DeleteRegion(0);
  ASSERT_EQ(S.Regions.size(), 2u);
  EXPECT_EQ(S.Regions[0].RegionName, "b");
  EXPECT_EQ(S.Regions[1].RegionName, "c");
  S.DeleteRegion(5);
  EXPECT_EQ(S.Regions.size(), 2u);
  S.SetLoop(1, 2);
  S.Loop.RegionName = "L";
  S.DeleteRegion(-1);
  EXPECT_EQ(S.Loop.RegionStart, -1);
  EXPECT_TRUE(S.Loop.RegionName.empty());
}

}  // namespace
}  // namespace kw
