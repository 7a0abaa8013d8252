#include "engine/TrackRecording.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/ParallelFileStream.h"
#include "engine/FXTrack.h"
#include "support/TempDir.h"

namespace kw {
namespace {

TEST(TrackRecording, ClosingARecordingThroughTheBackgroundWriterReportsWhetherItsDataWasKept) {
  test::TTempDir dir;
  const uint8_t data[256] = {1, 2, 3};
  FXTracks[3].RecStream = std::make_unique<TParallelFileStream>(dir.File("rec.wav"), fmCreate);
  FXTracks[3].RecStream->Write(data, sizeof data);
  EXPECT_TRUE(CloseTrackRecordingData(3, false));
  EXPECT_EQ(FXTracks[3].RecStream, nullptr);
  EXPECT_FALSE(CloseTrackRecordingData(3, false));  // nothing open any more

  try {
    FXTracks[4].RecStream = std::make_unique<TParallelFileStream>("/dev/full", fmOpenWrite);
  } catch (const EStreamError&) {
    GTEST_SKIP() << "no /dev/full";
  }
  EXPECT_EQ(FXTracks[4].RecStream->Write(data, sizeof data), int64_t(sizeof data));
  EXPECT_FALSE(CloseTrackRecordingData(4, false));  // the disk refused the bytes
  EXPECT_EQ(FXTracks[4].RecStream, nullptr);
}

}  // namespace
}  // namespace kw
