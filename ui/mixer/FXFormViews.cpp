// The mixer window's view commands: the inspector and the strips' stereo controls shown or hidden, the splitters that collapse
// and expand the side track panels, and the input selector's help when no input exists.
#include <algorithm>
#include <cmath>

#include "core/EngineLocks.h"
#include "core/GUIUpdate.h"
#include "engine/FXTrack.h"
#include "engine/MixerParams.h"
#include "engine/TransportHooks.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/QuickScroller.h"
#include "gui/base/TouchInput.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/VectorPanel.h"
#include "gui/vcl/Menus.h"
#include "song/ProjectSettings.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/mixer/FXForm.h"
#include "ui/mixer/MixerLayout.h"

namespace kw {

namespace {
// The help page of the mixer's audio inputs.
constexpr int32_t kInputHelpContext = 69;
}  // namespace

// ---- splitters -----------------------------------------------------------------------------------

TMixerSplitter::TMixerSplitter(TComponent* owner) : TQuickGraphicControl(owner) {
  SetSolid(true);
  SetCursor(crHSplit);
}

void TMixerSplitter::Paint() {
  TDIB* dib = Canvas().DIB;
  if (!dib) return;
  const TRect r{0, 0, Width(), Height()};
  dib->FillFramedRect(r, 0xFF2B3439, 0xFF1D262B, 256, 1);
  // Three grip squares of half-size w/8, 4 x w/8 apart, around the middle of the grip band.
  const int32_t h = std::max(1, Width() / 8);
  const int32_t cx = Width() / 2;
  const int32_t cy = GripBottom > GripTop ? (GripTop + GripBottom) / 2 : Height() / 2;
  for (int32_t i = -1; i <= 1; ++i) {
    const int32_t y = cy + i * 4 * h;
    dib->FillRect(TRect{cx - h, y - h, cx + h, y + h}, 0xFF3F484D, 256);
  }
}

double MixerMetersAspect = kDefaultMetersAspect;

void TMixerSplitter::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TQuickGraphicControl::MouseDown(button, shift, x, y);
  if (!FXForm) return;
  if (InGrip(y)) {
    if (button != TMouseButton::mbLeft || (shift & ssDouble)) {
      FXForm->SetMetersAspect(0.5);
      return;
    }
    // An endless drag: the pointer hides and may travel past the screen's edges.
    Dragging = BeginMouseLock(0, ClientToScreen({x, y}), shift);
    return;
  }
  if (button == TMouseButton::mbMiddle) return;
  FXForm->SplitterClick(Side, button == TMouseButton::mbRight);
}

void TMixerSplitter::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  TQuickGraphicControl::MouseMove(shift, x, y);
  if (!Dragging) {
    SetCursor(InGrip(y) ? crVSplit : crHSplit);
    return;
  }
  if (!FXForm) return;
  UpdateMouseLockDelta();
  const double aspect = DragMetersAspect(MixerMetersAspect, MouseLockDeltaY, FXForm->StripAreaHeight());
  if (MainForm) MainForm->ShowPercentHint("", std::clamp(aspect, 0.0, 1.0), 1);
  FXForm->SetMetersAspect(aspect);
  Invalidate();
}

void TMixerSplitter::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TQuickGraphicControl::MouseUp(button, shift, x, y);
  if (!Dragging) return;
  Dragging = false;
  if (FXForm) FXForm->SetMetersAspect(std::clamp(MixerMetersAspect, 0.0, 1.0));
  // The pointer reappears on the grip where it now stands.
  MouseLockOrigin = ClientToScreen({Width() / 2, (GripTop + GripBottom) / 2});
  EndMouseLock();
}

int32_t TFXForm::StripAreaHeight() const {
  const float s = MixerWindowScale(this);
  return std::max(TracksPanelM->ClientHeight() - TracksPanelM->HScrollerSize(), MixerScaled(200.f, s));
}

void TFXForm::SetMetersAspect(double aspect) {
  if (!std::isfinite(aspect)) return;
  MixerMetersAspect = aspect;
  RebuildStrips();
}

void TFXForm::SplitterClick(int32_t side, bool both) {
  if (side < 0 || side > 1) return;
  const bool collapse = !SidePanelCollapsed[side];
  SidePanelCollapsed[side] = collapse;
  if (both) SidePanelCollapsed[1 - side] = collapse;
  RebuildStrips();
}

// ---- touch ------------------------------------------------------------------------------------------

void TFXForm::ApplyPanelTouch() {
  for (TVectorPanel* panel : {TracksPanelL, TracksPanelM, TracksPanelR}) {
    EnableControlTouch(panel, MultiTouch ? etOn | etChildren : etChildren);
    // Without touch input the panels take the system's pan and tap gestures.
    panel->Touch.InteractiveGestures = MultiTouch ? 0 : igPan | igTwoFingerTap | igPressAndTap;
    panel->Touch.InteractiveGestureOptions = 0;
    panel->Touch.TabletOptions = MultiTouch ? 0 : toPressAndHold;
    panel->Touch.ParentTabletOptions = false;
    panel->OnGesture = MakeEvent<&TFXForm::PanelGesture>(this);
  }
}

void TFXForm::SetMultiTouch(bool on) {
  MultiTouch = on;
  if (MultiTouchBtn->Down() != on) MultiTouchBtn->SetDown(on);
  ApplyPanelTouch();
  RebuildStrips();
  // The scroll arrows follow the mode (tripled for fingers).
  TracksPanelM->RefreshScrollers();
}

