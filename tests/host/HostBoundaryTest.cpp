// What a plugin shell may rely on at the library's edge: no error crosses it, no lock stays
// held after a call, the engine does its GUI work on its own thread, and the settings it
// starts from are the user's own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "song/KwMobileTestFiles.h"
#include "support/ChildProcess.h"
#include "support/KwPBuilder.h"
#include "support/RunningProgram.h"
#include "support/ScopedEnv.h"
#include "support/TestHost.h"

namespace kw::test {
namespace {

constexpr int32_t kTempoID = 0x40000005;  // the song tempo in 1/1000 BPM
constexpr uint32_t kQuietStart = kHostFlagHosted | kHostFlagNoSplash | kHostFlagNoStartSound;

#define CHECK(cond) \
  if (!(cond)) return std::string("failed: " #cond)

class HostBoundary : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kwboundary.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    Dir = tmpl;
    Settings.emplace("KW_SETTINGS_FILE", Dir + "/settings.reg");
    Runtime.emplace("XDG_RUNTIME_DIR", Dir);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::permissions(Dir, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(Dir, ec);
  }
  void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }
  // Runs fn in a child of its own and expects it to end well.
  void ExpectInChild(const std::function<std::string()>& fn) {
    auto r = RunInChild(fn);
    EXPECT_EQ(r.Failure, "") << r.StdErr;
    EXPECT_TRUE(r.Exited && r.ExitCode == 0) << "the child ended with " << r.ExitCode << "\n" << r.StdErr;
  }
  std::string Dir;
  std::optional<TScopedEnv> Settings, Runtime;
};

// A note of channel 0 at its sample's pitch, as a pattern's notes hold it (24 bytes).
std::vector<uint8_t> NoteOfFirstChannel(int32_t tick, int32_t length) {
  std::vector<uint8_t> note(24, 0);
  std::memcpy(note.data(), &tick, 4);
  note[5] = 0x40;
  std::memcpy(note.data() + 8, &length, 4);
  note[12] = 60;
  note[16] = 120, note[18] = 64, note[20] = 64, note[21] = 100, note[22] = 128, note[23] = 128;
  return note;
}

// A project of two channels at a tempo of its own.
std::vector<uint8_t> TwoChannelProject(uint32_t milliBPM) {
  return TKwPBuilder(0).Version("12.0.0").DWord(156, milliBPM).Word(64, 0).Word(64, 1).Done();
}

// Waits up to two seconds for cond, giving the engine's GUI loop its turns.
bool Eventually(const std::function<bool()>& cond) {
  for (int i = 0; i < 200; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return cond();
}

// Whether another thread standing in for the host's audio thread gets the mixer lock at once.
bool MixerLockFree(TTarloComInstance* in) {
  auto done = std::async(std::launch::async, [in] {
    in->LockMixer();
    in->UnlockMixer();
  });
  return done.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
}

int NotifyCount(TTestHost& host, int32_t kind) {
  int n = 0;
  for (const auto& e : host.NotificationsNow()) n += e.Kind == kind ? 1 : 0;
  return n;
}

// A host stream that fails: reads stop or raise part way, a size is claimed that is not
// there, or writes stop or raise.
class TFailingStream final : public IHostStream {
 public:
  enum TFailure { ReadStops, ReadRaises, ClaimsTerabyte, WriteStops, WriteRaises };
  TFailingStream(TFailure failure, std::vector<uint8_t> data) : Failure(failure), Data(std::move(data)) {}

  int32_t Read(void* buffer, int32_t count) override {
    const int64_t half = static_cast<int64_t>(Data.size()) / 2;
    if (Pos >= half && Failure == ReadStops) return -1;
    if (Pos >= half && Failure == ReadRaises) throw std::runtime_error("the host's storage went away");
    const int64_t limit = Failure == ClaimsTerabyte ? static_cast<int64_t>(Data.size()) : half;
    const int32_t n = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(count, limit - Pos)));
    std::memcpy(buffer, Data.data() + Pos, static_cast<size_t>(n));
    Pos += n;
    return n;
  }
  int32_t Write(const void*, int32_t count) override {
    if (Written > 100 && Failure == WriteRaises) throw std::runtime_error("the host's storage is full");
    if (Written > 100) return -1;
    Written += count;
    return count;
  }
  int64_t Seek(int64_t offset, int32_t origin) override {
    const int64_t size = Failure == ClaimsTerabyte ? int64_t(1) << 40 : static_cast<int64_t>(Data.size());
    const int64_t base = origin == 0 ? 0 : origin == 1 ? Pos : size;
    if (base + offset < 0) return -1;
    return Pos = base + offset;
  }

