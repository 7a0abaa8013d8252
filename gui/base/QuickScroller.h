// The toolkit's scroll bar and range selector: a bordered window with a knob button, two
// optional arrow buttons and a track. Its values are doubles: a range, a position and an
// optional page (view) length, so that it serves as a plain scroll bar, a zoomable view
// selector and a paged slider. Position changes can be smoothed, a released drag keeps moving
// (kinetic scrolling), and an elastic range lets the position overshoot and spring back.
// TNumBar gives it integer accessors. The painting is in QuickScrollerPaint.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "audio/DSP_Smoothing.h"
#include "gui/base/QuickBtn.h"
#include "gui/controls/QuickBorderedControl.h"
#include "gui/controls/Wheel.h"

namespace kw {

class TQuickScroller;

using TNumBarOptions = uint32_t;
constexpr TNumBarOptions nbInteger = 1u << 0, nbCanSelect = 1u << 1, nbEndless = 1u << 2, nbPages = 1u << 3,
                         nbSnapToPage = 1u << 4, nbElastic = 1u << 5, nbAutoElastic = 1u << 6,
                         nbHideArrows = 1u << 7, nbArrowsOnly = 1u << 8, nbShowNumber = 1u << 9,
                         nbNoGrip = 1u << 10, nbNotPressed = 1u << 11, nbSlideKnob = 1u << 12,
                         nbSlideKnobOnly = 1u << 13, nbUpdateOnChange = 1u << 14, nbSnapKnobWidth = 1u << 15,
                         nb1To1KnobWidth = 1u << 16, nbPaint_Arrows = 1u << 17, nbPaint_Handle = 1u << 18,
                         nbPaint_Background = 1u << 19;

enum class TQuickScrollerStyle : uint8_t {
  ssDefault, ssSimple, ssSimpleOpaque, ssSimpleTransparent, ssSober, ssSoberOpaque, ssArrowEnds, ssRoundedEnds
};

// ScrollTo flags.
constexpr uint32_t sfSmooth = 0x1, sfDrag = 0x2, sfInertia = 0x4, sfEnd = 0x8, sfKeepInMoveRange = 0x10;

// Owner drawing of a part: DrawWhat -1 track, -2 knob, 0..3 the arrows (see the painting).
using TOnPaintEvent = TEvent<TObject*, TQuickControlCanvasEx*, const TRect&, int32_t, int32_t>;
using TSetKnobWidthEvent = TEvent<TObject*, int32_t&>;

// The knob: a button whose presses, moves and releases are the scroller's.
class TQuickScrollerHandle : public TQuickBtn {
 public:
  explicit TQuickScrollerHandle(TQuickScroller* scroller);
  TQuickScroller* Scroller() const { return fScroller; }
  // The paint bounds reach this far beyond both ends, for easier edge grabs.
  void SetEdgeReach(int32_t x, int32_t y);
  void UpdatePaintBounds() override;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  bool DoMouseWheel(TShiftState shift, int32_t delta, TPoint mousePos) override;

 private:
  TQuickScroller* fScroller;
  int32_t fReachX = 0, fReachY = 0;
  friend class TQuickScroller;
};

// An arrow: a push button that steps the scroller and repeats while held.
class TQuickScrollerBtn : public TQuickBtn {
 public:
  explicit TQuickScrollerBtn(TQuickScroller* scroller);

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  bool DoMouseWheel(TShiftState shift, int32_t delta, TPoint mousePos) override;

 private:
  TQuickScroller* fScroller;
};

class TQuickScroller : public TQuickBorderedControl {
 public:
  explicit TQuickScroller(TComponent* owner);
  ~TQuickScroller() override;

  TNotifyEvent OnChange, OnRelease;
  TSetKnobWidthEvent OnSetKnobWidth;
  TOnPaintEvent OnPaintKnob;
  float MoveSpeed = 1;
  TQuickScroller* LinkedScroller = nullptr;
  double LineSize = 1, PageSize = 10;

