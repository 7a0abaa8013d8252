// The calls the song model, the engine and the MIDI code make into the windows in their own
// flow, where a notice (core/GUIUpdate) is not enough because the caller needs an answer or
// the window must act before the caller goes on. The windows implement them (ui/main's
// TWindowHooks) and start-up installs that implementation; headless, in tests and before the
// windows exist, these defaults answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "song/PLRecChannel.h"
#include "song/RecChannel.h"

namespace kw {

// What the Settings dialog's MIDI page holds for the device row being edited.
struct TMIDIInputEdit {
  int32_t Port = -1;
  bool Enabled = false;
  int32_t Type = 0;
  bool TypeShown = false;  // the type selector is visible
};
struct TMIDIOutputEdit {
  int32_t Port = -1;
  bool Sync = false;
};

// The editor windows the model addresses by kind.
enum TEditorKind : int { ekEventEditor = 0, ekPianoRoll = 1, ekPlaylist = 2 };

// The window the user works in, as the generic controller mappings tell them apart.
enum TEditingForm : int { efNone = 0, efMainWindow = 1, efMixer = 2, efChannelRack = 3, efOther = 4 };

class TModelHooks {
 public:
  virtual ~TModelHooks() = default;

  // ---- The main window
  // Stops or starts the main window's refresh tick (the song is being cleared).
  virtual void EnableGUITick(bool on) {}
  // Drains the main window's message queue (before a song-wide walk changes the events its
  // records name).
  virtual void ProcessMessageQueue() {}
  // The playlist's tracks changed (kind 3: a mixer track's look); the main window fills
  // this in.
  virtual void NotifyPlaylistTracksChanged(int32_t kind) {}
  // A finished disk recording of a mixer track becomes an audio clip at the song position:
  // a channel from "RecAudioTrack.tst" routed like the track, the file loaded, the clip put
  // on the playlist through PlaceClipOnMatchingTrack (headless the channel alone).
  virtual void CreateRecordedClip(int32_t track, const std::string& fileName, int32_t position, bool muted);
  // Selects a pattern through the pattern selector; by default the transport makes it
  // current (the pattern selector's updates need the window).
  virtual void SelectPattern(int pattern);
  // The pattern selector's change handler.
  virtual void PatternSelectorChanged() {}
  // Presents the event IDs the main window keeps, and the main automation view's event ID,
  // to a walk routine (see ForEachSongEvent).
  virtual void WalkMainWindowEventIds(TEventProc routine) {}
  virtual void WalkMainAutomationView(TEventProc routine) {}
  // Releases the record button (its handler runs when it was down); the previous state. By
  // default the transport's recording is disarmed.
  virtual bool DisarmRecording();
  // Asks whether to save the modified project before another replaces it; 2 (cancel) stops
  // the replacement. Headless nothing is asked: the answer is no (7).
  virtual int32_t AskSaveChanges() { return 7; }
  // Opens the empty project as a new project for an import (the main window asks to save
  // first); false when none was opened. By default the empty project is loaded.
  virtual bool OpenNewProjectForImport();
  // The main window's metronome switch; by default only the engine's switch.
  virtual void SetMetronome(bool on);
  // Shows the song info window once when "Show info on opening" is set.
  virtual void ShowSongInfoOnOpen() {}
  // The data folder of the user's settings (ends with a separator, or is empty).
  virtual std::string UserDataFolder() { return std::string(); }
  // The user touched a value through the dispatch.
  virtual void ValueTouched() {}

