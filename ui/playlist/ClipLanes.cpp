#include "ui/playlist/ClipLanes.h"

#include <algorithm>

#include "core/ColorTools.h"
#include "core/EngineLocks.h"
#include "engine/ChanList.h"
#include "engine/PlaylistClips.h"
#include "engine/PlaylistTracks.h"
#include "engine/PublicChannel.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickFont.h"
#include "song/ModelSwitches.h"
#include "song/PLTrackInfo.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/playlist/AUTracksPanel.h"
#include "ui/playlist/ClipMenu.h"
#include "ui/playlist/PerformanceView.h"
#include "ui/playlist/PLMEnvEditor.h"
#include "ui/playlist/PLTrackMenu.h"

namespace kw {

namespace {

constexpr uint32_t kClipLaneBackground = 0x2B261D;  // 0x00BBGGRR

uint32_t LanePixel(uint32_t packed) { return SwapRBOpaque(packed); }

bool IsLaneClip(const TPLEvent* item) { return item->Reference() <= 0x5FFFFFFFu; }

TPublicChannel* AutomationChannelOf(const TPLEvent* item) {
  TPublicChannel* channel = nullptr;
  int32_t pattern = -1;
  DecodeEditorKey(item->Id(), channel, pattern);
  return channel && channel->Kind == ckAutomation && channel->Articulator ? channel : nullptr;
}

TCursor EnvelopeCursor(int32_t kind) {
  switch (kind) {
    case kEnvCursorPoint: return crHandPoint;
    case kEnvCursorHandle: return crSizeNS;
    case kEnvCursorStep: return crCross;
    default: return crDefault;
  }
}

void OpenPointMenu(TPLMEnvEditor& editor, TPoint at) {
  if (!editor.PlaylistEditor || !editor.PlaylistEditor->ClipLanes) return;
  const TPoint screen = editor.PlaylistEditor->ClipLanes->ClientToScreen(at);
  editor.PointMenu->Popup(screen.X, screen.Y);
}

}  // namespace

TEventPanel_AU::TEventPanel_AU(TEventEditForm* window) : TEventPanel(window, lkClipLanes) {
  SetName("AUPanel");
  HighRow = 198;
}

TEventPanel_AU::~TEventPanel_AU() {
  // The curve editor outlives the playlist window: it lets go of it.
  TPLMEnvEditor& editor = PLMEnvEditor();
  if (editor.PlaylistEditor == Window) {
    editor.Detach();
    editor.PlaylistEditor = nullptr;
  }
}

int32_t TEventPanel_AU::Scroll() const { return Window->AUTracksPanel ? Window->AUTracksPanel->Scroll : 0; }

uint32_t TEventPanel_AU::GetItemColor(const TPLEvent& clip) const {
  if (clip.FlagsByte & 0x80) return ColorAdd(Window->TimeSelColor, -0x60);
  TPublicChannel* channel = nullptr;
  int32_t pattern = -1;
  DecodeEditorKey(clip.Id(), channel, pattern);
  if (channel) return ColorAdd(channel->Color, -20);
  if (pattern >= 0 && pattern < kPatternSlots) return static_cast<uint32_t>(PatternTable[pattern].Colour);
  return kDefaultTrackNameColour;
}

int32_t TEventPanel_AU::TrackAtY(int32_t y) const { return 199 - PlaylistYToRow(y + Scroll()); }

int32_t TEventPanel_AU::ClipAt(int32_t x, int32_t y) const {
  if (!SongPlaylist) return -1;
  const int32_t track = TrackAtY(y);
  const double tick = Window->View.TickAt(x);
  for (int i = SongPlaylist->Count - 1; i >= 0; --i) {
    const TPLEvent* item = SongPlaylist->Item(i);
    if (IsLaneClip(item) && ClipTrack(item) == track && tick >= item->Pos && tick < item->Pos + item->Length) return i;
  }
  return -1;
}

bool TEventPanel_AU::OnClipTitle(int32_t index, int32_t y) const {
  if (!SongPlaylist || index < 0 || index >= SongPlaylist->Count) return false;
  const int32_t t = ClipTrack(SongPlaylist->Item(index));
  if (t < 1 || t > kLastPlaylistTrack) return false;
  const TPLTrackInfo& info = PlaylistTrackTable[t];
  const int32_t top = info.Top - Scroll();
  return info.TitleHeight > 0 && y >= top && y < top + info.TitleHeight;
}

void TEventPanel_AU::OpenClipMenu(int32_t index) {
  if (!SongPlaylist || index < 0 || index >= SongPlaylist->Count) return;
  if (!ClipMenu) ClipMenu = new TEEAUMenu(this);
  const TPLEvent* clip = SongPlaylist->Item(index);
  const TPLTrackInfo& info = PlaylistTrackTable[std::clamp(ClipTrack(clip), 1, kLastPlaylistTrack)];
  const int32_t x = std::max(0, Window->View.PixelOf(clip->Pos));
  const TPoint at = ClientToScreen({x, info.Top - Scroll() + std::max(0, info.TitleHeight)});
  ClipMenu->OpenFor(index, at.X, at.Y);
  Invalidate();
}

int32_t TEventPanel_AU::PlaceClip(int32_t tick, int32_t track) {
  if (!SongPlaylist) return -1;
  int32_t ref = PlaylistClipTemplate;
  if (ref < 0) {
    // Without a clip source the song plays the playlist and the current pattern is placed.
    if (SongMode != 1 && MainForm && MainForm->PatBtn) MainForm->PatBtn->SetDownAndClick(false, true);
    ref = static_cast<int32_t>(PatternItemRef(std::clamp(CurrentPattern, 1, kPatternSlots - 1)));
  }
  TPLEvent clip{};
  clip.SetId(ref);
  clip.Pos = std::max(0, tick);
  clip.Key = static_cast<int16_t>(199 - std::clamp(track, 1, 199));
  InitPLEventOffsets(&clip);
  clip.Length = GetClipLength(&clip);
  // An empty source still gets a clip one bar long to see and grab.
  if (clip.Length <= 1) clip.Length = TicksPerBar;
  int32_t index;
  {
    TMixerLockScope lock;
    index = SongPlaylist->AddEvent(&clip);
  }
  Window->ContentChanged();
  return index;
}

TRect TEventPanel_AU::ClipBody(int32_t index) const {
  if (!SongPlaylist || index < 0 || index >= SongPlaylist->Count) return {};
  const TPLEvent* item = SongPlaylist->Item(index);
  const int32_t t = std::clamp(ClipTrack(item), 1, kLastPlaylistTrack);
  const TPLTrackInfo& info = PlaylistTrackTable[t];
  const TEditorTimeView& v = Window->View;
  const int32_t top = info.Top - Scroll();
  const int32_t title = info.TitleHeight > 0 && info.TitleHeight < info.Height - 4 ? info.TitleHeight : 0;
  return {v.PixelOf(item->Pos), top + title, std::max(v.PixelOf(item->Pos + item->Length), v.PixelOf(item->Pos) + 2),
          top + info.Height - 1};
}

bool TEventPanel_AU::BindEnvelopeEditor(int32_t index) {
  TPLMEnvEditor& editor = PLMEnvEditor();
  if (editor.Dragging) return EnvClip == index;
  TPublicChannel* channel =
      SongPlaylist && index >= 0 && index < SongPlaylist->Count ? AutomationChannelOf(SongPlaylist->Item(index)) : nullptr;
  if (!channel) {
    if (EnvClip >= 0) Invalidate();
    EnvClip = -1;
    editor.Detach();
    return false;
  }
  editor.PlaylistEditor = Window;
  editor.Scale = Window->Metrics().Scale;
  editor.OpenMenuAt = OpenPointMenu;
  if (!editor.Attach(channel)) return false;
  editor.SetClip(*SongPlaylist->Item(index), ClipBody(index));
  if (EnvClip != index) Invalidate();
  EnvClip = index;
  return true;
}

void TEventPanel_AU::Paint() {
  if (!PaintBegin()) return;
  TDIB& dib = *PaintDIB;
  const TRect clip = PaintClip;
  dib.FillRect(clip, LanePixel(kClipLaneBackground), 256);
  const int32_t scroll = Scroll();
  const TEditorTimeView& v = Window->View;
  // Track rows, shaded from their colour.
  for (int32_t t = std::max(1, TrackAtY(clip.Top)); t <= kLastPlaylistTrack; ++t) {
    const TPLTrackInfo& info = PlaylistTrackTable[t];
    const int32_t top = info.Top - scroll;
    if (top >= clip.Bottom) break;
    const uint32_t base = info.Enabled ? ColorBlend(static_cast<uint32_t>(info.Colour), kClipLaneBackground, 40)
                                       : ColorAdd(kClipLaneBackground, 24);
    dib.FillRect({clip.Left, top, clip.Right, top + info.Height - 1}, LanePixel(base), 256);
  }
  // Bar lines.
  if (TicksPerBar > 0 && v.PixelsPerTick * TicksPerBar >= 4) {
    const int32_t first = static_cast<int32_t>(v.TickAt(clip.Left) / TicksPerBar);
    for (int32_t bar = std::max(0, first);; ++bar) {
      const int32_t x = v.PixelOf(double(bar) * TicksPerBar);
      if (x >= clip.Right) break;
      dib.FillRect({x, clip.Top, x + 1, clip.Bottom}, 0xFF000000u, 48);
    }
  }
  if (!SongPlaylist) return;
  for (int i = 0; i < SongPlaylist->Count; ++i) {
    const TPLEvent* item = SongPlaylist->Item(i);
    if (!IsLaneClip(item)) continue;
    const int32_t t = ClipTrack(item);
    if (t < 1 || t > kLastPlaylistTrack) continue;
    const TPLTrackInfo& info = PlaylistTrackTable[t];
    const TRect box{v.PixelOf(item->Pos), info.Top - scroll, std::max(v.PixelOf(item->Pos + item->Length),
                                                                       v.PixelOf(item->Pos) + 2),
                    info.Top - scroll + info.Height - 1};
    if (box.Right <= clip.Left || box.Left >= clip.Right || box.Bottom <= clip.Top || box.Top >= clip.Bottom) continue;
    const uint32_t colour = GetItemColor(*item);
    const bool active = info.Enabled && !(item->FlagsByte & 0x20);
    dib.FillRect(box, LanePixel(colour), active ? 200 : 90);
    const int32_t title = info.TitleHeight > 0 ? info.TitleHeight : box.Bottom - box.Top;
    dib.FillRect({box.Left, box.Top, box.Right, box.Top + title}, LanePixel(ColorAdd(colour, 24)), 232);
    dib.FillRect({box.Left, box.Top, box.Left + 1, box.Bottom}, LanePixel(ColorAdd(colour, -40)), 256);
    // A launched clip shows how far it has played, brighter just after its launch.
    if (PerformanceMode && info.ShownClip == i && info.LiveClipLength > 0 && info.DrawnProgress >= 0) {
      const double part = std::clamp(info.DrawnProgress / double(info.LiveClipLength), 0.0, 1.0);
      const int32_t right = box.Left + static_cast<int32_t>((box.Right - box.Left) * part);
      dib.FillRect({box.Left, box.Top + title, right, box.Bottom}, 0xFFFFFFFFu,
                   96 + static_cast<int32_t>(96 * info.TriggerFlash));
    }
    // An automation clip shows its curve, with its points while the mouse is over it or it is selected.
    if (TPublicChannel* channel = AutomationChannelOf(item)) {
      PLMEnvEditor().PlaylistEditor = Window;
      PLMEnvEditor().Scale = Window->Metrics().Scale;
      PLMEnvEditor().PaintClip(dib, clip, channel, *item, ClipBody(i), i == EnvClip, (item->FlagsByte & 0x80) != 0);
    }
    if (title > 13 && box.Right - box.Left > 8)
      dib.DrawTextAt(PlaylistFont(1, std::min(11.0f, title * 0.7f)), ClipSourceName(item), box.Left + 3,
                     box.Top + title / 2, QF_NO_PREFIX | QF_VALIGN_CENTER, LanePixel(ColorAdd(colour, 144)), 272);
  }
}

void TEventPanel_AU::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (!SongPlaylist) return;
  const int32_t hit = ClipAt(x, y);
  const int32_t tick = Window->SnapTick(std::max(0.0, Window->View.TickAt(x)), shift);
  // Inside an automation clip's body the mouse edits its curve.
  if (hit >= 0 && !PerformanceMode && !OnClipTitle(hit, y) && BindEnvelopeEditor(hit) &&
      PLMEnvEditor().MouseDown(button, shift, x, y)) {
    EnvDrag = PLMEnvEditor().Dragging;
    if (EnvDrag) SetMouseCapture(true);
    Invalidate();
    return;
  }
  if (button == TMouseButton::mbRight) {
    if (hit >= 0 && !(shift & ssAlt) && OnClipTitle(hit, y)) {
      OpenClipMenu(hit);
      return;
    }
    if (hit >= 0) {
      {
        TMixerLockScope lock;
        SongPlaylist->DeleteAt(hit, 1);
      }
      Window->ContentChanged();
      Invalidate();
    }
    return;
  }
  if (button != TMouseButton::mbLeft) return;
  if (PerformancePress(this, hit, shift)) return;
  if (hit >= 0) {
    DragIndex = hit;
    DragTickOffset = static_cast<int32_t>(Window->View.TickAt(x)) - SongPlaylist->Item(hit)->Pos;
  } else if (Window->Tool == etDraw || Window->Tool == etPaint) {
    DragIndex = PlaceClip(tick, TrackAtY(y));
    DragTickOffset = static_cast<int32_t>(Window->View.TickAt(x)) - tick;
  }
  if (DragIndex >= 0) SetMouseCapture(true);
  Invalidate();
}

