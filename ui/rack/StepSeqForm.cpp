// The channel rack window: its rows' layout, painting, mouse and keys.
#include "ui/rack/StepSeqForm.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/AllTools.h"
#include "core/ColorTools.h"
#include "core/HintBar.h"
#include "engine/ChanList.h"
#include "engine/ChannelCommands.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/DroppedFiles.h"
#include "gui/base/QuickFont.h"
#include "gui/controls/QuickCombo.h"
#include "gui/vcl/StringList.h"
#include "platform/WinClock.h"
#include "platform/WinMessages.h"
#include "song/EventIDs.h"
#include "song/FilterGroups.h"
#include "song/NoteRecChannel.h"
#include "song/PatternTable.h"
#include "song/Patterns.h"
#include "song/SSGrid.h"
#include "song/SongClock.h"

namespace kw {

// Paints the channel list as rows on one control and turns clicks, keys, the wheel and dropped
// files into changes on the channels. ArrangeRows fills Places in content coordinates; painting
// and GridRect take ScrollY off them, and hit tests add it to the mouse point. Both drawing and
// clicking read Places, so a change of size, filter or channel list has to pass through
// ArrangeRows first. Channel state is not copied here: input changes the channel and invalidates
// the rows, and the next paint reads it back. The global window pointer is set by
// CreateChannelRack and cleared by the destructor.
TStepSeqForm* StepSeqForm = nullptr;

namespace {

constexpr uint32_t kRowsBack = 0xFF343C40, kRowLine = 0xFF2B3236;
constexpr uint32_t kStepOn = 0xFFDCE4E8, kStepOffA = 0xFF3E474C, kStepOffB = 0xFF4C565B;
constexpr uint32_t kMuteOn = 0xFF8BD34B, kMuteOff = 0xFF4A5358, kKnobFace = 0xFF4F585D, kKnobMark = 0xFFCFD8DD;
constexpr uint32_t kPreviewBack = 0xFF2A3236, kSelectedFrame = 0xFFA8E44A;
// One clipped line, vertically centred, from the left with an ellipsis or centred.
constexpr uint32_t kRowTextLeft = 0x18 | 0x40 | 0x8000 | 0x40000, kRowTextCentred = 0x1A | 0x8000 | 0x40000;
constexpr int32_t kVolumeMax = 12800, kPanMax = 12800;

// A pattern number outside the table counts as 16 steps. The result is at least 1, so FormResize
// can use it as the upper end of a clamp that starts at 1.
int32_t StepsShown() {
  if (CurrentPattern < 0 || CurrentPattern >= kPatternSlots) return 16;
  return std::clamp(PatternTable[CurrentPattern].StepCount, 1, kStepLineSteps);
}

// A knob's face and its value mark (value 0..max clockwise from 7 to 5 o'clock).
void PaintKnob(TDIB& dib, float cx, float cy, float r, int32_t value, int32_t max) {
  dib.FillDiscAA(kKnobFace, cx, cy, 0, r, 1);
  // Angles grow clockwise because y runs down. With max 12800, value 0 gives 0.75 pi (lower left),
  // 6400 gives 1.5 pi (straight up) and 12800 gives 2.25 pi (lower right). A max of 0 is divided
  // as 1.
  const float a = float(M_PI) * (0.75f + 1.5f * float(std::clamp(value, 0, max)) / float(std::max(max, 1)));
  dib.DrawThickLineAA(kKnobMark, 0, cx + std::cos(a) * r * 0.25f, cy + std::sin(a) * r * 0.25f, cx + std::cos(a) * r * 0.9f,
                      cy + std::sin(a) * r * 0.9f, std::max(0.75f, r * 0.12f), 1);
}

}  // namespace

// ---- the rows ------------------------------------------------------------------------------

TRackRows::TRackRows(TStepSeqForm* form) : TQuickGraphicControl(form), fForm(form) {
  SetSolid(true);
  SetCursor(crHandPoint);
}

void TRackRows::Paint() {
  if (TDIB* dib = Canvas().DIB) PaintRows(*dib);
}

void TRackRows::PaintRows(TDIB& dib) {
  // The whole control is filled first, since the rows may end above its bottom edge and a
  // collapsed row draws nothing but its name button.
  dib.FillRect({0, 0, Width(), Height()}, kRowsBack, 256);
  const TRackMetrics& m = fForm->Metrics;
  // Rows wholly above the view are skipped and the first one below it ends the loop, which relies
  // on Places being in order of Top. With a row height of 30 and ScrollY 45, the row at 30 lands
  // at y -15 and is still painted in part.
  for (const TRackRow& row : fForm->Places) {
    const int32_t y = row.Top - fForm->ScrollY;
    if (y + m.RowHeight <= 0) continue;
    if (y >= Height()) break;
    PaintRow(dib, row, y);
  }
}

void TRackRows::Flash(const TPublicChannel* channel) {
  // The channel's earlier flash goes first, so the fade starts over. FlashLevel takes the first
  // match, and an old entry left in the list would hide the new one.
  std::erase_if(fFlashes, [&](const TFlash& f) { return f.Channel == channel; });
  fFlashes.push_back({channel, GetTickCount()});
  Invalidate();
}

int32_t TRackRows::FlashLevel(const TPublicChannel* channel) const {
  for (const TFlash& f : fFlashes)
    if (f.Channel == channel) {
      // The subtraction is unsigned, so the elapsed time stays right when the tick count wraps
      // round to 0.
      const uint32_t elapsed = GetTickCount() - f.Start;
      if (elapsed >= kRackFlashMs) return 0;
      // The division rounds up, so the level reaches 0 no sooner than the time is over: 32 at 0
      // ms, 16 at 200 ms and still 1 at 399 ms.
      return int32_t((uint32_t(kRackFlashLevel) * (kRackFlashMs - elapsed) + kRackFlashMs - 1) / kRackFlashMs);
    }
  return 0;
}

bool TRackRows::DropFadedFlashes() {
  // The limit is the same as in FlashLevel, so a dropped entry was already painting as 0. Dispatch
  // uses the result to decide whether the timer goes on.
  std::erase_if(fFlashes, [](const TFlash& f) { return GetTickCount() - f.Start >= kRackFlashMs; });
  return !fFlashes.empty();
}

void TRackRows::PaintRow(TDIB& dib, const TRackRow& row, int32_t y) {
  // Places holds channel numbers, not pointers; a number the list no longer has a channel for is
  // left unpainted.
  TPublicChannel* c = ChanList().GetChannel(row.Channel);
  if (!c) return;
  const TRackMetrics& m = fForm->Metrics;
  const int32_t* col = m.Columns;
  // This is the scroll offset, minus ScrollY. The row's Name rectangle is kept in content
  // coordinates and needs it before it can be drawn.
  const int32_t dy = y - row.Top;
  const uint32_t colour = SwapRBOpaque(c->Color);
  if (!row.Collapsed) {
    dib.FillRect({0, y + m.RowHeight - 1, Width(), y + m.RowHeight}, kRowLine, 256);
    // Mute button: lit while the channel plays.
    const int32_t mt = y + (m.RowHeight - m.MuteWidth) / 2;
    dib.FillRoundRectAA({col[rcMute], mt, col[rcMute] + m.MuteWidth, mt + m.MuteWidth}, std::max(1, m.MuteWidth / 4),
                        c->Enabled ? kMuteOn : kMuteOff, 256);
    // Pan and volume wheels, side by side.
    const float r = float(m.KnobSize) / 2, cy = float(y) + float(m.RowHeight) / 2;
    PaintKnob(dib, float(col[rcPan]) + r, cy, r, c->Panning, kPanMax);
    PaintKnob(dib, float(col[rcPan] + m.KnobSize + int32_t(m.Scale)) + r, cy, r, c->Volume, kVolumeMax);
    // Mixer target.
    TRect target{col[rcTarget], y + (m.RowHeight - m.KnobSize) / 2, col[rcGrid] - 2, y + (m.RowHeight + m.KnobSize) / 2};
    dib.FillRect(target, ColorAdd(kRowsBack, 12), 256);
    // A target of 0 or below leaves the box empty.
    if (c->MixerTrack > 0)
      dib.DrawText(QuickFont(), std::to_string(c->MixerTrack), target, kRowTextCentred, 0xFFB0BBC0, 256);
    const TRect grid = fForm->GridRect(row.Channel);
    if (grid.Right > grid.Left) PaintGrid(dib, c, {grid.Left, y, grid.Right, y + m.RowHeight});
  }
  // Name button in the channel's colour; a selected channel's framed.
  TRect name{row.Name.Left, row.Name.Top + dy, row.Name.Right, row.Name.Bottom + dy};
  const int32_t radius = std::max(2, int32_t(3 * m.Scale));
  uint32_t fill = c->Enabled ? colour : ColorBlend(colour, kRowsBack, 128);
  // The flash is added to whichever fill was chosen, so a muted channel's button lights up too.
  // The alpha byte is set again after the addition.
  if (const int32_t flash = FlashLevel(c)) fill = ColorAdd(fill, flash) | 0xFF000000u;
  dib.FillRoundRectAA(name, radius, fill, 256);
  if (c->Selected) dib.FrameRoundRectAA(name, radius, std::max(1, int32_t(m.Scale * 1.5f)), kSelectedFrame, 256);
  if (!row.Collapsed) {
    TRect text{name.Left + int32_t(5 * m.Scale), name.Top, name.Right - int32_t(5 * m.Scale), name.Bottom};
    dib.DrawText(QuickFont(), c->GetName(1), text, kRowTextLeft, ColorAdd(colour, 128) | 0xFF000000u, 256);
  }
}

void TRackRows::PaintGrid(TDIB& dib, TPublicChannel* c, const TRect& r) {
  const TRackMetrics& m = fForm->Metrics;
  const TSSGrid* grid = c->Grid();
  const int32_t inset = std::max(2, int32_t(3 * m.Scale));
  // A channel without a grid is drawn like an empty step grid, with its steps all off.
  if (!grid || grid->Mode() == gmSteps) {
    const int32_t spb = std::max(1, StepsPerBeat);
    for (int32_t s = FirstVisibleStep, x = r.Left; s < FirstVisibleStep + VisibleSteps && x < r.Right; ++s, x += m.StepWidth) {
      const bool on = grid && grid->GetStepState(s);
      // The shade changes with the beat: at 4 steps per beat, steps 0 to 3 take the first shade, 4
      // to 7 the second and 8 to 11 the first again. It counts from the pattern's start, so the
      // bands move along with FirstVisibleStep.
      const uint32_t fill = on ? kStepOn : (s / spb) & 1 ? kStepOffB : kStepOffA;
      dib.FillRoundRectAA({x + 1, r.Top + inset, x + m.StepWidth - 1, r.Bottom - inset}, std::max(1, int32_t(2 * m.Scale)),
                          fill, 256);
    }
    return;
  }
  // Note preview: the channel's notes of the pattern over the loop, keys from low to high.
  const TRect box{r.Left + 1, r.Top + inset, r.Right - 1, r.Bottom - inset};
  dib.FillRect(box, kPreviewBack, 256);
  const TPatInfo* p = CurrentPattern >= 0 && CurrentPattern < kPatternSlots ? &PatternTable[CurrentPattern] : nullptr;
  if (!p || !p->Notes || c->PatNoteCount == 0) return;
  // Without a loop length the preview spans one bar. The floor of 1 keeps the scale from dividing
  // by zero.
  const double length = std::max<double>(CurrentLoopLength > 0 ? CurrentLoopLength : TicksPerBar, 1);
  const double sx = double(box.Right - box.Left) / length;
  const int32_t keys = std::max(1, c->PatHighKey - c->PatLowKey + 1);
  // Notes get thinner as the key range widens, down to one pixel. In a box 24 pixels high, 12 keys
  // allow 2 pixels a note.
  const int32_t noteH = std::max(1, std::min(int32_t(2 * m.Scale), (box.Bottom - box.Top) / keys));
  const uint32_t light = ColorAdd(SwapRBOpaque(c->Color), 96) | 0xFF000000u;
  const uint16_t channel = static_cast<uint16_t>(c->Index);
  for (int32_t i = 0; i < p->Notes->Count; ++i) {
    const TNoteEvent* n = p->Notes->Note(i);
    if (n->Channel != channel) continue;
    const int32_t x = box.Left + int32_t(n->Pos * sx);
    // Leaving the loop here rather than skipping the note relies on the pattern's notes being in
    // order of position.
    if (x >= box.Right) break;
    const int32_t w = std::max(1, int32_t(n->Length * sx));
    // The lowest key sits on the box's bottom edge and the highest touches its top. With 24
    // pixels, 12 keys and a note height of 2, the offsets run from 0 to 22. A single key would
    // divide by 0, hence the floor of 1.
    const int32_t y = box.Bottom - noteH - (n->Key - c->PatLowKey) * (box.Bottom - box.Top - noteH) / std::max(1, keys - 1);
    dib.FillRect({x, y, std::min(x + w, box.Right), y + noteH}, light, 256);
  }
}

void TRackRows::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TQuickGraphicControl::MouseDown(button, shift, x, y);
  const TRackMetrics& m = fForm->Metrics;
  // The click is moved into content coordinates to match Places; x needs no change, as the rows
  // scroll only vertically.
  const TPoint origin{x, y + fForm->ScrollY};
  for (const TRackRow& row : fForm->Places) {
    TPublicChannel* c = ChanList().GetChannel(row.Channel);
    if (!c) continue;
    // Collapsed channels share a line, so they are told apart by their name rectangle; a full row
    // is found by its height alone.
    if (row.Collapsed) {
      if (origin.X >= row.Name.Left && origin.X < row.Name.Right && origin.Y >= row.Name.Top && origin.Y < row.Name.Bottom) {
        // A right press with Shift gives the row its full size back.
        if (button == TMouseButton::mbRight && (shift & ssShift)) {
          c->CompactRow = 0;
          fForm->ArrangeRows();
        }
        SelectOnlyChannel(row.Channel);
        Invalidate();
        return;
      }
      continue;
    }
    if (origin.Y < row.Top || origin.Y >= row.Top + m.RowHeight) continue;
    const int32_t s = int32_t(m.Scale);
    // The mute button's hit area reaches 7 scaled pixels left, up and down, 3 right.
    if (origin.X < m.Columns[rcMute] + m.MuteWidth + 3 * s) {
      if (button != TMouseButton::mbLeft) return;
      // Shift passes true to ToggleSolo and Ctrl alone passes false; with both held, Shift
      // decides.
      if (shift & (ssShift | ssCtrl)) c->ToggleSolo((shift & ssShift) != 0);
      else c->SetEnableButtonDown(!c->Enabled, true);
      Invalidate();
      return;
    }
    if (origin.X >= row.Name.Left && origin.X < row.Name.Right) {
      // Ctrl with the left button plays a note and leaves the selection as it is.
      if (button == TMouseButton::mbLeft && (shift & ssCtrl)) {
        PlayChannelPreviewNote(c, TicksPerBeat);
      } else {
        SelectOnlyChannel(row.Channel);
        // A plain click on the name opens the channel's window, or closes it when open.
        if (button == TMouseButton::mbLeft && !(shift & (ssShift | ssAlt))) c->SetEditorVisible(-1);
      }
      Invalidate();
      return;
    }
    const TRect grid = fForm->GridRect(row.Channel);
    if (c->Grid() && origin.X >= grid.Left && origin.X < grid.Right &&
        (button == TMouseButton::mbLeft || button == TMouseButton::mbRight)) {
      // The channel is remembered so that the stroke stays with it when the pointer wanders over
      // other rows; MouseUp lets it go.
      fGridDrag = c;
      c->Grid()->MouseDown(button == TMouseButton::mbRight, origin.X - grid.Left, button == TMouseButton::mbLeft, true);
      Invalidate();
    }
    // The row under the pointer has been found, so a press on its wheels or mixer target ends here
    // with nothing done.
    return;
  }
}

