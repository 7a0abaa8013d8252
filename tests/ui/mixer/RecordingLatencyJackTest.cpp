// Disk recording through the multi-channel driver on a JACK server like the fixture's (48 kHz,
// 256 frames) that waits for every client at each cycle: the program started standalone with
// its JACK device opens it, and a cable client loops the program's outputs back into its
// inputs with the latencies it reports on its ports (capture and playback) as the real delay.
// A click on every beat (an audio clip) plays to the master while insert 1 records the inputs:
// with "&Latency compensation" each click lands on its beat in the take, as sox reads it;
// without it every click comes the round trip late.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <chrono>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/EngineLocks.h"
#include "core/QuickRegIniFile.h"
#include "engine/AudioOutput.h"
#include "engine/ChanList.h"
#include "engine/FXTrack.h"
#include "engine/MixerRouting.h"
#include "engine/OutputSettings.h"
#include "engine/PlaylistClips.h"
#include "engine/PlaylistTracks.h"
#include "engine/PublicChannel.h"
#include "engine/SongTransport.h"
#include "engine/TrackRecording.h"
#include "gui/vcl/Application.h"
#include "platform/WinHeadless.h"
#include "song/PLRecChannel.h"
#include "song/PLTrackInfo.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/TimeMarkerChan.h"
#include "support/ForeignTools.h"
#include "support/JackTestServer.h"
#include "support/TempDir.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw::test {
namespace {

// The outside world between the program's outputs and its inputs: what its two inputs take
// comes out of its two outputs delayed so that, counted from the program's output to its
// input, the round trip is what its ports report: capture latency C on its outputs, playback
// latency P on its inputs. The server's feedback connection itself delays by one period.
class TLoopCable {
 public:
  TLoopCable(int32_t capture, int32_t playback) : Capture(capture), Playback(playback) {
    jack_status_t status;
    Client = jack_client_open("cable", JackNoStartServer, &status);
    if (!Client) return;
    for (int i = 0; i < 2; ++i) {
      In[i] = jack_port_register(Client, i ? "in_2" : "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
      Out[i] = jack_port_register(Client, i ? "out_2" : "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    }
    Delay = Capture + Playback - int32_t(jack_get_buffer_size(Client));
    jack_set_latency_callback(Client, &Latency, this);
    jack_set_process_callback(Client, &Process, this);
    jack_activate(Client);
  }
  ~TLoopCable() {
    if (Client) jack_client_close(Client);
  }
  TLoopCable(const TLoopCable&) = delete;
  TLoopCable& operator=(const TLoopCable&) = delete;

  // The program's ports taken off the server's system ports and put on the cable.
  bool Connect() {
    if (!Client || Delay < 0) return false;
    bool done = false;
    WaitFor([&] {
      const char** outs = jack_get_ports(Client, "^Veldane(-[0-9]+)?:out_", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
      const char** ins = jack_get_ports(Client, "^Veldane(-[0-9]+)?:in_", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
      int n = 0;
      while (outs && ins && n < 2 && outs[n] && ins[n]) ++n;
      if (n == 2) {
        done = true;
        for (int i = 0; i < 2; ++i) {
          for (const char* s : {"system:playback_1", "system:playback_2"}) jack_disconnect(Client, outs[i], s);
          for (const char* s : {"system:capture_1", "system:capture_2"}) jack_disconnect(Client, s, ins[i]);
          done = done && jack_connect(Client, outs[i], jack_port_name(In[i])) == 0 &&
                 jack_connect(Client, jack_port_name(Out[i]), ins[i]) == 0;
        }
      }
      if (outs) jack_free(outs);
      if (ins) jack_free(ins);
      return n == 2;
    });
    return done;
  }
  const int32_t Capture, Playback;

 private:
  static void Latency(jack_latency_callback_mode_t mode, void* self) {
    auto* c = static_cast<TLoopCable*>(self);
    for (int i = 0; i < 2; ++i) {
      if (mode == JackCaptureLatency) {
        jack_latency_range_t r{jack_nframes_t(c->Capture), jack_nframes_t(c->Capture)};
        jack_port_set_latency_range(c->Out[i], JackCaptureLatency, &r);
      } else {
        jack_latency_range_t r{jack_nframes_t(c->Playback), jack_nframes_t(c->Playback)};
        jack_port_set_latency_range(c->In[i], JackPlaybackLatency, &r);
      }
    }
  }
  static int Process(jack_nframes_t n, void* self) {
    auto* c = static_cast<TLoopCable*>(self);
    for (int k = 0; k < 2; ++k) {
      const auto* in = static_cast<const float*>(jack_port_get_buffer(c->In[k], n));
      auto* out = static_cast<float*>(jack_port_get_buffer(c->Out[k], n));
      for (jack_nframes_t i = 0; i < n; ++i) {
        const size_t w = c->Written + i;
        c->Ring[k][w & kMask] = in[i];
        out[i] = c->Ring[k][(w - size_t(c->Delay)) & kMask];
      }
    }
    c->Written += n;
    return 0;
  }
  static constexpr size_t kMask = (1 << 16) - 1;
  jack_client_t* Client = nullptr;
  jack_port_t* In[2] = {};
  jack_port_t* Out[2] = {};
  int32_t Delay = -1;
  size_t Written = 0;
  std::vector<float> Ring[2] = {std::vector<float>(kMask + 1), std::vector<float>(kMask + 1)};
};

class RecordingLatencyJack : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!UseJackTestServer()) GTEST_SKIP() << "jackd is not installed";
    if (FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  }
  void TearDown() override {
    if (IsSkipped()) return;
    if (MainForm) {
      SetTransportState(0, 1);
      SetRecordArmed(false);
    }
    for (TFXTrack& t : FXTracks) t.Armed = 0, t.ArmedFileName.clear();
    RecordingLatencyOn = true;
    AutoCreateAudioClip = true;
    EndMainWindow();
    OutputSettings = TOutputSettings();
    Hosted = false;
    UseJackTestServer();
  }
  // The take's first channel as sox reads it, and the frames where a click begins: louder than
  // half the take's peak after a stretch of silence.
  static std::vector<int64_t> Clicks(const std::string& take, const std::string& raw) {
    std::vector<int64_t> clicks;
    if (!RunTool("sox", {take, "-t", "raw", "-e", "floating-point", "-b", "32", "-c", "1", raw, "remix", "1"}))
      return clicks;
    std::ifstream in(raw, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<float> s(bytes.size() / 4);
    std::memcpy(s.data(), bytes.data(), s.size() * 4);
    float peak = 0;
    for (const float v : s) peak = std::max(peak, std::fabs(v));
    if (peak < 0.01f) return clicks;
    int64_t quiet = 4000;  // the take's start counts as after silence
    for (size_t i = 0; i < s.size(); ++i) {
      if (std::fabs(s[i]) > peak / 2) {
        if (quiet >= 4000) clicks.push_back(int64_t(i));
        quiet = 0;
      } else {
        ++quiet;
      }
    }
    return clicks;
  }
  TScopedHome Home;
  TScopedSettingsFile Settings;
  TTempDir Dir;
};

TEST_F(RecordingLatencyJack, AClickLoopedBackLandsOnItsBeatInTheTake) {
  // A server like the fixture's that waits for its clients at every cycle: on a loaded machine
  // a late client would otherwise skip cycles the cable does not, and the loop would not be
  // the latency the ports report.
  TOwnJackServer server("kwreclat", 2, 2, Dir.File("server.log"), 256, true);
  ASSERT_TRUE(server.Running()) << "jackd --sync did not start";
  server.Use();
  // The program's JACK device as its settings name it, opened by the standalone start.
  BuildOutputDeviceList();
  int32_t jack = -1;
  for (size_t i = 0; i < OutputList.size(); ++i)
    if (OutputList[i].Kind == okMultiChannel) jack = int32_t(i);
  ASSERT_GE(jack, 0) << "the JACK driver is listed";
  CreateSettingsStore();
  SettingsStore->WriteString("Devices\\Audio output", "Device name", OutputDeviceName(jack));
  SettingsStore->WriteInteger("Devices\\Audio output", "Sample rate", 48000);
  SetGUIThread();
  headless::Install();
  headless::SetSingleMonitor(1600, 900, 96, 60, 40);
  StartMainWindowAs(false);
  ASSERT_NE(MainForm, nullptr);
  ASSERT_EQ(OutputKind(), okMultiChannel);
  ASSERT_EQ(MixingRate, 48000);

  // 120 beats a minute: a beat is 24000 frames. A click on beats 2 to 4: an audio clip of
  // sox's click train (a beat of silence, then a click every 24000 frames) from the song's
  // start into the master; the take starts within the first beat, as the transport's start
  // meets the device's cycle.
  ASSERT_TRUE(SetPPQ(96));
  SetTempo(120.0, false);
  const std::string clicks = Dir.File("clicks.wav");
  ASSERT_TRUE(RunTool("sox", {"-q", "-n", "-r", "48000", "-c", "1", "-b", "16", clicks, "synth", "0.005", "square",
                              "1000", "vol", "0.5", "pad", "0", "0.495", "repeat", "2", "pad", "0.5", "0"}));
  TPublicChannel* c = AddChannel(-1, 0);
  ASSERT_NE(c, nullptr);
  c->SetKind(ckAudioClip, false);
  ASSERT_TRUE(c->LoadFile(clicks, 0));
  SongPlaylist->Clear();
  TPLEvent e{};
  e.SetId(c->HolderID() + 0x5000);
  e.Key = 198;
  InitPLEventOffsets(&e);
  e.Length = GetClipLength(&e);
  SongPlaylist->AddEvent(&e);
  SongMarkers.clear();
  // The song pauses a beat after the bar, when the last click has come back.
  AddMarker(SongMarkers, TicksPerBar + TicksPerBeat, "stop", 3);
  SetPlayMode(1, 0);
  AutoCreateAudioClip = false;

  // Insert 1 takes the device's first input pair and goes nowhere (no feedback through the
  // master); the device opens again with its inputs, mixing in the driver's buffer switch (a
  // render thread late on a loaded machine would shift what it plays by a buffer).
  OutputSettings.ASIOMixInBufferSwitch = true;
  FXTracks[1].InputSource = 0;
  FXTracks[1].Sends[0].On = 0;
  ApplyTrackIORouting();
  ASSERT_EQ(OutputKind(), okMultiChannel);
  TLoopCable cable(700, 1500);
  ASSERT_TRUE(cable.Connect()) << "the program's ports on the cable";
  ASSERT_TRUE(WaitFor([] { return DeviceRoundTripLatency() == 700 + 1500; })) << DeviceRoundTripLatency();

  struct TCase {
    bool Compensated;
    int64_t Late;  // frames every click comes after its beat
  } const cases[] = {{true, 0}, {false, 700 + 1500}};
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Compensated ? "compensated" : "not compensated");
    const std::string take = Dir.File(k.Compensated ? "on.wav" : "off.wav");
    const std::string expected = "24000 48000 72000";
    const std::string heard = TranscriptOverJack(expected, [&] {
      RecordingLatencyOn = k.Compensated;
      std::filesystem::remove(take);
      FXTracks[1].Armed = 1;
      FXTracks[1].ArmedFileName = take;
      SetRecordFilter(RecordFilter | 4);
      SetRecordArmed(true);
      SetSongPosition(0, 0);
      if (!SetTransportState(1, 0)) return std::string("no start");
      const bool stopped = [&] {
        for (int i = 0; i < 1000; ++i) {
          Application->ProcessMessages();
          if (PlayState == 0 && RecordingPass == 0) return true;
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
      }();
      SetRecordArmed(false);
      FXTracks[1].Armed = 0;
      if (!stopped) return std::string("the marker did not pause the song");
      std::ostringstream out;
      const std::vector<int64_t> clicks = Clicks(FXTracks[1].RecFileName, Dir.File("take.raw"));
      // The take begins at the song tick its recording started on (where the program puts its
      // clip; a tick is 250 frames here): each click's song frame less the lateness, to the
      // nearest quarter millisecond its onset may take.
      const int64_t start = int64_t(FXTracks[1].RecStartPos) * (24000 / TicksPerBeat);
      for (size_t i = 0; i < clicks.size(); ++i)
        out << (i ? " " : "") << (start + clicks[i] - k.Late + 6) / 12 * 12;
      return out.str();
    });
    EXPECT_EQ(heard, expected);
  }
}

}  // namespace
}  // namespace kw::test
