// A song channel's file loads through the common loader: the file a channel holds is not read
// again, previews read at most 18 beats, a recompute takes the source from the preview channel,
// step presets and synthesizer presets load into the channel.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "audio/SmpLoader.h"
#include "audio/WAVFiles.h"
#include "core/HintBar.h"
#include "core/QuickList.h"
#include "engine/ChannelLoad.h"
#include "engine/EngineServices.h"
#include "engine/MixVoice.h"
#include "engine/MixerFixture.h"
#include "engine/RenderFixture.h"
#include "engine/PreviewChannel.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/ProjectFile.h"
#include "song/SSGrid.h"
#include "song/SongClock.h"
#include "song/Undo.h"
#include "support/ForeignTools.h"
#include "support/TempDir.h"

namespace kw {
namespace {

// Loads files of several kinds into a song channel or the preview channel and checks what the
// engine holds afterwards. The main fixture makes one channel at 120 BPM and a temporary
// directory; its tests write a WAV, preset or text file there and pass it to LoadFile,
// PlayPreviewFile or ShowTextFileHint. Two smaller fixtures cover the queued preview note and
// score files. The preview channel is global, so the fixtures that play previews reset it before
// the base tears down.
class ChannelFileLoad : public test::MixerFixture {
 protected:
  void SetUp() override {
    MixerFixture::SetUp();
    SetTempo(120.0, false);
    Channel = AddChannel(-1, 0);
  }
  void TearDown() override {
    ResetPreviewChannel();
    MixerFixture::TearDown();
  }
  // A mono 16-bit WAV of constant level.
  std::string Wav(const std::string& name, int32_t frames, float level = 0.5f) {
    TWAVSample s(1, kSampleFloat32, frames, true);
    for (int32_t i = 0; i < frames; ++i) s.SetValue(i, 0, level);
    const std::string file = Dir.File(name);
    EXPECT_TRUE(SaveWAVToFile(s, file));
    return file;
  }

