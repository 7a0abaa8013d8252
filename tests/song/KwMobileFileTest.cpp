// The mobile app's project and instrument files: headers, tracks, effects and automation of
// the chunked layout, the legacy layout, damaged chunks, and the instrument list.
#include "song/KwMobileFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "song/KwMobileInstruments.h"
#include "song/KwMobileTestFiles.h"
#include "support/TempDir.h"

namespace kw {
namespace {

using test::TKwmBytes;
using test::TKwmFile;

void Read(TKwMobileFileReader& reader, const std::vector<uint8_t>& bytes) {
  TMemoryStream stream(bytes);
  reader.LoadFromStream(stream);
}

TEST(KwMobileFile, AFileOfOnlyAHeaderHasOneBar) {
  TKwMobileFileReader reader;
  Read(reader, TKwmFile().Head(4, 48, 0, 120, 4).Out.Bytes);
  ASSERT_TRUE(reader.Loaded);
  EXPECT_EQ(reader.GetTrackCount(), 0);
  EXPECT_EQ(reader.GetEffectCount(), 0);
  // The song end of 0 still gives one bar: 4 beats of 48 ticks.
  EXPECT_EQ(reader.SongLength, 192);
  EXPECT_EQ(reader.Version, 4);
  EXPECT_EQ(reader.Single, 1.0f);
}

TEST(KwMobileFile, TheHeaderScalesPositionsAndHoldsTheTempo) {
  const struct {
    // Tempos are rounded and held to 40..240. NaN compares false with either bound, so a plain
    // clamp could let it through; here it gives 40.
    float Tempo;
    uint16_t Out;
  } tempos[] = {{300.4f, 240}, {12.0f, 40}, {139.6f, 140}, {NAN, 40}};
  for (const auto& t : tempos) {
    TKwMobileFileReader reader;
    // A time base of 96 against the reader's 48 ticks per beat gives the scale 0.5: the end 1000
    // becomes 500, the loop start 100 becomes 50, and the loop end 5000 becomes 2500, past the
    // song.
    Read(reader, TKwmFile().Head(4, 96, 1000, t.Tempo, 4, 100, 5000).Out.Bytes);
    ASSERT_TRUE(reader.Loaded);
    EXPECT_EQ(reader.TickScale, 0.5f);
    EXPECT_EQ(reader.SongLength, 576);  // 500 rounded up to three bars of 192
    EXPECT_EQ(reader.TicksPerBar, 192);
    EXPECT_EQ(reader.LoopStart, 50.0f);
    EXPECT_EQ(reader.LoopEnd, 576.0f);  // held to the song
    EXPECT_EQ(reader.Tempo, t.Out) << t.Tempo;
  }
}

TEST(KwMobileFile, HeadersWithoutAScaleOrABarFailTheRead) {
  const struct {
    // The scale is 48 divided by the time base, so 0 has none; 4607 is the highest accepted.
    // Without beats there is no bar to round the length to.
    uint16_t TimeBase;
    uint8_t Beats;
    bool Loads;
  } cases[] = {{0, 4, false}, {4608, 4, false}, {9000, 4, false}, {4607, 4, true}, {48, 0, false}, {1, 4, true}};
  for (const auto& c : cases) {
    TKwMobileFileReader reader;
    Read(reader, TKwmFile().Head(4, c.TimeBase, 0xFFFFFFFF, 120, c.Beats, 0xFFFFFFFF, 7).Out.Bytes);
    EXPECT_EQ(reader.Loaded, c.Loads) << c.TimeBase << " " << int(c.Beats);
    if (c.Loads) {
      // At a time base of 1 the end of 0xFFFFFFFF is multiplied by 48, far past 32 bits, and must
      // not come out as a zero or negative length.
      EXPECT_GT(reader.SongLength, 0);
    }
  }
  // The first chunk must be the header.
  TKwMobileFileReader reader;
  // The header that follows is whole, but it comes second and the read fails all the same.
  Read(reader, TKwmFile().Chunk("KEYB", {1, 2}).Head(4, 48, 0, 120, 4).Out.Bytes);
  EXPECT_FALSE(reader.Loaded);
}

TEST(KwMobileFile, EffectsComeOutSortedByOrder) {
  TKwmFile file;
  file.Head(4, 48, 0, 120, 4);
  // The third argument is the bus: 0 gives kind 0 and index -1, a negative number a send, a
  // positive one an insert. Both count from 1, so -2 is send index 1 and 3 is insert index 2.
  file.Effect(kmeFilter, 5, 0, {7, 0, 0, 0, 63, 0, 0, 0, 63, 0, 0, 0, 0, 0, 0});
  file.Effect(kmeLimiter, 2, -2, test::Floats({0.1f, 0.9f}));
  file.Effect(kmeDelay, 5, 3, {4, 2, 0, 0, 0, 63});
  std::vector<uint8_t> reverb = {3, 1};
  reverb.resize(10);  // 10 value bytes: less than a reverb needs
  file.Effect(kmeReverb, 1, 0, reverb);
  file.Effect(12, 1, 0, test::Floats({1, 2, 3, 4, 5}));  // no such effect
  TKwMobileFileReader reader;
  Read(reader, file.Out.Bytes);
  ASSERT_TRUE(reader.Loaded);
  // Five effects were written. The short reverb and type 12 are dropped; with their order of 1
  // they would otherwise stand first.
  ASSERT_EQ(reader.GetEffectCount(), 3);
  const TKwMEffect* limiter = reader.GetEffects(0);
  EXPECT_EQ(limiter->TypeCode(), kmeLimiter);
  EXPECT_EQ(limiter->BusKind, 3);  // a send
  EXPECT_EQ(limiter->BusIndex, 1);
  EXPECT_FLOAT_EQ(limiter->P[1], 0.9f);
  EXPECT_TRUE(limiter->Enabled);
  EXPECT_FLOAT_EQ(limiter->Dry, 0.25f);
  EXPECT_EQ(reader.GetEffects(1)->TypeCode(), kmeFilter);  // equal orders keep file order
  EXPECT_EQ(reader.GetEffects(1)->BusKind, 0);
  EXPECT_EQ(reader.GetEffects(1)->BusIndex, -1);
  EXPECT_EQ(reader.GetEffects(1)->B1, 7);
  EXPECT_EQ(reader.GetEffects(2)->TypeCode(), kmeDelay);
  EXPECT_EQ(reader.GetEffects(2)->BusKind, 4);  // an insert
  EXPECT_EQ(reader.GetEffects(2)->BusIndex, 2);
  EXPECT_EQ(reader.GetEffects(2)->B1, 4);
  EXPECT_EQ(reader.GetEffects(3), nullptr);
}

TEST(KwMobileFile, TracksTakeTheirNotesPadsAndAutomation) {
  TKwmFile file;
  file.Head(4, 96, 0, 120, 4);
  file.Track(1, 0, 100, u"Lead");
  // The first argument is the track number, which ties notes and pads to their track. The list
  // index is separate: number 1 is found at index 0.
  file.Notes(1, {{0, 96, 48, 100, {{0, 8192}, {48, 0}}}, {96, 48, 50, 90, {}}});
  file.Track(2, kmtDrums, 200, u"Kit", 1.0f, -1.0f, 0, 0);
  file.Pads(2, {{36, {1.5f, -0.5f}}, {38, {0.5f, 0.5f}}});
  file.Notes(9, {{0, 96, 48, 100, {}}});  // another track's number: no notes
  file.Track(3, kmtAudio, 300, u"/samples/loop.wav");
  file.Notes(3, {{0, 96, 48, 100, {}}});
  file.Automation(0, {{0, 1, 2}, {96, 3, 4}});
  file.Automation(1, {{0, 5, 6}});
  TKwMobileFileReader reader;
  Read(reader, file.Out.Bytes);
  ASSERT_TRUE(reader.Loaded);
  ASSERT_EQ(reader.GetTrackCount(), 3);
  const TKwMobileTrack* lead = reader.GetTracks(0);
  EXPECT_EQ(lead->Name, "Lead");
  EXPECT_EQ(lead->InstrumentID, 100);
  EXPECT_EQ(lead->Routing, 0);
  EXPECT_FLOAT_EQ(lead->Red, 1.0f);
  EXPECT_FLOAT_EQ(lead->Green, 128 / 255.0f);
  ASSERT_EQ(lead->GetNoteCount(), 2);
  EXPECT_EQ(lead->GetNotes(0)->Key, 60);  // file key + 12
  ASSERT_EQ(lead->GetNotes(0)->Points.size(), 2u);
  EXPECT_EQ(lead->GetNotes(0)->Points[1].Offset, 48);
  const TKwMobileTrack* kit = reader.GetTracks(1);
  EXPECT_EQ(kit->Routing, 2);
  EXPECT_EQ(kit->GetNoteCount(), 0);
  ASSERT_EQ(kit->Pads.size(), 2u);
  EXPECT_EQ(kit->Pads[0].Key, 48);
  EXPECT_FLOAT_EQ(kit->Pads[0].Values[0], 1.5f);
  EXPECT_EQ(kit->PadValue, 7);
  const TKwMobileTrack* audio = reader.GetTracks(2);
  EXPECT_EQ(audio->Name, "/samples/loop.wav");
  EXPECT_EQ(audio->GetNotes(0)->Key, 60);  // audio notes all use key 60
  ASSERT_EQ(reader.GetAutomationTrackCount(), 2);
  ASSERT_EQ(reader.GetAutomationTracks(0)->GetEventCount(), 2);
  EXPECT_EQ(reader.GetAutomationTracks(0)->GetEvents(1)->Value2, 4);
  EXPECT_EQ(reader.GetAutomationTracks(1)->GetEventCount(), 0);  // kind 1 keeps no events
}

TEST(KwMobileFile, ChunksPassingTheirEndAreSkipped) {
  TKwmFile file;
  file.Head(4, 48, 0, 120, 4);
  // A note count far beyond the chunk, a pad stride beyond it, an automation count beyond it,
  // a track name longer than its chunk.
  file.Track(1, kmtDrums, 1, u"Kit");
  TKwmBytes notes;
  // 0x7FFFFFFF times the size of a note does not fit 32 bits, so a check by such a product could
  // wrap and accept the count.
  notes.U16(1).U16(0).U32(0x7FFFFFFF).U32(0).U16(10).Zeros(2).U8(40).U8(100).U16(0);
  file.Chunk("TNOT", notes.Bytes);
  TKwmBytes pads;
  // The stride of 60000 steps past the 20 zero bytes that end the chunk.
  pads.U16(14).U16(1).U16(3).Zeros(4).U16(60000).U16(2).Zeros(2).Zeros(18);
  file.Chunk("TSTP", pads.Bytes);
  TKwmBytes automation;
  automation.U16(8).U8(0).Zeros(2).U8(0).U16(12).U32(1000).U32(0).U32(1).U32(2);
  file.Chunk("ATRK", automation.Bytes);
  TKwmBytes track;
  track.U8(2).U8(0).U8(0).U8(0).U32(2).Zeros(28).U16(5000).Utf16(u"ab");
  file.Chunk("TINF", track.Bytes);
  // To get here the reader must go on from the end of each damaged chunk, found by the chunk's own
  // length and not by the counts inside it.
  file.Effect(kmeStereoWidener, 0, 0, test::Floats({2.0f}));
  TKwMobileFileReader reader;
  Read(reader, file.Out.Bytes);
  ASSERT_TRUE(reader.Loaded);
  ASSERT_EQ(reader.GetTrackCount(), 1);  // the damaged second track is left out
  EXPECT_EQ(reader.GetTracks(0)->GetNoteCount(), 0);
  EXPECT_TRUE(reader.GetTracks(0)->Pads.empty());
  EXPECT_EQ(reader.GetAutomationTrackCount(), 0);
  EXPECT_EQ(reader.GetEffectCount(), 1);  // chunks after the damage still read
  // Every cut of a good file reads without fault.
  TKwmFile good;
  good.Head(4, 96, 400, 120, 4).Track(1, 0, 5, u"Lead").Notes(1, {{0, 96, 48, 100, {{0, 1}}}});
  good.Effect(kmeReverb, 0, 0, std::vector<uint8_t>(14, 1)).Automation(0, {{0, 1, 2}});
  // No result is checked, because a cut just after the header leaves a file that loads. What
  // counts is that each read ends, from 0 bytes up to one short of the file.
  for (size_t n = 0; n < good.Out.Bytes.size(); ++n) {
    TKwMobileFileReader cut;
    Read(cut, std::vector<uint8_t>(good.Out.Bytes.begin(), good.Out.Bytes.begin() + static_cast<long>(n)));
  }
}

// A legacy song of one instrument track, with its five effect blocks.
std::vector<uint8_t> LegacySong(float version, uint16_t timeBase, uint8_t tracks) {
  // The layout has no chunk lengths to skip by: a field is found by what precedes it, so one added
  // or resized here shifts all that follow.
  TKwmBytes b;
  b.F32(version).Zeros(2).U16(timeBase).U16(300).U8(9).U32(1000).U32(0).U32(96).U8(1).U8(5).U8(tracks);
  for (uint8_t i = 0; i < tracks; ++i) {
    // Red 2.0 and blue -1.0 lie outside 0..1, so the reader has to hold them to that range.
    b.U8(i).U8(0).U8(1).U32(42).F32(2.0f).F32(0.5f).F32(-1.0f).U8(1).U8(0).U8(3);
    b.F32(0.7f).F32(0.1f).F32(0).F32(0).U32(1);
    b.U32(48).U16(24).U8(48).U8(100).U16(1).Zeros(2).U16(10).U16(9000);
  }
  b.U8(0).U32(1).U32(0).U32(7).U32(8);
  b.Zeros(16).U32(5).U8(1).U8(2).U8(1).U8(0).F32(1.0f);
  b.U8(3).F32(0.4f).F32(0.8f).F32(0).F32(0).U8(1).U8(1).U8(2);  // reverb, mix 0.8
  b.Zeros(22);                                                           // equalizer
  b.U8(4).U8(2).F32(0.25f).F32(0.3f).U8(1).U8(3);                      // delay, mix 0.25
  b.Zeros(7);                                                            // distortion
  b.U32(77);
  b.U8(1).U8(0).U8(7).F32(0.5f).F32(0.4f).Zeros(7);                    // filter
  b.Zeros(14);
  return b.Bytes;
}

TEST(KwMobileFile, TheLegacyLayoutOfVersionOneSeven) {
  TKwMobileFileReader reader;
  Read(reader, LegacySong(1.7f, 96, 1));
  ASSERT_TRUE(reader.Loaded);
  // A legacy file reports 0 rather than its 1.7; a chunked one reports the header's number.
  EXPECT_EQ(reader.Version, 0);
  EXPECT_EQ(reader.Tempo, 240);
  EXPECT_EQ(reader.BeatsPerBar, 7);
  EXPECT_EQ(reader.CurrentTrack, 0);  // held to the tracks
  EXPECT_EQ(reader.LegacyValue, 77);
  EXPECT_TRUE(reader.Metronome.MetronomeOn);
  ASSERT_EQ(reader.GetTrackCount(), 1);
  const TKwMobileTrack* t = reader.GetTracks(0);
  EXPECT_EQ(t->InstrumentID, 42);
  EXPECT_FLOAT_EQ(t->Red, 1.0f);  // held to 0..1
  EXPECT_FLOAT_EQ(t->Blue, 0.0f);
  EXPECT_EQ(t->Routing, 0);      // output mode 3
  EXPECT_FALSE(t->Sends[0].Enabled);
  ASSERT_EQ(t->GetNoteCount(), 1);
  EXPECT_EQ(t->GetNotes(0)->Key, 60);
  ASSERT_EQ(t->GetNotes(0)->Points.size(), 1u);
  EXPECT_EQ(t->GetNotes(0)->Points[0].Value, 9000);
  ASSERT_EQ(reader.GetEffectCount(), 5);
  // Not the file's order: there the equalizer comes before the delay. The zero blocks of equalizer
  // and distortion still give effects.
  const int32_t order[] = {kmeReverb, kmeDelay, kmeEqualizer, kmeDistortion, kmeFilter};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(reader.GetEffects(i)->TypeCode(), order[i]);
  const TKwMEffect* reverb = reader.GetEffects(0);
  // A mix m becomes Dry = (1 - m) * 2 and Wet = m * 2, each held to 1. For 0.8 that is 0.4 and
  // 1.6, held to 1; for the delay's 0.25 it is 1.5, held to 1, and 0.5.
  EXPECT_FLOAT_EQ(reverb->Dry, (1 - 0.8f) * 2);
  EXPECT_FLOAT_EQ(reverb->Wet, 1.0f);
  EXPECT_EQ(reverb->BusKind, 1);
  const TKwMEffect* delay = reader.GetEffects(1);
  EXPECT_FLOAT_EQ(delay->Dry, 1.0f);
  EXPECT_FLOAT_EQ(delay->Wet, 0.5f);
  EXPECT_EQ(delay->BusKind, 2);
  EXPECT_FLOAT_EQ(reader.GetEffects(4)->P[1], 0.4f);
  // A time base of 10 is refused here though the chunked layout accepts 1, and a legacy song needs
  // a track where a chunked file loads with none.
  const struct {
    std::vector<uint8_t> Bytes;
    const char* Why;
  } refused[] = {{LegacySong(1.8f, 96, 1), "version"}, {LegacySong(1.7f, 10, 1), "time base"},
                 {LegacySong(1.7f, 96, 0), "no tracks"}};
  for (const auto& r : refused) {
    TKwMobileFileReader bad;
    Read(bad, r.Bytes);
    EXPECT_FALSE(bad.Loaded) << r.Why;
  }
  const std::vector<uint8_t> good = LegacySong(1.7f, 96, 2);
  for (size_t n = 0; n < good.size(); n += 3) {
    TKwMobileFileReader cut;
    Read(cut, std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)));
    EXPECT_FALSE(cut.Loaded);
  }
}

