// Standard MIDI Files: the parser's byte-level cases, the song's tempo and time-signature
// lists, the writer's states, the clipboard, and files exchanged with python3-mido.
#include "song/MidiStream.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/Clipboard.h"
#include "song/MidiWriter.h"
#include "support/ForeignTools.h"
#include "support/TempDir.h"

namespace kw {
namespace {

using Bytes = std::vector<uint8_t>;

// A format-1 file with one track holding the given event bytes (an end of track is added).
Bytes OneTrackFile(const Bytes& events, bool withEnd = true) {
  Bytes track = events;
  if (withEnd) track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
  // The header chunk has length 6, format 1, one track and 96 ticks per quarter note. The track's
  // tag follows, and its length is appended next.
  Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
  const uint32_t n = static_cast<uint32_t>(track.size());
  // MIDI files store numbers with the highest byte first. The length covers the end of track event
  // when one was added.
  for (int s = 24; s >= 0; s -= 8) file.push_back(static_cast<uint8_t>(n >> s));
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

void Load(TMidiStream& song, const Bytes& bytes) {
  TMemoryStream stream(bytes);
  song.LoadFromStream(stream);
}

Bytes Save(TMidiStream& song, bool sort = true) {
  TMemoryStream out;
  song.SaveToStream(out, sort);
  return out.Bytes();
}

bool Contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// The index counts events of every kind in the track. The Kind check is what makes the cast valid;
// a missing event or one of another kind gives null.
TChannelEvent* ChannelAt(TMidiStream& song, int track, int index) {
  TMidiEvent* e = song.GetTracks(track)->GetEvents(index);
  return e && e->Kind == mekChannel ? static_cast<TChannelEvent*>(e) : nullptr;
}

TEST(MidiParser, ALeadingDataByteIsAMessageWithStatusZeroAndOneDataByte) {
  TMidiStream song;
  // After delta 0 comes 3C with no status byte before it, and no earlier status to reuse. The
  // parser takes this one byte as the message, so that the next 00 is read as a delta again and
  // the real note on follows.
  Load(song, OneTrackFile({0x00, 0x3C, 0x00, 0x90, 0x3C, 0x40}));
  ASSERT_EQ(song.GetTrackCount(), 1);
  TChannelEvent* e = ChannelAt(song, 0, 0);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Status, 0);
  EXPECT_EQ(e->DataCount, 1);
  EXPECT_EQ(e->Data1, 0x3C);
}

TEST(MidiParser, RunningStatusGivesTwoNotesWithTheSameStatus) {
  TMidiStream song;
  // The second event is delta 10 followed by data only, so it takes over status 91. The parser
  // splits that byte into Status 90 and Channel 1. The velocity of 0 stays as it is: the event is
  // not turned into a note off.
  Load(song, OneTrackFile({0x00, 0x91, 0x3C, 0x40, 0x10, 0x3E, 0x00}));
  ASSERT_EQ(song.GetTracks(0)->GetEventCount(), 2);
  for (int i = 0; i < 2; ++i) {
    TChannelEvent* e = ChannelAt(song, 0, i);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Status, 0x90);
    EXPECT_EQ(e->Channel, 1);
    EXPECT_EQ(e->DataCount, 2);
  }
  EXPECT_EQ(ChannelAt(song, 0, 1)->Data1, 0x3E);
  EXPECT_EQ(ChannelAt(song, 0, 1)->Data2, 0x00);
  EXPECT_EQ(ChannelAt(song, 0, 1)->Time, 0x10);
}

TEST(MidiParser, ARealTimeByteInsideAMessageIsReportedOnItsOwn) {
  TMidiStream song;
  // The clock byte F8 falls between the two data bytes of the note. It is complete at once and so
  // comes first in the list, while the note goes on collecting and still gets 40 as its second
  // data byte. F8 keeps its low four bits in Status, as they are not a channel.
  Load(song, OneTrackFile({0x00, 0x90, 0x3C, 0xF8, 0x40}));
  ASSERT_EQ(song.GetTracks(0)->GetEventCount(), 2);
  EXPECT_EQ(ChannelAt(song, 0, 0)->Status, 0xF8);
  EXPECT_EQ(ChannelAt(song, 0, 0)->DataCount, 0);
  EXPECT_EQ(ChannelAt(song, 0, 1)->Data2, 0x40);
}

TEST(MidiParser, TempoAndTimeSignatureGoToTheirLists) {
  // The file holds microseconds per quarter note and the list holds beats per minute: 07 A1 20 is
  // 500000, and 60000000 / 500000 = 120. The last case has a tempo event of length 0, with no
  // value to read.
  struct Case {
    Bytes Events;
    int32_t Tempo;  // 0: no tempo entry
  } cases[] = {
      {{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, 120},
      {{0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00}, 0},  // a tempo of 0 is ignored
      {{0x00, 0xFF, 0x51, 0x00}, 0},
  };
  for (const Case& c : cases) {
    TMidiStream song;
    Load(song, OneTrackFile(c.Events));
    // Holds for all three cases: a tempo event never stays among the track's events, even when its
    // value is ignored.
    EXPECT_EQ(song.GetTracks(0)->GetEventCount(), 0);
    if (c.Tempo) {
      ASSERT_EQ(song.TempoList.Count(), 1);
      EXPECT_EQ(song.TempoList.Find(0)->Tempo, c.Tempo);
    } else {
      EXPECT_EQ(song.TempoList.Count(), 0);
    }
  }
}

TEST(MidiParser, ATimeSignatureOfSixEightIsWrittenBackUnchanged) {
  TMidiStream song;
  // The file stores the denominator as a power of two, so 03 means 8. The list holds the 8, and
  // the writer has to turn it back into 03 for the bytes to match.
  Load(song, OneTrackFile({0x00, 0xFF, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08}));
  const TMidTimeSig* sig = song.TimeSigList.Find(0);
  ASSERT_TRUE(sig);
  EXPECT_EQ(sig->Numerator, 6);
  EXPECT_EQ(sig->Denominator, 8);
  EXPECT_EQ(song.TimeSigList.Count(), 1);
  EXPECT_TRUE(Contains(Save(song), {0xFF, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08}));
}

TEST(MidiParser, ANewSongWritesFourFour) {
  TMidiStream song;
  // Nothing was loaded or added, yet the save writes a time signature: 04 02 is 4 over 2 to the
  // power 2.
  const Bytes bytes = Save(song);
  EXPECT_TRUE(Contains(bytes, {0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08}));
  // Format 1: the tempo track named "Tempo" is the only track.
  EXPECT_EQ(bytes[10], 0);
  // Bytes 10 and 11 are the track count, after the tag, the length and the format.
  EXPECT_EQ(bytes[11], 1);
  EXPECT_TRUE(Contains(bytes, {0xFF, 0x03, 0x05, 'T', 'e', 'm', 'p', 'o'}));
}

TEST(MidiParser, ATrackNameDeltaAdvancesTheEventsAfterIt) {
  TMidiStream song;
  // The name goes to the track and not into its events, but its delta of 10 still counts: the note
  // comes at 10 + 5 = 15.
  Load(song, OneTrackFile({0x0A, 0xFF, 0x03, 0x02, 'a', 'b', 0x05, 0x90, 0x3C, 0x40}));
  EXPECT_EQ(song.GetTracks(0)->Name, "ab");
  EXPECT_EQ(ChannelAt(song, 0, 0)->Time, 15);
}

TEST(MidiParser, DamagedFilesEndTheParseWithoutHarm) {
  const Bytes good = OneTrackFile({0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00});
  // Every truncation, and an unknown chunk with a huge length, read without fault.
  for (size_t n = 0; n < good.size(); ++n) {
    // There is nothing to expect about the contents here; the load only has to return for every
    // cut, from an empty file to one missing its last byte.
    TMidiStream song;
    Load(song, Bytes(good.begin(), good.begin() + static_cast<long>(n)));
  }
  // The chunk claims 7FFFFFFF bytes. Skipping it runs past the end of the data, so the good file
  // behind it is never reached and no track is found.
  Bytes unknown = {'J', 'U', 'N', 'K', 0x7F, 0xFF, 0xFF, 0xFF, 1, 2, 3};
  unknown.insert(unknown.end(), good.begin(), good.end());
  TMidiStream song;
  Load(song, unknown);
  EXPECT_EQ(song.GetTrackCount(), 0);
  // A system-exclusive length beyond the end takes what is there.
  TMidiStream sysex;
  // 8F FF FF 7F is a length of 33554431, with a single byte left in the file. No end of track is
  // added, since its four bytes would be taken as data too and the size would be 5.
  Load(sysex, OneTrackFile({0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0x7F, 0x01}, false));
  ASSERT_EQ(sysex.GetTrackCount(), 1);
  ASSERT_EQ(sysex.GetTracks(0)->GetEventCount(), 1);
  EXPECT_EQ(static_cast<TSysExEvent*>(sysex.GetTracks(0)->GetEvents(0))->Data.Size(), 1);
}

TEST(MidiWriter, CallsInTheWrongOrderRaise) {
  TMemoryStream out;
  // The order the writer accepts is one header, then BeginTrack, events and EndTrack for each
  // track. Each call below that breaks it must throw and leave the writer usable, as the valid
  // calls after it show.
  TMidiWriter writer(&out);
  TChannelEvent note;
  try {
    writer.WriteEvent(note);
    FAIL() << "no exception";
  } catch (const EMidiWriterWrongState& e) {
    EXPECT_STREQ(e.what(), "The writer has the wrong state for this operation");
  }
  EXPECT_THROW(writer.BeginTrack(), EMidiWriterWrongState);
  EXPECT_THROW(writer.EndTrack(), EMidiWriterWrongState);
  writer.WriteHeader(1, 1, 96);
  EXPECT_THROW(writer.WriteHeader(1, 1, 96), EMidiWriterWrongState);
  writer.BeginTrack();
  writer.EndTrack();
  // No macro is needed: an exception here would fail the test.
  writer.BeginTrack();  // again after a track ended
}

TEST(MidiWriter, AnEarlierTimeWritesDeltaZero) {
  TMemoryStream out;
  TMidiWriter writer(&out);
  writer.WriteHeader(0, 1, 96);
  writer.BeginTrack();
  TChannelEvent a, b;
  // The message is packed with the status in the lowest byte: 0x403C90 is 90 3C 40, a note on for
  // key 3C with velocity 40.
  SetChannelMessage(a, 0x403C90);
  SetChannelMessage(b, 0x003C80);
  a.Time = 200;
  b.Time = 100;
  writer.WriteEvent(a);
  // Its time of 100 lies before the 200 already written. A delta cannot be negative, so the note
  // off gets 0 and in effect moves to 200.
  writer.WriteEvent(b);
  writer.EndTrack();
  // The header chunk takes bytes 0 to 13 and the track's tag and length bytes 14 to 21. Event data
  // therefore starts at 22, and byte 21 is the lowest byte of the length, enough for the 13 bytes
  // written here.
  const Bytes& bytes = out.Bytes();
  // 200 = 81 48; then delta 0 for the earlier event.
  EXPECT_TRUE(Contains(bytes, {0x81, 0x48, 0x90, 0x3C, 0x40, 0x00, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}));
  // The track length field holds the data length.
  EXPECT_EQ(bytes[21], bytes.size() - 22);
}

TEST(MidiWriter, VariableLengthQuantities) {
  // Each byte carries seven bits, highest group first, and all but the last have bit 80 set.
  // 0x200000 is bit 21 alone, so its groups are 1, 0, 0, 0. The other values sit at the edges
  // where the byte count changes, up to the largest that fits four bytes.
  const struct {
    uint32_t Value;
    Bytes Out;
  } cases[] = {{0, {0x00}}, {0x7F, {0x7F}}, {0x80, {0x81, 0x00}}, {0x3FFF, {0xFF, 0x7F}},
               {0x200000, {0x81, 0x80, 0x80, 0x00}}, {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}}};
  for (const auto& c : cases) {
    TMemoryStream out;
    // Works without a header or an open track, unlike the calls that check the writer's state.
    TMidiWriter(&out).WriteVarLen(c.Value);
    EXPECT_EQ(out.Bytes(), c.Out) << c.Value;
  }
}

TEST(MidiTrack, SortByTimeKeepsTheOrderOfEqualTimes) {
  TMidiStream song;
  TMidiTrack* track = song.AddTrack();
  const int32_t times[] = {30, 10, 30, 0, 10};
  for (int i = 0; i < 5; ++i) {
    auto* e = static_cast<TChannelEvent*>(track->AddEvent(mekChannel));
    e->Time = times[i];
    // Data1 remembers the order of adding, which tells events of equal time apart. Time 0 belongs
    // to number 3, time 10 to 1 and 4, time 30 to 0 and 2, hence the expected 3, 1, 4, 0, 2.
    e->Data1 = static_cast<uint8_t>(i);
  }
  // An unknown kind gives null and adds nothing, so the marker below still takes its time from the
  // fifth event.
  EXPECT_EQ(track->AddEvent(3), nullptr);
  EXPECT_EQ(track->AddEvent(mekMarker)->Time, 10);  // the last event's time
  // The marker has to go before the sort: at time 10 it would land among the channel events, and
  // ChannelAt gives null for it.
  track->Events.pop_back();
  track->SortByTime();
  const uint8_t order[] = {3, 1, 4, 0, 2};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ChannelAt(song, 0, i)->Data1, order[i]);
}

