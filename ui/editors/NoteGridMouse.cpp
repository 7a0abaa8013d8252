/*
 * Turns presses, moves and releases on the note grid into gestures, and describes what lies under
 * the pointer while none runs. A press first snapshots the notes, the selection colour and the
 * undo position, then walks an ordered rule table; the first rule that matches may start a
 * gesture, which receives the moves, hold ticks and release that follow. Release finishes the
 * gesture and hands its result on, while an abort puts the snapshot back. Calls can nest, so an
 * ended gesture is parked and freed when the outermost call returns. The host class near the end
 * adapts the editor window to the interface the gestures work through, and the handlers after it
 * feed window and lane events in.
 */
#include "ui/editors/NoteGridMouse.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/AllTools.h"
#include "core/EngineLocks.h"
#include "core/QuickRegIniFile.h"
#include "gui/base/GenericAnimForm.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickControl.h"
#include "gui/base/QuickScroller.h"
#include "gui/base/TouchInput.h"
#include "midi/LiveNotes.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "song/PositionTexts.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "song/Undo.h"
#include "ui/browser/PickerForm.h"
#include "ui/editors/EditorSelectors.h"
#include "ui/editors/EditorTimeView.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/NoteGestures.h"
#include "ui/editors/NoteGrid.h"
#include "ui/editors/NotePropForm.h"

