// Files dragged in from other programs onto the main window, headless: the script drags
// through the platform's drop target (enter with the files, positions with the offered
// effect, leave or drop) as the display's backend does. The effect each window takes, the
// view button that opens its window, and the drops: samples become clips on consecutive
// playlist tracks, a MIDI file imports into the piano roll but not the playlist.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/ChanList.h"
#include "engine/ClipChannel.h"
#include "engine/PlaylistClips.h"
#include "engine/PlaylistTracks.h"
#include "engine/PublicChannel.h"
#include "gui/base/WPControl.h"
#include "gui/vcl/Application.h"
#include "platform/WinDropTarget.h"
#include "platform/WinHeadless.h"
#include "core/EngineLocks.h"
#include "song/CtrlRecChannel.h"
#include "song/NoteRecChannel.h"
#include "song/PLTrackInfo.h"
#include "song/ProjectFile.h"
#include "song/ProjectFileLayout.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/Undo.h"
#include "support/ChildProcess.h"
#include "support/ForeignTools.h"
#include "support/TempDir.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/EventLane.h"
#include "core/UserQuestions.h"
#include "engine/MIDIImport.h"
#include "ui/main/MainFormDrops.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/mixer/FXForm.h"
#include "ui/playlist/AUTracksPanel.h"
#include "ui/playlist/ClipLanes.h"

namespace kw {
namespace {

// Each drag test starts from the same state: a fixed screen, 96 ticks a quarter note, default
// playlist tracks, and an empty playlist shown inside the main window's work area. The helpers
// write sample files, find the screen point for a tick and track, and run a complete drag; the
// tests then compare the returned effect with what became of clips, channels, notes and files.
// Points are computed from the current layout, so a window has to be shown and pumped before its
// point is taken.
class FileDrops : public test::MainWindowFixture {
 protected:
  // The 1600 by 900 screen and the 96 PPQ are fixed because the tests turn ticks into pixels and
  // back and expect exact ticks. ApplyTrackHeight runs once the window has its final size, since
  // LanePoint reads the tracks' tops and heights. The playlist is emptied last, so clip counts
  // start at zero.
  void SetUp() override {
    headless::Install();
    headless::SetSingleMonitor(1600, 900, 96, 60, 40);
    MainWindowFixture::SetUp();
    MainForm->Show();
    Pump();
    ASSERT_TRUE(SetPPQ(96));
    ResetAllPlaylistTracks();
    ASSERT_NE(PlaylistForm, nullptr);
    PlaylistForm->ShowAndActivate();
    test::FitIntoWorkPanel(PlaylistForm);
    Pump();
    TracksPanelOf(PlaylistForm)->ApplyTrackHeight();
    SongPlaylist->Clear();
    Pump();
  }
  // Leaving first ends a drag that a failed assertion cut short, so it does not reach the next
  // test. SongPlaylist is checked for null, and clips and tracks are reset before the base class
  // takes the window down.
  void TearDown() override {
    DeviceDragLeave();
    if (SongPlaylist) SongPlaylist->Clear();
    ResetAllPlaylistTracks();
    MainWindowFixture::TearDown();
  }
  static void Pump() { Application->ProcessMessages(); }

