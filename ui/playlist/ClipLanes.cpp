#include "ui/playlist/ClipLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/VectorTypes.h"
#include "core/AllTools.h"
#include "core/ColorTools.h"
#include "core/EngineLocks.h"
#include "engine/ChanList.h"
#include "engine/ChanWAVSample.h"
#include "engine/Channel.h"
#include "engine/PlaylistClips.h"
#include "engine/PlaylistTracks.h"
#include "engine/MixVoice.h"
#include "engine/PerformanceMode.h"
#include "engine/PublicChannel.h"
#include "engine/SongTransport.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/DIB.h"
#include "gui/base/DIBText.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/PixelOps.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickControl.h"
#include "gui/base/QuickFont.h"
#include "gui/base/TouchInput.h"
#include "gui/controls/NoPaintSelector.h"
#include "gui/controls/WAVScope.h"
#include "platform/WinInput.h"
#include "song/NoteRecChannel.h"
#include "song/ModelSwitches.h"
#include "song/PLTrackInfo.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/TimeMarkerChan.h"
#include "song/Undo.h"
#include "ui/editors/EditorSelectors.h"
#include "ui/editors/EventEditForm.h"
#include "ui/editors/LanePaint.h"
#include "ui/editors/NoteGrid.h"
#include "ui/editors/NoteGridMouse.h"
#include "ui/main/EditorMenu.h"
#include "ui/main/SnapPanel.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/playlist/AUTracksPanel.h"
#include "ui/playlist/ClipMenu.h"
#include "ui/playlist/PerformanceView.h"
#include "ui/playlist/PLMEnvEditor.h"
#include "ui/playlist/PLTrackMenu.h"

