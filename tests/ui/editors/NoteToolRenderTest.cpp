// Note tools heard: notes on a sampler channel are changed through the piano roll's dialogs, the
// project is saved and rendered by the launcher's "/R" at 120 beats a minute, and aubio hears
// the result. A chord held on a sox sine of middle C (root key 60) arpeggiated by Alt+A plays its
// notes in turn for aubionotes, upwards and, with "Flip", downwards; a chord of a short noise hit
// strummed by Alt+S at full strength gives aubioonset its three onsets a third of a beat apart;
// sixteenths of a short click played up to 9 ticks off are heard on the grid once Alt+Q has
// quantized them at full strength.
#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ChanList.h"
#include "engine/Channel.h"
#include "gui/controls/QuickCombo.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/PLRecChannel.h"
#include "song/ProjectFile.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "support/ChildProcess.h"
#include "support/RunningProgram.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "gui/controls/VectorWheel.h"
#include "ui/editors/NoteToolArpForm.h"
#include "ui/editors/NoteToolShapeForms.h"
#include "ui/editors/PianoRollFixture.h"

namespace kw {
namespace {

struct THeardNote {
  int Key;
  double Onset;
};

class NoteToolRender : public test::NoteToolFixture {
 protected:
  void TearDown() override {
    if (SongPlaylist) SongPlaylist->Clear();
    test::NoteToolFixture::TearDown();
  }
  // The piano roll's channel plays a sound file made by sox with these effects.
  void UseSoxSound(const std::vector<std::string>& effects) {
    const std::string file = Dir.File("sound.wav");
    // -R: the same noise at every run.
    std::vector<std::string> args = {"-q", "-R", "-n", "-r", "44100", "-c", "1", "-b", "16", file};
    args.insert(args.end(), effects.begin(), effects.end());
    ASSERT_TRUE(test::RunTool("sox", args));
    TPublicChannel* channel = ChanList().GetChannel(Roll->ChannelIndex);
    ASSERT_NE(channel, nullptr);
    ASSERT_TRUE(channel->LoadFile(file, 0));
    channel->Volume = 10000;
    channel->RecalcAll();
    SetTempo(120.0, false);
  }
  // The current pattern once in the song, half a bar longer so that its last note rings out,
  // saved and rendered by the launcher: the WAV file.
  std::string RenderSong(const std::string& name) {
    UpdatePatternLength(CurrentPattern);
    SongPlaylist->Clear();
    TPLEvent item{};
    SongPlaylist->InitEvent(&item);
    item.SetId(int32_t(PatternItemRef(CurrentPattern)));
    item.Key = 199;
    item.Length = 576;
    InitPLEventOffsets(&item);
    SongPlaylist->AddEvent(&item);
    SongMode = 1;
    const std::string project = Dir.File(name + ".kwp"), out = Dir.File(name + ".wav");
    EXPECT_EQ(KwPSaveToFile(project, kwpProject, nullptr, false), kKwPDone);
    test::TRunningProgram program;
    EXPECT_TRUE(program.Start({project, "/R" + out})) << program.Seen;
    EXPECT_EQ(program.Stop(SIGTERM), 0) << program.Seen;
    return out;
  }
  // aubioonset's onsets, in seconds (more options after the file's).
  static std::vector<double> Onsets(const std::string& wav, std::string& text,
                                    const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {"-i", wav};
    args.insert(args.end(), options.begin(), options.end());
    EXPECT_TRUE(test::RunToolOutput("aubioonset", args, text));
    std::vector<double> onsets;
    std::istringstream lines(text);
    for (double t; lines >> t;) onsets.push_back(t);
    return onsets;
  }
  test::TTempDir Dir;
  test::TScopedHome Home;
  test::TScopedEnv Runtime{"XDG_RUNTIME_DIR", Dir.Path()};