  // ---- range and view ----
  double Min() const { return fMin; }
  double Max() const { return fMax; }
  double MoveMin() const { return fMoveMin; }
  double MoveMax() const { return fMoveMax; }
  double Position() const { return fPosition; }
  double SelLength() const { return fSelLength; }
  double SelMin() const { return fSelMin; }
  void SetMin(double v);
  void SetMax(double v);
  void SetRange(double selMin, double max, double min);
  void SetRangeKeepSel(double max, double min) { SetRange(fSelMin, max, min); }
  void SetMoveRange(double hi, double lo);
  void SetMoveMin(double v) { SetMoveRange(fMoveMax, v); }
  void SetMoveMax(double v) { SetMoveRange(v, fMoveMin); }
  void SetSelMin(double v);
  virtual void SetPosition(double v);
  void SetSelLength(double length);
  void ScrollTo(uint32_t flags, double x) { ScrollToEx(flags, fSelLength, x); }
  void ScrollToEx(uint32_t flags, double length, double x);
  void SetViewRange(uint32_t flags, double a, double b);
  void ZoomAround(double anchor, double factor);
  double ClampPosition(double x) const;
  double GetElasticPosition() const;
  double GetTargetPageSize() const;
  double ShownPosition() const { return fShownPos; }
  // The position as it shows now: the smoothed one while it moves there, else Position.
  double DisplayedPosition() const { return fShownPos != 2147483647.0 ? fShownPos : fPosition; }
  int32_t PageCount() const;
  int32_t PosToPixel(double v) const;
  double PixelToPos(int32_t pixel) const;

  // ---- motion ----
  int32_t SmoothingTime() const { return fSmoothingTime; }
  void SetSmoothingTime(int32_t ms);
  int32_t InertiaTime() const { return fInertiaTime; }
  void SetInertiaTime(int32_t ms);
  double FlingSpeed() const { return fFlingSpeed; }
  bool InertiaRunning() const { return fInertiaOn; }
  bool SmoothScrollRunning() const { return fSmoothOn; }
  void StopSmoothScroll(bool notify);
  void StopInertia();
  // The end of a user action: OnRelease, then the fling, the elastic return and the page snap.
  void Changed();
  void StartDragFrom(TControl* control, int32_t x, int32_t y);
  void ControllerCommand(int32_t command, int32_t value);
  double ArrivalThreshold() const { return (fOptions & nbInteger) ? 0.5 : 1.0 / 1048576; }

  // ---- look and layout ----
  TNumBarOptions Options() const { return fOptions; }
  virtual void SetOptions(TNumBarOptions value);
  TTrackBarOrientation Orientation() const { return fOrientation; }
  void SetOrientation(TTrackBarOrientation value);
  TBtnFrameStyle BtnStyle() const { return fBtnStyle; }
  void SetBtnStyle(TBtnFrameStyle value);
  TQuickScrollerStyle Style() const { return fStyle; }
  void SetStyle(TQuickScrollerStyle value);
  int32_t ArrowsWidth() const { return fArrowsWidth; }
  void SetArrowsWidth(int32_t w);
  void SetArrowsWidthLimited(int32_t w);
  void SetText(const std::string& text) override;
  std::string Text() const override;
  TQuickScrollerHandle* Knob() const { return fKnob; }
  TQuickScrollerBtn* StartArrow() const { return fStartArrow; }
  TQuickScrollerBtn* EndArrow() const { return fEndArrow; }
  int32_t TrackStart() const { return fTrackStart; }
  int32_t TrackLength() const { return fTrackLength; }
  int32_t KnobPixelStart() const { return fKnobStart; }
  int32_t KnobPixelLength() const { return fKnobLength; }
  int32_t PagePixels() const { return fPagePixels; }
  const TColorShade& Shade() const { return fShade; }
  void Layout();
  void UpdateKnob();
  int32_t EdgeZone(int32_t x, int32_t y, TShiftState shift) const;

  // ---- painting (QuickScrollerPaint.cpp) ----
  uint32_t KnobColor(float level);
  void PaintDefaultPart(int32_t drawWhat);
  TRect TrackRect();
  TColor GetBackColor() override;

  void ChangeScale(int32_t m, int32_t d) override;
  void Dispatch(TMessage& message) override;

  // Shared with the knob and arrows.
  void MousePress(TMouseButton button, TShiftState shift, int32_t zone, int32_t x, int32_t y);
  void ArrowPress(int32_t direction);
  void ArrowRelease();
  void KnobMoved(int32_t x, int32_t y);  // the pointer over the knob (scroller coordinates)
  // A wheel turn of delta (120 a notch); ssDouble marks a horizontal wheel. Always handled.
  bool WheelBy(TShiftState shift, int32_t delta);
  void PaintTrack(TDIB& dib);
  void PaintKnobPart(TQuickScrollerHandle& knob, TDIB& dib);
  void PaintArrowPart(TQuickScrollerBtn& arrow, TDIB& dib);

 protected:
  void Paint() override;
  void Loaded() override;
  void CreateWnd() override;
  void Resize() override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  bool DoMouseWheel(TShiftState shift, int32_t delta, TPoint mousePos) override;
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void KeyUp(uint16_t& key, TShiftState shift) override;
  void DoExit() override;
  void DoMouseEnter() override;
  void DoMouseLeave() override;