  // Writes a mono 16-bit sine at 44100 frames a second, so the default one second is 44100 frames.
  // A failing sox is recorded by EXPECT, yet the path is still returned, so callers first skip the
  // test when sox is absent.
  std::string Wav(const std::string& name, double seconds = 1) {
    const std::string wav = Dir.File(name);
    EXPECT_TRUE(test::RunTool("sox", {"-q", "-n", "-r", "44100", "-c", "1", "-b", "16", wav, "synth",
                                      std::to_string(seconds), "sine", "220"}));
    return wav;
  }
  // A sox sample with a downbeat marker at the frame: a "cue " point whose "ltxt" (in a "LIST"
  // "adtl" chunk) gives it the purpose "dwnb", as sample editors write it.
  std::string WavWithDownbeat(const std::string& name, int32_t frame) {
    const std::string wav = Wav(name, 3);
    std::ifstream in(wav, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // RIFF numbers are little-endian whatever the machine's byte order: 28 is appended as the
    // bytes 28, 0, 0, 0.
    const auto u32 = [](std::string& out, uint32_t v) {
      for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 255));
    };
    std::string cue = "cue ";
    // The chunk size 28 covers the point count (4 bytes) and one 24-byte point: its ID 1, its
    // position, the "data" tag, two zero offsets and the frame again. The size has to change if a
    // second point is added.
    for (uint32_t v : {28u, 1u, 1u, uint32_t(frame)}) u32(cue, v);
    cue += "data";
    for (uint32_t v : {0u, 0u, uint32_t(frame)}) u32(cue, v);
    std::string ltxt = "ltxt";
    // Size 20 is the cue ID 1 that ties this text to the point above, a zero length, the four
    // purpose letters, and eight zero bytes for the language fields.
    for (uint32_t v : {20u, 1u, 0u}) u32(ltxt, v);
    ltxt += "dwnb";
    for (uint32_t v : {0u, 0u}) u32(ltxt, v);
    std::string list = "LIST";
    // The list's size counts the "adtl" tag but not its own eight header bytes: 4 + 28 = 32.
    u32(list, uint32_t(4 + ltxt.size()));
    bytes += cue + list + "adtl" + ltxt;
    std::string riffSize;
    // The file's own size field leaves out the first eight bytes, so it is computed only after the
    // new chunks are appended and then written over bytes 4 to 7. Without that a reader could stop
    // at the old end and miss the marker. Every added chunk has an even length, so no padding byte
    // is needed.
    u32(riffSize, uint32_t(bytes.size() - 8));
    bytes.replace(4, 4, riffSize);
    // The temporary stream closes at the end of the statement, so the whole file is on disk before
    // its path is returned.
    std::ofstream(wav, std::ios::binary | std::ios::trunc) << bytes;
    return wav;
  }
  // A whole drag: entered, moved to the point offering the effects, dropped; the effect taken.
  static int32_t DragAndDrop(const std::vector<std::string>& files, TPoint at, int32_t offered) {
    // The first position lies five pixels to the left, so the drop follows a movement and not just
    // an entry. The effect is taken from the drop itself, and messages are pumped afterwards so
    // that callers see the finished result.
    DeviceDragEnter(files);
    DeviceDragOver({at.X - 5, at.Y}, offered);
    DeviceDragOver(at, offered);
    const int32_t effect = DeviceDragDrop(at, offered);
    Pump();
    return effect;
  }
  // The screen point over the clip lanes at a tick, in the middle of a track.
  static TPoint LanePoint(int32_t tick, int32_t track) {
    // Track tops are measured from the top of the whole track list, so the scroll is taken off
    // before half the height is added: top 120, scroll 40 and height 60 give y = 110. The tick has
    // to be inside the visible part of the view, as nothing here scrolls to it.
    const TPLTrackInfo& info = PlaylistTrackTable[track];
    const int32_t scroll = TracksPanelOf(PlaylistForm)->Scroll;
    return PlaylistForm->ClipLanes->ClientToScreen(
        {PlaylistForm->View.PixelOf(tick), info.Top - scroll + info.Height / 2});
  }
  test::TTempDir Dir;
};

TEST_F(FileDrops, TheEffectFollowsTheOfferAndTheWindowUnderThePointer) {
  const TPoint lanes = LanePoint(TicksPerBar, 2);
  // The first two rows show link preferred when everything is offered, and move accepted when it
  // is the only offer. The others show the mixer refusing a sample but taking a state file, with
  // the extension matched in either case. The test writes nothing to these paths and never drops,
  // so the answer is the one given while hovering.
  struct TCase {
    const char* File;
    bool OverMixer;
    int32_t Offered, Effect;
  } cases[] = {
      {"a.wav", false, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, DROPEFFECT_LINK},
      {"a.wav", false, DROPEFFECT_MOVE, DROPEFFECT_MOVE},
      {"a.wav", true, DROPEFFECT_COPY, DROPEFFECT_NONE},
      {"a.tst", true, DROPEFFECT_COPY, DROPEFFECT_COPY},
      {"a.TST", true, DROPEFFECT_MOVE, DROPEFFECT_MOVE},
  };
  for (const TCase& c : cases) {
    TPoint at = lanes;
    if (c.OverMixer) {
      // Toggling would close a mixer that is already open, so it happens only when the mixer is
      // absent or hidden. Rows without the mixer hide it again, because it could cover the lanes'
      // point.
      if (!FXForm || !FXForm->Visible()) ToggleMixerWindow(MainForm->WorkPanel);
      Pump();
      ASSERT_TRUE(FXForm && FXForm->Visible());
      at = FXForm->ClientToScreen({FXForm->ClientWidth() / 2, FXForm->ClientHeight() / 2});
    } else if (FXForm && FXForm->Visible()) {
      FXForm->Hide();
      Pump();
    }
    // Every row is a drag of its own, entered and left, so no row depends on the files or effect
    // of the one before.
    DeviceDragEnter({Dir.File(c.File)});
    EXPECT_EQ(DeviceDragOver(at, c.Offered), c.Effect) << c.File << (c.OverMixer ? " over the mixer" : "");
    DeviceDragLeave();
  }
}

TEST_F(FileDrops, AFileNoWindowTakesChangesNothing) {
  const std::string odd = Dir.File("notes.xyz");
  { std::ofstream(odd) << "nothing a window reads"; }
  const int32_t channels = ChanList().Count();
  // The point is over clip lanes that accept samples, so the refusal is due to the file and not to
  // the place.
  EXPECT_EQ(DragAndDrop({odd}, LanePoint(0, 2), DROPEFFECT_COPY), DROPEFFECT_NONE);
  EXPECT_EQ(SongPlaylist->Count, 0);
  EXPECT_EQ(ChanList().Count(), channels);
  EXPECT_TRUE(std::filesystem::exists(odd));
}

TEST_F(FileDrops, RestingOnTheViewButtonOpensAHiddenWindowButNotAnActiveOne) {
  // A plain control handed to the drop target as its playlist button gives the test a known place
  // to rest on, independent of the toolbar arrangement.
  auto* button = new TWPControl(MainForm);
  button->SetBounds(4, 4, 24, 24);
  button->SetParent(MainForm);
  MainForm->DropTarget->ViewPLBtn = button;
  Pump();
  const TPoint on = button->ClientToScreen({10, 10});
  // Active: resting there leaves it open.
  PlaylistForm->ShowAndActivate();
  Pump();
  DeviceDragEnter({Dir.File("a.wav")});
  // A single position over the button followed by a pump is enough to trigger it. The playlist is
  // already active here, so this case would catch a button that merely toggled the window.
  DeviceDragOver(on, DROPEFFECT_COPY);
  Pump();
  EXPECT_TRUE(PlaylistForm->Visible());
  DeviceDragLeave();
  // Hidden: resting there shows it.
  PlaylistForm->Close();
  Pump();
  ASSERT_FALSE(PlaylistForm->Visible());
  DeviceDragEnter({Dir.File("a.wav")});
  DeviceDragOver(on, DROPEFFECT_COPY);
  Pump();
  EXPECT_TRUE(PlaylistForm->Visible());
  DeviceDragLeave();
  // The drop target keeps a bare pointer, so it is cleared before the button is deleted.
  MainForm->DropTarget->ViewPLBtn = nullptr;
  delete button;
}

TEST_F(FileDrops, SamplesBecomeClipsOnConsecutiveTracks) {
  if (!std::filesystem::exists("/usr/bin/sox")) GTEST_SKIP() << "sox missing";
  const std::vector<std::string> files{Wav("kick.wav"), Wav("snare.wav"), Wav("hat.wav")};
  const int32_t channels = ChanList().Count();
  // Dropped with move offered: taken, and the files stay where they are.
  const int32_t tick = TicksPerBar * 2 + TicksPerBeat / 3;
  EXPECT_NE(DragAndDrop(files, LanePoint(tick, 2), DROPEFFECT_MOVE), DROPEFFECT_NONE);
  for (const std::string& f : files) EXPECT_TRUE(std::filesystem::exists(f)) << f;
  ASSERT_EQ(SongPlaylist->Count, 3);
  ASSERT_EQ(ChanList().Count(), channels + 3);
  // The pointer has only pixel precision, so the expected position takes the same way as the drop:
  // tick to pixel, back to tick, then snapped. The dropped tick is a third of a beat past the
  // third bar's start, 768 + 32 = 800, which makes the snapping matter.
  const int32_t snapped = PlaylistForm->SnapTick(PlaylistForm->View.TickAt(PlaylistForm->View.PixelOf(tick)), {});
  for (int i = 0; i < 3; ++i) {
    const TPLEvent* clip = SongPlaylist->Item(i);
    const TPublicChannel* c = ChanList().GetChannel(RefChannel(clip->Reference()));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Kind, ckAudioClip);
    // All three clips share one position, so their order in the playlist is not relied on; the
    // file name tells which track to expect. A name not found gives index 3 and stops at the
    // assertion before files[k] is read.
    const int32_t k = int32_t(std::find(files.begin(), files.end(), c->Sample->FileName) - files.begin());
    ASSERT_LT(k, 3) << c->Sample->FileName;
    EXPECT_EQ(ClipTrack(clip), 2 + k) << files[k];
    EXPECT_EQ(clip->Pos, snapped);
  }
  ASSERT_NE(CurrentUndoItem(), nullptr);
  EXPECT_EQ(CurrentUndoItem()->Name, "playlist add clip") << "the drop's undo step";

