/*
 * Draws a layered bar with a hint text, a key label and a progress circle, and runs its fading.
 * ShowBusy resets the opacity and the fade counter and shows the bar; Tick then advances both
 * until the bar closes. BaseOpacity follows the pointer and FadeCounter the elapsed time, and
 * ApplyDrawnOpacity combines the two into the window's opacity. Painting keeps no text of its own:
 * PaintBar reads and parses the main form's hint each time.
 */
#include "ui/main/KwHintBarForm.h"

#include <algorithm>
#include <cmath>

#include "core/GUIUpdate.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickControl.h"
#include "gui/base/QuickFont.h"
#include "gui/vcl/Form.h"
#include "platform/WinCursor.h"
#include "platform/WinInput.h"
#include "platform/WinWindows.h"
#include "song/ValueTexts.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {

TKwHintBarForm* KwHintBarForm = nullptr;

namespace {

// Pixel colours of the bar (alpha in the top byte).
constexpr uint32_t kHintBarPanel = 0xFF2B3439;
constexpr uint32_t kHintBarRing = 0xFF3D474C;
constexpr uint32_t kHintBarLight = 0xFFD9E1E5;
constexpr uint32_t kHintBarText = 0xFFE1E9ED;
constexpr uint32_t kHintBarGreyText = 0xFF91999D;
constexpr uint32_t kHintBarBottomText = 0xFF596165;
constexpr uint32_t kHintBarCross = 0xFF21292D;
constexpr double kHintBarPi = 3.14159265358979323846;

std::unique_ptr<TQuickFont> HintBarFont(const char* style, float height) {
  auto font = std::make_unique<TQuickFont>();
  font->SetName(style);
  font->SetHeight(height);
  return font;
}

}  // namespace

TKwHintBarForm::TKwHintBarForm(TComponent* owner) : TLayeredForm(owner) {
  NoActivate = true;
  SetCaption("Hint bar");
  // The metrics must be applied before Unit is read, because the font heights and the bar's size
  // are multiples of it.
  ApplyMainDispMetrics(this);
  const float u = Unit();
  fMainFont = HintBarFont("P_Normal", 14 * u);
  fSmallFont = HintBarFont("P_Small", 9 * u);
  fIconFont = HintBarFont("P_QmGlyphs", 32 * u);
  MakeBackground();
}

TKwHintBarForm::~TKwHintBarForm() {
  // The global is cleared only when it names this form, so destroying another instance leaves it
  // valid.
  if (KwHintBarForm == this) KwHintBarForm = nullptr;
}

float TKwHintBarForm::Unit() const { return ControlDispMetrics(this).Scale; }

void TKwHintBarForm::MakeBackground() {
  const float u = Unit();
  const int32_t w = int32_t(std::lround(fUnitsWidth * u)), h = int32_t(std::lround(fUnitsHeight * u));
  const TRect& c = ContentRect();
  SetContentRect({c.Left, c.Top, c.Left + w, c.Top + h}, false);
  // The circle's centre lies half the height in from the right edge. At unit 1 the bar is 400 by
  // 82, the centre (359, 41) and the button 349..369 by 31..51.
  const int32_t cx = w - h / 2, cy = h / 2;
  const int32_t half = int32_t(std::lround(10 * u));
  fButton = {cx - half, cy - half, cx + half, cy + half};
}

void TKwHintBarForm::PlaceOver(TCustomForm* form) {
  if (!form) return;
  const float u = Unit();
  const TPoint bottomLeft = form->ClientToScreen({int32_t(u), form->ClientHeight() - int32_t(8 * u)});
  const TRect& c = ContentRect();
  SetContentRect({bottomLeft.X, bottomLeft.Y - c.Height(), bottomLeft.X + c.Width(), bottomLeft.Y}, true);
}