namespace kw {

// Tools without a case of their own get their number plus 8, so a tool numbered 10 would show
// cursor 18.
int32_t GridToolCursor(int32_t tool) {
  switch (tool) {
    case etSelect: return 5;
    case etZoom: return 6;
    case etSlice: return 16;
    case etPlayback: return 17;
    case etSlip: return 9;
    case etMute: return 23;
    case etPolyPaint: return 25;
    case etInterpolate: return 8;
    default: return tool + 8;
  }
}

// The unrounded tick under a client x: with 100 pixels scrolled, x 20 and half a tick per pixel it
// gives 60. The result is negative left of tick 0, which the press table tests for.
double GridTickAt(const TNoteGrid& g, int32_t x) { return (g.View.ScrollPixels + x) * g.View.TicksPerPixel; }

// Asks the settings on each call instead of keeping the answer, so a changed option counts from
// the next hold on.
bool HoldClickEnabled() { return ReadSettingBool("General\\MIDIForm", "HoldClickBox", true); }

// ---- the gesture base -------------------------------------------------------------------------

TNoteGesture::TNoteGesture(TNoteGridMouse& mouse, const TGridPress& press, int32_t mode)
    : Mode(mode), Press(press), Mouse(mouse), Host(mouse.Host()), G(*mouse.Host().Grid()) {}

// The answer tells Release whether to open the edit menu for a finger's selection; a gesture that
// doesn't override this asks for none.
bool TNoteGesture::Finish(TShiftState, int32_t, int32_t) { return false; }

// A gesture with no use for a held button ends the hold at the first tick that reaches it;
// otherwise the timer would go on ticking for nothing.
void TNoteGesture::Hold() { Mouse.StartHold(false); }

// The three parts are joined as they are, so the word has to bring its own trailing space: "add "
// gives "piano roll add note" with the default texts. The kw:: is needed because this method hides
// the free function of the same name.
void TNoteGesture::SaveUndo(const std::string& word) const {
  kw::SaveUndo(G.UndoPrefix + word + G.ItemWord, Host.UndoKind());
}

// Only a press that counts as the right button captures here. Release and Abort let the capture go
// whichever button it was, so a gesture needn't do so itself.
void TNoteGesture::CaptureRight() const {
  if (Press.Button == 1) Host.Capture(true);
}

// ---- the press table --------------------------------------------------------------------------

namespace {

// A press as the table's rows read it; the hit test runs when a row first asks what is under
// the pointer.
struct TPressCase {
  TNoteGridMouse& Mouse;
  TNoteGrid& G;
  // A reference, so a row may change the press before it starts a gesture from it, as the left
  // Shift row does with the button.
  TGridPress& P;
  int32_t Tool;
  // Says that the hit test has run, not that it found a note.
  bool Hit = false;
  // Runs the hit test at most once per press, however many rows ask. Rows read HotIndex, Hot and
  // Zone of the grid directly only after this has been called; before that they hold the result of
  // an earlier test.
  bool Hot() {
    if (!Hit) {
      G.HitTest(P.X, P.Y);
      Hit = true;
    }
    return G.HotIndex >= 0;
  }
  // Calls Hot for its side effect: the zone is valid only once the hit test has run.
  int32_t Zone() {
    Hot();
    return G.Zone;
  }
  bool Shift() const { return (P.Shift & ssShift) != 0; }
  bool Alt() const { return (P.Shift & ssAlt) != 0; }
  bool Double() const { return (P.Shift & ssDouble) != 0; }
  bool Pen() const { return (P.Shift & ssPen) != 0; }
  bool Right() const { return P.Button == 1; }
  bool TouchMonitor() const { return InputDeviceType == 2; }
  // The tools that draw with the left button (not right Alt, not the delete or mute tool).
  bool Drawing() const { return !P.RightAlt && Tool != etDelete && Tool != etMute && P.Button != 1; }
  // The delete tool, or the right button, without right Alt.
  bool Deleting() const { return (Tool == etDelete || P.Button == 1) && !P.RightAlt; }
  // The press's screen point, for the menus it opens.
  TPoint Screen() const { return Mouse.Host().ScreenPoint(P.X, P.Y); }
};

// Expects a row that has already found a hot note, since it passes HotIndex on unchecked. The
// window's point is 8 right of and 80 above the pointer: a press at 500, 400 gives 508, 320.
void OpenPropertiesOfHot(TPressCase& c) {
  const TPoint p = c.Screen();
  c.Mouse.Host().OpenNoteProperties(c.G.HotIndex, {p.X + 8, p.Y - 80});
}

// One row of the press table. The lambdas capture nothing, which is what lets them convert to
// plain function pointers, so all they know comes through the case. A test may run the hit test as
// a side effect. The text only describes the row; the walk doesn't read it.
struct TPressRule {
  const char* What;
  bool (*When)(TPressCase& c);
  void (*Start)(TPressCase& c);
};

// First row that applies wins.
const TPressRule kPressRules[] = {
    {"middle button: grab the view", [](TPressCase& c) { return c.P.Button == 2; },
     [](TPressCase& c) { StartPan(c.Mouse, c.P); }},
    {"context button: the channel of a note behind, else the target channel menu",
     [](TPressCase& c) { return c.P.Button == kButtonContext; },
     [](TPressCase& c) {
       // A hit outside the channel's 32 ids is a note of another channel, and the upper 16 bits of
       // its id are that channel's number: 0x30005 gives channel 3. A hit on the channel's own
       // note opens the menu, like a miss.
       if (c.Hot() && !IsBetween(c.G.Hot.Id(), c.G.IdLow, c.G.IdHigh)) c.Mouse.Host().SetChannel(c.G.Hot.Id() >> 16);
       else c.Mouse.Host().OpenEditorMenu(esTargetChannel, c.Screen());
     }},
    {"pick button on empty space: the pattern list",
     [](TPressCase& c) { return c.P.Button == kButtonPick && !c.Hot(); },
     [](TPressCase& c) { c.Mouse.Host().ShowPatternPicker(); }},
    // A held finger makes a right press: the painting tools keep it as one.
    {"long touch: the note's properties, else the editor's options",
     [](TPressCase& c) {
       // The touch flag counts from either source, the flags passed with the press or those the
       // host reads now.
       return c.Right() && ((c.P.Shift | c.Mouse.Host().DeviceShift()) & ssTouch) && c.Tool != etDraw &&
              c.Tool != etPaint && c.Tool != etPolyPaint;
     },
     [](TPressCase& c) {
       if (c.Hot()) OpenPropertiesOfHot(c);
       else c.Mouse.Host().OpenOptionsMenu();
     }},
    {"select or zoom tool, Ctrl, pick button on a note: a rectangle",
     [](TPressCase& c) {
       // Right Alt cancels Ctrl because on keyboard layouts with AltGr Windows reports that key as
       // Ctrl and Alt together. The pick button needs no hit test here: off a note an earlier row
       // has already taken it.
       return c.Tool == etSelect || c.Tool == etZoom || ((c.P.Shift & ssCtrl) && !c.P.RightAlt) ||
              c.P.Button == kButtonPick;
     },
     [](TPressCase& c) { StartRectangle(c.Mouse, c.P); }},
    {"slice tool, or Shift (not the left one) off a note: a slice cut",
     [](TPressCase& c) {
       // Asked before the return, not inside it, so the hit test has run even when the slice tool
       // alone decides the row.
       const bool hot = c.Hot();
       return c.Tool == etSlice || (c.Shift() && (!hot || c.P.RightAlt) && !c.P.LeftShift);
     },
     [](TPressCase& c) { StartSliceCut(c.Mouse, c.P, false); }},
    {"left Shift with the right button off a note: grab the view",
     [](TPressCase& c) { return c.Shift() && (!c.Hot() || c.P.RightAlt) && c.Right(); },
     [](TPressCase& c) {
       // The row above has taken the same case for a Shift that isn't the left one, so only left
       // Shift gets here. The button is rewritten first so that the pan starts from what looks
       // like a middle button press.
       c.P.Button = 2;
       StartPan(c.Mouse, c.P);
     }},
    {"playback tool, or Alt with the right button: scrub",
     [](TPressCase& c) { return c.Tool == etPlayback || (c.Right() && c.Alt() && !c.P.RightAlt); },
     [](TPressCase& c) { StartScrub(c.Mouse, c.P); }},
    {"left of the start: nothing", [](TPressCase& c) { return c.P.Tick < 0; }, [](TPressCase&) {}},
    {"right Alt with the right button: quick quantize", [](TPressCase& c) { return c.Right() && c.P.RightAlt; },
     [](TPressCase& c) {
       // Off a note nothing starts, yet the press is used up and doesn't reach the sweeping rows
       // below.
       if (c.Hot()) QuickQuantizeHot(c.Mouse, c.G.Zone);
     }},
    {"the selection's scale handle: scale", [](TPressCase& c) { return c.Zone() == hzScaleHandle; },
     [](TPressCase& c) { StartItemPress(c.Mouse, c.P); }},
    {"poly paint on a note: mute it (a finger deletes it)",
     [](TPressCase& c) { return c.Tool == etPolyPaint && c.P.Button == 0 && c.Hot(); },
     [](TPressCase& c) {
       // True is what c.Hot() would give, as the row's test has just found a note.
       if (c.P.Touch()) StartDeleteSweep(c.Mouse, c.P, true);
       else StartMuteSweep(c.Mouse, c.P);
     }},
    {"a double tap on a touch monitor: delete the note, or draw one",
     [](TPressCase& c) { return c.TouchMonitor() && c.P.Touch() && c.P.Button == 0 && c.Double(); },
     [](TPressCase& c) {
       // By touch the second tap decides: on a note it deletes, elsewhere it draws. This row has
       // to stand before the double click row, which would otherwise open the properties.
       if (c.Hot()) StartDeleteSweep(c.Mouse, c.P, true);
       else StartNewItem(c.Mouse, c.P, false);
     }},
    {"a pen's secondary press: a mute sweep (a delete sweep by touch)",
     [](TPressCase& c) { return c.Pen() && (c.P.Shift & ssSecondary); },
     [](TPressCase& c) {
       // The last argument tells the sweep whether the press itself landed on a note.
       if (c.P.Touch()) StartDeleteSweep(c.Mouse, c.P, c.Hot());
       else StartMuteSweep(c.Mouse, c.P);
     }},
    {"a double click: the note's properties", [](TPressCase& c) { return c.Drawing() && c.Double(); },
     [](TPressCase& c) {
       // The row also matches off a note and then does nothing, which keeps the second click of a
       // double click from falling through to the drawing row and adding another note.
       if (c.Hot()) OpenPropertiesOfHot(c);
     }},
    {"a note: move, resize, split, scale or clone it", [](TPressCase& c) { return c.Drawing() && c.Hot(); },
     [](TPressCase& c) { StartItemPress(c.Mouse, c.P); }},
    {"a finger on empty space on a touch monitor: a selection rectangle",
     [](TPressCase& c) {
       // The two paint tools are left out so that a finger still paints with them through the next
       // row.
       return c.Drawing() && c.TouchMonitor() && c.P.Touch() && c.P.Button == 0 && c.Tool != etPaint &&
              c.Tool != etPolyPaint;
     },
     [](TPressCase& c) { StartRectangle(c.Mouse, c.P); }},
    {"empty space: draw or paint a note", [](TPressCase& c) { return c.Drawing(); },
     [](TPressCase& c) { StartNewItem(c.Mouse, c.P, false); }},
    {"the right button on empty space with the paint tool: mute paint",
     [](TPressCase& c) { return c.Deleting() && c.Tool == etPaint && !c.Hot() && c.Right(); },
     [](TPressCase& c) { StartMonoMute(c.Mouse, c.P); }},
    {"poly paint by touch: a mute sweep", [](TPressCase& c) { return c.Deleting() && c.Tool == etPolyPaint && c.P.Touch(); },
     [](TPressCase& c) { StartMuteSweep(c.Mouse, c.P); }},
    {"the right button: a delete sweep (nothing for a pen off a note)",
     [](TPressCase& c) { return c.Deleting() && c.Right() && !c.Double(); },
     [](TPressCase& c) {
       // A pen off a note matches and starts nothing. A double click is left to the next row,
       // which turns it into a mute sweep.
       if (c.Hot() || !c.Pen()) StartDeleteSweep(c.Mouse, c.P, c.Hot());
     }},
    {"a right double click: a mute sweep", [](TPressCase& c) { return c.Deleting() && c.Right(); },
     [](TPressCase& c) { StartMuteSweep(c.Mouse, c.P); }},
    {"the delete tool: a delete sweep", [](TPressCase& c) { return c.Deleting(); },
     [](TPressCase& c) { StartDeleteSweep(c.Mouse, c.P, c.Hot()); }},
    {"right Alt or the mute tool: a mute sweep", [](TPressCase&) { return true; },
     [](TPressCase& c) { StartMuteSweep(c.Mouse, c.P); }},
};

// The cursor a hit zone shows: the sweeping tools keep theirs, the body and handle their own.
int32_t GridHitCursor(const TNoteGrid& g, int32_t tool) {
  // The tool is asked before the zone, so the delete and mute cursors stay the same over edges and
  // handle alike. Poly paint shows the mute cursor on a note's body because a press there mutes.
  // Other zones are returned as they are, so their values double as cursor numbers: the left edge,
  // 200, shows cursor 200.
  if (tool == etDelete) return 10;
  if (tool == etMute) return 23;
  if (g.Zone == hzScaleHandle) return 12;
  if (g.Zone == hzBody) return tool == etPolyPaint ? 23 : 7;
  return g.Zone;
}

}  // namespace

// ---- the mouse --------------------------------------------------------------------------------

TNoteGridMouse::TNoteGridMouse(std::unique_ptr<TNoteGestureHost> host) : fHost(std::move(host)) {}

TNoteGridMouse::~TNoteGridMouse() = default;

// Release and Abort retire the gesture before calling into it, so this already answers gmNone
// while the gesture finishes.
int32_t TNoteGridMouse::DragMode() const { return fGesture ? fGesture->Mode : gmNone; }

TNoteRecChannel* TNoteGridMouse::ScaleSource() const { return fGesture ? fGesture->ScaleSource() : nullptr; }

// Counts the calls into the mouse; the outermost one's return frees the retired gestures.
struct TNoteGridMouse::TEntry {
  TNoteGridMouse& M;
  explicit TEntry(TNoteGridMouse& m) : M(m) { ++M.fDepth; }
  ~TEntry() {
    // A gesture's method can lead to its own replacement, for instance when a hold replays the
    // press. Freeing it at once would destroy an object whose method is still on the stack, so it
    // waits until no call into the mouse is left.
    if (--M.fDepth == 0) M.fRetired.clear();
  }
  // A copy would lower the depth a second time without having raised it, and the retired gestures
  // would be freed too early.
  TEntry(const TEntry&) = delete;
  TEntry& operator=(const TEntry&) = delete;
};

// Moving the pointer leaves fGesture null but the object where it was, so a raw pointer taken
// beforehand stays good until the outermost entry ends. With no entry open, the gesture stays
// parked until the next one closes.
void TNoteGridMouse::Retire() {
  if (fGesture) fRetired.push_back(std::move(fGesture));
}

// Takes ownership and returns a borrowed pointer. A gesture still running is retired without
// Finish or Abort. The serial rises with each gesture begun, so two in a row can be told apart
// even when they share a mode.
TNoteGesture* TNoteGridMouse::Begin(std::unique_ptr<TNoteGesture> gesture) {
  Retire();
  fGesture = std::move(gesture);
  ++fSerial;
  return fGesture.get();
}

// Ends the gesture without finishing or undoing it: the notes stay as they are and neither Finish
// nor Abort is called.
void TNoteGridMouse::Drop() { Retire(); }

void TNoteGridMouse::Press(int32_t button, TShiftState shift, int32_t x, int32_t y, bool keysOnly) {
  const TEntry entry(*this);
  TNoteGrid* g = fHost->Grid();
  if (!g || !g->Notes) return;
  // A press during a gesture is ignored, except that one ends a pan and opens the options.
  if (fGesture) {
    if (fGesture->Mode == gmPan) {
      // The pan is fully released before the menu opens, so the menu doesn't come up with a
      // gesture or a capture still active.
      Release(shift, x, y);
      fHost->OpenOptionsMenu();
    }
    return;
  }
  // What an abort returns to: the notes, the selection colour and the undo history as now.
  fPressNotes = g->Notes->NewOfSameClass();
  fPressNotes->Assign(g->Notes);
  fPressSelectionColour = g->SelectionColour;
  // Taken before the rules run, so an undo step saved while a gesture starts already counts as
  // newer and goes with an abort.
  fPressUndo = UndoSaveSerial();
  PressAt(button, shift, x, y, keysOnly);
  // Rows that only open a menu or do nothing leave no gesture, so there is nothing to abort and
  // the copy isn't kept.
  if (!fGesture) fPressNotes.reset();
}

// Runs the press table again at the place of the original press, with another button or other
// flags. The snapshot isn't retaken, so an abort still returns to the state before the first
// press.
void TNoteGridMouse::Replay(int32_t button, TShiftState shift) {
  const TEntry entry(*this);
  if (!fGesture) return;
  // Copied before Retire, which empties fGesture.
  const TGridPress p = fGesture->Press;
  Retire();
  PressAt(button, shift, p.X, p.Y, false);
}

void TNoteGridMouse::PressAt(int32_t button, TShiftState shift, int32_t x, int32_t y, bool keysOnly) {
  TNoteGrid& g = *fHost->Grid();
  // The left Shift key as it is at the press decides the press's edge zones (a hold keeps them).
  g.GroupAware = !fHost->KeyDown(VK_LSHIFT);
  if (!fTemplateSet) {
    // Until a note is taken as the template, drawn notes are one step long.
    fTemplateSet = true;
    // A template that already has a length keeps it, and a step shorter than the minimum gives the
    // minimum length.
    if (g.Template.Length == 0) g.Template.Length = std::max(TicksPerStep, MinNoteLength);
  }
  // A full build, not a refresh: the refresh trusts the container's stamp and would miss edits
  // made without it. It has to come before the rules, whose hit test reads this list.
  g.BuildVisibleNotes();
  // Ends a hold left from before, such as the one whose tick is replaying this press, and sets the
  // tick count back to 0.
  StartHold(false);
  TGridPress p;
  p.Button = button;
  p.Shift = shift;
  p.X = x;
  p.Y = y;
  p.Row = g.YToRow(y);
  p.Tick = GridTickAt(g, x);
  p.RightShift = fHost->KeyDown(VK_RSHIFT);
  // The shift flags don't tell the two keys apart, so left means Shift without the right key down.
  // With both held the press counts as right Shift.
  p.LeftShift = (shift & ssShift) && !p.RightShift;
  p.RightAlt = (shift & ssAlt) && fHost->KeyDown(VK_RMENU);
  p.KeysOnly = keysOnly;
  // Set before the rules run, because a gesture may start its hold while it is being created.
  fHoldInterval = (shift & ssTouch) ? kTouchHoldInterval : kHoldInterval;
  // A pen's secondary press acts as the right button.
  if (button != 2 && (shift & ssPen) && (shift & ssSecondary)) p.Button = 1;
  TPressCase c{*this, g, p, fHost->Tool()};
  // The last row accepts anything, so one row runs for each press. Later rows lean on earlier
  // ones: the drawing row tests only Drawing() because presses on a note have been taken above it.
  // Moving a row can therefore change what the rows below it receive.
  for (const TPressRule& rule : kPressRules)
    if (rule.When(c)) {
      rule.Start(c);
      return;
    }
}

void TNoteGridMouse::Motion(TShiftState shift, int32_t x, int32_t y, bool first) {
  const TEntry entry(*this);
  TNoteGrid* g = fHost->Grid();
  if (!g || !g->Notes) return;
  // Read again on each move, so the shared edges of grouped notes change as soon as the key goes
  // down or up and the pointer moves.
  g->GroupAware = !fHost->KeyDown(VK_LSHIFT);
  // Any move past the threshold ends a hold.
  if (fHoldRunning && fGesture) HoldMoved(shift, x, y);
  // The gesture gets the move even if it was too small to end the hold.
  if (fGesture) fGesture->Motion(shift, x, y, first);
  else Hover(*g, x, y);
}

void TNoteGridMouse::Hover(TNoteGrid& g, int32_t x, int32_t y) {
  // The row's name, or the note's place and length, over the list the paint or the last hover
  // built while nothing it comes from changed.
  g.RefreshVisibleNotes();
  // The cursor and the readout below both use the zone and the hot note this sets.
  g.HitTest(x, y);
  const int32_t tool = fHost->Tool();
  fHost->SetCursor(GridHitCursor(g, tool));
  std::string readout = "^^" + LiveNoteName(g.YToRow(y)) + "^";
  // With these three tools the readout stays at the row's name even over a note.
  if (g.HotIndex >= 0 && tool != etSelect && tool != etZoom && tool != etSlice) {
    const TNoteEvent& n = g.Hot;
    std::string name = LiveNoteName(n.Key);
    if (IsSlideNote(&n)) name = "Slide to " + name;
    // The place is counted from the view's song start, while the length is formatted as a plain
    // span.
    readout = "^^" + std::string(n.Group ? "^k " : "") + name + "^" +
              FormatSongPosition(n.Pos - fHost->View().SongStart, TicksPerBar, false) + " for " +
              FormatSongPosition(n.Length, TicksPerBar, true);
  }
  // Rounded to the nearest tick, not cut off: 59.6 gives 60.
  if (PlayFlag == -1) fHost->SetScrubMarker(int32_t(std::lround(GridTickAt(g, x))));
  fHost->ShowHint(readout);
}

void TNoteGridMouse::Release(TShiftState shift, int32_t x, int32_t y) {
  const TEntry entry(*this);
  TNoteGrid* g = fHost->Grid();
  // A release that arrives while another is being handled is ignored, so the gesture finishes only
  // once.
  if (!g || !g->Notes || fInRelease) return;
  fInRelease = true;
  // The raw pointer outlives Retire because this call's entry keeps the retired gesture alive
  // until the function returns.
  TNoteGesture* gesture = fGesture.get();
  Retire();
  if (gesture && gesture->MarksModified()) fHost->ProjectModified();
  StartHold(false);
  fHost->StopAutoScroll();
  // A finger's selection rectangle that took two notes or more asks for the edit menu.
  const bool touchMenu = gesture && gesture->Finish(shift, x, y);
  // Finish may have removed notes, leaving the index past the end: 7 with 5 notes left becomes 4.
  // With none left it becomes -1, so the note is never read from an empty container below.
  if (g->HotIndex >= g->Notes->Count) g->HotIndex = g->Notes->Count - 1;
  if (g->HotIndex >= 0) {
    fHost->StopNotePreview();
    // A clicked, cloned or resized note hands its glide and colour to the draw buttons, so the
    // next drawn note is like it. A note just drawn (moved or held still) leaves them alone: the
    // hold's glide cycle changes that note only.
    const int32_t tool = fHost->Tool();
    if ((tool == etDraw || tool == etPaint || tool == etPolyPaint) && gesture && gesture->HandsTemplate()) {
      const TNoteEvent* n = g->Notes->Note(g->HotIndex);
      g->SlideDown = IsSlideNote(n);
      // The flags byte holds the porta bit above a four-bit colour: 0x13 means porta on and colour
      // 3.
      g->PortaDown = (n->FlagsByte & 0x10) != 0;
      fHost->TakeGlide(g->SlideDown, g->PortaDown, n->FlagsByte & 15);
      // Done after the glide states are set and while HotIndex still names the note; it is reset
      // further down.
      g->TakeTemplate();
    }
  } else if (g->SelectionColour != kNormalSelectionColour) {
    // A split move's or a picked group's selection was the gesture's own.
    g->SelectionColour = kNormalSelectionColour;
    g->Notes->DeselectAll();
  }
  // The steps from here also run for a button that started no gesture; only the length update is
  // skipped for it.
  if (gesture) fHost->LengthChanged();
  fHost->SetMarkedKeys(-1, -1);
  ShowGuides(kNoGuide, kNoGuide);
  g->HotIndex = -3;
  // Built after the selection and the hot index have settled, so the repaint shows the final
  // state.
  g->BuildVisibleNotes();
  fHost->Repaint(true);
  fHost->Capture(false);
  fPressNotes.reset();
  // Cleared before the menu opens, so a release that comes in while the menu is up isn't ignored.
  fInRelease = false;
  if (touchMenu) {
    // The edit commands for what the finger selected, beside the grid on the side away from
    // the finger: left of it for a release in the right half, else right of it.
    const int32_t width = fHost->GridWidth();
    // In a grid 800 wide, a release at 600 puts the right-aligned menu at x 0, and one at 100 puts
    // it at x 800. The height stays that of the finger.
    const bool rightHalf = x >= width / 2;
    fHost->OpenEditorMenu(rightHalf ? esEdit | esAlignRight : esEdit, fHost->ScreenPoint(rightHalf ? 0 : width, y));
  }
}

// Returns to the state at the press. The order matters: the gesture cleans up after itself first,
// then the copy overwrites whatever it left in the notes, and the visible list is rebuilt from the
// result.
void TNoteGridMouse::Abort() {
  const TEntry entry(*this);
  TNoteGrid* g = fHost->Grid();
  if (!fGesture || !g || !g->Notes) return;
  TNoteGesture* gesture = fGesture.get();
  Retire();
  StartHold(false);
  fHost->StopAutoScroll();
  gesture->Abort();
  fHost->StopNotePreview();
  if (fPressNotes) {
    // Held only for the copy, so code taking the same lock doesn't meet a half-restored container.
    TSongLockScope lock;
    g->Notes->Assign(fPressNotes.get());
  }
  fPressNotes.reset();
  // Steps saved since the press describe edits that have just been taken back, so keeping them
  // would leave undo entries that no longer fit the notes.
  DropUndoStepsSince(fPressUndo);
  g->SelectionColour = fPressSelectionColour;
  fHost->SetMarkedKeys(-1, -1);
  ShowGuides(kNoGuide, kNoGuide);
  g->HotIndex = -3;
  // The list holds pointers to notes, which the restore may have left stale, so it is rebuilt
  // before the repaint.
  g->BuildVisibleNotes();
  fHost->Repaint(true);
  fHost->LengthChanged();
  fHost->Capture(false);
}

// ---- the hold timer ---------------------------------------------------------------------------

void TNoteGridMouse::StartHold(bool enable) {
  // Starts or stops the hold, and either way the next tick counts as the first. A hold runs only
  // with a gesture active, the option on and a timer the host could set; otherwise this acts as a
  // stop.
  fHoldTicks = 0;
  bool run = enable && fGesture && fHost->HoldClick();
  if (run) run = fHost->SetHoldTimer(fHoldInterval);
  else if (fHoldRunning) fHost->SetHoldTimer(0);
  if (!run) {
    // A hold that ends takes its ring away with it, and shows the cursor the glide cycle hid:
    // the body's, as the pointer still stands on the drawn note.
    fHost->CloseHoldRing();
    // The flag is cleared first, so the cursor is brought back once per hiding and later stops
    // leave it alone.
    if (fGlideHidCursor) {
      fGlideHidCursor = false;
      fHost->SetCursor(hzBody);
    }
  }
  fHoldRunning = run;
}

// Changes the pace of a running hold without resetting its tick count, so the next tick goes
// straight to the gesture and shows no new ring. With no hold running, the interval is just kept
// for the next one.
void TNoteGridMouse::RestartHold(int32_t ms) {
  fHoldInterval = ms;
  if (fHoldRunning) fHost->SetHoldTimer(ms);
}

// Pairs with StartHold: the flag makes the end of the hold bring the cursor back, so the caller
// needn't.
void TNoteGridMouse::HideCursorForHold() {
  fHost->SetCursor(-1);  // crNone
  fGlideHidCursor = true;
}

// Measures from the press point, not from the last move, so slow drifting adds up. Reaching the
// threshold on either axis is enough: at scale 1.5 that is 3 pixels for a mouse and 6 for a finger
// or pen. True means the pointer has left the spot, whether or not a hold was running.
bool TNoteGridMouse::HoldMoved(TShiftState shift, int32_t x, int32_t y) {
  TNoteGrid* g = fHost->Grid();
  if (!fGesture || !g) return false;
  const int32_t base = (shift & (ssTouch | ssPen)) ? 4 : 2;
  const int32_t threshold = int32_t(std::floor(base * g->View.Scale));
  const TGridPress& p = fGesture->Press;
  if (std::abs(x - p.X) < threshold && std::abs(y - p.Y) < threshold) return false;
  StartHold(false);
  return true;
}

void TNoteGridMouse::HoldTick() {
  const TEntry entry(*this);
  if (!fGesture || !fHoldRunning) return;
  // The first tick only shows that a hold is counting: a ring at the pointer filling for one
  // interval.
  if (fHoldTicks++ == 0) {
    fHost->ShowHoldRing(fHoldInterval);
    return;
  }
  TNoteGrid* g = fHost->Grid();
  if (!g || !g->Notes) return;
  // Reached from the second tick on: with a 300 ms interval the gesture first hears of the hold
  // after 600 ms. It is called again on each later tick until something stops the hold.
  fGesture->Hold();
}

// Moves call this often, so the grid is repainted only when a guide really changes. Passing
// kNoGuide twice takes both away.
void TNoteGridMouse::ShowGuides(int32_t start, int32_t end) {
  if (start != GuideStart || end != GuideEnd) fHost->InvalidateGrid();
  GuideStart = start;
  GuideEnd = end;
}

// ---- the editor window as the gestures' host ------------------------------------------------------

class TEditorGestureHost final : public TNoteGestureHost {
 public:
  // Keeps a reference to the window, so the host must not outlive it. The window owns the mouse,
  // which owns the host, and FreeGesture ends both.
  explicit TEditorGestureHost(TEventEditForm& e) : E(e) {}