void TRackRows::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  TQuickGraphicControl::MouseMove(shift, x, y);
  if (!fGridDrag || !fGridDrag->Grid()) return;
  // The rectangle is looked up anew on every move, so the stroke stays aligned if the rows were
  // laid out again in the meantime.
  const TRect grid = fForm->GridRect(fGridDrag->Index);
  fGridDrag->Grid()->MouseMove(std::max(0, x - grid.Left));
  Invalidate();
}

void TRackRows::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TQuickGraphicControl::MouseUp(button, shift, x, y);
  // The release of any button ends the stroke. If fGridDrag were kept, later moves without a
  // button would go on painting and the wheel would stay blocked.
  if (fGridDrag && fGridDrag->Grid()) fGridDrag->Grid()->MouseUp();
  fGridDrag = nullptr;
}

bool TRackRows::DoMouseWheel(TShiftState, int32_t delta, TPoint) {
  // The wheel is swallowed during a stroke, so the rows do not slide away under the pointer.
  if (fGridDrag) return true;
  // One wheel event moves one row, whatever the size of its delta; ScrollTo keeps the result in
  // range.
  fForm->ScrollTo(fForm->ScrollY - (delta > 0 ? 1 : -1) * fForm->Metrics.RowHeight);
  return true;
}

// ---- the window ----------------------------------------------------------------------------

