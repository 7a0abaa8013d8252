// The behaviour every knob, slider and digit wheel shares: mouse drags through the infinite
// drag with pauses (values the drag sticks to) and a fine mode, wheel notches, increment zones
// with auto-repeat, external jog, a smoothed display position and a fading highlight. It draws
// nothing: descendants paint from DisplayPos, Pressed and HighlightLevel.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/controls/Selector.h"

namespace kw {

enum class TTrackBarOrientation : uint8_t { trHorizontal, trVertical };
enum class TFXWhen : uint8_t { FX_OnPress, FX_OnOver, FX_OnDemand };
enum class TFXBlink : uint8_t { FX_NoBlink, FX_BlinkOnPress, FX_BlinkOnOver };

using TWheelOptions = uint32_t;
constexpr TWheelOptions wwCentered = 1u << 0, wwRight = 1u << 1, wwEndless = 1u << 2, wwPause = 1u << 3,
                        wwRulerPauses = 1u << 4, wwRulerPauses_Small = 1u << 5, wwShowDisabled = 1u << 6,
                        wwSmoothing = 1u << 7, wwTweakSmoothing = 1u << 8, wwIncMode = 1u << 9,
                        wwNeedRelease = 1u << 10, wwDelayedChange = 1u << 11, wwFixedMoveSpeed = 1u << 12,
                        wwFlipOrientation = 1u << 13, wwNoPress = 1u << 14, wwNoVisSmoothing = 1u << 15,
                        wwAutoSize = 1u << 16, wwNoMouseRelocation = 1u << 17, wwBorder = 1u << 18,
                        wwSliderIncMode = 1u << 19, wwInvalidateHandle = 1u << 20, wwKnobBeforeMask = 1u << 21,
                        wwBigLine = 1u << 22, wwShadow = 1u << 23;

// The cursors of the increment zones (glyph cursor numbers).
constexpr TCursor crIncLeft = 200, crIncRight = 201, crIncUp = 202, crIncDown = 203;

// Sideways travel of the current touch or pen drag, shared by all wheels.
extern double DragSideTravel;

class TCustomWheel : public TCustomSelector {
 public:
  explicit TCustomWheel(TComponent* owner);
  ~TCustomWheel() override;

  TCustomWheel* LinkedWheel = nullptr;
  int32_t HotSideX() const { return fHotSideX; }
  int32_t HotSideY() const { return fHotSideY; }
  void SetHotSideX(int32_t v);
  void SetHotSideY(int32_t v);
  int32_t MoveSpeed = 32;
  // The value a wheel notch moves in sixteenths, when above 0; else the drag speed sets it.
  int32_t NotchSixteenths = 0;
  TTrackBarOrientation Orientation = TTrackBarOrientation::trVertical;
  uint16_t SlowMotionDiv = 4;  // 1..256
  TWheelOptions Options() const { return fOptions; }
  void SetOptions(TWheelOptions options);
  TFXWhen FXWhen = TFXWhen::FX_OnPress;
  TFXBlink FXBlink = TFXBlink::FX_NoBlink;
  TMouseButton MouseButton() const { return fMouseButton; }
  void SetMouseButton(TMouseButton button);
  // Windows of other subsystems set it: the next fade-in turns back at its top.
  bool FlashOnce = false;

  double DisplayPos() const { return fDisplayPos; }
  bool Pressed() const { return fPressed; }
  float HighlightLevel() const { return fHighlightLevel; }
  int32_t TweakState() const { return fTweakState; }
  int32_t IncrementSteps() const { return fIncSteps; }
  const std::vector<int32_t>& Pauses() const { return fPauses; }

  // ---- the operations descendants extend ----
  virtual void BeginTweak();
  virtual void TweakBy(TShiftState shift, double delta);
  virtual void SetDisplayPos(double pos);
  virtual int32_t GetPauseMarkState() { return 0; }
  virtual void WheelChanged();
  virtual void SetPressed(bool pressed);
  virtual int32_t GetRepeatTiming(int32_t index);
  virtual void AccelerateRepeat(int32_t& interval);
  virtual int32_t IncZoneAt(int32_t coordinate);
  virtual void WheelStep(int32_t steps);
  // Bit 0 of the answer: a value was passed; bit 1: the press goes on as a drag.
  virtual int32_t ValueAtPoint(int32_t x, int32_t y, int32_t& value);
  virtual void SetPauses(const std::vector<int32_t>& values);

  void SetDefaultValue(int32_t value) override;
  void SetRange(int32_t index, int32_t value) override;
  void SetValue(int32_t value, bool notify) override;

  // Wraps into the range for endless wheels (any 64-bit value), then SetValue; without
  // smooth the display jumps.
  void SetValueWrapped(bool notify, bool smooth, int64_t value);
  void UpdateDisplayPos();
  void FinishSmoothing();
  void SetHighlight(bool on);
  void JumpToPause(int32_t direction);
  // MoveSpeed such that a drag of length / factor device pixels sweeps the whole range.
  void SetMoveSpeedForLength(float factor, float length);
  void StartJog(int32_t speed);
  void StopJog(int32_t speed);
  void SuppressNextPress();
  bool IsSmallRange() const { return int64_t(fMax) - fMin < 33; }
  bool IsOnPause() const;
  bool HighlightAllowed() const { return !(fOptions & wwShowDisabled); }
  void UpdatePaintBounds() override;
  void ChangeScale(int32_t m, int32_t d) override;
  void Dispatch(TMessage& message) override;
  void DoTouch(int32_t count) override;

 protected:
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  bool DoMouseWheel(TShiftState shift, int32_t delta, TPoint mousePos) override;
  void DoMouseEnter() override;
  void DoMouseLeave() override;
  void DoGesture(const TGestureEventInfo& info, bool& handled) override;
  void Loaded() override;

  double TweakUnits(int64_t value) const { return double(SlowMotionDiv) * 16.0 * double(value - fMin); }
  double PauseWidth() const { return double(MoveSpeed) * 20.0 * SlowMotionDiv; }
  double TrueScale() const;
  bool ValueAxisVertical() const;
  void UpdateIncCursor();

  std::vector<int32_t> fPauses;
  double fDisplayPos = 0;
  int32_t fTweakState = 0;
  int32_t fIncSteps = 0;
  int32_t fStartValue = kNoDefaultValue;
  float fHighlightLevel = 0;
  TCursor fOwnCursor = crDefault;
  int32_t fJogSpeed = 0;
  double fDisplayScale = 0;
  double fTweakAcc = 0;
  bool fOnPauseAtStart = false;
  bool fPressed = false;
  bool fFreeTweak = false;
  bool fMouseInside = false;
  bool fHighlightOn = false;
  TShiftState fFineShift = ssCtrl | ssRight;

 private:
  int32_t fHotSideX = 0, fHotSideY = 0;
  TWheelOptions fOptions = wwAutoSize;
  TMouseButton fMouseButton = TMouseButton::mbLeft;
  bool fSettingCursor = false;
  float fTouchLastX = 0, fTouchLastY = 0;  // the touch drag's last point
  double fGestureAngle = 0;                 // the rotate gesture's last angle

  void SmoothStep();
  void HighlightStep();
  void RepeatTick(TObject*);
  void JogTick(TObject*);
  void DelayedRelease(TObject*);
  double DisplayTarget() const { return (double(fValue) - fMin) * fDisplayScale; }
};

}  // namespace kw
