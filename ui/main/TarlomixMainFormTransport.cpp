// The main window's transport buttons on the transport panel: play, stop, record and the
// pattern/song switch, and their handlers, which drive the engine's transport.
#include "engine/RecordingControls.h"
#include "engine/SongTransport.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickToolBar.h"
#include "gui/vcl/ShiftState.h"
#include "song/SongClock.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {

namespace {

// Square buttons a little lower than the panel, standing after its grip.
constexpr int32_t kTransportBtnMargin = 2;
constexpr int32_t kTransportGlyphHeight = 22;

struct TTransportBtnSpec {
  TQuickBtn* TTarlomixMainForm::*Field;
  const char* Name;
  char Glyph;  // 0: a text caption
  bool Toggle;
};

const TTransportBtnSpec kTransportBtns[] = {
    {&TTarlomixMainForm::PatBtn, "PatBtn", 0, true},
    {&TTarlomixMainForm::StartBtn, "StartBtn", 's', true},
    {&TTarlomixMainForm::StopBtn, "StopBtn", 'v', false},
    {&TTarlomixMainForm::RecBtn, "RecBtn", 'w', true},
};

}  // namespace

void TTarlomixMainForm::MakeTransportButtons() {
  TQuickToolBar* bar = TransportToolBar;
  const int32_t size = bar->Height() - 2 * kTransportBtnMargin;
  int32_t x = bar->HandleSize + kTransportBtnMargin;
  for (const TTransportBtnSpec& spec : kTransportBtns) {
    auto* btn = new TQuickBtn(this);
    btn->SetName(spec.Name);
    btn->SetOptions(btn->Options() & ~tbAutoSize);
    btn->SetStayDown(spec.Toggle);
    btn->SetStyle(FS_VectorTransparent);
    if (spec.Glyph) {
      btn->QuickFont().SetName("P_QmGlyphs");
      btn->QuickFont().SetHeight(kTransportGlyphHeight);
      btn->SetCaption(std::string(1, spec.Glyph));
    } else {
      btn->SetCaption("PAT");
    }
    btn->SetBounds(x, kTransportBtnMargin, size, size);
    btn->SetParent(bar);
    this->*spec.Field = btn;
    x += size;
  }
  if (bar->Width() < x + kTransportBtnMargin) bar->SetWidth(x + kTransportBtnMargin);
  StartBtn->OnClick = MakeNotify<&TTarlomixMainForm::StartBtnClick>(this);
  StopBtn->OnClick = MakeNotify<&TTarlomixMainForm::StopBtnClick>(this);
  RecBtn->OnClick = MakeNotify<&TTarlomixMainForm::RecBtnClick>(this);
  RecBtn->OnMouseUp = MakeEvent<&TTarlomixMainForm::RecBtnMouseUp>(this);
  PatBtn->OnClick = MakeNotify<&TTarlomixMainForm::PatBtnClick>(this);
  // The buttons start as the transport stands.
  StartBtn->SetDown(StartButtonDown);
  StartBtn->SetCaption(std::string(1, StartButtonGlyph()));
  StartBtn->QuickFont().SetColor(TColor(StartButtonColour()));
  PatBtn->SetDown(SongMode == 0);
  RecBtn->SetDown(RecordArmed);
}

void TTarlomixMainForm::StartBtnClick(TObject*) { SetTransportState(StartBtn->Down() ? 1 : 2, 0); }

void TTarlomixMainForm::StopBtnClick(TObject*) {
  SetTransportState(0, 0);
  if (RecordStartsPlayback && RecBtn->Down()) RecBtn->SetDownAndClick(false, true);
}

void TTarlomixMainForm::RecBtnClick(TObject*) {
  SetRecordArmed(RecBtn->Down());
  if (RecordStartsPlayback && RecBtn->Down()) StartBtn->SetDownAndClick(true, true);
}

void TTarlomixMainForm::RecBtnMouseUp(TObject*, TMouseButton button, TShiftState shift, int32_t, int32_t) {
  // Arming with the mouse asks what to record; the right button opens the record menu instead.
  if (button == TMouseButton::mbRight || !RecBtn->Down()) return;
  AskRecordingQuestion((shift & ssAlt) != 0);
}

void TTarlomixMainForm::PatBtnClick(TObject*) { SetPlayMode(PatBtn->Down() ? 0 : 1, 0); }

}  // namespace kw