  // aubionotes' lines: "key onset offset".
  static std::vector<THeardNote> Heard(const std::string& wav) {
    std::string text;
    EXPECT_TRUE(test::RunToolOutput("aubionotes", {"-i", wav}, text));
    std::vector<THeardNote> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      double key = 0, onset = 0, offset = 0;
      if (fields >> key >> onset >> offset) out.push_back({int(std::lround(key)), onset});
    }
    return out;
  }
};

TEST_F(NoteToolRender, AnArpeggiatedTriadIsHeardNoteByNoteUpAndFlippedDown) {
  if (test::FindProgram("sox").empty() || test::FindProgram("aubionotes").empty())
    GTEST_SKIP() << "sox or aubio-tools missing";
  // A fifth of a second, fading out: the sampler plays a sample to its end, so a longer one
  // would ring under the next eighth.
  UseSoxSound({"synth", "0.2", "sine", "261.63", "fade", "0", "0.2", "0.03", "vol", "0.5"});
  // The pattern: keys 60, 61, 62 as eighths, the first, second and third chord note.
  TNoteRecChannel pattern;
  for (int i = 0; i < 3; ++i) pattern.AddNoteFields(48 * i, 0x4000, 48, 60 + i, 0x00400078, DefaultNoteBytes);
  const std::string patternFile = Dir.File("Eighths.tsc");
  ASSERT_EQ(KwPSaveToFile(patternFile, 16, &pattern, false), kKwPDone);

  struct Row {
    int32_t PatternMode;
    std::vector<int> Keys;  // a bar of eighths
  };
  const Row rows[] = {{0, {60, 64, 67, 60, 64, 67, 60, 64}}, {1, {67, 64, 60, 67, 64, 60, 67, 64}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.PatternMode);
    Notes = Roll->GridNotes;
    Notes->Clear();
    for (int key : {60, 64, 67}) Notes->AddNoteFields(0, Id, 384, key, 0x00400078, DefaultNoteBytes);
    bool loaded = false;
    Steps({[&] {
             loaded = static_cast<TPRArpForm*>(OpenNoteTool)->LoadPattern(patternFile);
             Control<TQuickCombo>("PatModeSelect")->SetValue(r.PatternMode, true);
           },
           [] { headless::KeyPress(VK_RETURN); }});
    ASSERT_TRUE(Roll->EditorKeyDown(uint16_t('A'), ssAlt, false));
    ASSERT_TRUE(loaded);
    Notes = Roll->GridNotes;
    ASSERT_EQ(Notes->Count, 8);

    const std::string out = RenderSong("arp" + std::to_string(r.PatternMode));
    // Each eighth (a quarter of a second) is heard at its key, in turn.
    const std::vector<THeardNote> heard = Heard(out);
    std::vector<int> keys;
    for (size_t i = 0; i < r.Keys.size(); ++i) {
      const double at = 0.25 * double(i);
      int key = -1;
      for (const THeardNote& n : heard)
        if (std::fabs(n.Onset - at) < 0.06) key = n.Key;
      keys.push_back(key);
    }
    std::ostringstream seen;
    for (const THeardNote& n : heard) seen << n.Key << " at " << n.Onset << "\n";
    EXPECT_EQ(keys, r.Keys) << seen.str();
  }
}

TEST_F(NoteToolRender, AChordStrummedAtFullStrengthHasItsOnsetsAThirdOfABeatApart) {
  if (test::FindProgram("sox").empty() || test::FindProgram("aubioonset").empty())
    GTEST_SKIP() << "sox or aubio-tools missing";
  // A short noise hit, fading out (aubioonset passes over bursts much shorter than 20 ms, and
  // the strummed notes above middle C play the sample faster).
  UseSoxSound({"synth", "0.08", "whitenoise", "fade", "0", "0.08", "0.05", "vol", "0.9"});
  for (int key : {60, 64, 67}) Notes->AddNoteFields(0, Id, 96, key, 0x00400078, DefaultNoteBytes);
  Steps({[] { Control<TVectorWheel>("StartSWheel")->SetValue(1024, true); },
         [] { headless::KeyPress(VK_RETURN); }});
  ASSERT_TRUE(Roll->EditorKeyDown(uint16_t('S'), ssAlt, false));
  Notes = Roll->GridNotes;
  std::vector<int32_t> starts;
  for (int i = 0; i < Notes->Count; ++i) starts.push_back(Notes->Note(i)->Pos);
  ASSERT_EQ(starts, (std::vector<int32_t>{0, 32, 64}));

  const std::string out = RenderSong("strum");
  std::string text;
  const std::vector<double> onsets = Onsets(out, text);
  // 32 ticks at 96 a beat and two beats a second: a sixth of a second.
  for (double expected : {0.0, 1.0 / 6.0, 2.0 / 6.0}) {
    bool found = false;
    for (double t : onsets) found = found || std::fabs(t - expected) <= 0.010;
    EXPECT_TRUE(found) << "no onset within 10 ms of " << expected << " s in:\n" << text;
  }
  EXPECT_EQ(onsets.size(), 3u) << text;
}

TEST_F(NoteToolRender, SixteenthsPlayedOffTheGridAreHeardOnItOnceQuantized) {
  if (test::FindProgram("sox").empty() || test::FindProgram("aubioonset").empty())
    GTEST_SKIP() << "sox or aubio-tools missing";
  // A 10 ms click of noise.
  UseSoxSound({"synth", "0.01", "whitenoise", "vol", "0.5"});
  // Eight sixteenths (24 ticks, 125 ms at 120 beats a minute), each up to 9 ticks off.
  const int32_t offsets[8] = {0, 9, -9, 7, -5, 9, -8, 3};
  for (int32_t i = 0; i < 8; ++i) Notes->AddNoteFields(24 * i + offsets[i], Id, 12, 60, 0x00400078, DefaultNoteBytes);

  // Whether aubioonset hears eight onsets, each within 10 ms of its sixteenth.
  auto onTheGrid = [&](const std::string& name, std::string& text) {
    // A window of 128 samples (3 ms): with aubioonset's default of 512, longer than the click,
    // it hears only the first of a row of them.
    const std::vector<double> onsets = Onsets(RenderSong(name), text, {"-B", "128", "-H", "64"});
    if (onsets.size() != 8u) return false;
    for (size_t i = 0; i < onsets.size(); ++i)
      if (std::fabs(onsets[i] - 0.125 * double(i)) > 0.010) return false;
    return true;
  };
  std::string text;
  // 9 ticks are 47 ms: the notes as played are heard off the grid.
  EXPECT_FALSE(onTheGrid("played", text)) << text;

  Steps({[] { Control<TVectorWheel>("TimeWheel")->SetValue(128, true); }, [] { headless::KeyPress(VK_RETURN); }});
  ASSERT_TRUE(Roll->EditorKeyDown(uint16_t('Q'), ssAlt, false));
  Notes = Roll->GridNotes;
  std::vector<int32_t> starts;
  for (int i = 0; i < Notes->Count; ++i) starts.push_back(Notes->Note(i)->Pos);
  ASSERT_EQ(starts, (std::vector<int32_t>{0, 24, 48, 72, 96, 120, 144, 168}));
  EXPECT_TRUE(onTheGrid("quantized", text)) << "onsets 125 ms apart within 10 ms, heard:\n" << text;
}

}  // namespace
}  // namespace kw