TEST(MidList, FindOrAddKeepsTimeOrderAndTheMiddle) {
  TMidTempoList list;
  // The times fall in turn before, after and between those already present, so the middle has to
  // move in both directions as the list grows.
  const int32_t times[] = {50, 10, 90, 30, 70, 20, 60};
  for (int32_t t : times) list.FindOrAdd(t)->Tempo = t + 1;
  list.FindOrAdd(30)->Tempo = 99;  // found, not added
  ASSERT_EQ(list.Count(), 7);
  int32_t last = -1;
  for (TMIDNode* n = list.First(); n; n = list.NextOf(n)) {
    EXPECT_GT(TMidTempoList::Entry(n)->Time, last);
    last = TMidTempoList::Entry(n)->Time;
  }
  EXPECT_EQ(TMidTempoList::Entry(list.Middle())->Time, 50);  // index 3 of 7
  // NodeAt must return the very node that a walk from First reaches after i steps, whichever way
  // it gets there.
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(list.NodeAt(i), [&] {
      TMIDNode* n = list.First();
      for (int32_t k = 0; k < i; ++k) n = list.NextOf(n);
      return n;
    }());
  EXPECT_EQ(list.Find(30)->Tempo, 99);
  EXPECT_EQ(list.Find(40), nullptr);
  EXPECT_EQ(list.NodeAt(7), nullptr);
}