TStepSeqForm::TStepSeqForm(TComponent* owner) : TKwBaseVectorForm(owner) {
  SetName("StepSeqForm");
  ApplyMainDispMetrics(this);
  SetCaption("Channel rack");
  SetColor(0x403C34);
  KeyPreview = true;
  const TDispMetrics* dm = GetControlDispMetrics(this);
  // Without display metrics the rack is laid out at scale 1.
  Metrics = RackMetricsFor(dm ? dm->Scale : 1.f);
  FilterSelect = new TQuickCombo(this);
  FilterSelect->SetName("FilterSelect");
  FilterSelect->SetHint("|^d^^PgUp/PgDn^Channel display filter");
  FilterSelect->SetAlign(TAlign::alLeft);
  FilterSelect->SetWidth(Metrics.NameWidth);
  FilterSelect->SetParent(NewCaption);
  FilterSelect->OnChange = MakeNotify<&TStepSeqForm::FilterSelectChange>(this);
  Rows = new TRackRows(this);
  Rows->SetName("RackRows");
  Rows->SetAlign(TAlign::alClient);
  Rows->SetParent(this);
  OnResize = MakeNotify<&TStepSeqForm::FormResize>(this);
  OnKeyDown = MakeEvent<&TStepSeqForm::FormKeyDown>(this);
  ApplyStyle(3);
  // The width that fits the pattern's steps is an inner one, so the window's own frame (Width less
  // ClientWidth) is added.
  const int32_t width = RackMaxInnerWidth(Metrics, StepsPerBeat, StepsShown(), 0, 0) + Width() - ClientWidth();
  SetBounds(Left(), Top(), std::max(width, RackMinInnerWidth(Metrics, StepsPerBeat, 0, 0)), int32_t(420 * Metrics.Scale));
}