  // The same sample again reuses its channel; one sample on a clip replaces its sample.
  EXPECT_NE(DragAndDrop({files[0]}, LanePoint(TicksPerBar * 6, 5), DROPEFFECT_COPY), DROPEFFECT_NONE);
  EXPECT_EQ(ChanList().Count(), channels + 3);
  EXPECT_EQ(SongPlaylist->Count, 4);
  const std::string other = Wav("clap.wav");
  // The clip is whichever comes first, and its track, middle and channel are read from it, so the
  // check holds for any of the files.
  const TPLEvent* kick = SongPlaylist->Item(0);
  const TPoint onClip = LanePoint(kick->Pos + kick->Length / 2, ClipTrack(kick));
  TPublicChannel* kickChannel = ChanList().GetChannel(RefChannel(kick->Reference()));
  EXPECT_NE(DragAndDrop({other}, onClip, DROPEFFECT_COPY), DROPEFFECT_NONE);
  EXPECT_EQ(SongPlaylist->Count, 4) << "no clip added";
  EXPECT_EQ(ChanList().Count(), channels + 3);
  EXPECT_EQ(kickChannel->Sample->FileName, other);
}

// A sample marking its first downbeat after its start is placed so that the downbeat falls on
// the drop's snapped tick, within the bar; one that would then start before the song starts a
// bar later. The marker is read from the file the drop loads.
TEST_F(FileDrops, ASamplesFirstDownbeatFallsOnTheDropTick) {
  if (!std::filesystem::exists("/usr/bin/sox")) GTEST_SKIP() << "sox missing";
  // The offsets and landing ticks in the table below are worked out for this bar length.
  ASSERT_EQ(TicksPerBar, 384);
  // A plain sample of the same length tells the ticks a frame lasts; it lands where dropped.
  EXPECT_NE(DragAndDrop({Wav("plain.wav", 3)}, LanePoint(0, 1), DROPEFFECT_COPY), DROPEFFECT_NONE);
  ASSERT_EQ(SongPlaylist->Count, 1);
  EXPECT_EQ(SongPlaylist->Item(0)->Pos, 0);
  // The marker is stored in frames while the cases are in ticks, so the plain clip supplies the
  // factor. It has to be above zero because the offsets are divided by it.
  const double ticksPerFrame = ClipTicksPerFrame(ChanList().GetChannel(RefChannel(SongPlaylist->Item(0)->Reference())));
  ASSERT_GT(ticksPerFrame, 0);
  struct TCase {
    const char* Name;
    int32_t Offset, Drop, Track, Lands;
  };
  // A clip lands at the drop tick minus the offset's remainder within a bar. At 0 that is -100,
  // before the song, so a bar is added: 284. At 768 it is 668, and an offset of 484 leaves the
  // same 100 after one whole bar, so it lands on 668 too.
  const TCase cases[] = {
      {"100 ticks dropped at 0 of a 384-tick bar", 100, 0, 2, 284},
      {"100 ticks dropped at the third bar", 100, 768, 3, 668},
      {"a bar and 100 ticks dropped at the third bar", 484, 768, 4, 668},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.Name);
    // The track number in the name gives every case a new file, so no case reuses the channel and
    // marker of an earlier one.
    const std::string file =
        WavWithDownbeat("marked" + std::to_string(t.Track) + ".wav", int32_t(std::lround(t.Offset / ticksPerFrame)));
    const int32_t before = SongPlaylist->Count;
    EXPECT_NE(DragAndDrop({file}, LanePoint(t.Drop, t.Track), DROPEFFECT_COPY), DROPEFFECT_NONE);
    ASSERT_EQ(SongPlaylist->Count, before + 1);
    const TPLEvent* clip = nullptr;
    // Each case has a track to itself, and the plain sample is on track 1, so the track identifies
    // the new clip wherever it stands in the list.
    for (int32_t i = 0; i < SongPlaylist->Count; ++i)
      if (ClipTrack(SongPlaylist->Item(i)) == t.Track) clip = SongPlaylist->Item(i);
    ASSERT_NE(clip, nullptr);
    const TPublicChannel* c = ChanList().GetChannel(RefChannel(clip->Reference()));
    ASSERT_NE(c, nullptr);
    // The marker was rounded to a whole frame, so its position in ticks is rounded before
    // comparing.
    EXPECT_EQ(std::lround(FirstDownbeatTicks(c)), t.Offset) << "the marker read from " << file;
    const int32_t snapped = PlaylistForm->SnapTick(PlaylistForm->View.TickAt(PlaylistForm->View.PixelOf(t.Drop)), {});
    EXPECT_EQ(snapped, t.Drop);
    EXPECT_EQ(clip->Pos, t.Lands);
  }
}