// ---- Instruments

void WriteText(const std::string& file, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  // Binary mode keeps line ends as given. The temporary stream closes with the statement, so the
  // file is complete before it is read.
  std::ofstream(file, std::ios::binary) << text;
}

TEST(KwMobileInstruments, NoteNamesAndKeys) {
  // A key is octave * 12 + semitone - 12: a#3 is 36 + 10 - 12 = 34. Text that is not a note name
  // with an octave gives 36, the same as c4. For c30 the sum is 348, whose low byte is 92.
  const struct {
    const char* Name;
    int Key;
  } cases[] = {{"c4", 36}, {"C#4", 37}, {"c#4", 37}, {"a#3", 34}, {"h4", 36}, {"", 36},
               {"c", 36},  {"c-1", 36}, {" G5 ", 55}, {"d4x", 36}, {"c30", 92}};
  for (const auto& c : cases) EXPECT_EQ(TKwMobileSample::NoteNameToKey(c.Name), c.Key) << c.Name;
  // Zeros fill the ID up to five digits, so that such keys sort as text in number order; longer
  // ones are not cut.
  EXPECT_EQ(TKwMobileInstrumentList::IDKey(7), "00007");
  EXPECT_EQ(TKwMobileInstrumentList::IDKey(123456), "123456");
}