TEST(MidiStream, TheClipboardFormatCarriesASong) {
  ASSERT_NE(MidiClipboardFormat, 0u);
  const Bytes file = OneTrackFile({0x00, 0x90, 0x3C, 0x40});
  ASSERT_TRUE(SetClipboardData(MidiClipboardFormat, file.data(), file.size()));
  TMidiStream song;
  // This track must be gone after the load. A count of 1 below shows that loading replaces the
  // song instead of adding to it.
  song.AddTrack();
  ASSERT_TRUE(song.LoadFromClipboard());
  ASSERT_EQ(song.GetTrackCount(), 1);
  EXPECT_EQ(ChannelAt(song, 0, 0)->Data1, 0x3C);
  // Text takes the place of the song on the clipboard. The load then reports failure, but it has
  // already emptied the song: the track count falls to 0.
  SetClipboardText("no song");
  EXPECT_FALSE(song.LoadFromClipboard());
  EXPECT_EQ(song.GetTrackCount(), 0);
}

TEST(MidiStream, FormatZeroPutsTheTempoIntoTheFirstTrack) {
  TMidiStream song;
  // Format 0 allows a single track, so there is no room for the separate tempo track that format 1
  // gets.
  song.Format = 0;
  song.TempoAt(0)->Tempo = 100;
  TMidiTrack* track = song.AddTrack();
  auto* e = static_cast<TChannelEvent*>(track->AddEvent(mekChannel));
  SetChannelMessage(*e, 0x403C90);
  const Bytes bytes = Save(song, false);
  TMidiStream back;
  Load(back, bytes);
  EXPECT_EQ(back.Format, 0);
  ASSERT_EQ(back.GetTrackCount(), 1);
  EXPECT_EQ(back.TempoList.Find(0)->Tempo, 100);
  // Only the note is left: reading moved the tempo out of the track and back into the list.
  EXPECT_EQ(back.GetTracks(0)->GetEventCount(), 1);
}