TEST_F(FileDrops, SamplesOnTheTrackHeadersAreGroupedAndNamed) {
  if (!std::filesystem::exists("/usr/bin/sox")) GTEST_SKIP() << "sox missing";
  const std::vector<std::string> files{Wav("one.wav"), Wav("two.wav"), Wav("three.wav")};
  TAUTracksPanel* headers = TracksPanelOf(PlaylistForm);
  const TPoint lane = LanePoint(0, 3);
  // The header point takes its height from track 3's lane by going through screen coordinates, so
  // it is right even if the two controls start at different heights.
  const TPoint at = headers->ClientToScreen({headers->Width() / 2, headers->ScreenToClient(lane).Y});
  // A header has no time position of its own. Selecting the second bar gives the drop a start that
  // differs from the song's beginning.
  PlaylistForm->Sel.Set(TicksPerBar, TicksPerBar * 2);
  EXPECT_NE(DragAndDrop(files, at, DROPEFFECT_COPY), DROPEFFECT_NONE);
  ASSERT_EQ(SongPlaylist->Count, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SongPlaylist->Item(i)->Pos, TicksPerBar) << "the selection's start";
  // The first track stays outside as the group's head, and the two after it are marked as grouped
  // with it.
  EXPECT_EQ(PlaylistTrackTable[3].Grouped, 0);
  EXPECT_EQ(PlaylistTrackTable[4].Grouped, 1);
  EXPECT_EQ(PlaylistTrackTable[5].Grouped, 1);
  for (int t = 3; t <= 5; ++t) EXPECT_FALSE(PlaylistTrackTable[t].Name.empty()) << t;
}

