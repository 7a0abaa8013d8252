// The mixer window's view commands: the inspector and the strips' stereo controls shown or hidden, the splitters that collapse
// and expand the side track panels, and the input selector's help when no input exists.
#include <algorithm>

#include "core/EngineLocks.h"
#include "core/GUIUpdate.h"
#include "engine/FXTrack.h"
#include "engine/MixerParams.h"
#include "engine/TransportHooks.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/VectorPanel.h"
#include "gui/vcl/Menus.h"
#include "song/ProjectSettings.h"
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

void TMixerSplitter::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TQuickGraphicControl::MouseDown(button, shift, x, y);
  if (!FXForm || button == TMouseButton::mbMiddle) return;
  // The grip band belongs to the meters / controls aspect, which the strips do not share yet.
  if (GripBottom > GripTop && y >= GripTop && y < GripBottom) return;
  FXForm->SplitterClick(Side, button == TMouseButton::mbRight);
}

void TFXForm::SplitterClick(int32_t side, bool both) {
  if (side < 0 || side > 1) return;
  const bool collapse = !SidePanelCollapsed[side];
  SidePanelCollapsed[side] = collapse;
  if (both) SidePanelCollapsed[1 - side] = collapse;
  RebuildStrips();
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