  TFailure Failure;
  std::vector<uint8_t> Data;
  int64_t Pos = 0, Written = 0;
};

TEST_F(HostBoundary, FailingHostStreamsLeaveTheSongAndNoLockHeld) {
  ExpectInChild([] {
    TTestHost host;
    CHECK(host.Load());
    CHECK(host.Create(kQuietStart) == kTarloStarted);
    TTarloComInstance* in = host.Instance;
    TMemoryHostStream good;
    good.Data = TwoChannelProject(133500);
    in->StreamProject(&good, 0);
    CHECK(in->Transport(kTempoID, 0, 1) == 133500);
    CHECK(in->SetOption(4, 0, 0) == 2);
    const int notified = NotifyCount(host, 0);

    const TFailingStream::TFailure failures[] = {TFailingStream::ReadStops, TFailingStream::ReadRaises,
                                                 TFailingStream::ClaimsTerabyte, TFailingStream::WriteStops,
                                                 TFailingStream::WriteRaises};
    for (auto failure : failures) {
      TFailingStream stream(failure, TwoChannelProject(99000));
      const bool save = failure == TFailingStream::WriteStops || failure == TFailingStream::WriteRaises;
      in->StreamProject(&stream, save ? 1 : 0);
      CHECK(in->Transport(kTempoID, 0, 1) == 133500);
      CHECK(in->SetOption(4, 0, 0) == 2);
      CHECK(MixerLockFree(in));
      if (save) {
        CHECK(stream.Written > 0);
      } else if (failure == TFailingStream::ClaimsTerabyte) {
        CHECK(stream.Pos == 0);  // nothing is read for such a claim
      } else {
        CHECK(stream.Pos > 0);
      }
    }
    CHECK(NotifyCount(host, 0) == notified);  // no failed load touched the channel list
    // The engine still takes a good project.
    TMemoryHostStream again;
    again.Data = TwoChannelProject(120000);
    in->StreamProject(&again, 0);
    CHECK(in->Transport(kTempoID, 0, 1) == 120000);
    in->Release();
    return std::string();
  });
}

