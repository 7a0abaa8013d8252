#include <gtest/gtest.h>

#include "audio/WAVSample.h"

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