// ---- Against python3-mido

// A listing both sides agree on: per track its name and events with absolute ticks,
// then the tempo and time-signature entries.
const char* kMidoListing = R"(
import sys, mido
sys.stdout.reconfigure(encoding='utf-8')
f = mido.MidiFile(sys.argv[1])
out = []
for i, t in enumerate(f.tracks):
    tick = 0
    for m in t:
        tick += m.time
        if m.type == 'track_name': out.append('N%d %s' % (i, m.name))
        elif m.type == 'set_tempo': out.append('tempo %d %d' % (tick, round(60000000 / m.tempo)))
        elif m.type == 'time_signature':
            out.append('sig %d %d %d %d %d' % (tick, m.numerator, m.denominator, m.clocks_per_click, m.notated_32nd_notes_per_beat))
        elif m.type == 'marker': out.append('M%d %d %s' % (i, tick, m.text))
        elif m.type == 'sysex': out.append('S%d %d %s' % (i, tick, bytes(m.data).hex()))
        elif m.type == 'end_of_track': pass
        elif not m.is_meta: out.append('C%d %d %s' % (i, tick, bytes(m.bytes()).hex()))
print('ticks %d' % f.ticks_per_beat)
for line in sorted(out): print(line)
)";

// Two lowercase digits for each byte, high half first, the same text as Python's bytes.hex(), so
// that the two listings can be compared as strings.
std::string Hex(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) s += {digits[p[i] >> 4], digits[p[i] & 15]};
  return s;
}