// Memory for n values of T that ends where a page nobody may touch begins: a write past the
// end faults at once.
template <class T>
class TGuarded {
 public:
  explicit TGuarded(size_t n) : Page(static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
    Bytes = (n * sizeof(T) + Page - 1) / Page * Page;
    Base = static_cast<uint8_t*>(mmap(nullptr, Bytes + Page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (Base == MAP_FAILED) throw std::runtime_error("mmap failed");
    if (mprotect(Base + Bytes, Page, PROT_NONE) != 0) throw std::runtime_error("mprotect failed");
    Data = reinterpret_cast<T*>(Base + Bytes - n * sizeof(T));
  }
  ~TGuarded() { munmap(Base, Bytes + Page); }
  TGuarded(const TGuarded&) = delete;
  TGuarded& operator=(const TGuarded&) = delete;
  T* Data;

 private:
  size_t Page, Bytes = 0;
  uint8_t* Base = nullptr;
};

// The host's GUI thread turns the buffers interleaved and asks for four ports while its audio
// thread is inside a block of one separate stereo port: the block keeps to what it began with.
TEST_F(HostBoundary, ABlockKeepsItsLayoutWhateverTheOptionsSayMeanwhile) {
  ExpectInChild([] {
    TTestHost host;
    CHECK(host.Load());
    CHECK(host.Create(kQuietStart) == kTarloStarted);
    TTarloComInstance* in = host.Instance;
    constexpr int32_t kFrames = 256;
    in->SetOption(1, 0, kFrames);
    in->SetOption(6, 0, 0);
    CHECK(in->SetOption(5, 0, 1) == 1);
    TGuarded<float> left(kFrames), right(kFrames);
    TGuarded<float*> ports(2);
    ports.Data[0] = left.Data;
    ports.Data[1] = right.Data;
    for (int round = 0; round < 3; ++round) {
      in->BeginAudioBlock(ports.Data, 0.0, kFrames, 0);
      std::thread gui([in] {
        in->SetOption(6, 0, 1);
        in->SetOption(5, 0, 4);  // waits for the block's end: the output re-opens under the mixer lock
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      in->Render(kFrames / 2);
      in->Render(kFrames / 2);
      in->EndAudioBlock();
      gui.join();
      in->SetOption(6, 0, 0);
      CHECK(in->SetOption(5, 0, 1) == 1);
    }
    CHECK(MixerLockFree(in));
    in->Release();
    return std::string();
  });
}

// What the host finds after its calls: a block's frames cleared in every port before the
// engine adds into them, the playlist window's length, and its stream just behind the length
// of a saved project's data chunk.
TEST_F(HostBoundary, BlocksBeginSilentLengthsAreTheWindowsAndSavesEndBehindTheChunkLength) {
  ExpectInChild([] {
    TTestHost host;
    CHECK(host.Load());
    CHECK(host.Create(kQuietStart) == kTarloStarted);
    TTarloComInstance* in = host.Instance;
    in->SetOption(1, 0, 256);
    for (int32_t interleaved : {0, 1}) {
      in->SetOption(6, 0, interleaved);
      CHECK(in->SetOption(5, 0, 2) == 1);
      const int32_t buffers = interleaved ? 2 : 4, perFrame = interleaved ? 2 : 1;
      for (bool playing : {false, true}) {
        in->SetHostValue(playing ? 1 : 0);
        CHECK(Eventually([&] { return in->Transport(-1, 0, 1) == (playing ? 1 : 0); }));
        // Each buffer holds the block and a sentinel behind it that stays the host's.
        std::vector<std::vector<float>> data(static_cast<size_t>(buffers), std::vector<float>(200 * perFrame + 1, 7.0f));
        std::vector<float*> ptrs;
        for (auto& d : data) ptrs.push_back(d.data());
        in->BeginAudioBlock(ptrs.data(), 0.0, 200, 0);
        for (auto& d : data) {
          for (int32_t i = 0; i < 200 * perFrame; ++i) CHECK(d[static_cast<size_t>(i)] == 0.0f);
          CHECK(d.back() == 7.0f);
        }
        in->EndAudioBlock();
      }
      in->SetHostValue(0);
    }
    in->SetOption(6, 0, 0);

    // Pattern mode, an empty pattern: one bar; a note that ends a tick into the second bar
    // makes it two.
    CHECK(in->Transport(-3, 0, 0) == 384);
    TMemoryHostStream project;
    const std::vector<uint8_t> note = NoteOfFirstChannel(0, 385);
    project.Data = TKwPBuilder(0).Version("12.0.0").Word(67, 1).Word(64, 0).Word(65, 1).Data(224, note.data(), 24).Done();
    in->StreamProject(&project, 0);
    CHECK(in->Transport(-3, 0, 0) == 768);

    // Saved, the stream stands just behind the data chunk's length, where the writer left it.
    TMemoryHostStream saved;
    saved.Data.assign(5, 0xEE);  // the host's own bytes before the project
    saved.Pos = 5;
    in->StreamProject(&saved, 1);
    CHECK(saved.Data.size() > 5 + 22);
    CHECK(std::memcmp(saved.Data.data() + 5 + 14, "Kwdt", 4) == 0);
    CHECK(saved.Pos == 5 + 22);
    in->Release();
    return std::string();
  });
}

constexpr int32_t kBeats = 8;  // the pattern's notes: one on each beat 0..7
constexpr int32_t kTicksPerBeat = 96;
constexpr double kBeatSeconds = 0.5;  // at 120 BPM

// A mono 16-bit WAV of a 1 kHz sine at three quarters of full scale, starting at its peak so
// that its first frame already sounds.
void WriteSine(const std::string& path, int32_t rate, int32_t frames) {
  std::vector<int16_t> pcm(static_cast<size_t>(frames));
  for (int32_t i = 0; i < frames; ++i)
    pcm[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(24576 * std::cos(2 * M_PI * 1000.0 * i / rate)));
  auto u32 = [](std::ofstream& f, uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](std::ofstream& f, uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  std::ofstream f(path, std::ios::binary);
  const uint32_t data = static_cast<uint32_t>(frames) * 2;
  f.write("RIFF", 4);
  u32(f, 36 + data);
  f.write("WAVEfmt ", 8);
  u32(f, 16);
  u16(f, 1);
  u16(f, 1);
  u32(f, static_cast<uint32_t>(rate));
  u32(f, static_cast<uint32_t>(rate) * 2);
  u16(f, 2);
  u16(f, 16);
  f.write("data", 4);
  u32(f, data);
  f.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(data));
}

// A project at 120 BPM: one sampler channel on the sine, pattern 1 of two bars with a note of
// an eighth beat on every beat, at the sample's own pitch. In song mode the playlist plays the
// pattern once from its start; in pattern mode the pattern loops.
std::vector<uint8_t> SineProject(const std::string& sample, bool songMode) {
  std::vector<uint8_t> notes;
  for (int32_t beat = 0; beat < kBeats; ++beat) {
    const std::vector<uint8_t> note = NoteOfFirstChannel(beat * kTicksPerBeat, 12);
    notes.insert(notes.end(), note.begin(), note.end());
  }
  // The playlist item (32 bytes): at tick 0, pattern 1, the pattern's length, on the first
  // playlist track, the whole pattern.
  std::vector<uint8_t> item(32, 0);
  const int32_t pos = 0, ref = 0x50015000, length = kBeats * kTicksPerBeat, whole = -1;
  const int16_t track = 198;
  std::memcpy(item.data(), &pos, 4);
  std::memcpy(item.data() + 4, &ref, 4);
  std::memcpy(item.data() + 8, &length, 4);
  std::memcpy(item.data() + 12, &track, 2);
  item[16] = 120, item[18] = 64, item[20] = 64, item[21] = 100, item[22] = 128, item[23] = 128;
  std::memcpy(item.data() + 24, &whole, 4);
  std::memcpy(item.data() + 28, &whole, 4);
  return TKwPBuilder(0)
      .Version("12.0.0")
      .DWord(156, 120000)
      .Byte(9, songMode ? 1 : 0)
      .Word(67, 1)
      .Word(65, 1)
      .Data(224, notes.data(), notes.size())
      .Word(64, 0)
      .Byte(21, 0)
      .Utf16(196, sample)
      .Data(233, item.data(), item.size())
      .Done();
}

// The notes of SineProject from a beat on, in the left channel as it came out: each onset (the
// first frame that sounds, searched from 10 ms before its beat) within 1 ms of its beat, counted
// from the first frame. A line a note goes to report; false when a note is off its beat.
bool OnsetsOnBeat(const std::vector<float>& out, int32_t rate, double fromBeat, const std::string& what,
                  std::string& report) {
  const double beatFrames = rate * kBeatSeconds;
  bool onBeat = !out.empty();
  for (int32_t beat = static_cast<int32_t>(std::ceil(fromBeat)); beat < kBeats; ++beat) {
    const double expected = (beat - fromBeat) * beatFrames;
    int32_t onset = -1;
    for (size_t i = static_cast<size_t>(std::max(0.0, expected - rate / 100.0)); i < out.size(); ++i)
      if (std::fabs(out[i]) > 1e-3f) {
        onset = static_cast<int32_t>(i);
        break;
      }
    const bool ok = onset >= 0 && std::fabs(onset - expected) <= rate / 1000.0;
    report += what + ": beat " + std::to_string(beat) + " at frame " + std::to_string(onset) + ", expected " +
              std::to_string(std::lround(expected)) + (ok ? "\n" : "  <- off the beat\n");
    onBeat = onBeat && ok;
  }
  return onBeat;
}

// How a host drives the engine's transport and blocks.
enum class THostStyle {
  Once,             // its position once when it starts; blocks on its audio thread
  PlayThenPlace,    // its play state, then its position; blocks on its audio thread
  ChecksOneThread,  // its position once, then in step before every block, all on one thread
  ChecksAudio,      // its position once, then in step before every block from its audio thread
};

struct THostPlayCase {
  bool SongMode;
  int32_t Rate, Block;
  THostStyle Style;
  double StartBeat;  // where the host's timeline starts
};

std::string HostPlayCaseName(const THostPlayCase& c) {
  static const char* const styles[] = {"position once", "play state then position",
                                       "position checked each block on one thread",
                                       "position checked each block on the audio thread"};
  return std::string(c.SongMode ? "song mode, " : "pattern mode, ") + std::to_string(c.Rate) + " Hz, blocks of " +
         std::to_string(c.Block) + ", " + styles[static_cast<int>(c.Style)] + ", from beat " +
         std::to_string(c.StartBeat);
}

// A host written from the public header plays a project with a note on every beat: after
// its tempo and its position, playing, each note sounds within 1 ms of its beat on the
// host's timeline, from the first block on. The same holds after the host moves to beat 3
// while playing, and after it stops and starts again at beat 3.
TEST_F(HostBoundary, NotesSoundOnTheHostsBeats) {
  using enum THostStyle;
  const THostPlayCase cases[] = {
      {true, 44100, 64, ChecksOneThread, 0},   {true, 44100, 512, ChecksOneThread, 0},
      {true, 44100, 4096, ChecksOneThread, 0}, {true, 48000, 64, ChecksOneThread, 0},
      {true, 48000, 512, ChecksOneThread, 0},  {true, 48000, 4096, ChecksOneThread, 0},
      {true, 44100, 512, PlayThenPlace, 0},    {true, 48000, 64, PlayThenPlace, 0},
      {true, 44100, 512, Once, 0},             {true, 48000, 512, ChecksAudio, 0},
      {true, 44100, 512, Once, 0.45},          {true, 48000, 4096, ChecksAudio, 1.6},
      {false, 44100, 512, ChecksOneThread, 0}, {false, 48000, 4096, PlayThenPlace, 0},
      {false, 44100, 64, Once, 2.25}};
  for (const THostPlayCase& c : cases) {
    SCOPED_TRACE(HostPlayCaseName(c));
    const std::string sample = Dir + "/sine.wav";
    WriteSine(sample, c.Rate, c.Rate / 10);  // a sampler plays it whole: 100 ms of sound, then silence
    ExpectInChild([&] {
      TTestHost host;
      CHECK(host.Load());
      CHECK(host.Create(kQuietStart) == kTarloStarted);
      TTarloComInstance* in = host.Instance;
      in->SetOption(2, 0, c.Rate);
      in->SetOption(1, 0, c.Block);
      in->SetOption(6, 0, 0);
      CHECK(in->SetOption(5, 0, 1) == 1);
      TMemoryHostStream project;
      project.Data = SineProject(sample, c.SongMode);
      in->StreamProject(&project, 0);
      CHECK(in->SetOption(4, 0, 0) == 1);
      in->SetTempo(120.0f);
      in->SetHostValue(-1);  // the host has no play state: nothing changes
      CHECK(in->Transport(-1, 0, 1) == 0);

      // The host plays its timeline from a beat: it tells the engine, then renders blocks and
      // keeps the left channel. Sentinels in the buffers must be cleared by each block's start.
      const double beatFrames = c.Rate * kBeatSeconds;
      bool cleared = true;
      auto play = [&](double fromBeat, double beats) {
        if (c.Style == PlayThenPlace) in->SetHostValue(1);
        in->SyncPosition(fromBeat, 1, 0);
        const bool playing = in->Transport(-1, 0, 1) == 1;
        const int32_t blocks = static_cast<int32_t>(std::ceil(beats * beatFrames / c.Block));
        std::vector<float> out;
        auto render = [&] {
          std::vector<float> left(static_cast<size_t>(c.Block)), right(static_cast<size_t>(c.Block));
          float* ports[2] = {left.data(), right.data()};
          for (int32_t b = 0; b < blocks; ++b) {
            // In step with the host's timeline nothing moves.
            if (c.Style == ChecksOneThread || c.Style == ChecksAudio)
              in->SyncPosition(fromBeat + b * double(c.Block) / beatFrames, 1, 1);
            std::fill(left.begin(), left.end(), 123.0f);
            std::fill(right.begin(), right.end(), 123.0f);
            in->BeginAudioBlock(ports, 0.0, c.Block, 0);
            for (float v : left) cleared = cleared && v == 0.0f;
            in->Render(c.Block);
            in->EndAudioBlock();
            out.insert(out.end(), left.begin(), left.end());
          }
        };
        if (c.Style == ChecksOneThread) render();
        else std::thread(render).join();
        return playing ? out : std::vector<float>();
      };
      std::string report;
      // Plays from a beat to half a beat past the last note and checks those notes.
      auto playOnBeat = [&](double fromBeat, const char* what) {
        return OnsetsOnBeat(play(fromBeat, kBeats - fromBeat + 0.5), c.Rate, fromBeat, what, report);
      };
      bool onBeat = playOnBeat(c.StartBeat, "started");
      in->SetHostValue(-1);
      CHECK(in->Transport(-1, 0, 1) == 1);
      onBeat = playOnBeat(3.0, "moved to beat 3 while playing") && onBeat;
      in->SetHostValue(0);  // stopped by the host, then started again at beat 3
      CHECK(in->Transport(-1, 0, 1) == 0);
      onBeat = playOnBeat(3.0, "started again at beat 3") && onBeat;
      if (!onBeat) return "notes off the beat:\n" + report;
      CHECK(cleared);
      in->Release();
      return std::string();
    });
  }
}

// The same project rendered by the standalone program from its command line, with no host:
// its notes fall on their beats as well, read from the file by sox.
TEST_F(HostBoundary, TheLauncherRendersTheseNotesOnTheirBeatsToo) {
  if (FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  // The program's own folders live in this test's folder while it runs.
  std::vector<std::pair<const char*, std::optional<std::string>>> saved;
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
    const char* v = std::getenv(name);
    saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    setenv(name, (Dir + "/" + name).c_str(), 1);
  }
  constexpr int32_t kRate = 44100;  // the program's own rate with fresh settings
  for (const bool songMode : {true, false}) {
    const std::string what = songMode ? "song mode" : "pattern mode";
    SCOPED_TRACE(what);
    const std::string sample = Dir + "/sine.wav", project = Dir + "/beats.kwp", wav = Dir + "/out.wav",
                      left = Dir + "/left.f32";
    WriteSine(sample, kRate, kRate / 10);
    WriteFile(project, SineProject(sample, songMode));
    TRunningProgram program;
    ASSERT_TRUE(program.Start({project, "/R" + wav})) << program.Seen;
    EXPECT_EQ(program.Stop(SIGTERM), 0) << program.Seen;
    std::string rate;
    ASSERT_TRUE(RunToolOutput("soxi", {"-r", wav}, rate));
    EXPECT_EQ(rate, std::to_string(kRate) + "\n");
    ASSERT_TRUE(RunTool("sox", {wav, "-t", "f32", left, "remix", "1"}));
    std::ifstream in(left, std::ios::binary);
    std::vector<float> out;
    for (float v; in.read(reinterpret_cast<char*>(&v), sizeof(v));) out.push_back(v);
    std::string report;
    EXPECT_TRUE(OnsetsOnBeat(out, kRate, 0.0, what, report)) << report;
  }
  for (const auto& [name, value] : saved) {
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
}

// The host's audio thread hands the play state over; the engine's own GUI loop applies it.
TEST_F(HostBoundary, PlayStateFromTheAudioThreadArrivesThroughTheGUILoop) {
  ExpectInChild([] {
    TTestHost host;
    CHECK(host.Load());
    CHECK(host.Create(kQuietStart) == kTarloStarted);
    TTarloComInstance* in = host.Instance;
    auto fromAudioThread = [](const std::function<void()>& call) { std::thread(call).join(); };
    auto playing = [in] { return in->Transport(-1, 0, 1) == 1; };
    CHECK(!playing());
    fromAudioThread([in] { in->SetHostValue(1); });
    CHECK(Eventually(playing));
    fromAudioThread([in] { in->SetHostValue(0); });
    CHECK(Eventually([&] { return !playing(); }));
    fromAudioThread([in] { in->SyncPosition(8.0, 1, 0); });
    CHECK(Eventually(playing));
    fromAudioThread([in] { in->SyncPosition(16.0, 1, 1); });  // the resynchronizing form
    fromAudioThread([in] { in->SyncPosition(2.0, 0, 0); });
    CHECK(Eventually([&] { return !playing(); }));
    // Host MIDI from the audio thread is queued for the GUI loop, not handled there.
    fromAudioThread([in] { in->HostMIDI(0x7F3C90); });
    in->Release();
    return std::string();
  });
}

TEST_F(HostBoundary, AProjectLoadTellsTheHostOnceThatTheChannelsChanged) {
  ExpectInChild([] {
    TTestHost host;
    CHECK(host.Load());
    CHECK(host.Create(kQuietStart) == kTarloStarted);
    TTarloComInstance* in = host.Instance;
    CHECK(NotifyCount(host, 0) == 0);
    TMemoryHostStream stream;
    stream.Data = TwoChannelProject(128000);
    in->StreamProject(&stream, 0);
    CHECK(in->SetOption(4, 0, 0) == 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a few GUI-loop turns
    CHECK(NotifyCount(host, 0) == 1);
    in->Release();
    return std::string();
  });
}

// While a project loads the engine is busy: what the host's audio thread asks meanwhile is
// not done, as for any busy engine.
TEST_F(HostBoundary, TheEngineIsBusyWhileAProjectLoads) {
  ExpectInChild([] {
    TTestHost host;
    CHECK(host.Load());
    CHECK(host.Create(kQuietStart) == kTarloStarted);
    TTarloComInstance* in = host.Instance;
    class TAskingStream final : public IHostStream {
     public:
      int32_t Read(void* buffer, int32_t count) override {
        if (!Asked) {
          Asked = true;
          std::thread([this] {
            In->SetHostValue(1);
            In->SyncPosition(4.0, 1, 0);
          }).join();
        }
        return Inner.Read(buffer, count);
      }
      int32_t Write(const void*, int32_t) override { return 0; }
      int64_t Seek(int64_t offset, int32_t origin) override { return Inner.Seek(offset, origin); }
      TTarloComInstance* In = nullptr;
      TMemoryHostStream Inner;
      bool Asked = false;
    } stream;
    stream.In = in;
    stream.Inner.Data = TwoChannelProject(128000);
    in->StreamProject(&stream, 0);
    CHECK(in->Transport(kTempoID, 0, 1) == 128000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a few GUI-loop turns
    CHECK(in->Transport(-1, 0, 1) == 0);
    std::thread([in] { in->SetHostValue(1); }).join();  // once loaded, the same call plays
    CHECK(Eventually([in] { return in->Transport(-1, 0, 1) == 1; }));
    in->Release();
    return std::string();
  });
}

TEST_F(HostBoundary, OpenFileLoadsAProjectThroughTheProjectReader) {
  const std::string file = Dir + "/tempo.kwp";
  WriteFile(file, TwoChannelProject(133500));
  ExpectInChild([file, this] {
    TTestHost host;
    CHECK(host.Load());
    CHECK(host.Create(kQuietStart) == kTarloStarted);
    TTarloComInstance* in = host.Instance;
    CHECK(!in->OpenFile((Dir + "/missing.kwp").c_str(), 0));
    CHECK(in->Transport(kTempoID, 0, 1) == 140000);
    CHECK(in->OpenFile(file.c_str(), 0));
    CHECK(in->Transport(kTempoID, 0, 1) == 133500);
    CHECK(in->SetOption(4, 0, 0) == 2);
    CHECK(in->IsProjectFile(file.c_str()));
    CHECK(!in->IsProjectFile((Dir + "/missing.kwp").c_str()));
    in->Release();
    return std::string();
  });
}

// The project as the engine gives it to the host, event by event, without the time worked
// on it (which grows with the clock).
std::vector<uint8_t> SavedProject(TTarloComInstance* in) {
  constexpr uint8_t kWorkTime = 237;
  TMemoryHostStream saved;
  in->StreamProject(&saved, 1);
  std::vector<uint8_t> out(saved.Data.begin(), saved.Data.begin() + std::min<size_t>(saved.Data.size(), 22));
  for (const TKwPEvent& e : KwPEvents(saved.Data)) {
    out.push_back(e.ID);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(e.Value >> (8 * i)));
    const size_t n = e.ID == kWorkTime ? std::min<size_t>(e.Payload.size(), 8) : e.Payload.size();
    out.insert(out.end(), e.Payload.begin(), e.Payload.begin() + static_cast<std::ptrdiff_t>(n));
  }
  return out;
}

// A newer project the user declines (through the host's stream and through OpenFile) and a
// cut mobile project change nothing of the song, and the host hears of no channel change.
TEST_F(HostBoundary, ADeclinedOrDamagedFileLeavesTheSongAsItWas) {
  const std::string newerFile = Dir + "/newer.kwp", mobileFile = Dir + "/cut.kwm";
  const auto newer = TKwPBuilder(0).Version("99.0").DWord(156, 97000).Word(64, 0).Word(64, 1).Word(64, 2).Done();
  WriteFile(newerFile, newer);
  TKwmFile mobile;
  mobile.Head(4, 48, 192, 90, 3);
  mobile.Track(1, 0, 100, u"Lead").Notes(1, {{0, 48, 48, 100, {}}});
  WriteFile(mobileFile, std::vector<uint8_t>(mobile.Out.Bytes.begin(), mobile.Out.Bytes.end() - 5));
  ExpectInChild([&] {
    TTestHost host;
    CHECK(host.Load());
    CHECK(host.Create(kQuietStart) == kTarloStarted);
    TTarloComInstance* in = host.Instance;
    TMemoryHostStream stream;
    stream.Data = TwoChannelProject(128000);
    in->StreamProject(&stream, 0);
    CHECK(Eventually([&] { return NotifyCount(host, 0) == 1; }));
    const std::vector<uint8_t> before = SavedProject(in);
    CHECK(before.size() > 22);
    setenv("KW_MSGBOX_ANSWER", "7", 1);  // "No" to the newer-version question
    TMemoryHostStream declined;
    declined.Data = newer;
    in->StreamProject(&declined, 0);
    CHECK(!in->OpenFile(newerFile.c_str(), 0));
    CHECK(!in->OpenFile(mobileFile.c_str(), 0));
    CHECK(SavedProject(in) == before);
    CHECK(in->Transport(kTempoID, 0, 1) == 128000);
    CHECK(in->SetOption(4, 0, 0) == 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a few GUI-loop turns
    CHECK(NotifyCount(host, 0) == 1);
    setenv("KW_MSGBOX_ANSWER", "6", 1);  // "Yes"
    CHECK(in->OpenFile(newerFile.c_str(), 0));
    CHECK(in->Transport(kTempoID, 0, 1) == 97000);
    CHECK(in->SetOption(4, 0, 0) == 3);
    unsetenv("KW_MSGBOX_ANSWER");
    in->Release();
    return std::string();
  });
}

TEST_F(HostBoundary, AMistypedSettingStartsWithItsDefault) {
  std::ofstream(Dir + "/settings.reg") << "KwRegistry 1\n"
                                       << "[Software\\\\Quillmark\\\\Veldane 12\\\\General\\\\MIDIForm]\n"
                                       << "\"SplashBox\"=hex:01\n";
  ExpectInChild([] {
    TTestHost host;
    CHECK(host.Load());
    CHECK(host.Create(kHostFlagHosted | kHostFlagNoStartSound) == kTarloStarted);
    CHECK(host.Instance != nullptr);
    host.Instance->Release();
    return std::string();
  });
}

// True when the process has a file of the folder mapped, that is a library loaded from it.
bool LoadedFrom(const std::string& folder) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(folder + "/") != std::string::npos) return true;
  return false;
}

// The settings name the folder the shared libraries are loaded from: a settings folder
// others may write to is not trusted, and nothing is loaded from the folder it names.
TEST_F(HostBoundary, SettingsOthersMayChangeNameNoLibraryFolder) {
  const std::string libs = Dir + "/libs";
  std::filesystem::create_directory(libs);
  for (const char* name : {"VorirArevUdaru.so", "dsp_ipp.so"})
    std::filesystem::copy_file(std::string(KW_PROGRAM_DIR) + "/" + name, libs + "/" + name);
  const std::string settingsDir = Dir + "/config";
  std::filesystem::create_directory(settingsDir);
  std::ofstream(settingsDir + "/settings.reg") << "KwRegistry 1\n"
                                               << "[Software\\\\Quillmark\\\\Shared\\\\Paths]\n"
                                               << "\"Shared DLLs\"=sz:\"" << libs << "/\"\n";
  setenv("KW_SETTINGS_FILE", (settingsDir + "/settings.reg").c_str(), 1);
  for (mode_t mode : {0700, 0777}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(chmod(settingsDir.c_str(), mode), 0);
    auto r = RunInChild([&] {
      TTestHost host;
      CHECK(host.Load());
      CHECK(LoadedFrom(libs) == (mode == 0700));
      CHECK(host.Create(kQuietStart) == kTarloStarted);
      host.Instance->Release();
      return std::string();
    });
    EXPECT_EQ(r.Failure, "") << r.StdErr;
    const bool warned = r.StdErr.find("is not private") != std::string::npos;
    EXPECT_EQ(warned, mode == 0777) << r.StdErr;
  }
}

// A host that ends without Release: the engine's own threads end with the library, and the
// process exits cleanly.
TEST_F(HostBoundary, AHostEndingWithoutReleaseExitsCleanly) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  auto r = RunProgram({self, "--host-start-keep"}, {});
  EXPECT_TRUE(r.Exited) << r.StdErr;
  EXPECT_EQ(r.ExitCode, kTarloStarted) << r.StdErr;
  EXPECT_EQ(r.StdErr.find("Sanitizer"), std::string::npos) << r.StdErr;
}

}  // namespace
}  // namespace kw::test
