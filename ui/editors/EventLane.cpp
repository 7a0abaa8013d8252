// The editor window's lane controls: damage collection, touch gestures, the event lane's
// painting of automation bars and note-property stems, and its mouse editing.
#include "ui/editors/EventLane.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "core/AllTools.h"
#include "core/ColorTools.h"
#include "core/EngineLocks.h"
#include "core/HintBar.h"
#include "engine/ChanList.h"
#include "engine/PublicChannel.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickScroller.h"
#include "gui/base/SysBtn.h"
#include "gui/base/TouchInput.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/base/QuickBtn.h"
#include "gui/controls/WAVWheel.h"
#include "gui/vcl/Messages.h"
#include "platform/CodePage.h"
#include "song/CtrlRecChannel.h"
#include "song/EventIDs.h"
#include "song/NoteRecChannel.h"
#include "song/PositionTexts.h"
#include "song/SongClock.h"
#include "song/ProjectSettings.h"
#include "song/Undo.h"
#include "gui/controls/QuickMIDIKb.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/KbDIBmpList_PRText.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/playlist/AUTracksPanel.h"
#include "ui/playlist/ClipLanes.h"

namespace kw {

// When set, BuildVisibleNotes keeps the notes that do not belong to the window's EditorKey in a
// second list, and PaintNoteStems draws that list first, beneath the editable notes.
bool GhostChannels = false;
// Draws a line from a stem to the end of its note. The line can run far past the ticks being
// edited, so a right-button ramp repaints the whole lane while this is set.
bool NotePropLength = true;
// Read in MouseUp: a stroke drawn in snap steps is smoothed on release, from one snap cell before
// it to one cell after it.
bool AutoSmoothing = false;

// The index is what NoteColumn holds, so the order matters: LoadChannelColumnNames renames entries
// 3 and 4, and CycleNoteColumn starts at entry 1. After the name come the byte's offset in the
// note's ParamBytes, the highest value, the centre, and whether the lane is bipolar.
const TNoteColumn NoteColumns[kNoteColumns] = {
    {"Pan", 4, 128, 64, true},       {"Velocity", 5, 128, 100, false}, {"Release", 2, 128, 64, false},
    {"Mod X", 6, 255, 128, true},    {"Mod Y", 7, 255, 128, true},     {"Fine pitch", 0, 240, 120, true},
};

// Cuts a plugin's raw name at its first NUL, limits it to 260 bytes and passes it through
// CleanUtf8. The limit does not split a character: when a three-byte one starts at byte 259,
// raw[260] is a continuation byte, so the cut moves back to 259.
std::string PluginNameText(std::string_view raw) {
  constexpr size_t kMaxNameBytes = 260;
  // Without a terminator find returns npos, which is larger than the size, so the minimum keeps
  // the whole text.
  raw = raw.substr(0, std::min(raw.find('\0'), raw.size()));
  if (raw.size() > kMaxNameBytes) {
    size_t cut = kMaxNameBytes;
    // Back to the start of the character the limit falls in.
    while (cut > 0 && (uint8_t(raw[cut]) & 0xC0) == 0x80) --cut;
    raw = raw.substr(0, cut);
  }
  return CleanUtf8(raw);
}

namespace {

// The colours of a lane edit's range: entry 2 for the delete tool, 3 for the others.
constexpr uint32_t kEditRangeColours[5] = {0x9090F4, 0xE2A372, 0x9090F4, 0x90F490, 0x4E4434};
// SelectEventID trims the recent list to one less than this before it inserts, so the list ends at
// 50 entries at the most.
constexpr int32_t kMaxRecentIds = 50;

int32_t DibColour(uint32_t colour) { return int32_t(SwapRBOpaque(colour)); }

// The disc routine's coverage (r² - d²) / 2r is half covered half a pixel inside its radius
// and a little short of the true area: this radius gives a disc of radius r's area.
float DiscRoutineRadius(float r) { return r + 0.5f + 0.125f / r; }

// The tools that write values during a drag, for events and for note properties alike. Delete and
// interpolate are left out: they have branches of their own in EditEvents, EditNoteColumn and
// MouseUp.
bool EditsValues(int32_t tool) {
  return tool == etDraw || tool == etPaint || tool == etSlice || tool == etMute || tool == etPolyPaint;
}

}  // namespace

// ---- TEventPanel -------------------------------------------------------------------------

TEventPanel::TEventPanel(TEventEditForm* window, int32_t laneKind)
    : TQuickGraphicControl(window), Window(window), LaneKind(laneKind) {
  SetParent(window);
  Touch.InteractiveGestures = igPan | igZoom | igRotate | igTwoFingerTap | igPressAndTap;
  Touch.InteractiveGestureOptions = igoParentPassthrough;
  // A long touch becomes a right press (the note grid opens the note's properties with it).
  Touch.TabletOptions = toPressAndHold;
}

// Creates the bar as a child of the window rather than of the lane. It starts hidden with an empty
// range; UpdateLaneScrollBars gives it range, line and page sizes later. The derived constructors
// attach the handlers, so they have to call this first.
void TEventPanel::MakeScrollBar() {
  TEventEditForm& w = *Window;
  ScrollBar = new TNumBar(&w);
  ScrollBar->SetName(LaneKind == lkEventLane ? "EventScroller" : "PianoScroller");
  ScrollBar->SetVisible(false);
  ScrollBar->SetParent(&w);
  ScrollBar->SetOrientation(TTrackBarOrientation::trVertical);
  // Knob as long as the view against the rows (one pixel scrolls one pixel), even lengths.
  ScrollBar->SetOptions(nbSlideKnob | nbSnapKnobWidth | nb1To1KnobWidth);
  ScrollBar->SetSmoothingTime(300);
  ScrollBar->SetPageSizeInt(1);
  ScrollBar->SetRange(0, 0, 0);
  // The colours and styles are copied once, here, so the time scroller has to exist before the
  // lanes are made for the bars to match it.
  if (TQuickScroller* t = w.TimeScroller) {
    ScrollBar->SetColor(t->Color());
    ScrollBar->SetBtnStyle(t->BtnStyle());
    ScrollBar->SetStyle(t->Style());
  }
}

// The window stops its edge scroll itself when it detaches; the lanes go with it.
TEventPanel::~TEventPanel() = default;

// Rounds down: at a scale of 1.25, 40 becomes 50 and 3 becomes 3.
int32_t TEventPanel::ScaledInt(double v) const { return int32_t(std::floor(v * Window->Metrics().Scale)); }

// Damage.Left doubles as the state: kDamageOff means not collecting, kDamageEmpty means collecting
// with nothing gathered yet, and a smaller value is the left edge of a real rectangle. There is no
// nesting; the first FlushDamage ends the collecting.
void TEventPanel::BeginDamage() { Damage.Left = kDamageEmpty; }

void TEventPanel::FlushDamage() {
  if (Damage.Left < kDamageEmpty) InvalidateRect(Damage);
  Damage.Left = kDamageOff;
}

// While collecting, the rectangles grow into one bounding box: {10,0,20,50} and {40,0,60,50} give
// {10,0,60,50}. Otherwise the rectangle is invalidated at once, so callers need not know whether a
// collection is open.
void TEventPanel::AddDamage(const TRect& rect) {
  if (!Collecting()) {
    InvalidateRect(rect);
  } else if (Damage.Left == kDamageEmpty) {
    Damage = rect;
  } else {
    Damage = {std::min(Damage.Left, rect.Left), std::min(Damage.Top, rect.Top), std::max(Damage.Right, rect.Right),
              std::max(Damage.Bottom, rect.Bottom)};
  }
}

// Unpacks the gesture that the message carries as a pointer in LParam and reports in Result
// whether DoGesture took it. A gesture message with a null pointer goes to the base class like the
// others.
void TEventPanel::Dispatch(TMessage& message) {
  if (message.Msg == CM_GESTURE && message.LParam) {
    bool handled = false;
    DoGesture(*reinterpret_cast<const TGestureEventInfo*>(message.LParam), handled);
    message.Result = handled ? 1 : 0;
    return;
  }
  TQuickGraphicControl::Dispatch(message);
}

// Fetches the bitmap and clip for the current paint. It returns false when the canvas has no
// bitmap, and Paint must then draw nothing.
bool TEventPanel::PaintBegin() {
  PaintDIB = Canvas().DIB;
  if (!PaintDIB) return false;
  PaintClip = PaintDIB->GetClipRect();
  return true;
}

// Darkens the two outermost columns on both sides, the outer ones more. These columns belong to
// the lane's edge and not to the time under them, so ScrollBy has to repaint them after it moves
// the picture.
void TEventPanel::PaintEdgeShade(TDIB& dib, const TRect& clip) {
  if (!Window->KeepLabelsOnScreen) return;
  const int32_t w = Width();
  for (auto [x, opacity] : {std::pair{0, 48}, std::pair{w - 1, 48}, std::pair{1, 12}, std::pair{w - 2, 12}})
    dib.FillRect({x, clip.Top, x + 1, clip.Bottom}, 0xFF000000u, opacity);
}

// DragMode holds the running gesture from its begin to its end; a begin that arrives while it is
// non-zero starts nothing new. The anchors taken at the begin are static, so they belong to the
// lane that last began a gesture.
void TEventPanel::DoGesture(const TGestureEventInfo& info, bool& handled) {
  TEventEditForm& w = *Window;
  handled = true;
  const bool begin = (info.Flags & GF_BEGIN) != 0, end = (info.Flags & GF_END) != 0;
  const int32_t x = info.Location.X, y = info.Location.Y;
  static double anchor = 0, span = 0;
  static int32_t vAnchor = 0;
  TNumBar* bar = ScrollBar && ScrollBar->Visible() ? ScrollBar : nullptr;
  switch (info.GestureID) {
    case GID_ZOOM:
    case GID_PAN: {
      const int32_t mode = info.GestureID == GID_ZOOM ? dmPinch : dmPan;
      if (begin && DragMode == 0) {
        DragMode = mode;
        anchor = (w.View.ScrollPixels + x) * w.View.TicksPerPixel;
        // Finger distance times visible length stays constant during a pinch. Fingers 100 apart
        // over 4000 ticks give 400000, so at a distance of 200 the view shows 2000 ticks. The
        // lower bound of 1 here and below keeps a zero distance from dividing by zero.
        span = std::max(info.Distance, 1) * (w.TimeScroller ? w.TimeScroller->SelLength() : 0);
        vAnchor = (bar ? bar->GetPosition() : 0) + y;
      } else if (DragMode == dmPinch && mode == dmPinch && w.TimeScroller) {
        const double range = span / std::max(info.Distance, 1);
        const double rw = std::max(w.RulerWidth(), 1);
        // Chooses the start that keeps the anchor tick under the fingers, with the ticks per pixel
        // that ScrollUpdate derives from the range. For a width of 1000 and a range of 2000 that
        // is about 2, so anchor 5000 at x 100 starts the view near tick 4800.
        const double start = anchor - x * (range - 0.5) / (rw - 0.5);
        w.TimeScroller->SetViewRange(0, start, start + range);
        if (bar) bar->ScrollTo(0, vAnchor - y);
      } else if (DragMode == dmPan && mode == dmPan && w.TimeScroller) {
        // The position is worked out from the tick caught at the begin and not from the last move,
        // so rounding does not add up along the pan.
        w.TimeScroller->SetPosition(anchor - x * w.View.TicksPerPixel);
        if (bar) bar->ScrollTo(0, vAnchor - y);
      }
      if (end) DragMode = 0;
      return;
    }
    case GID_ROTATE:
      // The row height of the note grid and the clip lanes; the event lane has no rows.
      handled = LaneKind != lkEventLane && w.VZoomSelect;
      if (!handled) return;
      if (begin && DragMode == 0) {
        DragMode = dmRotate;
        span = w.VZoomSelect->Value();
      } else if (DragMode == dmRotate) {
        // The exponent comes to 16 times Angle / 65536. An angle of 4096 gives 1 and doubles the
        // height held at the begin; a negative angle shrinks it. Starting from that stored height
        // keeps the turn reversible.
        const double h = span * std::pow(2.0, (info.Angle / 65536.0 * 2 * M_PI) * 8 / M_PI);
        w.VZoomSelect->SetValue(int32_t(std::lround(h)), true);
      }
      if (end) DragMode = 0;
      return;
    case GID_TWOFINGERTAP:
      if (DragMode == 0) w.ZoomToFit((w.View.ScrollPixels + x) * w.View.TicksPerPixel);
      return;
    // The second finger's place relative to the first picks the action. At scale 1 the limit is 40
    // pixels: (0, 50) presses at the first finger, (0, -50) slices, (60, 30) and (-60, -30) undo,
    // (60, -30) is a left press and (-60, 30) a right press.
    case GID_PRESSANDTAP: {
      if (LaneKind != lkNoteGrid && LaneKind != lkClipLanes) {
        handled = false;
        return;
      }
      if (begin && DragMode == 0) {
        const TPoint tap = info.TapLocation;
        // Two identical points have no direction to read, so the gesture is taken and nothing is
        // pressed.
        if (tap.X == x && tap.Y == y) return;
        const int32_t dx = tap.X - x, dy = tap.Y - y, limit = ScaledInt(40);
        uint16_t shift = kTouchPress;
        int32_t button = 0;  // left
        TPoint press = tap;
        bool slice = false;
        if (std::abs(dx) < limit && dy > 0) {
          shift = kTouchBelow;
          press = info.Location;
        } else if (std::abs(dx) < limit) {
          shift = kTouchSlice;
          slice = true;
        } else if (int64_t(dx) * dy > 0) {
          // A diagonal swipe undoes: a step to the lower right, backwards to the upper left.
          const std::string text = dx > 0 ? ToggleUndo() : UndoStep(UndoLevel() + 1);
          if (MainForm) MainForm->SetHintBarText(text);
          return;
        } else if (dx < 0) {
          button = 1;  // right
        }
        if (!TouchMouse) {
          // No mouse tools take the press yet: the gesture stays unhandled.
          handled = false;
          return;
        }
        SetMouseCapture(true);
        // The press handler is run with a borrowed tool: slice for an upward tap, draw in place of
        // zoom. The window's own tool is put back right after the press, so later moves and the
        // release run with that one.
        const int32_t tool = w.Tool;
        if (slice) w.Tool = etSlice;
        else if (w.Tool == etZoom) w.Tool = etDraw;
        TouchMouse(this, 0, button, shift, press);
        w.Tool = tool;
        TouchDrag = true;
        DragMode = 4;
      } else if (DragMode != 0 && TouchDrag) {
        const uint16_t shift = DragMode == 4 ? kTouchPress : DragMode == 7 ? kTouchSlice : kTouchBelow;
        if (TouchMouse) TouchMouse(this, 1, DragMode == 5 ? 1 : 0, shift, info.Location);
      }
      // Tested apart from the begin, so an event with both flags presses and releases. TouchDrag
      // is set only after a press was sent; a begin that undid a step or found no handler
      // therefore has no release to send and no capture to give back.
      if (end && TouchDrag) {
        if (TouchMouse) TouchMouse(this, 2, 0, 0, info.Location);
        TouchDrag = false;
        DragMode = 0;
        SetMouseCapture(false);
      }
      return;
    }
    default: handled = false;
  }
}

// ---- TEventPanel_EE: what the lane shows ---------------------------------------------------

TEventPanel_EE::TEventPanel_EE(TEventEditForm* window) : TEventPanel(window, lkEventLane) {
  SetName("EventLane");
  SetCursor(crCross);
  // Each column gets a short name and a caption, for example "Fine pitch" and "Note fine pitch".
  // The characters pass through unsigned char because tolower is undefined for negative values.
  for (int32_t c = 0; c < kNoteColumns; ++c) {
    std::string lower = NoteColumns[c].Name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    ColumnNames[c][0] = NoteColumns[c].Name;
    ColumnNames[c][1] = "Note " + lower;
  }
  MakeScrollBar();
  ScrollBar->OnChange = MakeNotify<&TEventEditForm::EventScrollerChange>(window);
  ScrollBar->OnSetKnobWidth = MakeEvent<&TEventEditForm::EventScrollerSetKnobWidth>(window);
}

// Refreshes the names of columns 3 and 4 for the channel in the piano roll. Outside it, or without
// a channel, the names stay as they were.
void TEventPanel_EE::LoadChannelColumnNames() {
  TPublicChannel* channel = Window->Kind == kPianoRoll ? ChanList().GetChannel(Window->ChannelIndex) : nullptr;
  if (!channel) return;
  // The per-note parameters a voice carries in its mod X and mod Y bytes: a filter's cutoff
  // and resonance unless the channel's plugin names its own.
  static const char* const kFilter[2][2] = {{"Filt. cut", "Note filter cutoff frequency"},
                                            {"Filt. res", "Note filter resonance (Q)"}};
  // The defaults are written first on each call, so names from a former plugin do not linger.
  // Answer 0 marks the parameter as unsupported, 2 fetches the plugin's own names, and other
  // answers keep the filter names.
  for (int32_t i = 0; i < 2; ++i) {
    std::string* names = ColumnNames[3 + i];
    names[0] = kFilter[i][0];
    names[1] = kFilter[i][1];
    if (!channel->Plugin) continue;
    const intptr_t answer = channel->Plugin->Dispatch(7, i, 0);
    if (answer == 0) {
      names[0] = "Unsupported " + std::to_string(i + 1);
      names[1] = "Unsupported parameter " + std::to_string(i + 1);
    } else if (answer == 2) {
      names[0] = PluginNameText(channel->Plugin->GetName(4, i, 0));
      names[1] = PluginNameText(channel->Plugin->GetName(5, i, 0));
    }
  }
}

// The hue comes from the low 16 bits, so the same control has the same colour in different
// channels, while neighbouring controls lie 77 degrees apart: 5 gives 385 % 360 = 25 degrees, 6
// gives 102.
void TEventPanel_EE::UpdateLaneColors(int32_t id) {
  const uint32_t c = HSLToColor(float(((id & 0xFFFF) * 77) % 360) / 360.0f, 0.75f, 0.4f) & 0xFFFFFF;
  LaneColor = ColorAdd(c, 30) & 0xFFFFFF;
  LaneColor2 = ColorAdd(c, -18) & 0xFFFFFF;
}

// Switches the lane from note properties to automation of one ID. The lane holds no ID while
// another editor of the same ID closes, and takes the new one afterwards together with its range,
// flags and colours.
void TEventPanel_EE::SelectEventID(int32_t id) {
  TEventEditForm& w = *Window;
  w.NoteColumn = -1;
  // The lane no longer shows note bytes, so the grid's damage calls must stop reaching it.
  // SelectNoteColumn links the two again.
  if (TEventPanel_PR* grid = NoteGridOf(&w)) grid->LinkedLane = nullptr;
  LowID = HighID = kNoLaneId;
  // One ID is edited in one window: another event editor showing it closes.
  if (TEventEditForm* other = FindEventEditForm(id); other && other != &w && other->Kind == kEventEditor)
    other->CloseEditor();
  // Erasing before inserting moves a known ID to the front without leaving a duplicate behind.
  RecentEventIDs.erase(std::remove(RecentEventIDs.begin(), RecentEventIDs.end(), id), RecentEventIDs.end());
  if (int32_t(RecentEventIDs.size()) >= kMaxRecentIds) RecentEventIDs.resize(kMaxRecentIds - 1);
  RecentEventIDs.insert(RecentEventIDs.begin(), id);
  LowID = HighID = id;
  uint8_t flags = 0;
  GetEventRange(id, LaneMin, LaneMax, flags);
  if (LaneMin == LaneMax) {
    // An ID without a range shows nothing; one step keeps the lane's arithmetic defined.
    LowID = HighID = kNoLaneId;
    // Without this step, adding one to a minimum of INT32_MAX would overflow.
    if (LaneMin == INT32_MAX) --LaneMin;
    LaneMax = LaneMin + 1;
  }
  LaneIsFloat = (flags & 2) != 0;
  LaneBipolar = (flags & 4) != 0;
  UpdateLaneColors(id);
  Invalidate();
  if (TEventPanel_PR* grid = NoteGridOf(&w)) grid->Invalidate();
  if (w.EventZoomSelect) {
    // IDs whose values need a closer look open zoomed in: the tempo, and a channel's fine pitch,
    // whose cents span a range too wide to pick one from at full view.
    const int32_t low = int32_t(uint32_t(id) & 0x8000FFFFu);
    // The mask drops the channel number in bits 16 to 30, so the fine pitch of channel 3 compares
    // equal to kChannelPitchL. It keeps the sign bit, so a negative ID does not match by its low
    // half.
    const int32_t preset = id == kTempoID ? 7 : id < kChannelIDEnd && low == kChannelPitchL ? 20 : 1;
    // EventZoomSelectChange reads LaneBipolar to place a fresh scroll range, so the lane's flags
    // have to be set before the zoom.
    w.EventZoomSelect->SetValue(preset, true);
  }
  GridMinor = 16;
  w.UpdateSelectorTexts();
}

// Switches the lane to a byte of the notes. Out-of-range columns are clamped, and the grid is
// linked so that its note edits collect damage in this lane too.
void TEventPanel_EE::SelectNoteColumn(int32_t column) {
  TEventEditForm& w = *Window;
  column = std::clamp(column, 0, kNoteColumns - 1);
  const TNoteColumn& c = NoteColumns[column];
  w.NoteColumn = column;
  if (TEventPanel_PR* grid = NoteGridOf(&w)) grid->LinkedLane = this;
  LaneBipolar = c.Bipolar;
  LaneMin = 0;
  // Rounds an odd maximum up to an even one: 255 becomes 256, which puts the middle exactly on
  // 128. The lane can therefore yield 256, and EditNoteColumn has to limit a value to the column's
  // maximum before it stores a byte.
  LaneMax = (c.Maximum + 1) & ~1;
  LaneIsFloat = false;
  ColumnOffset = c.Offset;
  // With -1 PaintLane still paints, while EditEvents and the event part of MouseUp refuse to work.
  // The value -2 from DetachEditorLanes stops the painting as well.
  LowID = HighID = -1;
  GridMinor = c.Offset == 0 ? 24 : 16;
  w.UpdateSelectorTexts();
  Invalidate();
  if (TEventPanel_PR* grid = NoteGridOf(&w)) grid->Invalidate();
}

// Coming from automation it starts at Velocity; after the last column it wraps round to Pan.
void TEventPanel_EE::CycleNoteColumn() {
  SelectNoteColumn(Window->NoteColumn < 0 ? 1 : (Window->NoteColumn + 1) % kNoteColumns);
}

// The note column is tested first, because LowID is -1 while one is shown. Without a column or a
// valid ID the caption is empty.
std::string TEventPanel_EE::ControlCaption() {
  LoadChannelColumnNames();
  if (Window->NoteColumn >= 0 && Window->NoteColumn < kNoteColumns) return ColumnNames[Window->NoteColumn][1];
  if (LowID < 0 || LowID == kNoLaneId) return std::string();
  return EventCaptionName(LowID, Window->Kind == kPianoRoll ? Window->ChannelIndex : -1);
}

// The upper 16 bits of an ID are its channel. With a channel called "Kick", "Kick - Volume" is
// shortened to "Volume". A name that consists of the prefix alone stays whole, so the shortening
// cannot leave an empty caption.
std::string EventCaptionName(int32_t id, int32_t ownChannel) {
  const std::string name = GetEventName(id);
  // The piano roll names its own channel's IDs without the channel: the caption sits beside
  // the channel's name already.
  if (ownChannel < 0 || id < 0 || (id >> 16) != ownChannel || EventNameUnknown) return name;
  const TPublicChannel* c = ChanList().GetChannel(ownChannel);
  if (!c) return name;
  const std::string prefix = c->GetName(1) + " - ";
  return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 ? name.substr(prefix.size()) : name;
}

// Turns a pixel row into a lane value, the bottom row being LaneMin. With 100 rows, no scroll and
// a range of 0 to 128, y = 0 gives 128, y = 50 gives 64 and y = 100 gives 0. Rows outside the lane
// clamp to the range; on false the caller's value is untouched.
bool TEventPanel_EE::ValueAtY(int32_t y, int32_t& value) const {
  const int32_t rows = LaneHeight() - 1;
  // A value area of one row has no span to divide: it takes no value.
  if (rows < 1) return false;
  value = std::clamp(LaneMin + MulDivRound(rows + ScrollOffset - y, LaneMax - LaneMin, rows), LaneMin, LaneMax);
  return true;
}

// Note properties read as percentages, bipolar ones from their centre: Pan 32 gives (32 - 64) *
// 100 / 64 = -50%, Velocity 100 gives 78%. An event uses the text for its ID and falls back to the
// row's place in the lane.
std::string TEventPanel_EE::ValueText(int32_t y, int32_t value) const {
  const int32_t rows = LaneHeight() - 1;
  const int32_t row = std::clamp(y - ScrollOffset, 0, std::max(rows, 0));
  if (Window->NoteColumn >= 0) {
    const TNoteColumn& c = NoteColumns[Window->NoteColumn];
    if (c.Bipolar) return std::to_string(MulDivRound(value - c.Centre, 100, c.Maximum - c.Centre)) + "%";
    return std::to_string(MulDivRound(value, 100, c.Maximum)) + "%";
  }
  std::string text = GetEventValueText(LowID, value);
  if (!text.empty() || rows < 1) return text;
  // A bipolar lane runs from -rows to rows: row 25 of 100 gives 2 * 75 - 100 = 50, which reads as
  // 50%.
  const int32_t p = LaneBipolar ? 2 * (rows - row) - rows : rows - row;
  return std::to_string(int64_t(p) * 100 / rows) + "%";
}

// ---- painting ------------------------------------------------------------------------------

void TEventPanel_EE::Paint() {
  if (!PaintBegin()) return;
  PaintLane(*PaintDIB, PaintClip);
}

// Paints the background and edge shade first and the values over them. It hands on the pixel span
// between the lowest and highest value, and the row from which bars and stems grow.
void TEventPanel_EE::PaintLane(TDIB& dib, const TRect& clip) {
  if (LowID < -1) return;
  // The lane shares the editors' background: time grid, value lines, segments, selection.
  const int32_t w = Width(), hLane = LaneHeight();
  Window->PaintLaneBackground(*this, dib, clip, false);
  PaintEdgeShade(dib, clip);
  int32_t h = hLane, baseline;
  // A bipolar lane needs an odd number of rows to have a middle one. A height of 100 is cut to 99
  // rows, so the span becomes 98 and its middle, row 49, equals the baseline.
  if (LaneBipolar) {
    baseline = (h + 1) / 2 + ScrollOffset - 1;
    h = (h - 1) | 1;
  } else {
    baseline = ScrollOffset + h;
  }
  // From here h is a distance between rows and no longer a count. Below 1 there is no span to draw
  // values on.
  h -= 1;
  if (h < 1 || w <= 0) return;
  if (Window->NoteColumn < 0) PaintEventBars(dib, clip, h, baseline);
  else PaintNoteStems(dib, clip, h, baseline);
}

// Draws one bar per pixel column, holding the last value until the next event of this ID. The
// index runs on through the position-sorted events from column to column, so the list is walked
// once for the whole clip.
void TEventPanel_EE::PaintEventBars(TDIB& dib, const TRect& clip, int32_t h, int32_t baseline) {
  TCtrlRecChannel* events = Window->LaneEvents;
  if (!events || LowID == kNoLaneId) return;
  const TEditorTimeView& view = Window->View;
  const double scale = double(h) / std::max(LaneMax - LaneMin, 1);
  const double y0 = h + 0.5 + ScrollOffset;
  const double centre = y0 - (LaneMax - LaneMin) / 2.0 * scale;
  auto screenX = [&](int32_t pos) { return view.PixelOf(pos); };
  // Start at the first event in view, with the ID's value before it.
  int32_t i = 0;
  // Zoomed out, several events can fall on one pixel, so after the search the index steps back
  // over those that still lie at or right of the clip's left edge.
  events->FindPos(i, std::max(0, int32_t(view.TickAt(clip.Left)) - 1));
  while (i > 0 && screenX(events->GetEventAtPos(i - 1)->Pos) >= clip.Left) --i;
  bool has = false;
  int32_t value = 0;
  // The channel mixes events of different IDs, so the value in force is found by going back to the
  // nearest one of this ID. Without it, a partial repaint inside a long bar would leave the bar
  // blank up to the next event.
  for (int32_t k = i - 1; k >= 0; --k) {
    const TRecEvent* e = events->GetEventAtPos(k);
    if (e->Id == LowID) {
      value = LaneIsFloat ? int32_t(std::lround(EventValueToFloat(e->Value) * 1048576.0)) : e->Value - LaneMin;
      has = true;
      break;
    }
  }
  const int32_t tool = Window->Tool;
  // A delete or interpolate range comes before a snapped stroke. With neither, the start lies
  // above the end, so no tick matches.
  const int32_t editFrom = RangeTo >= 0 ? RangeFrom : StrokeEnd >= 0 ? StrokeStart : INT32_MAX;
  const int32_t editTo = RangeTo >= 0 ? RangeTo : StrokeEnd >= 0 ? StrokeEnd : INT32_MIN;
  const uint32_t barColour = LaneColor;
  const uint32_t editColour = kEditRangeColours[tool == etDelete ? 2 : 3];
  const bool selection = Window->Sel.Exists() && Window->RulerDrag != rdMarker;
  for (int32_t x = clip.Left; x < clip.Right; ++x) {
    int32_t opacity = 160;
    // Takes in the events up to this column. When several of this ID share it, the last one sets
    // the value. A column where an event starts is drawn more opaque, which makes the start
    // visible.
    for (; i < events->Count; ++i) {
      const TRecEvent* e = events->GetEventAtPos(i);
      const int32_t sx = screenX(e->Pos);
      if (sx > x) break;
      if (e->Id != LowID) continue;
      value = LaneIsFloat ? int32_t(std::lround(EventValueToFloat(e->Value) * 1048576.0)) : e->Value - LaneMin;
      has = true;
      if (sx == x) opacity = 220;
    }
    // Columns before the first event of this ID show just the background.
    if (!has) continue;
    const double tick = view.TickAt(x);
    uint32_t colour = barColour;
    if (tick >= editFrom && tick <= editTo) colour = editColour;
    else if (selection && tick >= Window->Sel.Start && tick < Window->Sel.End) colour = Window->TimeSelColor;
    const double y = y0 - value * scale;
    const uint32_t c = SwapRBOpaque(colour);
    // Both calls pass the upper edge first. A bipolar value below the centre hangs down from the
    // baseline; other values rise to y from it.
    if (LaneBipolar && y > centre) DrawWaveColumnAA(dib, x, c, float(baseline), float(baseline), float(y - 1), float(y - 1), 0, opacity);
    else DrawWaveColumnAA(dib, x, c, float(y), float(y), float(baseline), float(baseline), 0, opacity);
  }
}

// Rebuilds the lists of notes with their pixel extents. They hold note pointers and screen
// columns, so they go stale when the notes, scroll or zoom change; painting and note editing
// rebuild them before use.
void TEventPanel_EE::BuildVisibleNotes() {
  VisibleNotes.clear();
  GhostNotes.clear();
  TNoteRecChannel* notes = Window->GridNotes;
  if (!notes || Window->Kind != kPianoRoll || Window->ChannelIndex < 0) return;
  const TEditorTimeView& view = Window->View;
  const int32_t id = Window->EditorKey, width = Width();
  // Notes start sorted; a long note that began before the view still reaches into it.
  for (int32_t i = 0; i < notes->Count; ++i) {
    TNoteEvent* n = notes->Note(i);
    if (n->Id() == -1) continue;
    const int32_t left = view.PixelOf(n->Pos);
    // The notes are sorted by start, so the loop can end at the first one well past the right
    // edge. There is no such shortcut on the left, where a note's length decides.
    if (left > width + 100) break;
    // A held note counts as one tick long, and an extent is at least one pixel wide, so very short
    // notes remain visible.
    int32_t l = left, right = std::max(view.PixelOf(double(n->Pos) + std::max(n->Length >= kHeldLength ? 1 : n->Length, 0)), left + 1);
    if (n->Length == 0) {
      // A step note shows one step wide around its position, at most z pixels to each side.
      const int32_t z = int32_t(std::floor(3 * Window->Metrics().Scale));
      // With SongPPQ at 96 a step is 24 ticks and half of it 12. At half a pixel per tick that is
      // 6 pixels, which at scale 1 is limited to 3 on both sides of the position.
      const double halfStep = SongPPQ / 4.0 / 2 * view.PixelsPerTick;
      right = std::min(left + int32_t(halfStep), left + z + 1);
      l = std::max(left - int32_t(halfStep), left - z);
      right = std::max(right, l + 1);
    }
    if (right < -100) continue;
    // The low four bits of an Id do not tell keys apart, so EditorKey stands for 16 consecutive
    // Ids, the same span EditNoteColumn deletes.
    if ((n->Id() & ~0xF) == id) VisibleNotes.push_back({n, l, right});
    else if (GhostChannels) GhostNotes.push_back({n, l, right});
  }
}

// Draws a stem, an optional length line and a disc for the notes of the chosen column. The visible
// lists are rebuilt first, so a paint does not depend on an earlier edit having left them current.
void TEventPanel_EE::PaintNoteStems(TDIB& dib, const TRect& clip, int32_t h, int32_t baseline) {
  TEventEditForm& w = *Window;
  BuildVisibleNotes();
  const double scale = w.Metrics().Scale;
  const int32_t dMax = std::max(1, int32_t(std::floor(2 * scale)));
  // Stems thicken with the zoom. At scale 1, 0.1 pixels per tick gives d = 1, a stem one pixel
  // wide and a radius of 2.75; 0.25 gives d = 2, three pixels and a radius of 4.
  const int32_t d = std::clamp(int32_t(std::lround(w.View.PixelsPerTick * 8)), 1, dMax);
  const int32_t half = d - 1;
  const float r = 2.0f * d > 2.75f ? 2.0f * d : 2.75f;
  const float inner = (r - 0.5f) * 0.7f + 0.5f;
  const int32_t range = std::max(LaneMax - LaneMin, 1);
  const TEventPanel_PR* grid = NoteGridOf(&w);
  const uint32_t gridColour3 = ColorAdd(w.GridColor, ColorLuma(w.GridColor) * 448 / 256);
  const uint32_t ghostColour = ColorBlend(gridColour3, w.GridColor, 64) & 0xFFFFFF;
  struct TStem {
    int32_t X, Y, Right, PosX;
    uint32_t Colour;
    bool Left100;
  };
  std::vector<TStem> stems;
  const int32_t z = int32_t(std::floor(3 * scale)) + 1;
  // How far a stem with its disc extends sideways from its centre, rounded up with a pixel to
  // spare. Too small a reach would leave cut discs at the edge of a partial repaint.
  const int32_t reach = int32_t(std::ceil(DiscRoutineRadius(r))) + half + 1;
  // Works in two rounds, stems and length lines first and discs second, so a neighbour's stem does
  // not cross a disc drawn before it.
  auto pass = [&](const std::vector<TLaneNote>& list, bool ghost) {
    stems.clear();
    for (const TLaneNote& item : list) {
      const int32_t v = item.Note->ParamBytes()[ColumnOffset];
      // Scales the byte to pixels above the bottom row: 64 in a range of 128 over 100 pixels gives
      // 50.
      const int32_t c = int32_t(std::lround(double(v) * h / range));
      const int32_t y = h + ScrollOffset - c;
      uint32_t colour = ghostColour;
      if (!ghost) {
        const uint32_t base = grid ? grid->GetItemColor(*item.Note) : NoteGroupColour(item.Note->FlagsByte & 15);
        const int32_t denom = std::max(baseline - ScrollOffset, 1);
        // The colour brightens with the distance from the baseline, from an added -60 on it to
        // about +40 at the far end, so strong values stand out.
        colour = ColorAdd(base, std::abs(baseline - y) * 100 / denom - 60) & 0xFFFFFF;
      }
      // The extent of a step note is centred on its position, so its stem stands in the middle.
      // EditNoteColumn uses the same rule, and the two must agree for the pointer to hit what is
      // drawn.
      const int32_t x = item.Note->Length == 0 ? (item.Left + item.Right) / 2 : item.Left;
      // Only what can reach the clip: the disc's reach to the left, the length line's to the right.
      const int32_t reachRight = NotePropLength ? std::max(item.Right, x + reach) : x + reach;
      if (x + reach < clip.Left || x - reach >= clip.Right) {
        if (reachRight < clip.Left || x - reach >= clip.Right) continue;
      }
      stems.push_back({x, y, item.Right, w.View.PixelOf(item.Note->Pos), colour, item.Left > -100});
      if (!stems.back().Left100) continue;
      const TRect stem = y <= baseline ? TRect{x - half, y, x + half + 1, baseline}
                                       : TRect{x - half, baseline, x + half + 1, y + 1};
      dib.FillRect(stem, DibColour(colour), 256);
      if (NotePropLength && item.Note->Length > 0 && item.Right > x + half + 1)
        dib.FillRect({x + half + 1, y, item.Right, y + 1}, DibColour(colour), 256);
    }
    for (size_t k = 0; k < stems.size(); ++k) {
      const TStem& s = stems[k];
      if (!s.Left100) continue;
      // Stacked notes of one value draw one disc. The list runs by position, and a stem
      // stands at most z pixels from its position's x: the search ends past that.
      bool covered = false;
      for (size_t j = k + 1; j < stems.size() && stems[j].PosX - z <= s.X && !covered; ++j)
        covered = stems[j].X == s.X && stems[j].Y == s.Y;
      if (covered) continue;
      dib.FillDiscAA(DibColour(s.Colour), float(s.X), float(s.Y), 0, DiscRoutineRadius(r), 1);
      // Editable notes get a smaller, darker disc inside the first; the ghost notes stay flat.
      if (!ghost) {
        const int32_t lum = ColorLuma(s.Colour);
        dib.FillDiscAA(DibColour(ColorAdd(s.Colour, -lum / 2)), float(s.X), float(s.Y), 0, DiscRoutineRadius(inner), 1);
      }
    }
  };
  if (GhostChannels && !GhostNotes.empty()) pass(GhostNotes, true);
  pass(VisibleNotes, false);
}

// Shifts the painted picture by dx pixels, positive to the right, in place of a full repaint.
// ScrollUpdate calls it when the zoom has not changed.
void TEventPanel_EE::ScrollBy(int32_t dx) {
  const int32_t w = Width();
  if (dx == 0 || !Visible()) return;
  if (std::abs(dx) >= w) {
    Invalidate();
    return;
  }
  // The picture moves; the uncovered strip and the shaded edge columns paint again.
  ScrollRect(dx, 0, 0);
  // The extra two pixels cover the shaded edge columns, which moved with the picture. At a width
  // of 500 and dx = 10, columns 0 to 11 and 498 to 499 repaint; at dx = -10, columns 0 to 1 and
  // 488 to 499.
  InvalidateRect({0, 0, std::max(2, dx + 2), Height()});
  InvalidateRect({std::min(w - 2, w + dx - 2), 0, w, Height()});
}

// ---- mouse ---------------------------------------------------------------------------------

void TEventPanel_EE::InvalidateTicks(int32_t a, int32_t b) {
  // The ticks may come in either order. Pixels 100 and 120 damage columns 92 to 128, clipped to
  // the lane.
  if (a > b) std::swap(a, b);
  const int32_t l = Window->View.PixelOf(a) - 8, r = Window->View.PixelOf(b) + 9;
  AddDamage({std::max(l, 0), 0, std::min(r, Width()), Height()});
}

// Sorts a press into pan, menu, time selection, scrub or edit, in that order. Only the last two
// set Editing, and MouseMove changes no data without it.
void TEventPanel_EE::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TEventEditForm& w = *Window;
  if (button == TMouseButton::mbMiddle || (button == TMouseButton::mbLeft && (shift & ssShift))) {
    // Pan: the view and the lane's offset follow the pointer.
    MouseMode = 3;
    // The tick under the pointer at the press; MouseMove keeps it there for the length of the pan.
    PanTick = int32_t(w.View.TickAt(x));
    PanOffset = y - ScrollOffset;  // the bar's position (the negated offset) plus y
    SetMouseCapture(true);
    return;
  }
  if (button != TMouseButton::mbLeft && button != TMouseButton::mbRight) {
    if (w.MenuBtn) w.MenuBtnClick(w.MenuBtn);
    return;
  }
  if ((shift & ssCtrl) || w.Tool == etSelect || w.Tool == etZoom) {
    // A time selection made on the lane: the ruler takes the press and, unless it was a
    // right press (the ruler captures those itself), the mouse.
    w.TimePanelMouseDown(w.TimePanel, button, shift, x, 0);
    if (button != TMouseButton::mbRight && w.TimePanel) SetCaptureControl(w.TimePanel);
    return;
  }
  Editing = true;
  PressButton = button;
  if (w.Tool == etDelete || w.Tool == etInterpolate) w.SetTimeSelection(-1, -1, false);
  if ((w.Kind == kPianoRoll && w.Tool == etPlayback) || (button == TMouseButton::mbLeft && (shift & ssAlt) && w.NoteColumn < 0)) {
    // Scrubbing plays the notes under the pointer (the grid's preview).
    MouseMode = 14;
    PlaybackScrub = true;
    // Stands for no previous position, so the first MouseMove previews just the tick under the
    // pointer.
    DragPoint.Tick = 0x7FFFFFFF;
    // Either button captures: the release that stops the notes must come back here.
    SetMouseCapture(true);
    MouseMove(shift, x, y);
    return;
  }
  int32_t tick = RoundTicks((w.View.ScrollPixels + x) * w.View.TicksPerPixel);
  // The undo step is saved once per press and before the first change, so it covers the whole
  // drag.
  if (w.NoteColumn < 0) {
    SaveUndo("event edit", 1);
  } else {
    std::string caption = w.CtrlSelect ? w.CtrlSelect->Caption() : std::string();
    std::transform(caption.begin(), caption.end(), caption.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    SaveUndo(caption + " edit", w.NoteUndoKind);
    // Brings SelectedCount up to date, as EditNoteColumn decides by it whether the edit is
    // confined to the selected notes.
    if (w.GridNotes) w.GridNotes->CountSelected();
  }
  if (w.NoteColumn < 0 && w.Tool != etPaint) {
    if (button != TMouseButton::mbRight) tick = w.SnapTick(tick, shift);
    // A StrokeEnd of zero or more marks a stepped stroke, in which the draw tool replaces whole
    // snap cells. Alt, the right button or a snap of one tick leaves it at -1, and the drag draws
    // ramps between pointer positions.
    if (button == TMouseButton::mbLeft && w.SnapSize() > 1 && !(shift & ssAlt)) StrokeStart = StrokeEnd = tick;
  }
  // ValueAtY leaves the value alone when the lane has a single row, so the bottom value is set
  // beforehand.
  int32_t v = LaneMin;
  ValueAtY(y, v);
  // Both points start equal and MouseMove runs at once, so a click without any movement already
  // edits at its own position.
  DragPoint = PressPoint = {tick, v};
  SetMouseCapture(true);
  MouseMove(shift, x, y);
}

void TEventPanel_EE::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  TEventEditForm& w = *Window;
  if (MouseMode == 3) {
    if (w.TimeScroller) w.TimeScroller->SetPosition(PanTick - x * w.View.TicksPerPixel);
    // At zoom 1 the lane has no range to scroll. Pressed at y = 10 with an offset of -40,
    // PanOffset is 50; moving to y = 30 sets the bar to 20, an offset of -20, so the lane follows
    // the 20 pixels down.
    if (ScrollBar && Zoom > 1) ScrollBar->ScrollTo(0, PanOffset - y);
    return;
  }
  const int32_t rows = LaneHeight() - 1;
  const int32_t row = std::clamp(y - ScrollOffset, 0, std::max(rows, 0));
  const int32_t g = RoundTicks((x + w.View.ScrollPixels) * w.View.TicksPerPixel);
  // One row has no span: the value stays at the bottom and no percentage is shown.
  const int32_t hOffset = rows >= 1 ? MulDivRound(rows - row, LaneMax - LaneMin, rows) : 0;
  if (PlaybackScrub) {
    // The notes whose start the pointer passed sound through the grid's preview.
    if (MouseMode == 14 && MouseCapture()) w.AutoScrollAtEdge(x, 0x7FFFFFFF);
    if (g != DragPoint.Tick) {
      if (TNoteGrid* grid = w.SyncNoteGrid()) {
        // Starts one tick after the last position, so a note already sounded is not repeated: from
        // 100 to 150 it previews 101 to 150. Moving back makes the start exceed g and plays
        // nothing, but still updates the position.
        const int32_t from = DragPoint.Tick == 0x7FFFFFFF ? g : DragPoint.Tick + 1;
        if (g >= from) grid->PreviewRange(from, g);
      }
      w.SetScrubMarker(g);
    }
    DragPoint.Tick = g;
    return;
  }
  // Shift pressed during the drag holds the last value and draws a level line. Pressed before a
  // left click it would have started a pan.
  const int32_t v = (shift & ssShift) ? DragPoint.Value : LaneMin + hOffset;
  int32_t l = w.SnapTick(g, shift);
  if (MouseCapture() && Editing) {
    w.AutoScrollAtEdge(x, 0x7FFFFFFF);
    // Collects the rectangles of this step so that they go out as one invalidation.
    BeginDamage();
    if (w.NoteColumn < 0) {
      l = EditEvents(shift, g, l, v);
    } else {
      EditNoteColumn(shift, x, g, v);
      l = g;
    }
    // Set after the edit, since both edit methods need the previous point as the start of the
    // segment. The tick is the one the edit really used, snapped or not.
    DragPoint = {l, v};
    FlushDamage();
  }
  if (l >= 0 && rows >= 1) {
    // The position in the hint counts from SongStart, so it can be negative before it.
    LastHint = "^^" + ValueText(y, v) + "^" + FormatSongPosition(g - w.View.SongStart, w.View.BarTicks, false);
    if (MainForm) MainForm->SetHintBarText(LastHint);
  } else if (rows < 1) {
    LastHint.clear();
  }
}