void TKwHintBarForm::ShowBusy() {
  // The reset comes before showing, so a bar that had faded out does not reappear at its old
  // opacity. Calls while it is visible just restart the fade and repaint.
  FadeCounter = 0;
  BaseOpacity = 255;
  ApplyDrawnOpacity();
  if (!Visible()) {
    ShowForm();
    // The refresh tick fades the bar: a paused one runs again.
    WakeRefreshTick();
  }
  RepaintNow();
}

void TKwHintBarForm::RepaintNow() {
  if (Visible()) RenderNow();
}

void TKwHintBarForm::ApplyDrawnOpacity() {
  double drawn = BaseOpacity;
  if (FadeCounter > 10000) {
    // From full opacity when the fade starts to none 5 s later.
    const double c = (FadeCounter - 10000) * 0.0002;
    // The power runs from 1 to 17, so the factor falls from 1 to 0, slowly at first. At 12500 ms c
    // is 0.5, the factor about 0.805, and a base of 255 gives 205.
    drawn = BaseOpacity * (16 - (std::pow(17.0, c) - 1)) / 16;
  }
  SetOpacity(std::clamp(int32_t(std::lround(drawn)), 0, 255));
}

void TKwHintBarForm::Tick(int32_t t) {
  // A drag suspends both the pointer dimming and the fade, so the bar cannot close while it is
  // being moved.
  if (!Visible() || DragZone() != kLayeredZoneNone) return;
  // While a window of this thread holds the mouse capture, BaseOpacity stays as it is; the fade
  // counter below still advances.
  if (GetCapture() == 0) {
    TPoint p;
    GetCursorPos(p);
    const TRect& r = ContentRect();
    const int32_t m = 6;
    const bool over = p.X >= r.Left - m && p.X < r.Right + m && p.Y >= r.Top - m && p.Y < r.Bottom + m;
    // Dimming takes 2 steps per ms and recovery 1: a 16 ms tick lowers 255 to 223, and later ticks
    // go no lower than 48.
    BaseOpacity = over ? std::max(48, BaseOpacity - 2 * t) : std::min(255, BaseOpacity + t);
  }
  FadeCounter += t;
  if (FadeCounter > 10000 && (FadeCounter - 10000) * 0.0002 >= 1) {
    CloseBar();
    return;
  }
  ApplyDrawnOpacity();
}

int32_t TKwHintBarForm::FrameHitTest(int32_t x, int32_t y) {
  // Both 0 and -1 in Interactive leave no move zone, which through Dispatch makes the whole bar
  // transparent to the mouse.
  if (Interactive == 1 && x >= fButton.Left && x < fButton.Right && y >= fButton.Top && y < fButton.Bottom)
    return kLayeredZoneMove;
  return kLayeredZoneNone;
}

void TKwHintBarForm::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TLayeredForm::MouseDown(button, shift, x, y);
  // The zone is read after the inherited handler has seen the press; a drag then restores full
  // opacity and restarts the fade.
  if (DragZone() != kLayeredZoneNone) {
    BaseOpacity = 255;
    FadeCounter = 0;
    ApplyDrawnOpacity();
  }
}

void TKwHintBarForm::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_NCHITTEST: {
      // Only the button takes the mouse, and only while the bar may be moved.
      const TPoint p = ScreenToClient(LParamToPoint(m.LParam));
      m.Result = FrameHitTest(p.X, p.Y) == kLayeredZoneMove ? HTCLIENT : HTTRANSPARENT;
      return;
    }
    case WM_SETCURSOR:
      // The low word carries the hit-test code, so the move cursor appears only over the button;
      // result 1 ends further cursor processing.
      if (LoWordSigned(m.LParam) == HTCLIENT) {
        kw::SetCursor(LoadCursor(0, IDC_SIZEALL));
        m.Result = 1;
        return;
      }
      break;
    default: break;
  }
  TLayeredForm::Dispatch(m);
}

void TKwHintBarForm::PaintForm(TDIB& dib) { PaintBar(dib); }