TStepSeqForm::~TStepSeqForm() {
  // The pointer is cleared only by the window it names, so destroying another instance leaves it
  // alone.
  if (StepSeqForm == this) StepSeqForm = nullptr;
}

void TStepSeqForm::ShowAndActivate() {
  Show();
  BringToFront();
  if (Parent()) ActivateChildForm();
}

int32_t TStepSeqForm::GridWidth() const { return VisibleSteps * Metrics.StepWidth; }

// Builds two parallel lists, channel number and collapsed state, from ShownChannels and has
// ArrangeRackRows place them. It refills Places, so pointers from PlaceOf do not outlast this
// call.
void TStepSeqForm::ArrangeRows() {
  std::vector<int32_t> shown;
  std::vector<bool> collapsed;
  shown.reserve(ShownChannels.size());
  for (const TPublicChannel* c : ShownChannels) {
    shown.push_back(c->Index);
    collapsed.push_back(c->CompactRow != 0);
  }
  ContentHeight = ArrangeRackRows(Metrics, shown, collapsed, Rows ? Rows->Width() : ClientWidth(), Places);
  // Scrolling to the current offset clamps it to the new height, so ContentHeight must be set
  // before. If a filter shrinks the content from 900 to 300 pixels in a view of 400, an offset of
  // 500 falls back to 0.
  ScrollTo(ScrollY);
  UpdateSizeLimits();
  if (Rows) Rows->Invalidate();
}