  test::TTempDir Dir;
  TPublicChannel* Channel = nullptr;
};

TEST_F(ChannelFileLoad, TheFileTheChannelHoldsIsNotReadAgainUnlessReloaded) {
  const std::string file = Wav("a.wav", 500);
  ASSERT_TRUE(Channel->LoadFile(file, lfRefreshEditor));
  EXPECT_EQ(Channel->Sample->Length, 500);
  Wav("a.wav", 800);  // the file changes on disk
  // The name matches the file the channel holds, so this succeeds without reading: the length
  // stays 500 though the file now has 800 frames. ReloadSample below is what picks up the change.
  EXPECT_TRUE(Channel->LoadFile(file, lfRefreshEditor));
  EXPECT_EQ(Channel->Sample->Length, 500);
  Channel->Sample->RootNote = 48;
  Channel->ReloadSample();
  EXPECT_EQ(Channel->Sample->Length, 800);
  EXPECT_EQ(Channel->Sample->RootNote, 48);  // a reload keeps the channel's instrument settings
  EXPECT_EQ(Channel->Sample->FileName, file);
}

TEST_F(ChannelFileLoad, GeneratedSourcesHaveTheirKinds) {
  const struct {
    const char* Extension;
    int32_t Kind;
  } cases[] = {{".XI", 1}, {".SYN", 2}, {".DS", 3}, {".SPEECH", 4}, {".wav", 0}, {".txt", -1}};
  for (const auto& c : cases) EXPECT_EQ(SourceKindOf(c.Extension), c.Kind) << c.Extension;
}

TEST_F(ChannelFileLoad, APreviewAt120BPMReadsNineSecondsAtMost) {
  const std::string ogg = Dir.File("long.ogg");
  int code = -1;
  test::ToolOutput({"sox", "-q", "-n", "-r", "44100", "-c", "1", ogg, "synth", "20", "sine", "300"}, &code);
  if (code != 0) GTEST_SKIP() << "sox cannot write Ogg here";
  PlayPreviewFile(ogg);
  const TChannel& preview = PreviewChannel();
  EXPECT_GT(preview.Sample->Length, 8 * 44100);
  // 18 beats at 120 BPM last 9 seconds, 396900 frames; the extra 4096 are the overshoot the test
  // allows.
  EXPECT_LE(preview.Sample->Length, 9 * 44100 + 4096);
  // The limit must be back at 0 after the preview, or the full load below would be cut short too.
  EXPECT_EQ(DecodeLimitSeconds, 0.0f);
  // Loaded for a channel, the same file is read whole.
  ASSERT_TRUE(Channel->LoadFile(ogg, 0));
  EXPECT_GT(Channel->Sample->Length, 19 * 44100);
}

TEST_F(ChannelFileLoad, ASecondRecomputeTakesTheSourceFromThePreview) {
  const std::string file = Wav("b.wav", 1001, 1.0f);
  ASSERT_TRUE(Channel->LoadFile(file, 0));
  Channel->FadeIn = 256;
  Channel->RecomputeSample();
  // A value of 256 stretches the fade over the whole sample, so frame 500 of 1001 is half way up:
  // 0.5 of the level 1.0.
  EXPECT_NEAR(Channel->Sample->GetValue(500, 0), 0.5f, 1e-3);
  // With the file gone the samples have to come from elsewhere, and they must be the unfaded ones:
  // had the faded-in result been reused, frame 0 would be 0 instead of 1.0. At frame 250 the
  // fade-out leaves 1 - 250/1000 = 0.75.
  std::filesystem::remove(file);
  Channel->FadeIn = 0;
  Channel->FadeOut = 256;
  Channel->RecomputeSample();  // no file to read any more
  ASSERT_EQ(Channel->Sample->Length, 1001);
  EXPECT_NEAR(Channel->Sample->GetValue(0, 0), 1.0f, 1e-3);
  EXPECT_NEAR(Channel->Sample->GetValue(250, 0), 0.75f, 1e-3);
}

TEST_F(ChannelFileLoad, AStepPresetFillsTheVelocityLaneAndKeepsOverwritingTheLastStep) {
  const std::string tpr = Dir.File("steps.tpr");
  {
    std::ofstream out(tpr);
    out << "' a comment\r\nFXID=Vol\r\n";
    // 70 values go into 64 steps. Values 0 to 62 land on their own step, and each one from 63 on
    // overwrites step 63, so 69 is left there. Step 5 is given text that is not a number.
    for (int i = 0; i < 70; ++i) out << "Val=" << (i == 5 ? std::string("x") : std::to_string(i)) << "\r\n";
    out << "FXID=Shift\nVal=99\nFXID=Nothing\nVal=5\n";
  }
  EXPECT_TRUE(Channel->LoadFile(tpr, 0));
  const TStepLine* line = Channel->Grid()->StepLine(CurrentPattern);
  ASSERT_NE(line, nullptr);
  for (int step = 0; step < 63; ++step)
    EXPECT_EQ(line->At(1, step), step == 5 ? 100 : step) << step;  // "x" takes the lane's default
  EXPECT_EQ(line->At(1, 63), 69);
  EXPECT_EQ(line->At(6, 0), 48);                // held to the lane's maximum
  EXPECT_EQ(line->At(kStepSwitchLane, 0), 1);   // an unknown lane is the step switches
}

TEST_F(ChannelFileLoad, ASynthesizerPresetNeedsAllItsBytes) {
  // Parameters are 32-bit integers at four times their index, copied in the machine's byte order,
  // and the slide starts at byte 132. All 134 bytes are needed, so the 133-byte file must fail and
  // leave the channel a sampler.
  std::vector<uint8_t> preset(134, 0);
  const int32_t cutoff = 40, resonance = 30;
  std::memcpy(&preset[4 * TVorn7::pCutoff], &cutoff, 4);
  std::memcpy(&preset[4 * TVorn7::pResonance], &resonance, 4);
  preset[132] = 128;  // the slide
  const std::string shortFile = Dir.File("short.vn7"), file = Dir.File("Acid Line.vn7");
  std::ofstream(shortFile, std::ios::binary).write(reinterpret_cast<const char*>(preset.data()), 133);
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(preset.data()), 134);
  EXPECT_FALSE(Channel->LoadFile(shortFile, 0));
  EXPECT_EQ(Channel->Kind, ckSampler);
  EXPECT_TRUE(Channel->LoadFile(file, 0));
  EXPECT_EQ(Channel->Kind, ckVorn7);
  EXPECT_EQ(Channel->ModX, 80);
  EXPECT_EQ(Channel->ModY, 196);
  EXPECT_EQ(Channel->Block.GateTime, 820);  // slide 128 is 24 48ths
  EXPECT_EQ(Channel->GetName(1), "Acid Line");
}

TEST_F(ChannelFileLoad, ATextFileHintShowsItsFirstSixLines) {
  const std::string txt = Dir.File("read me.txt"), rtf = Dir.File("notes.rtf");
  std::ofstream(txt) << "one\r\n\r\ntwo\n  \nthree\nfour\nfive\nsix\nseven\n";
  ShowTextFileHint(txt);
  // Lines that are empty or hold just spaces do not count towards the six, so "six" still fits and
  // "seven" is dropped. Kept lines are joined with a carriage return.
  EXPECT_EQ(HintBarText(), "^`one\rtwo\rthree\rfour\rfive\rsix^");
  std::ofstream(rtf) << "{\\rtf1\\ansi \\b Bold\\b0  words\\par second\\par}";
  ShowTextFileHint(rtf);
  // Control words vanish and \par starts a new line. The first space after \b0 ends that word, so
  // one of the two spaces remains.
  EXPECT_EQ(HintBarText(), "^`Bold words\rsecond^");
  ShowHintBarText("kept");
  ShowTextFileHint(Dir.File("missing.txt"));
  EXPECT_EQ(HintBarText(), "kept");
}

// A score file dropped on a channel replaces its notes in the current pattern.
class ChannelScoreLoad : public test::RenderFixture {};

class PreviewNote : public test::RenderFixture {
 protected:
  void TearDown() override {
    ResetPreviewChannel();
    RenderFixture::TearDown();
  }
};

TEST_F(PreviewNote, APreviewedFileSoundsItsRootKeyForTwelveBeats) {
  test::TTempDir dir;
  TWAVSample s(1, kSampleFloat32, 4410, true);
  s.RootNote = 64;
  const std::string file = dir.File("p.wav");
  ASSERT_TRUE(SaveWAVToFile(s, file));
  PlayPreviewFile(file);
  ASSERT_EQ(QueuedNotes->Count(), 1);
  const auto* note = static_cast<const TQueuedNote*>(QueuedNotes->Get(0));
  EXPECT_EQ(note->Channel, &PreviewChannel());
  EXPECT_EQ(note->Params[npPitch], PreviewChannel().Sample->RootNote * 100.0f);
  EXPECT_EQ(note->End - note->Start, TicksPerBeat * 12);
}

TEST_F(ChannelScoreLoad, AScoreFileLoadsIntoTheChannelsNotes) {
  CurrentPattern = 1;
  AddChannel(-1, 0);
  // The second channel is the target so that its index, 1, differs from the 0 the note is saved
  // with; the loaded note must take the target's number.
  TPublicChannel* c = AddChannel(-1, 0);
  TNoteRecChannel score;
  TNoteEvent n{};
  n.Key = 50;
  n.Velocity = 100;
  score.AddEvent(&n);
  test::TTempDir dir;
  const std::string tsc = dir.File("riff.tsc");
  ASSERT_EQ(KwPSaveToFile(tsc, kwpScore, &score, false), kKwPDone);
  SetUndoLevels(20);
  EXPECT_TRUE(c->LoadFile(tsc, 0));
  const TNoteRecChannel* notes = PatternTable[1].Notes.get();
  ASSERT_NE(notes, nullptr);
  ASSERT_EQ(notes->Count, 1);
  EXPECT_EQ(reinterpret_cast<const TNoteEvent*>(notes->GetEventAtPos(0))->Channel, 1);
  EXPECT_EQ(UndoItemAt(0)->Name, "score loading");
  EXPECT_FALSE(c->LoadFile(dir.File("missing.tsc"), 0));
  EXPECT_EQ(c->Sample->Length, 0);  // a score never becomes the sample
}

}  // namespace
}  // namespace kw
