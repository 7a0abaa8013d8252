// How late the MIDI thread's timing clocks and queued notes leave behind the tempo grid, on a
// null port with the song clock running on the system clock, beside a sender that sleeps to
// each grid time with clock_nanosleep. Figures in microseconds (negative: early; the thread
// sends a tick once the play position rounds to it). On a JACK server of its own (dummy
// driver, 48 kHz, 256 frames) the notes it sends on the beat are set beside jack_midiseq's,
// looping a note on the beat, both seen by one jack_midi_dump: the spread of each stream
// around its own beat grid, in frames.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <memory>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "BenchSpawn.h"

#include "audio/SoundProcs.h"
#include "core/SysTools.h"
#include "engine/MIDIThread.h"
#include "engine/MixThread.h"
#include "engine/SongTransport.h"
#include "midi/MIDIDevices.h"
#include "platform/MidiPorts.h"
#include "platform/PreciseSleep.h"
#include "song/ModelHooks.h"
#include "song/SongClock.h"

namespace kw {
namespace {

constexpr int64_t kRunNanos = 3000000000;  // each run plays three seconds

// Send times of clocks and notes, kept without allocating while the run plays.
struct TSendLog {
  std::vector<int64_t> Clocks, Notes;
  std::atomic<size_t> ClockCount{0}, NoteCount{0};
  void Reset() {
    Clocks.assign(4096, 0);
    Notes.assign(4096, 0);
    ClockCount = NoteCount = 0;
  }
  void Add(uint32_t message) {
    const int64_t now = MonotonicNanos();
    const uint8_t status = uint8_t(message);
    if (status == 0xF8) {
      const size_t i = ClockCount++;
      if (i < Clocks.size()) Clocks[i] = now;
    } else if ((status & 0xF0) == 0x90) {
      const size_t i = NoteCount++;
      if (i < Notes.size()) Notes[i] = now;
    }
  }
};
TSendLog gLog;

class TNullOut : public TMidiOutPort {
 public:
  bool SendShort(uint32_t message) override {
    gLog.Add(message);
    return true;
  }
  bool SendLong(const uint8_t*, size_t) override { return true; }
};

class TNullPorts : public TMidiPortEnumerator {
 public:
  int32_t InputCount() override { return 0; }
  int32_t OutputCount() override { return 1; }
  bool InputName(int32_t, std::string&) override { return false; }
  bool OutputName(int32_t, std::string& name) override {
    name = "Null";
    return true;
  }
  std::unique_ptr<TMidiInPort> OpenInput(int32_t, TMidiInputProc, std::string&) override { return nullptr; }
  std::unique_ptr<TMidiOutPort> OpenOutput(int32_t, std::string&) override { return std::make_unique<TNullOut>(); }
};

struct TFigures {
  double Median = 0, P99 = 0, Worst = 0;
};

// Lateness of each send behind its grid time (first at start, then every spacing).
TFigures Lateness(const std::vector<int64_t>& sent, size_t count, int64_t start, double spacing) {
  std::vector<double> late;
  for (size_t i = 0; i < std::min(count, sent.size()); ++i)
    late.push_back(double(sent[i] - start - int64_t(std::llround(double(i) * spacing))) / 1000.0);
  if (late.empty()) return {};
  std::sort(late.begin(), late.end());
  TFigures f;
  f.Median = late[late.size() / 2];
  f.P99 = late[std::min(late.size() - 1, size_t(double(late.size()) * 0.99))];
  f.Worst = late.back();
  return f;
}

void Report(benchmark::State& state, const char* what, const TFigures& f) {
  state.counters[std::string(what) + "_median_us"] = f.Median;
  state.counters[std::string(what) + "_p99_us"] = f.P99;
  state.counters[std::string(what) + "_worst_us"] = f.Worst;
}

void SetSong(double bpm) {
  MixingRate = 48000;
  SetPPQ(96);
  SetTimeSignature(4, 4);
  SetTempo(bpm, false);
  SongMode = 0;
}

// The clock starts at the next millisecond of the system clock; the grid's start in ns.
int64_t StartSongClock() {
  const uint32_t ms = TimeGetTime();
  while (TimeGetTime() == ms) {
  }
  const int64_t start = MonotonicNanos();
  ClockMode = 0;
  ClockOffset = 0;
  TempoSegmentStart = 0;
  SampleOrigin = 0;
  TempoChangeQueue.clear();
  ClockBlockSamples = 0;
  ClockBlockMs = TimeGetTime();
  return start;
}

// Ours: the MIDI thread plays the song; a note per beat is queued ahead as rendering would.
void BM_MIDIThread(benchmark::State& state) {
  TNullPorts ports;
  TMidiPortEnumerator* previous = SetMidiPorts(&ports);
  TMIDIOutDevice out;
  std::string error;
  out.OpenPort(0, error);
  out.Port = 0;
  out.Sync = true;
  {
    std::unique_lock<std::shared_mutex> devices(MIDIDeviceLock.Lock);
    ActiveOutDevices = {&out};
    SyncOutDevices = {&out};
  }
  MIDIOutputOn = true;
  SyncType = stMIDIClock;
  SetSong(double(state.range(0)));
  const double tickNs = 60e9 / (SongTempo * SongPPQ);
  for (auto _ : state) {
    gLog.Reset();
    EngineTick = 0;
    SetSongPosition(0, 0);
    const int64_t start = StartSongClock();
    StartMIDIThread();
    // The notes the song makes at each beat, queued a beat ahead.
    int32_t queued = 0;
    while (MonotonicNanos() - start < kRunNanos) {
      const int32_t heard = MIDITickCounter.load();
      while (queued <= heard / SongPPQ + 1) {
        EngineTick = queued * SongPPQ;
        QueueMIDIOut(0x643C90);
        ++queued;
      }
      SleepUntilNanos(MonotonicNanos() + 2000000);
    }
    StopMIDIThread();
    Report(state, "clock", Lateness(gLog.Clocks, gLog.ClockCount, start, tickNs * 4));
    Report(state, "note", Lateness(gLog.Notes, std::min<size_t>(gLog.NoteCount, size_t(queued) - 2), start,
                                    tickNs * SongPPQ));
  }
  {
    std::unique_lock<std::shared_mutex> devices(MIDIDeviceLock.Lock);
    ActiveOutDevices.clear();
    SyncOutDevices.clear();
  }
  out.CloseOutput();
  SetMidiPorts(previous);
}
BENCHMARK(BM_MIDIThread)->Arg(120)->Arg(522)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: one thread sleeping to each grid time (clock_nanosleep, absolute) and sending.
void BM_SleepingSender(benchmark::State& state) {
  SetSong(double(state.range(0)));
  const double tickNs = 60e9 / (SongTempo * SongPPQ);
  TNullOut port;
  for (auto _ : state) {
    gLog.Reset();
    const int64_t start = MonotonicNanos() + 1000000;
    for (int64_t k = 0;; ++k) {
      const int64_t due = start + std::llround(double(k) * tickNs * 4);
      if (due - start >= kRunNanos) break;
      SleepUntilNanos(due);
      port.SendShort(0xF8);
      if (k % 24 == 0) port.SendShort(0x643C90);
    }
    Report(state, "clock", Lateness(gLog.Clocks, gLog.ClockCount, start, tickNs * 4));
    Report(state, "note", Lateness(gLog.Notes, gLog.NoteCount, start, tickNs * SongPPQ));
  }
}
BENCHMARK(BM_SleepingSender)->Arg(120)->Arg(522)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- On JACK

pid_t Spawn(const std::vector<std::string>& args) { return kw::bench::SpawnQuiet(args); }

void End(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

// The song clock driven by the server's frames, as the audio output keeps it.
struct TJackClock {
  jack_client_t* Client = nullptr;
  std::atomic<jack_nframes_t> Origin{0};
  static int Process(jack_nframes_t, void* arg) {
    auto* self = static_cast<TJackClock*>(arg);
    ClockBlockSamples = double(int32_t(jack_last_frame_time(self->Client) - self->Origin));
    ClockBlockMs = TimeGetTime();
    return 0;
  }
};

// Spread of the notes of one velocity around the grid of their first, every period frames.
TFigures GridSpread(const std::string& dumpFile, const std::string& velocity, double period) {
  std::ifstream in(dumpFile);
  static const std::regex line(R"(^\s*(\d+):\s+90 3c ([0-9a-f]{2}))");
  std::vector<int64_t> frames;
  for (std::string s; std::getline(in, s);) {
    std::smatch m;
    if (std::regex_search(s, m, line) && m[2] == velocity) frames.push_back(std::stoll(m[1]));
  }
  if (frames.size() < 2) return {};
  std::vector<int64_t> asNanos;  // frames, read as the lateness function's unit
  for (int64_t f : frames) asNanos.push_back(f * 1000);
  return Lateness(asNanos, asNanos.size(), asNanos[0], period * 1000);  // in frames
}

void BM_OnJack(benchmark::State& state) {
  if (system("command -v jackd jack_midi_dump jack_midiseq jack_connect > /dev/null 2>&1") != 0) {
    state.SkipWithError("jackd, jack_midi_dump or jack_midiseq missing");
    return;
  }
  setenv("JACK_DEFAULT_SERVER", "kwbench27", 1);
  const pid_t server = Spawn({"jackd", "--no-realtime", "-n", "kwbench27", "-d", "dummy", "-r", "48000", "-p", "256"});
  std::this_thread::sleep_for(std::chrono::seconds(2));
  char dumpFile[] = "/tmp/kwbench27-XXXXXX";
  close(mkstemp(dumpFile));
  pid_t dump = Spawn({"sh", "-c", std::string("exec jack_midi_dump -a kwbdump > ") + dumpFile});
  const pid_t seq = Spawn({"jack_midiseq", "kwbseq", "24000", "0", "60", "2000"});
  std::this_thread::sleep_for(std::chrono::seconds(1));
  system("jack_connect kwbseq:out kwbdump:input");

  TJackClock clock;
  jack_status_t status;
  clock.Client = jack_client_open("kwbclock", JackNoStartServer, &status);
  std::unique_ptr<TMidiPortEnumerator> jack = CreateSystemMidiPorts(TMidiApi::Jack);
  TMidiPortEnumerator* previous = SetMidiPorts(jack.get());
  TMIDIOutDevice out;
  int32_t index = -1;
  for (int32_t i = 0; i < jack->OutputCount(); ++i) {
    std::string name;
    if (jack->OutputName(i, name) && name == "kwbdump:input") index = i;
  }
  std::string error;
  if (!clock.Client || index < 0 || !out.OpenPort(index, error)) {
    state.SkipWithError("the benchmark's JACK server did not answer");
  } else {
    jack_set_process_callback(clock.Client, &TJackClock::Process, &clock);
    jack_activate(clock.Client);
    out.Port = 0;
    {
      std::unique_lock<std::shared_mutex> devices(MIDIDeviceLock.Lock);
      ActiveOutDevices = {&out};
    }
    MIDIOutputOn = true;
    SyncType = stMIDIClock;
    SetSong(120);
    for (auto _ : state) {
      EngineTick = 0;
      SetSongPosition(0, 0);
      ClockMode = 0;
      ClockOffset = 0;
      TempoSegmentStart = 0;
      SampleOrigin = 0;
      TempoChangeQueue.clear();
      clock.Origin = jack_frame_time(clock.Client);
      ClockBlockSamples = 0;
      ClockBlockMs = TimeGetTime();
      StartMIDIThread();
      int32_t queued = 0;
      const int64_t start = MonotonicNanos();
      while (MonotonicNanos() - start < 3 * kRunNanos) {
        while (queued <= MIDITickCounter.load() / SongPPQ + 1) {
          EngineTick = queued++ * SongPPQ;
          QueueMIDIOut(0x643C90);
        }
        SleepUntilNanos(MonotonicNanos() + 2000000);
      }
      StopMIDIThread();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    End(dump);
    dump = -1;
    const TFigures ours = GridSpread(dumpFile, "64", 24000), peer = GridSpread(dumpFile, "40", 24000);
    state.counters["ours_median_frames"] = ours.Median;
    state.counters["ours_p99_frames"] = ours.P99;
    state.counters["ours_worst_frames"] = ours.Worst;
    state.counters["midiseq_median_frames"] = peer.Median;
    state.counters["midiseq_p99_frames"] = peer.P99;
    state.counters["midiseq_worst_frames"] = peer.Worst;
    {
      std::unique_lock<std::shared_mutex> devices(MIDIDeviceLock.Lock);
      ActiveOutDevices.clear();
    }
  }
  out.CloseOutput();
  SetMidiPorts(previous);
  jack.reset();
  if (clock.Client) jack_client_close(clock.Client);
  End(seq);
  End(dump);
  End(server);
  unlink(dumpFile);
}
BENCHMARK(BM_OnJack)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kw

BENCHMARK_MAIN();
