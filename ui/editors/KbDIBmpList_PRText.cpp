/*
 * Paints the piano roll's key strip, keeps it level with the note grid and handles the mouse on
 * the strip and on the header left of the event lane. SyncKeyboardStrip takes row height and
 * scroll from the grid and passes them to SetGeometry and the strip's scroll offset; KeyAtPos and
 * DrawKeyboard work from that geometry, with colours and names from the grid panel's Look. A press
 * on the strip may play a note, flip mutes, or be handed on to the grid or a zoom wheel.
 */
#include "ui/editors/KbDIBmpList_PRText.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/ColorTools.h"
#include "engine/ChanList.h"
#include "engine/PublicChannel.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickFont.h"
#include "gui/controls/QuickMIDIKb.h"
#include "midi/LiveNotes.h"
#include "song/NoteRecChannel.h"
#include "song/SongClock.h"
#include "core/AllTools.h"
#include "core/EngineLocks.h"
#include "platform/WinInput.h"
#include "song/Undo.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/NoteGrid.h"
#include "ui/editors/NoteGridMouse.h"
#include "ui/editors/EditorSelectors.h"
#include "ui/browser/PickerForm.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/controls/QuickSplitter.h"
#include "gui/controls/WAVWheel.h"
#include "gui/base/QuickControl.h"
#include "gui/vcl/Messages.h"