TEST(KwMobileInstruments, TextFilesGiveHeaderAndSamples) {
  test::TTempDir dir;
  // Section names match in any letter case, both kinds of line end are read, and text before the
  // first section is passed over. A filename under the header does not reach the sample before it.
  WriteText(dir.File("Piano.ini"),
            "junk before\r\n[Sample]\r\nfilename = piano_c4.wav\r\nkey = c4\r\ngain = 0.5\r\nsustain=1\r\n"
            "[HEADER]\r\nid=7\r\nname = Piano\r\nsort = x\r\nlowestkey = a#3\r\nmultitimbral=2\r\n"
            "filename = never.wav\r\n[sample]\nkey=c#4\nsustainfade=bad\n[OTHER]\nkey=d4\n");
  TKwMobileInstrument piano;
  ASSERT_TRUE(piano.LoadIni(dir.File("Piano.ini")));
  EXPECT_EQ(piano.Title, "Piano");
  EXPECT_EQ(piano.Folder, dir.Path() + "/");
  EXPECT_EQ(piano.ID, 7);
  EXPECT_EQ(piano.Name, "Piano");
  EXPECT_EQ(piano.Sort, 1);
  // NoteNameToKey gives 34 for a#3 and 12 is added, as for the root keys: c4 is 36 and becomes 48.
  EXPECT_EQ(piano.LowKey, 46);
  EXPECT_TRUE(piano.Multitimbral);
  ASSERT_EQ(piano.Samples.size(), 2u);
  EXPECT_EQ(piano.Samples[0]->FileName, "piano_c4.wav");
  EXPECT_EQ(piano.Samples[0]->RootKey, 48);
  EXPECT_FLOAT_EQ(piano.Samples[0]->Gain, 0.5f);
  EXPECT_TRUE(piano.Samples[0]->Sustain);
  EXPECT_EQ(piano.Samples[1]->RootKey, 49);  // the key after [OTHER] reached no sample
  EXPECT_EQ(piano.Samples[1]->FileName, "");
  WriteText(dir.File("none.ini"), "no sections here");
  TKwMobileInstrument none;
  EXPECT_FALSE(none.LoadIni(dir.File("none.ini")));
}

