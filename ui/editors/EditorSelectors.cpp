/*
 * Wires up the selector and option buttons of the editor windows and carries out the operations
 * their menus ask for. One shared handler object serves every window and finds the editor
 * concerned through the sender's owner. MakeSelectorButtons creates and connects the buttons,
 * LayoutSelectorButtons places them, and UpdateClipOptionButtons shows those that fit the focused
 * kind of clip. The wheel handlers step through channels, controls and clip sources, while the
 * remaining functions act on the time selection, zoom, panels, lane events and automation clips.
 * The clip options and the loaded stamp are program-wide, so windows share them and their buttons
 * have to be brought back in line.
 */
#include "ui/editors/EditorSelectors.h"
#include "ui/playlist/PLMEnvEditor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include "core/AllTools.h"
#include "core/EngineLocks.h"
#include "core/HostGlobals.h"
#include "core/QmLibrary.h"
#include "audio/Articulator.h"
#include "audio/CustomMEnvelope.h"
#include "engine/ChanList.h"
#include "engine/ClipChannel.h"
#include "engine/Channel.h"
#include "engine/PatternClips.h"
#include "engine/PerformanceMode.h"
#include "engine/PublicChannel.h"
#include "engine/SongTransport.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickFont.h"
#include "gui/base/QuickScroller.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/NoPaintSelector.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/controls/WAVWheel.h"
#include "platform/WinCursor.h"
#include "platform/WinInput.h"
#include "song/CtrlRecChannel.h"
#include "song/EventIDs.h"
#include "song/ModelHooks.h"
#include "song/NoteSelection.h"
#include "song/Patterns.h"
#include "song/ProjectFile.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/EventLane.h"
#include "ui/editors/LanePaint.h"
#include "ui/editors/NoteGrid.h"
#include "ui/main/EditorMenu.h"
#include "ui/main/SnapPanel.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/playlist/ClipLanes.h"
#include "ui/playlist/PLTrackMenu.h"

namespace kw {

bool EditableGhosts = false;
int32_t BehindClipsStyle = 2;
int32_t BlackNoteLabels = 0;
bool AutoLocateChannel = false;
bool StampOnlyOne = true;
// Cell index 0 to 2 of NoteColSelect. A change reaches other playlist windows when
// UpdateClipOptionButtons runs for them.
int32_t ClipNoteColorMode = 0;

namespace {

// Null means that no stamp is chosen. LoadStamp drops a score that failed to load or has no notes,
// so a stamp it leaves here holds at least one note.
std::unique_ptr<TNoteRecChannel> gStamp;

// The editor a selector button belongs to (the buttons are owned by their window).
TEventEditForm* EditorOf(TObject* sender) {
  // Both casts accept null, so a null sender, one that is no component, or one with another kind
  // of owner ends as nullptr, which the handlers test for.
  auto* c = dynamic_cast<TComponent*>(sender);
  return c ? dynamic_cast<TEventEditForm*>(c->Owner()) : nullptr;
}

// Only the direction counts: a delta of 240 still gives a single step, and 0 gives none.
int32_t WheelStep(int32_t delta) { return delta > 0 ? 1 : delta < 0 ? -1 : 0; }

// The selector buttons' handlers: one object for every window.
struct TSelectorHandlers {
  // The point under the button, converted to the screen, a little up as each button wants.
  static TPoint Below(TControl* b, int32_t up) { return b->ClientToScreen({0, b->Height() - up}); }

