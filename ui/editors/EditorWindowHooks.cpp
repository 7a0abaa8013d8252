// What the song model, the engine and the controllers ask of the editor windows in their own
// flow (the windows' hooks of ui/main answer these from the editors).
#include <algorithm>

#include "engine/ChanList.h"
#include "gui/base/QuickBtn.h"
#include "song/Patterns.h"
#include "song/PositionTexts.h"
#include "song/SongClock.h"
#include "ui/browser/SampleListForm.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/NoteGridMouse.h"
#include "ui/main/MainSettings.h"
#include "ui/main/TransportWindowHooks.h"
#include "ui/mixer/FXForm.h"
#include "ui/main/WindowHooks.h"

namespace kw {

namespace {

// The editor a kind of the hooks means: the piano roll that shows a channel, the playlist, or
// the event editor the user worked in last.
TEventEditForm* HookEditor(TEditorKind kind) {
  // Both ways can give null, so the hooks test the result before using it.
  if (kind == ekPianoRoll) return LastPianoRollForm;
  return EditorOfKind(kind);
}

// Every editor window, the playlist last.
template <class F>
void ForEachEditor(F f) {
  // A copy, because f may open or close editors and so change the list during the walk. It holds
  // plain pointers, so f must not free an editor still to be visited.
  const std::vector<TEventEditForm*> editors = OpenEditors;
  for (TEventEditForm* e : editors) f(e);
  if (PlaylistForm && PlaylistForm->Kind >= 0) f(PlaylistForm);
}

}  // namespace

int TWindowHooks::OpenEventEdit(int32_t key, int kind, int mode, int flags) {
  // Noted before the call, which may close the window. Afterwards a null result alone could not
  // tell an editor toggled away (2) from one that did not open (0).
  const bool shown =
      kind == kPlaylistEditor ? PlaylistForm && PlaylistForm->Visible() : FindEventEditForm(key) != nullptr;
  // Qualified with the namespace, as the plain name would find this method itself.
  TEventEditForm* e = kw::OpenEventEdit(key, kind, mode, flags);
  if (e) return 1;
  return (flags & oeToggle) && shown ? 2 : 0;
}

bool TWindowHooks::EditorShowsKey(int32_t key) { return FindEventEditForm(key) != nullptr; }

// The notes a scaling drag started from: a tempo change retimes them with the song's.
TRecChannel* TWindowHooks::EditorPreviewContainer() {
  TRecChannel* found = nullptr;
  ForEachEditor([&](TEventEditForm* e) {
    // The walk cannot stop early, so the test of found makes the first editor with a scaling
    // source win.
    if (!found && e->Gesture) found = e->Gesture->ScaleSource();
  });
  return found;
}

void TWindowHooks::SetAllEditorsTimeSelection(int32_t start, int32_t end, int32_t scrollTick) {
  SetAllTimeSelections(start, end, scrollTick);
}

void TWindowHooks::ClearEditorViews() {
  ForEachEditor([](TEventEditForm* e) {
    e->Sel.Anchor = -1;
    e->SetTimeSelection(-1, -1, false);
    e->Marks.Selected = -1;
    e->RulerMarker = -1;
    e->SetPlayPosition(-1);
  });
  // The song's start and loop markers went with the song.
  SongStartOffset = 0;
  SongLoopPosition = 0;
  // The playlist's view keeps its own copy of the song start for its texts, so resetting the
  // global is not enough.
  if (PlaylistForm) PlaylistForm->View.SongStart = 0;
}

void TWindowHooks::EditorDropCachedPositions() {
  ForEachEditor([](TEventEditForm* e) {
    e->Sel.Anchor = -1;
    e->PlayStartMarker = -1;
  });
}

void TWindowHooks::WalkEditorSelections(TEventProc routine) {
  ForEachEditor([routine](TEventEditForm* e) {
    if (!e->Sel.Exists()) return;
    int32_t start = e->Sel.Start, end = e->Sel.End;
    // Both ends are walked before either result is tested, so the routine sees the end even when
    // the start was dropped. It works on local copies, and the selection is written back below
    // only if a tick moved.
    const bool keptStart = WalkLooseTick(start, routine), keptEnd = WalkLooseTick(end, routine);
    // Losing one end drops the whole selection, as half a span has no meaning.
    if (!keptStart || !keptEnd) e->SetTimeSelection(-1, -1, false);
    else if (start != e->Sel.Start || end != e->Sel.End) e->SetTimeSelection(start, end, false);
  });
}

void TWindowHooks::WalkEditorEventIds(TEventProc routine) {
  // Copied because CloseEditor below may take the editor out of OpenEditors.
  const std::vector<TEventEditForm*> editors = OpenEditors;
  for (TEventEditForm* e : editors) {
    if (e->Kind < 0) continue;
    int32_t key = e->EditorKey;
    if (!WalkLooseId(key, routine)) {
      // The parameter or the channel went: its editor closes.
      e->CloseEditor();
    } else if (key != e->EditorKey) {
      // The channel is in the key's upper 16 bits, so key 0x50000 shows channel 5. The other kinds
      // take the whole key as their event ID.
      if (e->Kind == kPianoRoll) e->SetChannel(key >> 16, false);
      else e->SetNoteKey(key);
      e->UpdateSelectorTexts();
    }
  }
}

// There is no editor grid here, so the step stands in for it: "Line" and "Cell" give one step.
int32_t TWindowHooks::MainSnapTicks() { return SnapSizeTicks(MainSwitches.Snap, TicksPerStep, TicksPerBar); }

int32_t TWindowHooks::PlaylistSnapTicks() {
  // Without a playlist in use, the base class's answer stands.
  return PlaylistForm && PlaylistForm->Kind >= 0 ? PlaylistForm->SnapSize() : TModelHooks::PlaylistSnapTicks();
}

int32_t TWindowHooks::MainSnapSizeTicks(int32_t fallback, int32_t length) {
  // Kinds that depend on a grid or bar take the caller's values, fallback and length, in place of
  // the song's; the fixed kinds are sized as usual. The mask lets flagged kinds match too.
  switch (MainSwitches.Snap & 0xFF) {
    case snapLine:
    case snapCell:
    case snapSeparator: return fallback;
    case snapBar: return length;
    default: return SnapSizeTicks(MainSwitches.Snap, TicksPerStep, TicksPerBar);
  }
}

bool TWindowHooks::EventEditorRange(int32_t& idLow, int32_t& idHigh) {
  // The playlist is passed over even when active, as it edits no event IDs of its own; the last
  // entry of OpenEditors is used instead.
  TEventEditForm* e = ActiveEditorForm && ActiveEditorForm->Kind != kPlaylistEditor ? ActiveEditorForm : nullptr;
  if (!e && !OpenEditors.empty()) e = OpenEditors.back();
  if (!e || e->Kind < 0) return false;
  if (e->Kind == kPianoRoll) {
    if (e->ChannelIndex < 0) return false;
    // A piano roll covers its channel's whole ID block: channel 5 gives 0x50000 to 0x5FFFF. Other
    // editors give a single ID. When the result is false, both outputs are left untouched.
    idLow = e->ChannelIndex << 16;
    idHigh = idLow + 0xFFFF;
  } else {
    idLow = idHigh = e->EditorKey;
  }
  return true;
}

void TWindowHooks::ReleaseChannelEditors(int32_t channelIndex) {
  // Walks a copy in case SetChannel changes the list.
  const std::vector<TEventEditForm*> editors = OpenEditors;
  for (TEventEditForm* e : editors)
    if (e->Kind == kPianoRoll && e->ChannelIndex == channelIndex) e->SetChannel(-1, false);
}

bool TWindowHooks::EditorExists(TEditorKind kind) { return HookEditor(kind) != nullptr; }

bool TWindowHooks::EditorTimeSelection(TEditorKind kind, int32_t& start, int32_t& end) {
  TEventEditForm* e = HookEditor(kind);
  // On false, start and end keep the caller's values, so the result must be tested first.
  if (!e || !e->Sel.Exists()) return false;
  start = e->Sel.Start;
  end = e->Sel.End;
  return true;
}

void TWindowHooks::SetEditorTimeSelection(TEditorKind kind, int32_t start, int32_t end) {
  if (TEventEditForm* e = HookEditor(kind)) {
    // The selection has to be in place before ApplySelectionToNotes, which is given no span of its
    // own.
    e->SetTimeSelection(start, end, true);
    e->ApplySelectionToNotes();
  }
}

void TWindowHooks::EditorAddAutoMarker(TEditorKind kind) {
  if (TEventEditForm* e = HookEditor(kind)) {
    std::string name;
    int32_t pos = 0x7FFFFFFF;
    e->AddAutoMarker(name, pos, false);
  }
}

void TWindowHooks::EditorMarkSelection(TEditorKind kind, bool release) {
  if (TEventEditForm* e = HookEditor(kind)) e->MarkSelection(0x7FFFFFFF, release);
}

void TWindowHooks::FollowPlayPosition() { kw::FollowPlayPosition(); }

// -1 stands both for no piano roll and for one that shows no channel.
int32_t TWindowHooks::PianoRollChannel() { return LastPianoRollForm ? LastPianoRollForm->ChannelIndex : -1; }

// A previewed note lights its row in the piano roll until the preview stops.
void TWindowHooks::MarkEditorKey(int32_t key, bool lit) {
  if (LastPianoRollForm) LastPianoRollForm->MarkEditorKey(key, lit);
}

int32_t TWindowHooks::PianoRollSnapSizeTicks() {
  return LastPianoRollForm ? LastPianoRollForm->SnapSize() : TModelHooks::PianoRollSnapSizeTicks();
}

// ---- the transport's

HWND TTransportWindowHooks::ActiveEditingWindow(bool& pluginWindow) {
  // Cleared first, so that it is defined on each return and true only for a plugin window.
  pluginWindow = false;
  if (HWND browser = FocusedBrowserWindow()) return browser;
  if (HWND plugin = ActivePluginWindow()) {
    pluginWindow = true;
    return plugin;
  }
  if (FXForm && FXForm->Visible() && FXForm->Active() && FXForm->HandleAllocated()) return FXForm->Handle();
  TEventEditForm* e = ActiveEditorForm;
  // The playlist counts when it is active, even if ActiveEditorForm still points to another
  // editor. The order of the tests is the precedence: browser, plugin, mixer, then the editors.
  if (PlaylistForm && PlaylistForm->Active()) e = PlaylistForm;
  if (!e || e->Kind < 0 || !e->Visible() || !e->Active() || !e->HandleAllocated()) return 0;
  return e->Handle();
}

std::string TTransportWindowHooks::WorkingWindowCaption() {
  bool plugin = false;
  if (!ActiveEditingWindow(plugin)) return std::string();
  if (FXForm && FXForm->Active()) return FXForm->Caption();
  TEventEditForm* e = PlaylistForm && PlaylistForm->Active() ? PlaylistForm : ActiveEditorForm;
  std::string caption = e->Caption();
  // Added only when the selector is visible and has text, so the caption gets no stray space at
  // its end.
  if (e->ChanSelect && e->ChanSelect->Visible() && !e->ChanSelect->Caption().empty())
    caption += " " + e->ChanSelect->Caption();
  return caption;
}

std::string TTransportWindowHooks::AddAutoMarker(const std::string& name) {
  if (!PlaylistForm || PlaylistForm->Kind < 0) return std::string();
  std::string used = name;
  // The position goes in as this marker value and comes back changed when a marker was added. If
  // it is unchanged after the call, the marker was deleted, and the text below says so.
  int32_t pos = 0x7FFFFFFF;
  PlaylistForm->AddAutoMarker(used, pos, true);
  if (pos == 0x7FFFFFFF) return "Marker " + used + " deleted";
  // Counted from the song start, as the playlist's other position texts are. The name is read
  // after the call, since AddAutoMarker may change it.
  return "Marker " + used + " added at " +
         FormatSongPosition(pos - PlaylistForm->View.SongStart, PlaylistForm->View.BarTicks, false);
}

}  // namespace kw