TEST(KwMobileInstruments, ByteFormsAndTheListByID) {
  test::TTempDir dir;
  TKwmBytes two;
  two.U16(2).U8(1).U8(0).U16(1).Utf16(u"x").U8(0).U8(0).U8(3).U16(4).U16(5).U32(300);
  two.U16(5).Utf16(u"Synth").U8(1).U16(1).Utf16(u"k").U16(1).Utf16(u"v").U32(1).U32(2).U32(3).U32(0);
  two.U8(36).U8(96).U32(0).U8(0).U8(1).U8(2).U8(3).U16(0);
  // The extension has to match in any letter case and subfolders have to be searched, or
  // FindByID(300) would find nothing below.
  WriteText(dir.File("sub/Synth.INSTR"), std::string(two.Bytes.begin(), two.Bytes.end()));
  TKwmBytes inst;
  inst.Raw("INST", 4).U32(0);
  TKwmBytes head;
  head.U32(0).U32(7).U8(2).U16(1).U16(2).U32(4).U32(5).U32(6).Zeros(4).U8(40).U8(90).U8(1);
  // 32 counts the bytes built above, 8 + 1 + 4 + 12 + 4 + 3, and has to follow any change to them,
  // since NAME begins right after.
  inst.Raw("HEAD", 4).U32(32).Raw(head.Bytes.data(), head.Bytes.size());
  TKwmBytes name;
  name.Utf16(u"Drums");
  inst.Raw("NAME", 4).U32(static_cast<uint32_t>(name.Bytes.size())).Raw(name.Bytes.data(), name.Bytes.size());
  WriteText(dir.File("b/Drums.instr"), std::string(inst.Bytes.begin(), inst.Bytes.end()));
  // Read later in name order, this one of the same ID replaces the byte-form drums.
  WriteText(dir.File("c/Kit.ini"), "[HEADER]\nid=7\nname=Kit\n");
  WriteText(dir.File("d/Broken.instr"), "\x05\x00 nothing");
  TKwMobileInstrumentList list;
  list.LoadFromFolder(dir.Path(), false);
  // Four files give two entries: Kit takes the place of Drums under ID 7, and Broken is left out.
  ASSERT_EQ(list.Count(), 2);
  const TKwMobileInstrument* synth = list.FindByID(300);
  ASSERT_TRUE(synth);
  EXPECT_EQ(synth->Name, "Synth");
  EXPECT_EQ(synth->Type, 3);
  EXPECT_EQ(synth->LowKey, 48);
  EXPECT_EQ(synth->MidiEquivalent, 3);
  EXPECT_EQ(synth->Values[2], 3);
  ASSERT_TRUE(list.FindByID(7));
  EXPECT_EQ(list.FindByID(7)->Name, "Kit");
  EXPECT_EQ(list.FindByID(8), nullptr);
  TKwMobileInstrument drums;
  ASSERT_TRUE(drums.LoadInstr(dir.File("b/Drums.instr")));
  EXPECT_EQ(drums.Name, "Drums");
  // The low key is taken as it stands in this form, 40 for 40, while the other form's 36 came out
  // as 48.
  EXPECT_EQ(drums.LowKey, 40);
  EXPECT_EQ(drums.Category, 1);
  // Keeping adds to the list; not keeping empties it first.
  test::TTempDir other;
  WriteText(other.File("Bass.ini"), "[HEADER]\nid=9\n");
  list.LoadFromFolder(other.Path(), true);
  EXPECT_EQ(list.Count(), 3);
  list.LoadFromFolder(other.Path(), false);
  EXPECT_EQ(list.Count(), 1);
}

}  // namespace
}  // namespace kw
