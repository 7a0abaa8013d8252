#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <cerrno>
#include <cmath>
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
#include "engine/SongTransport.h"
#include "engine/MixThread.h"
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
  int Data1;     // the first data byte, -1 when none
  int Velocity;  // the second data byte, -1 when none
};

// The messages jack_midi_dump printed: " 110208: 90 3c 40 note on ...".
std::vector<TDumped> ReadDump(const std::string& file) {
  std::vector<TDumped> out;
  std::ifstream in(file);
  static const std::regex line(R"(^\s*(\d+):\s+([0-9a-f]{2})(?: ([0-9a-f]{2}))?(?: ([0-9a-f]{2}))?)");
  for (std::string s; std::getline(in, s);) {
    std::smatch m;
    if (std::regex_search(s, m, line))
      out.push_back({std::stoll(m[1]), std::stoi(m[2], nullptr, 16), m[3].matched ? std::stoi(m[3], nullptr, 16) : -1,
                     m[4].matched ? std::stoi(m[4], nullptr, 16) : -1});
  }
  return out;
}

// What a dump printed but the active-sensing bytes that showed its route was in place.
std::vector<TDumped> ReadDumpAfterRouteCheck(const std::string& file) {
  std::vector<TDumped> read;
  for (const TDumped& d : ReadDump(file))
    if (d.Status != 0xFE) read.push_back(d);
  return read;
}

// The mean distance in frames between messages of a status, counting the messages a skipped
// cycle lost: steps(previous, next) tells how many sending steps lie between two messages.
template <class Steps>
double MeanSpacing(const std::vector<TDumped>& dump, int status, size_t& count, Steps steps) {
  const TDumped* first = nullptr;
  const TDumped* previous = nullptr;
  int64_t intervals = 0;
  count = 0;
  for (const TDumped& d : dump) {
    if (d.Status != status) continue;
    ++count;
    if (previous) intervals += steps(*previous, d);
    else first = &d;
    previous = &d;
  }
  return intervals > 0 ? double(previous->Frame - first->Frame) / double(intervals) : 0;
}

// jack_midiseq's note ons (velocity 64) come every 24000 server frames. A client the server
// skips under load counts fewer frames, so the dump's own frames per reference beat scale
// its times back to the server's; a skipped note shows as a double gap.
double DumpFramesPerBeat(const std::vector<TDumped>& dump) {
  std::vector<int64_t> beats;
  for (const TDumped& d : dump)
    if (d.Status == 0x90 && d.Velocity == 0x40) beats.push_back(d.Frame);
  if (beats.size() < 2) return 24000;
  int64_t count = 0;
  for (size_t i = 1; i < beats.size(); ++i) count += std::max<int64_t>(1, std::llround((beats[i] - beats[i - 1]) / 24000.0));
  return double(beats.back() - beats.front()) / double(count);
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

// The song clock as the audio output keeps it: the render position, moved on by the server's
// frames every cycle, so the play position is the server's own time.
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
    ClockMode = 2;
    TempoSegmentStart = 0;
    TempoChangeQueue.clear();
    Origin = jack_frame_time(Client);
    Frames = 0;
  }
  // Connects two ports of other clients; true once they are connected.
  bool Connect(const char* from, const char* to) {
    const int result = jack_connect(Client, from, to);
    return result == 0 || result == EEXIST;
  }
  // Frames since the restart.
  int32_t Elapsed() const { return Frames; }

 private:
  static int Process(jack_nframes_t, void* arg) {
    auto* self = static_cast<TJackFrameClock*>(arg);
    self->Frames = static_cast<int32_t>(jack_last_frame_time(self->Client) - self->Origin);
    SampleCounter = self->Frames;
    return 0;
  }
  jack_client_t* Client = nullptr;
  std::atomic<jack_nframes_t> Origin{0};
  std::atomic<int32_t> Frames{0};
};

// Waits until the server played so many frames since the clock's restart.
void PlayFrames(const TJackFrameClock& clock, int32_t frames) {
  WaitFor([&] { return clock.Elapsed() >= frames; }, 60000);
}