  // ---- The event editors and the playlist
  // The container of notes the editor previews, nil when none.
  virtual TRecChannel* EditorPreviewContainer() { return nullptr; }
  // Opens or reuses the editor window of a kind (0 event editor, 1 piano roll, 2 playlist)
  // for an event key (an event ID, a channel's holder ID + 0x4000, 0x60000000); mode 0 reuses
  // a window of the kind, 1 opens a new one, 2 shows the ID in the piano roll; flags bit 0
  // closes a window that shows the key already. 1 when a window shows the key, 2 when the
  // toggle closed it, 0 when none (headless: no windows).
  virtual int OpenEventEdit(int32_t key, int kind, int mode, int flags) { return 0; }
  // Whether an editor window shows the key.
  virtual bool EditorShowsKey(int32_t key) { return false; }
  // Every editor window gets a time selection and scrolls to a tick.
  virtual void SetAllEditorsTimeSelection(int32_t start, int32_t end, int32_t scrollTick) {}
  // The editors forget views, selection and markers of the song being cleared.
  virtual void ClearEditorViews() {}
  // The editors drop the positions they keep cached.
  virtual void EditorDropCachedPositions() {}
  // Presents each editor window's selection start and end ticks (re-applied when changed),
  // and each editor window's event ID and channel reference (a removed one closes that
  // editor's view), to a walk routine (see ForEachSongEvent).
  virtual void WalkEditorSelections(TEventProc routine) {}
  virtual void WalkEditorEventIds(TEventProc routine) {}
  // The playlist editor's snap in ticks; by default one step.
  virtual int32_t PlaylistSnapTicks();
  // The name and value the playlist editor shows for an item.
  virtual std::string PlaylistItemName(const TPLEvent* item) { return std::string(); }
  virtual int32_t PlaylistItemValue(const TPLEvent* item) { return 0; }
  // The snap of the main window as a grid in ticks (1 = no snap).
  virtual int32_t MainSnapTicks() { return 1; }
  // Whether an event editor is open, and the channel range of the notes it shows.
  virtual bool EventEditorRange(int32_t& idLow, int32_t& idHigh) { return false; }
  // Every event editor bound to a channel's index lets go of it (the channel is cleared).
  virtual void ReleaseChannelEditors(int32_t channelIndex) {}
  // The channel rack's option that keeps grids of step notes an interactive step sequencer
  // rather than a piano roll overview (on by default); the channel rack fills this in.
  virtual bool InteractiveStepGrids() { return true; }
  // The playlist's paint template (the clip the next click paints) takes a reference: a
  // channel clip (holder ID + 0x5000) or a pattern ((pattern shl 16) + 0x50005000).
  virtual void SetPlaylistTemplate(int32_t reference) {}
  // The in-place automation envelope editor lets go of a channel's articulator.
  virtual void UnbindEnvelopeEditor(int32_t channelIndex) {}
  // The channel the in-place envelope editor is attached to (-1 none) and its hot point,
  // which attaching clears; the playlist's curve editor fills these in.
  struct TEnvelopeEditorMark {
    int32_t Channel = -1;
    int32_t HotIndex = -1;
    int32_t HotKind = 0;
  };
  virtual TEnvelopeEditorMark EnvelopeEditorMark() { return {}; }
  // Points the in-place envelope editor at the channel's articulator afresh (its LFO when that
  // runs, else its envelope, with the record's scale and range read again); false when the
  // channel has no curve for it.
  virtual bool AttachEnvelopeEditor(int32_t channelIndex) { return false; }
  // The re-attached editor gets back the hot point it had, while its curve still has it.
  virtual void RestoreEnvelopeEditorMark(const TEnvelopeEditorMark& mark) {}
  // The span a new automation clip covers: the playlist's time selection, else from the song
  // start marker to the content's end (at least a bar). False without a playlist window.
  virtual bool AutomationClipSpan(int32_t& start, int32_t& end) { return false; }
  // A clip of the reference becomes the playlist's template and is put at position on the
  // free track named most like it, scrolled into view; its index, -1 without a playlist
  // window (the playlist fills this in).
  virtual int32_t PlaceClipOnMatchingTrack(int32_t reference, int32_t position) { return -1; }
  // A playlist gesture may change the song for its while (the scrub mutes clips and plays in
  // song mode out of performance mode); a file written meanwhile holds the song as it is
  // outside the gesture: the playlist's items with their own mute flags, the song mode and the
  // performance mode. False while no such gesture runs. Asked on the GUI thread by the writer.
  struct TSongAsSaved {
    std::vector<TPLEvent> Playlist;
    int32_t SongMode = 0;
    bool PerformanceMode = false;
  };
  virtual bool SongAsSaved(TSongAsSaved& saved) { return false; }

  // ---- Live input (the main window)
  // The main window is shown.
  virtual bool MainWindowVisible() { return false; }
  // The tempo tapper window exists and has the focus; a tap on its button (by default a tap
  // as the window makes it with "Sync" checked).
  virtual bool TempoTapperFocused() { return false; }
  virtual void TempoTap();
  // The main window's play button is down.
  virtual bool PlayButtonDown();
  // Performance mode: launches (flags 3) or stops (flags 35) a playlist clip of a track; by
  // default performance mode's launch routine (engine/PerformanceMode), value the place in
  // the block or -1.
  virtual void TriggerLiveClip(int32_t track, int32_t clip, int32_t flags, double value);
  // Shows the song position (in song mode with the marker there) in the hint bar.
  virtual void ShowSongPositionHint();
  // The step-edit button shows StepEditing.
  virtual void StepEditingChanged() {}