namespace kw {

namespace {

// A press on one control handed to another as a left-button drag: the second takes the mouse
// and sees the press at the same screen point. (A wheel's own middle press would reset it.)
void HandPressTo(TControl* from, TControl* to, int32_t x, int32_t y, TShiftState shift) {
  const TPoint p = to->ScreenToClient(from->ClientToScreen({x, y}));
  // The message always says left button, whichever one was pressed. Only Ctrl and Shift can travel
  // in its key bits; Alt has none there.
  uintptr_t keys = MK_LBUTTON;
  if (shift & ssCtrl) keys |= MK_CONTROL;
  if (shift & ssShift) keys |= MK_SHIFT;
  // The capture comes before the press, so the moves and the release that follow reach the target
  // even outside its bounds.
  SetMouseCaptureControl(to);
  to->Perform(WM_LBUTTONDOWN, keys, PointToLParam(p.X, p.Y));
}

constexpr uint32_t kStripBorder = 0xFF1D262B;
// A black key covers this share of the strip's width, in per mille.
constexpr int32_t kBlackKeyShare = 620;

bool StripKeyIsBlack(int32_t key) {
  // Key 61 leaves 1 and is black, key 64 leaves 4 and is white. A negative key leaves a remainder
  // that matches nothing and counts as white.
  const int32_t k = key % 12;
  return k == 1 || k == 3 || k == 6 || k == 8 || k == 10;
}

// One font is shared by all strips and set up again only when the height changes. The reference is
// for use at once: a call with another height changes the same font.
TQuickFont& StripFont(int32_t height) {
  static TQuickFont font;
  static int32_t made = 0;
  if (made != height) {
    made = height;
    font.SetName("P_Small");
    font.SetHeight(float(height));
  }
  return font;
}

}  // namespace

TKbDIBmpList_PRText::TKbDIBmpList_PRText(TEventEditForm* owner) : TKbDIBmpList(TBare{}), Owner(owner) {
  Orientation = TTrackBarOrientation::trVertical;
}

void TKbDIBmpList_PRText::SetGeometry(int32_t rowHeight, int32_t width) {
  rowHeight = std::max(rowHeight, 1);
  width = std::max(width, 1);
  // With the geometry unchanged the key sizes still hold, so they are not worked out again.
  if (rowHeight == RowHeight && width == StripWidth) return;
  RowHeight = rowHeight;
  StripWidth = width;
  // Every key one row: the keys meet the grid's rows whatever the row height.
  DefaultWidth = width;
  // An octave is twelve rows: row height 20 makes 240.
  DefaultHeight = 12 * rowHeight;
  SetEqualKeys(rowHeight);
}

// Here y counts from key 0's bottom and is negative going up: with row height 20, y = -1 to -20 is
// key 0 and -21 is key 1. Zero or more lies below the keys and gives -1. The velocity runs from 0
// at the left edge to 128 at the right: x = 26 of width 53 gives 26 * 128 / 52 = 64.
int TKbDIBmpList_PRText::KeyAtPos(int x, int y, int& velocity) const {
  velocity = StripWidth > 1 ? std::clamp(x, 0, StripWidth - 1) * 128 / (StripWidth - 1) : 0;
  if (y >= 0 || RowHeight <= 0) return -1;
  return (-y - 1) / RowHeight;
}

void TKbDIBmpList_PRText::DrawKeyboard(TDIB& paint, int offset, int gutter, const std::vector<uint32_t>& heldKeys) {
  TEventPanel_PR* grid = Owner ? Owner->PianoPanel : nullptr;
  if (!grid || RowHeight <= 0) return;
  const TGridLook& look = grid->Look;
  const TRect clip = paint.GetClipRect();
  const double scale = Owner->Metrics().Scale;
  const int32_t border = std::max(1, int32_t(std::floor(scale)));
  const int32_t right = StripWidth - border;
  paint.FillRect({right, clip.Top, StripWidth, clip.Bottom}, kStripBorder, 256);
  // A key shows as held when either source says so: the list passed in, whose entries carry the
  // key in their low 16 bits, or the Look's table, which may be shorter than the key range.
  auto held = [&](int32_t key) {
    for (uint32_t e : heldKeys)
      if (int32_t(e & 0xFFFFu) == key) return true;
    return size_t(key) < look.HeldKeys.size() && look.HeldKeys[size_t(key)] != 0;
  };
  // The visible keys from the bottom and the top of the strip.
  int32_t v = 0;
  // Taking off the offset turns a paint y into KeyAtPos's y. With offset 400, row height 20 and a
  // clip from 0 to 200, the bottom gives key 10 and the top key 19. The -1 from below key 0
  // becomes 0.
  const int32_t low = std::max(0, KeyAtPos(0, clip.Bottom - 1 - offset, v));
  const int32_t high = std::min(grid->HighRow, std::max(low, KeyAtPos(0, clip.Top - offset, v)));
  const bool named = look.HasKeyNames;
  const bool plain = look.PlainKeyboard;
  // The text grows with the row up to 15 at scale 1: a row of 12 gives 12 / 3 + 7 = 11, while a
  // row of 30 would give 17 and is held at 15.
  const int32_t fontHeight =
      std::clamp(std::min(int32_t(std::lround(15 * scale)), std::max(9, int32_t(std::lround(RowHeight / 3.0 + 7)))),
                 1, 1000);
  const int32_t edge = std::max(1, int32_t(std::floor(scale)));
  // First pass: every row as a key (black rows take their white neighbours' colour under the
  // black key drawn next), with its name when the row is tall enough.
  for (int32_t key = low; key <= high; ++key) {
    TRect r;
    GetKeyRect(key, offset, gutter, r);
    r.Right = right;
    if (r.Bottom <= clip.Top || r.Top >= clip.Bottom) continue;
    const bool h = held(key);
    const bool black = !plain && StripKeyIsBlack(key);
    const bool hasName = size_t(key) < look.KeyNames.size() && !look.KeyNames[size_t(key)].empty();
    uint32_t fill, text;
    if (named) {
      // The first index is 0 for a key with a name and 1 for one without, the second is 1 while
      // the key is held.
      fill = look.Keys.NamedFill[hasName ? 0 : 1][h ? 1 : 0];
      text = look.Keys.NamedText[hasName ? 0 : 1][h ? 1 : 0];
    } else {
      // The row of black key 61 takes the colour of key 62, remainder 2, and never the held one:
      // the black key drawn over it shows that.
      const int32_t k = black ? (key + 1) % 12 : key % 12;
      fill = look.Keys.Fill[k][black ? 0 : h ? 1 : 0];
      text = look.Keys.Text[k][h ? 1 : 0];
    }
    // Taller rows are painted a little lighter: nothing below 22 pixels, 2 at 30, and at most 4
    // from 46 on.
    const int32_t lift = std::min(std::max((RowHeight - 14) / 8, 0), 4);
    paint.FillRect(r, ColorAdd(fill, lift) | 0xFF000000u, 256);
    paint.FillRect({r.Left, r.Top, r.Left + edge, r.Bottom}, ColorAdd(fill, named ? 11 : 8) | 0xFF000000u, 256);
    // The line between two white keys.
    if (!black && (named || key % 12 == 0 || key % 12 == 5))
      paint.FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom}, ColorAdd(fill, -60) | 0xFF000000u, 256);
    // Black rows get no label because the second pass paints over the place where it would start.
    // Rows of 9 pixels or less are too low for text.
    if (black || RowHeight <= 9) continue;
    const std::string label = hasName ? look.KeyNames[size_t(key)] : TCustomKbDIBmpList::KeyLabel(key);
    TRect t{r.Left + edge + 2, r.Top, r.Right - 2, r.Bottom};
    paint.DrawText(StripFont(fontHeight), label, t, QF_NO_PREFIX | QF_VALIGN_CENTER, text | 0xFF000000u, 256);
  }
  // A plain keyboard treats all rows alike, so there are no black keys to lay on top.
  if (plain) return;
  // Second pass: the black keys over the white ones.
  const int32_t blackRight = right * kBlackKeyShare / 1000;
  for (int32_t key = low; key <= high; ++key) {
    if (!StripKeyIsBlack(key)) continue;
    TRect r;
    GetKeyRect(key, offset, gutter, r);
    if (r.Bottom <= clip.Top || r.Top >= clip.Bottom) continue;
    const bool h = held(key);
    const uint32_t colour = look.Keys.Fill[key % 12][h ? 1 : 0] | 0xFF000000u;
    const TRect body{r.Left, r.Top, std::max(r.Left + 1, blackRight), r.Bottom};
    paint.VerticalGradient(body, ColorAdd(colour, h ? 156 : 104) | 0xFF000000u, colour, 256, 1);
    paint.FillRect({body.Right - edge, body.Top, body.Right, body.Bottom}, ColorAdd(colour, h ? 76 : 52) | 0xFF000000u,
                   256);
  }
}

