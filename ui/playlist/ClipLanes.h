// The playlist's clip lanes: the song's clips drawn on their tracks (the header panel's
// layout and scroll), placed by a click of the draw or paint tool, moved by their body and
// deleted by a right click; a right click on a clip's title bar opens its menu.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "song/ModelHooks.h"
#include "song/PLRecChannel.h"
#include "ui/editors/EventLane.h"

namespace kw {

struct TPLEvent;
class TEEAUMenu;
class THQWAVScope;
class TNoteGrid;

// The playlist's audio clip options: slice points move to the sample's nearest zero crossing
// ("Z-CROSS"), and resized audio clips stretch their sample ("STRETCH").
extern bool ClipZeroCrossings;
extern bool ClipStretch;
// The focus kinds of the clip lanes: a clip source's kind (audio 4, automation 5, pattern).
constexpr int32_t kFocusAudio = 4, kFocusAutomation = 5, kFocusPattern = 0x50000000;
// The kind of a clip's source (0 when it has none).
int32_t ClipSourceKind(const TPLEvent& clip);
// The lengths of the playlist's audio clips again (their samples' lengths in ticks follow the
// tempo), the lanes repainted; nothing without audio clip channels.
void RefreshChannelClipLengths();
// A clip's own colour (0x00BBGGRR): its channel's less 20, or its pattern's.
uint32_t ClipColour(const TPLEvent& clip);
// New clips take this source (PlaylistClipTemplate); the playlist's clip focus follows it.
void SetPlaylistClipTemplate(int32_t reference);

class TEventPanel_AU : public TEventPanel {
 public:
  explicit TEventPanel_AU(TEventEditForm* window);
  ~TEventPanel_AU() override;