// Applies one drag step to the automation and returns the tick from which the next step continues.
// Delete and interpolate just widen a range here; MouseUp carries them out.
int32_t TEventPanel_EE::EditEvents(TShiftState shift, int32_t g, int32_t l, int32_t v) {
  TEventEditForm& w = *Window;
  TCtrlRecChannel* events = w.LaneEvents;
  if (!events || LowID < 0 || LowID == kNoLaneId) return l;
  if (w.Tool == etDelete || w.Tool == etInterpolate) {
    // The range starts out empty, with its start above its end, so the first step takes over the
    // pointer's ticks. Dragging back does not shrink it, and it does not go below zero.
    RangeFrom = std::max(0, std::min({RangeFrom, l, DragPoint.Tick}));
    RangeTo = std::max({RangeTo, DragPoint.Tick, l});
    Invalidate();
    return l;
  }
  if (!EditsValues(w.Tool)) return l;
  TSongLockScope lock;
  // Without a stepped stroke the segment ends at the unsnapped pointer tick, so the line follows
  // the hand.
  if (StrokeEnd < 0 || w.Tool != etDraw) {
    InvalidateTicks(DragPoint.Tick, g);
    l = g;
  } else {
    l = (shift & ssAlt) ? g : w.SnapTick(g, 0);
    const int32_t s = w.SnapSize();
    // Clears the cells passed since the last step. With a snap of 24, going from 48 to 72 clears
    // 49 to 95 and keeps the step at 48; going back from 72 to 48 clears 25 to 71.
    const int32_t t = std::min(l - s + 1, DragPoint.Tick + 1), e = std::max(DragPoint.Tick - 1, l + s - 1);
    StrokeStart = std::min(StrokeStart, t);
    StrokeEnd = std::max(StrokeEnd, e);
    events->DeleteInRange(LowID, LowID, t, e);
    InvalidateTicks(t, e);
    // Start and end of the following ramp now coincide, so it sets one value at the cell and not a
    // slope from the last one.
    DragPoint = {l, v};
  }
  events->AddRamp(DragPoint.Tick, l, LowID, DragPoint.Value, v, LaneIsFloat);
  // The right button lays a straight line from the press point to the pointer, again at each move,
  // so it follows the pointer until the release.
  if (PressButton == TMouseButton::mbRight && StrokeEnd < 0) {
    events->AddRamp(PressPoint.Tick, l, LowID, PressPoint.Value, v, LaneIsFloat);
    InvalidateTicks(PressPoint.Tick, l);
  }
  return l;
}