// The width is in unscaled pixels. At 480 available, a plain strip gets 39 + 10 = 49 and a named
// one 50 + 30 = 80; both reach their limits, 53 and 92, at 672. A negative width counts as 0.
int32_t KeyboardStripWidth(int32_t available, bool namedKeys) {
  available = std::max(available, 0);
  return namedKeys ? std::min(92, 50 + available / 16) : std::min(53, 39 + available / 48);
}

TQuickMIDIKb* MakeKeyboardStrip(TEventEditForm* w) {
  auto* kb = new TQuickMIDIKb(w);
  kb->SetName("MIDIKb");
  kb->SetParent(w);
  auto* list = new TKbDIBmpList_PRText(w);
  // The window keeps the list because SyncKeyboardStrip sets its geometry directly, and that
  // function does nothing while the list or the window's MIDIKb is null.
  w->KeyStripList = list;
  kb->SetKbBmpList(list);
  kb->SetMinKey(0);
  // Keys 0 to 131 are eleven full octaves.
  kb->SetMaxKey(131);
  kb->OnMouseDown = MakeEvent<&TEventEditForm::MIDIKbMouseDown>(w);
  kb->OnMouseMove = MakeEvent<&TEventEditForm::MIDIKbMouseMove>(w);
  kb->OnMouseUp = MakeEvent<&TEventEditForm::MIDIKbMouseUp>(w);
  kb->OnNoteOn = MakeEvent<&TEventEditForm::MIDIKbNoteOn>(w);
  kb->OnNoteOff = MakeEvent<&TEventEditForm::MIDIKbNoteOff>(w);
  return kb;
}

// True means that the strip changed and was told to repaint. False covers both a strip already in
// step and a window without strip, grid or key list.
bool SyncKeyboardStrip(TEventEditForm* w) {
  TQuickMIDIKb* kb = w ? w->MIDIKb : nullptr;
  TNoteGrid* g = kb ? w->SyncNoteGrid() : nullptr;
  if (!g || !w->KeyStripList) return false;
  // With 131 as the highest row, row height 20 and a scroll of 1000, key 0 ends at 132 * 20 - 1000
  // = 1640.
  const int32_t offset = (g->HighestRow + 1) * g->RowHeight - g->View.VScroll;
  if (w->KeyStripList->RowHeight == g->RowHeight && w->KeyStripList->StripWidth == kb->Width() &&
      kb->ScrollOffset == offset)
    return false;
  w->KeyStripList->SetGeometry(g->RowHeight, kb->Width());
  // Key 0's bottom stands at the bottom of the grid's lowest row.
  kb->ScrollOffset = offset;
  kb->Invalidate();
  return true;
}

// ---- the window's handlers of the strip --------------------------------------------------