  // ---- The Settings dialog's MIDI page
  // The section of the user's settings below which MIDI device settings live (empty: the
  // settings' own key).
  virtual std::string DeviceSettingsPath() { return std::string(); }
  // The input and output grids get one row per device.
  virtual void SetMIDIInputRows(const std::vector<std::string>& names) {}
  virtual void SetMIDIOutputRows(const std::vector<std::string>& names, const std::vector<std::string>& technologies) {}
  // Both grids are redrawn (selectFirstRow: with row 0 selected).
  virtual void RefreshMIDIGrids(bool selectFirstRow) {}
  // The controls' values for the device row being edited; false when the page has none.
  virtual bool EditedMIDIInput(int32_t row, TMIDIInputEdit& edit) { return false; }
  virtual bool EditedMIDIOutput(int32_t row, TMIDIOutputEdit& edit) { return false; }
  // Shows the Settings dialog's MIDI page when it is hidden.
  virtual void ShowMIDISettingsPage() {}
  // Whether the Settings dialog is showing.
  virtual bool SettingsDialogShowing() { return false; }
  // The main window's MIDI input LED shows MIDIInLED (midi/MIDIInDevice.h) again.
  virtual void RepaintMIDIInLED() {}
  // The period of the main window's timer in ms (it counts the LED down).
  virtual int32_t MainTimerPeriodMs() { return 16; }
  // The playlist window is visible, and outlines a rectangle (-1, -1, -1, -1: none).
  virtual bool PlaylistVisible() { return false; }
  virtual void OutlinePlaylist(const TRect& rect) {}
  // The mixer window shows and selects the track delta places away (2147483647: track 0);
  // headless there is no mixer window.
  virtual void MixerSelectionStep(int32_t delta) {}

  // ---- The editors as live input uses them
  // Whether the editor window of a kind exists, and its time selection (false: none).
  virtual bool EditorExists(TEditorKind kind) { return false; }
  virtual bool EditorTimeSelection(TEditorKind kind, int32_t& start, int32_t& end) { return false; }
  virtual void SetEditorTimeSelection(TEditorKind kind, int32_t start, int32_t end) {}
  // Adds an automatic marker at the editor's edit position.
  virtual void EditorAddAutoMarker(TEditorKind kind) {}
  // The two-step selection by position at the editor's snapped edit position.
  virtual void EditorMarkSelection(TEditorKind kind, bool release) {}
  // The editors scroll so that the play position stays visible.
  virtual void FollowPlayPosition() {}
  // The channel whose notes the piano roll shows, -1 when none; its snap size in ticks.
  virtual int32_t PianoRollChannel() { return -1; }
  virtual int32_t PianoRollSnapSizeTicks();
  // The size in ticks of the main window's snap; fallback for kinds without a size of their
  // own, length for the kind that stands for a length.
  virtual int32_t MainSnapSizeTicks(int32_t fallback, int32_t length) { return fallback; }
  // Lights or unlights a key of the piano roll's keyboard strip.
  virtual void MarkEditorKey(int32_t key, bool lit) {}

  // ---- The link dialogs and the generic mappings
  // The window the user works in (a plugin window is asked of the transport hooks first).
  virtual TEditingForm ActiveEditingForm() { return efNone; }
  // The Settings dialog's option that accepts an open link dialog once a controller is
  // detected; headless it is off.
  virtual bool AutoAcceptLinks() { return false; }
  // A hint with a progress position (a multi-parameter link dialog's step); by default the
  // hint bar shows the text.
  virtual void ShowProgressHint(const std::string& text, int32_t position, int32_t count);
  // The browser is shown and follows the focused window; and its remote-control branch is
  // opened. Headless there is no browser.
  virtual bool BrowserFollowsFocus() { return false; }
  virtual void ShowRemoteControlBranch() {}
  // Holds the browser's current-project branch from refreshing while the song is changed in
  // bulk; letting go refreshes it. Headless there is no branch.
  virtual void SuspendProjectBranch(bool on) {}

  // ---- The browser
  // The range of patterns selected in the browser; false when none is.
  virtual bool GetSelectedPatternRange(int& first, int& last) { return false; }
  // Puts a file first in the browser's recent files.
  virtual void AddRecentFile(const std::string& fileName) {}
  // A file the engine finished writing (a disk recording, a track's render): the browser reads
  // its folder again when it shows it. Headless there is no browser.
  virtual void FileWritten(const std::string& fileName) {}
  // Whether the user asks a long file search to stop (Escape, the browser's stop key, the
  // progress window's cancel); headless nobody does.
  virtual bool LocateCancelRequested() { return false; }
};

// The installed hooks (the defaults until start-up installs the windows' implementation).
TModelHooks& ModelHooks();
// Installs hooks (null: the defaults); returns the previous ones (null for the defaults).
TModelHooks* SetModelHooks(TModelHooks* hooks);

// A tick rounded to the main window's snap.
int32_t QuantizeToMainSnap(int32_t tick);

}  // namespace kw