TEST_F(FileDrops, AMIDIFileImportsIntoThePianoRollButNotThePlaylist) {
  if (!test::PythonHasModule("mido")) GTEST_SKIP() << "python3-mido missing";
  const std::string mid = Dir.File("riff.mid");
  int code = -1;
  // The script writes three notes one after another, each 48 ticks long, at 0, 48 and 96. The exit
  // code starts at -1, so a script that never ran cannot pass for a success.
  test::RunPython(R"(
import sys, mido
f = mido.MidiFile(type=0, ticks_per_beat=96)
t = mido.MidiTrack(); f.tracks.append(t)
for note in (60, 64, 67):
    t.append(mido.Message('note_on', note=note, velocity=100, time=0))
    t.append(mido.Message('note_off', note=note, velocity=0, time=48))
f.save(sys.argv[1])
)",
                  {mid}, &code);
  ASSERT_EQ(code, 0);
  TPublicChannel* c = ChanList().Count() > 0 ? ChanList().GetChannel(0) : AddChannel(-1, 0);
  ASSERT_NE(c, nullptr);
  TNoteRecChannel* notes = PatternNoteChannel(CurrentPattern, true);
  notes->Clear();
  const int32_t channels = ChanList().Count();
  // On the playlist: refused, nothing imported.
  EXPECT_EQ(DragAndDrop({mid}, LanePoint(0, 2), DROPEFFECT_COPY), DROPEFFECT_NONE);
  EXPECT_EQ(notes->Count, 0);
  EXPECT_EQ(ChanList().Count(), channels);
  // On the piano roll: the channel's notes.
  TEventEditForm* roll = OpenEventEdit(c->PianoRollKey(), kPianoRoll, oeReuse, 0);
  ASSERT_NE(roll, nullptr);
  roll->ShowAndActivate();
  Pump();
  const TPoint at = roll->ClientToScreen({roll->ClientWidth() / 2, roll->ClientHeight() / 2});
  EXPECT_NE(DragAndDrop({mid}, at, DROPEFFECT_COPY), DROPEFFECT_NONE);
  int found = 0;
  // Only notes carrying this channel's ID, its holder ID plus 0x4000, are counted, so notes
  // imported for another channel would not satisfy the check.
  for (int i = 0; i < notes->Count; ++i) found += notes->Note(i)->Id() == c->HolderID() + 0x4000;
  EXPECT_EQ(found, 3);
  EXPECT_EQ(ChanList().Count(), channels);
  // A score file dropped with move on the piano roll stays where it was.
  const std::string score = Dir.File("part.tsc");
  { std::ofstream(score) << "not a score"; }
  // The file's content is no valid score, so the effect is not checked; what matters is that
  // offering a move does not remove the file.
  DragAndDrop({score}, at, DROPEFFECT_MOVE);
  EXPECT_TRUE(std::filesystem::exists(score));
  notes->Clear();
}

