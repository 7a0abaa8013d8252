#include "engine/TrackRecording.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "core/HostGlobals.h"
#include "core/UserFolders.h"
#include "core/ParallelFileStream.h"
#include "audio/SoundProcs.h"
#include "engine/ChanList.h"
#include "engine/DelayCompensation.h"
#include "engine/FileLocator.h"
#include "engine/FXTrack.h"
#include "engine/PublicChannel.h"
#include "song/FilterGroups.h"
#include "song/ModelHooks.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "MixerFixture.h"
#include "engine/TransportHooks.h"
#include "support/ForeignTools.h"
#include "platform/MessageBox.h"
#include "support/ScriptedMsgBox.h"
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

// The recording's blocks hold a second of its format. A writer that may allocate (the offline
// renderer) grows a full block, and bytes it cannot keep fail the recording: its file goes.
// The engine's real-time write never allocates: what the block cannot take is silence of the
// same length, and the close keeps the take and says how much was lost.
TEST(TrackRecording, BytesTheWriterCouldNotKeepAreReportedAtTheRecordingsClose) {
  test::TTempDir dir;
  const int32_t t = 7;
  const std::vector<float> frames(2 * 2 * size_t(MixingRate), 0.25f);  // two seconds
  const int64_t bytes = static_cast<int64_t>(frames.size() * 4);
  struct TCase {
    bool Realtime;
    const char* File;
    const char* Error;  // before the file name
  };
  for (const TCase& c : {TCase{false, "lost.wav", "Stream write error ("},
                         TCase{true, "gap.wav", "Stream write error: the disk did not keep up and 2000 ms of the recording "
                                                "were replaced by silence ("}}) {
    SCOPED_TRACE(c.File);
    FXTracks[t].RecFileName = dir.File(c.File);
    ASSERT_TRUE(CreateTrackRecordingFile(t, 2));
    auto& stream = static_cast<TParallelFileStream&>(*FXTracks[t].RecStream);
    EXPECT_EQ(stream.BufferCapacity(), size_t(MixingRate) * 8);
    SetStreamBlockAllocator(&FailingBlockAllocator);
    auto write = [&](const void* data, int64_t count) {
      return c.Realtime ? stream.WriteRealtime(data, count) : stream.Write(data, count);
    };
    EXPECT_EQ(write(frames.data(), 4096), 4096);  // within the reserved block
    EXPECT_FALSE(stream.Failed());
    // Two seconds at once never fit a block of one.
    EXPECT_EQ(write(frames.data(), bytes), c.Realtime ? bytes : 0);
    EXPECT_EQ(stream.Failed(), !c.Realtime);
    EXPECT_EQ(stream.DroppedBytes(), c.Realtime ? bytes : 0);
    SetStreamBlockAllocator(nullptr);
    EXPECT_EQ(CloseTrackRecordingData(t, false), c.Realtime);
    EXPECT_EQ(TrackRecordingError(t), c.Error + dir.File(c.File) + ")");
    EXPECT_EQ(std::filesystem::exists(dir.File(c.File)), c.Realtime);
    if (c.Realtime) {
      ASSERT_TRUE(FinishTrackRecording(t, false, false));
      int code = -1;  // the take keeps its length: the lost seconds are there as silence
      EXPECT_EQ(test::ToolOutput({"soxi", "-s", dir.File(c.File)}, &code, false),
                std::to_string(512 + 2 * MixingRate) + "\n");
    }
  }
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

TEST(TrackRecording, AFinishedSongModeRecordingBecomesAChannelRoutedLikeItsTrack) {
  test::TTempDir dir;
  ChanList().Clear();
  const int32_t t = 6, savedMode = SongMode;
  const bool savedAuto = AutoCreateAudioClip;
  AutoCreateAudioClip = true;
  for (TFXSend& s : FXTracks[t].Sends) s.On = 0;
  FXTracks[t].Sends[9].On = 1;
  std::vector<float> frames(2 * 1001, 0.25f);
  auto record = [&](const std::string& name, int32_t mode) {
    SongMode = mode;
    FXTracks[t].RecFileName = dir.File(name);
    ASSERT_TRUE(CreateTrackRecordingFile(t, 2));
    FXTracks[t].RecStartPos = 96;  // where the engine wrote its first block
    FXTracks[t].RecStream->Write(frames.data(), static_cast<int64_t>(frames.size() * 4));
    ASSERT_TRUE(CloseTrackRecordingData(t, false));
    ASSERT_TRUE(FinishTrackRecording(t, false, true));
  };
  record("pattern.wav", 0);
  EXPECT_EQ(ChanList().Count(), 0) << "pattern mode makes no clip";
  record("song.wav", 1);
  ASSERT_EQ(ChanList().Count(), 1);
  TPublicChannel* c = ChanList().GetChannel(0);
  EXPECT_EQ(c->MixerTrack, 9);
  ASSERT_NE(c->Sample, nullptr);
  EXPECT_EQ(c->Sample->Length, 1001);
  EXPECT_EQ(GetChannelFilterGroupName(c->FilterGroup), "Audio");
  // A track that routes nowhere gives the master; the program's template makes the channel
  // an audio clip.
  FXTracks[t].Sends[9].On = 0;
  const std::string savedProgram = ProgramFolders.Program;
  ProgramFolders.Program = std::string(KW_PROGRAM_DIR) + "/";
  ASSERT_TRUE(std::filesystem::exists(ProgramFolders.Program + "Data/System/RecAudioTrack.tst"));
  record("master.wav", 1);
  ProgramFolders.Program = savedProgram;
  ASSERT_EQ(ChanList().Count(), 2);
  EXPECT_EQ(ChanList().GetChannel(1)->MixerTrack, 0);
  EXPECT_EQ(ChanList().GetChannel(1)->Kind, ckAudioClip);
  ASSERT_NE(ChanList().GetChannel(1)->Sample, nullptr);
  EXPECT_EQ(ChanList().GetChannel(1)->Sample->Length, 1001);
  SongMode = savedMode;
  AutoCreateAudioClip = savedAuto;
  FXTracks[t].RecFileName.clear();
  FXTracks[t].RecStartPos = -1;
  FXTracks[t].Sends[0].On = 1;
  ChanList().Clear();
}

// The error boxes the recordings show, caption and body.
std::vector<std::string> gBoxes;
int32_t RecordBox(const std::string& caption, const std::string& body, uint32_t) {
  gBoxes.push_back(caption + "|" + body);
  return IDOK;
}

class TrackRecordingStart : public test::MixerFixture {
 protected:
  void SetUp() override {
    MixerFixture::SetUp();
    gBoxes.clear();
    fPresenter = SetMessageBoxPresenter(RecordBox);
  }
  void TearDown() override {
    SetMessageBoxPresenter(fPresenter);
    for (int32_t i = 0; i < kMixerTrackCount; ++i) {
      CloseTrackRecordingData(i, true);
      TFXTrack& t = FXTracks[i];
      t.Armed = 0;
      t.ArmedFileName.clear();
      t.RecFileName.clear();
    }
    TrackRecordingState = 0;
    RecordingLatency = 0;
    RecordingLatencyOn = true;
    MixerFixture::TearDown();
  }
  test::TScriptedMsgBox Boxes;
  TMessageBoxPresenter fPresenter = nullptr;
};

// Starting a recording: every armed track's file is made before any box shows; a file that
// cannot be made gives one box and the other tracks record; the frames dropped first are the
// latency upstream of the track plus the recording latency (none without an open device; the
// multi-channel driver's tests open one).
TEST_F(TrackRecordingStart, UpstreamLatencyIsSkippedAndAnUncreatableFileGivesOneBox) {
  test::TTempDir dir;
  ClearRouteFlags();
  LoadFake(1, 0, 441);  // 10 ms at 44100 Hz on the track that feeds track 2
  Route(1, 2);
  Route(2, 0);
  Route(3, 0);
  Route(4, 0);
  RebuildInputRoutingMap();
  const struct {
    int32_t Track;
    std::string File;
    bool Records;
    int32_t Skip;
  } cases[] = {{2, dir.File("vox.wav"), true, 441},
               {3, dir.File("missing/folder/bad.wav"), false, 0},
               {4, dir.File("dry.wav"), true, 0}};
  for (const auto& c : cases) {
    FXTracks[c.Track].Armed = 1;
    FXTracks[c.Track].ArmedFileName = c.File;
  }
  RecordingLatency = 64;  // an earlier device's: the start asks the device there is
  TrackRecordingState = 2;
  StartTrackRecordings();
  EXPECT_EQ(RecordingLatency, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Track);
    EXPECT_EQ(FXTracks[c.Track].RecStream != nullptr, c.Records);
    EXPECT_EQ(std::filesystem::exists(c.File), c.Records);
    if (c.Records) EXPECT_EQ(FXTracks[c.Track].RecSkip, c.Skip);
  }
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0].rfind("Error|Couldn't create the bad.wav file.", 0), 0u) << gBoxes[0];
  // Without the recording latency switch only the upstream latency is skipped.
  CloseTrackRecordingData(2, true);
  RecordingLatencyOn = false;
  StartTrackRecordings();
  EXPECT_EQ(FXTracks[2].RecSkip, 441);
}

