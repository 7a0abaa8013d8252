// The engine as a plugin shell and the launcher see it: through the exported entry point,
// the host record and the instance's operations.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "support/HeadlessEngine.h"
#include "support/KwPBuilder.h"
#include "support/RunningProgram.h"
#include "support/ScopedEnv.h"
#include "support/TestHost.h"

namespace kw::test {
namespace {

// Every scenario gets its own settings file, runtime folder and home (the setup switches
// write desktop files there).
class HostedEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kwhost.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    Dir = tmpl;
    const std::pair<const char*, std::string> values[] = {
        {"HOME", Dir},          {"XDG_DATA_HOME", Dir + "/data"},          {"XDG_CONFIG_HOME", Dir + "/config"},
        {"XDG_CACHE_HOME", Dir + "/cache"}, {"KW_SETTINGS_FILE", Dir + "/settings.reg"}, {"XDG_RUNTIME_DIR", Dir}};
    for (const auto& [name, value] : values) Env.push_back(std::make_unique<TScopedEnv>(name, value));
    Env.push_back(std::make_unique<TScopedEnv>("KW_MSGBOX_ANSWER", nullptr));
  }
  void TearDown() override {
    Env.clear();
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }
  // The values the test runs with; the old ones come back after it.
  std::vector<std::unique_ptr<TScopedEnv>> Env;
  std::string Dir;
};

// A saved project with the payload of its work-time event (id 237) zeroed: the time spent
// on a project grows between two saves.
std::vector<uint8_t> WithoutWorkTime(std::vector<uint8_t> d) {
  size_t i = 22;  // header chunk and the data chunk's head
  while (i < d.size()) {
    const uint8_t id = d[i++];
    size_t n = id < 64 ? 1 : id < 128 ? 2 : id < 192 ? 4 : 0;
    if (id >= 192)
      for (int shift = 0; i < d.size(); shift += 7) {
        const uint8_t c = d[i++];
        n |= static_cast<size_t>(c & 0x7F) << shift;
        if (!(c & 0x80)) break;
      }
    if (id == 237)
      for (size_t k = i; k < i + n && k < d.size(); ++k) d[k] = 0;
    i += n;
  }
  return d;
}