  int32_t DragIndex = -1;               // the clip being moved
  bool TrackSeparators = true;          // the lines at each track boundary of the lane background
  // What a press on a clip does: move it, slide its content (slip tool), or move an edge.
  enum : int32_t { kDragMove = 0, kDragSlip = 21, kDragLeftEdge = 200, kDragRightEdge = 201 };
  int32_t DragZone = kDragMove;
  int32_t DragLastTick = 0;             // slip and edges: the tick applied last
  bool DragStretch = false;             // a resized audio clip stretches its sample
  // The edge of the clip at index under lane x (kDragLeftEdge, kDragRightEdge, else kDragMove).
  int32_t EdgeAt(int32_t index, int32_t x) const;
  // Slides the content of the clip at index by dt ticks under it (its source start not below
  // 0); the ticks applied.
  int32_t SlipClip(int32_t index, int32_t dt);
  // Moves an edge of the clip at index by dt ticks; its source follows unless it stretches.
  // The clip's new index.
  int32_t MoveClipEdge(int32_t index, int32_t edge, int32_t dt, bool slip, bool stretch);
  // A double click's properties of the clip at index: a pattern clip sets its pattern's length
  // from the clip's start to the tick; a channel clip shows its channel's settings.
  void ClipProperties(int32_t index, int32_t tick);
  // The audio clip's sample stretched so that its source range fills the clip's length.
  void StretchToClip(int32_t index);
  // The selection rectangle (a select-tool or Ctrl drag, and the header's select press): the
  // note grid's marks over the clips, flipped into the selection at the release. Without Shift
  // the selection is cleared first; with Shift it is kept and a press on a selected clip
  // removes what the rectangle takes. keysOnly: all of the time on the rows it spans.
  // capture: the lanes take the mouse (else the caller hands on the moves and the release).
  // zoom: a zoom rectangle, which selects nothing and zooms the view to its time at the release.
  void BeginRectangle(TShiftState shift, int32_t x, int32_t y, bool keysOnly, bool capture = true, bool zoom = false);
  void DragRectangle(int32_t x, int32_t y);
  void EndRectangle();
  bool RectangleShown() const { return fRectShown; }
  // The delete and mute sweeps (a right press, the delete and mute tools, a finger's double
  // tap, the pen's secondary press): every clip the pointer passes over goes, or takes the
  // mute state opposite to the first swept clip's. A click acts on one clip only.
  struct TSweep {
    bool Active = false, Mute = false, Saved = false;
    int32_t Target = -1;   // the mute state the sweep gives (-1: no clip swept yet)
    TPoint Last{-1, -1};   // the last swept point (X -1: the press point comes first)
  };
  TSweep Sweep;
  void BeginSweep(bool mute, bool capture, int32_t x, int32_t y);
  void SweepTo(int32_t x, int32_t y);
  void EndSweep();
  // Clears the clip selection with its undo step (false: nothing was selected).
  bool DeselectClips();
  // A deleted clip flashes out where it was (at animation level 2 and up): an outline that
  // fades on the shared animation timer's steps, 1000 ms to 1 %.
  struct TClipFlash {
    int32_t Pos = 0, Length = 0, Track = 0;
    uint32_t Colour = 0;  // 0x00BBGGRR, its lightness held between 0.55 and 0.8
    float Fade = 1.0f;
  };
  void FlashClip(const TPLEvent& clip);
  TRect FlashRect(const TClipFlash& flash) const;
  const std::vector<TClipFlash>& Flashes() const { return fFlashes; }
  // One step of the fade (the animation timer's).
  void FlashStep();
  // The track header's double click: the source most of the track's clips play shows itself
  // (a channel its window, a pattern its piano roll). False for a track without clips.
  bool ShowTrackSource(int32_t track);
  int32_t DragTickOffset = 0;           // press tick - the clip's position
  TEEAUMenu* ClipMenu = nullptr;        // made on first use
  int32_t EnvClip = -1;                 // the automation clip the curve editor is bound to
  bool EnvDrag = false;                 // the curve editor has the mouse
  int32_t FocusKind = kFocusAutomation;  // its clips are drawn over the others
  int32_t NoteColorMode = 0;             // pattern clips' notes: 0 colour group, 1 channel, 2 pattern colour
  // The template clip changed: the clip focus follows its kind unless a drag runs.
  void TemplateChanged();
  uint32_t GetItemColor(const TPLEvent& clip) const;  // 0x00BBGGRR
  int32_t Scroll() const;
  // The track at lane y (1..199), the clip under a point (-1 none).
  int32_t TrackAtY(int32_t y) const;
  int32_t ClipAt(int32_t x, int32_t y) const;
  // Whether lane y lies on the title bar of the clip at index.
  bool OnClipTitle(int32_t index, int32_t y) const;
  // The clip's title handle: the square cell of its state glyph at the start of its title bar
  // (the whole box's height on a track without one), kept on screen with KeepLabelsOnScreen.
  TRect TitleHandle(int32_t index) const;
  // Whether the lane point lies on the title handle of the clip at index, short of its right
  // edge's resize zone.
  bool OnTitleHandle(int32_t index, int32_t x, int32_t y) const;
  // The clip menu for the clip at index, under its title bar; opened by a right press, the
  // release of the held right button on an item picks it.
  void OpenClipMenu(int32_t index, bool rightButton = false);
  // Places a clip of the template source (none: song mode and the current pattern) at the
  // snapped tick on the track; its index.
  int32_t PlaceClip(int32_t tick, int32_t track);
  // The clip PlaceClip adds: the template source's, at the tick on the track.
  TPLEvent NewClip(int32_t tick, int32_t track);
  // Painting (the paint tools, or Shift with the draw tool, on empty space): clips of the
  // template source laid one after the other along the drag on the pressed track. Fill paint
  // places one only where it overlaps no clip of the track; step paint (the poly paint tool)
  // only where no clip covers its middle. The release ends it.
  struct TPaint {
    bool Active = false, Step = false;
    TPLEvent Pending{};
    int32_t Last = 0;  // the last painted tick
  };
  TPaint Painting;
  void BeginPaint(bool step, TShiftState shift, int32_t x, int32_t y);
  void PaintTo(TShiftState shift, int32_t x);
  // The body (below the title bar) of the clip at index in lane coordinates.
  TRect ClipBody(int32_t index) const;
  // Binds the curve editor to the automation clip at index (false: not one).
  bool BindEnvelopeEditor(int32_t index);