class MIDIThreadJack : public ::testing::Test {
 protected:
  void TearDown() override {
    StopMIDIThread();
    {
      std::unique_lock<std::shared_mutex> devices(MIDIDeviceLock.Lock);
      ActiveOutDevices.clear();
      SyncOutDevices.clear();
    }
    Dump.CloseOutput();
    Capture.CloseOutput();
    SetMidiPorts(nullptr);
    SyncType = stMIDIClock;
    MIDIOutputOn = false;
    MixingRate = 44100;
    Clock.reset();
    ClockMode = -1;
    SampleCounter = 0;
  }
  // The song clock runs from now with the server's frames, from a tick on.
  void RunClockFrom(int32_t tick) {
    SampleOrigin = -TicksToSamplesF(tick);
    Clock->Restart();
  }
  // First, so it is stopped after everything that talks to it.
  std::unique_ptr<test::TOwnJackServer> Server;
  TMIDIOutDevice Dump, Capture;
  std::unique_ptr<TJackFrameClock> Clock;
};

// Song-mode jumps send the song position pointer through JACK: tick 768 is F2 20 00, a
// position past 16383 sixteenths F2 7F 7F, as jack_midi_dump prints them.
TEST_F(MIDIThreadJack, SongPositionPointersOnJack) {
  if (!test::UseJackTestServer() || test::FindProgram("jack_midi_dump").empty())
    GTEST_SKIP() << "JACK or jack_midi_dump missing";
  test::TTempDir dir;
  Server = std::make_unique<test::TOwnJackServer>("kw60own", 2, 2, dir.Path() + "/server.log");
  if (!Server->Running()) GTEST_SKIP() << "the test's own JACK server did not start";
  Server->Use();
  const std::string dumpFile = dir.Path() + "/dump.txt";
  test::TBackgroundProgram dump({"sh", "-c", "exec jack_midi_dump -a kwdump60 > '" + dumpFile + "'"});
  std::unique_ptr<TMidiPortEnumerator> jack = CreateSystemMidiPorts(TMidiApi::Jack);
  SetMidiPorts(jack.get());
  int32_t dumpIndex = -1;
  ASSERT_TRUE(WaitFor([&] { return PortListed(*jack, "kwdump60:input", dumpIndex); }));
  std::string error;
  ASSERT_TRUE(Dump.OpenPort(dumpIndex, error)) << error;
  Dump.Port = 0;
  {
    std::unique_lock<std::shared_mutex> devices(MIDIDeviceLock.Lock);
    ActiveOutDevices = {&Dump};
    SyncOutDevices = {&Dump};
  }
  MIDIOutputOn = true;
  SyncType = stMIDIClock;
  SetPPQ(96);
  SetTimeSignature(4, 4);
  SongMode = 1;
  SetSongPosition(0, 768);
  SetSongPosition(0, 16384.0 * 24);
  SongMode = 0;
  std::vector<TDumped> pointers;
  WaitFor([&] {
    pointers.clear();
    for (const TDumped& d : ReadDump(dumpFile))
      if (d.Status == 0xF2) pointers.push_back(d);
    return pointers.size() >= 2;
  });
  dump.Stop();
  ASSERT_EQ(pointers.size(), 2u);
  EXPECT_EQ(pointers[0].Data1, 0x20);
  EXPECT_EQ(pointers[0].Velocity, 0x00);
  EXPECT_EQ(pointers[1].Data1, 0x7F);
  EXPECT_EQ(pointers[1].Velocity, 0x7F);
  StoredSongPos = 0;
}