// A ".tsc" file dropped on an editor: an automation file fills the event editor's lane in
// place of its events, a score fills the piano roll's channel; a file of the other kind
// changes nothing there.
TEST_F(FileDrops, AStateFileFillsTheLaneOrTheChannelItFits) {
  TPublicChannel* c = ChanList().Count() > 0 ? ChanList().GetChannel(0) : AddChannel(-1, 0);
  ASSERT_NE(c, nullptr);
  const std::string score = Dir.File("riff.tsc");
  {
    // The notes are saved with the bare ID 0x4000, while the loaded ones are looked for under the
    // channel's holder ID plus 0x4000. Loading therefore has to assign them to the channel of the
    // piano roll.
    TNoteRecChannel notes;
    for (int32_t k = 0; k < 2; ++k) {
      TNoteEvent n{};
      n.SetId(0x4000);
      n.Pos = k * 48;
      n.Length = 24;
      n.Key = static_cast<int16_t>(60 + k);
      notes.AddEvent(&n);
    }
    ASSERT_EQ(KwPSaveToFile(score, kwpScore, &notes, true), kKwPDone);
  }
  TEventEditForm* lane = OpenEventEdit(c->HolderID(), kEventEditor, oeNewWindow, 0);
  ASSERT_NE(lane, nullptr);
  ASSERT_GE(lane->LaneFileEventID(), 0);
  const int32_t id = lane->LaneFileEventID();
  // Automation files hold 0..1 values as 32-bit floats, whatever the ID they were saved from;
  // the lane takes them into its raw range.
  ASSERT_FALSE(lane->EventLane->LaneIsFloat);
  // The quarter is a whole number of raw steps, and the fraction saved below is computed from it
  // and not written as 0.25. For a range of 0 to 10 the quarter is 2, saved as 0.2, and comes back
  // as exactly 2, where 0.25 would give 2.5.
  const int32_t low = lane->EventLane->LaneMin, high = lane->EventLane->LaneMax, quarter = (high - low) / 4;
  ASSERT_GT(quarter, 0);
  const std::string automation = Dir.File("sweep.tsc");
  {
    TCtrlRecChannel events;
    // Thinning is off so that the three points reach the file as they were added.
    events.AutoThinning = false;
    events.AddValue(0, 77, FloatToEventValue(0.0f));
    events.AddValue(96, 77, FloatToEventValue(float(double(quarter) / (high - low))));
    events.AddValue(192, 77, FloatToEventValue(1.0f));
    ASSERT_EQ(KwPSaveToFile(automation, kwpAutomationClip, &events, true), kKwPDone);
  }
  TEventEditForm* roll = OpenEventEdit(c->PianoRollKey(), kPianoRoll, oeReuse, 0);
  ASSERT_NE(roll, nullptr);
  TNoteRecChannel* notes = PatternNoteChannel(CurrentPattern, true);
  TCtrlRecChannel* ctrl = PatternCtrlChannel(CurrentPattern, true);
  // Reads the lane back as position and value pairs, skipping events of other IDs, so an event
  // loaded under the file's ID 77 would show up as missing.
  auto laneValues = [&] {
    std::vector<std::pair<int32_t, int32_t>> v;
    for (int i = 0; i < ctrl->Count; ++i)
      if (ctrl->GetEventAtPos(i)->Id == id) v.emplace_back(ctrl->GetEventAtPos(i)->Pos, ctrl->GetEventAtPos(i)->Value);
    return v;
  };
  auto channelNotes = [&] {
    int n = 0;
    for (int i = 0; i < notes->Count; ++i) n += notes->Note(i)->Id() == c->HolderID() + 0x4000;
    return n;
  };
  // The lane's old event sits at 384, past the last loaded one at 192. If loading only merged, it
  // would still be there and the comparison would fail.
  const std::vector<std::pair<int32_t, int32_t>> before{{384, 4242}};
  const std::vector<std::pair<int32_t, int32_t>> loaded{{0, low}, {96, low + quarter}, {192, high}};
  struct TCase {
    const char* What;
    bool OnRoll;
    const std::string& File;
    bool Taken;
    std::vector<std::pair<int32_t, int32_t>> Lane;
    int Notes;
  } cases[] = {
      {"automation on the event editor", false, automation, true, loaded, 0},
      {"score on the event editor", false, score, false, before, 0},
      {"score on the piano roll", true, score, true, before, 2},
      {"automation on the piano roll", true, automation, false, before, 0},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.What);
    notes->Clear();
    {
      // The inner block holds the song lock just while the lane is reset to its single old event,
      // and releases it before messages are pumped and the drop runs.
      TSongLockScope song;
      ctrl->DeleteInRange(id, id, kNoPosition, kNoEnd);
      ctrl->AddValue(384, id, 4242);
    }
    TEventEditForm* target = t.OnRoll ? roll : lane;
    target->ShowAndActivate();
    test::FitIntoWorkPanel(target);
    Pump();
    const TPoint at = target->ClientToScreen({target->ClientWidth() / 2, target->ClientHeight() / 2});
    // Makes sure the other editor does not cover the centre; otherwise the row would test the
    // wrong window.
    ASSERT_EQ(TMainDropTarget::FormAt(at), static_cast<TCustomWPForm*>(target));
    const int32_t effect = DragAndDrop({t.File}, at, DROPEFFECT_MOVE);
    EXPECT_EQ(effect != DROPEFFECT_NONE, t.Taken);
    EXPECT_EQ(laneValues(), t.Lane);
    EXPECT_EQ(channelNotes(), t.Notes);
    EXPECT_TRUE(std::filesystem::exists(t.File)) << "a dropped file is taken as a copy";
  }
  ASSERT_NE(CurrentUndoItem(), nullptr);
  notes->Clear();
  // The lock is held to the end of the test while the lane's events are removed.
  TSongLockScope song;
  ctrl->DeleteInRange(id, id, kNoPosition, kNoEnd);
}