// Applies one drag step to the notes' bytes. Ticks are not snapped here, because the change goes
// to existing notes wherever they start.
void TEventPanel_EE::EditNoteColumn(TShiftState shift, int32_t x, int32_t g, int32_t v) {
  TEventEditForm& w = *Window;
  TNoteRecChannel* notes = w.GridNotes;
  if (!notes) return;
  TEventPanel_PR* grid = NoteGridOf(&w);
  const TNoteColumn& column = NoteColumns[std::clamp(w.NoteColumn, 0, kNoteColumns - 1)];
  if (w.Tool == etDelete) {
    TSongLockScope lock;
    notes->DeleteInRange(w.EditorKey, w.EditorKey + 15, std::min(DragPoint.Tick, g), std::max(DragPoint.Tick, g));
    notes->DeleteMarked();
    Invalidate();
    if (grid) grid->Invalidate();
    w.UpdateLength(1);
    return;
  }
  if (!EditsValues(w.Tool)) return;
  TSongLockScope lock;
  // With a selection just the selected notes match the mask. Without one the mask is 0, which the
  // unselected notes match, and those are then all of them.
  const int32_t mask = notes->SelectedCount > 0 ? kNoteSelected : 0;
  if (PressButton == TMouseButton::mbRight) {
    // A straight line from the press point sets the notes it passes over.
    // Positions before the press point count as the press point itself.
    if (g > PressPoint.Tick)
      notes->RampNoteParam(PressPoint.Tick, g, 0, w.EditorKey, ColumnOffset, PressPoint.Value, v, mask);
    else
      notes->RampNoteParam(g, PressPoint.Tick, 0, w.EditorKey, ColumnOffset, PressPoint.Value, PressPoint.Value, mask);
    if (NotePropLength) Invalidate();
    else InvalidateTicks(PressPoint.Tick, g);
    if (grid) grid->Invalidate();
  } else {
    BuildVisibleNotes();
    // The edit goes to the nearest stem within 48 scaled pixels of the pointer. Farther away
    // nothing changes; at equal distances the earlier note wins.
    const int32_t reach = int32_t(std::lround(48 * w.Metrics().Scale));
    int32_t best = INT32_MAX, bestX = 0;
    for (const TLaneNote& item : VisibleNotes) {
      if ((item.Note->FlagsByte & kNoteSelected) != mask) continue;
      const int32_t nx = item.Note->Length == 0 ? (item.Left + item.Right) / 2 : item.Left;
      const int32_t dist = std::abs(nx - x);
      if (dist <= reach && dist < best) {
        best = dist;
        bestX = nx;
      }
    }
    if (best != INT32_MAX) {
      // The limit matters for the columns with a maximum of 255, whose lane reaches 256: stored in
      // a byte, 256 would wrap to 0. Alt puts the centre value back.
      const int32_t value = std::min((shift & ssAlt) ? column.Centre : v, column.Maximum);
      // Notes of a chord share a column, so they take the value together.
      for (const TLaneNote& item : VisibleNotes) {
        if ((item.Note->FlagsByte & kNoteSelected) != mask) continue;
        const int32_t nx = item.Note->Length == 0 ? (item.Left + item.Right) / 2 : item.Left;
        if (nx == bestX) item.Note->ParamBytes()[ColumnOffset] = uint8_t(value);
      }
      AddDamage({bestX - 16, 0, bestX + 17, Height()});
      if (grid) grid->Invalidate();
    }
  }
  BuildVisibleNotes();
}