void TStepSeqForm::UpdateSizeLimits() {
  // The window base keeps no limits of its own yet: the resize handler holds the steps shown.
}

const TRackRow* TStepSeqForm::PlaceOf(int32_t channel) const {
  for (const TRackRow& r : Places)
    if (r.Channel == channel) return &r;
  return nullptr;
}

TRect TStepSeqForm::GridRect(int32_t channel) const {
  const TRackRow* r = PlaceOf(channel);
  if (!r || r->Collapsed) return {};
  const int32_t left = Metrics.Columns[rcGrid];
  return {left, r->Top - ScrollY, left + GridWidth(), r->Top - ScrollY + Metrics.RowHeight};
}

// The screen point goes to the control's coordinates and then, with ScrollY added, to those of
// Places. Rows must exist; FilesDropped checks that before it calls.
TRackHit TStepSeqForm::HitTestRow(TPoint screen) const {
  const TPoint p = Rows->ScreenToClient(screen);
  return HitTestRackRows(Places, {p.X, p.Y + ScrollY}, ChanList().Count());
}

void TStepSeqForm::ScrollTo(int32_t y) {
  const int32_t h = Rows ? Rows->Height() : ClientHeight();
  // Content shorter than the view gives an upper end of 0, so it cannot be scrolled.
  ScrollY = std::clamp(y, 0, std::max(0, ContentHeight - h));
  if (Rows) Rows->Invalidate();
}

