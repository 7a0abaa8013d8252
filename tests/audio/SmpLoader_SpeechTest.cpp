// Speech settings files, the dialog's conversions, and speech rendered through Speaker.so
// (espeak-ng) compared in length with the espeak-ng program's own rendering.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "LoaderTestSupport.h"
#include "audio/SmpLoader_Speech.h"
#include "audio/WAVSample.h"

namespace kw {
namespace {

void WriteText(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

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

}  // namespace
}  // namespace kw
