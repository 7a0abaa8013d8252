// A user's song rendered by the launcher with "/R": an audio clip of a sox sine, a choke pair
// of one-shot samples and step notes of the built-in synthesizer. aubioonset finds the notes
// where the project puts them, sox (the sines) and aubiopitch (the synthesizer) measure their
// pitches, and the choked sample is silent once its group's next note ended.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "engine/RenderFixture.h"
#include "song/Patterns.h"
#include "song/ProjectFile.h"
#include "support/ChildProcess.h"
#include "support/RunningProgram.h"
#include "support/TempDir.h"

namespace kw::test {
namespace {

class LauncherRender : public RenderFixture {
 protected:
  void TearDown() override {
    PatternTable[1].Notes.reset();
    SongPlaylist->Clear();
    RenderFixture::TearDown();
  }
  static void Note(const TChannel* c, int32_t pos, int32_t length, int key) {
    const TNoteEvent n = PatternNote(c, pos, length, key);
    PatternNoteChannel(1, false)->AddEvent(&n);
  }
  static void Item(int32_t id, int32_t track, int32_t length) {
    TPLEvent item{};
    SongPlaylist->InitEvent(&item);
    item.SetId(id);
    item.Key = static_cast<int16_t>(199 - track);
    item.Length = length;
    InitPLEventOffsets(&item);
    SongPlaylist->AddEvent(&item);
  }
  // A figure of sox's stat of the first channel between two times (-1 when missing).
  static double SoxStat(const std::string& wav, double from, double to, const std::string& label) {
    std::string text;
    std::ostringstream cmd;
    cmd << "sox '" << wav << "' -n trim " << from << " =" << to << " remix 1 stat 2>&1";
    RunToolOutput("sh", {"-c", cmd.str()}, text);
    const size_t at = text.find(label + ":");
    return at == std::string::npos ? -1 : std::stod(text.substr(at + label.size() + 1));
  }
  static double Frequency(const std::string& wav, double from, double to) {
    return SoxStat(wav, from, to, "Rough   frequency");
  }
  // aubiopitch's median pitch between two times (the synthesizer's waves are rich in
  // harmonics, which sox's zero-crossing estimate counts too).
  static double Pitch(const std::string& wav, double from, double to) {
    std::string text;
    RunToolOutput("aubiopitch", {"-i", wav}, text);
    std::istringstream lines(text);
    std::vector<double> found;
    for (double t, hz; lines >> t >> hz;)
      if (t >= from && t <= to && hz > 0) found.push_back(hz);
    if (found.empty()) return -1;
    std::nth_element(found.begin(), found.begin() + static_cast<long>(found.size() / 2), found.end());
    return found[found.size() / 2];
  }
  static double RMS(const std::string& wav, double from, double to) { return SoxStat(wav, from, to, "RMS     amplitude"); }
};

TEST_F(LauncherRender, TheRenderedSongHasItsOnsetsAndPitchesWhereTheProjectPutsThem) {
  if (FindProgram("sox").empty() || FindProgram("aubioonset").empty() || FindProgram("aubiopitch").empty())
    GTEST_SKIP() << "sox or aubio-tools missing";
  TTempDir dir;
  TScopedHome home;
  TScopedSettingsFile settings;
  TScopedEnv runtime("XDG_RUNTIME_DIR", dir.Path());
  auto sine = [&](const std::string& name, double seconds, int hz) {
    const std::string file = dir.File(name);
    EXPECT_TRUE(RunTool("sox", {"-q", "-n", "-r", "44100", "-c", "1", "-b", "16", file, "synth", std::to_string(seconds),
                                "sine", std::to_string(hz), "vol", "0.5"}));
    return file;
  };
  const std::string clipFile = sine("clip.wav", 0.5, 440);
  const std::string openHat = sine("open.wav", 1.0, 1000);
  const std::string closedHat = sine("closed.wav", 0.3, 2000);

  // 120 beats a minute at 96 ticks a beat: a beat is half a second, a tick 1/192 s.
  ASSERT_TRUE(SetPPQ(96));
  SetTempo(120.0, false);
  TPublicChannel* synth = AddChannel(-1, 0);
  synth->SetKind(ckVorn7, true);
  synth->Block.GateTime = 1447;  // step notes sound until the next one
  synth->ModY = 0;
  TPublicChannel* clip = AddChannel(-1, 0);
  clip->SetKind(ckAudioClip, true);
  ASSERT_TRUE(clip->LoadFile(clipFile, 0));
  TPublicChannel* open = AddChannel(-1, 0);
  ASSERT_TRUE(open->LoadFile(openHat, 0));
  TPublicChannel* closed = AddChannel(-1, 0);
  ASSERT_TRUE(closed->LoadFile(closedHat, 0));
  for (TPublicChannel* hat : {open, closed}) hat->CutGroup = hat->CutByGroup = 7;
  for (TPublicChannel* c : {synth, clip, open, closed}) {
    c->Volume = 10000;
    c->RecalcAll();
  }
  PatternNoteChannel(1, false)->Clear();
  Note(open, 192, 96, 60);
  Note(closed, 288, 96, 60);
  Note(synth, 384, 0, 64);
  Note(synth, 480, 0, 67);
  UpdatePatternLength(1);
  SongPlaylist->Clear();
  Item(clip->HolderID() + 0x5000, 0, 96);
  Item(static_cast<int32_t>(PatternItemRef(1)), 1, 768);
  SongMode = 1;
  const std::string project = dir.File("song.kwp"), out = dir.File("song.wav");
  ASSERT_EQ(KwPSaveToFile(project, kwpProject, nullptr, false), kKwPDone);

  {
    TRunningProgram program;
    ASSERT_TRUE(program.Start({project, "/R" + out})) << program.Seen;
    EXPECT_EQ(program.Stop(SIGTERM), 0) << program.Seen;
  }

  std::string onsetText;
  ASSERT_TRUE(RunToolOutput("aubioonset", {"-i", out}, onsetText));
  std::vector<double> onsets;
  std::istringstream lines(onsetText);
  for (double t; lines >> t;) onsets.push_back(t);
  const std::vector<double> expected = {0.0, 1.0, 1.5, 2.0, 2.5};
  for (double e : expected) {
    bool found = false;
    for (double t : onsets) found = found || std::fabs(t - e) < 0.04;
    EXPECT_TRUE(found) << "no onset near " << e << " s in:\n" << onsetText;
  }
  for (double t : onsets) {
    bool near = false;
    for (double e : expected) near = near || std::fabs(t - e) < 0.1;
    EXPECT_TRUE(near) << "an onset at " << t << " s that the project does not put there";
  }
  EXPECT_NEAR(Frequency(out, 0.05, 0.45), 440, 4.4);
  EXPECT_NEAR(Frequency(out, 1.05, 1.45), 1000, 10);
  EXPECT_NEAR(Frequency(out, 1.55, 1.75), 2000, 20);
  // The open sample would run to 2 s; the closed one choked it and ended at 1.8 s.
  EXPECT_LT(RMS(out, 1.85, 1.98), 0.001);
  // Keys 64 and 67 of the synthesizer, one step note ending the other.
  EXPECT_NEAR(Pitch(out, 2.1, 2.45), 329.63, 3.3);
  EXPECT_NEAR(Pitch(out, 2.6, 2.95), 392.00, 3.9);
}

}  // namespace
}  // namespace kw::test
