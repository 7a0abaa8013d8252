// The time marker commands: the editor menu's "Time &markers" submenu, which works on the
// time selection or the view of the active editor, and the marker menu the ruler opens on a
// marker or an empty place. The player reads the markers while it renders, so every change of
// a marker list is made under the mixer lock, after its undo step.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "core/EngineLocks.h"
#include "core/UserQuestions.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/controls/QuickPaintBox.h"
#include "song/PositionTexts.h"
#include "song/ProjectSettings.h"
#include "song/Undo.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/EditorMenu.h"

namespace kw {

namespace {

// Unlike the items made through Add, this one gets no handler. Both callers pass a caption that
// starts with "-"; the marker menu keeps one of these lines as fMarkerLabel and gives it a new
// text at each opening on a marker.
TMenuItem* AddLine(TMenuItem* parent, const std::string& caption) {
  auto* item = new TMenuItem(parent);
  item->SetCaption(caption);
  parent->Add(item);
  return item;
}

// Where a command without a time selection adds: the first grid line in view.
int32_t FirstGridLineInView(const TEventEditForm& e) {
  // The scroll offset times the ticks per pixel is the tick at the left edge: 30 pixels at 4 ticks
  // each give 120, and with a grid of 48 the next line is 144. A negative start counts as 0, and a
  // grid below one tick as 1, so the rounding never gets a zero step.
  const int32_t start = RoundTicks(e.View.ScrollPixels * e.View.TicksPerPixel);
  return RoundUpToMultiple(std::max(start, 0), std::max(e.View.GridTicks, 1));
}

int32_t SelectionOrViewStart(const TEventEditForm& e) {
  return e.Sel.Exists() ? e.Sel.Start : FirstGridLineInView(e);
}

// The time selection with its end made exclusive, else the whole editor.
void MarkerRange(const TEventEditForm& e, int32_t& start, int32_t& end) {
  // Both ends returned are inclusive, as the caller's test expects. A selection from 96 to 192
  // gives 96 to 191, so a marker at 192 stays out of it. An empty selection falls back to the
  // whole editor, where a marker exactly at ContentLength still counts.
  if (e.Sel.Exists() && e.Sel.End > e.Sel.Start) {
    start = e.Sel.Start;
    end = e.Sel.End - 1;
  } else {
    start = 0;
    end = e.ContentLength;
  }
}

// The common last step of the commands here that edit the marker list themselves. Sorting matters
// because SegmentLength takes the next index as the next marker in time; a marker's index may
// differ afterwards.
void MarkersChanged(TEventEditForm& e) {
  e.SortTimeMarkers();
  SetProjectModified(true);
}

// Placing the loop where it already stands removes it.
void PlaceLoop(TEventEditForm& e, int32_t pos) {
  MakeCurrentEditor(&e);
  SaveUndo(e.UndoPrefix + "place song loop marker", e.MarkerUndoKind);
  // The old loop is taken out before the positions are compared, so at most the new one remains.
  // With the loop at 384, placing at 384 only removes it, while placing at 768 moves it there.
  const int32_t old = e.Marks.TakeOfKind(true, kMarkerLoop);
  if (pos != old) e.Marks.Add(pos, " ", kMarkerLoop);
  MarkersChanged(e);
}

void AddOneMarker(TEventEditForm& e) {
  // The position is fixed before the name dialog opens. Cancelling the dialog returns before
  // SaveUndo and so leaves no undo step.
  const int32_t pos = SelectionOrViewStart(e);
  std::string name;
  if (!EditText("Marker name", name)) return;
  MakeCurrentEditor(&e);
  SaveUndo(e.UndoPrefix + "add marker", e.MarkerUndoKind);
  e.AddTimeMarker(pos, name, 0);
}

void AddTwoMarkers(TEventEditForm& e) {
  if (!e.Sel.Exists()) return;
  const int32_t start = e.Sel.Start, end = e.Sel.End;
  std::string base;
  if (!EditText("Marker base name", base)) return;
  MakeCurrentEditor(&e);
  SaveUndo(e.UndoPrefix + "add two markers", e.MarkerUndoKind);
  // The base name "Verse" gives "Verse - start" and "Verse - end"; an empty one gives plain
  // "start" and "end".
  const std::string prefix = base.empty() ? std::string() : base + " - ";
  e.Marks.Add(start, prefix + "start", 0);
  e.Marks.Add(end, prefix + "end", 0);
  MarkersChanged(e);
}

// The undo step comes first: a cancelled name leaves it.
void AddMarkersEveryBars(TEventEditForm& e, int32_t bars) {
  MakeCurrentEditor(&e);
  SaveUndo(e.UndoPrefix + "add markers", e.MarkerUndoKind);
  int32_t start = 0, end = e.ContentLength;
  if (e.Sel.Exists()) {
    start = e.Sel.Start;
    end = e.Sel.End;
  }
  std::string base;
  if (!EditText("Marker base name", base)) return;
  // Anything from " #" on is dropped, so "Verse #3" becomes "Verse". Without " #", find returns
  // npos and substr keeps the whole name.
  base = base.substr(0, base.find(" #"));
  // Multiplied in 64 bits, since a long bar times 8 could overflow 32. A step that does not fit in
  // int32_t adds nothing, which keeps the cast below exact.
  const int64_t step = int64_t(std::max(e.View.BarTicks, 1)) * bars;
  if (step > INT32_MAX) return;
  {
    TMixerLockScope lock;
    e.Marks.AddEvery(base, start, int32_t(step), end);
  }
  MarkersChanged(e);
}

void AddSongTimeChange(TEventEditForm& e) {
  int32_t start = 0, end = 0;
  if (e.Sel.Exists()) {
    start = e.Sel.Start;
    end = e.Sel.End;
  } else {
    start = e.GetEditPosition(true);
    // The change ends at the next grid line. With a grid of 24, a start of 30 ends at 48; a start
    // of 48 is already on a line and rounds to itself, so the end moves one bar on to keep the two
    // markers apart.
    end = RoundUpToMultiple(start, std::max(e.View.GridTicks, 1));
    if (end <= start) end = start + e.View.BarTicks;
  }
  MakeCurrentEditor(&e);
  SaveUndo(e.UndoPrefix + "add song time change marker", e.MarkerUndoKind);
  // Kind 2 at the start and kind 0 at the end are the kinds the marker menu lists as "Marker skip"
  // and "None".
  e.Marks.Add(start, " ", 2);
  e.Marks.Add(end, " ", 0);
  MarkersChanged(e);
}

// Deletes every marker in the range, or makes each a marker loop.
void ChangeMarkersInRange(TEventEditForm& e, bool remove) {
  int32_t start = 0, end = 0;
  MarkerRange(e, start, end);
  MakeCurrentEditor(&e);
  SaveUndo(e.UndoPrefix + (remove ? "delete all markers" : "make all markers loop"), e.MarkerUndoKind);
  {
    TMixerLockScope lock;
    // Runs from the last index down, because deleting a marker shifts those after it; going up
    // would skip the one that moves into the freed place.
    for (int32_t i = e.Marks.Count(); i-- > 0;) {
      const int32_t pos = e.Marks.At(i).Pos;
      if (pos < start || pos > end) continue;
      if (remove) e.Marks.Delete(i);
      else (*e.Marks.List)[size_t(i)].Kind = 1;
    }
  }
  MarkersChanged(e);
}

// The length of marker i's segment: to the next marker, the last one to the editor's end.
int32_t SegmentLength(const TEventEditForm& e, int32_t i) {
  const int32_t last = e.Marks.Count() - 1;
  if (i < last) return e.Marks.At(i + 1).Pos - e.Marks.At(i).Pos;
  // A last marker beyond the rounded end of the content gets length 0 instead of a negative one.
  const int32_t end = std::max(e.View.RoundUpToBar(e.ContentLength), e.Marks.At(last).Pos);
  return end - e.Marks.At(last).Pos;
}

// Trades the segment before (left) or after (right) the selected marker with its own.
void MoveMarkerContent(TEventEditForm& e, bool right) {
  const int32_t m = e.Marks.Selected, h = e.Marks.Count() - 1;
  if (m < 0 || m > h) return;
  // c is the first of the two neighbouring segments to swap, and -1 stands for the stretch from 0
  // to the first marker. With markers at 96, 192 and 480 and the second selected, left gives c = 0
  // and swaps 96-192 with 192-480. Moving the first marker left swaps 0-96 with 96-192. Moving the
  // last one right has no following segment and returns.
  const int32_t c = right ? m : m - 1;
  if (c < -1 || c > h - 1) return;
  const int32_t a = c < 0 ? 0 : e.Marks.At(c).Pos;
  const int32_t b = c < 0 ? e.Marks.At(0).Pos : a + SegmentLength(e, c);
  const int64_t end = int64_t(b) + SegmentLength(e, c + 1);
  // Both segments need a length above zero and the end must fit in int32_t. The test stands before
  // SaveUndo, so a refused move leaves no undo step.
  if (!(a < b && b < end) || end > INT32_MAX) return;
  MakeCurrentEditor(&e);
  // The undo step covers both the items and the markers, as the two kinds are combined.
  SaveUndo(e.UndoPrefix + "move marker content " + (right ? "right" : "left"), e.ItemUndoKind | e.MarkerUndoKind);
  e.SwapSegments(a, b, int32_t(end));
}

// A "loop" or "start" marker is the only one of its kind.
void SetSelectedMarkerKind(TEventEditForm& e, int32_t kind) {
  const int32_t m = e.Marks.Selected;
  if (m < 0 || m >= e.Marks.Count()) return;
  MakeCurrentEditor(&e);
  SaveUndo(e.UndoPrefix + "change marker", e.MarkerUndoKind);
  {
    TMixerLockScope lock;
    // The other holders of the kind are reset first. In the reverse order the loop would also
    // clear the marker just set. Kinds other than these two may occur on several markers.
    if (kind == kMarkerLoop || kind == kMarkerStart)
      for (TTimeMarker& marker : *e.Marks.List)
        if (marker.Kind == kind) marker.Kind = 0;
    (*e.Marks.List)[size_t(m)].Kind = kind;
  }
  MarkersChanged(e);
}

}  // namespace

void TEditorMenus::BuildTimeMarkerItems(TMenuItem* root) {
  EETimeMarkersMenu = Add(root, "Time &markers", emAll, nullptr);
  TMenuItem* m = EETimeMarkersMenu;
  Add(m, "&Add one...", emAll, [](TEventEditForm& e, TMenuItem&) { AddOneMarker(e); }, ShortCut('T', ssAlt))
      ->SetDefault(true);
  Add(m, "Add aut&o", emAll,
      [](TEventEditForm& e, TMenuItem&) {
        std::string name;
        int32_t pos = 0x7FFFFFFF;
        e.AddAutoMarker(name, pos, false);
      },
      ShortCut('T', ssCtrl));
  Add(m, "Add &two...", emAll, [](TEventEditForm& e, TMenuItem&) { AddTwoMarkers(e); })->SetName("EEAddTwoMarkersMenu");
  TMenuItem* every = Add(m, "Add one &every", emAll, nullptr);
  // The number of bars travels in the item's tag, which the shared handler reads back; the 4 bar
  // entry is the submenu's default.
  for (const auto& [caption, bars] : {std::pair<const char*, int32_t>{"Bar", 1}, {"2 bars", 2}, {"4 bars", 4}, {"8 bars", 8}})
    Add(every, caption, emAll, [](TEventEditForm& e, TMenuItem& it) { AddMarkersEveryBars(e, int32_t(it.Tag)); }, 0, bars)
        ->SetDefault(bars == 4);
  Add(m, "Add song time change", emL, [](TEventEditForm& e, TMenuItem&) { AddSongTimeChange(e); });
  Add(m, "Place &loop", emL, [](TEventEditForm& e, TMenuItem&) { PlaceLoop(e, SelectionOrViewStart(e)); },
      ShortCut('T', ssShift));
  Add(m, "&Delete", emAll, [](TEventEditForm& e, TMenuItem&) { ChangeMarkersInRange(e, true); });
  Add(m, "Change to &marker loop", emL, [](TEventEditForm& e, TMenuItem&) { ChangeMarkersInRange(e, false); });
}

// The order of the items matters: PrepareMarkerMenu hides everything from fMarkerLabel on when no
// marker is selected. An item meant for an empty place must therefore be added before that line.
// Items it looks up by name must keep their names.
void TEditorMenus::BuildMarkerMenu() {
  EEMarkerMenu = new TQuickPopupMenu(this);
  EEMarkerMenu->SetName("EEMarkerMenu");
  TMenuItem* root = EEMarkerMenu->Items();
  Add(root, "&Add marker...", emAll,
      [this](TEventEditForm& e, TMenuItem&) {
        // Tick and screen point were stored by PopupMarkerMenu, so the marker lands where the menu
        // was opened, and the name dialog is placed at that same point.
        const int32_t pos = MarkerMenuTick;
        std::string name;
        if (!EditTextAt(MarkerMenuPoint.X, MarkerMenuPoint.Y, "Marker name", name)) return;
        MakeCurrentEditor(&e);
        SaveUndo(e.UndoPrefix + "marker edit", e.MarkerUndoKind);
        e.AddTimeMarker(pos, name, 0);
      },
      0, 0)
      ->SetName("EEMarkerAddMenu");
  Add(root, "Place &loop", emL, [this](TEventEditForm& e, TMenuItem&) { PlaceLoop(e, MarkerMenuTick); })
      ->SetName("EEMarkerLoopMenu");
  fMarkerLabel = AddLine(root, "-");
  Add(root, "&Delete", emAll,
      [](TEventEditForm& e, TMenuItem&) {
        const int32_t m = e.Marks.Selected;
        if (m < 0 || m >= e.Marks.Count()) return;
        MakeCurrentEditor(&e);
        SaveUndo(e.UndoPrefix + "delete marker", e.MarkerUndoKind);
        e.DeleteMarker(m);
      })
      ->SetName("EEMarkerDeleteMenu");
  Add(root, "&Rename...", emAll,
      [](TEventEditForm& e, TMenuItem&) {
        const int32_t m = e.Marks.Selected;
        if (m < 0 || m >= e.Marks.Count()) return;
        std::string name = e.Marks.At(m).Name;
        if (!EditText("Marker name", name)) return;
        MakeCurrentEditor(&e);
        SaveUndo(e.UndoPrefix + "marker edit", e.MarkerUndoKind);
        {
          TMixerLockScope lock;
          (*e.Marks.List)[size_t(e.Marks.Selected)].Name = name;
        }
        MarkersChanged(e);
      },
      0, 1)
      ->SetName("EEMarkerRenameMenu");
  const auto move = [](TEventEditForm& e, TMenuItem& it) { MoveMarkerContent(e, it.Tag != 0); };
  Add(root, "Move content left", emAll, move, 0, 0)->SetName("EEMarkerLeftMenu");
  Add(root, "Move content right", emAll, move, 0, 1)->SetName("EEMarkerRightMenu");
  AddLine(root, "-Action");
  // Each tag is the marker kind itself. PrepareMarkerMenu uses it to choose which entries to show
  // and which to check, and the click handler writes it into the marker.
  for (const auto& [caption, kind] : {std::pair<const char*, int32_t>{"None", 0}, {"Start", 5}, {"Loop", 4},
                                      {"Visual length", 6}, {"Marker loop", 1}, {"Marker skip", 2}, {"Marker pause", 3}}) {
    TMenuItem* item =
        Add(root, caption, emAll, [](TEventEditForm& e, TMenuItem& it) { SetSelectedMarkerKind(e, int32_t(it.Tag)); }, 0, kind);
    item->SetRadioItem(true);
    fMarkerKindItems.push_back(item);
  }
}

// Marks.Selected is not set here: it must already name the marker under the pointer, or be out of
// range for an empty place. The point and tick are stored before the menu opens because its
// handlers read them later.
bool TEditorMenus::PopupMarkerMenu(TEventEditForm* e, TPoint screen) {
  if (!e || e->Kind < 0 || !e->TimePanel) return false;
  MakeCurrentEditor(e);
  MarkerMenuPoint = screen;
  const TPoint p = e->TimePanel->ScreenToClient(screen);
  // Clamped twice: a click left of the start counts as tick 0 before snapping, and the snapped
  // result may not fall below 0 either.
  MarkerMenuTick = std::max(e->View.SnapTick(std::max(0.0, e->View.TickAt(p.X)), false), 0);
  PrepareMarkerMenu(e);
  EEMarkerMenu->PopupAt(screen.X, screen.Y, nullptr, e);
  return true;
}

void TEditorMenus::PrepareMarkerMenu(TEventEditForm* e) {
  const int32_t m = e->Marks.Selected;
  const bool marker = m >= 0 && m < e->Marks.Count();
  const bool playlist = e->Kind == kPlaylistEditor;
  TMenuItem* root = EEMarkerMenu->Items();
  bool fromLabel = false;
  // Visibility is set anew for all items at each opening, so what the last opening hid comes back.
  // The flag turns on at the label itself, which is thus hidden along with the items after it. The
  // loop item ignores the flag and depends on the playlist alone.
  for (int32_t i = 0; i < root->Count(); ++i) {
    TMenuItem* item = root->Items(i);
    if (item == fMarkerLabel) fromLabel = true;
    bool shown = !fromLabel || marker;
    if (item->Name() == "EEMarkerLoopMenu") shown = playlist;
    item->SetVisible(shown);
    item->SetEnabled(shown);
  }
  // Beyond this point m is used as an index, which needs a selected marker.
  if (!marker) return;
  const TTimeMarker& mk = e->Marks.At(m);
  fMarkerLabel->SetCaption("-" + e->Marks.Text(m, false) + " at " +
                      FormatSongPosition(mk.Pos - e->View.SongStart, e->View.BarTicks, false));
  // The last marker has no segment after it to trade with, the same case in which
  // MoveMarkerContent returns. With three markers, indexes 0 and 1 can move right and 2 cannot.
  if (TMenuItem* right = Named("EEMarkerRightMenu")) right->SetEnabled(m < e->Marks.Count() - 1);
  for (TMenuItem* item : fMarkerKindItems) {
    const int32_t kind = int32_t(item->Tag);
    // Narrows what the loop above has shown: the playlist offers kinds 0 to 5, the other editors
    // only "None" and "Visual length".
    const bool shown = playlist ? kind <= 5 : (kind == 0 || kind == 6);
    item->SetVisible(shown);
    item->SetEnabled(shown);
    item->SetChecked(kind == mk.Kind);
  }
}

}  // namespace kw