namespace kw {

bool ClipZeroCrossings = true;
bool ClipStretch = false;

int32_t ClipSourceKind(const TPLEvent& clip) {
  TPublicChannel* channel = nullptr;
  int32_t pattern = -1;
  DecodeEditorKey(clip.Id(), channel, pattern);
  if (channel) return channel->Kind == ckAutomation ? kFocusAutomation : channel->Kind == ckAudioClip ? kFocusAudio : 0;
  return pattern >= 0 ? kFocusPattern : 0;
}

uint32_t ClipColour(const TPLEvent& clip) {
  TPublicChannel* channel = nullptr;
  int32_t pattern = -1;
  DecodeEditorKey(clip.Id(), channel, pattern);
  if (channel) return ColorAdd(channel->Color, -20);
  if (pattern >= 0 && pattern < kPatternSlots) return static_cast<uint32_t>(PatternTable[pattern].Colour);
  return kDefaultTrackNameColour;
}

void SetPlaylistClipTemplate(int32_t reference) {
  PlaylistClipTemplate = reference;
  if (PlaylistForm && PlaylistForm->ClipLanes) PlaylistForm->ClipLanes->TemplateChanged();
}

void RefreshChannelClipLengths() {
  if (!SongPlaylist) return;
  bool audio = false;
  for (int32_t i = 0; i < ChanList().Count() && !audio; ++i) {
    const TPublicChannel* c = ChanList().GetChannel(i);
    audio = c && c->Kind == ckAudioClip;
  }
  if (!audio) return;
  {
    // Only audio clips: a sample's length in ticks follows the tempo; automation clips keep
    // the lengths their commands gave them.
    TSongLockScope song;
    for (int i = 0; i < SongPlaylist->Count; ++i) {
      TPLEvent* item = SongPlaylist->Item(i);
      if (item->Reference() < 0x10000000u && ClipSourceKind(*item) == kFocusAudio) item->Length = GetClipLength(item);
    }
  }
  if (PlaylistForm) PlaylistForm->ContentChanged();
}

namespace {

constexpr TCursor kTitleHandleCursor = 207;          // the glyph cursor of a clip's title handle
constexpr char32_t kClipStateGlyph = 0xF04B;         // + the clip's state (ClipStateGlyph)
constexpr uint32_t kControllerRangeColour = 0xFFE8F0FF;  // a controller's outline (pixel order)

// The glyph before a clip's caption: a clip marked by flags bit 2, the track's playing clip,
// an inactive clip, an audio clip, any other clip.
char32_t ClipStateGlyph(const TPLEvent& item, bool playing, bool active) {
  const int32_t step = (item.FlagsByte & 4) ? 9 : playing ? 7 : !active ? 6 : ClipSourceKind(item) == kFocusAudio ? 1 : 0;
  return kClipStateGlyph + char32_t(step);
}

uint32_t LanePixel(uint32_t packed) { return SwapRBOpaque(packed); }

// The darkening of the rows above and below a track's run of clips, nearest first.
constexpr int32_t kShadeAbove[3] = {21, 8, 2}, kShadeBelow[4] = {27, 13, 6, 2};

// The colour offset by a level towards a tint (both 0x00BBGGRR): each channel moves by the
// level, more where the tint is strong, so a profile keeps the track's hue.
uint32_t OffsetTowards(uint32_t colour, uint32_t tint, int32_t level) {
  uint32_t out = 0;
  for (int ch = 0; ch < 3; ++ch) {
    const int32_t c = int32_t((colour >> (8 * ch)) & 0xFF), t = int32_t((tint >> (8 * ch)) & 0xFF);
    out |= uint32_t(std::clamp(c + level * (64 + t) / 256, 0, 255)) << (8 * ch);
  }
  return out;
}

// The colour first at its opacity, then over it the second colour at its opacity (0: none), in
// one pass with the pixels FillRect twice would give (its 32-bit arithmetic). Runs of one pixel
// value (a track's row between bar lines) reuse the last result, and a row whose pixels equal
// the row above's before blending takes that row's result whole: the boxes of many low clips
// cost little.
void BlendBox(TDIB& dib, const TRect& rect, uint32_t first, int firstOpacity, uint32_t second, int secondOpacity) {
  if (dib.BytesPerPixel() != 4 || dib.DrawMode() != DrawModeBlend) {
    dib.FillRect(rect, first, firstOpacity);
    dib.FillRect(rect, second, secondOpacity);
    return;
  }
  const TRect r = MeetRects(rect, dib.DrawableClip());
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  const uint32_t a1 = uint32_t(std::clamp(firstOpacity, 0, 256)), a2 = uint32_t(std::clamp(secondOpacity, 0, 256));
  if (a1 == 0 && a2 == 0) return;
  const size_t width = size_t(r.Right - r.Left), bytes = width * 4;
  // The last computed row's pixels before blending; kept between calls for its capacity.
  thread_local std::vector<uint32_t> before;
  if (before.size() < width) before.resize(width);
  uint32_t lastIn = 0, lastOut = 0;
  bool known = false;
  const uint32_t* above = nullptr;
  for (int y = r.Top; y < r.Bottom; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(dib.PixelAddress(r.Left, y));
    if (above && std::memcmp(row, before.data(), bytes) == 0) {
      std::memcpy(row, above, bytes);
      above = row;
      continue;
    }
    std::memcpy(before.data(), row, bytes);
    for (uint32_t* p = row; p != row + width; ++p) {
      const uint32_t in = *p;
      if (!known || in != lastIn) {
        uint32_t out = a1 > 0 ? pixops::Blend32(in, first, a1) : in;
        if (a2 > 0) out = pixops::Blend32(out, second, a2);
        lastIn = in;
        lastOut = out;
        known = true;
      }
      *p = lastOut;
    }
    above = row;
  }
}

// The track (1..199) of a clip the lanes show, 0 for an item they do not.
int32_t ShownClipTrack(const TPLEvent* item) {
  const int32_t t = IsLaneClip(item) ? ClipTrack(item) : 0;
  return t >= 1 && t <= kLastPlaylistTrack ? t : 0;
}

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

namespace {
void RunClipFlashStep(void* lanes) { static_cast<TEventPanel_AU*>(lanes)->FlashStep(); }
}  // namespace

TEventPanel_AU::~TEventPanel_AU() {
  if (fFlashTimer) AnimTimerRemove(TObjectProc{RunClipFlashStep, this});
  // The curve editor outlives the playlist window: it lets go of it.
  TPLMEnvEditor& editor = PLMEnvEditor();
  if (editor.PlaylistEditor == Window) {
    editor.Detach();
    editor.PlaylistEditor = nullptr;
  }
}

int32_t TEventPanel_AU::Scroll() const { return Window->AUTracksPanel ? Window->AUTracksPanel->Scroll : 0; }

uint32_t TEventPanel_AU::GetItemColor(const TPLEvent& clip) const {
  // A running rectangle shows the selection its release will give.
  const uint8_t mask = fRect ? fRect->MarkMask : 0;
  if (((clip.FlagsByte & kNoteSelected) != 0) != ((clip.FlagsByte & mask) != 0))
    return ColorAdd(Window->TimeSelColor, -0x60);
  return ClipColour(clip);
}

void TEventPanel_AU::FlashClip(const TPLEvent& clip) {
  const int32_t track = ClipTrack(&clip);
  if (FancyAnimationsLevel < 2 || clip.Id() == -1 || track < 1 || track > kLastPlaylistTrack) return;
  TClipFlash f;
  f.Pos = clip.Pos;
  f.Length = clip.Length;
  f.Track = track;
  f.Colour = ClampColorLightness(GetItemColor(clip), 0.55f, 0.8f) & 0xFFFFFFu;
  fFlashes.push_back(f);
  if (!fFlashTimer) fFlashTimer = AnimTimerAdd(false, TObjectProc{RunClipFlashStep, this});
  InvalidateRect(FlashRect(f));
}

TRect TEventPanel_AU::FlashRect(const TClipFlash& f) const {
  const auto& v = Window->View;
  const TPLTrackInfo& info = PlaylistTrackTable[f.Track];
  const double scale = Window->Metrics().Scale;
  TRect r{v.PixelOf(f.Pos), info.Top - Scroll(), std::max(v.PixelOf(f.Pos + f.Length), v.PixelOf(f.Pos) + 2),
          info.Top - Scroll() + info.Height - 1};
  // At least 2a square, widened as a removed item's flash is.
  const int32_t a = int32_t(std::floor(4 * scale)) / 2;
  if (r.Right - r.Left < 2 * a) {
    r.Left = (r.Left + r.Right) / 2 - a;
    r.Right = r.Left + 2 * a;
  }
  if (r.Bottom - r.Top < 2 * a) {
    r.Top = (r.Top + r.Bottom) / 2 - a;
    r.Bottom = r.Top + 2 * a;
  }
  const int32_t e = int32_t(std::floor(4 * scale));
  return {r.Left - e, r.Top - e, r.Right + e, r.Bottom + e};
}

void TEventPanel_AU::FlashStep() {
  for (const TClipFlash& f : fFlashes) InvalidateRect(FlashRect(f));
  const double factor = std::pow(AnimDecayFactor(1000), std::max(AnimTimerPendingSteps(), 1));
  for (TClipFlash& f : fFlashes) f.Fade = float(f.Fade * factor);
  fFlashes.erase(std::remove_if(fFlashes.begin(), fFlashes.end(), [](const TClipFlash& f) { return f.Fade < 0.025f; }),
                 fFlashes.end());
  if (!fFlashes.empty()) return;
  AnimTimerRemove(TObjectProc{RunClipFlashStep, this});
  fFlashTimer = false;
}

int32_t TEventPanel_AU::TrackAtY(int32_t y) const { return 199 - PlaylistYToRow(y + Scroll()); }

int32_t TEventPanel_AU::ClipAt(int32_t x, int32_t y) const {
  if (!SongPlaylist) return -1;
  const int32_t track = TrackAtY(y);
  const double tick = Window->View.TickAt(x);
  // The clip the user sees there is the one painted last: the focus kind's clips over the
  // others, later clips of the list over earlier ones (Paint's order, walked backwards).
  for (int pass = 1; pass >= 0; --pass)
    for (int i = SongPlaylist->Count - 1; i >= 0; --i) {
      const TPLEvent* item = SongPlaylist->Item(i);
      if ((ClipSourceKind(*item) == FocusKind) != (pass == 1)) continue;
      if (ShownClipTrack(item) == track && tick >= item->Pos && tick < item->Pos + item->Length) return i;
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

TRect TEventPanel_AU::TitleHandle(int32_t index) const {
  if (!SongPlaylist || index < 0 || index >= SongPlaylist->Count) return {};
  const TPLEvent* clip = SongPlaylist->Item(index);
  const int32_t t = ClipTrack(clip);
  if (t < 1 || t > kLastPlaylistTrack) return {};
  const TPLTrackInfo& info = PlaylistTrackTable[t];
  // A track too low for title bars has no handle: a press there moves or resizes the clip.
  if (info.TitleHeight <= 0) return {};
  const int32_t top = info.Top - Scroll();
  // As wide as the title bar is high.
  const int32_t height = info.TitleHeight, width = info.TitleHeight;
  int32_t left = Window->View.PixelOf(clip->Pos) + 2;
  if (Window->KeepLabelsOnScreen) left = std::max(left, 1);
  return {left, top, left + width, top + height};
}

bool TEventPanel_AU::OnTitleHandle(int32_t index, int32_t x, int32_t y) const {
  const TRect r = TitleHandle(index);
  // The resize edges keep their presses.
  return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom && EdgeAt(index, x) != kDragRightEdge &&
         EdgeAt(index, x) != kDragLeftEdge;
}

void TEventPanel_AU::OpenClipMenu(int32_t index, bool rightButton) {
  if (!SongPlaylist || index < 0 || index >= SongPlaylist->Count) return;
  if (!ClipMenu) ClipMenu = new TEEAUMenu(this);
  ClipMenu->Menu->TrackButton = rightButton ? TTrackButton::tbRightButton : TTrackButton::tbLeftButton;
  const TPLEvent* clip = SongPlaylist->Item(index);
  const TPLTrackInfo& info = PlaylistTrackTable[std::clamp(ClipTrack(clip), 1, kLastPlaylistTrack)];
  const int32_t x = std::max(0, Window->View.PixelOf(clip->Pos));
  const TPoint at = ClientToScreen({x, info.Top - Scroll() + std::max(0, info.TitleHeight)});
  ClipMenu->OpenFor(index, at.X, at.Y);
  Invalidate();
}

int32_t TEventPanel_AU::PlaceClip(int32_t tick, int32_t track) {
  if (!SongPlaylist) return -1;
  TPLEvent clip = NewClip(tick, track);
  int32_t index;
  {
    TSongLockScope song;
    index = SongPlaylist->AddEvent(&clip);
  }
  Window->ContentChanged();
  return index;
}

TPLEvent TEventPanel_AU::NewClip(int32_t tick, int32_t track) {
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
  return clip;
}

void TEventPanel_AU::BeginPaint(bool step, TShiftState shift, int32_t x, int32_t y) {
  if (!SongPlaylist) return;
  const int32_t tick = Window->SnapTick(std::max(0.0, Window->View.TickAt(x)), shift);
  Painting = TPaint{};
  Painting.Active = true;
  Painting.Step = step;
  Painting.Pending = NewClip(tick, TrackAtY(y));
  // Step paint lays clips one grid step long.
  if (step) Painting.Pending.Length = std::max(Window->View.SnapSize(), 1);
  // Every painted clip joins a selection of its own.
  Painting.Pending.FlagsByte |= kNoteSelected;
  {
    TSongLockScope song;
    SongPlaylist->DeselectAll();
  }
  SaveUndo(Window->UndoPrefix + (step ? "step paint " : "fill paint ") + Window->ItemWord, Window->NoteUndoKind);
  Painting.Last = static_cast<int32_t>(std::lround(std::max(0.0, Window->View.TickAt(x))));
  SetMouseCapture(true);
  PaintTo(shift, x);
}

void TEventPanel_AU::PaintTo(TShiftState shift, int32_t x) {
  if (!Painting.Active || !SongPlaylist) return;
  const int32_t tick = static_cast<int32_t>(std::lround(Window->View.TickAt(x)));
  // One tick at a time from the last painted one to the pointer's, jumping over each placed
  // clip: the pointer may pass several bars in one move.
  const int32_t dir = tick > Painting.Last ? 1 : tick < Painting.Last ? -1 : 0;
  TPLEvent& clip = Painting.Pending;
  bool placed = false;
  // The ticks of one snap cell give one place: a place found taken is not searched again.
  int32_t taken = -1;
  for (int32_t t = Painting.Last;;) {
    if (t >= 0) {
      clip.Pos = std::max(0, Window->SnapTick(t, shift));
    }
    if (t >= 0 && clip.Pos != taken) {
      TNoteEvent probe = clip;
      if (Painting.Step) {
        probe.Pos = clip.Pos + clip.Length / 2;
        probe.Length = 1;
      }
      if (SongPlaylist->FindOverlap(&probe, 0, 0x5FFFFFFF) < 0) {
        {
          TSongLockScope song;
          SongPlaylist->AddEvent(&clip);
        }
        placed = true;
        // The next clip starts after this one (leftwards: ends before it).
        t = dir < 0 ? clip.Pos - 1 : clip.Pos + std::max(std::max(clip.Length, 1) - 2, 0);
      } else {
        taken = clip.Pos;
      }
    }
    if (dir == 0 || (dir > 0 && t >= tick) || (dir < 0 && t <= tick)) break;
    t += dir;
  }
  Painting.Last = tick;
  if (placed) Window->ContentChanged();
  Invalidate();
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
  const int32_t scroll = Scroll();
  const TEditorTimeView& v = Window->View;
  // The editors' lane background: time grid, track lines, the shading before the song's
  // start, time segments, the background picture and the time selection.
  // The styles that fill the runs' areas cover the background there: its copied grid rows
  // leave those spans.
  const bool behind = SongPlaylist && (BehindClipsStyle > 0 || Window->Shadow);
  thread_local std::vector<TBehindRun> runs;
  thread_local std::vector<TRect> covered;
  runs.clear();
  covered.clear();
  if (behind) CollectBehindRuns(clip, runs);
  if (BehindClipsStyle > 0)
    for (const TBehindRun& run : runs) {
      const TRect area = BehindRunArea(run, clip);
      if (area.Right > area.Left && area.Bottom > area.Top) covered.push_back(area);
    }
  Window->PaintLaneBackground(*this, dib, clip, false, &covered);
  // The position line lies under the clips, seen through their bodies.
  Window->PaintLaneOverlay(*this, dib, clip);
  if (!SongPlaylist) return;
  if (behind) PaintBehindClips(dib, clip, runs);
  PaintEdgeShade(dib, clip);
  // The clips of the focus kind lie over the others.
  for (int pass = 0; pass < 2; ++pass)
  for (int i = 0; i < SongPlaylist->Count; ++i) {
    const TPLEvent* item = SongPlaylist->Item(i);
    const int32_t t = ShownClipTrack(item);
    if (t == 0) continue;
    const TPLTrackInfo& info = PlaylistTrackTable[t];
    const TRect box{v.PixelOf(item->Pos), info.Top - scroll, std::max(v.PixelOf(item->Pos + item->Length),
                                                                       v.PixelOf(item->Pos) + 2),
                    info.Top - scroll + info.Height - 1};
    if (box.Right <= clip.Left || box.Left >= clip.Right || box.Bottom <= clip.Top || box.Top >= clip.Bottom) continue;
    const int32_t kind = ClipSourceKind(*item);
    if ((kind == FocusKind) != (pass == 1)) continue;
    const uint32_t colour = GetItemColor(*item);
    const bool active = info.Enabled && !(item->FlagsByte & 0x20);
    const int32_t title = info.TitleHeight > 0 ? info.TitleHeight : box.Bottom - box.Top;
    // The body's fill, the title bar's over it in the same pass; the left edge is opaque and
    // drawn after, so the blends skip its column.
    const TRect inner{box.Left + 1, box.Top, box.Right, box.Bottom};
    const int32_t titleBottom = std::min(box.Bottom, box.Top + title);
    BlendBox(dib, {inner.Left, inner.Top, inner.Right, titleBottom}, LanePixel(colour), active ? 200 : 90,
             LanePixel(ColorAdd(colour, 24)), 232);
    BlendBox(dib, {inner.Left, titleBottom, inner.Right, inner.Bottom}, LanePixel(colour), active ? 200 : 90, 0, 0);
    dib.FillRect({box.Left, box.Top, box.Left + 1, box.Bottom}, LanePixel(ColorAdd(colour, -40)), 256);
    // A launched clip shows how far it has played, brighter just after its launch.
    if (PerformanceMode && info.ShownClip == i && info.LiveClipLength > 0 && info.DrawnProgress >= 0) {
      const double part = std::clamp(info.DrawnProgress / double(info.LiveClipLength), 0.0, 1.0);
      const int32_t right = box.Left + static_cast<int32_t>((box.Right - box.Left) * part);
      dib.FillRect({box.Left, box.Top + title, right, box.Bottom}, 0xFFFFFFFFu,
                   96 + static_cast<int32_t>(96 * info.TriggerFlash));
    }
    if (kind == kFocusPattern) PaintPatternNotes(dib, clip, *item, ClipBody(i), active);
    else if (kind == kFocusAudio) PaintAudioWave(dib, clip, *item, ClipBody(i), colour);
    // An automation clip shows its curve, with its points while the mouse is over it or it is selected.
    if (TPublicChannel* channel = AutomationChannelOf(item)) {
      PLMEnvEditor().PlaylistEditor = Window;
      PLMEnvEditor().Scale = Window->Metrics().Scale;
      PLMEnvEditor().PaintClip(dib, clip, channel, *item, ClipBody(i), i == EnvClip, (item->FlagsByte & 0x80) != 0);
    }
    if (title > 13 && box.Right - box.Left > 8) {
      // The state glyph in the title handle, the caption after it, both inside the clip.
      const TRect handle = TitleHandle(i);
      const uint32_t text = LanePixel(ColorAdd(colour, 144));
      // Both texts stay in the title bar and the few rows below it a glyph may reach, whose
      // pixels are kept per clip: a repaint over the same rows with the same texts copies them
      // back instead of drawing them again.
      const TRect kept = dib.GetClipRect();
      const TRect bar = MeetRects(clip, {box.Left, box.Top, box.Right, std::min(box.Bottom, box.Top + title + 4)});
      dib.SetClipRect(bar);
      std::string glyph;
      AppendCodePoint(glyph, ClipStateGlyph(*item, PerformanceMode && info.ShownClip == i, active));
      const std::string name = ClipSourceName(item);
      const int32_t glyphX = (handle.Left + handle.Right) / 2, nameX = handle.Right + 1, midY = box.Top + title / 2;
      const uint32_t glyphFlags = QF_NO_PREFIX | QF_VALIGN_CENTER | QF_ALIGN_CENTER, nameFlags = QF_NO_PREFIX | QF_VALIGN_CENTER;
      if (fTitles.size() < size_t(SongPlaylist->Count)) fTitles.resize(size_t(SongPlaylist->Count));
      TKeptPaint& titlePaint = fTitles[size_t(i)];
      // Acquiring a font may settle its parameters: both are acquired before they join the key.
      TQuickFont& glyphFont = PlaylistGlyphFont(std::min(14.0f, title * 0.8f));
      glyphFont.GetTextHeightF();
      std::string key = TextPaintKey(glyphFont, glyph, {glyphX, midY, glyphX, midY}, glyphFlags, text, 272);
      TQuickFont& nameFont = PlaylistFont(1, std::min(11.0f, title * 0.7f));
      nameFont.GetTextHeightF();
      key += TextPaintKey(nameFont, name, {nameX, midY, nameX, midY}, nameFlags, text, 272);
      if (!titlePaint.CopyBack(dib, bar, std::move(key))) {
        dib.DrawTextAt(glyphFont, glyph, glyphX, midY, glyphFlags, text, 272);
        dib.DrawTextAt(nameFont, name, nameX, midY, nameFlags, text, 272);
        titlePaint.Keep(dib);
      }
      dib.SetClipRect(kept);
    }
  }
  if (!fFlashes.empty()) {
    std::vector<TFlashBox> boxes;
    for (const TClipFlash& f : fFlashes) boxes.push_back({FlashRect(f), f.Fade, f.Colour});
    PaintFlashOutlines(dib, clip, Window->Metrics().Scale, boxes);
  }
  if (fRectShown)
    PaintMarqueeBox(dib, RectangleBox(), clip, Window->Metrics().Scale, fRectZoom ? kZoomRectColour : kSelectRectColour);
  // A MIDI controller's view: a light frame around its slots and tracks.
  if (ControllerRange.Shown) {
    const TPLTrackInfo& first = PlaylistTrackTable[ControllerRange.FirstTrack];
    const TPLTrackInfo& last = PlaylistTrackTable[ControllerRange.LastTrack];
    const TRect frame{v.PixelOf(ControllerRange.From), first.Top - scroll,
                      std::max(v.PixelOf(ControllerRange.To), v.PixelOf(ControllerRange.From) + 2),
                      last.Top - scroll + last.Height};
    const int32_t w = std::max(1, int32_t(std::lround(2 * Window->Metrics().Scale)));
    dib.FillRect(frame, kControllerRangeColour, 24);
    dib.FrameRect(frame, kControllerRangeColour, 256, w);
  }
}

void TEventPanel_AU::CollectBehindRuns(const TRect& clip, std::vector<TBehindRun>& runs) const {
  const TEditorTimeView& v = Window->View;
  const int32_t scroll = Scroll();
  runs.clear();
  for (int i = 0; i < SongPlaylist->Count; ++i) {
    const TPLEvent* item = SongPlaylist->Item(i);
    const int32_t t = ShownClipTrack(item);
    if (t == 0) continue;
    const TPLTrackInfo& info = PlaylistTrackTable[t];
    const int32_t top = info.Top - scroll;
    if (top - 3 >= clip.Bottom || top + info.Height + 4 <= clip.Top) continue;
    const int32_t left = v.PixelOf(item->Pos), right = std::max(v.PixelOf(item->Pos + item->Length), left + 2);
    if (right <= clip.Left || left >= clip.Right) continue;
    runs.push_back({t, left, right});
  }
  std::sort(runs.begin(), runs.end(), [](const TBehindRun& a, const TBehindRun& b) {
    return a.Track != b.Track ? a.Track < b.Track : a.Left < b.Left;
  });
  size_t merged = 0;
  for (size_t i = 0; i < runs.size();) {
    TBehindRun run = runs[i++];
    while (i < runs.size() && runs[i].Track == run.Track && runs[i].Left <= run.Right)
      run.Right = std::max(run.Right, runs[i++].Right);
    runs[merged++] = run;
  }
  runs.resize(merged);
}

TRect TEventPanel_AU::BehindRunArea(const TBehindRun& run, const TRect& clip) const {
  const TPLTrackInfo& info = PlaylistTrackTable[run.Track];
  const int32_t top = info.Top - Scroll(), bottom = top + info.Height - 1, first = top + std::max(info.TitleHeight, 0);
  return {std::max(run.Left, clip.Left), std::max(first, clip.Top), std::min(run.Right, clip.Right),
          std::min(bottom, clip.Bottom)};
}

void TEventPanel_AU::PaintBehindClips(TDIB& dib, const TRect& clip, const std::vector<TBehindRun>& runs) {
  const int32_t scroll = Scroll();
  const int32_t style = BehindClipsStyle;
  const int32_t shadow = Window->Shadow ? 1 : 0, inv = Window->InvGrid ? 1 : 0;
  const uint32_t grid = Window->GridColor & 0xFFFFFFu;
  // Track by track, each run's shadow and then its area: a lower track's area covers what an
  // upper track's shadow reached into it.
  for (const TBehindRun& run : runs) {
    const TPLTrackInfo& info = PlaylistTrackTable[run.Track];
    const bool enabled = info.Enabled != 0;
    const uint32_t colour = info.DerivedColours[0] ? info.DerivedColours[0] : static_cast<uint32_t>(info.Colour);
    const int32_t top = info.Top - scroll, bottom = top + info.Height - 1, first = top + std::max(info.TitleHeight, 0);
    const TRect area = BehindRunArea(run, clip);
    const int32_t left = area.Left, right = area.Right;
    // The rows above and below an enabled track's run darkened, darkest nearest it.
    if (shadow && enabled) {
      dib.SetDrawMode(DrawModeSubtract);
      for (int32_t k = 0; k < 3; ++k)
        dib.FillRect(MeetRects({left, top - 1 - k, right, top - k}, clip), uint32_t(kShadeAbove[k]) * 0x010101u, 256);
      for (int32_t k = 0; k < 4; ++k)
        dib.FillRect(MeetRects({left, bottom + k, right, bottom + k + 1}, clip), uint32_t(kShadeBelow[k]) * 0x010101u,
                     256);
      dib.SetDrawMode(DrawModeBlend);
    }
    // The area below the title bar: flat, or a vertical profile towards the track's colour.
    const int32_t areaTop = area.Top, areaBottom = area.Bottom;
    if (style >= 1 && style <= 2) {
      const uint32_t base = enabled ? ColorAdd(colour, -16) : ColorAdd(grid, 24);
      dib.FillRect({left, areaTop, right, areaBottom}, LanePixel(base), 256);
    } else if (style >= 3) {
      const int32_t n = bottom - first;
      for (int32_t y = areaTop; y < areaBottom; ++y) {
        const int32_t row = y - first;
        double g = n > 1 ? std::fabs(row * 2.0 / (n - 1) - 1) : 1.0;
        if (style == 4) g = g * 0.8 + (row * 2 < n ? 0.1 : 0.0);
        int32_t level = static_cast<int32_t>((std::pow(4.0, g) - 1) * (enabled ? 28 : 14)) + 4;
        if (row == 0) level -= 70;
        else if (row == 1) level += 12 - 2 * inv;
        if (row == n - 1 && n > 2) level += 12 - 45 * inv;
        dib.FillRect({left, y, right, y + 1}, LanePixel(OffsetTowards(grid, colour, level)), 256);
      }
    }
  }
}

void TEventPanel_AU::PaintPatternNotes(TDIB& dib, const TRect& clip, const TPLEvent& item, const TRect& body,
                                       bool active) {
  const int32_t pattern = (item.Id() - 0x50000000) >> 16;
  if (body.Bottom - body.Top < 13 || pattern < 1 || pattern >= kPatternSlots) return;
  const TNoteRecChannel* notes = PatternNoteChannel(pattern, false);
  if (!notes || notes->Count == 0) return;
  int32_t low = 131, high = 0;
  for (int n = 0; n < notes->Count; ++n) {
    low = std::min<int32_t>(low, notes->Note(n)->Key);
    high = std::max<int32_t>(high, notes->Note(n)->Key);
  }
  double start = 0, end = 0;
  GetClipSourceRange(&item, start, end);
  const TEditorTimeView& v = Window->View;
  const TRect area = MeetRects(clip, body);
  if (area.Right <= area.Left || area.Bottom <= area.Top) return;
  const double height = body.Bottom - body.Top;
  const double step = std::max(1.3, height / double(high - low + 1));
  const double left = v.PixelOf(item.Pos);
  for (int n = 0; n < notes->Count; ++n) {
    const TNoteEvent& note = *notes->Note(n);
    if (note.Pos + std::max(note.Length, 0) < start || note.Pos >= std::max(end, start + 1)) continue;
    uint32_t colour = static_cast<uint32_t>(PatternTable[pattern].Colour);
    if (NoteColorMode == 0) colour = NoteGroupColour(note.FlagsByte & 15);
    else if (NoteColorMode == 1) {
      TPublicChannel* channel = nullptr;
      int32_t unused = -1;
      DecodeEditorKey(note.Id() & 0xFFFF0000, channel, unused);
      if (channel) colour = channel->Color;
    }
    const double x = left + (note.Pos - start) * v.PixelsPerTick;
    const double w = std::max(0.75, std::max(note.Length, 0) * v.PixelsPerTick);
    // Higher keys higher up, one row step each, the lowest key on the body's bottom row.
    const double y = body.Bottom - (note.Key - low + 1) * step;
    TRect r{static_cast<int32_t>(std::floor(x)), static_cast<int32_t>(std::floor(y)),
            static_cast<int32_t>(std::ceil(x + w)), static_cast<int32_t>(std::ceil(y + step))};
    r = MeetRects(r, area);
    if (r.Right > r.Left && r.Bottom > r.Top)
      dib.FillRect(r, LanePixel(colour), active && !(note.FlagsByte & 0x20) ? 256 : 100);
  }
}

int32_t TEventPanel_AU::EdgeAt(int32_t index, int32_t x) const {
  if (!SongPlaylist || index < 0 || index >= SongPlaylist->Count) return kDragMove;
  const TPLEvent* clip = SongPlaylist->Item(index);
  const TEditorTimeView& v = Window->View;
  const int32_t left = v.PixelOf(clip->Pos), right = v.PixelOf(clip->Pos + clip->Length), w = right - left;
  // The left edge resizes with the slip tool or the window's left resizing; the edges of a
  // narrow clip shrink so that its body stays grabbable.
  const bool leftResize = Window->Tool == etSlip || Window->LeftResizing;
  const double s = Window->Metrics().Scale;
  const int32_t k = leftResize ? 4 : 3;
  const int32_t edge = std::min({std::max(static_cast<int32_t>(2 * s), 2), static_cast<int32_t>(8 * s), w / k,
                                 std::max(w - 7, 0) / (k - 2)});
  if (edge <= 0) return kDragMove;
  if (x >= right - edge) return kDragRightEdge;
  if (leftResize && x < left + edge) return kDragLeftEdge;
  return kDragMove;
}

int32_t TEventPanel_AU::SlipClip(int32_t index, int32_t dt) {
  if (!SongPlaylist || index < 0 || index >= SongPlaylist->Count || dt == 0) return 0;
  TPLEvent* clip = SongPlaylist->Item(index);
  double start, end;
  if (GetClipSourceRange(clip, start, end) == skNoSource) return 0;
  // The content slides right by dt: the source moves left, its start not below 0.
  dt = std::min<int32_t>(dt, static_cast<int32_t>(std::floor(start)));
  if (dt == 0) return 0;
  TSongLockScope song;
  ShiftClipSourceRange(clip, -dt, -dt);
  return dt;
}

int32_t TEventPanel_AU::MoveClipEdge(int32_t index, int32_t edge, int32_t dt, bool slip, bool stretch) {
  if (!SongPlaylist || index < 0 || index >= SongPlaylist->Count || dt == 0) return index;
  TPLEvent moved = *SongPlaylist->Item(index);
  double start = 0, end = 0;
  const bool sourced = GetClipSourceRange(&moved, start, end) != skNoSource;
  const bool adjust = sourced && (slip || !stretch);
  if (edge == kDragRightEdge) {
    dt = std::max(dt, 1 - moved.Length);
    // With the slip tool the content slides with the edge, else the source end follows it.
    if (adjust && slip) dt = std::min<int32_t>(dt, static_cast<int32_t>(std::floor(start)));
    if (dt == 0) return index;
    if (adjust) {
      if (slip) SetClipSourceRange(&moved, end, start - dt);
      else SetClipSourceRange(&moved, end + dt, start);
    }
    moved.Length += dt;
  } else {
    dt = std::clamp(dt, -moved.Pos, moved.Length - 1);
    // Without the slip tool the content stays in place: the source start follows the edge.
    if (adjust && !slip) dt = std::max<int32_t>(dt, -static_cast<int32_t>(std::floor(start)));
    if (dt == 0) return index;
    if (adjust) {
      if (slip) SetClipSourceRange(&moved, end - dt, start);
      else SetClipSourceRange(&moved, end, start + dt);
    }
    moved.Pos += dt;
    moved.Length -= dt;
  }
  TSongLockScope song;
  SongPlaylist->DeleteAt(index, 1);
  return SongPlaylist->AddEvent(&moved);
}

void TEventPanel_AU::ClipProperties(int32_t index, int32_t tick) {
  if (!SongPlaylist || index < 0 || index >= SongPlaylist->Count) return;
  const TPLEvent clip = *SongPlaylist->Item(index);
  TPublicChannel* channel = nullptr;
  int32_t pattern = -1;
  DecodeEditorKey(clip.Id(), channel, pattern);
  if (channel) {
    SelectOnlyChannel(channel->Index);
    channel->SetEditorVisible(1);
    return;
  }
  if (pattern < 1 || pattern >= kPatternSlots) return;
  // The pattern's length is its visual-length marker; none leaves the length to the content.
  const int32_t length = std::max(0, tick - clip.Pos);
  {
    TSongLockScope song;
    TTimeMarkerChan& markers = PatternTable[pattern].Markers;
    markers.erase(std::remove_if(markers.begin(), markers.end(),
                                 [](const TTimeMarker& m) { return m.Kind == kMarkerVisualLength; }),
                  markers.end());
    if (length > 0) AddMarker(markers, length, "", kMarkerVisualLength);
    UpdatePatternLength(pattern);
    RefreshPatternClips(pattern, 3);
  }
  Window->ContentChanged();
}

TNoteGrid& TEventPanel_AU::RectGrid() {
  if (!fRect) fRect = std::make_unique<TNoteGrid>();
  TNoteGrid& g = *fRect;
  g.Notes = SongPlaylist;
  g.IdLow = 0;
  g.IdHigh = 0x5FFFFFFF;  // every clip kind the lanes show
  g.HighestRow = kLastPlaylistTrack - 1;
  g.SaveSelectionUndo = [this] { Window->SaveSelectionUndo(); };
  return g;
}

void TEventPanel_AU::BeginRectangle(TShiftState shift, int32_t x, int32_t y, bool keysOnly, bool capture, bool zoom) {
  if (!SongPlaylist) return;
  TNoteGrid& g = RectGrid();
  const int32_t hit = ClipAt(x, y);
  fRectUndone = false;
  g.Marquee.Deselect = false;
  if (zoom) {
    // A zoom rectangle leaves the selection alone.
  } else if (!(shift & ssShift)) {
    if (DeselectClips()) fRectUndone = true;
  } else {
    SaveUndo(Window->UndoPrefix + Window->ItemWord + " selection", Window->NoteUndoKind);
    fRectUndone = true;
    g.Marquee.Deselect = hit >= 0 && IsEventSelected(SongPlaylist->Item(hit));
  }
  g.MarkMask = kNoteMark;
  g.Marquee.TickA = std::max(0, static_cast<int32_t>(std::lround(Window->View.TickAt(x))));
  g.Marquee.RowA = kLastPlaylistTrack - std::clamp(TrackAtY(y), 1, kLastPlaylistTrack);
  g.Marquee.TickB = g.Marquee.TickA - 1;
  g.Marquee.RowB = g.Marquee.RowA - 1;
  fRectShown = true;
  fRectKeysOnly = keysOnly;
  fRectZoom = zoom;
  fRectTouch = (shift & ssTouch) != 0;
  DragRectangle(x, y);
  if (capture) SetMouseCapture(true);
}

bool TEventPanel_AU::DeselectClips() {
  if (!SongPlaylist || SongPlaylist->CountSelected() == 0) return false;
  SaveUndo(Window->UndoPrefix + "deselect " + Window->ItemWord, Window->NoteUndoKind);
  TSongLockScope song;
  SongPlaylist->DeselectAll();
  return true;
}

void TEventPanel_AU::BeginSweep(bool mute, bool capture, int32_t x, int32_t y) {
  Sweep = TSweep{};
  Sweep.Active = true;
  Sweep.Mute = mute;
  if (mute) DeselectClips();
  if (capture) SetMouseCapture(true);
  SweepTo(x, y);
}

void TEventPanel_AU::SweepTo(int32_t x, int32_t y) {
  if (!Sweep.Active || !SongPlaylist) return;
  const bool atPress = Sweep.Last.X < 0;
  const TPoint from = atPress ? TPoint{x, y} : Sweep.Last;
  Sweep.Last = {x, y};
  // The segment from the last point is walked a pixel or two at a time, so a quick move
  // misses no clip it crossed.
  const int32_t steps = std::max(1, std::max(std::abs(x - from.X), std::abs(y - from.Y)) / 2);
  bool changed = false;
  std::vector<TPLEvent> deleted;  // flashed out after the lock
  for (int32_t i = atPress ? steps : 1; i <= steps; ++i) {
    const int32_t px = from.X + (x - from.X) * i / steps, py = from.Y + (y - from.Y) * i / steps;
    const int32_t hit = ClipAt(px, py);
    if (hit < 0) continue;
    const TPLEvent* clip = SongPlaylist->Item(hit);
    if (Sweep.Mute && Sweep.Target == static_cast<int32_t>(IsEventMuted(clip))) continue;
    if (!Sweep.Saved) {
      Sweep.Saved = true;
      SaveUndo(Window->UndoPrefix + (Sweep.Mute ? "mute " : "delete ") + Window->ItemWord, Window->NoteUndoKind);
    }
    {
      // The player reads (and launches) the clips under the song lock.
      TSongLockScope song;
      // With groups on, a swept clip takes the rest of its group with it.
      const uint16_t group = NoteGroupsEnabled ? SongPlaylist->Item(hit)->Group : uint16_t(0);
      if (Sweep.Mute && Sweep.Target < 0) Sweep.Target = IsEventMuted(SongPlaylist->Item(hit)) ? 0 : 1;
      for (int i = 0; i < SongPlaylist->Count; ++i) {
        TPLEvent* item = SongPlaylist->Item(i);
        if (i != hit && (group == 0 || item->Group != group)) continue;
        if (!Sweep.Mute) deleted.push_back(*item);
        if (!Sweep.Mute) item->SetId(-1);
        else item->FlagsByte = static_cast<uint8_t>(Sweep.Target ? item->FlagsByte | kNoteMuted : item->FlagsByte & ~kNoteMuted);
      }
      if (!Sweep.Mute) SongPlaylist->DeleteMarked();
    }
    for (const TPLEvent& gone : deleted) FlashClip(gone);
    deleted.clear();
    changed = true;
    // A click acts on the one clip it found first.
    if (atPress) break;
  }
  if (!changed) return;
  if (!Sweep.Mute) Window->ContentChanged();
  else SongPlaylist->MarkChanged();
  Invalidate();
}

void TEventPanel_AU::EndSweep() {
  if (!Sweep.Active) return;
  Sweep = TSweep{};
  SetMouseCapture(false);
  Invalidate();
}

void TEventPanel_AU::DragRectangle(int32_t x, int32_t y) {
  if (!fRectShown || !SongPlaylist) return;
  TNoteGrid& g = RectGrid();
  g.Marquee.TickB = std::max(0, static_cast<int32_t>(std::lround(Window->View.TickAt(x))));
  g.Marquee.RowB = kLastPlaylistTrack - std::clamp(TrackAtY(y), 1, kLastPlaylistTrack);
  if (fRectKeysOnly) {
    g.Marquee.TickA = 0;
    g.Marquee.TickB = INT32_MAX - 1;
  }
  // The first change saves the selection's undo step unless the press saved one.
  if (!fRectZoom && g.MarkInRect(!fRectUndone)) fRectUndone = true;
  // The reach in the hint bar (a rectangle over all time has no time reach to show).
  if (!fRectZoom && !fRectKeysOnly) {
    std::string top, bottom;
    GetTrackName(kLastPlaylistTrack - std::max(g.Marquee.RowA, g.Marquee.RowB), top);
    GetTrackName(kLastPlaylistTrack - std::min(g.Marquee.RowA, g.Marquee.RowB), bottom);
    Window->ShowRectangleHint(top, bottom, g.Marquee.TickA, g.Marquee.TickB);
  }
  // Past an edge the view follows (a rectangle over all time only up and down), and each
  // scroll step takes the rectangle on under the still pointer.
  Window->AutoScrollAtEdge(fRectKeysOnly ? INT32_MAX : x, y, [this, x, y] { DragRectangle(x, y); });
  Window->RepaintPanels(false);
  Invalidate();
}

void TEventPanel_AU::EndRectangle() {
  if (!fRectShown || !SongPlaylist) return;
  Window->StopAutoScroll();
  TNoteGrid& g = RectGrid();
  const TNoteGrid::TMarquee m = g.Marquee;
  if (!fRectZoom) {
    TSongLockScope song;
    for (int i = 0; i < SongPlaylist->Count; ++i) {
      TPLEvent* item = SongPlaylist->Item(i);
      if (IsLaneClip(item) && (item->FlagsByte & kNoteMark))
        item->FlagsByte = static_cast<uint8_t>((item->FlagsByte ^ kNoteSelected) & ~kNoteMark);
    }
    SongPlaylist->MarkChanged();
  }
  g.MarkMask = 0;
  g.Marquee = TNoteGrid::TMarquee{};
  const bool zoom = fRectZoom, keysOnly = fRectKeysOnly;
  fRectShown = fRectKeysOnly = fRectZoom = false;
  SetMouseCapture(false);
  if (zoom) Window->ZoomToDragRect(m.TickA, m.TickB, keysOnly);
  Window->RepaintPanels(false);
  Invalidate();
}

TRect TEventPanel_AU::RectangleBox() const {
  const TNoteGrid::TMarquee& m = fRect->Marquee;
  const TEditorTimeView& v = Window->View;
  const int32_t scroll = Scroll();
  const TPLTrackInfo& top = PlaylistTrackTable[kLastPlaylistTrack - std::max(m.RowA, m.RowB)];
  const TPLTrackInfo& bottom = PlaylistTrackTable[kLastPlaylistTrack - std::min(m.RowA, m.RowB)];
  const int32_t a = std::min(m.TickA, m.TickB), b = std::max(m.TickA, m.TickB);
  return {fRectKeysOnly ? 0 : v.PixelOf(a), top.Top - scroll, fRectKeysOnly ? Width() : v.PixelOf(b),
          bottom.Top - scroll + bottom.Height};
}

bool TEventPanel_AU::ShowTrackSource(int32_t track) {
  if (!SongPlaylist || track < 1 || track > kLastPlaylistTrack) return false;
  const int32_t id = MostUsedTrackClip(track);
  for (int i = 0; i < SongPlaylist->Count && id != -1; ++i) {
    const TPLEvent* item = SongPlaylist->Item(i);
    if (!IsLaneClip(item) || ClipTrack(item) != track || item->Id() != id) continue;
    TPublicChannel* channel = nullptr;
    int32_t pattern = -1;
    DecodeEditorKey(id, channel, pattern);
    if (channel) {
      SelectOnlyChannel(channel->Index);
      channel->SetEditorVisible(1);
      return true;
    }
    if (pattern < 1 || pattern >= kPatternSlots) return false;
    // The pattern opens on the part its first clip on the track plays.
    double start = 0, end = 0;
    GetClipSourceRange(item, start, end);
    OpenPatternEditorAt(pattern, static_cast<int32_t>(start), static_cast<int32_t>(end), static_cast<int32_t>(start));
    return true;
  }
  return false;
}

void TEventPanel_AU::StretchToClip(int32_t index) {
  TPLEvent* clip = SongPlaylist->Item(index);
  TPublicChannel* channel = nullptr;
  int32_t pattern = -1;
  DecodeEditorKey(clip->Id(), channel, pattern);
  if (!channel || channel->Kind != ckAudioClip || !channel->Sample || TicksPerStep <= 0) return;
  double start, end, wholeStart, wholeEnd;
  TPLEvent whole = *clip;
  InitPLEventOffsets(&whole);
  if (GetClipSourceRange(clip, start, end) == skNoSource || end <= start ||
      GetClipSourceRange(&whole, wholeStart, wholeEnd) == skNoSource)
    return;
  // The stretch time (48ths of a step) is the whole sample's: a part of it plays in the clip.
  const double time = clip->Length * 48.0 / TicksPerStep * (wholeEnd - wholeStart) / (end - start);
  channel->SetStretchTime(static_cast<int32_t>(std::lround(std::clamp(time, 1.0, 2147483647.0))), true);
}

void TEventPanel_AU::PaintAudioWave(TDIB& dib, const TRect& clip, const TPLEvent& item, const TRect& body,
                                    uint32_t colour) {
  TPublicChannel* channel = nullptr;
  int32_t pattern = -1;
  DecodeEditorKey(item.Id(), channel, pattern);
  if (!channel || !channel->Sample || channel->Sample->Length <= 0 || body.Bottom - body.Top < 13) return;
  const TRect area = MeetRects(clip, body);
  if (area.Right <= area.Left || area.Bottom <= area.Top) return;
  double start, end, wholeStart, wholeEnd;
  TPLEvent whole = item;
  InitPLEventOffsets(&whole);
  if (GetClipSourceRange(&item, start, end) == skNoSource || GetClipSourceRange(&whole, wholeStart, wholeEnd) == skNoSource ||
      wholeEnd <= 0)
    return;
  const TEditorTimeView& v = Window->View;
  const double ticksPerFrame = wholeEnd / channel->Sample->Length;
  const double pixelsPerFrame = v.PixelsPerTick * ticksPerFrame;
  if (pixelsPerFrame <= 0) return;
  if (!fScope) {
    fScope = std::make_unique<THQWAVScope>(nullptr);
    // Many clips show one sample at one zoom: its peaks are read once.
    fScope->KeepPeaks = true;
  }
  fScope->Sample = channel->Sample.get();
  const TRect kept = dib.GetClipRect();
  dib.SetClipRect(area);
  // Frame 0 lies left of the clip by its source start.
  const double left = v.PixelOf(item.Pos) - start * v.PixelsPerTick;
  const double centre = (body.Top + body.Bottom) / 2.0, half = (body.Bottom - body.Top) / 2.0 - 1;
  fScope->DrawPeaks(dib, LanePixel(ColorAdd(colour, 112)), static_cast<int64_t>(std::floor(left)), 1.0 / pixelsPerFrame,
                    centre, std::max(half, 1.0), 256, 255);
  dib.SetClipRect(kept);
  fScope->Sample = nullptr;
}

void TEventPanel_AU::TemplateChanged() {
  // Not while a drag runs: its clip stays the one dragged.
  if (!Window || !Window->PLClipSelect || DragIndex >= 0 || EnvDrag) return;
  TPLEvent clip{};
  clip.SetId(PlaylistClipTemplate);
  const int32_t kind = PlaylistClipTemplate < 0 ? 0 : ClipSourceKind(clip);
  if (kind == 0) return;
  const int32_t value = kind == kFocusAutomation ? 1 : kind == kFocusPattern ? 2 : 0;
  if (Window->PLClipSelect->Value() != value) Window->PLClipSelect->SetValue(value, true);
}

void TEventPanel_AU::SetControllerRange(const TRect& rect) {
  if (rect.Left < 0) {
    if (!ControllerRange.Shown) return;
    ControllerRange = TControllerRange{};
    Invalidate();
    return;
  }
  // Not while the mouse drags something: its gesture keeps the lanes.
  if (DragIndex >= 0 || EnvDrag || Scrub.Active) return;
  TControllerRange r;
  r.Shown = true;
  r.From = std::max(0, LiveBlockStart(rect.Left));
  const int32_t right = LiveBlockStart(rect.Right);
  r.To = right >= 0 ? right : SongStartOffset;
  // The rectangle's Top .. Bottom - 1 are the tracks outlined, kept within the playlist's.
  r.FirstTrack = std::clamp(rect.Top, 1, kLastPlaylistTrack);
  r.LastTrack = std::clamp(rect.Bottom - 1, 1, kLastPlaylistTrack);
  if (r.FirstTrack > r.LastTrack) std::swap(r.FirstTrack, r.LastTrack);
  ControllerRange = r;
  Invalidate();
}

void TEventPanel_AU::CancelControllerRange() { SetControllerRange(TRect{-1, -1, -1, -1}); }

void TEventPanel_AU::BeginScrub(int32_t tick) {
  if (!SongPlaylist) return;
  // The capture first: its change notice must not find a scrub that does not hold it yet.
  SetMouseCapture(true);
  Scrub = TScrubState{};
  Scrub.Active = true;
  Scrub.SongMode = SongMode;
  Scrub.PlayState = PlayState;
  Scrub.Position = GetSongPosF();
  Scrub.LoopPosition = SongLoopPosition;
  Scrub.Performance = PerformanceMode;
  Scrub.StartOnInput = StartOnInput;
  Scrub.StartTick = std::max(0, tick);
  // Stopping ends a running recording pass too.
  if (PlayState != 0) SetTransportState(0, 1);
  if (SongMode != 1 && MainForm && MainForm->PatBtn) MainForm->PatBtn->SetDownAndClick(false, true);
  if (SongMode != 1) SetPlayMode(1, 0);
  StartOnInput = false;
  {
    TMixerLockScope lock;
    PerformanceMode = false;
    SongLoopPosition = 0;
    UpdatePlaybackRange();
  }
  {
    // Only the clip under the pointer sounds; automation keeps driving its targets.
    TSongLockScope lock;
    Scrub.Clips.reserve(size_t(SongPlaylist->Count));
    for (int32_t i = 0; i < SongPlaylist->Count; ++i) {
      TPLEvent* clip = SongPlaylist->Item(i);
      Scrub.Clips.push_back(*clip);
      if (ClipSourceKind(*clip) != kFocusAutomation) clip->FlagsByte |= kNoteMuted;
    }
  }
  Invalidate();
}

void TEventPanel_AU::ScrubTo(int32_t x, int32_t y) {
  if (!Scrub.Active || !SongPlaylist) return;
  const int32_t tick = std::max(0, static_cast<int32_t>(Window->View.TickAt(x)));
  const int32_t hot = ClipAt(x, y);
  if (hot != Scrub.HotClip) {
    {
      TSongLockScope lock;
      if (Scrub.HotClip >= 0 && Scrub.HotClip < SongPlaylist->Count) {
        TPLEvent* before = SongPlaylist->Item(Scrub.HotClip);
        if (ClipSourceKind(*before) != kFocusAutomation) before->FlagsByte |= kNoteMuted;
      }
      if (hot >= 0) SongPlaylist->Item(hot)->FlagsByte &= static_cast<uint8_t>(~kNoteMuted);
    }
    Scrub.HotClip = hot;
    if (hot >= 0) {
      SetPlaylistClipTemplate(SongPlaylist->Item(hot)->Id());
      SetSongPosition(0, tick);
      if (PlayState == 0) Scrub.Started = SetTransportState(1, 1);
    } else {
      SetSongPosition(0, Scrub.StartTick);
      if (Scrub.Started && PlayState != 0) SetTransportState(0, 1);
      Scrub.Started = false;
    }
    Invalidate();
  }
}

void TEventPanel_AU::GiveBackPressMutes(TPLEvent* items, int32_t count) const {
  auto same = [](const TPLEvent& a, const TPLEvent& b) {
    TPLEvent x = a, y = b;
    x.FlagsByte &= static_cast<uint8_t>(~(kNoteMuted | kNoteSelected));
    y.FlagsByte &= static_cast<uint8_t>(~(kNoteMuted | kNoteSelected));
    return std::memcmp(&x, &y, sizeof(TPLEvent)) == 0;
  };
  std::vector<bool> used(Scrub.Clips.size(), false);
  for (int32_t i = 0; i < count; ++i) {
    TPLEvent& clip = items[i];
    size_t k = size_t(i);
    if (k >= Scrub.Clips.size() || used[k] || !same(clip, Scrub.Clips[k])) {
      k = 0;
      while (k < Scrub.Clips.size() && (used[k] || !same(clip, Scrub.Clips[k]))) ++k;
    }
    if (k >= Scrub.Clips.size()) continue;
    used[k] = true;
    clip.FlagsByte = static_cast<uint8_t>((clip.FlagsByte & ~kNoteMuted) | (Scrub.Clips[k].FlagsByte & kNoteMuted));
  }
}

bool TEventPanel_AU::SongAsSaved(TModelHooks::TSongAsSaved& saved) const {
  if (!Scrub.Active || !SongPlaylist) return false;
  {
    TSongLockScope lock;
    const int32_t count = SongPlaylist->Count;
    saved.Playlist.resize(size_t(std::max(0, count)));
    for (int32_t i = 0; i < count; ++i) saved.Playlist[size_t(i)] = *SongPlaylist->Item(i);
  }
  GiveBackPressMutes(saved.Playlist.data(), static_cast<int32_t>(saved.Playlist.size()));
  saved.SongMode = Scrub.SongMode;
  saved.PerformanceMode = Scrub.Performance;
  return true;
}

void TEventPanel_AU::EndScrub() {
  if (!Scrub.Active) return;
  Scrub.Active = false;
  if (SongPlaylist) {
    // The player reads the flags under the song lock too.
    TSongLockScope lock;
    if (SongPlaylist->Count > 0) GiveBackPressMutes(SongPlaylist->Item(0), SongPlaylist->Count);
  }
  {
    TMixerLockScope lock;
    ReleaseSongVoices();
    SongLoopPosition = Scrub.LoopPosition;
    UpdatePlaybackRange();
    PerformanceMode = Scrub.Performance;
  }
  StartOnInput = Scrub.StartOnInput;
  if (Scrub.SongMode != 1 && SongMode == 1) {
    if (MainForm && MainForm->PatBtn) MainForm->PatBtn->SetDownAndClick(true, true);
    if (SongMode == 1) SetPlayMode(Scrub.SongMode, 0);
  }
  // Start or stop only when the state differs: a scrub that found no clip leaves it alone.
  const int32_t wanted = Scrub.PlayState != 0 ? 1 : 0;
  if ((PlayState != 0 ? 1 : 0) != wanted) SetTransportState(wanted, 1);
  SetSongPosition(0, Scrub.Position);
  Scrub.Clips.clear();
  Scrub.HotClip = -1;
  SetMouseCapture(false);
  Invalidate();
}

void TEventPanel_AU::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (!SongPlaylist) return;
  // The mouse input the system made from a finger or a pen carries its flags into the gestures.
  shift |= MouseMessageShift(0) & kDeviceShift;
  // A press ends a controller's outline still shown.
  CancelControllerRange();
  const int32_t hit = ClipAt(x, y);
  const int32_t tick = Window->SnapTick(std::max(0.0, Window->View.TickAt(x)), shift);
  const bool touch = (shift & ssTouch) != 0, pen = (shift & ssPen) != 0;
  const bool touchMonitor = InputDeviceType == 2;
  const int32_t tool = Window->Tool;
  // A pen's secondary press acts as the right button (and sweeps mutes, below).
  const bool penSecondary = pen && (shift & ssSecondary);
  if (penSecondary) button = TMouseButton::mbRight;
  // A finger held still (the right press it makes) shows the clip's properties, or the
  // editor's options on empty space; with the painting tools an automation clip's curve
  // editor takes it first. The pen's secondary press keeps its own rule.
  const bool fingerHeld = button == TMouseButton::mbRight && touch && !penSecondary;
  const auto showProperties = [&] {
    if (hit >= 0) ClipProperties(hit, tick);
    else if (EditorSeams.OpenOptionsMenu) EditorSeams.OpenOptionsMenu(Window);
    Invalidate();
  };
  if (fingerHeld && tool != etDraw && tool != etPaint && tool != etPolyPaint) return showProperties();
  // Inside an automation clip's body the mouse edits its curve (the playback tool scrubs, the
  // delete tool sweeps). The editor is attached again first: since the hover bound it, an undo
  // or a pasted state may have switched the clip's curve or changed its scale.
  if (hit >= 0 && !PerformanceMode && tool != etPlayback && tool != etDelete && !OnClipTitle(hit, y) && BindEnvelopeEditor(hit) &&
      ReattachEnvelopeEditor() && PLMEnvEditor().MouseDown(button, shift, x, y)) {
    EnvDrag = PLMEnvEditor().Dragging;
    if (EnvDrag) SetMouseCapture(true);
    Invalidate();
    return;
  }
  if (fingerHeld) return showProperties();
  // The zoom tool, or Ctrl with the right button, drags a zoom rectangle; the zoom tool's right
  // press zooms out.
  if (!PerformanceMode && (button == TMouseButton::mbLeft || button == TMouseButton::mbRight) &&
      (Window->Tool == etZoom || (button == TMouseButton::mbRight && (shift & ssCtrl) && !(shift & ssAlt)))) {
    if (Window->Tool == etZoom && button == TMouseButton::mbRight) Window->ZoomToFit(Window->View.TickAt(x));
    else BeginRectangle(shift, x, y, false, true, true);
    return;
  }
  // The clip menu: a right press on a clip's title bar, or the fourth button anywhere on it.
  if (hit >= 0 && !(shift & ssAlt) &&
      (button == TMouseButton::mbIncrement || (button == TMouseButton::mbRight && OnClipTitle(hit, y)))) {
    OpenClipMenu(hit, button == TMouseButton::mbRight);
    return;
  }
  // A right press with Alt (not the right Alt key) scrubs as the playback tool does.
  if (button == TMouseButton::mbRight && (shift & ssAlt) && GetKeyState(VK_RMENU) >= 0) {
    BeginScrub(tick);
    ScrubTo(x, y);
    return;
  }
  if (button == TMouseButton::mbRight) {
    // The pen's secondary press sweeps mutes (deletes when a finger made it); a pen's right
    // press on empty space, or its right double tap, draws a selection rectangle; other right
    // presses sweep deletes, a double click mutes.
    const bool penRectangle = !penSecondary && pen && ((shift & ssDouble) || hit < 0);
    if (penRectangle && !PerformanceMode) return BeginRectangle(shift, x, y, false);
    const bool mute = penSecondary ? !touch : (shift & ssDouble) != 0;
    // A right press on empty space that is not a finger's clears the selection first.
    if (!mute && hit < 0 && !touch) DeselectClips();
    BeginSweep(mute, true, x, y);
    return;
  }
  if (button != TMouseButton::mbLeft) return;
  if (PerformancePress(this, hit, shift)) return;
  // A left press on a clip's title handle opens its menu too.
  if (hit >= 0 && !PerformanceMode && !(shift & ssAlt) && OnTitleHandle(hit, x, y)) {
    OpenClipMenu(hit, false);
    return;
  }
  if (Window->Tool == etPlayback) {
    BeginScrub(tick);
    ScrubTo(x, y);
    return;
  }
  // The select tool, or Ctrl without Alt, drags a selection rectangle.
  if (!PerformanceMode && (Window->Tool == etSelect || ((shift & ssCtrl) && !(shift & ssAlt)))) {
    BeginRectangle(shift, x, y, false);
    return;
  }
  // The delete and mute tools sweep; on a multi-touch monitor a finger's double tap deletes
  // the tapped clip, or places one on empty space.
  if (tool == etDelete || tool == etMute) return BeginSweep(tool == etMute, false, x, y);
  const bool doubleTap = touchMonitor && touch && (shift & ssDouble);
  if (doubleTap && hit >= 0) return BeginSweep(false, false, x, y);
  if ((shift & ssDouble) && !doubleTap) {
    ClipProperties(hit, tick);
    Invalidate();
    return;
  }
  // A finger on empty space selects there: placing a clip is the double tap's.
  if (hit < 0 && !doubleTap && touchMonitor && touch && tool != etPaint && tool != etPolyPaint && !PerformanceMode)
    return BeginRectangle(shift, x, y, false);
  if (hit >= 0) {
    // The pressed clip's source is the one the next click places.
    SetPlaylistClipTemplate(SongPlaylist->Item(hit)->Id());
    DragIndex = hit;
    DragZone = EdgeAt(hit, x);
    if (DragZone == kDragMove && Window->Tool == etSlip && !OnClipTitle(hit, y)) DragZone = kDragSlip;
    DragLastTick = DragZone == kDragMove ? 0 : tick;
    // Only an audio clip stretches, and only while STRETCH is down.
    DragStretch = ClipStretch && DragZone != kDragMove && ClipSourceKind(*SongPlaylist->Item(hit)) == kFocusAudio;
    DragTickOffset = static_cast<int32_t>(Window->View.TickAt(x)) - SongPlaylist->Item(hit)->Pos;
  } else if (!doubleTap && (tool == etDraw || tool == etPaint || tool == etPolyPaint) &&
             ((tool != etDraw) != ((shift & ssShift) != 0))) {
    // The paint tools, or Shift with the draw tool (Shift turns the paint tools back into
    // drawing): clips along the drag.
    return BeginPaint(tool == etPolyPaint, shift, x, y);
  } else if (tool == etDraw || tool == etPaint || doubleTap) {
    DragZone = kDragMove;
    DragIndex = PlaceClip(tick, TrackAtY(y));
    DragTickOffset = static_cast<int32_t>(Window->View.TickAt(x)) - tick;
  }
  if (DragIndex >= 0) SetMouseCapture(true);
  Invalidate();
}

void TEventPanel_AU::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  if (fRectShown) {
    DragRectangle(x, y);
    return;
  }
  if (Sweep.Active) {
    SweepTo(x, y);
    return;
  }
  if (Scrub.Active) {
    ScrubTo(x, y);
    return;
  }
  if (Painting.Active) {
    PaintTo(shift, x);
    return;
  }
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
    SetCursor(hit >= 0 && !PerformanceMode && OnTitleHandle(hit, x, y) ? kTitleHandleCursor : crDefault);
  }
  if (DragIndex < 0 || !SongPlaylist || DragIndex >= SongPlaylist->Count) return;
  // Each edge-scroll step takes the dragged clip (or edge) on under the still pointer.
  Window->AutoScrollAtEdge(x, y, [this, shift, x, y] {
    if (DragIndex >= 0 && !fRectShown && !Sweep.Active) MouseMove(shift, x, y);
  });
  if (DragZone != kDragMove) {
    const int32_t tick = Window->SnapTick(std::max(0.0, Window->View.TickAt(x)), shift);
    const int32_t dt = tick - DragLastTick;
    if (dt == 0) return;
    if (DragZone == kDragSlip) {
      DragLastTick += SlipClip(DragIndex, dt);
    } else {
      const TPLEvent before = *SongPlaylist->Item(DragIndex);
      DragIndex = MoveClipEdge(DragIndex, DragZone, dt, Window->Tool == etSlip, DragStretch);
      const TPLEvent& after = *SongPlaylist->Item(DragIndex);
      DragLastTick += DragZone == kDragRightEdge ? after.Length - before.Length : after.Pos - before.Pos;
    }
    Invalidate();
    return;
  }
  const int32_t pos = std::max(0, Window->SnapTick(Window->View.TickAt(x) - DragTickOffset, shift));
  const int32_t key = 199 - std::clamp(TrackAtY(y), 1, 199);
  TPLEvent moved = *SongPlaylist->Item(DragIndex);
  if (moved.Pos == pos && moved.Key == key) return;
  moved.Pos = pos;
  moved.Key = static_cast<int16_t>(key);
  {
    // Taken out and added again: the list stays in time order for the player, which reads it
    // (and launches from it) under the song lock.
    TSongLockScope song;
    SongPlaylist->DeleteAt(DragIndex, 1);
    DragIndex = SongPlaylist->AddEvent(&moved);
  }
  Invalidate();
}

void TEventPanel_AU::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (fRectShown) {
    const bool touch = fRectTouch && !fRectZoom;
    EndRectangle();
    // A finger has no right button: a selection of two or more clips offers the edit commands,
    // beside the lanes on the side away from the finger (left of them for a release in the
    // right half, its right edge at theirs).
    if (touch && SongPlaylist && SongPlaylist->CountSelected() >= 2 && EditorSeams.PopupSubmenu) {
      const bool rightHalf = x >= Width() / 2;
      EditorSeams.PopupSubmenu(Window, rightHalf ? esEdit | esAlignRight : esEdit,
                               ClientToScreen({rightHalf ? 0 : Width(), y}));
    }
    return;
  }
  if (Sweep.Active) {
    EndSweep();
    return;
  }
  if (Scrub.Active) {
    EndScrub();
    return;
  }
  if (Painting.Active) {
    Painting.Active = false;
    SetMouseCapture(false);
    Window->ContentChanged();
    Invalidate();
    return;
  }
  if (EnvDrag) {
    EnvDrag = false;
    PLMEnvEditor().MouseUp(button, shift, x, y);
    SetMouseCapture(false);
    Window->ContentChanged();
    Invalidate();
    return;
  }
  if (PerformanceRelease(this)) return;
  if (DragStretch && DragIndex >= 0 && SongPlaylist && DragIndex < SongPlaylist->Count) StretchToClip(DragIndex);
  DragStretch = false;
  if (DragIndex >= 0) Window->ContentChanged();
  Window->StopAutoScroll();
  DragIndex = -1;
  SetMouseCapture(false);
  Invalidate();
}

TEventPanel_AU* MakeClipLanes(TEventEditForm* window) { return new TEventPanel_AU(window); }

}  // namespace kw