// Ends whichever drag was running. The pan is noted before the mode is cleared, because neither a
// pan nor a scrub may change events here; note columns were already written during the drag.
void TEventPanel_EE::MouseUp(TMouseButton button, TShiftState, int32_t, int32_t) {
  TEventEditForm& w = *Window;
  const bool wasPanning = MouseMode == 3;
  Editing = false;
  w.StopAutoScroll();
  SetMouseCapture(false);
  TCtrlRecChannel* events = w.LaneEvents;
  if (w.NoteColumn < 0 && !wasPanning && MouseMode != 14 && events && LowID >= 0 && LowID != kNoLaneId) {
    TSongLockScope lock;
    if (EditsValues(w.Tool)) {
      events->DeleteMarked();
      if (AutoSmoothing && StrokeEnd >= 0 && LaneMin + 1 < LaneMax)
        SmoothEvents(events, StrokeStart - w.SnapSize(), StrokeEnd + w.SnapSize(), LowID, true, LaneIsFloat, LaneMin,
                     LaneMax);
    } else if (w.Tool == etDelete && RangeTo >= 0) {
      // The last tick of the range is left out, here and for interpolation, so an event exactly at
      // RangeTo stays.
      events->DeleteInRange(LowID, LowID, RangeFrom, RangeTo - 1);
      events->DeleteMarked();
    } else if (w.Tool == etInterpolate && RangeTo >= 0) {
      SmoothEvents(events, RangeFrom, RangeTo - 1, LowID, button == TMouseButton::mbRight, LaneIsFloat, LaneMin,
                   LaneMax);
    }
    Invalidate();
    w.UpdateLength(1);
  }
  EndScrub();
  // Puts the range and stroke back to empty for the next press. StrokeStart may keep its old
  // value, since MouseDown sets it together with StrokeEnd.
  RangeFrom = 0x7FFFFFFF;
  RangeTo = -1;
  StrokeEnd = -1;
  MouseMode = 0;
  SetProjectModified(true);
}

