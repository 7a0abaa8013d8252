// The editor window's selector buttons (snap, colour group with its porta and slide buttons,
// target control, target channel or clip source) and the editor operations the editor menu
// runs that are no single note command: snap choice, time selection around the notes, zoom
// steps, swapping the panels, key detection, the current controller value, the stamp, and
// stepping through channels, controls and clip sources.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kw {

class TEventEditForm;
class TNoteRecChannel;

// The shared editor options without a home of their own (the editor menu sets them).
extern bool EditableGhosts;      // other channels' notes may be edited
extern int32_t BehindClipsStyle;  // the playlist's clip backgrounds: 0 nothing .. 4 aqua
extern int32_t BlackNoteLabels;   // 1: the piano roll's key labels in black
extern bool AutoLocateChannel;    // the piano roll picks the first channel with notes
extern bool StampOnlyOne;         // a draw press places the stamp once
extern int32_t ClipNoteColorMode;  // the playlist's pattern clip notes: 0 colour group, 1 channel, 2 pattern

// The editor menu's parts the selector buttons open alone (the seam's "which").
enum : int32_t { esSnap = 0, esTargetControl, esTargetChannel, esClipSource, esStamp, esZoom, esNoteColours = 100 };

// The buttons the piano roll adds beside its ruler and the selector buttons' handlers; the
// window calls these while it is made and laid out.
void MakeSelectorButtons(TEventEditForm& e);
void LayoutSelectorButtons(TEventEditForm& e);
// The playlist's clip option buttons shown for the clip focus: zero crossings and stretch for
// audio clips, step and slide for automation clips, the note colours for pattern clips.
void UpdateClipOptionButtons(TEventEditForm& e);
// The colour group new notes get (0..15), shown on the colour button.
void SetColorGroup(TEventEditForm& e, int32_t group);
// The piano roll shows the next (direction 1) or previous channel; only channels with notes
// in the current pattern unless none has them or all is set.
void CycleChannel(TEventEditForm& e, int32_t direction, bool all);
// The event lane shows the next or previous of its note properties and the pattern's controls.
void CycleTargetControl(TEventEditForm& e, int32_t direction);
// The playlist's clip source steps through the clip channels and the patterns with content.
void CycleClipSource(int32_t direction);

// The editor's own snap (-2 follows the main snap, 16 snaps to events).
void SetEditorSnap(TEventEditForm& e, int32_t snap);
// The time selection becomes the selected notes' span (the view's without a selection), or is
// cleared when it is that already.
void SelectTimeAround(TEventEditForm& e);
// One zoom step in or out about the tick under the mouse (keys) or the view's middle.
void ZoomEditorStep(TEventEditForm& e, bool in, bool aroundMouse);
// Zoom on the time selection, else on the taken notes, else out far.
void ZoomOnNotes(TEventEditForm& e);
// The step sequencer's view: a wide horizontal zoom, the smallest note size, poly paint.
void StepSequencerZoom(TEventEditForm& e);
// The playlist on ticks 0 .. the performance area's end; nothing without an area.
void ZoomOnPerformanceClips(TEventEditForm& e);
void SwapEditorPanels(TEventEditForm& e);
void FlipEditorSeparator(TEventEditForm& e);
// The piano roll marks the key its notes suggest while key detection is on.
void UpdateDetectedKey(TEventEditForm& e);
// The event lane's ID at its current value as an event at the time selection's start (or 0).
void InsertControllerValue(TEventEditForm& e);
struct TEventCount {
  int32_t Id = 0, Count = 0;
};
// The event IDs of the editor's pattern events with their counts, in the order found.
std::vector<TEventCount> CountLaneEvents(const TEventEditForm& e);
// The event lane's automation becomes a new automation clip channel of its ID: the envelope
// takes the events' values and times, the events go, a clip goes on the playlist at the current
// pattern's instances shifted by the first event's position (or at 0). The new channel, or null
// when none was made (no ID shown, the channel list full).
class TPublicChannel* TurnIntoAutomationClip(TEventEditForm& e);
// A target control row: note property -tag - 2 below -1, else the event ID tag.
void SelectTargetControl(TEventEditForm& e, int32_t tag);
// A clip channel becomes the only selected channel and the playlist's clip source.
void ChooseClipSourceChannel(int32_t index);
// Pattern clips of the playlist merged (similar ones only with similar); the hint bar says
// when there was nothing to merge.
void MergeAllPatternClips(bool similar);

// The stamp files of the scores folder's "Stamps" folder, sorted by name, without extension.
std::vector<std::string> ListStampFiles();
// Reads a stamp (empty: none). A file that cannot be read leaves no stamp; one starting before
// step 8 moves a bar of 16 steps later.
void LoadStamp(const std::string& name);
TNoteRecChannel* CurrentStamp();
void FreeStamp();
// The stamp chosen for the editor: porta and slide released, the draw tool pressed.
void ChooseStamp(TEventEditForm& e, const std::string& name);

}  // namespace kw
