// Live input's surroundings for a test: a song in its start state, channels that record what
// reaches them, and the windows' side recording positions, selections and editor calls.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/HintBar.h"
#include "engine/ChanList.h"
#include "engine/MixThread.h"
#include "midi/LiveNotes.h"
#include "engine/SongTransport.h"
#include "midi/StepEditing.h"
#include "song/ModelHooks.h"
#include "song/ModelSwitches.h"
#include "song/SongClock.h"
#include "song/SongFixture.h"

namespace kw::test {

// A channel that keeps every live note, pedal and note-off it gets.
class TRecordingChannel : public TPublicChannel {
 public:
  // The velocity is kept with its sign, so a live note-off shows up in Notes as a negative
  // velocity, such as {62, -64}; NoteOffs fills only through NoteOff.
  void LiveNote(int32_t note, int32_t velocity) override { Notes.push_back({note, velocity}); }
  void SetHoldPedal(int32_t state) override { Pedals.push_back(state); }
  // The third argument is dropped, so a test can't tell from NoteOffs what was passed there.
  void NoteOff(int32_t key, int32_t release, int32_t) override { NoteOffs.push_back({key, release}); }
  void ReleaseVoices() override { ++Releases; }
  std::vector<std::pair<int32_t, int32_t>> Notes, NoteOffs;
  std::vector<int32_t> Pedals;
  int Releases = 0;
};

// Stands in for the windows: questions are answered from plain fields that a test sets beforehand,
// and calls are counted or appended in order for it to compare afterwards. Recording a call
// changes none of the answers.
class TLiveHooks : public TModelHooks {
 public:
  bool DisarmRecording() override {
    ++Disarms;
    return false;
  }
  bool TempoTapperFocused() override { return TapperFocused; }
  void TempoTap() override { ++Taps; }
  void TriggerLiveClip(int32_t track, int32_t clip, int32_t flags, double) override {
    Clips.push_back({track, clip, flags});
  }
  bool PlayButtonDown() override { return PlayDown; }
  void FollowPlayPosition() override { ++Follows; }
  void StepEditingChanged() override { ++StepButtonUpdates; }
  // A kind other than ekPlaylist gets the PianoRoll answer.
  bool EditorExists(TEditorKind kind) override { return kind == ekPlaylist ? Playlist : PianoRoll; }
  // Start and end are written even when the result is false. SelEnd decides whether there is a
  // selection: the default -1 means none, while 0 already counts as one.
  bool EditorTimeSelection(TEditorKind, int32_t& start, int32_t& end) override {
    start = SelStart;
    end = SelEnd;
    return SelEnd >= 0;
  }
  // This logs the request and leaves SelStart and SelEnd alone, so a later EditorTimeSelection
  // still reports what the test set.
  void SetEditorTimeSelection(TEditorKind kind, int32_t start, int32_t end) override {
    Selections.push_back({int(kind), start, end});
  }
  void EditorAddAutoMarker(TEditorKind kind) override { AutoMarkers.push_back(kind); }
  void EditorMarkSelection(TEditorKind kind, bool release) override { MarkSelections.push_back({int(kind), release}); }
  int32_t PianoRollChannel() override { return RollChannel; }
  int32_t PianoRollSnapSizeTicks() override { return RollSnap; }
  // A MainSnap of 0 means no setting of its own, and the caller gets its fallback back.
  int32_t MainSnapSizeTicks(int32_t fallback, int32_t) override { return MainSnap > 0 ? MainSnap : fallback; }
  void MarkEditorKey(int32_t key, bool lit) override { LitKeys.push_back({key, lit}); }

  int Disarms = 0, Taps = 0, Follows = 0, StepButtonUpdates = 0;
  bool TapperFocused = false, PlayDown = false, Playlist = false, PianoRoll = false;
  std::vector<std::vector<int32_t>> Clips, Selections;
  std::vector<TEditorKind> AutoMarkers;
  std::vector<std::pair<int, bool>> MarkSelections;
  std::vector<std::pair<int32_t, bool>> LitKeys;
  int32_t SelStart = -1, SelEnd = -1;
  int32_t RollChannel = -1, RollSnap = 24, MainSnap = 0;
};

// The live-input settings are globals shared by the whole test program, so SetUp gives them known
// values and a test changes just those it is about.
class LiveFixture : public SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    // The model keeps a pointer to a member of this fixture, which is why TearDown must take it
    // back before the fixture is destroyed.
    SetModelHooks(&Hooks);
    ChanList().Clear();
    // Here -1 matches no MIDI channel, so notes go to the selected channels until a test assigns
    // one of these roles.
    OmniPreviewChannel = MarkerJumpChannel = PerformanceChannel = MuteChannel = -1;
    MuteToggleOnRelease = false;
    StepEditing = PerformanceMode = MetronomeOn = false;
    SongPosEditable = true;
    QueuedJumpPosition = -1;
    StoredSongPos = 0;
    SongMode = 0;
    PlayState = 0;
    PlayRangeStart = 0;
    PlayRangeEnd = kNoEnd;
    PreviewNote = kNoPreviewNote;
  }
  void TearDown() override {
    ChanList().Clear();
    StepEditing = false;
    SongMode = 0;
    SetModelHooks(nullptr);
    SongFixture::TearDown();
  }
  // Adds n recording channels.
  void AddChannels(int n) {
    // The list takes ownership and Channels keeps bare pointers for inspection. They must not be
    // used once the list is cleared. The cast relies on Add returning the very object it was
    // given.
    for (int i = 0; i < n; ++i) Channels.push_back(static_cast<TRecordingChannel*>(
        ChanList().Add(std::make_unique<TRecordingChannel>())));
    // The selection is looked for among the shown channels, as the rack shows them.
    RebuildChannelKindLists();
  }
  // The markers get empty names and are added in the order given.
  void Markers(TTimeMarkerChan& list, std::initializer_list<int32_t> positions) {
    for (int32_t p : positions) AddMarker(list, p, "", 0);
  }

  TLiveHooks Hooks;
  std::vector<TRecordingChannel*> Channels;
};

}  // namespace kw::test