TEST_F(FileDrops, AMIDIFileOnTheMainWindowOpensAsTheOpenCommandWould) {
  if (!test::PythonHasModule("mido")) GTEST_SKIP() << "python3-mido missing";
  const std::string mid = Dir.File("song.mid");
  int code = -1;
  // The file has an empty first track and two tracks with one note each, on MIDI channels 0 and 9.
  test::RunPython(R"(
import sys, mido
f = mido.MidiFile(type=1, ticks_per_beat=96)
f.tracks.append(mido.MidiTrack())
for channel, note in ((0, 60), (9, 36)):
    t = mido.MidiTrack(); f.tracks.append(t)
    t.append(mido.Message('note_on', channel=channel, note=note, velocity=100, time=0))
    t.append(mido.Message('note_off', channel=channel, note=note, velocity=0, time=96))
f.save(sys.argv[1])
)",
                  {mid}, &code);
  ASSERT_EQ(code, 0);
  // Nothing but the main window's work area under the pointer.
  PlaylistForm->Close();
  // The mixer may not have been created yet, so its pointer is checked before hiding it.
  if (FXForm) FXForm->Hide();
  Pump();
  const TPoint at = MainForm->WorkPanel->ClientToScreen({MainForm->WorkPanel->Width() / 2,
                                                        MainForm->WorkPanel->Height() / 2});
  ASSERT_EQ(TMainDropTarget::FormAt(at), static_cast<TCustomWPForm*>(MainForm));
  const int32_t channels = ChanList().Count();
  // The import's options: into the open project, a channel per MIDI channel.
  TMIDIImportDialogScript previous = SetMIDIImportDialogScript([](TMIDIImportChoices& choices) {
    // The script answers the import dialog, which would otherwise wait for a user; returning true
    // accepts the choices.
    choices.NewProject = false;
    choices.OneChannelPerTrack = false;
    return true;
  });
  // A failed EXPECT does not leave the test, so the line after it still restores the previous
  // dialog script for the tests that follow.
  EXPECT_NE(DragAndDrop({mid}, at, DROPEFFECT_COPY), DROPEFFECT_NONE);
  SetMIDIImportDialogScript(previous);
  // Two channels are added although the file has three tracks: the empty one contributes none.
  EXPECT_EQ(ChanList().Count(), channels + 2) << "each MIDI channel's notes became a channel";
  PatternNoteChannel(CurrentPattern, true)->Clear();
}

}  // namespace
}  // namespace kw