  void SnapBtnClick(TObject* sender) {
    // The menu is opened through a hook that may be unset; the click then does nothing.
    if (TEventEditForm* e = EditorOf(sender); e && EditorSeams.PopupSubmenu)
      EditorSeams.PopupSubmenu(e, esSnap, Below(e->SnapBtn, 0));
  }
  // A right press opens the main snap selector's list, which the editors' "Main" snap follows.
  void SnapBtnMouseUp(TObject* sender, TMouseButton button, TShiftState, int32_t, int32_t) {
    if (button != TMouseButton::mbRight || !EditorOf(sender)) return;
    // The list drops down at the main selector itself, so nothing happens while that selector is
    // not on screen.
    if (TQuickCombo* main = SnapPanel().SnapSelect; main && main->Showing()) main->DropDown();
  }
  void CtrlSelectClick(TObject* sender) {
    if (TEventEditForm* e = EditorOf(sender); e && EditorSeams.PopupSubmenu)
      EditorSeams.PopupSubmenu(e, esTargetControl, Below(e->CtrlSelect, e->CtrlSelect->Height() / 8));
  }
  void ChanSelectClick(TObject* sender) {
    TEventEditForm* e = EditorOf(sender);
    if (!e || !EditorSeams.PopupSubmenu) return;
    // The same button picks a channel in the piano roll and a clip source in the other kinds of
    // editor.
    EditorSeams.PopupSubmenu(e, e->Kind == kPianoRoll ? esTargetChannel : esClipSource,
                             Below(e->ChanSelect, e->ChanSelect->Height() / 8));
  }
  void StampBtnClick(TObject* sender) {
    if (TEventEditForm* e = EditorOf(sender); e && EditorSeams.PopupSubmenu)
      EditorSeams.PopupSubmenu(e, esStamp, e->StampBtn->ClientToScreen({0, -1}));
  }
  void ColorBtnClick(TObject* sender) {
    TEventEditForm* e = EditorOf(sender);
    if (!e || !e->ColorBtn || !EditorSeams.PopupSubmenu) return;
    MakeCurrentEditor(e);
    EditorSeams.PopupSubmenu(e, esNoteColours, Below(e->ColorBtn, 0));
  }
  void ColorBtnMouseDown(TObject* sender, TMouseButton button, TShiftState, int32_t, int32_t) {
    // A middle press goes straight back to group 0, shown as 1.
    if (button != TMouseButton::mbMiddle) return;
    if (TEventEditForm* e = EditorOf(sender)) SetColorGroup(*e, 0);
  }
  void ColorBtnMouseWheel(TObject* sender, TShiftState, int32_t delta, TPoint, bool& handled) {
    TEventEditForm* e = EditorOf(sender);
    // MakeLeftButton attaches this handler to each button it makes, so the wheel over the slide
    // and porta buttons changes the group too. An editor without a colour button leaves the event
    // unhandled.
    if (!e || !e->ColorBtn) return;
    // Tag holds the group that SetColorGroup stored last. The mask wraps at both ends: wheel up
    // from 0 gives -1 & 15 = 15, wheel down from 15 gives 16 & 15 = 0.
    SetColorGroup(*e, (int32_t(e->ColorBtn->Tag) - WheelStep(delta)) & 15);
    handled = true;
  }
  void CtrlSelectMouseWheel(TObject* sender, TShiftState, int32_t delta, TPoint, bool& handled) {
    TEventEditForm* e = EditorOf(sender);
    if (!e) return;
    // The sign is turned round so that wheel up goes to the previous entry of the list.
    CycleTargetControl(*e, -WheelStep(delta));
    e->CtrlSelect->Pulse();
    handled = true;
  }
  void ChanSelectMouseWheel(TObject* sender, TShiftState shift, int32_t delta, TPoint, bool& handled) {
    TEventEditForm* e = EditorOf(sender);
    if (!e) return;
    // Alt makes the step stop at channels without notes as well.
    if (e->Kind == kPianoRoll) CycleChannel(*e, -WheelStep(delta), shift & ssAlt);
    else CycleClipSource(-WheelStep(delta));
    e->ChanSelect->Pulse();
    handled = true;
  }
  void PortaSlideClick(TObject* sender) {
    TEventEditForm* e = EditorOf(sender);
    if (!e) return;
    // Both flags are written on a click of either button, so the grid always gets the pair as it
    // stands; a missing button counts as up.
    if (TNoteGrid* g = e->SyncNoteGrid()) {
      g->SlideDown = e->SlideBtn && e->SlideBtn->Down();
      g->PortaDown = e->PortaBtn && e->PortaBtn->Down();
    }
  }
  // ---- the playlist's clip focus and clip options
  void PLClipSelectChange(TObject* sender) {
    TEventEditForm* e = EditorOf(sender);
    if (!e || !e->PLClipSelect) return;
    // In the order of the selector's cells: audio, automation, pattern.
    static constexpr int32_t kFocus[3] = {kFocusAudio, kFocusAutomation, kFocusPattern};
    if (e->ClipLanes) e->ClipLanes->FocusKind = kFocus[std::clamp(e->PLClipSelect->Value(), 0, 2)];
    // Must follow the assignment of FocusKind, which decides the buttons to be shown.
    UpdateClipOptionButtons(*e);
    if (e->ClipLanes) e->ClipLanes->Invalidate();
  }
  void PLClipSelectMouseUp(TObject* sender, TMouseButton button, TShiftState, int32_t, int32_t) {
    TEventEditForm* e = EditorOf(sender);
    if (button != TMouseButton::mbRight || !e || !e->PLClipSelect || !EditorSeams.PopupSubmenu) return;
    // The menu offers only the kind the selector shows.
    const int32_t value = std::clamp(e->PLClipSelect->Value(), 0, 2);
    const TRect cell = e->PLClipSelect->CellRect(value);
    // The filter holds only while PopupSubmenu runs and is put back to -1 after it, so that other
    // openings of the menu are not limited to this kind.
    if (EditorMenus) EditorMenus->ClipSourceKindFilter = value;
    EditorSeams.PopupSubmenu(e, esClipSource, e->PLClipSelect->ClientToScreen({cell.Left, cell.Bottom}));
    if (EditorMenus) EditorMenus->ClipSourceKindFilter = -1;
  }
  void NoteColSelectChange(TObject* sender) {
    TEventEditForm* e = EditorOf(sender);
    if (!e || !e->NoteColSelect) return;
    ClipNoteColorMode = std::clamp(e->NoteColSelect->Value(), 0, 2);
    if (e->ClipLanes) {
      // The lanes keep a copy of the mode, so setting the global alone would not change what this
      // window draws.
      e->ClipLanes->NoteColorMode = ClipNoteColorMode;
      e->ClipLanes->Invalidate();
    }
  }
  void SelectorPaint(TObject* sender) {
    auto* s = dynamic_cast<TPaintBoxSelector*>(sender);
    if (!s || !s->Canvas().DIB) return;
    s->Canvas().DIB->FillRect({0, 0, s->Width(), s->Height()}, kEditorFrameColour, 256);
  }
  // The text is centred in the cell, then moved by shift times the font height: 0.22 with a height
  // of 10 moves it 2 pixels to the right. The chosen cell differs from the others only in the last
  // drawing argument, 272 against 100.
  static void PaintCellText(TObject* sender, int32_t index, TRect r, const std::string& text, float shift) {
    auto* s = dynamic_cast<TPaintBoxSelector*>(sender);
    if (!s || !s->Canvas().DIB) return;
    TQuickFont& font = s->QuickFont();
    const int32_t x = (r.Left + r.Right) / 2 + static_cast<int32_t>(shift * font.Height());
    s->Canvas().DIB->DrawTextAt(font, text, x, (r.Top + r.Bottom) / 2, QF_ALIGN_CENTER | QF_VALIGN_CENTER | QF_NO_PREFIX,
                                font.GetARGBColor(), index == s->Value() ? 272 : 100);
  }
  void PLClipSelectPaintCell(TObject* sender, int32_t index, float, TRect r) {
    static const char* const kGlyphs[3] = {"\xEF\x80\xB1", "\xEF\x80\xB2", "\xEF\x80\xB3"};  // U+F031..U+F033
    if (index >= 0 && index < 3) PaintCellText(sender, index, r, kGlyphs[index], 0);
  }
  void NoteColSelectPaintCell(TObject* sender, int32_t index, float, TRect r) {
    static const char* const kTexts[3] = {"NOTE", "CHAN", "PAT"};
    if (index >= 0 && index < 3) PaintCellText(sender, index, r, kTexts[index], index == 1 ? 0.22f : 0);
  }
  void ClipZeroCrossingBtnClick(TObject* sender) {
    TEventEditForm* e = EditorOf(sender);
    if (!e) return;
    // Serves both buttons and reads both again, so either click leaves the two program-wide
    // options matching this window.
    ClipZeroCrossings = e->ClipZeroCrossingBtn && e->ClipZeroCrossingBtn->Down();
    ClipStretch = e->ClipStretchBtn && e->ClipStretchBtn->Down();
  }
} gSelectorHandlers;

TPaintBoxSelector* MakeCellSelector(TEventEditForm& e, const char* name, const char* font, const char* hint,
                                    const std::vector<std::string>& hints) {
  // The editor is made the owner as well as the parent; EditorOf depends on the owner to get from
  // the button back to its window.
  auto* s = new TPaintBoxSelector(&e);
  s->SetName(name);
  s->SetNumCols(3);
  s->SetNumRows(1);
  s->SetMax(2);
  s->SelectorHint = hint;
  s->SetHints(hints);
  s->QuickFont().SetName(font);
  s->OnPaint = MakeNotify<&TSelectorHandlers::SelectorPaint>(&gSelectorHandlers);
  s->SetParent(&e);
  return s;
}

TQuickBtn* MakeLeftButton(TEventEditForm& e, const char* name, const char* caption, const char* hint) {
  auto* b = new TQuickBtn(&e);
  b->SetName(name);
  // The size comes from LayoutSelectorButtons, so the button must not fit itself to its caption.
  b->SetOptions((b->Options() & ~tbAutoSize));
  b->SetStyle(FS_SoberOutlineTransparent);
  b->SetCaption(caption);
  b->SetHint(hint);
  b->QuickFont().SetName("P_QmGlyphs");
  b->SetParent(&e);
  // The colour group wheel is the default for these buttons. Callers that want no wheel action
  // clear the handler afterwards.
  b->OnMouseWheel = MakeEvent<&TSelectorHandlers::ColorBtnMouseWheel>(&gSelectorHandlers);
  return b;
}

// Red is in the low byte, and the top byte is dropped. The same amount is taken from each channel
// and stops at 0: for red 200, green 100, blue 50 the luma is 124, so an amount of 128 takes off
// 62 and leaves 138, 38, 0.
uint32_t Darkened(uint32_t colour, int32_t amount) {
  // Each channel lowered in proportion to the colour's own luma.
  const int32_t r = colour & 255, g = (colour >> 8) & 255, b = (colour >> 16) & 255;
  const int32_t luma = (r * 299 + g * 587 + b * 114) / 1000;
  const int32_t d = luma * amount / 256;
  return uint32_t(std::max(r - d, 0) | (std::max(g - d, 0) << 8) | (std::max(b - d, 0) << 16));
}

}  // namespace

// ---- the buttons --------------------------------------------------------------------------

void MakeSelectorButtons(TEventEditForm& e) {
  e.SnapBtn->OnClick = MakeNotify<&TSelectorHandlers::SnapBtnClick>(&gSelectorHandlers);
  e.SnapBtn->OnMouseUp = MakeEvent<&TSelectorHandlers::SnapBtnMouseUp>(&gSelectorHandlers);
  e.StampBtn->OnClick = MakeNotify<&TSelectorHandlers::StampBtnClick>(&gSelectorHandlers);
  e.CtrlSelect->OnClick = MakeNotify<&TSelectorHandlers::CtrlSelectClick>(&gSelectorHandlers);
  e.CtrlSelect->OnMouseWheel = MakeEvent<&TSelectorHandlers::CtrlSelectMouseWheel>(&gSelectorHandlers);
  e.ChanSelect->OnClick = MakeNotify<&TSelectorHandlers::ChanSelectClick>(&gSelectorHandlers);
  e.ChanSelect->OnMouseWheel = MakeEvent<&TSelectorHandlers::ChanSelectMouseWheel>(&gSelectorHandlers);
  if (e.Kind == kPlaylistEditor) {
    e.EnvStepBtn = MakeLeftButton(e, "EnvStepBtn", "STEP", "|^^^Step editing of automation clips");
    e.EnvSlideBtn = MakeLeftButton(e, "EnvSlideBtn", "SLIDE", "|^^^Move later points along with a dragged point");
    InitCurveButtons(e);
    e.PLClipSelect = MakeCellSelector(e, "PLClipSelect", "P_QmGlyphs", "Clip focus",
                                      {"Audio clips", "Automation clips", "Pattern clips"});
    // OnChange is attached after this, so the starting value cannot run PLClipSelectChange. The
    // lanes are given the matching kFocusAutomation directly further down.
    e.PLClipSelect->SetValue(1, false);
    e.PLClipSelect->OnChange = MakeNotify<&TSelectorHandlers::PLClipSelectChange>(&gSelectorHandlers);
    e.PLClipSelect->OnMouseUp = MakeEvent<&TSelectorHandlers::PLClipSelectMouseUp>(&gSelectorHandlers);
    e.PLClipSelect->OnPaintCell = MakeEvent<&TSelectorHandlers::PLClipSelectPaintCell>(&gSelectorHandlers);
    e.NoteColSelect = MakeCellSelector(e, "NoteColSelect", "P_Small", "Note colors",
                                       {"Color group", "Channel color", "Pattern color"});
    e.NoteColSelect->SetValue(ClipNoteColorMode, false);
    e.NoteColSelect->OnChange = MakeNotify<&TSelectorHandlers::NoteColSelectChange>(&gSelectorHandlers);
    e.NoteColSelect->OnPaintCell = MakeEvent<&TSelectorHandlers::NoteColSelectPaintCell>(&gSelectorHandlers);
    e.ClipZeroCrossingBtn = MakeLeftButton(e, "ClipZeroCrossingBtn", "Z-CROSS", "|^^^Snap audio clip slices to zero crossings");
    e.ClipStretchBtn = MakeLeftButton(e, "ClipStretchBtn", "STRETCH", "|^^^Stretch audio clips when resized");
    for (TQuickBtn* b : {e.ClipZeroCrossingBtn, e.ClipStretchBtn}) {
      b->QuickFont().SetName("P_Small");
      b->SetStayDown(true);
      // Takes off the colour group wheel that MakeLeftButton attached.
      b->OnMouseWheel = {};
      b->OnClick = MakeNotify<&TSelectorHandlers::ClipZeroCrossingBtnClick>(&gSelectorHandlers);
    }
    e.ClipZeroCrossingBtn->SetDownNow(ClipZeroCrossings);
    e.ClipStretchBtn->SetDownNow(ClipStretch);
    e.LiveQueueBtn = MakeLeftButton(e, "LiveQueueBtn", "QUEUE", "|^^^Queue clip triggering mode");
    e.LiveQueueBtn->QuickFont().SetName("P_Small");
    e.LiveQueueBtn->SetStayDown(true);
    e.LiveQueueBtn->OnMouseWheel = {};
    if (e.ClipLanes) {
      e.ClipLanes->FocusKind = kFocusAutomation;
      e.ClipLanes->NoteColorMode = ClipNoteColorMode;
    }
    // Comes last because it needs all the buttons to exist and the lanes' FocusKind to be set.
    UpdateClipOptionButtons(e);
  }
  // The colour, slide and porta buttons exist in the piano roll only, and other code tests
  // ColorBtn for null to tell.
  if (e.Kind != kPianoRoll) return;
  e.ColorBtn = MakeLeftButton(e, "ColorBtn", "1", "|Color group / MIDI channel 1");
  e.ColorBtn->QuickFont().SetName("P_Small");
  e.ColorBtn->OnClick = MakeNotify<&TSelectorHandlers::ColorBtnClick>(&gSelectorHandlers);
  e.ColorBtn->OnMouseDown = MakeEvent<&TSelectorHandlers::ColorBtnMouseDown>(&gSelectorHandlers);
  e.SlideBtn = MakeLeftButton(e, "SlideBtn", "\xEF\x95\x9E", "|^^S^Slide");
  e.PortaBtn = MakeLeftButton(e, "PortaBtn", "\xEF\x95\x9F", "|^^O^Portamento");
  for (TQuickBtn* b : {e.SlideBtn, e.PortaBtn}) {
    // They act as switches: PortaSlideClick reads their down state after each click.
    b->SetStayDown(true);
    b->OnClick = MakeNotify<&TSelectorHandlers::PortaSlideClick>(&gSelectorHandlers);
  }
  // Gives the new buttons the colour, caption and hint of the editor's present group. It also
  // colours the slide and porta buttons, so it has to run after they are made.
  SetColorGroup(e, e.ColorGroup);
}

void UpdateClipOptionButtons(TEventEditForm& e) {
  if (!e.PLClipSelect) return;
  // -1 stands for no clip focus at all, because the selector is hidden or there are no lanes. It
  // matches none of the focus kinds, so the option buttons hide and the queue button appears in
  // their place.
  const int32_t k = e.PLClipSelect->Visible() && e.ClipLanes ? e.ClipLanes->FocusKind : -1;
  for (TControl* c : {(TControl*)e.ClipZeroCrossingBtn, (TControl*)e.ClipStretchBtn})
    if (c) c->SetVisible(k == kFocusAudio);
  for (TControl* c : {(TControl*)e.EnvStepBtn, (TControl*)e.EnvSlideBtn})
    if (c) c->SetVisible(k == kFocusAutomation);
  if (e.NoteColSelect) e.NoteColSelect->SetVisible(k == kFocusPattern);
  if (e.LiveQueueBtn) e.LiveQueueBtn->SetVisible(k == -1);
  // The options are program-wide: the buttons show them as the settings left them.
  if (e.ClipZeroCrossingBtn && e.ClipZeroCrossingBtn->Down() != ClipZeroCrossings)
    e.ClipZeroCrossingBtn->SetDownNow(ClipZeroCrossings);
  if (e.ClipStretchBtn && e.ClipStretchBtn->Down() != ClipStretch) e.ClipStretchBtn->SetDownNow(ClipStretch);
  // The lanes are updated together with the selector, since they hold their own copy of the mode.
  if (e.NoteColSelect && e.NoteColSelect->Value() != ClipNoteColorMode) {
    e.NoteColSelect->SetValue(ClipNoteColorMode, false);
    if (e.ClipLanes) e.ClipLanes->NoteColorMode = ClipNoteColorMode;
  }
}

void LayoutSelectorButtons(TEventEditForm& e) {
  if (e.PLClipSelect && e.TimePanel) {
    // Left of the ruler the clip focus; below it, in the ruler's lower half, the options of
    // the focused kind of clips, two buttons side by side.
    const int32_t left = e.LeftColumnRect.Left, right = e.TimePanel->Left();
    // A height of at least 2 leaves each half at least one pixel.
    const int32_t top = e.TimePanel->Top(), h = std::max(e.TimePanel->Height(), 2);
    // Odd pixels go to the second part: a height of 25 splits into 12 and 13, a width of 41 into
    // 20 and 21.
    const int32_t upper = h / 2, w = std::max(right - left, 1), half = std::max(w / 2, 1);
    e.PLClipSelect->SetBounds(left, top, w, upper);
    // The options of the three kinds of clip share this lower area, which works because
    // UpdateClipOptionButtons shows one kind at a time. These buttons are used without a null
    // test, as MakeSelectorButtons creates them along with PLClipSelect.
    e.NoteColSelect->SetBounds(left, top + upper, w, h - upper);
    e.ClipZeroCrossingBtn->SetBounds(left, top + upper, half, h - upper);
    e.ClipStretchBtn->SetBounds(left + half, top + upper, std::max(w - half, 1), h - upper);
    if (e.EnvStepBtn) {
      e.EnvStepBtn->SetBounds(left, top + upper, half, h - upper);
      e.EnvSlideBtn->SetBounds(left + half, top + upper, std::max(w - half, 1), h - upper);
    }
    // Takes the whole area, upper half included, because it is shown only when there is no clip
    // focus.
    if (e.LiveQueueBtn) e.LiveQueueBtn->SetBounds(left, top, w, h);
  }
  // ColorBtn also vouches for SlideBtn and PortaBtn, which are made with it and used below without
  // a test.
  if (!e.ColorBtn || !e.TimeScroller || !e.TimePanel) return;
  // Left of the scroller the slide and porta buttons, left of the ruler the colour button.
  const int32_t left = e.LeftColumnRect.Left, right = e.TimeScroller->Left();
  const int32_t half = std::max((right - left) / 2, 1);
  const int32_t top = e.TimeScroller->Top(), h = e.TimeScroller->Height();
  e.SlideBtn->SetBounds(left, top, half, h);
  e.PortaBtn->SetBounds(left + half, top, std::max(right - left - half, 1), h);
  e.ColorBtn->SetBounds(left, e.TimePanel->Top(), std::max(right - left, 1), std::max(e.TimePanel->Height(), 1));
}

void SetColorGroup(TEventEditForm& e, int32_t group) {
  // Wraps any number into 0 to 15, so 16 becomes 0 and -1 becomes 15. Captions and hints show it
  // as 1 to 16.
  group &= 15;
  e.ColorGroup = group;
  if (TNoteGrid* g = e.NoteGrid) {
    g->ColorGroup = group;
    // The group is in the low four bits and the upper four are kept: flags 0x35 with group 9
    // become 0x39. Notes drawn later take their group from this pending note.
    g->Pending.FlagsByte = uint8_t((g->Pending.FlagsByte & 0xF0) | group);
  }
  if (e.ColorBtn) {
    const uint32_t colour = NoteGroupColour(group);
    // ColorBtnMouseWheel starts its next step from this value.
    e.ColorBtn->Tag = group;
    e.ColorBtn->SetColor(TColor(Darkened(colour, 20)));
    e.ColorBtn->SetCaption(std::to_string(group + 1));
    e.ColorBtn->SetHint("|Color group / MIDI channel " + std::to_string(group + 1));
    e.ColorBtn->Invalidate();
    for (TQuickBtn* b : {e.SlideBtn, e.PortaBtn})
      if (b) b->SetColor(TColor(Darkened(colour, 128)));
  }
  e.UpdateKeyColors();
}

// ---- stepping through channels, controls and clip sources ---------------------------------

void CycleChannel(TEventEditForm& e, int32_t direction, bool all) {
  if (e.Kind != kPianoRoll || direction == 0 || ChanList().Count() == 0) return;
  RefreshStepGrids();
  const int32_t n = ChanList().Count();
  // If no channel has notes in the pattern, the search for one would be pointless, so the step
  // then accepts the direct neighbour.
  bool anyNotes = false;
  for (int32_t i = 0; i < n; ++i) anyNotes = anyNotes || ChanList().GetChannel(i)->PatNoteCount > 0;
  int32_t i = e.ChannelIndex;
  // At most n steps, so the loop ends even if no other channel qualifies. Going by ones it then
  // comes back to the start, and the channel stays as it is.
  for (int32_t step = 0; step < n; ++step) {
    // The remainder of a negative number is negative in C++, hence the added n: with 4 channels,
    // going back from 0 gives -1, then 3.
    i = ((i + direction) % n + n) % n;
    if (all || !anyNotes || ChanList().GetChannel(i)->PatNoteCount > 0) break;
  }
  if (i != e.ChannelIndex) e.SetChannel(i, false);
}

void CycleTargetControl(TEventEditForm& e, int32_t direction) {
  if (!e.EventLane || direction == 0) return;
  // The order: the note properties (piano roll), then the pattern's controls.
  std::vector<int32_t> tags;
  // Note columns are coded as negative tags, column 0 as -2 up to column 5 as -7, so that they
  // cannot be mistaken for event ids, which are 0 or more. SelectTargetControl decodes them.
  if (e.Kind == kPianoRoll)
    for (int32_t c = 0; c < 6 && c < kNoteColumns; ++c) tags.push_back(-c - 2);
  for (const TEventCount& c : CountLaneEvents(e)) tags.push_back(c.Id);
  if (tags.empty()) return;
  // Codes the current choice in the same way, so that it can be found in the list.
  const int32_t current = e.NoteColumn >= 0 ? -e.NoteColumn - 2 : e.EventLane->LowID;
  const auto it = std::find(tags.begin(), tags.end(), current);
  const int32_t n = int32_t(tags.size());
  // If the current target is not in the list, a step forward starts at -1 and lands on the first
  // entry, and a step back starts at 0 and wraps to the last one.
  const int32_t at = it == tags.end() ? (direction > 0 ? -1 : 0) : int32_t(it - tags.begin());
  SelectTargetControl(e, tags[size_t(((at + direction) % n + n) % n)]);
}

void CycleClipSource(int32_t direction) {
  if (direction == 0) return;
  std::vector<int32_t> refs;
  for (int32_t i = 0; i < ChanList().Count(); ++i) {
    TPublicChannel* c = ChanList().GetChannel(i);
    // Channel clips are referred to by their holder id plus 0x5000, the same form that
    // PlaylistClipTemplate is compared with.
    if (c->Kind == ckAudioClip || c->Kind == ckAutomation) refs.push_back(c->HolderID() + 0x5000);
  }
  // Pattern numbers start at 1, and empty patterns are passed over. Patterns come after all the
  // channel clips in the order.
  for (int32_t p = 1; p < kPatternSlots && p < 1000; ++p)
    if (!IsPatternEmpty(p, true)) refs.push_back(int32_t(PatternItemRef(p)));
  if (refs.empty()) return;
  const auto it = std::find(refs.begin(), refs.end(), PlaylistClipTemplate);
  const int32_t n = int32_t(refs.size());
  // An unlisted template is handled as in CycleTargetControl: forward gives the first source, back
  // the last.
  const int32_t at = it == refs.end() ? (direction > 0 ? -1 : 0) : int32_t(it - refs.begin());
  const int32_t ref = refs[size_t(((at + direction) % n + n) % n)];
  // Patterns and channels are selected by different routes, so the reference is decoded here.
  if (IsPatternItemRef(uint32_t(ref))) {
    if (MainForm) MainForm->SelectPatternBySelector(RefPattern(uint32_t(ref)));
  } else {
    ChooseClipSourceChannel(RefChannel(uint32_t(ref)));
  }
}

// ---- the menu's editor operations ---------------------------------------------------------

void SetEditorSnap(TEventEditForm& e, int32_t snap) {
  // Values outside the range go to its nearer end, so 40 is stored as 16.
  e.View.Snap = std::clamp(snap, -2, 16);
  e.UpdateZoom(-1);
}

void SelectTimeAround(TEventEditForm& e) {
  // Kinds up to and including kEventEditor have no notes to select time around.
  if (e.Kind <= kEventEditor) return;
  int32_t first = 0, last = 0;
  TNoteRecChannel* notes = e.Kind == kPlaylistEditor ? SongPlaylist : e.GridNotes;
  bool any = false;
  if (notes) {
    // Opposite extremes, so that the first selected note sets both ends. They are no valid range
    // until then, which is why any is tracked.
    first = INT32_MAX;
    last = INT32_MIN;
    // In the playlist every id counts; elsewhere only the 32 ids from EditorKey upwards belong to
    // the editor's channel.
    const int32_t low = e.Kind == kPlaylistEditor ? INT32_MIN : e.EditorKey;
    const int32_t high = e.Kind == kPlaylistEditor ? INT32_MAX : e.EditorKey + 31;
    for (int i = 0; i < notes->Count; ++i) {
      const TNoteEvent* n = notes->Note(i);
      if (!IsBetween(n->Id(), low, high) || !(n->FlagsByte & kNoteSelectedBit)) continue;
      first = std::min(first, n->Pos);
      // A note without length counts as one tick, so the range is never empty: position 96 with
      // length 0 ends at 97.
      last = std::max(last, n->Pos + std::max(n->Length, 1));
      any = true;
    }
  }
  // With nothing selected, the range is the time now visible over the ruler, starting no earlier
  // than 0.
  if (!any) {
    first = std::max(0, RoundTicks(e.View.TickAt(0)));
    last = RoundTicks(e.View.TickAt(e.RulerWidth()));
  }
  // Asking again for the range that is already selected clears it, so the command works as a
  // toggle.
  if (e.Sel.Exists() && e.Sel.Start == first && e.Sel.End == last) {
    e.SetTimeSelection(-1, -1, false);
  } else {
    e.SetTimeSelection(first, last, false);
    if (first >= 0 && e.IsPlayingEditor()) SetSongPosition(0, first);
  }
  if (MainForm && MainForm->PatBtn) MainForm->PatBtn->SetDownAndClick(e.Kind != kPlaylistEditor, true);
}

void ZoomEditorStep(TEventEditForm& e, bool in, bool aroundMouse) {
  if (!e.TimeScroller) return;
  // The anchor is the fixed point of the zoom as a share of the visible page, 0 at the left and 1
  // at the right. The middle is used if the mouse does not count or is beside the ruler.
  double anchor = 0.5;
  if (aroundMouse && e.TimePanel) {
    TPoint p;
    if (GetCursorPos(p)) {
      const TPoint local = e.TimePanel->ScreenToClient(p);
      const double page = e.TimeScroller->SelLength();
      // Only the horizontal position is tested, so the mouse may be above or below the ruler.
      if (page > 0 && local.X >= 0 && local.X < e.RulerWidth()) {
        const double tick = e.SnapTick(e.View.TickAt(local.X), TShiftState{});
        // With the scroller at 1000, a page of 400 and a tick of 1100, the anchor is 0.25.
        // Snapping can move the tick off the page, hence the clamp.
        anchor = std::clamp((tick - e.TimeScroller->Position()) / page, 0.0, 1.0);
      }
    }
  }
  // The factors are about 0.86 for in and 1.17 for out; they multiply to 1, so a step out makes up
  // for a step in.
  e.TimeScroller->ZoomAround(anchor, std::pow(2.0, in ? -0.225 : 0.225));
  e.ScrollUpdate(true, true);
}

void ZoomOnNotes(TEventEditForm& e) {
  // A time selection goes first, then the bounds of the notes, and without either the whole range
  // is shown.
  if (e.Sel.Exists() && e.Sel.End > 0) {
    e.ZoomToRect(e.Sel.Start, e.Sel.End, false);
    return;
  }
  int32_t first = 0, last = 0;
  if (e.GetNotesBounds(first, last)) e.ZoomToRect(first, last, false);
  else e.ZoomOutFull();
}

void ZoomOnPerformanceClips(TEventEditForm& e) {
  const int32_t length = PerformanceAreaLength();
  if (e.Kind == kPlaylistEditor && length > 0) e.ZoomToRect(0, length, false);
}

void StepSequencerZoom(TEventEditForm& e) {
  if (e.Kind != kPianoRoll) return;
  e.SetTimeZoom(0.75 * e.Metrics().Scale);
  if (e.VZoomSelect) {
    // Asks for 1, but gives way to the selector's own limits if 1 lies outside them.
    e.VZoomSelect->SetValue(std::clamp(1, e.VZoomSelect->Min(), e.VZoomSelect->Max()), true);
  }
  if (TQuickBtn* b = e.ToolButton(etPolyPaint); b && b->Visible()) b->Click();
}

void SwapEditorPanels(TEventEditForm& e) {
  if (!e.Splitter) return;
  e.SwapPanels = !e.SwapPanels;
  e.LayoutPanels();
  e.RepaintPanels(false);
}

void FlipEditorSeparator(TEventEditForm& e) {
  if (!e.Splitter) return;
  // Between the stored share and the note grid alone.
  e.SplitterAspect = e.SplitterAspect < 0.99f ? 1.0f : 0.8f;
  e.LayoutPanels();
  e.RepaintPanels(false);
}

void UpdateDetectedKey(TEventEditForm& e) {
  // With detection off the function leaves the present highlight alone.
  if (e.Kind != kPianoRoll || !DetectScoreScale) return;
  e.SetScaleHighlight(DetectKey(e.GridNotes, e.EditorKey, e.EditorKey + 31), false);
}

void InsertControllerValue(TEventEditForm& e) {
  // A control lane is required; a lane showing a note column has no event id to insert.
  if (!e.EventLane || !e.LaneEvents || e.NoteColumn >= 0) return;
  const int32_t id = e.EventLane->LowID;
  if (id < 0 || id == kNoLaneId) return;
  // The event goes to the start of the time selection, or to 0 without one.
  const int32_t pos = e.Sel.Exists() ? std::max(e.Sel.Start, 0) : 0;
  // Reads the control's present value without an event when kNoEvent comes back, in which case
  // there is nothing to insert.
  const int32_t value = ProcessEventValue(id, 0, REC_ReadBack);
  if (value == kNoEvent) return;
  {
    TSongLockScope lock;
    const TRecEvent ev{pos, id, value};
    e.LaneEvents->AddEvent(&ev);
    // AddEvent may leave the new event out of place in time. Sorting under the same lock keeps
    // other holders of the song lock from meeting the list unsorted.
    e.LaneEvents->SortByPos();
  }
  e.ContentChanged();
}

// Moves the events of the lane's control out of the pattern and into the envelope of a new
// automation channel, then puts clips in the playlist. Returns that channel, or nullptr if the
// lane shows no usable control or no channel could be created.
TPublicChannel* TurnIntoAutomationClip(TEventEditForm& e) {
  if (e.Kind < 0 || e.Kind > kPianoRoll || !e.EventLane || e.NoteColumn >= 0 || !e.LaneEvents) return nullptr;
  TEventPanel_EE& lane = *e.EventLane;
  const int32_t id = lane.LowID;
  if (id < 0 || id == kNoLaneId) return nullptr;
  TPublicChannel* c = CreateAutomationClip(id);
  if (!c) return nullptr;
  int32_t firstPos = -1;
  {
    // Held over both the rebuilding of the envelope and the deletion of the events, so that
    // another holder of the mixer lock cannot see the change half done.
    TMixerLockScope lock;
    if (c->Articulator && c->Articulator->Envelope && e.LaneEvents->Count > 0) {
      TMEnvPoints& points = c->Articulator->Envelope->Points;
      // The first point stays as the envelope's start at time 0; the others are replaced.
      if (points.size() > 1) points.resize(1);
      // The first event's step counts from far back, so that it never reads as a fine step.
      double previousTime = -1e30, pointTime = 0;
      float previousValue = points.empty() ? 0.0f : points[0].Value;
      // Times are in quarter notes, and the lower limit of 1 avoids a division by zero.
      const double ppq = std::max(SongPPQ, 1);
      for (int i = 0; i < e.LaneEvents->Count; ++i) {
        const auto* ev = reinterpret_cast<const TRecEvent*>(e.LaneEvents->Head(i));
        if (ev->Id != id) continue;
        float value;
        // A float lane stores the bits of a float in the integer Value, so they are copied, not
        // converted. Other lanes are scaled by their range: 64 in a lane from 0 to 128 becomes
        // 0.5, and a lane without a range gives 0.
        if (lane.LaneIsFloat) std::memcpy(&value, &ev->Value, 4);
        else value = lane.LaneMax > lane.LaneMin ? float(ev->Value - lane.LaneMin) / float(lane.LaneMax - lane.LaneMin) : 0.0f;
        const double t = ev->Pos / ppq;
        const double step = t - previousTime;
        if (firstPos < 0) firstPos = ev->Pos;
        // An event at time 0 sets the existing first point instead of adding a second one there;
        // of several such events the last wins.
        if (t == 0 && !points.empty()) {
          points[0].Value = value;
        } else {
          TMEnvPoint p;
          // Offsets count from the point before, which relies on the events being in order of
          // position. At 96 ticks per quarter, events at 48 and 96 get offsets of 0.5 and 0.5.
          p.TimeOffset = float(t - pointTime);
          p.Value = value;
          // Type 1 is for an event less than a sixteenth of a quarter after the last one, or for a
          // change below 0.02; other events get type 2. At 96 ticks per quarter, 5 ticks apart
          // gives type 1, while 6 ticks apart depends on the change in value.
          p.CurveType = step < 1.0 / 16 || std::abs(value - previousValue) < 0.02f ? 1 : 2;
          points.push_back(p);
          pointTime = t;
        }
        previousTime = t;
        previousValue = value;
      }
      c->Articulator->Envelope->Recalculate();
    }
    // firstPos stays -1 if no event was carried over, for example because the channel has no
    // envelope; the pattern then keeps its events.
    if (firstPos >= 0) e.LaneEvents->DeleteInRange(id, id, INT32_MIN, INT32_MAX);
  }
  const int32_t offset = std::max(firstPos, 0);
  // If this returns 0, a single clip is placed at the start of a matching track instead.
  if (PatternInstancesIntoClips(CurrentPattern, false, c->Index, false, -1, offset) == 0)
    ModelHooks().PlaceClipOnMatchingTrack(c->HolderID() + 0x5000, 0);
  if (PlaylistForm) PlaylistForm->ContentChanged();
  e.ContentChanged();
  // The channel's settings window and the articulator's point thinning come with the channel
  // rack's settings window and the sample editor's tools.
  return c;
}

// The controls come in the order in which they first occur, which is also the order
// CycleTargetControl steps through: ids 7, 3, 7 give 7 twice, then 3 once. Negative ids are left
// out, so none can clash with the tags of the note columns.
std::vector<TEventCount> CountLaneEvents(const TEventEditForm& e) {
  std::vector<TEventCount> counts;
  if (!e.LaneEvents) return counts;
  for (int i = 0; i < e.LaneEvents->Count; ++i) {
    const int32_t id = e.LaneEvents->Head(i)->Id;
    if (id < 0) continue;
    auto it = std::find_if(counts.begin(), counts.end(), [id](const TEventCount& c) { return c.Id == id; });
    if (it == counts.end()) counts.push_back({id, 1});
    else ++it->Count;
  }
  return counts;
}

void SelectTargetControl(TEventEditForm& e, int32_t tag) {
  if (!e.EventLane) return;
  // Undoes the coding of CycleTargetControl: -2 selects column 0 and -7 column 5. Anything from -1
  // up is passed on as an event id.
  if (tag <= -2) e.EventLane->SelectNoteColumn(-tag - 2);
  else e.EventLane->SelectEventID(tag);
  e.UpdateSelectorTexts();
  e.RepaintPanels(false);
}

void ChooseClipSourceChannel(int32_t index) {
  TPublicChannel* c = ChanList().GetChannel(index);
  if (!c) return;
  SelectOnlyChannel(index);
  // Only audio and automation channels can become the playlist's template; others are just
  // selected. An unchanged template is not set again.
  if ((c->Kind == ckAudioClip || c->Kind == ckAutomation) && PlaylistClipTemplate != c->HolderID() + 0x5000)
    ModelHooks().SetPlaylistTemplate(c->HolderID() + 0x5000);
  if (PlaylistForm) PlaylistForm->UpdateSelectorTexts();
}

void MergeAllPatternClips(bool similar) {
  // A result of zero or false brings up the hint, but the playlist is told of a change either way.
  if (!MergePatternClips(similar) && MainForm) MainForm->SetHintBarText("Nothing to merge");
  if (PlaylistForm) PlaylistForm->ContentChanged();
}

// ---- the stamp ----------------------------------------------------------------------------

namespace {

std::string StampFolder() {
  // The base has to end in a separator, because the rest is simply appended.
  const std::string base = ProgramFolders.Program.empty() ? ProgramFolder() : ProgramFolders.Program;
  return base + "Data/Patches/Scores/Stamps/";
}

bool IsScoreFile(const std::filesystem::path& p) { return UpperCaseAscii(p.extension().string()) == ".TSC"; }

}  // namespace

std::vector<std::string> ListStampFiles() {
  std::vector<std::string> names;
  std::error_code ec;
  // The folder is opened with an error code, so a missing one gives an empty list and not an
  // exception. The names are without extension, the form LoadStamp expects.
  for (const auto& entry : std::filesystem::directory_iterator(StampFolder(), ec))
    if (entry.is_regular_file(ec) && IsScoreFile(entry.path())) names.push_back(entry.path().stem().string());
  // The order in which a directory is read is unspecified.
  std::sort(names.begin(), names.end());
  return names;
}

// An empty name, an unknown one, a failed load and a score without notes all end with no stamp,
// and the earlier stamp is lost in each case.
void LoadStamp(const std::string& name) {
  if (name.empty()) {
    gStamp.reset();
    return;
  }
  std::string file;
  std::error_code ec;
  // The name must match exactly, while the extension may be in either case. If several files
  // match, the last one read is used.
  for (const auto& entry : std::filesystem::directory_iterator(StampFolder(), ec))
    if (IsScoreFile(entry.path()) && entry.path().stem().string() == name) file = entry.path().string();
  if (!gStamp) gStamp = std::make_unique<TNoteRecChannel>();
  gStamp->Clear();
  if (file.empty() || KwPLoadFromFile(file, 16, gStamp.get()) != 0 || gStamp->Count == 0) {
    gStamp.reset();
    return;
  }
  const int32_t step = std::max(TicksPerStep, 1);
  // A score whose first note lies before step 8 is moved on by 16 steps as a whole, which keeps
  // the distances between notes. With 24 ticks per step a start at 0 moves to 384, and one at 192
  // stays. Only note 0 is looked at, so it is taken to be the earliest.
  if (gStamp->Note(0)->Pos < 8 * step)
    for (int i = 0; i < gStamp->Count; ++i) gStamp->Note(i)->Pos += 16 * step;
}

// The score still belongs to this code: callers must not delete it or keep the pointer past the
// next LoadStamp or FreeStamp.
TNoteRecChannel* CurrentStamp() { return gStamp.get(); }
void FreeStamp() { gStamp.reset(); }

void ChooseStamp(TEventEditForm& e, const std::string& name) {
  if (e.Kind != kPianoRoll) return;
  LoadStamp(name);
  // The buttons are updated in the last used piano roll, which need not be the editor e whose draw
  // tool is clicked below.
  if (TEventEditForm* roll = LastPianoRollForm) {
    for (TQuickBtn* b : {roll->PortaBtn, roll->SlideBtn})
      if (b && b->Down()) b->SetDownAndClick(false, true);
    // Goes by what was really loaded, so the button stays up if the chosen stamp could not be
    // read.
    if (roll->StampBtn) roll->StampBtn->SetDown(CurrentStamp() != nullptr);
  }
  if (TQuickBtn* draw = e.ToolButton(etDraw)) draw->Click();
}

}  // namespace kw