  TNoteGrid* Grid() override { return E.SyncNoteGrid(); }
  const TEditorTimeView& View() const override { return E.View; }
  int32_t Tool() const override { return E.Tool; }
  int32_t UndoKind() const override { return E.NoteUndoKind; }
  // GetKeyState returns a negative value while the key is down. It reports the keyboard as of the
  // message being handled, so it fits the mouse event it is asked for.
  bool KeyDown(uint32_t vk) const override { return GetKeyState(vk) < 0; }
  TShiftState DeviceShift() const override { return MouseMessageShift(0); }
  bool HoldClick() const override { return HoldClickEnabled(); }

  bool DeselectAll(bool withUndo) override { return E.DeselectAll(withUndo); }
  bool GlueNeighbour(int32_t edge) override { return E.GlueNeighbour(edge); }
  void ContentChanged() override { E.ContentChanged(); }
  void LengthChanged() override { E.UpdateLength(1); }
  void ProjectModified() override { SetProjectModified(true); }
  void SetChannel(int32_t channel) override { E.SetChannel(channel, false); }
  bool SlideDown() const override { return E.SlideBtn && E.SlideBtn->Down(); }
  bool PortaDown() const override { return E.PortaBtn && E.PortaBtn->Down(); }
  // The buttons may be absent, but the colour group is set in either case.
  void TakeGlide(bool slide, bool porta, int32_t colour) override {
    if (E.SlideBtn) E.SlideBtn->SetDown(slide);
    if (E.PortaBtn) E.PortaBtn->SetDown(porta);
    SetColorGroup(E, colour);
  }
  const TNoteRecChannel* Stamp() override { return CurrentStamp(); }
  // The stamp stays for further presses unless it is meant for one use only; then it is freed and
  // its button comes up with it.
  void StampPlaced() override {
    if (!StampOnlyOne) return;
    FreeStamp();
    if (E.StampBtn) E.StampBtn->SetDown(false);
  }

