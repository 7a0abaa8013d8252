// A mixer track recorded to disk on a real display (the test command's Xvfb at 144 dpi): a real
// right press on insert 5's arm button opens the save dialog, "take" typed there and Return
// arm the track; a song whose audio clip plays a sine into insert 5 is recorded on the null
// device until a pause marker two seconds in stops it. sox reads the file's format and length,
// sndfile-info finds its tempo chunk, and the recording comes back as an audio clip.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/SoundProcs.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "engine/Channel.h"
#include "core/UserQuestions.h"
#include "engine/AudioOutput.h"
#include "engine/ChanList.h"
#include "engine/FXTrack.h"
#include "engine/FileLocator.h"
#include "engine/MixThread.h"
#include "engine/MixerSelection.h"
#include "engine/PlaylistClips.h"
#include "engine/PlaylistTracks.h"
#include "engine/PublicChannel.h"
#include "engine/SongTransport.h"
#include "engine/TrackRecording.h"
#include "gui/base/QuickBtn.h"
#include "gui/controls/NameDialogServices.h"
#include "gui/controls/OpenDialog.h"
#include "gui/controls/QuickMemo.h"
#include "gui/vcl/Screen.h"
#include "song/SongClock.h"
#include "song/PLRecChannel.h"
#include "song/PLTrackInfo.h"
#include "song/SongContainers.h"
#include "song/TimeMarkerChan.h"
#include "support/NullOutputDevice.h"
#include "support/TempDir.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/mixer/FXForm.h"
#include "x11/MainWindowX11Fixture.h"