  // The playback scrub (the playback tool, or a right press with Alt): the transport as it was
  // at the press comes back at the release. Meanwhile every clip but the automation ones is
  // muted and the clip under the pointer plays from the pointer's tick.
  struct TScrubState {
    bool Active = false;
    int32_t SongMode = 0, PlayState = 0, LoopPosition = 0;
    double Position = 0;
    bool Performance = false, StartOnInput = false;
    int32_t StartTick = 0;       // the press tick
    int32_t HotClip = -1;        // the clip playing under the pointer
    bool Started = false;        // playback runs because the scrub started it
    std::vector<TPLEvent> Clips;  // each clip as it was at the press, its muted bit with it
  };
  TScrubState Scrub;
  void BeginScrub(int32_t tick);
  // The clip under the point plays from its tick; off the clips the position goes back.
  void ScrubTo(int32_t x, int32_t y);
  // Gives everything back; also when the capture is lost or the window goes away mid-scrub.
  void EndScrub();
  // While a scrub runs, the song as a file written now holds it (its clips' own mutes, the
  // song and performance modes of the press); false otherwise.
  bool SongAsSaved(TModelHooks::TSongAsSaved& saved) const;

  // A MIDI controller's view of the performance grid, outlined on the lanes: from the start of
  // performance slot Left to that of slot Right (the song's start without it), tracks Top ..
  // Bottom - 1. A Left below 0 clears it; a drag running keeps the lanes as they are.
  struct TControllerRange {
    bool Shown = false;
    int32_t From = 0, To = 0, FirstTrack = 0, LastTrack = 0;
  };
  TControllerRange ControllerRange;
  void SetControllerRange(const TRect& rect);
  void CancelControllerRange();

  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;

 protected:
  void Paint() override;

 private:
  // An audio clip's waveform over its source range, in its body.
  void PaintAudioWave(TDIB& dib, const TRect& clip, const TPLEvent& item, const TRect& body, uint32_t colour);
  std::unique_ptr<THQWAVScope> fScope;  // draws the audio clips' waveforms
  // A pattern clip's notes fitted into its body, coloured as NoteColorMode says.
  void PaintPatternNotes(TDIB& dib, const TRect& clip, const TPLEvent& item, const TRect& body, bool active);
  // A track's clips that overlap or touch, as one run of pixel columns.
  struct TBehindRun {
    int32_t Track, Left, Right;
  };
  // The runs reaching clip, by track and then from the left.
  void CollectBehindRuns(const TRect& clip, std::vector<TBehindRun>& runs) const;
  // The part of a run's area inside clip, which the BehindClipsStyle look fills opaquely.
  TRect BehindRunArea(const TBehindRun& run, const TRect& clip) const;
  // The area behind each track's runs of clips in the BehindClipsStyle look, with the window's
  // shadows above and below the runs.
  void PaintBehindClips(TDIB& dib, const TRect& clip, const std::vector<TBehindRun>& runs);
  std::vector<TKeptPaint> fTitles;  // each clip's title texts as last painted, by clip index
  // The rectangle's grid bound to the playlist's clips.
  TNoteGrid& RectGrid();
  TRect RectangleBox() const;
  std::vector<TClipFlash> fFlashes;
  bool fFlashTimer = false;
  std::unique_ptr<TNoteGrid> fRect;
  bool fRectShown = false, fRectKeysOnly = false, fRectUndone = false, fRectZoom = false, fRectTouch = false;
  // Gives each of count clips the mute flag it had at the scrub's press. Clips are found by what
  // they are, not where they stand (the list may have changed meanwhile); one added since keeps
  // its flag.
  void GiveBackPressMutes(TPLEvent* items, int32_t count) const;
};

TEventPanel_AU* MakeClipLanes(TEventEditForm* window);

}  // namespace kw