  double TimeScroll() const override { return E.TimeScroller ? E.TimeScroller->Position() : 0; }
  // Setting the scroller's position is followed by an explicit update, so the view moves with it.
  // Without a scroller the call does nothing, and TimeScroll answers 0.
  void ScrollTimeTo(double position) override {
    if (!E.TimeScroller) return;
    E.TimeScroller->SetPosition(position);
    E.ScrollUpdate(true, false);
  }
  void ScrollRowsTo(int32_t scroll) override { E.SetGridScroll(scroll); }
  void ZoomToFit(double tick) override { E.ZoomToFit(tick); }
  void ZoomToKeys() override { E.ZoomToRect(TEventEditForm::kNoTime, TEventEditForm::kNoTime, false); }
  void ZoomToDragRect(int32_t a, int32_t b, bool keysOnly) override { E.ZoomToDragRect(a, b, keysOnly); }
  void AutoScroll(int32_t x, int32_t y, std::function<void()> follow) override {
    E.AutoScrollAtEdge(x, y, std::move(follow));
  }
  void StopAutoScroll() override { E.StopAutoScroll(); }
  void SetScrubMarker(int32_t tick) override { E.SetScrubMarker(tick); }
  void SetMarkedKeys(int32_t low, int32_t high) override {
    if (E.Kind != kPianoRoll || !E.PianoPanel) return;
    // Each release clears the marked keys, so a clear is passed on only if something is marked.
    if (low >= 0 || E.PianoPanel->Look.MarkedLow >= 0) E.SetMarkedKeyRange(low, high);
  }
  void SetHoverGroup(int32_t group) override {
    if (E.PianoPanel) E.SetHoverGroup(*E.PianoPanel, group);
  }

