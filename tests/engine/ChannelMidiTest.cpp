// Against files no one here wrote: sox makes a middle-C sine, python3-mido a MIDI file of five
// notes a second apart; our MIDI reader and PutNotesIntoChannel put them on a sampler of that
// sine, the project is saved and read back, and sox measures each rendered note's pitch.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>

#include "engine/RenderFixture.h"
#include "song/MidiEvents.h"
#include "song/MidiStream.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/ProjectFile.h"
#include "song/ProjectFileLayout.h"
#include "support/ChildProcess.h"
#include "support/ForeignTools.h"
#include "support/TempDir.h"

namespace kw::test {
namespace {

// Plays a MIDI file through the sampler and has a separate program measure the pitch that comes
// out. A Python script writes the file, ReadMidiNotes turns its channel events into notes, and the
// test puts them on a channel that holds a sine made by sox. The project is saved, cleared and
// loaded before rendering, so the notes measured have been through the project file. The test is
// skipped where sox or mido is missing.
const char* kMakeMidi = R"(
import sys, mido
f = mido.MidiFile(ticks_per_beat=480)
t = mido.MidiTrack()
f.tracks.append(t)
t.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
last = 0
for i, k in enumerate([48, 55, 60, 67, 72]):
    on = i * 960
    t.append(mido.Message('note_on', note=k, velocity=100, time=on - last))
    t.append(mido.Message('note_off', note=k, velocity=64, time=240))
    last = on + 240
f.save(sys.argv[1])
)";

// Must match the keys in the script, in the same order. Starts there are 960 ticks apart, two
// beats at 480 ticks a beat; with 500000 microseconds a beat that is one second. Each note lasts
// 240 ticks, a quarter of a second.
const int kKeys[5] = {48, 55, 60, 67, 72};

// The notes of a MIDI file's channel events, at the song's PPQ.
void ReadMidiNotes(const std::string& file, TNoteRecChannel& notes) {
  TMidiStream midi;
  ASSERT_TRUE(midi.LoadFromFile(file));
  const int32_t division = std::max<int32_t>(1, midi.Division);
  for (int32_t t = 0; t < midi.GetTrackCount(); ++t) {
    // Notes begun and not yet ended in this track, as key and start tick. One without an end is
    // dropped with the list.
    std::vector<std::pair<int, int32_t>> open;
    for (const auto& e : midi.GetTracks(t)->Events) {
      if (e->Kind != mekChannel) continue;
      const auto& c = static_cast<const TChannelEvent&>(*e);
      // Tick 960 at division 480 becomes 2 * SongPPQ. The product is taken in 64 bits so that late
      // events do not overflow.
      const int32_t tick = static_cast<int32_t>(int64_t(e->GetTime()) * SongPPQ / division);
      // A note-on with velocity 0 means note-off in MIDI, so it goes to the branch below.
      if (c.Status == 0x90 && c.Data2 > 0) {
        open.push_back({c.Data1, tick});
      } else if (c.Status == 0x80 || c.Status == 0x90) {
        for (size_t i = 0; i < open.size(); ++i)
          if (open[i].first == c.Data1) {
            TNoteEvent n{};
            n.Pos = open[i].second;
            n.Flags = 0x4000;
            n.Length = std::max(1, tick - open[i].second);
            n.Key = static_cast<int16_t>(c.Data1);
            n.FinePitch = 120;
            n.Release = 64;
            n.Pan = 64;
            n.Velocity = 100;
            n.ModX = n.ModY = 128;
            notes.AddEvent(&n);
            // The earliest open note of this key is the one closed. The loop must stop after the
            // erase, which has shifted the entries behind it.
            open.erase(open.begin() + static_cast<long>(i));
            break;
          }
      }
    }
  }
}

class ChannelMidi : public RenderFixture {
 protected:
  void TearDown() override {
    // Through the pattern's own reset, which also takes the container off the playing lists.
    ResetPattern(1);
    RenderFixture::TearDown();
  }
};

TEST_F(ChannelMidi, MidoNotesOnASoxSinePlayAtTheirPitches) {
  if (FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  if (!PythonHasModule("mido")) GTEST_SKIP() << "python3-mido is not installed";
  TTempDir dir;
  const std::string wav = dir.File("c4.wav"), mid = dir.File("notes.mid"), project = dir.File("song.kwp");
  ASSERT_TRUE(RunTool("sox", {"-q", "-n", "-r", "44100", "-c", "1", "-b", "16", wav, "synth", "0.4", "sine", "261.63",
                              "vol", "0.5"}));
  int code = -1;
  RunPython(kMakeMidi, {mid}, &code);
  ASSERT_EQ(code, 0);

  SetTempo(120.0, false);
  CurrentPattern = 1;
  TPublicChannel* c = AddChannel(-1, 0);
  ASSERT_TRUE(c->LoadFile(wav, 0));
  // Key 60 is where the sine sounds unshifted, since 261.63 Hz is middle C.
  c->Sample->RootNote = 60;
  c->Volume = 12800;
  c->RecalcAll();
  TNoteRecChannel notes;
  ReadMidiNotes(mid, notes);
  ASSERT_EQ(notes.Count, 5);
  PutNotesIntoChannel(c, notes, true);

  ASSERT_EQ(KwPSaveToFile(project, kwpProject, nullptr, false), kKwPDone);
  ChanList().Clear();
  ResetPattern(1);
  ASSERT_EQ(KwPLoadFromFile(project, kwpProject, nullptr), kKwPDone);
  ASSERT_EQ(ChanList().Count(), 1);
  ASSERT_TRUE(PatternTable[1].Notes);
  ASSERT_EQ(PatternTable[1].Notes->Count, 5);

  SongMode = 0;
  CurrentPattern = 1;
  RenderingOffline = true;
  BeginSongPlayback(0);
  PlayState = 1;
  std::vector<float> all;
  const int32_t total = 44100 * 5;
  while (static_cast<int32_t>(all.size()) < 2 * total) {
    Render(512);
    all.insert(all.end(), Out.begin(), Out.end());
  }
  const std::string raw = dir.File("render.raw");
  {
    std::ofstream f(raw, std::ios::binary);
    f.write(reinterpret_cast<const char*>(all.data()), static_cast<std::streamsize>(all.size() * 4));
  }
  // Each note's start: the first frame past silence after its second.
  for (int k = 0; k < 5; ++k) {
    size_t start = static_cast<size_t>(k) * 44100;
    while (start < all.size() / 2 && std::fabs(all[2 * start]) < 1e-4f) ++start;
    // 0.15 seconds is less than the note's quarter second, so sox measures one note alone.
    const std::string out = ToolOutput({"sox", "-t", "raw", "-r", "44100", "-e", "floating-point", "-b", "32", "-c", "2",
                                        raw, "-n", "remix", "1", "trim", std::to_string(start) + "s", "0.15", "stat"});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("Rough\\s+frequency:\\s+(\\d+)"))) << out;
    // Key 72 is an octave up, 523.26 Hz, and 48 an octave down, about 130.8 Hz. The tolerance of
    // one per cent is well inside a semitone, about six per cent, so a neighbouring key fails.
    const double expected = 261.63 * std::pow(2.0, (kKeys[k] - 60) / 12.0);
    EXPECT_NEAR(std::stod(m[1]), expected, expected * 0.01) << "key " << kKeys[k];
  }
}

}  // namespace
}  // namespace kw::test