// Stops the preview and removes the marker. It does nothing unless a scrub is running, so MouseUp
// can call it after other drags too.
void TEventPanel_EE::EndScrub() {
  if (!PlaybackScrub) return;
  PlaybackScrub = false;
  if (MouseMode == 14) MouseMode = 0;
  Editing = false;
  if (TNoteGrid* grid = Window->SyncNoteGrid()) grid->StopPreview(true);
  Window->SetScrubMarker(-1);
}

// ---- TEventPanel_PR ------------------------------------------------------------------------

TEventPanel_PR::TEventPanel_PR(TEventEditForm* window) : TEventPanel(window, lkNoteGrid) {
  SetName("PianoPanel");
  HighRow = 131;
  MakeScrollBar();
  ScrollBar->OnChange = MakeNotify<&TEventEditForm::PianoScrollerChange>(window);
  ScrollBar->OnSetKnobWidth = MakeEvent<&TEventEditForm::PianoScrollerSetKnobWidth>(window);
}

// Edits in the grid also change what the linked lane shows, so both collect together. LinkedLane
// must stay the same until FlushDamage, or the old lane would remain in the collecting state.
void TEventPanel_PR::BeginDamage() {
  TEventPanel::BeginDamage();
  if (LinkedLane) LinkedLane->BeginDamage();
}