// A controller's arm button arms the track to its default file without asking, and disarms it.
TEST_F(TrackRecordingStart, AControllersArmButtonTogglesTheTrackWithoutADialog) {
  test::TTempDir dir;
  const std::string savedPath = ProjectFilePath;
  // Without a saved project the files go to the user's recordings folder.
  ProjectFilePath.clear();
  EXPECT_EQ(DefaultArmedFileName(5).rfind(UserDataFolder() + "Data/Patches/Recorded/", 0), 0u) << DefaultArmedFileName(5);
  ProjectFilePath = dir.File("Song1.kwp");
  std::ofstream(ProjectFilePath) << "x";
  const std::string savedTitle = ProjectSettings.Title;
  ProjectSettings.Title.clear();
  FXTracks[5].Name = "Vox";
  TTransportHooks hooks;
  hooks.ToggleTrackArm(5);
  EXPECT_EQ(FXTracks[5].Armed, 1);
  EXPECT_EQ(FXTracks[5].ArmedFileName, dir.File("Song1_Vox.wav"));
  EXPECT_TRUE(Boxes.Shown.empty() && gBoxes.empty());
  hooks.ToggleTrackArm(5);
  EXPECT_EQ(FXTracks[5].Armed, 0);
  hooks.ToggleTrackArm(kMixerTrackCount);  // no such track: nothing
  ProjectFilePath = savedPath;
  ProjectSettings.Title = savedTitle;
}

}  // namespace
}  // namespace kw