void TKwHintBarForm::PaintBar(TDIB& dib) {
  const float u = Unit();
  const int32_t w = dib.GetWidth(), h = dib.GetHeight();
  const float cx = w - h / 2.0f, cy = h / 2.0f, radius = h / 2.0f;
  dib.FillRect({0, 0, w, h}, 0, 256);
  // A dark panel whose right end is a circle as high as the panel, with a thin ring in it.
  dib.FillRoundRectAA({0, 0, int32_t(cx) + 1, h}, int32_t(6 * u), kHintBarPanel, 256);
  dib.FillDiscAA(kHintBarPanel, cx, cy, 0, radius, 1.0f);
  dib.FillDiscAA(kHintBarRing, cx, cy, radius - 8 * u, radius - 6 * u, 1.0f);

  const std::string caption = MainForm ? MainForm->HintText() : std::string();
  const THintCodes codes = ParseHintCodes(caption);
  std::string bottomLine = MainForm ? MainForm->LoadingText : std::string();
  // A bottom line in the hint's codes takes precedence over the main form's loading text, as a
  // replacement does over the plain text below.
  if (!codes.BottomLine.empty()) bottomLine = codes.BottomLine;
  const std::string text = codes.Replacement.empty() ? codes.Text : codes.Replacement;
  TRect main{int32_t(6 * u), 0, int32_t(cx - radius - 2 * u), int32_t(50 * u)};
  TRect small = main;
  small.Top += int32_t(36 * u);
  small.Bottom += int32_t(36 * u);

  // -1 means no progress and differs from 0, which shows the glyph without an arc; values above 20
  // count as full.
  const int32_t level = codes.Level < 0 ? -1 : std::min(codes.Level, 20);
  if (level >= 0) dib.DrawTextAt(*fIconFont, "m", int32_t(cx), int32_t(cy), 2 | 24, kHintBarLight, 256);
  if (!codes.HelpTopic.empty())
    dib.DrawTextAt(*fIconFont, "?", int32_t(cx - radius - 4 * u), int32_t(cy), 1 | 24, kHintBarLight, 256);
  if (!codes.KeyLabel.empty()) dib.DrawText(*fSmallFont, codes.KeyLabel, small, 0, kHintBarGreyText, 256);
  dib.DrawText(*fMainFont, text, main, 0, kHintBarText, 256);
  if (!bottomLine.empty()) {
    TRect bottom{main.Left, h - int32_t(25 * u), main.Right, h};
    dib.DrawText(*fMainFont, bottomLine, bottom, 0, kHintBarBottomText, 256);
  }
  if (level > 0) {
    // The progress arc runs from the top anticlockwise; the part after it is left out.
    const float drawn = float((1 - level / 20.0) * 2 * kHintBarPi);
    // At level 5 drawn is 1.5 pi, so the arc spans 2 pi to 2.5 pi, a quarter circle; at level 20
    // it spans the full turn.
    const float a1 = float(kHintBarPi / 2) + drawn, a2 = float(kHintBarPi / 2 + 2 * kHintBarPi);
    if (a1 < a2)
      dib.FillArcAA(kHintBarLight, cx, cy, radius - 10 * u, 1, cx, cy, radius - 4 * u, 1, a1, a2, cx, cy, 1.0f);
  }
  if (level < 0 && codes.HelpTopic.empty()) {
    // A cross in the circle: the bar closes by its button when nothing is running.
    const float d = 2.8f * 2 * u;
    const float s = std::max(1.0f, 2 * u);
    // Each diagonal is a row of discs one pixel apart; the minimum width of 1 keeps them touching
    // at small scales.
    for (int32_t i = 0; i <= int32_t(2 * d); ++i) {
      const float t = -d + i;
      dib.FillDiscAA(kHintBarCross, cx + t, cy + t, 0, s / 2, 1.0f);
      dib.FillDiscAA(kHintBarCross, cx + t, cy - t, 0, s / 2, 1.0f);
    }
  }
}

}  // namespace kw
