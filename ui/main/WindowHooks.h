// The windows' side of the model's hooks (song/ModelHooks): what the model asks of the
// windows in its own flow, answered by the main window and the editors. Start-up installs it.
#pragma once

#include "engine/TransportHooks.h"
#include "song/ModelHooks.h"

namespace kw {

class TWindowHooks : public TModelHooks {
 public:
  void EnableGUITick(bool on) override;
  // The MIDI input light shows the input's state.
  void RepaintMIDIInLED() override;
  void ProcessMessageQueue() override;
  bool MainWindowVisible() override;
  bool PlayButtonDown() override;
  // The tempo tapper's window: whether it has the focus, and a tap shown on its button.
  bool TempoTapperFocused() override;
  void TempoTap() override;
  // The Settings dialog (ui/settings/SettingsHooks).
  void ShowMIDISettingsPage() override;
  bool SettingsDialogShowing() override;
  void SetMIDIInputRows(const std::vector<std::string>& names) override;
  void SetMIDIOutputRows(const std::vector<std::string>& names, const std::vector<std::string>& technologies) override;
  void RefreshMIDIGrids(bool selectFirstRow) override;
  bool EditedMIDIInput(int32_t row, TMIDIInputEdit& edit) override;
  bool EditedMIDIOutput(int32_t row, TMIDIOutputEdit& edit) override;
  bool AutoAcceptLinks() override;
  // Step editing switched on or off from anywhere shows on the main window's button.
  void StepEditingChanged() override;
  // The song position as the main window's position slider shows it, in the hint bar.
  void ShowSongPositionHint() override;
  // The main window asks whether to save the modified project.
  int32_t AskSaveChanges() override;
  // An import's new project is the main window's New (the save question, the empty project).
  bool OpenNewProjectForImport() override;
  // Patterns are selected through the main window's pattern selector, which also makes the
  // playlist paint that pattern (ui/main's pattern panel).
  void SelectPattern(int pattern) override;
  // The browser's recent files and its stop keys (ui/main/BrowserHooks.cpp).
  void AddRecentFile(const std::string& fileName) override;
  void FileWritten(const std::string& fileName) override;
  // The browser's current-project branch opened at its "Remote control" row.
  void ShowRemoteControlBranch() override;
  void SuspendProjectBranch(bool on) override;
  bool LocateCancelRequested() override;
  // The browser shows its "Auto" pane, which follows the focused window.
  bool BrowserFollowsFocus() override;

  // ---- The playlist's clip lanes (ui/playlist/PlaylistWindowHooks.cpp): a MIDI controller's
  // view outlined on them while the playlist shows.
  bool PlaylistVisible() override;
  void OutlinePlaylist(const TRect& rect) override;
  // The playlist's scrub gives back what it changed for its while (ui/playlist).
  bool SongAsSaved(TSongAsSaved& saved) override;
  // What the pencil places next; a clip's name and colour as the lanes show them; the
  // playlist tracks' changes reach the controllers through the main window's refresh.
  void SetPlaylistTemplate(int32_t reference) override;
  std::string PlaylistItemName(const TPLEvent* item) override;
  int32_t PlaylistItemValue(const TPLEvent* item) override;
  void NotifyPlaylistTracksChanged(int32_t kind) override;

  // ---- The editor windows (ui/editors/EditorWindowHooks.cpp)
  int OpenEventEdit(int32_t key, int kind, int mode, int flags) override;
  bool EditorShowsKey(int32_t key) override;
  TRecChannel* EditorPreviewContainer() override;
  void SetAllEditorsTimeSelection(int32_t start, int32_t end, int32_t scrollTick) override;
  void ClearEditorViews() override;
  void EditorDropCachedPositions() override;
  void WalkEditorSelections(TEventProc routine) override;
  void WalkEditorEventIds(TEventProc routine) override;
  int32_t MainSnapTicks() override;
  int32_t PlaylistSnapTicks() override;
  bool EventEditorRange(int32_t& idLow, int32_t& idHigh) override;
  void ReleaseChannelEditors(int32_t channelIndex) override;
  bool EditorExists(TEditorKind kind) override;
  bool EditorTimeSelection(TEditorKind kind, int32_t& start, int32_t& end) override;
  void SetEditorTimeSelection(TEditorKind kind, int32_t start, int32_t end) override;
  void EditorAddAutoMarker(TEditorKind kind) override;
  void EditorMarkSelection(TEditorKind kind, bool release) override;
  void FollowPlayPosition() override;
  int32_t PianoRollChannel() override;
  void MarkEditorKey(int32_t key, bool lit) override;
  int32_t PianoRollSnapSizeTicks() override;
  // The mixer window's selection step and whether it is the window in front
  // (ui/mixer/MixerWindowHooks.cpp).
  void MixerSelectionStep(int32_t delta) override;
  TEditingForm ActiveEditingForm() override;
  int32_t MainSnapSizeTicks(int32_t fallback, int32_t length) override;
  // New clips on the playlist (ui/playlist/ClipMenu.cpp).
  bool AutomationClipSpan(int32_t& start, int32_t& end) override;
  int32_t PlaceClipOnMatchingTrack(int32_t reference, int32_t position) override;
  // The playlist's curve editor lets go of a channel that stops being a clip source
  // (ui/playlist/PLMEnvEditor.cpp).
  void UnbindEnvelopeEditor(int32_t channelIndex) override;
  TEnvelopeEditorMark EnvelopeEditorMark() override;
  bool AttachEnvelopeEditor(int32_t channelIndex) override;
  void RestoreEnvelopeEditorMark(const TEnvelopeEditorMark& mark) override;
};

TWindowHooks& WindowHooks();

}  // namespace kw