#define CHECK(cond) \
  if (!(cond)) return std::string("failed: " #cond)

TEST_F(HostedEngine, RefusalsLeaveTheInstanceNil) {
  auto r = RunInChild([] {
    TTestHost host;
    CHECK(host.Load());
    CHECK(host.Create(kHostFlagHosted, 1) == kTarloVersionMismatch);
    CHECK(host.Instance == nullptr);
    return std::string();
  });
  EXPECT_EQ(r.Failure, "");
  EXPECT_NE(r.StdErr.find("[Error] This version of Veldane doesn't match."), std::string::npos) << r.StdErr;

  r = RunInChild([] {
    TTestHost first, second;
    CHECK(first.Load() && second.Load());
    CHECK(first.Create(kHostFlagHosted | kHostFlagNoSplash | kHostFlagNoStartSound) == kTarloStarted);
    CHECK(first.Instance != nullptr);
    CHECK(second.Create(kHostFlagHosted) == kTarloAlreadyRunning);
    CHECK(second.Instance == nullptr);
    // Even after the first is released, a process runs one engine only.
    first.Instance->Release();
    CHECK(second.Create(kHostFlagHosted) == kTarloAlreadyRunning);
    return std::string();
  });
  EXPECT_EQ(r.Failure, "");
  EXPECT_NE(r.StdErr.find("[Error] Another instance of Veldane is already opened."), std::string::npos);
}

// Two threads of a host create the engine at the same moment: one gets it, the other is
// refused, and the process goes on.
TEST_F(HostedEngine, TwoThreadsCreatingAtOnceGetOneInstance) {
  // Loaded (and relocated) once here, before the rounds fork: each round's child then starts the
  // engine from the loaded library, and the start is what the two threads race for.
  void* loaded = dlopen((std::string(KW_PROGRAM_DIR) + "/libKwEngine.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(loaded, nullptr) << dlerror();
  struct TUnload {
    void* Module;
    ~TUnload() { dlclose(Module); }
  } const unload{loaded};
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    auto r = RunInChild([] {
      TTestHost hosts[2];
      CHECK(hosts[0].Load() && hosts[1].Load());
      std::atomic<int> ready{0};
      int32_t results[2] = {-1, -1};
      auto create = [&](int i) {
        ++ready;
        while (ready.load() < 2) {
        }
        results[i] = hosts[i].Create(kHostFlagHosted | kHostFlagNoSplash | kHostFlagNoStartSound);
      };
      std::thread a(create, 0), b(create, 1);
      a.join();
      b.join();
      const int started = results[0] == kTarloStarted ? 0 : 1;
      CHECK(results[started] == kTarloStarted);
      CHECK(results[1 - started] == kTarloAlreadyRunning);
      CHECK(hosts[started].Instance != nullptr);
      CHECK(hosts[1 - started].Instance == nullptr);
      CHECK(hosts[started].Instance->SetOption(4, 0, 0) == 0);  // the one engine answers
      hosts[started].Instance->Release();
      return std::string();
    });
    ASSERT_TRUE(r.Exited && r.ExitCode == 0) << r.ExitCode << "\n" << r.StdErr;
    ASSERT_EQ(r.Failure, "") << r.StdErr;
  }
}

TEST_F(HostedEngine, InstanceOperationsAnswerTheHost) {
  auto r = RunInChild([] {
    TTestHost host;
    CHECK(host.Load());
    CHECK(host.Create(kHostFlagHosted | kHostFlagNoSplash | kHostFlagNoStartSound) == kTarloStarted);
    TTarloComInstance* in = host.Instance;
    CHECK(in->SetOption(4, 0, 0) == 0);  // no channels in an empty song

    // Kind 2 toggles; twice restores the first visibility; the host hears each change.
    bool first = in->ShowMainWindow(0);
    CHECK(!first);
    CHECK(in->ShowMainWindow(2));
    CHECK(!in->ShowMainWindow(2));
    const auto notes = host.NotificationsNow();
    CHECK(notes.size() == 2);
    CHECK(notes[0].Kind == 1 && notes[0].B == 1);
    CHECK(notes[1].Kind == 1 && notes[1].B == 0);

    // Names: only kind 0 and an existing channel write the buffer.
    char name[256];
    std::memset(name, 'x', sizeof(name));
    in->GetChannelName(1, 0, 0, name);
    in->GetChannelName(0, in->SetOption(4, 0, 0), 0, name);
    for (char c : name) CHECK(c == 'x');

    // Files the instance does not open, and the tempo and position calls.
    CHECK(!in->OpenFile("/tmp/readme.txt", 1));
    CHECK(!in->IsProjectFile("/tmp/song.wav"));
    in->SetTempo(120.0f);
    in->SyncPosition(4.0, 1, 0);
    in->SetHostValue(0);
    CHECK(in->Transport(-1, 0, 1) == 0);
    CHECK(in->Transport(-2, 0, 0) == 0);

    // Audio blocks on the host's own buffers: two separate stereo ports.
    CHECK(in->SetOption(1, 0, 128) == 0);
    CHECK(in->SetOption(5, 0, 2) == 1);
    std::vector<float> bufs[4];
    float* ptrs[4];
    for (int i = 0; i < 4; ++i) {
      bufs[i].assign(128, 1.0f);
      ptrs[i] = bufs[i].data();
    }
    in->BeginAudioBlock(ptrs, 0.0, 128, 0);
    in->Render(64);
    in->Render(64);
    in->EndAudioBlock();
    for (float v : bufs[0]) CHECK(v == 0.0f);  // the port the master sends to was cleared
    in->LockMixer();
    in->UnlockMixer();

    // Project save and load through the host's own stream.
    // A fresh engine has not cleared its song the way a load does, so the round trip is
    // checked from the first load on: what was read saves to the same bytes.
    TMemoryHostStream saveA;
    in->StreamProject(&saveA, 1);
    CHECK(saveA.Data.size() > 22);
    CHECK(std::memcmp(saveA.Data.data(), "Kwhd", 4) == 0);
    saveA.Pos = 0;
    in->StreamProject(&saveA, 0);
    CHECK(saveA.Reads > 0);
    TMemoryHostStream second, third;
    in->StreamProject(&second, 1);
    second.Pos = 0;
    in->StreamProject(&second, 0);
    in->StreamProject(&third, 1);
    CHECK(WithoutWorkTime(third.Data) == WithoutWorkTime(second.Data));
    in->Release();
    return std::string();
  });
  EXPECT_EQ(r.Failure, "") << r.StdErr;
}

TEST_F(HostedEngine, HostedStartsIgnoreSetupSwitchesAndNeverHandOff) {
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  auto r = RunProgram({self, "--host-start", "/Setup", "/Reset"}, {});
  EXPECT_EQ(r.ExitCode, kTarloStarted) << r.StdErr;

  // With a standalone program running, a hosted start with a file still starts by itself.
  TRunningProgram first;
  ASSERT_TRUE(first.Start()) << first.Seen;
  r = RunProgram({self, "--host-start", "song.kwp"}, {});
  EXPECT_EQ(r.ExitCode, kTarloStarted) << r.StdErr;
  EXPECT_EQ(first.Stop(SIGTERM), 0);
}

TEST_F(HostedEngine, LauncherSetupSwitchEndsWithoutAnEngine) {
  std::string launcher = std::string(KW_PROGRAM_DIR) + "/veldane";
  for (const char* sw : {"/Setup", "/setup", "/RESET"}) {
    auto r = RunProgram({launcher, sw}, {});
    EXPECT_EQ(r.ExitCode, kTarloNotStarted) << sw << r.StdErr;
    EXPECT_EQ(r.StdErr.find("is running"), std::string::npos) << sw;
  }
  // The setup wrote the program's entry into this test's home, naming the launcher.
  const std::string entry = Dir + "/data/applications/Quillmark/Veldane 12/Veldane_12.desktop";
  EXPECT_TRUE(std::filesystem::exists(entry)) << entry;
  if (!FindProgram("desktop-file-validate").empty()) {
    EXPECT_TRUE(RunTool("desktop-file-validate", {entry}));
  }
}

TEST_F(HostedEngine, SecondStartHandsItsFileToTheRunningProgram) {
  TRunningProgram first;
  ASSERT_TRUE(first.Start()) << first.Seen;
  std::string launcher = std::string(KW_PROGRAM_DIR) + "/veldane";
  auto second = RunProgram({launcher, "song.kwp"}, {});
  EXPECT_EQ(second.ExitCode, kTarloAlreadyRunning) << second.StdErr;
  // An interrupt closes the first one like its close button: it ends with result 0.
  EXPECT_EQ(first.Stop(SIGINT), 0);
}

TEST_F(HostedEngine, HeadlessEngineLoadsAProjectAndRendersFramesIntoMemory) {
  const std::string file = Dir + "/tempo.kwp";
  {
    // A project of its own: 133.5 BPM.
    const std::vector<uint8_t> bytes = TKwPBuilder(0).Version("12.0.0").DWord(156, 133500).Done();
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  auto r = RunInChild([file] {
    THeadlessEngine engine(48000, 256);
    CHECK(engine.Error.empty());
    std::vector<float> out = engine.Load(file).Render(4 * 256 + 100);
    CHECK(engine.Error.empty());
    CHECK(engine.Host.Instance->Transport(0x40000005, 0, 1) == 133500);  // the tempo was read
    CHECK(out.size() == 2 * (4 * 256 + 100));
    for (float v : out) CHECK(v == 0.0f);  // an empty song is silent
    return std::string();
  });
  EXPECT_EQ(r.Failure, "") << r.StdErr;

  r = RunInChild([] {
    THeadlessEngine engine(44100, 64);
    engine.Load("/nonexistent/song.kwp");
    CHECK(engine.Error == "cannot read /nonexistent/song.kwp");
    return std::string();
  });
  EXPECT_EQ(r.Failure, "") << r.StdErr;
}

// A project with one bar of song at 120 BPM, written for the tests that render.
std::string WriteTempoProject(const std::string& dir) {
  const std::string file = dir + "/song.kwp";
  const std::vector<uint8_t> bytes = TKwPBuilder(0).Version("12.0.0").DWord(156, 120000).Done();
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return std::string();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return file;
}

TEST_F(HostedEngine, FileCommandReturnsWithTheRenderedFileComplete) {
  const std::string project = WriteTempoProject(Dir), out = Dir + "/out.wav";
  ASSERT_FALSE(project.empty());
  auto r = RunInChild([project, out] {
    THeadlessEngine engine(44100, 256);
    CHECK(engine.Error.empty());
    engine.Load(project);
    CHECK(engine.Host.Instance->FileCommand(out.c_str(), 1));
    // Without the auto-start bit the headless dialog is cancelled: nothing is rendered.
    CHECK(!engine.Host.Instance->FileCommand((out + ".2.wav").c_str(), 0));
    return std::string();
  });
  EXPECT_EQ(r.Failure, "") << r.StdErr;
  std::string frames, rate;
  EXPECT_TRUE(RunToolOutput("soxi", {"-s", out}, frames));
  EXPECT_GE(std::atoi(frames.c_str()), 88199);  // a whole bar of 2 s, then the tail left
  EXPECT_TRUE(RunToolOutput("soxi", {"-r", out}, rate));
  EXPECT_EQ(rate, "44100\n");
  EXPECT_FALSE(std::filesystem::exists(out + ".2.wav"));
}

TEST_F(HostedEngine, LauncherRendersTheProjectNamedOnItsCommandLine) {
  const std::string project = WriteTempoProject(Dir), out = Dir + "/out.mp3";
  ASSERT_FALSE(project.empty());
  TRunningProgram program;
  // The render runs before the program reports that it runs.
  ASSERT_TRUE(program.Start({project, "/R" + out})) << program.Seen;
  EXPECT_TRUE(std::filesystem::exists(out));
  EXPECT_TRUE(RunTool("mpg123", {"-q", "-t", out}));
  EXPECT_EQ(program.Stop(SIGTERM), 0);
}

// The sampler project on a sox-made 440 Hz sine written beside it; empty when sox is missing.
std::string WriteSamplerProject(const std::string& dir, int bars) {
  const std::string sample = dir + "/a440.wav", file = dir + "/sampler.kwp";
  if (!RunTool("sox", {"-q", "-n", "-r", "44100", "-c", "1", "-b", "16", sample, "synth", "1", "sine", "440", "vol",
                       "0.5"}))
    return std::string();
  const std::vector<uint8_t> bytes = SamplerProject(sample, bars);
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return std::string();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return file;
}

// Length in seconds and the rough frequency of a stretch of the first channel, by sox.
double SoxLength(const std::string& wav) {
  std::string out;
  return RunToolOutput("soxi", {"-D", wav}, out) ? std::atof(out.c_str()) : -1;
}
double SoxPitch(const std::string& wav, double at) {
  const TChildResult r = RunProgram({FindProgram("sox"), wav, "-n", "remix", "1", "trim", std::to_string(at), "0.3",
                                     "stat"},
                                    {});
  const size_t p = r.StdErr.find("Rough   frequency:");
  return p == std::string::npos ? -1 : std::atof(r.StdErr.c_str() + p + 18);
}

bool SanitizerSpoke(const std::string& err) {
  return err.find("AddressSanitizer") != std::string::npos || err.find("runtime error") != std::string::npos ||
         err.find("double free") != std::string::npos;
}

TEST_F(HostedEngine, LauncherRendersASamplerProjectToEachFormatShowingItsProgress) {
  for (const char* tool : {"sox", "mpg123", "oggdec"})
    if (FindProgram(tool).empty()) GTEST_SKIP() << tool << " is not installed";
  const std::string project = WriteSamplerProject(Dir, 1);
  ASSERT_FALSE(project.empty());
  TRunningProgram program;
  ASSERT_TRUE(program.Start({project, "/R" + Dir + "/out.wav", "/R" + Dir + "/out.mp3", "/R" + Dir + "/out.ogg"}))
      << program.Seen;
  EXPECT_EQ(program.Stop(SIGTERM), 0);
  EXPECT_FALSE(SanitizerSpoke(program.Seen)) << program.Seen;
  // Without a terminal the progress comes as plain lines, each render's last at 100 %.
  for (const char* name : {"out.wav", "out.mp3", "out.ogg"}) {
    EXPECT_NE(program.Seen.find(std::string("Rendering ") + name + ": 100 % (0:02 of 0:02), done\n"), std::string::npos)
        << program.Seen;
  }
  // A machine without a sound card still starts: the default output, else the null device.
  EXPECT_NE(program.Seen.find("is running"), std::string::npos);

  ASSERT_TRUE(RunTool("mpg123", {"-q", "-w", Dir + "/mp3.wav", Dir + "/out.mp3"}));
  ASSERT_TRUE(RunTool("oggdec", {"-Q", "-o", Dir + "/ogg.wav", Dir + "/out.ogg"}));
  for (const std::string& wav : {Dir + "/out.wav", Dir + "/mp3.wav", Dir + "/ogg.wav"}) {
    // One bar of 2 s, then what the tail leaves (the encoders add their padding).
    const double length = SoxLength(wav);
    EXPECT_GE(length, 1.99) << wav;
    EXPECT_LE(length, 2.3) << wav;
    // The sample at its root key, then an octave up a second later.
    EXPECT_NEAR(SoxPitch(wav, 0.05), 440, 4.4) << wav;
    EXPECT_NEAR(SoxPitch(wav, 1.05), 880, 8.8) << wav;
  }
}

// A zipped project made by Info-ZIP's zip, its sample beside the project inside the archive
// and nowhere else, opened from the launcher's command line and rendered: the sample was
// found in the archive's own folder.
TEST_F(HostedEngine, LauncherOpensAZippedProjectWithItsSample) {
  for (const char* tool : {"sox", "zip"})
    if (FindProgram(tool).empty()) GTEST_SKIP() << tool << " is not installed";
  std::filesystem::create_directory(Dir + "/src");
  const std::string project = WriteSamplerProject(Dir + "/src", 1);
  ASSERT_FALSE(project.empty());
  const std::string archive = Dir + "/sampler.zip";
  ASSERT_TRUE(RunTool("zip", {"-q", "-j", archive, project, Dir + "/src/a440.wav"}));
  std::filesystem::remove_all(Dir + "/src");
  TRunningProgram program;
  ASSERT_TRUE(program.Start({archive, "/R" + Dir + "/out.wav"})) << program.Seen;
  EXPECT_EQ(program.Stop(SIGTERM), 0);
  EXPECT_FALSE(SanitizerSpoke(program.Seen)) << program.Seen;
  EXPECT_NEAR(SoxPitch(Dir + "/out.wav", 0.05), 440, 4.4);
}

// Files on the command line open in their order: the render plays the one opened last. "/R"
// alone renders nothing and "/bmp" (not the exact "/BMP") is neither a switch nor a file.
TEST_F(HostedEngine, CommandLineFilesOpenInTheirOrder) {
  if (FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  std::filesystem::create_directory(Dir + "/two");
  std::filesystem::create_directory(Dir + "/one");
  const std::string twoBars = WriteSamplerProject(Dir + "/two", 2), oneBar = WriteSamplerProject(Dir + "/one", 1);
  ASSERT_FALSE(twoBars.empty() || oneBar.empty());
  TRunningProgram program;
  ASSERT_TRUE(program.Start({twoBars, oneBar, "/R", "/bmp", "/R" + Dir + "/out.wav"})) << program.Seen;
  EXPECT_EQ(program.Stop(SIGTERM), 0) << program.Seen;
  const double length = SoxLength(Dir + "/out.wav");
  EXPECT_GE(length, 1.99);
  EXPECT_LE(length, 2.3);
  EXPECT_FALSE(std::filesystem::exists(Dir + "/bmp"));
}

TEST_F(HostedEngine, AnInterruptStopsALongRenderAndLeavesNoFile) {
  if (FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  const std::string project = WriteSamplerProject(Dir, 300);  // ten minutes
  ASSERT_FALSE(project.empty());
  const std::string out = Dir + "/long.wav";
  // An interrupt with the progress on a terminal, a termination with it in a pipe.
  for (const int sig : {SIGINT, SIGTERM}) {
    const bool terminal = sig == SIGINT;
    TRunningProgram program;
    ASSERT_TRUE(program.Launch({project, "/R" + out}, terminal));
    ASSERT_TRUE(program.WaitFor("Rendering long.wav: ", 120000)) << program.Seen;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(program.Seen.find("done"), std::string::npos) << "the render ended before the signal";
    const auto sent = std::chrono::steady_clock::now();
    const int code = program.Stop(sig);
    // "aborted" below shows the signal, not the render's end, stopped it; this bound only tells a
    // program that stops from one that hangs, so a loaded machine's slow shutdown still passes.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(30)) << sig;
    EXPECT_EQ(code, kTarloRenderFailed) << program.Seen;
    EXPECT_FALSE(std::filesystem::exists(out)) << sig;
    const size_t first = program.Seen.find("Rendering long.wav: "), last = program.Seen.find(", aborted");
    ASSERT_NE(last, std::string::npos) << program.Seen;
    // On a terminal the progress is one line rewritten in place until the render ends.
    if (terminal) EXPECT_EQ(program.Seen.substr(first, last - first).find('\n'), std::string::npos) << program.Seen;
    if (terminal) EXPECT_NE(program.Seen.find("\rRendering long.wav: "), std::string::npos) << program.Seen;
    EXPECT_FALSE(SanitizerSpoke(program.Seen)) << program.Seen;
  }
}

// A render after a project that did not open is refused, for a project that is not there
// and for a damaged one alike: no file is written and the program ends with the failed
// render's status.
TEST_F(HostedEngine, ARenderAfterAProjectThatDidNotOpenIsRefused) {
  std::vector<uint8_t> damaged = SamplerProject(Dir + "/a440.wav", 1);
  ASSERT_GT(damaged.size(), 37u);
  damaged.resize(37);
  const std::string damagedFile = Dir + "/damaged.kwp";
  FILE* f = std::fopen(damagedFile.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(damaged.data(), 1, damaged.size(), f);
  std::fclose(f);
  for (const std::string& project : {Dir + "/missing.kwp", damagedFile}) {
    const std::string out = Dir + "/out.wav";
    TRunningProgram program;
    ASSERT_TRUE(program.Start({project, "/R" + out})) << program.Seen;
    EXPECT_EQ(program.Stop(SIGTERM), kTarloRenderFailed) << project << "\n" << program.Seen;
    EXPECT_NE(program.Seen.find("could not be opened:\n" + project + "\nNothing was rendered."), std::string::npos)
        << program.Seen;
    EXPECT_FALSE(std::filesystem::exists(out)) << project;
    EXPECT_FALSE(SanitizerSpoke(program.Seen)) << program.Seen;
  }
}

TEST_F(HostedEngine, ARenderTargetOver256CharactersIsRefusedNotCut) {
  const std::string project = WriteTempoProject(Dir);
  ASSERT_FALSE(project.empty());
  // A folder that exists, so that the first 256 characters would name a file one could write.
  const std::string folder = Dir + "/" + std::string(120, 'f');
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  const std::string target = folder + "/" + std::string(300 - folder.size() - 5, 'n') + ".wav";
  ASSERT_EQ(target.size(), 300u);
  TRunningProgram program;
  ASSERT_TRUE(program.Start({project, "/R" + target})) << program.Seen;
  EXPECT_EQ(program.Stop(SIGTERM), kTarloRenderFailed);
  // The box's line breaks reach the terminal as line breaks.
  EXPECT_NE(program.Seen.find("longer than 256 characters:\n" + target + "\nNothing"), std::string::npos)
      << program.Seen;
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  for (const auto& entry : std::filesystem::directory_iterator(Dir))
    EXPECT_NE(entry.path().extension(), ".wav") << entry.path();
}

}  // namespace
}  // namespace kw::test