void TEventEditForm::MIDIKbMouseDown(TObject*, TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TNoteGrid* g = SyncNoteGrid();
  if (!MIDIKb || !g || Kind != kPianoRoll) return;
  // The strip has to match the grid before the key is looked up; a stale scroll offset would pick
  // another key.
  SyncKeyboardStrip(this);
  if (button == TMouseButton::mbMiddle && VZoomSelect && PianoPanel) {
    // The note-size wheel takes the drag, its zoom anchored at the pressed row.
    VZoomSelect->Tag = g->YToRow(y + MIDIKb->Top() - PianoPanel->Top());
    HandPressTo(MIDIKb, VZoomSelect, x, y, shift);
    return;
  }
  int32_t velocity = 0;
  const int32_t key = MIDIKb->KeyAtPos(x, y, velocity);
  const bool right = button == TMouseButton::mbRight;
  // Windows reports AltGr as Ctrl with Alt, so Ctrl counts only without Alt. Otherwise the right
  // Alt key's mute below would turn into a selection.
  const bool ctrl = (shift & ssCtrl) && !(shift & ssAlt);
  if (Tool == etSelect || Tool == etZoom || (right && Tool == etPolyPaint) || ctrl) {
    // The grid takes the press at its left edge with Ctrl: a rectangle over all time on the
    // pressed rows.
    TMouseButton b = button;
    // With etPolyPaint and no Ctrl only the right button gets this far, and the grid is given a
    // left press in its place.
    if (Tool == etPolyPaint && !ctrl) b = TMouseButton::mbLeft;
    // The capture moves from the strip to the grid, so that the drag goes on there.
    if (b != TMouseButton::mbRight && PianoPanel) PianoPanel->SetMouseCapture(true);
    PianoPanelPress(int32_t(b), shift | ssCtrl, 0, y, true);
    return;
  }
  // A negative key state means the key is down, so the right Alt key mutes whatever the tool.
  if (button == TMouseButton::mbLeft && (Tool == etMute || GetKeyState(VK_RMENU) < 0)) {
    // Flip mute: every note of the channel on the key, in one undo step.
    if (GridNotes) {
      auto matches = [&](const TNoteEvent* n) { return n->Key == key && IsBetween(n->Id(), g->IdLow, g->IdHigh); };
      bool any = false;
      for (int i = 0; i < GridNotes->Count && !any; ++i) any = matches(GridNotes->Note(i));
      // A key without notes leaves the undo history alone.
      if (any) {
        // The undo step is saved before the first flag changes, so that it holds the notes as they
        // were.
        SaveUndo(UndoPrefix + "flip mute", NoteUndoKind);
        {
          // The lock covers just the flag changes; the inner block ends it before ContentChanged
          // runs.
          TSongLockScope lock;
          for (int i = 0; i < GridNotes->Count; ++i) {
            TNoteEvent* n = GridNotes->Note(i);
            // Each note flips by itself: on a key with one muted and one sounding note, the two
            // swap states.
            if (matches(n)) n->FlagsByte = uint8_t(n->FlagsByte ^ kNoteMuted);
          }
        }
        ContentChanged();
      }
    }
    // Without the capture the move call below shows the key's hint but does not scroll the grid.
    if (MIDIKb->MouseCapture()) MIDIKb->SetMouseCapture(false);
  }
  MIDIKbMouseMove(MIDIKb, shift, x, y);
}

void TEventEditForm::MIDIKbMouseMove(TObject*, TShiftState, int32_t x, int32_t y) {
  if (!MIDIKb || Kind != kPianoRoll) return;
  int32_t velocity = 0;
  const int32_t key = MIDIKb->KeyAtPos(x, y, velocity);
  std::string name;
  // A key of -1 turns into a huge size_t and fails the size check, so the table is not read out of
  // bounds. A key with an empty name falls back to the note's usual name.
  if (PianoPanel && size_t(key) < PianoPanel->Look.KeyNames.size()) name = PianoPanel->Look.KeyNames[size_t(key)];
  if (name.empty()) name = LiveNoteName(key);
  ShowHint("^^" + name + "^");
  // While the strip holds the mouse, the grid's rows scroll at its top and bottom edges.
  if (MIDIKb->MouseCapture() && PianoPanel)
    AutoScrollAtEdge(RulerWidth() / 2, y + MIDIKb->Top() - PianoPanel->Top());
}

void TEventEditForm::MIDIKbMouseUp(TObject*, TMouseButton, TShiftState, int32_t, int32_t) { StopAutoScroll(); }

void TEventEditForm::MIDIKbNoteOn(TObject*, int32_t note, int32_t velocity) {
  if (Kind != kPianoRoll) return;
  // The strip's velocity reaches 128, and the clamp keeps it within the byte it is passed in. The
  // row is repainted even when the channel no longer exists.
  if (TPublicChannel* c = ChanList().GetChannel(ChannelIndex))
    c->NoteOn(note, int32_t(DefaultNoteTail(uint8_t(std::clamp(velocity, 0, 128)))), ColorGroup, -1);
  InvalidateKeyRow(note);
}

void TEventEditForm::MIDIKbNoteOff(TObject*, int32_t note, int32_t) {
  if (Kind != kPianoRoll) return;
  if (TPublicChannel* c = ChanList().GetChannel(ChannelIndex)) c->NoteOff(note, -1, -1);
  InvalidateKeyRow(note);
}


