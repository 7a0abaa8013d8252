#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <fstream>
#include <regex>
#include <shared_mutex>
#include <sstream>
#include <thread>

#include "audio/SoundProcs.h"
#include "core/SysTools.h"
#include "engine/MIDIThread.h"
#include "engine/TarloHost.h"
#include "midi/MIDIDevices.h"
#include "platform/MidiPorts.h"
#include "song/ModelHooks.h"
#include "song/SongClock.h"
#include "support/BackgroundProgram.h"
#include "support/ChildProcess.h"
#include "support/ForeignTools.h"
#include "support/JackTestServer.h"
#include "support/TempDir.h"

namespace kw {
namespace {

using test::WaitFor;

// Captures over JACK with python3-rtmidi and writes each message as python3-mido parses it.
constexpr const char* kCaptureScript = R"(import sys, time, rtmidi, mido
out = open(sys.argv[1], 'w')
port = rtmidi.MidiIn(rtmidi.API_UNIX_JACK, 'kwcap27')
port.ignore_types(sysex=False, timing=False, active_sense=False)
port.open_virtual_port('in')
while True:
    m = port.get_message()
    if m is None:
        time.sleep(0.001)
        continue
    try:
        out.write(str(mido.Message.from_bytes(m[0])) + '\n')
    except ValueError:
        out.write('unparsed\n')
    out.flush()
)";

struct TDumped {
  int64_t Frame;
  int Status;
};

// The messages jack_midi_dump printed: " 110208: 90 3c 40 note on ...".
std::vector<TDumped> ReadDump(const std::string& file) {
  std::vector<TDumped> out;
  std::ifstream in(file);
  static const std::regex line(R"(^\s*(\d+):\s+([0-9a-f]{2}))");
  for (std::string s; std::getline(in, s);) {
    std::smatch m;
    if (std::regex_search(s, m, line)) out.push_back({std::stoll(m[1]), std::stoi(m[2], nullptr, 16)});
  }
  return out;
}

// The mean distance in frames between messages of a status.
double MeanSpacing(const std::vector<TDumped>& dump, int status, size_t& count) {
  std::vector<int64_t> frames;
  for (const TDumped& d : dump)
    if (d.Status == status) frames.push_back(d.Frame);
  count = frames.size();
  if (frames.size() < 2) return 0;
  return double(frames.back() - frames.front()) / double(frames.size() - 1);
}

bool PortListed(TMidiPortEnumerator& ports, const std::string& name, int32_t& index) {
  for (int32_t i = 0, n = ports.OutputCount(); i < n; ++i) {
    std::string s;
    if (ports.OutputName(i, s) && s == name) {
      index = i;
      return true;
    }
  }
  return false;
}

// The song clock as the audio output keeps it, driven by the server's frames: every cycle
// the block's frame count since the origin and the time it was counted, between cycles the
// clock runs on in milliseconds.
class TJackFrameClock {
 public:
  TJackFrameClock() {
    jack_status_t status;
    Client = jack_client_open("kwclock27", JackNoStartServer, &status);
    if (!Client) return;
    jack_set_process_callback(Client, &Process, this);
    if (jack_activate(Client) != 0) {
      jack_client_close(Client);
      Client = nullptr;
    }
  }
  ~TJackFrameClock() {
    if (Client) jack_client_close(Client);
  }
  bool Running() const { return Client != nullptr; }
  // The clock reads 0 samples now.
  void Restart() {
    ClockMode = 0;
    ClockOffset = 0;
    TempoSegmentStart = 0;
    TempoChangeQueue.clear();
    Origin = jack_frame_time(Client);
    ClockBlockSamples = 0;
    ClockBlockMs = TimeGetTime();
  }