// Builds the same text as kMidoListing from a loaded or hand-made song. trackOffset shifts the
// track numbers when the file has a tempo track that the song itself lacks, and out brings in
// lines for such a track.
std::string OurListing(TMidiStream& song, int trackOffset, std::vector<std::string> out = {}) {
  for (int32_t t = 0; t < song.GetTrackCount(); ++t) {
    TMidiTrack* track = song.GetTracks(t);
    const int n = t + trackOffset;
    if (!track->Name.empty()) out.push_back("N" + std::to_string(n) + " " + track->Name);
    // Meta events other than markers get no line here, just as the script passes over them.
    for (const auto& e : track->Events) {
      const std::string at = std::to_string(n) + " " + std::to_string(e->Time) + " ";
      if (e->Kind == mekChannel) {
        const auto& c = static_cast<const TChannelEvent&>(*e);
        const uint8_t bytes[3] = {static_cast<uint8_t>(c.Status | c.Channel), c.Data1, c.Data2};
        // Status and channel are joined again into one byte. DataCount limits the output, so a
        // program change prints two bytes and its unused Data2 stays out.
        out.push_back("C" + at + Hex(bytes, 1u + c.DataCount));
      } else if (e->Kind == mekMarker) {
        out.push_back("M" + at + static_cast<const TMarkerEvent&>(*e).Text);
      } else if (e->Kind == mekSysEx) {
        const auto& s = static_cast<const TSysExEvent&>(*e);
        // mido leaves out a closing 0xF7.
        const size_t n = s.Data.Bytes().size();
        out.push_back("S" + at + Hex(s.Data.Memory(), n > 0 && s.Data.Memory()[n - 1] == 0xF7 ? n - 1 : n));
      }
    }
  }
  // Tempos and time signatures belong to the song, so their lines carry no track number. The
  // script leaves it out as well.
  for (TMIDNode* n = song.TempoList.First(); n; n = song.TempoList.NextOf(n)) {
    const TMidTempo* t = TMidTempoList::Entry(n);
    out.push_back("tempo " + std::to_string(t->Time) + " " + std::to_string(t->Tempo));
  }
  for (TMIDNode* n = song.TimeSigList.First(); n; n = song.TimeSigList.NextOf(n)) {
    const TMidTimeSig* s = TMidTimeSigList::Entry(n);
    // The int casts make the fields print as numbers even if their type is a character-sized one.
    std::ostringstream line;
    line << "sig " << s->Time << " " << int(s->Numerator) << " " << int(s->Denominator) << " " << int(s->Clocks) << " "
         << int(s->ThirtySeconds);
    out.push_back(line.str());
  }
  // Both sides sort their lines, so the order in which events were collected does not matter. The
  // ticks line is put in front afterwards.
  std::sort(out.begin(), out.end());
  std::string text = "ticks " + std::to_string(song.Division) + "\n";
  for (const std::string& s : out) text += s + "\n";
  return text;
}

class MidoFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running, so a machine without the module reports
    // a skip and not a failure.
    if (!test::PythonHasModule("mido")) GTEST_SKIP() << "python3-mido missing";
  }
  test::TTempDir dir;
};