void TEventEditForm::VZoomSelectRelease(TObject*) {
  if (VZoomSelect) VZoomSelect->Tag = kNoAnchorRow;
}

// The width is chosen in unscaled pixels and scaled at the end, so its limits grow with the
// display: 53 at scale 1.5 becomes 79 after rounding down.
int32_t TEventEditForm::SetKeyboardStripWidth() {
  if (Kind != kPianoRoll) return 0;
  const TDispMetrics& m = Metrics();
  TRect inner;
  GetFrameRect(inner);
  const bool named = PianoPanel && PianoPanel->Look.HasKeyNames;
  // The strip's key list takes the width with the rows (SyncKeyboardStrip).
  return int32_t(std::floor(KeyboardStripWidth(int32_t(m.UnscaleF(float(inner.Width()))), named) * m.Scale));
}

void TEventEditForm::RefreshKeyboardStrip() {
  TNoteGrid* g = Kind == kPianoRoll ? SyncNoteGrid() : nullptr;
  if (!g || !MIDIKb) return;
  // The scroll is read before the new layout and put back after it, so the same rows stay in view.
  // The colours come before the layout, and the visible notes are rebuilt only once size and
  // scroll are settled.
  const int32_t scroll = g->View.VScroll;
  // The channel's key names decide the strip's width and the rows' shading.
  UpdateKeyColors();
  LayoutPanels();
  SetGridScroll(scroll);
  SyncKeyboardStrip(this);
  g->BuildVisibleNotes();
  RepaintPanels(true);
  MIDIKb->Invalidate();
}

void TEventEditForm::AutoLocateChannel() {
  // The kw:: prefix is needed because this method hides the option of the same name.
  if (Kind != kPianoRoll || !kw::AutoLocateChannel || CurrentPattern == fLocatedPattern) return;
  // The pattern is marked before the search, so one without notes in any channel is not searched
  // again on each call.
  fLocatedPattern = CurrentPattern;
  RefreshStepGrids();
  const TPublicChannel* own = ChanList().GetChannel(ChannelIndex);
  // A channel that has notes in the pattern stays; otherwise the first in list order that has some
  // is shown.
  if (own && own->PatNoteCount > 0) return;
  for (int32_t i = 0; i < ChanList().Count(); ++i)
    if (const TPublicChannel* c = ChanList().GetChannel(i); c && c->PatNoteCount > 0) {
      SetChannel(i, true);
      return;
    }
}

// ---- the header left of the event lane ---------------------------------------------------------

TQuickPaintBox* MakeLaneHeader(TEventEditForm* w) {
  auto* p = new TQuickPaintBox(w);
  p->SetName("TLEventPanel");
  p->SetParent(w);
  p->SetHint("|^d");
  // Without this style a second press would arrive as a plain click, and neither the double-click
  // handler nor the ssDouble test would see it.
  p->ControlStyle |= csDoubleClicks;
  p->OnMouseDown = MakeEvent<&TEventEditForm::TLEventPanelMouseDown>(w);
  p->OnMouseUp = MakeEvent<&TEventEditForm::TLEventPanelMouseUp>(w);
  p->OnDblClick = MakeNotify<&TEventEditForm::TLEventPanelDblClick>(w);
  return p;
}

void TEventEditForm::TLEventPanelMouseDown(TObject*, TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (Kind != kPianoRoll || !TLEventPanel) return;
  // Only a double press by touch or pen opens the list here; one made with the mouse is left to
  // TLEventPanelDblClick.
  if (button == TMouseButton::mbLeft && (shift & ssDouble) && (shift & (ssTouch | ssPen))) {
    // The project picker, which lists the patterns.
    ShowPickerList(1, -1, -10);
  } else if (button == TMouseButton::mbMiddle && EventZoomSelect) {
    // A middle press works the event zoom wheel from the header, as a left drag through
    // HandPressTo.
    HandPressTo(TLEventPanel, EventZoomSelect, x, y, shift);
  }
}

void TEventEditForm::TLEventPanelMouseUp(TObject*, TMouseButton button, TShiftState, int32_t x, int32_t y) {
  // The menu comes up on the release of the right button, and only when a handler for it is
  // installed.
  if (button != TMouseButton::mbRight || !TLEventPanel || !EditorSeams.PopupSubmenu) return;
  EditorSeams.PopupSubmenu(this, esTargetControl, TLEventPanel->ClientToScreen({x, y}));
}

void TEventEditForm::TLEventPanelDblClick(TObject*) {
  // With the splitter missing or hidden there is no separator to flip, so the double click does
  // nothing.
  if (Splitter && Splitter->Visible()) FlipEditorSeparator(*this);
}

}  // namespace kw