void TFXForm::MultiTouchBtnClick(TObject*) {
  // The button toggled itself: the panels follow it.
  if (MultiTouchBtn->Down() != MultiTouch) SetMultiTouch(MultiTouchBtn->Down());
}

void TFXForm::TracksPanelAdjustScroller(TObject*, TNumBar* scroller) {
  if (!scroller || scroller != TracksPanelM->Scroller(0)) return;
  const float s = MixerWindowScale(this);
  const int32_t w = std::max(1, Geometry.Width);
  scroller->SetLineSizeInt(w);
  scroller->SetPageSizeInt(w);
  scroller->SetArrowsWidth(int32_t(std::floor(19 * s)) * (MultiTouch ? 3 : 1));
}

void TFXForm::PanelGesture(TObject* sender, const TGestureEventInfo& info, bool& handled) {
  auto* panel = dynamic_cast<TVectorPanel*>(sender);
  handled = true;  // the panels take every gesture, so none reaches the window behind them
  if (!panel) return;
  switch (info.GestureID) {
    case GID_PAN:
      if (info.Flags & GF_BEGIN) {
        fPanStart = panel->HPos() + info.Location.X;
      } else if (info.Flags & GF_END) {
        if (TQuickScrollBoxScroller* s = panel->Scroller(0)) s->Changed();  // lets the fling go
      } else {
        panel->SetScrollPos(0, fPanStart - info.Location.X, sfDrag);
      }
      break;
    case GID_TWOFINGERTAP:
      if (info.Distance >= 150 * MixerWindowScale(this)) {
        SplitterClick(0, true);  // as Shift+Enter
      } else {
        const int32_t track = FindTrackStripAt(panel->ClientToScreen(info.Location));
        if (track >= 0) SetTrackSelected(track, !IsTrackSelected(track));
      }
      break;
    default: break;
  }
}

// ---- the inspector ---------------------------------------------------------------------------------

bool TFXForm::InspectorShown() const { return SharedPanel && SharedPanel->Visible(); }

void TFXForm::ToggleInspector() {
  const bool show = !InspectorShown();
  SharedPanel->SetVisible(show);
  ViewPPanelBtn->SetDown(show);
  RebuildStrips();
  if (show) LayoutSlotPanel();
}

void TFXForm::ViewPPanelBtnClick(TObject*) {
  // The button toggled itself: the inspector follows it.
  if (ViewPPanelBtn->Down() != InspectorShown()) ToggleInspector();
}

// ---- the strips' stereo controls ----------------------------------------------------------------

void TFXForm::ToggleStereoControls() {
  ShowStereoControls = !ShowStereoControls;
  ViewSSBtn->SetDown(ShowStereoControls);
  RebuildStrips();
}

void TFXForm::ViewSSBtnClick(TObject*) {
  // The button toggled itself: the strips follow it.
  if (ViewSSBtn->Down() != ShowStereoControls) ToggleStereoControls();
}

void TFXForm::RevSBtnClick(TObject* sender) {
  auto* b = dynamic_cast<TQuickBtn*>(sender);
  if (!b) return;
  const int32_t track = int32_t(b->Tag & 0xFFFF);
  if (track < 0 || track >= kMixerTrackCount) return;
  const bool swap = (b->Tag & 0x10000) != 0;
  {
    // The audio thread reads only the gains (UpdateTrackGainMatrix recomputes them under its own
    // lock); the flags are written under the lock as the other track settings are.
    TMixerLockScope lock;
    (swap ? FXTracks[track].SwapLR : FXTracks[track].Polarity) = b->Down() ? 1 : 0;
  }
  UpdateTrackGainMatrix(track);
  SetProjectModified(true);
  UpdateWorkTime();
  RequestGUIUpdate(TRefresh::MixerView);
  AutoSelectTrack(track);
}

// ---- layout options -------------------------------------------------------------------------------

void TFXForm::LayoutOptionMenuClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (item) item->SetChecked(!item->Checked());
  NamesAtTop = NamesTopMenu->Checked();
  InspectorOnLeft = TracksRightMenu->Checked();
  UpdateCaptionLayout();
}

void TFXForm::UpdateCaptionLayout() {
  const TAlign side = InspectorOnLeft ? TAlign::alLeft : TAlign::alRight;
  if (SharedPanel->Align() != side) {
    // Aligned first on its side: the inspector stands outside the side track panels.
    SharedPanel->SetAlign(TAlign::alNone);
    SharedPanel->SetLeft(InspectorOnLeft ? -SharedPanel->Width() : ClientWidth() + 1);
    SharedPanel->SetAlign(side);
  }
  RebuildStrips();
  for (int32_t t = 0; t < kMixerTrackCount; ++t) InvalidateStrip(t);
}

void TFXForm::ViewPPanelBtnMouseDown(TObject*, TMouseButton button, TShiftState, int32_t, int32_t) {
  // The right button moves the inspector to the other side.
  if (button == TMouseButton::mbRight) TracksRightMenu->Click();
}

void TFXForm::MixInSelectMouseDown(TObject*, TMouseButton button, TShiftState, int32_t, int32_t) {
  // Only the none row: no input device, so the help page tells how to get one.
  if (button == TMouseButton::mbLeft && MixInSelect->Items().Count() < 2) TransportHooks().ShowHelp(kInputHelpContext);
}

}  // namespace kw