// A stop while stopped sends all notes off (B0..BF 7B 00) to a plain MIDI output through JACK,
// and nothing to a control surface's output, as jack_midi_dump prints them.
TEST_F(MIDIThreadJack, AllNotesOffReachesPlainOutputsOnly) {
  if (!test::UseJackTestServer() || test::FindProgram("jack_midi_dump").empty())
    GTEST_SKIP() << "JACK or jack_midi_dump missing";
  test::TTempDir dir;
  // A client late for a cycle misses that cycle's events: at 4096 frames a cycle lasts 85 ms,
  // which a loaded machine's dump keeps up with.
  Server = std::make_unique<test::TOwnJackServer>("kw60off", 2, 2, dir.Path() + "/server.log", 4096);
  if (!Server->Running()) GTEST_SKIP() << "the test's own JACK server did not start";
  Server->Use();
  const std::string plainFile = dir.Path() + "/plain.txt", surfaceFile = dir.Path() + "/surface.txt";
  test::TBackgroundProgram plainDump({"sh", "-c", "exec jack_midi_dump -a kwplain60 > '" + plainFile + "'"});
  test::TBackgroundProgram surfaceDump({"sh", "-c", "exec jack_midi_dump -a kwsurface60 > '" + surfaceFile + "'"});
  std::unique_ptr<TMidiPortEnumerator> jack = CreateSystemMidiPorts(TMidiApi::Jack);
  SetMidiPorts(jack.get());
  int32_t plainIndex = -1, surfaceIndex = -1;
  ASSERT_TRUE(WaitFor([&] { return PortListed(*jack, "kwplain60:input", plainIndex); }));
  ASSERT_TRUE(WaitFor([&] { return PortListed(*jack, "kwsurface60:input", surfaceIndex); }));
  auto plain = std::make_unique<TMIDIOutDevice>();
  auto surface = std::make_unique<TMIDIOutDevice>();
  std::string error;
  ASSERT_TRUE(plain->OpenPort(plainIndex, error)) << error;
  ASSERT_TRUE(surface->OpenPort(surfaceIndex, error)) << error;
  surface->SetType(17);  // a control surface's output
  TMIDIOutDevice* plainOut = plain.get();
  TMIDIOutDevice* surfaceOut = surface.get();
  // The server puts a new connection in place at a later cycle, and until then what a port
  // sends reaches no one: a byte arriving at each dump shows its route is there.
  for (const auto& route : {std::pair{plainOut, plainFile}, std::pair{surfaceOut, surfaceFile}})
    ASSERT_TRUE(WaitFor([&] {
      route.first->SendShortMsg(0xFE);
      return !ReadDump(route.second).empty();
    })) << route.second;
  {
    std::unique_lock<std::shared_mutex> devices(MIDIDeviceLock.Lock);
    MIDIOutDevices.push_back(std::move(plain));
    MIDIOutDevices.push_back(std::move(surface));
  }
  SetTransportState(0, 0);
  SetTransportState(0, 0);
  std::vector<TDumped> offs;
  WaitFor([&] {
    offs = ReadDumpAfterRouteCheck(plainFile);
    return offs.size() >= 32;
  });
  // A note on the surface's port after them shows its dump would have printed them.
  surfaceOut->SendShortMsg(0x403C90);
  std::vector<TDumped> seen;
  ASSERT_TRUE(WaitFor([&] {
    seen = ReadDumpAfterRouteCheck(surfaceFile);
    return !seen.empty();
  }));
  plainDump.Stop();
  surfaceDump.Stop();
  {
    std::unique_lock<std::shared_mutex> devices(MIDIDeviceLock.Lock);
    MIDIOutDevices.clear();
  }
  std::string received;
  for (const TDumped& d : offs) received += " " + std::to_string(d.Status);
  ASSERT_EQ(offs.size(), 32u) << "both stops; received" << received;
  for (size_t i = 0; i < offs.size(); ++i) {
    EXPECT_EQ(offs[i].Status, 0xB0 + int(i % 16)) << i;
    EXPECT_EQ(offs[i].Data1, 0x7B) << i;
    EXPECT_EQ(offs[i].Velocity, 0x00) << i;
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Status, 0x90);
}