void TEventPanel_PR::FlushDamage() {
  TEventPanel::FlushDamage();
  if (LinkedLane) LinkedLane->FlushDamage();
}

void TEventPanel_PR::DoMouseLeave() {
  // During a captured drag the pointer may leave the grid, so the hot note is kept until the
  // capture ends.
  if (TNoteGrid* g = Window->NoteGrid; g && !MouseCapture()) g->HotIndex = -3;
  Window->SetHoverGroup(*this, -1);
  TEventPanel::DoMouseLeave();
}

uint32_t TEventPanel_PR::GetItemColor(const TNoteEvent& note) const {
  return NoteItemColour(note, Window->TimeSelColor, Window->GridColor);
}

// ---- the window's lanes --------------------------------------------------------------------

TEventPanel_PR* NoteGridOf(TEventEditForm* window) { return window ? window->PianoPanel : nullptr; }

// Makes the controls that the window's kind needs and leaves the others alone. The grid and the
// event lane come before the link between them; an event editor has no grid, so nothing is linked
// there.
void MakeEditorLanes(TEventEditForm* window) {
  if (window->Kind == kPianoRoll) window->PianoPanel = new TEventPanel_PR(window);
  if (window->Kind == kEventEditor || window->Kind == kPianoRoll) window->EventLane = new TEventPanel_EE(window);
  if (window->PianoPanel) window->PianoPanel->LinkedLane = window->EventLane;
  if (window->Kind == kPianoRoll) window->MIDIKb = MakeKeyboardStrip(window);
  if (window->Kind == kPianoRoll) window->TLEventPanel = MakeLaneHeader(window);
  if (window->Kind == kPlaylistEditor) window->AUTracksPanel = MakeTracksPanel(window);
  if (window->Kind == kPlaylistEditor) window->ClipLanes = MakeClipLanes(window);
}

