// Speech settings files, the dialog's conversions, and speech rendered through Speaker.so
// (espeak-ng) compared in length with the espeak-ng program's own rendering.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "LoaderTestSupport.h"
#include "audio/SmpLoader_Speech.h"
#include "audio/WAVSample.h"

namespace kw {
namespace {

void WriteText(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

int ThreadCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

bool SpeechLibraryMapped() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find("/Speaker.so") != std::string::npos) return true;
  return false;
}

// Runs the current test again, alone, in a program of its own with `marker` set in its
// environment, and expects that program to pass and end.
void RunAloneInAProgramOfItsOwn(const char* marker) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const test::TChildResult r =
      test::RunProgram({self, std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()},
                       {std::string(marker) + "=1", "ASAN_OPTIONS=detect_leaks=0"}, 60000);
  EXPECT_EQ(r.Failure, "");
  EXPECT_TRUE(r.Exited) << r.StdErr;
  EXPECT_EQ(r.ExitCode, 0) << r.StdErr;
}

TEST(SpeechSettings, DefaultsForMissingKeys) {
  test::TTempDir dir;
  const std::string file = dir.File("hello.speech");
  WriteText(file, "[Speaker Settings]\r\nText=hello\r\n");
  TSpeechSettings s;
  ASSERT_TRUE(ReadSpeechSettings(file, s));
  EXPECT_EQ(s.Text, "hello");
  EXPECT_EQ(s.Personality, 11);
  EXPECT_EQ(s.Pitch, 65);
  EXPECT_EQ(s.Rate, 138);
  EXPECT_EQ(s.Style, 2);
  EXPECT_EQ(s.VoicingMode, 0);
  EXPECT_FALSE(ReadSpeechSettings(dir.File("missing.speech"), s));
  WriteText(file, "[Speaker Settings]\r\nRate=100\r\n");
  EXPECT_FALSE(ReadSpeechSettings(file, s));
  EXPECT_EQ(s.Rate, 100);
}

TEST(SpeechSettings, WrittenKeysReadBackAndOtherContentStays) {
  test::TTempDir dir;
  const std::string file = dir.File("v.speech");
  WriteText(file, "[Other]\r\nKeep=1\r\n[speaker settings]\r\nPitch=1\r\n");
  TSpeechSettings s;
  s.Text = "caf\xC3\xA9 time";
  s.Personality = 3;
  s.Pitch = 220;
  s.Rate = 180;
  s.Style = 0;
  s.VoicingMode = 2;
  ASSERT_TRUE(WriteSpeechSettings(file, s));
  TSpeechSettings back;
  ASSERT_TRUE(ReadSpeechSettings(file, back));
  EXPECT_EQ(back.Text, s.Text);
  EXPECT_EQ(back.Personality, 3);
  EXPECT_EQ(back.Pitch, 220);
  EXPECT_EQ(back.Rate, 180);
  EXPECT_EQ(back.Style, 0);
  EXPECT_EQ(back.VoicingMode, 2);
  std::ifstream in(file, std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("Keep=1"), std::string::npos);
  EXPECT_EQ(all.find("Pitch=1\r"), std::string::npos);
}

TEST(SpeechSettings, DialogConversions) {
  EXPECT_EQ(ProposeSpeechFileName("hello big_world!", "/f/old.speech", 11), "/f/HelloBigWorld_Colossus.speech");
  EXPECT_EQ(ProposeSpeechFileName(std::string(40, 'a'), "/f/old.speech", 0), "/f/A" + std::string(31, 'a') + "_Male.speech");
  EXPECT_EQ(ProposeSpeechFileName("", "/f/old.speech", 1), "/f/old_Female.speech");
  EXPECT_EQ(SpeechPitchToKey(440), 57);
  EXPECT_EQ(SpeechKeyToPitch(69), 880);
  EXPECT_EQ(SpeechKeyToPitch(57), 440);
  EXPECT_EQ(std::string(SpeechStyleNames[SpeechIndexFromStyle(2)]), "Monotone");
  EXPECT_EQ(SpeechStyleFromIndex(0), 0);  // "Natural"
  EXPECT_EQ(SpeechStyleFromIndex(2), 3);  // "Sing"
  EXPECT_EQ(SpeechIndexFromStyle(0), 0);
}

