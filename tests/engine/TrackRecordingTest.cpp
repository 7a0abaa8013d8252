#include "engine/TrackRecording.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "core/ParallelFileStream.h"
#include "audio/SoundProcs.h"
#include "engine/FXTrack.h"
#include "support/ForeignTools.h"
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

void* FailingBlockAllocator(void*, size_t) { return nullptr; }

// The recording's blocks hold a second of its format: writes within it need no memory, and a
// write the writer cannot keep is reported when the recording closes.
TEST(TrackRecording, BytesTheWriterCouldNotKeepFailTheRecordingsClose) {
  test::TTempDir dir;
  const int32_t t = 7;
  FXTracks[t].RecFileName = dir.File("lost.wav");
  ASSERT_TRUE(CreateTrackRecordingFile(t, 2));
  SetStreamBlockAllocator(&FailingBlockAllocator);
  auto& stream = static_cast<TParallelFileStream&>(*FXTracks[t].RecStream);
  EXPECT_EQ(stream.BufferCapacity(), size_t(MixingRate) * 8);
  std::vector<float> frames(2 * size_t(MixingRate), 0.25f);
  EXPECT_EQ(stream.Write(frames.data(), 4096), 4096);  // within the reserved block
  EXPECT_FALSE(stream.Failed());
  EXPECT_EQ(stream.Write(frames.data(), int64_t(frames.size() * 4)), 0);  // more than a second at once
  SetStreamBlockAllocator(nullptr);
  EXPECT_FALSE(CloseTrackRecordingData(t, false));
  EXPECT_EQ(TrackRecordingError(t), "Stream write error (" + dir.File("lost.wav") + ")");
  EXPECT_FALSE(std::filesystem::exists(dir.File("lost.wav")));
  FXTracks[t].RecFileName.clear();
}

// A live recording's file: the header, the frames, the data size at its close, the tempo
// chunk and the RIFF size at its finish; sox reads it. Without data, or discarded, no file stays.
TEST(TrackRecording, RecordingFilesAreWholeWAVFilesAndEmptyOnesAreRemoved) {
  test::TTempDir dir;
  const int32_t t = 6;
  FXTracks[t].RecFileName = dir.File("take.wav");
  ASSERT_TRUE(CreateTrackRecordingFile(t, 2));
  EXPECT_EQ(FXTracks[t].RecFrameBytes, 8);
  std::vector<float> frames(2 * 1001, 0.25f);
  FXTracks[t].RecStream->Write(frames.data(), static_cast<int64_t>(frames.size() * 4));
  ASSERT_TRUE(CloseTrackRecordingData(t, false));
  EXPECT_EQ(FXTracks[t].RecStream, nullptr);  // the engine writes no more
  ASSERT_TRUE(FinishTrackRecording(t, false, true));
  std::ifstream in(dir.File("take.wav"), std::ios::binary);
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(d.size(), 44u + 8008u + 32u);
  uint32_t u;
  std::memcpy(&u, &d[4], 4);
  EXPECT_EQ(u, d.size() - 8);
  std::memcpy(&u, &d[16], 4);
  EXPECT_EQ(u, 16u);  // the format record of a float file: 16 bytes, tag 3
  EXPECT_EQ(d[20], 3);
  std::memcpy(&u, &d[40], 4);
  EXPECT_EQ(u, 8008u);
  EXPECT_EQ(std::memcmp(&d[44 + 8008], "acid", 4), 0);
  std::memcpy(&u, &d[44 + 8008 + 8], 4);
  EXPECT_EQ(u, 5u);
  int code = -1;
  EXPECT_EQ(test::ToolOutput({"soxi", "-s", dir.File("take.wav")}, &code, false), "1001\n");

  FXTracks[t].RecFileName = dir.File("empty.wav");
  ASSERT_TRUE(CreateTrackRecordingFile(t, 0));
  EXPECT_FALSE(CloseTrackRecordingData(t, false));
  EXPECT_FALSE(std::filesystem::exists(dir.File("empty.wav")));
  FXTracks[t].RecFileName = dir.File("dropped.wav");
  ASSERT_TRUE(CreateTrackRecordingFile(t, 1));
  FXTracks[t].RecStream->Write(frames.data(), 60);
  EXPECT_FALSE(CloseTrackRecordingData(t, true));
  EXPECT_FALSE(std::filesystem::exists(dir.File("dropped.wav")));
  EXPECT_TRUE(TrackRecordingError(t).empty());
  FXTracks[t].RecFileName.clear();
}

}  // namespace
}  // namespace kw