// Lays the lanes into the window's rectangles. One routine serves the different kinds of editor,
// because place skips controls that were not made, raises negative sizes to zero and hides a
// control with no area.
void PlaceEditorLanes(TEventEditForm* window) {
  auto place = [](TControl* c, const TRect& r) {
    if (!c) return;
    c->SetBounds(r.Left, r.Top, std::max(r.Width(), 0), std::max(r.Height(), 0));
    c->SetVisible(r.Width() > 0 && r.Height() > 0);
  };
  place(window->PianoPanel, window->GridRect);
  place(window->EventLane, window->LaneRect);
  place(window->AUTracksPanel, window->LeftColumnRect);
  // The keyboard strip stands beside the note grid, its keys on the grid's rows.
  const TRect& left = window->LeftColumnRect;
  place(window->MIDIKb, {left.Left, window->GridRect.Top, left.Right, window->GridRect.Bottom});
  // Runs after the strip and the grid have their bounds, since its keys have to line up with the
  // grid's rows.
  SyncKeyboardStrip(window);
  place(window->TLEventPanel, {left.Left, window->LaneRect.Top, left.Right, window->LaneRect.Bottom});
  place(window->ClipLanes, window->Kind == kPlaylistEditor ? window->GridRect : TRect{});
}

// The value -2 lies below the -1 of the note columns, so PaintLane returns at once. Clearing the
// link keeps later damage calls on the grid from reaching the lane.
void DetachEditorLanes(TEventEditForm* window) {
  if (TEventPanel_EE* lane = window->EventLane) lane->LowID = lane->HighID = -2;
  if (window->PianoPanel) window->PianoPanel->LinkedLane = nullptr;
}

}  // namespace kw