TEST_F(MidoFiles, AFileWrittenByMidoReadsAsItsMessages) {
  const std::string file = dir.File("mido.mid");
  // Starts as a failure, so a run that never sets the code cannot pass for a success.
  int code = -1;
  const std::string out = test::RunPython(R"(
import sys, mido
f = mido.MidiFile(type=1, ticks_per_beat=480)
t0 = mido.MidiTrack(); f.tracks.append(t0)
t0.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
t0.append(mido.MetaMessage('time_signature', numerator=6, denominator=8, time=0))
t0.append(mido.MetaMessage('set_tempo', tempo=400000, time=1920))
t1 = mido.MidiTrack(); f.tracks.append(t1)
t1.append(mido.MetaMessage('track_name', name='Lead', time=0))
t1.append(mido.Message('note_on', channel=0, note=60, velocity=100, time=0))
t1.append(mido.Message('note_on', channel=0, note=64, velocity=90, time=0))
t1.append(mido.Message('note_off', channel=0, note=60, velocity=64, time=480))
t1.append(mido.Message('note_on', channel=0, note=64, velocity=0, time=10))
t1.append(mido.Message('control_change', channel=1, control=7, value=100, time=5))
t1.append(mido.Message('pitchwheel', channel=2, pitch=-1000, time=7))
t1.append(mido.Message('program_change', channel=3, program=5, time=0))
t1.append(mido.Message('aftertouch', channel=4, value=33, time=1))
t1.append(mido.Message('polytouch', channel=5, note=61, value=34, time=1))
t1.append(mido.Message('sysex', data=[1, 2, 3], time=200))
t1.append(mido.MetaMessage('marker', text='Verse', time=3))
t1.append(mido.MetaMessage('cue_marker', text='cue', time=3))
f.save(sys.argv[1])
)",
                                          {file}, &code);
  ASSERT_EQ(code, 0) << out;
  TMidiStream song;
  ASSERT_TRUE(song.LoadFromFile(file));
  EXPECT_EQ(song.Format, 1);
  EXPECT_EQ(song.Division, 480);
  // The first track held only tempos and a time signature. It still counts as a track, though it
  // has no events left, so the listing below needs no offset.
  ASSERT_EQ(song.GetTrackCount(), 2);
  // The cue marker (meta 7) stays as a meta event.
  const TMidiEvent* last = song.GetTracks(1)->GetEvents(song.GetTracks(1)->GetEventCount() - 1);
  ASSERT_EQ(last->Kind, mekMeta);
  EXPECT_EQ(static_cast<const TMidiFileEvent*>(last)->MetaType, 7);
  // The file's tempos of 500000 and 400000 must come out as 120 and 150 on both sides. The note on
  // with velocity 0 and the bend of -1000, sent as 18 38, are compared byte for byte.
  EXPECT_EQ(OurListing(song, 0), test::RunPython(kMidoListing, {file}));
}

TEST_F(MidoFiles, OurFileReadsInMidoWithTheSameEventsAndTicks) {
  TMidiStream song;
  song.Division = 192;
  song.TempoAt(0)->Tempo = 140;
  song.TempoAt(768)->Tempo = 90;
  *song.TimeSigAt(384) = {384, 3, 4, 24, 8};
  TMidiTrack* track = song.AddTrack();
  track->Name = "Bass";
  // Packed with the status lowest, as in 0x643090 for 90 30 64. The list covers messages with one
  // and two data bytes on several channels, and ends with a note on of velocity 0.
  const uint32_t messages[] = {0x643090, 0x003080, 0x7F07B1, 0x0005C2, 0x4000E3, 0x003093};
  int32_t time = 0;
  for (uint32_t m : messages) {
    auto* e = static_cast<TChannelEvent*>(track->AddEvent(mekChannel));
    SetChannelMessage(*e, m);
    e->Time = time;
    time += 97;
  }
  auto* marker = static_cast<TMarkerEvent*>(track->AddEvent(mekMarker));
  marker->Text = "Drop";
  marker->Time = 50;  // out of order: the save sorts
  auto* sysex = static_cast<TSysExEvent*>(track->AddEvent(mekSysEx));
  const uint8_t data[] = {0x7E, 0x7F, 0x09, 0x01, 0xF7};
  // The data leaves out the leading F0 but includes the closing F7, which OurListing drops again
  // to match mido.
  sysex->Data.Write(data, 5);
  sysex->Time = 600;
  const std::string file = dir.File("ours.mid");
  // Sorting matters here. Written in the order added, the marker at 50 would follow the event at
  // 485 with a delta of 0, and mido would report it at 485.
  song.SaveToFile(file, true);
  int code = -1;
  const std::string theirs = test::RunPython(kMidoListing, {file}, &code);
  ASSERT_EQ(code, 0) << theirs;
  // Our side's track 0 is the tempo track the save writes first.
  EXPECT_EQ(theirs, OurListing(song, 1, {"N0 Tempo"}));
}