  void Repaint(bool refreshNotes) override { E.RepaintPanels(refreshNotes); }
  void BeginDamage() override {
    if (E.PianoPanel) E.PianoPanel->BeginDamage();
  }
  void FlushDamage() override {
    if (E.PianoPanel) E.PianoPanel->FlushDamage();
  }
  void InvalidateGrid() override {
    if (E.PianoPanel) E.PianoPanel->Invalidate();
  }
  void ShowOverlay(int32_t mode, bool cutRight) override {
    TEventPanel_PR* lane = E.PianoPanel;
    if (!lane) return;
    TGridLook& look = lane->Look;
    // The old areas are invalidated while the flags still say what was shown. After the
    // assignments below nothing would tell which area to repaint.
    if (mode == gmNone) {
      if (look.MarqueeShown) lane->InvalidateMarquee();
      if (look.CutLineShown) lane->InvalidateCutLine();
    }
    // The lane paints a rectangle or a cut line only while the gesture of that drag mode runs.
    look.MarqueeShown = mode == gmSelectRect || mode == gmZoomRect;
    if (look.MarqueeShown) look.MarqueeColour = mode == gmZoomRect ? kZoomRectColour : kSelectRectColour;
    look.CutLineShown = mode == gmSliceCut || mode == gmHeldSliceCut;
    // Tied to the cut line, so the side can't linger from an earlier cut once another overlay is
    // shown.
    look.CutLineRight = look.CutLineShown && cutRight;
  }
  void FlashNote(int32_t index) override {
    if (E.PianoPanel) E.PianoPanel->FlashNote(index, 0, true);
  }
  void FlashSelection() override {
    if (E.PianoPanel) E.PianoPanel->FlashRange(0);
  }
  void SetCursor(int32_t cursor) override {
    if (E.PianoPanel) E.PianoPanel->SetCursor(TCursor(cursor));
  }
  void ShowHint(const std::string& text) override { E.ShowHint(text); }
  void ShowRectangleHint(const std::string& top, const std::string& bottom, int32_t a, int32_t b) override {
    E.ShowRectangleHint(top, bottom, a, b);
  }
  void ShowHoldRing(int32_t ms) override { ShowHoldIndicator(ms); }
  void CloseHoldRing() override { CloseHoldIndicators(); }
  void PreviewNote(const TNoteEvent& note) override { PreviewEditorNote(note, -1); }
  void StopNotePreview() override { StopEditorNotePreview(); }

