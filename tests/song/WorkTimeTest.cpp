// The work time: a value the user changes keeps the clock running; a gap of ten minutes or
// more between two changes is left out of the work time, a shorter one counts.
#include <gtest/gtest.h>

#include "platform/WinClock.h"
#include "song/EventIDs.h"
#include "song/ProjectSettings.h"
#include "song/SongFixture.h"

namespace kw {
namespace {

class WorkTime : public SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    UseFakeClock(true);
  }
  void TearDown() override {
    UseFakeClock(false);
    SongFixture::TearDown();
  }
};

TEST_F(WorkTime, GapsOfTenMinutesOrMoreAreNotWorkTime) {
  struct Case {
    int64_t GapMs;
    bool Counted;
  };
  for (const Case& c : {Case{599999, true}, Case{600000, false}, Case{3600000, false}, Case{1000, true}}) {
    ResetProjectSettings();
    ProcessEventValue(kTempoID, 130000, REC_Apply | REC_MarkModified);
    const double origin = ProjectSettings.WorkOrigin;
    AdvanceFakeClockMs(c.GapMs);
    ProcessEventValue(kTempoID, 131000, REC_Apply | REC_MarkModified);
    if (c.Counted) EXPECT_EQ(ProjectSettings.WorkOrigin, origin) << c.GapMs;
    else EXPECT_NEAR(ProjectSettings.WorkOrigin - origin, c.GapMs / 8.64e7, 1e-9) << c.GapMs;
  }
}

}  // namespace
}  // namespace kw