void TStepSeqForm::ScrollIntoView(int32_t channel) {
  const TRackRow* r = PlaceOf(channel);
  if (!r || !Rows) return;
  // Scrolls no further than needed: a row above the view goes to its top edge, one below to its
  // bottom edge. With a row height of 30, a view of 300 and no scroll, the row at 300 scrolls the
  // list to 30.
  if (r->Top < ScrollY) ScrollTo(r->Top);
  else if (r->Top + Metrics.RowHeight > ScrollY + Rows->Height()) ScrollTo(r->Top + Metrics.RowHeight - Rows->Height());
}

void TStepSeqForm::FormResize(TObject*) {
  const int32_t inner = Rows ? Rows->Width() : ClientWidth();
  // Counts the whole steps that fit beside the left area, from 1 up to the pattern's length. With
  // 400 pixels left and steps 20 wide, 20 would fit, but a pattern of 16 steps shows 16.
  VisibleSteps = std::clamp((inner - Metrics.LeftArea()) / std::max(1, Metrics.StepWidth), 1, StepsShown());
  StepWidth = Metrics.StepWidth;
  ArrangeRows();
}

// Brings the selector and the rows up to date from the model. VisibleSteps is not worked out here;
// it stays as the last resize left it.
void TStepSeqForm::Refresh() {
  StepWidth = Metrics.StepWidth;
  ShowFilterGroups();
  ArrangeRows();
}

void TStepSeqForm::ShowFilterGroups() {
  // The two fixed entries come first, so group g stands at item g + 2. FilterSelectChange and
  // CycleFilterGroup count on that offset.
  std::vector<std::string> rows = {"All", "-"};
  for (int32_t g = 0; g < ChannelFilterGroupCount(); ++g) rows.push_back(GetChannelFilterGroupName(g));
  TStringList& items = FilterSelect->Items();
  // The items are compared first and rebuilt only on a difference, so an ordinary refresh leaves
  // the selector's list untouched.
  bool same = items.Count() == int32_t(rows.size());
  for (int32_t i = 0; same && i < items.Count(); ++i) same = items[i] == rows[size_t(i)];
  if (!same) {
    items.Clear();
    for (const std::string& r : rows) items.Add(r);
  }
  const int32_t group = SelectedFilterGroup;
  FilterSelect->SetItemIndex(group >= 0 && group < ChannelFilterGroupCount() ? group + 2 : 0);
}