  void Capture(bool on) override {
    if (E.PianoPanel) E.PianoPanel->SetMouseCapture(on);
  }
  // Without a panel the point comes back unconverted, so callers always get a usable value.
  TPoint ScreenPoint(int32_t x, int32_t y) override {
    return E.PianoPanel ? E.PianoPanel->ClientToScreen({x, y}) : TPoint{x, y};
  }
  int32_t GridWidth() const override { return E.PianoPanel ? E.PianoPanel->Width() : 0; }
  // SetTimer with the same window and id replaces the timer already running, so a second call
  // restarts the interval; 0 removes it. False, given when the window has no handle yet, makes
  // StartHold treat the hold as not started.
  bool SetHoldTimer(int32_t ms) override {
    if (!E.HandleAllocated()) return false;
    if (ms > 0) SetTimer(E.Handle(), kHoldTimerId, uint32_t(ms), nullptr);
    else KillTimer(E.Handle(), kHoldTimerId);
    return true;
  }

  // The menu hooks are optional, and an unset one makes the call do nothing.
  void OpenOptionsMenu() override {
    if (EditorSeams.OpenOptionsMenu) EditorSeams.OpenOptionsMenu(&E);
  }
  void OpenEditorMenu(int32_t part, TPoint screen) override {
    if (EditorSeams.PopupSubmenu) EditorSeams.PopupSubmenu(&E, part, screen);
  }
  void ShowPatternPicker() override { ShowPickerList(1, -1, -10); }
  void OpenNoteProperties(int32_t index, TPoint screen) override { RunNoteProperties(&E, index, screen.X, screen.Y); }