void TEventPanel_AU::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  if (EnvDrag) {
    PLMEnvEditor().MouseMove(shift, x, y);
    Invalidate();
    return;
  }
  if (DragIndex < 0 && SongPlaylist && !PLMEnvEditor().Dragging) {
    const int32_t hit = ClipAt(x, y);
    if (hit >= 0 && !PerformanceMode && !OnClipTitle(hit, y) && BindEnvelopeEditor(hit)) {
      const int32_t before = PLMEnvEditor().HotIndex;
      PLMEnvEditor().MouseMove(shift, x, y);
      SetCursor(EnvelopeCursor(PLMEnvEditor().HitTest(x, y)));
      if (PLMEnvEditor().HotIndex != before) Invalidate();
      return;
    }
    BindEnvelopeEditor(-1);
    SetCursor(crDefault);
  }
  if (DragIndex < 0 || !SongPlaylist || DragIndex >= SongPlaylist->Count) return;
  const int32_t pos = std::max(0, Window->SnapTick(Window->View.TickAt(x) - DragTickOffset, shift));
  const int32_t key = 199 - std::clamp(TrackAtY(y), 1, 199);
  TPLEvent moved = *SongPlaylist->Item(DragIndex);
  if (moved.Pos == pos && moved.Key == key) return;
  moved.Pos = pos;
  moved.Key = static_cast<int16_t>(key);
  {
    // Taken out and added again: the list stays in time order for the player.
    TMixerLockScope lock;
    SongPlaylist->DeleteAt(DragIndex, 1);
    DragIndex = SongPlaylist->AddEvent(&moved);
  }
  Invalidate();
}

void TEventPanel_AU::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (EnvDrag) {
    EnvDrag = false;
    PLMEnvEditor().MouseUp(button, shift, x, y);
    SetMouseCapture(false);
    Window->ContentChanged();
    Invalidate();
    return;
  }
  if (PerformanceRelease(this)) return;
  if (DragIndex >= 0) Window->ContentChanged();
  DragIndex = -1;
  SetMouseCapture(false);
  Invalidate();
}

TEventPanel_AU* MakeClipLanes(TEventEditForm* window) { return new TEventPanel_AU(window); }

}  // namespace kw