// Clock and time code over a real JACK server at 48 kHz, seen by jack_midi_dump and by
// python3-rtmidi with python3-mido.
TEST_F(MIDIThreadJack, ClockAndTimeCodeKeepTimeOnJack) {
  if (!test::UseJackTestServer() || test::FindProgram("jack_midi_dump").empty() ||
      !test::PythonHasModule("rtmidi") || !test::PythonHasModule("mido"))
    GTEST_SKIP() << "JACK, jack_midi_dump, python3-rtmidi or python3-mido missing";
  test::TTempDir dir;
  // A server of the test's own: what earlier tests left on the shared one (clients, a busy
  // graph) must not move the clocks it times.
  Server = std::make_unique<test::TOwnJackServer>("kw27own", 2, 2, dir.Path() + "/server.log");
  if (!Server->Running()) GTEST_SKIP() << "the test's own JACK server did not start";
  Server->Use();
  const std::string dumpFile = dir.Path() + "/dump.txt", captureFile = dir.Path() + "/capture.txt";
  const std::string script = dir.Path() + "/capture.py";
  std::ofstream(script) << kCaptureScript;
  test::TBackgroundProgram dump({"sh", "-c", "exec jack_midi_dump -a kwdump27 > '" + dumpFile + "'"});
  test::TBackgroundProgram capture({"sh", "-c", "exec " KW_PYTHON " '" + script + "' '" + captureFile + "'"});
  test::TBackgroundProgram reference({"jack_midiseq", "kwseq27", "24000", "0", "60", "2000"});
  Clock = std::make_unique<TJackFrameClock>();
  ASSERT_TRUE(Clock->Running());
  std::unique_ptr<TMidiPortEnumerator> jack = CreateSystemMidiPorts(TMidiApi::Jack);
  SetMidiPorts(jack.get());
  int32_t dumpIndex = -1, captureIndex = -1;
  ASSERT_TRUE(WaitFor([&] { return PortListed(*jack, "kwdump27:input", dumpIndex); }));
  ASSERT_TRUE(WaitFor([&] { return PortListed(*jack, "kwcap27:in", captureIndex); }));
  ASSERT_TRUE(WaitFor([&] { return Clock->Connect("kwseq27:out", "kwdump27:input"); }));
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
  SetSongPosition(0, 384);
  RunClockFrom(384);
  StartMIDIThread();
  ASSERT_TRUE(MIDIThreadRunning());
  PlayFrames(*Clock, 48000);
  TTarloHost host;
  host.Api()->Ops->MidiOut(host.Api(), 0, 0x643C90);
  PlayFrames(*Clock, 8 * 4 * 24000 + 12000);
  StopMIDIThread();

  // Time code at 25 fps for four seconds.
  SyncType = stMTC25;
  SetSongPosition(0, 0);
  RunClockFrom(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const size_t clockMessages = ReadDump(dumpFile).size();
  // Four seconds from the thread's start (the pause above already ran on the clock).
  const auto mtcStart = Clock->Elapsed();
  StartMIDIThread();
  PlayFrames(*Clock, static_cast<int32_t>(mtcStart) + 4 * 48000);
  StopMIDIThread();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  dump.Stop();
  capture.Stop();

  const std::vector<TDumped> all = ReadDump(dumpFile);
  // The reference sequencer plays into the monitor throughout: a dump without even its notes
  // means the monitor never ran, which says nothing of our timing.
  if (all.empty()) GTEST_SKIP() << "jack_midi_dump recorded nothing, not even the reference's notes";
  ASSERT_GT(all.size(), clockMessages);
  // The reference runs at exactly 24000 server frames a beat; a monitor the loaded server
  // skipped counts fewer, and lost events with them: then nothing can be timed in this run.
  const double monitorError = std::abs(DumpFramesPerBeat(all) / 24000.0 - 1.0);
  RecordProperty("dump_frames_per_reference_beat", std::to_string(DumpFramesPerBeat(all)));
  if (monitorError > 0.002)
    GTEST_SKIP() << "the JACK server skipped jack_midi_dump's cycles (it counted " << DumpFramesPerBeat(all)
                 << " frames a beat): too loaded to time";
  const std::vector<TDumped> clock(all.begin(), all.begin() + static_cast<ptrdiff_t>(clockMessages));
  const std::vector<TDumped> mtc(all.begin() + static_cast<ptrdiff_t>(clockMessages), all.end());
  size_t count = 0;
  // In server frames: the dump's frames scaled by the reference's beat.
  const double clockBeat = DumpFramesPerBeat(clock), mtcBeat = DumpFramesPerBeat(mtc);
  // Each clock is one step: a clock late by a server period leaves a short gap after a long
  // one, so rounding each gap would count extra steps. The spread of the two ends is a period.
  const double clockSpacing =
      MeanSpacing(clock, 0xF8, count, [](const TDumped&, const TDumped&) { return int64_t(1); }) * 24000.0 / clockBeat;
  EXPECT_GE(count, 768u);  // 8 bars of 96 clocks
  EXPECT_NEAR(clockSpacing, 1000.0, 5.0) << count << " clocks";
  // Quarter frames number their pieces 0..7: the piece tells how many were lost between two.
  const double quarterSpacing = MeanSpacing(mtc, 0xF1, count, [](const TDumped& a, const TDumped& b) {
    const int steps = ((b.Data1 >> 4) - (a.Data1 >> 4) + 8) % 8;
    return int64_t(steps == 0 ? 8 : steps);
  }) * 24000.0 / mtcBeat;
  // Four seconds of 100; the thread's last passes before the stop may come late on a busy machine.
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