void TStepSeqForm::FilterSelectChange(TObject*) {
  const int32_t row = FilterSelect->GetItemIndex();
  // "All", the separator and no selection at all give -1, which shows the channels unfiltered. The
  // filter must be applied before Refresh, which lays out ShownChannels.
  ShowChannelFilterGroup(row >= 2 ? row - 2 : -1);
  Refresh();
  ShowHintBarText("^^" + std::to_string(ShownChannels.size()) + " channels^" + GetChannelFilterGroupName(SelectedFilterGroup));
}

// Handles the rack's keys and sets the key to 0 to mark it used. Combinations with Alt and keys
// the rack has no use for return early with the key intact.
void TStepSeqForm::FormKeyDown(TObject*, uint16_t& key, TShiftState shift) {
  if (shift & ssAlt) return;
  const bool ctrl = shift & ssCtrl;
  switch (key) {
    case VK_PRIOR: CycleFilterGroup(-1); break;
    case VK_NEXT: CycleFilterGroup(1); break;
    case VK_HOME: ScrollTo(0); break;
    // The full height is past the last valid offset; ScrollTo cuts it back to the end of the list.
    case VK_END: ScrollTo(ContentHeight); break;
    case VK_UP:
    case VK_DOWN: {
      const int32_t c = SelectNextChannel(key == VK_UP ? -1 : 1);
      if (c >= 0) ScrollIntoView(c);
      Rows->Invalidate();
      break;
    }
    default: {
      if (key < '0' || key > '9') return;
      // The number keys name the list's first ten channels, whatever the filter shows.
      TPublicChannel* c = ChanList().GetChannel(key == '0' ? 9 : key - '1');
      if (c) {
        if (ctrl) c->ToggleSolo(false);
        else c->SetEnableButtonDown(!c->Enabled, true);
        Rows->Invalidate();
      }
      break;
    }
  }
  key = 0;
}

// ---- dropped files ----------------------------------------------------------------------

void TStepSeqForm::CreateWnd() {
  // The base creates the window first, as the drop registration needs its handle. The registration
  // belongs to the handle, so it is made here, where a recreated window gets it again.
  TKwBaseVectorForm::CreateWnd();
  DragAcceptFiles(Handle(), true);
}

void TStepSeqForm::Dispatch(TMessage& m) {
  if (m.Msg == WM_TIMER && m.WParam == kRackFlashTimerId) {
    // The rows are repainted once more after the timer is stopped, so the last faint tint is wiped
    // off the button.
    if (!Rows || !Rows->DropFadedFlashes()) KillTimer(Handle(), kRackFlashTimerId);
    if (Rows) Rows->Invalidate();
    return;
  }
  if (m.Msg != WM_DROPFILES) {
    TKwBaseVectorForm::Dispatch(m);
    return;
  }
  const TDroppedFiles dropped = TakeDroppedFiles(HDROP(m.WParam));
  m.Result = FilesDropped(dropped.Names, ClientToScreen(dropped.Point)) ? 1 : 0;  // 1: taken
}

