/*
 * Checks where live input ends up, by feeding NoteCommand and PedalCommand and reading what the
 * recording channels, the hooks, the hint bar and the song position show afterwards. A negative
 * velocity is a note-off, and the last argument of NoteCommand is compared with the globals that
 * give a MIDI channel a special role; without a role it is a rank among the selected channels.
 * Each test therefore sets the globals first, then sends notes. The last two tests cover editor
 * previews, which hold state between calls, and the timed busy animation.
 */
#include "midi/LiveNotes.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/EngineState.h"
#include "midi/LiveFixture.h"

namespace kw {
namespace {

using Note = std::pair<int32_t, int32_t>;

class LiveNotes : public test::LiveFixture {};

TEST_F(LiveNotes, ANoteWithNothingSelectedShowsItsTextAndPlaysNothing) {
  AddChannels(2);
  NoteCommand(60, 100, 4);
  EXPECT_EQ(HintBarText(), "^lNote on: C5 / velocity: 100");
  for (auto* c : Channels) EXPECT_TRUE(c->Notes.empty());
  // The hint shows the velocity without its sign, so -64 reads as 64. The octave is the key
  // divided by 12: 60 is C5 and 48 is C4.
  NoteCommand(48, -64, 4);
  EXPECT_EQ(HintBarText(), "^lNote off: C4 / velocity: 64");
  EXPECT_EQ(LiveNoteName(0), "C0");
  // 131 is 10 * 12 + 11, the B of octave 10, so names go on past the MIDI limit of 127.
  EXPECT_EQ(LiveNoteName(131), "B10");
}

TEST_F(LiveNotes, NotesGoToTheSelectedChannelOfTheirRank) {
  AddChannels(4);
  // Ranks count selected channels, not list positions: channel 1 is rank 0 and channel 3 is rank
  // 1.
  Channels[1]->Selected = Channels[3]->Selected = 1;
  NoteCommand(60, 90, 0);
  NoteCommand(61, 80, 1);
  NoteCommand(62, -64, 9);  // fewer selected channels than the rank: the last one
  EXPECT_EQ(Channels[1]->Notes, (std::vector<Note>{{60, 90}}));
  EXPECT_EQ(Channels[3]->Notes, (std::vector<Note>{{61, 80}, {62, -64}}));
  EXPECT_TRUE(Channels[0]->Notes.empty());
}

TEST_F(LiveNotes, TheOmniPreviewChannelPlaysTheChannelOfEachWhiteKey) {
  // Nine channels cover indexes 0 to 8. White keys count up from C4 (48) as 0, seven to an octave,
  // so D4 is 1, C5 is 7 and D6 is 2 * 7 + 1 = 15, beyond the list.
  AddChannels(9);
  OmniPreviewChannel = 2;
  NoteCommand(50, 100, 2);   // D4: channel 1
  NoteCommand(50, -10, 2);
  NoteCommand(60, 70, 2);    // C5: channel 7
  NoteCommand(49, 100, 2);   // black: nothing
  NoteCommand(47, 100, 2);   // below C4: nothing
  NoteCommand(74, 100, 2);   // D6: channel 15 does not exist
  // The pressed key picks the channel and is not passed on: the channel hears note 60, and the
  // release reaches it with its negative velocity.
  EXPECT_EQ(Channels[1]->Notes, (std::vector<Note>{{60, 100}, {60, -10}}));
  EXPECT_EQ(Channels[7]->Notes, (std::vector<Note>{{60, 70}}));
  int total = 0;
  for (auto* c : Channels) total += static_cast<int>(c->Notes.size());
  // The sum over the channels shows that the black key and the two keys outside the range reached
  // no other channel either.
  EXPECT_EQ(total, 3);
}

TEST_F(LiveNotes, TheMarkerJumpChannelJumpsToTheMarkerOfEachWhiteKey) {
  SongMode = 1;
  // Eight markers, M0 at 0 to M7 at 700, match one octave of white keys plus the spare ones: key
  // 50 is M1 at 100, key 60 is M7 at 700.
  for (int i = 0; i < 8; ++i) AddMarker(SongMarkers, 100 * i, "M" + std::to_string(i), 0);
  MarkerJumpChannel = 5;
  NoteCommand(50, 100, 5);
  EXPECT_EQ(StoredSongPos, 100);
  NoteCommand(60, 100, 5);
  EXPECT_EQ(HintBarText(), "Jumped to M7");
  NoteCommand(47, 100, 5);
  NoteCommand(62, -64, 5);  // note-offs of white keys do nothing
  EXPECT_EQ(StoredSongPos, 700);
  // Not while a project loads.
  LoadingProject = true;
  // Key 50 would bring the position back to 100, so 700 afterwards proves the key was ignored.
  NoteCommand(50, 100, 5);
  LoadingProject = false;
  EXPECT_EQ(StoredSongPos, 700);
}

TEST_F(LiveNotes, TheMarkerJumpChannelsBlackKeysNudgeSelectAndMark) {
  SongMode = 1;
  Hooks.Playlist = true;
  MarkerJumpChannel = 0;
  StoredSongPos = 500;
  NoteCommand(63, 100, 0);   // a bar on
  // The start at 500 lies inside a bar. The key moves to the next bar line, 768, not a full bar's
  // length past 500.
  EXPECT_EQ(StoredSongPos, 768);
  NoteCommand(58, 100, 0);
  NoteCommand(70, 100, 0);
  // The hooks still report no selection after the first key, since they log the new one without
  // adopting it, so both keys meet the same state.
  EXPECT_EQ(Hooks.Selections, (std::vector<std::vector<int32_t>>{{ekPlaylist, -1, -1}, {ekPlaylist, -1, -1}}));
  NoteCommand(66, 100, 0);
  EXPECT_EQ(Hooks.AutoMarkers, (std::vector<TEditorKind>{ekPlaylist}));
  NoteCommand(68, 100, 0);
  // Key 68 acts on its release too, and the second value of each recorded pair tells the two
  // apart.
  NoteCommand(68, -64, 0);
  EXPECT_EQ(Hooks.MarkSelections, (std::vector<std::pair<int, bool>>{{ekPlaylist, false}, {ekPlaylist, true}}));
  NoteCommand(66, -64, 0);  // other black keys act on note-on only
  EXPECT_EQ(Hooks.AutoMarkers.size(), 1u);
}

TEST_F(LiveNotes, OnTheMuteChannelWithToggleOnReleaseAKeyTogglesItsChannelTwice) {
  AddChannels(3);
  MuteChannel = 1;
  MuteToggleOnRelease = true;
  // Key 48 is the first white key and stands for channel 0. The press turns it off and the release
  // turns it on again.
  NoteCommand(48, 100, 1);
  EXPECT_FALSE(Channels[0]->EnableButtonDown);
  EXPECT_EQ(Channels[0]->Enabled, 0);
  NoteCommand(48, -64, 1);
  EXPECT_TRUE(Channels[0]->EnableButtonDown);
  EXPECT_EQ(Channels[0]->Enabled, 1);
  // Without it the release does nothing.
  MuteToggleOnRelease = false;
  NoteCommand(48, 100, 1);
  NoteCommand(48, -64, 1);
  // The channel was on before this pair, so a single toggle by the press leaves it off.
  EXPECT_FALSE(Channels[0]->EnableButtonDown);
  // C#4 unmutes every channel; D#4 solos channel 0, and again unsolos.
  NoteCommand(49, 100, 1);
  for (auto* c : Channels) EXPECT_TRUE(c->EnableButtonDown);
  EXPECT_EQ(HintBarText(), "All channels unmuted");
  NoteCommand(51, 100, 1);
  EXPECT_TRUE(Channels[0]->EnableButtonDown);
  EXPECT_FALSE(Channels[1]->EnableButtonDown || Channels[2]->EnableButtonDown);
  NoteCommand(51, 100, 1);
  for (auto* c : Channels) EXPECT_TRUE(c->EnableButtonDown);
  // Keys on the mute channel are used up by it; none of them sounds.
  for (auto* c : Channels) EXPECT_TRUE(c->Notes.empty());
}

TEST_F(LiveNotes, ThePerformanceChannelLaunchesClipsOnlyWhileTheSongPlaysInPerformanceMode) {
  AddChannels(1);
  Channels[0]->Selected = 1;
  PerformanceChannel = 3;
  // The rank 3 exceeds the one selected channel, so the note falls to that channel.
  NoteCommand(26, 100, 3);  // not in performance mode: an ordinary note
  EXPECT_EQ(Channels[0]->Notes.size(), 1u);
  PerformanceMode = true;
  SongStartOffset = 384;
  SongMode = 1;
  // The launch needs the performance mode, the song mode and the pressed play button, so the three
  // are set together before the same key is sent again.
  Hooks.PlayDown = true;
  NoteCommand(26, 100, 3);
  NoteCommand(26, -64, 3);
  // The release launches with the same track and clip and adds 0x20 to the flags: 3 + 32 = 35.
  EXPECT_EQ(Hooks.Clips, (std::vector<std::vector<int32_t>>{{3, 2, 3}, {3, 2, 35}}));
  EXPECT_EQ(Channels[0]->Notes.size(), 1u);
}

TEST_F(LiveNotes, AFocusedTempoTapperTakesNoteOnsAsTaps) {
  AddChannels(1);
  Channels[0]->Selected = 1;
  Hooks.TapperFocused = true;
  NoteCommand(60, 100, 0);
  NoteCommand(60, -64, 0);
  // The note-off is swallowed as well: it neither taps nor reaches the selected channel.
  EXPECT_EQ(Hooks.Taps, 1);
  EXPECT_TRUE(Channels[0]->Notes.empty());
}

TEST_F(LiveNotes, PedalsHoldTheSelectedChannelOrStepWhileStepEditing) {
  AddChannels(2);
  Channels[1]->Selected = 1;
  PedalCommand(1, 0);
  PedalCommand(0, 0);
  EXPECT_EQ(Channels[1]->Pedals, (std::vector<int32_t>{1, 0}));
  StepEditing = true;
  StoredSongPos = 48;
  PedalCommand(2, 0);
  PedalCommand(0, 0);  // the release does not step
  // One press moves one step of 24 ticks, 48 + 24 = 72. A step on release too would have given 96.
  EXPECT_EQ(StoredSongPos, 72);
  // Still the two entries from before, so step editing takes the pedal away from the channel.
  EXPECT_EQ(Channels[1]->Pedals.size(), 2u);
}

TEST_F(LiveNotes, AnEditorPreviewHoldsItsKeyUntilStopped) {
  AddChannels(2);
  Hooks.RollChannel = 1;
  TNoteEvent note{};
  note.Channel = 1;
  note.Key = 64;
  // A length of -1 leaves the note held, and PreviewNote and PreviewChannel remember what to stop
  // later.
  PreviewEditorNote(note, -1);
  EXPECT_EQ(PreviewNote, 64);
  EXPECT_EQ(PreviewChannel, 1);
  EXPECT_EQ(Hooks.LitKeys, (std::vector<std::pair<int32_t, bool>>{{64, true}}));
  PreviewEditorNote(note, -1);  // the same key: nothing
  EXPECT_TRUE(Channels[1]->NoteOffs.empty());
  note.Key = 65;
  PreviewEditorNote(note, 96);  // another key: the held one stops; a timed note releases voices first
  EXPECT_EQ(Channels[1]->NoteOffs, (std::vector<Note>{{64, -1}}));
  EXPECT_EQ(Channels[1]->Releases, 1);
  // A timed preview is not remembered as held, so no key is left here although key 65 was just
  // previewed.
  EXPECT_EQ(PreviewNote, kNoPreviewNote);
  EXPECT_EQ(Hooks.LitKeys.back(), (std::pair<int32_t, bool>{64, false}));
  // Nothing while playing, nor for a channel that does not exist.
  PlayState = 1;
  note.Key = 66;
  PreviewEditorNote(note, -1);
  EXPECT_EQ(PreviewNote, kNoPreviewNote);
  PlayState = 0;
  note.Channel = 9;
  // PlayState is back at 0 first, so the missing channel 9 is what stops this preview.
  PreviewEditorNote(note, -1);
  EXPECT_EQ(PreviewNote, kNoPreviewNote);
}

TEST_F(LiveNotes, TheBusyAnimationStepsThroughItsFrames) {
  TWaitMsgInfo info;
  BeginWaitMsg(info, "Loading", true, 2);
  EXPECT_EQ(HintBarText(), "^.aLoading");
  EXPECT_EQ(info.Frame, 0);
  // The last argument above is the frame time in milliseconds. Sleeping 9 ms passes at least 9 / 2
  // = 4 whole frames; a sleep may last longer, hence a lower bound instead of an exact frame.
  std::this_thread::sleep_for(std::chrono::milliseconds(9));
  StepWaitMsg(info);
  // Count follows the calls while Frame follows the clock, so one step can skip several frames.
  EXPECT_EQ(info.Count, 1);
  EXPECT_GE(info.Frame, 4);
  EXPECT_LT(info.Frame, 21);
  // The frame picks the letter after the prefix, from 'a' for 0 to 'u' for 20.
  EXPECT_EQ(HintBarText(), std::string("^.") + char('a' + info.Frame) + "Loading");
}

}  // namespace
}  // namespace kw