TEST(SpeechRendering, RendersTheTextAsLongAsTheEspeakProgram) {
  test::TTempDir dir;
  const std::string file = dir.File("say.speech");
  WriteText(file, "[Speaker Settings]\r\nText=hello there, this is a test\r\n");
  TWAVSample s;
  ASSERT_EQ(RenderSpeech(file, s), 0);
  EXPECT_EQ(s.Channels, 1);
  EXPECT_EQ(s.SampleType, kSampleInt16);
  EXPECT_EQ(s.FileName, file);
  EXPECT_GT(s.Length, 0);
  EXPECT_GT(s.GetPeak(0, s.Length - 1), 0.05f);
  if (test::FindProgram("espeak-ng").empty()) GTEST_SKIP() << "espeak-ng is not installed";
  const std::string wav = dir.File("espeak.wav");
  const std::string voice = std::string("en+") + SpeakerPersonalities[11].Variant;
  ASSERT_TRUE(test::RunTool("espeak-ng", {"-v", voice, "-s", "138", "-w", wav, "hello there, this is a test"}));
  const test::TReference ref = test::ReadReference(wav);
  ASSERT_GT(ref.Frames(), 0);
  EXPECT_EQ(s.SampleRate, ref.Rate);
  EXPECT_NEAR(static_cast<double>(s.Length), static_cast<double>(ref.Frames()), 0.2 * ref.Frames());
}

TEST(SpeechRendering, FailuresGiveFive) {
  test::TTempDir dir;
  TWAVSample s(1, kSampleInt16, 10, true);
  EXPECT_EQ(RenderSpeech(dir.File("missing.speech"), s), 5);
  EXPECT_EQ(s.Length, 10);  // no settings: the sample is untouched
  const std::string file = dir.File("x.speech");
  WriteText(file, "[Speaker Settings]\r\nText=hi\r\n");
  test::TScopedNoLibraries none(UnloadSpeaker);
  EXPECT_EQ(RenderSpeech(file, s), 5);
  EXPECT_EQ(s.Length, 0);
  TSpeechSettings settings;
  EXPECT_FALSE(GetSpeakerDefaults(settings));
}

TEST(SpeechRendering, PersonalityDefaultsComeFromTheEngine) {
  TSpeechSettings s;
  s.Personality = 1;
  ASSERT_TRUE(GetSpeakerDefaults(s));
  EXPECT_EQ(s.Pitch, SpeakerPersonalities[1].Pitch);
  EXPECT_EQ(s.Rate, SpeakerPersonalities[1].Rate);
}

// Speech loaded, unloaded and loaded again, then left for the program's end to unload: the
// speech library keeps at most one thread of its own however often it is loaded, none once it
// is unloaded, and the program ends cleanly. A thread left behind would wait on in memory that
// is no longer mapped, and a second one would run over the first one's state. The test runs
// itself again in a process of its own, where no other test has loaded speech.
TEST(SpeechRendering, ReloadingKeepsOneSpeechThreadAndTheProgramEndsCleanly) {
  constexpr const char* kChild = "KW_SPEECH_RELOAD_CHILD";
  if (std::getenv(kChild)) {
    const std::string failure = [] {
      test::TTempDir dir;
      const std::string file = dir.File("again.speech");
      WriteText(file, "[Speaker Settings]\r\nText=again\r\n");
      const int base = ThreadCount();
      for (int round = 0; round < 3; ++round) {
        TWAVSample s;
        if (RenderSpeech(file, s) != 0 || s.Length < 1) return "round " + std::to_string(round) + ": nothing spoken";
        if (ThreadCount() > base + 1)
          return "round " + std::to_string(round) + ": " + std::to_string(ThreadCount() - base) + " speech threads";
        UnloadSpeaker();
        if (!SpeechLibraryMapped() && ThreadCount() != base) return std::string("a thread outlived the library");
      }
      TWAVSample s;
      return RenderSpeech(file, s) == 0 ? std::string() : std::string("nothing spoken at the end");
    }();
    if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
    EXPECT_EQ(failure, "");
    return;
  }
  RunAloneInAProgramOfItsOwn(kChild);
}

// A process forked while speech is loaded has none of the speech engine's thread: when it ends
// as a program ends, the speech library's finaliser must not wait for that thread, or the
// process never ends. In a process of its own, since the forked one runs the program's
// finalisers.
TEST(SpeechRendering, AProcessForkedWithSpeechLoadedEndsAtOnce) {
  constexpr const char* kChild = "KW_SPEECH_FORK_CHILD";
  if (!std::getenv(kChild)) {
    RunAloneInAProgramOfItsOwn(kChild);
    return;
  }
  test::TTempDir dir;
  const std::string file = dir.File("forked.speech");
  WriteText(file, "[Speaker Settings]\r\nText=forked\r\n");
  TWAVSample s;
  ASSERT_EQ(RenderSpeech(file, s), 0);
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) std::exit(0);
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      std::fprintf(stderr, "the forked process did not end\n");
      FAIL();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace kw