bool TStepSeqForm::FilesDropped(const std::vector<std::string>& files, TPoint screen) {
  if (files.empty() || !Rows) return false;
  const TPoint local = Rows->ScreenToClient(screen);
  // Outside the rows the drop is the main window's, whose own drop handling is not here yet.
  if (local.X < 0 || local.Y < 0 || local.X >= Rows->Width() || local.Y >= Rows->Height()) return false;
  const TRackHit hit = HitTestRow(screen);
  const std::string& first = files.front();
  // A dot before the last slash belongs to a folder, so "/a.b/kick" has no extension while
  // "/a/kick.mid" gives ".MID".
  const size_t dot = first.find_last_of('.'), slash = first.find_last_of('/');
  const std::string ext =
      dot == std::string::npos || (slash != std::string::npos && dot < slash) ? std::string() : UpperCaseAscii(first.substr(dot));
  const bool channelData = ext == ".TPR" || ext == ".TSC" || ext == ".MID";
  // Any other file dropped on a row's step grid toggles the step there, as a click would.
  if (!channelData && hit.OnRow) {
    TPublicChannel* c = ChanList().GetChannel(hit.Channel);
    const TRect grid = GridRect(hit.Channel);
    if (c && c->Grid() && c->Grid()->Mode() == gmSteps && local.X >= grid.Left && local.X < grid.Right)
      c->Grid()->Click(local.X - grid.Left);
  }
  BringToFront();
  // On a row the first file replaces that channel's content; every other file gets a channel
  // of its own after it (between rows, every file does, at that place).
  const int32_t start = std::clamp(hit.Channel, 0, ChanList().Count());
  // Three files dropped on row 2 make two channels, at 3 and 4; dropped between rows at place 2,
  // they make three, at 2, 3 and 4. Either way the files then load into channels 2, 3 and 4 in
  // order.
  const size_t made = hit.OnRow ? files.size() - 1 : files.size();
  for (size_t i = 0; i < made; ++i)
    if (!AddChannel(start + int32_t(i) + (hit.OnRow ? 1 : 0), 0)) break;
  SelectOnlyChannel(start);
  for (size_t i = 0; i < files.size(); ++i)
    if (TPublicChannel* c = ChanList().GetChannel(start + int32_t(i))) c->LoadFile(files[i], 7);
  // ShownChannels has to include the new channels before Refresh, which lays out the rows from it.
  RebuildShownChannels();
  Refresh();
  return true;
}

// ---- opening -------------------------------------------------------------------------------

TStepSeqForm* CreateChannelRack(TWinControl* parent) {
  // A second call returns the existing window and ignores the parent passed in.
  if (StepSeqForm) return StepSeqForm;
  StepSeqForm = new TStepSeqForm(parent ? static_cast<TComponent*>(parent) : nullptr);
  if (parent) {
    StepSeqForm->SetParent(parent);
    // A docked rack starts in the parent's top left corner, cut down to the parent's client area
    // if it is larger.
    StepSeqForm->SetBounds(0, 0, std::min(StepSeqForm->Width(), parent->ClientWidth()),
                           std::min(StepSeqForm->Height(), parent->ClientHeight()));
  }
  RefreshStepGrids();
  StepSeqForm->Refresh();
  return StepSeqForm;
}

void ToggleChannelRack(TWinControl* parent) {
  TStepSeqForm* f = CreateChannelRack(parent);
  // Only a rack in front is hidden; one that is visible behind another window is raised instead.
  if (f->InFront()) {
    f->Hide();
    return;
  }
  f->ShowAndActivate();
}

bool ChannelRackVisible() { return StepSeqForm && StepSeqForm->Visible(); }

void RefreshChannelRack() {
  if (StepSeqForm) StepSeqForm->Refresh();
}

void CycleFilterGroup(int32_t step) {
  const int32_t count = ChannelFilterGroupCount();
  // Adding 1 moves "All" from -1 to 0, so "All" and the groups form one ring of count + 1 places.
  // With 3 groups, going up from group 2 gives place 4, which wraps to 0 and so to "All"; going
  // down from "All" lands on group 2.
  const int32_t group = WrapIndex(int64_t(SelectedFilterGroup) + 1 + step, count + 1) - 1;
  if (StepSeqForm) {
    // The selector shows the group and its change handler applies it.
    StepSeqForm->FilterSelect->SetItemIndex(group + 2 > 1 ? group + 2 : 0);
    // The handler reads the group back from the selector, so the item must be set before it runs.
    StepSeqForm->FilterSelect->OnChange(StepSeqForm->FilterSelect);
    return;
  }
  ShowChannelFilterGroup(group);
}

// Without a window handle there is nothing to hang the timer on, so the flash is not recorded.
// Setting a timer with an id already in use replaces it, so flashes in quick succession share one
// timer.
void FlashChannelButton(const TPublicChannel* channel) {
  if (!channel || !StepSeqForm || !StepSeqForm->Rows || !StepSeqForm->HandleAllocated()) return;
  StepSeqForm->Rows->Flash(channel);
  // The fade repaints at about 30 frames a second until the last flash has gone.
  SetTimer(StepSeqForm->Handle(), kRackFlashTimerId, 33, nullptr);
}

}  // namespace kw