 private:
  TEventEditForm& E;
};

// ---- the window's handlers ----------------------------------------------------------------------

TNoteGridMouse& TEventEditForm::GridMouse() {
  // Made on first use, so the handlers that test Gesture have nothing to do until a press or move
  // has needed it.
  if (!Gesture) Gesture = new TNoteGridMouse(std::make_unique<TEditorGestureHost>(*this));
  return *Gesture;
}

void TEventEditForm::FreeGesture() {
  if (!Gesture) return;
  // Auto-scroll and the timer are stopped before the delete, since both can call back into the
  // mouse.
  StopAutoScroll();
  if (HandleAllocated()) KillTimer(Handle(), kHoldTimerId);
  delete Gesture;
  // Nulled so the handlers below skip it and GridMouse can make a new one.
  Gesture = nullptr;
}

void TEventEditForm::PianoPanelMouseDown(TObject*, TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  PianoPanelPress(int32_t(button), shift, x, y);
}

void TEventEditForm::PianoPanelPress(int32_t button, TShiftState shift, int32_t x, int32_t y, bool keysOnly) {
  if (Kind == kPianoRoll) GridMouse().Press(button, shift, x, y, keysOnly);
}

void TEventEditForm::PianoPanelMouseMove(TObject*, TShiftState shift, int32_t x, int32_t y) {
  if (Kind == kPianoRoll) GridMouse().Motion(shift, x, y);
}

void TEventEditForm::PianoPanelMouseUp(TObject*, TMouseButton, TShiftState shift, int32_t x, int32_t y) {
  // Only an existing mouse gets the release; with none there is no gesture to end, so none is made
  // for it.
  if (Gesture) Gesture->Release(shift, x, y);
}

void TEventEditForm::MouseBtnTimerTimer() {
  if (Gesture) Gesture->HoldTick();
}

void TEventEditForm::StartHoldTimer(bool enable, TObject*) {
  if (Gesture) Gesture->StartHold(enable);
}

bool TEventEditForm::HoldMoved(TShiftState shift, int32_t x, int32_t y) {
  return Gesture && Gesture->HoldMoved(shift, x, y);
}

// ---- the lane's mouse ---------------------------------------------------------------------------

// The mouse input the system made from a finger or a pen carries its flags into the gestures.
void TEventPanel_PR::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TEventPanel::MouseDown(button, shift, x, y);
  // Only the device bits are merged in, so the buttons and modifier keys stay as they were passed.
  // The base class has already been given the unmerged flags.
  shift |= MouseMessageShift(0) & kDeviceShift;
  if (Window && !Window->Detached()) Window->PianoPanelMouseDown(this, button, shift, x, y);
}

void TEventPanel_PR::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  TEventPanel::MouseMove(shift, x, y);
  shift |= MouseMessageShift(0) & kDeviceShift;
  // A lane whose window is gone or detached keeps its base behaviour but sends nothing to the
  // gestures.
  if (Window && !Window->Detached()) Window->PianoPanelMouseMove(this, shift, x, y);
}

void TEventPanel_PR::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TEventPanel::MouseUp(button, shift, x, y);
  // The device flags are needed at the release too, because the gesture's Finish receives them.
  shift |= MouseMessageShift(0) & kDeviceShift;
  if (Window && !Window->Detached()) Window->PianoPanelMouseUp(this, button, shift, x, y);
}

}  // namespace kw