// A message sent in two packets: the first without its closing byte, the rest as an escape
// (0xF7) continuation packet five ticks later; then notes, and a track name outside ASCII.
TEST_F(MidoFiles, AContinuationPacketKeepsTheEventsAfterItAndRoundTrips) {
  const std::string file = dir.File("packets.mid"), again = dir.File("again.mid");
  int code = -1;
  // The script saves a normal file and then swaps the seven bytes of the message for the ten bytes
  // of two packets. The length of the second track has to grow by the same three bytes, or the
  // track would end before its last events.
  const std::string out = test::RunPython(R"(
import sys, mido
f = mido.MidiFile(type=1, ticks_per_beat=96)
t0 = mido.MidiTrack(); f.tracks.append(t0)
t0.append(mido.MetaMessage('set_tempo', tempo=600000, time=0))
t0.append(mido.MetaMessage('time_signature', numerator=3, denominator=4, time=0))
t1 = mido.MidiTrack(); f.tracks.append(t1)
t1.append(mido.MetaMessage('track_name', name='Café', time=0))
t1.append(mido.Message('note_on', note=60, velocity=100, time=0))
t1.append(mido.Message('sysex', data=[0x43, 0x12, 0x00, 0x07], time=10))
t1.append(mido.Message('note_on', note=62, velocity=90, time=20))
t1.append(mido.Message('note_off', note=60, time=30))
t1.append(mido.Message('control_change', control=7, value=99, time=3))
f.save(sys.argv[1])
data = bytearray(open(sys.argv[1], 'rb').read())
whole = bytes([0xF0, 5, 0x43, 0x12, 0x00, 0x07, 0xF7])
parts = bytes([0xF0, 3, 0x43, 0x12, 0x00, 5, 0xF7, 2, 0x07, 0xF7])
at = data.index(whole)
data[at:at + len(whole)] = parts
track = data.index(b'MTrk', data.index(b'MTrk') + 4)
length = int.from_bytes(data[track + 4:track + 8], 'big') + len(parts) - len(whole)
data[track + 4:track + 8] = length.to_bytes(4, 'big')
open(sys.argv[1], 'wb').write(data)
)",
                                          {file}, &code);
  ASSERT_EQ(code, 0) << out;
  const std::string theirs = test::RunPython(kMidoListing, {file}, &code);
  ASSERT_EQ(code, 0) << theirs;
  // The first packet is at tick 10 and the second five ticks later, at 15. Its data is 07, without
  // the closing F7.
  EXPECT_NE(theirs.find("S1 15 07"), std::string::npos) << theirs;  // mido's reading of the packet
  TMidiStream song;
  ASSERT_TRUE(song.LoadFromFile(file));
  ASSERT_EQ(song.GetTrackCount(), 2);
  // The file holds the last letter as the single byte E9; the song keeps names in UTF-8, where it
  // takes two bytes.
  EXPECT_EQ(song.GetTracks(1)->Name, "Caf\xc3\xa9");
  EXPECT_EQ(OurListing(song, 0), theirs);
  // Saved again: the packets as they came, no track added, the name back in the file's code page.
  song.SaveToFile(again, false);
  const std::string back = test::RunPython(kMidoListing, {again}, &code);
  ASSERT_EQ(code, 0) << back;
  EXPECT_EQ(back, theirs);
  // The bytes are checked as well because the listing prints both packets as S lines and does not
  // tell an F0 start from an F7 one.
  TMemoryStream bytes;
  ASSERT_TRUE(bytes.LoadFromFile(again));
  EXPECT_TRUE(Contains(bytes.Bytes(), {0xF0, 3, 0x43, 0x12, 0x00, 5, 0xF7, 2, 0x07, 0xF7}));
  EXPECT_TRUE(Contains(bytes.Bytes(), {0xFF, 0x03, 4, 'C', 'a', 'f', 0xE9}));
  TMidiStream reread;
  ASSERT_TRUE(reread.LoadFromFile(again));
  // Three tracks would mean that the save had put a tempo track of its own in front of the one
  // from the file.
  EXPECT_EQ(reread.GetTrackCount(), 2);
}

}  // namespace
}  // namespace kw