namespace kw {
namespace {

class X11MixerRecording : public test::TX11MainWindowFixture {
 protected:
  void SetUp() override {
    TX11MainWindowFixture::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("xdotool") || !HasTool("xwd") || !HasTool("sox") || !HasTool("sndfile-info"))
      GTEST_SKIP() << "xdotool, xwd, sox or sndfile-info is not installed";
  }
  void TearDown() override {
    Runner.Stop();
    SetTransportState(0, 1);
    SetRecordArmed(false);
    if (SongPlaylist) SongPlaylist->Clear();
    SongMarkers.clear();
    ChanList().Clear();
    for (TFXTrack& t : FXTracks) t.Armed = 0, t.ArmedFileName.clear();
    ProjectFilePath.clear();
    RecordingLatencyOn = true;
    TX11MainWindowFixture::TearDown();
  }
  std::string Info(const std::string& option, const std::string& file) {
    std::string out = Tool({"sox", "--i", option, file}).Out;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }
  test::TTempDir Dir;
  test::TIdleSteps Runner;
};

TEST_F(X11MixerRecording, AnArmedTrackRecordsTheSongIntoAWAVThatBecomesAClip) {
  ApplyDispMetrics(144, 144, 0, 144, 0);
  ASSERT_TRUE(test::ChooseNullOutputDevice());
  StartMainWindow();
  ASSERT_NE(MainForm, nullptr);
  SetUserQuestions(&ControlQuestions());
  ASSERT_TRUE(AudioOutputOpen());
  MainForm->SetBounds(0, 0, 1600, 900);
  MainForm->Show();
  PumpFor(300);

  // The project's folder is the recordings folder; the recording latency stays out of the
  // length, which then runs from the clip's place to the marker.
  ProjectFilePath = Dir.File("Song1.kwp");
  std::ofstream(ProjectFilePath) << "x";
  RecordingLatencyOn = false;
  const std::string sine = Dir.File("sine.wav");
  ASSERT_EQ(Tool({"sox", "-q", "-n", "-r", std::to_string(MixingRate), "-c", "1", "-b", "16", sine, "synth", "4",
                  "sine", "440"})
                .ExitCode,
            0);
  while (ChanList().Count() > 0) DeleteChannel(ChanList().Count() - 1);
  SongPlaylist->Clear();
  ResetAllPlaylistTracks();
  TPublicChannel* c = AddChannel(-1, 0);
  ASSERT_NE(c, nullptr);
  c->SetKind(ckAudioClip, false);
  ASSERT_EQ(LoadWAVFile(*c->Sample, sine), kWAVOk);
  c->Sample->FileName = sine;
  c->SampleChanged();
  c->RecalcAll();
  c->SetMixerTrack(5);
  const int32_t channels = ChanList().Count();
  {
    TPLEvent e{};
    e.SetId(c->HolderID() + 0x5000);
    e.Pos = 0;
    e.Key = static_cast<int16_t>(199 - 1);
    InitPLEventOffsets(&e);
    e.Length = GetClipLength(&e);
    ASSERT_GE(SongPlaylist->AddEvent(&e), 0);
  }
  // A pause marker two seconds in stops the song there.
  const double bpm = GetTempoBPM();
  const int32_t pauseTick = int32_t(std::lround(2.0 * bpm / 60.0 * TicksPerBeat));
  SongMarkers.clear();
  AddMarker(SongMarkers, pauseTick, "stop", 3);
  SetPlayMode(1, 0);

  ASSERT_EQ(Tool({"xdotool", "key", "--clearmodifiers", "F9"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([] { return FXForm && FXForm->Visible(); })) << "F9 shows the mixer";
  TFXForm& mixer = *FXForm;
  mixer.SelectTrack(5, kSelectScroll);
  PumpFor(300);
  TQuickBtn* arm = mixer.Controls[5].ArmBtn;
  ASSERT_NE(arm, nullptr);
  ASSERT_TRUE(arm->Visible());

  // The right press opens the save dialog; the typed name and Return arm the track.
  std::string caption;
  Runner.Start([] { return Screen->ActiveCustomForm(); }, {
      [&] {
        auto* form = dynamic_cast<TFileDialogForm*>(Screen->ActiveCustomForm());
        if (!form) return false;
        caption = form->Caption();
        const TPoint p = form->FileNameEdit->ClientToScreen({form->FileNameEdit->Width() / 2, 8});
        Tool({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y), "click", "1"});
        Tool({"xdotool", "key", "--clearmodifiers", "ctrl+a"});
        Tool({"xdotool", "type", "--delay", "40", "take"});
        return true;
      },
      [&] {
        Tool({"xdotool", "key", "--clearmodifiers", "Return"});
        return true;
      },
  });
  const TPoint at = arm->ClientToScreen({arm->Width() / 2, arm->Height() / 2});
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(at.X), std::to_string(at.Y), "click", "3"}).ExitCode, 0);
  ASSERT_TRUE(PumpUntil([] { return FXTracks[5].Armed != 0; }, 15000)) << "the dialog armed the track";
  Runner.Stop();
  EXPECT_EQ(caption, "Record Insert 5 to");
  const std::string take = Dir.File("take.wav");
  EXPECT_EQ(FXTracks[5].ArmedFileName, take);
  EXPECT_TRUE(arm->Down());

  // Recording audio in song mode from the start until the marker pauses the song.
  SetRecordFilter(RecordFilter | 4);
  SetRecordArmed(true);
  SetSongPosition(0, 0);
  ASSERT_TRUE(SetTransportState(1, 0));
  ASSERT_TRUE(PumpUntil([] { return PlayState == 0 && RecordingPass == 0; }, 15000)) << "the marker paused the song";
  PumpFor(300);
  SetRecordArmed(false);
  ASSERT_TRUE(std::filesystem::exists(take));

  EXPECT_EQ(Info("-c", take), "2");
  EXPECT_EQ(Info("-b", take), "32");
  EXPECT_NE(Info("-e", take).find("Floating Point"), std::string::npos) << Info("-e", take);
  EXPECT_EQ(Info("-r", take), std::to_string(MixingRate));
  // The sine was recorded, not silence: sox's statistics of its second second.
  const std::string stats = Dir.File("stats.txt");
  ASSERT_EQ(Tool({"sh", "-c", "sox \"$0\" -n trim 1 0.5 stat 2>\"$1\"", take, stats}).ExitCode, 0);
  std::string line;
  double peak = 0;
  for (std::ifstream in(stats); std::getline(in, line);)
    if (line.rfind("Maximum amplitude:", 0) == 0) peak = std::stod(line.substr(18));
  EXPECT_GT(peak, 0.1) << "the sine was recorded";
  const std::string info = Tool({"sndfile-info", take}).Out;
  const size_t acid = info.find("acid");
  ASSERT_NE(acid, std::string::npos) << info;
  std::ostringstream tempo;
  tempo << bpm;
  EXPECT_NE(info.find(tempo.str(), acid), std::string::npos) << "the tempo " << tempo.str() << " in\n" << info;

  // In song mode the recording came back as an audio clip of a channel of its own.
  ASSERT_EQ(ChanList().Count(), channels + 1);
  TPublicChannel* recorded = ChanList().GetChannel(channels);
  ASSERT_NE(recorded, nullptr);
  ASSERT_NE(recorded->Sample, nullptr);
  EXPECT_EQ(recorded->Sample->FileName, take);
  ASSERT_EQ(SongPlaylist->Count, 2);
  bool clip = false;
  int32_t clipIndex = -1;
  for (int32_t i = 0; i < SongPlaylist->Count; ++i)
    if (SongPlaylist->Item(i)->Reference() == uint32_t(recorded->HolderID()) + kClipRefLow) clip = true, clipIndex = i;
  ASSERT_TRUE(clip) << "a clip of the recorded channel";
  // The file starts where its clip was placed (the first block written once the file was
  // made) and ends where the marker paused the song, to a block.
  const double seconds = std::stod(Info("-D", take));
  const double played = (pauseTick - SongPlaylist->Item(clipIndex)->Pos) / double(TicksPerBeat) * 60.0 / bpm;
  EXPECT_NEAR(seconds, played, double(EngineBlockFrames) / MixingRate) << "one block either way";
}

}  // namespace
}  // namespace kw