 private:
  static int Process(jack_nframes_t, void* arg) {
    auto* self = static_cast<TJackFrameClock*>(arg);
    ClockBlockSamples = static_cast<double>(static_cast<int32_t>(jack_last_frame_time(self->Client) - self->Origin));
    ClockBlockMs = TimeGetTime();
    return 0;
  }
  jack_client_t* Client = nullptr;
  std::atomic<jack_nframes_t> Origin{0};
};

class MIDIThreadJack : public ::testing::Test {
 protected:
  void TearDown() override {
    StopMIDIThread();
    {
      std::unique_lock<std::shared_mutex> devices(MIDIDeviceLock.Lock);
      ActiveOutDevices.clear();
      SyncOutDevices.clear();
    }
    Dump.ClosePort();
    Capture.ClosePort();
    SetMidiPorts(nullptr);
    SyncType = stMIDIClock;
    MIDIOutputOn = false;
    MixingRate = 44100;
    Clock.reset();
    ClockMode = -1;
  }
  // The song clock runs from now with the server's frames, from a tick on.
  void RunClockFrom(int32_t tick) {
    SampleOrigin = -TicksToSamplesF(tick);
    Clock->Restart();
  }
  TMIDIOutDevice Dump, Capture;
  std::unique_ptr<TJackFrameClock> Clock;
};

// Clock and time code over a real JACK server at 48 kHz, seen by jack_midi_dump and by
// python3-rtmidi with python3-mido.
TEST_F(MIDIThreadJack, ClockAndTimeCodeKeepTimeOnJack) {
  if (!test::UseJackTestServer() || test::FindProgram("jack_midi_dump").empty() ||
      !test::PythonHasModule("rtmidi") || !test::PythonHasModule("mido"))
    GTEST_SKIP() << "JACK, jack_midi_dump, python3-rtmidi or python3-mido missing";
  test::TTempDir dir;
  const std::string dumpFile = dir.Path() + "/dump.txt", captureFile = dir.Path() + "/capture.txt";
  const std::string script = dir.Path() + "/capture.py";
  std::ofstream(script) << kCaptureScript;
  test::TBackgroundProgram dump({"sh", "-c", "exec jack_midi_dump -a kwdump27 > '" + dumpFile + "'"});
  test::TBackgroundProgram capture({"sh", "-c", "exec " KW_PYTHON " '" + script + "' '" + captureFile + "'"});
  Clock = std::make_unique<TJackFrameClock>();
  ASSERT_TRUE(Clock->Running());
  std::unique_ptr<TMidiPortEnumerator> jack = CreateSystemMidiPorts(TMidiApi::Jack);
  SetMidiPorts(jack.get());
  int32_t dumpIndex = -1, captureIndex = -1;
  ASSERT_TRUE(WaitFor([&] { return PortListed(*jack, "kwdump27:input", dumpIndex); }));
  ASSERT_TRUE(WaitFor([&] { return PortListed(*jack, "kwcap27:in", captureIndex); }));
  std::string error;
  ASSERT_TRUE(Dump.OpenPort(dumpIndex, error)) << error;
  ASSERT_TRUE(Capture.OpenPort(captureIndex, error)) << error;
  Dump.Port = Capture.Port = 0;
  {
    std::unique_lock<std::shared_mutex> devices(MIDIDeviceLock.Lock);
    ActiveOutDevices = {&Dump, &Capture};
    SyncOutDevices = {&Dump, &Capture};
  }
  MIDIOutputOn = true;
  MixingRate = 48000;
  SetPPQ(96);
  SetTimeSignature(4, 4);
  SetTempo(120, false);
  SongMode = 0;

  // Eight bars of clock from bar 2 (song position 16), with a plugin's note on the way.
  SyncType = stMIDIClock;
  ModelHooks().SetSongPosition(0, 384);
  RunClockFrom(384);
  StartMIDIThread();
  ASSERT_TRUE(MIDIThreadRunning());
  std::this_thread::sleep_for(std::chrono::seconds(1));
  TTarloHost host;
  host.Api()->Ops->MidiOut(host.Api(), 0, 0x643C90);
  std::this_thread::sleep_for(std::chrono::seconds(15));
  StopMIDIThread();

  // Time code at 25 fps for four seconds.
  SyncType = stMTC25;
  ModelHooks().SetSongPosition(0, 0);
  RunClockFrom(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const size_t clockMessages = ReadDump(dumpFile).size();
  StartMIDIThread();
  std::this_thread::sleep_for(std::chrono::seconds(4));
  StopMIDIThread();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  dump.Stop();
  capture.Stop();

  const std::vector<TDumped> all = ReadDump(dumpFile);
  ASSERT_GT(all.size(), clockMessages);
  const std::vector<TDumped> clock(all.begin(), all.begin() + static_cast<ptrdiff_t>(clockMessages));
  const std::vector<TDumped> mtc(all.begin() + static_cast<ptrdiff_t>(clockMessages), all.end());
  size_t count = 0;
  const double clockSpacing = MeanSpacing(clock, 0xF8, count);
  EXPECT_GE(count, 760u);  // 8 bars of 96 clocks
  EXPECT_NEAR(clockSpacing, 1000.0, 5.0) << count << " clocks";
  const double quarterSpacing = MeanSpacing(mtc, 0xF1, count);
  EXPECT_GE(count, 390u);
  EXPECT_NEAR(quarterSpacing, 480.0, 2.4) << count << " quarter frames";
  RecordProperty("clock_spacing_frames", std::to_string(clockSpacing));
  RecordProperty("quarter_frame_spacing_frames", std::to_string(quarterSpacing));

  std::ifstream in(captureFile);
  std::stringstream text;
  text << in.rdbuf();
  const std::string parsed = text.str();
  EXPECT_NE(parsed.find("songpos pos=16"), std::string::npos) << parsed.substr(0, 400);
  EXPECT_NE(parsed.find("quarter_frame frame_type=7 frame_value=2"), std::string::npos);
  EXPECT_NE(parsed.find("note_on channel=0 note=60 velocity=100"), std::string::npos);
  EXPECT_NE(parsed.find("clock"), std::string::npos);
  EXPECT_NE(parsed.find("continue"), std::string::npos);
}

}  // namespace
}  // namespace kw