  double fMin = 0, fMax = 100, fSelMin = 0, fLargestPage = 0;
  double fMoveMin = 0, fMoveMax = 100;
  double fPosition = 0, fShownPos = 2147483647.0, fSelLength = 0, fShownPage = 2147483647.0;

 private:
  double fDragAnchor = 0, fPageAtPress = 0, fSmootherTime = 0;
  int32_t fSmoothingTime = 0;
  TSmootherCoefs fSmoothCoefs;
  TSmootherState fPosSmoother, fPageSmoother;
  int32_t fInertiaTime = 0;
  double fFlingSpeed = 0;
  bool fHaveSample = false;
  double fPrevSamplePos = 0, fLastSamplePos = 0;
  double fPrevSampleTime = 0, fLastSampleTime = 0;  // ms
  int32_t fZoomAcc = 0;
  int32_t fRepeatDir = 0;
  int32_t fKnobSize = 0, fGrabOffset = 0;
  int32_t fArrowsWidth = 23;
  int32_t fPagePixels = 0;
  TQuickScrollerHandle* fKnob = nullptr;
  TQuickScrollerBtn* fStartArrow = nullptr;
  TQuickScrollerBtn* fEndArrow = nullptr;
  TTrackBarOrientation fOrientation = TTrackBarOrientation::trHorizontal;
  TBtnFrameStyle fBtnStyle = FS_PellFlat2;
  TQuickScrollerStyle fStyle = TQuickScrollerStyle::ssDefault;
  TNumBarOptions fOptions = nbHideArrows | nbSlideKnob;
  bool fKeyScrolling = false;
  bool fExtraButtonRepeat = false;
  int32_t fKnobLength = 0, fTrackStart = 0, fTrackLength = 0, fKnobStart = 0;
  int32_t fDragMode = -1;
  TColorShade fShade;
  bool fSmoothOn = false, fInertiaOn = false;
  bool fPaintingDefault = false;
  TQuickScrollerBtn* fRepeatArrow = nullptr;

  void PrepareSmoother();
  void SmoothStep();
  void InertiaStep();
  void ElasticReturn();
  void SnapToPage();
  bool IsOvershooting() const;
  void PlaceKnob();
  void RepeatTick(TObject*);
  void StepLine(int32_t direction);
  void MoveByMode(TShiftState shift, int32_t x, int32_t y);
  void EndDrag();
  void Notify();
  void CreateArrows();
  void FreeArrows();
  void SetupScrollerButton(TQuickBtn* button, bool arrow, bool start, uint8_t outerCorner);
  void ColorChanged();
  int32_t LineW() const;
  float ScaleOf() const;
  bool Vertical() const { return fOrientation == TTrackBarOrientation::trVertical; }
};

// The scroller with integer accessors; it always rounds and never selects a page.
class TNumBar : public TQuickScroller {
 public:
  explicit TNumBar(TComponent* owner);
  void SetOptions(TNumBarOptions value) override;
  int32_t GetPosition() const { return RoundInt(fPosition); }
  int32_t GetMin() const { return RoundInt(fMin); }
  int32_t GetMax() const { return RoundInt(fMax); }
  int32_t GetMoveMin() const { return RoundInt(fMoveMin); }
  int32_t GetMoveMax() const { return RoundInt(fMoveMax); }
  int32_t GetLineSize() const { return RoundInt(LineSize); }
  int32_t GetPageSize() const { return RoundInt(PageSize); }
  int32_t GetTargetPosition() const { return RoundInt(GetElasticPosition()); }
  void SetPositionInt(int32_t v) { SetPosition(v); }
  void SetMinInt(int32_t v) { SetMin(v); }
  void SetMaxInt(int32_t v) { SetMax(v); }
  void SetMoveMinInt(int32_t v) { SetMoveMin(v); }
  void SetMoveMaxInt(int32_t v) { SetMoveMax(v); }
  void SetLineSizeInt(int32_t v) { LineSize = v; }
  void SetPageSizeInt(int32_t v) { PageSize = v; }
  TNumBar* LinkedNumBar() const { return static_cast<TNumBar*>(LinkedScroller); }

 private:
  static int32_t RoundInt(double v);
};

// The grip's opacity 0..256 at the hover level, for a knob `along` device pixels long.
int32_t ScrollerGripOpacity(float level, int32_t along, const TDispMetrics& metrics);

}  // namespace kw
