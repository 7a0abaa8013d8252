// The main window's transport buttons on the transport panel: the pattern/song switch, play,
// stop, record, the recording options and step editing, and their handlers, which drive the engine's
// transport.
#include <algorithm>

#include "core/AllTools.h"
#include "engine/ControllerBroadcasts.h"
#include "engine/RecordingControls.h"
#include "engine/SongTransport.h"
#include "engine/MixThread.h"
#include "engine/TransportHooks.h"
#include "core/ColorTools.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickToolBar.h"
#include "gui/controls/VectorSlider.h"
#include "gui/vcl/ShiftState.h"
#include "song/ModelSwitches.h"
#include "song/SongClock.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {

namespace {

// Narrow buttons a little lower than the panel, standing after its grip, so that the panel
// still shares the first row with the control and snap panels.
constexpr int32_t kTransportBtnMargin = 2;
// Captioned buttons are at least this wide; glyph buttons are only as wide as their glyph
// needs, leaving room for the tempo wheel and the mode switch's word in the first row.
constexpr int32_t kTransportTextBtnWidth = 36;
constexpr int32_t kTransportGlyphHeight = 22;
constexpr int32_t kSongPosSliderWidth = 120;
// The switches show their state: down, the glyph and an outline take the "on" colour; up,
// the glyph is the grey of the stopped play button. The pattern/song switch shows the play
// mode's colours instead: the pattern mode's while down, the song mode's while up.
constexpr uint32_t kSwitchOnColour = 0x5AB4FF, kSwitchOffColour = 0xC3BFB9;

constexpr const char* kSongModeCaption = "SONG";
// The dark well of a worded switch (platform colour), as the hint box's.
constexpr uint32_t kSwitchWellColour = 0x2E2920;

// A worded switch stands in a dark well inside its outline: on the tool bar's mid grey neither
// mode colour nor the off grey would read (no text colour reaches 4.5:1 against it but white).
class TWordSwitch : public TQuickBtn {
 public:
  using TQuickBtn::TQuickBtn;

 protected:
  void Paint() override {
    if (TDIB* dib = Canvas().DIB) {
      const int32_t lw = ControlDispMetrics(this).LineWidth;
      dib->FillRect({lw, lw, Width() - lw, Height() - lw}, SwapRBOpaque(ExtraColor), 256);
    }
    TQuickBtn::Paint();
  }
};

struct TTransportBtnDef {
  TQuickBtn* TTarlomixMainForm::*Field;
  const char* Name;
  char32_t Glyph;  // 0: the text caption below
  const char* Text;
  bool Toggle;
  int32_t Tag;  // the option buttons' (see above), else -1
};

const TTransportBtnDef kTransportBtns[] = {
    {&TTarlomixMainForm::PatBtn, "PatBtn", 0, "PAT", true, -1},
    {&TTarlomixMainForm::StartBtn, "StartBtn", U's', nullptr, true, -1},
    {&TTarlomixMainForm::StopBtn, "StopBtn", U'v', nullptr, false, -1},
    {&TTarlomixMainForm::RecBtn, "RecBtn", U'w', nullptr, true, -1},
    {&TTarlomixMainForm::LoopRecordBtn, "LoopRecordBtn", 0xF543, nullptr, true, 3},
    {&TTarlomixMainForm::BlendRecordBtn, "BlendRecordBtn", 0xF542, nullptr, true, 2},
    {&TTarlomixMainForm::PrecountBtn, "PrecountBtn", 0xF541, nullptr, true, TTarlomixMainForm::kPrecountBtnTag},
    {&TTarlomixMainForm::StartOnInputBtn, "StartOnInputBtn", 0xF544, nullptr, true, 1},
    {&TTarlomixMainForm::MetronomeBtn, "MetronomeBtn", 0xF540, nullptr, true, 0},
    {&TTarlomixMainForm::StepEditBtn, "StepEditBtn", 0, "STEP", true, 4},
};

}  // namespace

void TTarlomixMainForm::MakeTransportButtons() {
  TQuickToolBar* bar = TransportToolBar;
  const int32_t height = bar->Height() - 2 * kTransportBtnMargin;
  int32_t x = bar->HandleSize + kTransportBtnMargin;
  for (const TTransportBtnDef& def : kTransportBtns) {
    auto* btn = def.Glyph ? new TQuickBtn(this) : new TWordSwitch(this);
    btn->SetName(def.Name);
    btn->SetOptions(btn->Options() & ~tbAutoSize);
    btn->SetStayDown(def.Toggle);
    btn->SetStyle(FS_VectorTransparent);
    // A toggle's glyph, grey as the stopped play button's, lights up while the pointer is over
    // it (and while it is down). The play button shows the play state in colours of its own.
    if (def.Toggle && def.Field != &TTarlomixMainForm::StartBtn) {
      btn->SetOptions(btn->Options() | tbOnOver | tbHighlight);
      btn->QuickFont().SetColor(kSwitchOffColour);
    }
    if (def.Glyph) {
      std::string glyph;
      AppendCodePoint(glyph, def.Glyph);
      btn->QuickFont().SetName("P_QmGlyphs");
      btn->QuickFont().SetHeight(kTransportGlyphHeight);
      btn->SetCaption(glyph);
    } else {
      btn->SetCaption(def.Text);
    }
    const bool switchBtn = def.Toggle && def.Field != &TTarlomixMainForm::StartBtn &&
                           def.Field != &TTarlomixMainForm::RecBtn;
    if (switchBtn) {
      const bool pattern = def.Field == &TTarlomixMainForm::PatBtn;
      // Only the outline is drawn: the tool bar shows through. The switch's colours show its
      // state; the pointer over it changes nothing.
      btn->SetOptions((btn->Options() | tbTransparent) & ~(tbOnOver | tbHighlight));
      btn->SetStyle(FS_SoberOutlineSwitch);
      btn->SetColor(TColor(pattern ? kPatternModeColour : kSwitchOnColour));
      btn->QuickFont().SetColor(TColor(pattern ? kSongModeColour : kSwitchOffColour));
      if (!def.Glyph) btn->ExtraColor = kSwitchWellColour;
    }
    int32_t textWidth = btn->GetAutoWidth() + 1;
    if (def.Field == &TTarlomixMainForm::PatBtn) {
      // The switch names the mode it is in: "PAT" while down (pattern mode), "SONG" while up.
      btn->OnGetText = {[](void*, TObject*, int32_t down, std::string& text) {
                          text = down ? "PAT" : kSongModeCaption;
                        },
                        nullptr};
      btn->SetCaption(kSongModeCaption);
      textWidth = std::max(textWidth, btn->GetAutoWidth() + 1);
      // Up until the play mode sets it: the song mode's word.
    }
    // A word or a glyph is never cut: a button is as wide as what it shows, a captioned one at
    // least the captioned buttons' width.
    const int32_t width = def.Glyph ? textWidth : std::max(kTransportTextBtnWidth, textWidth);
    btn->SetBounds(x, kTransportBtnMargin, width, height);
    btn->SetParent(bar);
    this->*def.Field = btn;
    if (def.Tag >= 0) {
      btn->Tag = def.Tag;
      btn->OnClick = MakeNotify<&TTarlomixMainForm::TransportOptionBtnClick>(this);
      OptionButtons.push_back(btn);
    }
    x += width;
  }
  if (bar->Width() < x + kTransportBtnMargin) bar->SetWidth(x + kTransportBtnMargin);
  // The position slider stands on the time panel: the transport panel has no room left
  // beside the control and snap panels.
  TQuickToolBar* timeBar = TimeToolBar;
  const int32_t sliderX = timeBar->HandleSize + kTransportBtnMargin;
  SongPosSlider = new TVectorSlider(this);
  SongPosSlider->SetName("SongPosSlider");
  SongPosSlider->SetOptions(SongPosSlider->Options() & ~wwAutoSize);
  SongPosSlider->SetOrientation(TTrackBarOrientation::trHorizontal);
  SongPosSlider->SetBounds(sliderX, kTransportBtnMargin, kSongPosSliderWidth, timeBar->Height() - 2 * kTransportBtnMargin);
  SongPosSlider->SetParent(timeBar);
  SongPosSlider->OnRelease = MakeNotify<&TTarlomixMainForm::SongPosSliderRelease>(this);
  SongPosSlider->OnChange = MakeNotify<&TTarlomixMainForm::SongPosSliderChange>(this);
  SongPosSlider->OnAdjustParams = MakeEvent<&TTarlomixMainForm::SongPosSliderAdjustParams>(this);
  SongPosSlider->SetOptions(SongPosSlider->Options() | wwSmoothing);
  SongPosSlider->SetHint("|Song position");
  if (timeBar->Width() < sliderX + kSongPosSliderWidth + kTransportBtnMargin)
    timeBar->SetWidth(sliderX + kSongPosSliderWidth + kTransportBtnMargin);
  UpdateSongPosSlider();
  ShowSongPosOnSlider();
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
  ShowTransportOptions();
}

void TTarlomixMainForm::UpdateSongPosSlider() {
  if (!SongPosSlider) return;
  const TSongPosSliderScale scale = SongPosSliderScale();
  if (scale.Min != SongPosSlider->Min() || scale.Max != SongPosSlider->Max()) {
    // A range change must not read as the user moving the position.
    const TNotifyEvent change = SongPosSlider->OnChange;
    SongPosSlider->OnChange = {};
    SongPosSlider->SetRange(0, scale.Min);
    SongPosSlider->SetRange(1, scale.Max);
    SongPosSlider->SetEnabled(scale.Max > scale.Min);
    SongPosSlider->SetRulerStepValues({}, 0);
    for (const TSongPosSliderMark& m : scale.Marks) SongPosSlider->AddRulerStep(m.Tick, m.Size);
    SongPosSlider->OnChange = change;
    UpdatePlaybackRange();
  }
  // The mode's colour changes with the mode even where the range stays.
  UpdateSongPosSliderColours();
  ShowSongPosSliderMarker();
}

void TTarlomixMainForm::SongPosSliderRelease(TObject*) {
  if (SongPosSlider->Max() > SongPosSlider->Min()) SetSongPosition(0, SongPosSlider->Value());
}

void TTarlomixMainForm::SongPosSliderChange(TObject*) {
  if (SongPosSlider->Max() > SongPosSlider->Min()) ShowSongPositionHint();
}

void TTarlomixMainForm::ShowSongPositionHint() {
  if (!SongPosSlider) return;
  ShowHintText(SongPositionHint(SongPosSlider->Value()));
  BroadcastSongPos();
}

void TTarlomixMainForm::SongPosSliderAdjustParams(TObject*, TParams_VectorSlider& params) {
  // A loop or selection inside the song: only its part of the rail is lit.
  const TSongPosSliderLook look = SongPosSliderLook(SongPosSlider->Min(), SongPosSlider->Max());
  if (look.Covers) return;
  SongPosSlider->ValueFillSpan(look.From, look.To, params.FillFrom, params.FillTo);
}

void TTarlomixMainForm::ShowSongPosSliderColours(uint32_t colour, bool dimOutside) {
  if (!SongPosSlider) return;
  SongPosSlider->FillColor = TColor(colour);
  SongPosSlider->FillPressedColor = TColor(colour);
  const TVectorWheelOptions options = SongPosSlider->VectorOptions;
  SongPosSlider->VectorOptions =
      TVectorWheelOptions(dimOutside ? options | vwDimUnfilled : options & ~vwDimUnfilled);
  SongPosSlider->Invalidate();
}

void TTarlomixMainForm::ShowSongPosSliderMarker() {
  if (!SongPosSlider) return;
  // The remembered seek position is a pause of the slider: marked, and a drag stops there.
  const int32_t marker = SeekMarker;
  std::vector<int32_t> pauses;
  if (marker >= SongPosSlider->Min() && marker <= SongPosSlider->Max() && SongPosSlider->Max() > SongPosSlider->Min())
    pauses.push_back(marker);
  if (pauses != SongPosSlider->Pauses()) SongPosSlider->SetPauses(pauses);
}

bool TTarlomixMainForm::SongPosSliderHeld() const {
  return SongPosSlider->Pressed() || SongPosSlider->TweakState() != 0;
}

void TTarlomixMainForm::ShowSongPosOnSlider() {
  if (!SongPosSlider || SongPosSliderHeld()) return;
  const bool playing = PlayState == 1;
  // The song's own position: the engine's sample count runs on from its start, stopped or not.
  const int32_t position = playing ? RoundClampInt32(GetSongPosF()) : GetSongPos();
  SongPosSlider->SetValueWrapped(false, !playing, position);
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

void TTarlomixMainForm::TransportOptionBtnClick(TObject* sender) {
  auto* btn = dynamic_cast<TQuickBtn*>(sender);
  if (!btn) return;
  // The transport's own toggles (not the window hooks', which click these buttons).
  TTransportHooks& hooks = TransportHooks();
  if (btn->Tag == kPrecountBtnTag) hooks.TTransportHooks::TogglePrecount();
  else hooks.TTransportHooks::ToggleModeButton(int32_t(btn->Tag));
  ShowTransportOptions();
}

bool TTarlomixMainForm::TransportOptionOn(int32_t tag) const {
  switch (tag) {
    case 0: return MetronomeOn;
    case 1: return StartOnInput;
    case 2: return BlendRecording;
    case 3: return LoopRecording;
    case 4: return StepEditing;
    case kPrecountBtnTag: return PrecountOn;
    default: return false;
  }
}

TQuickBtn* TTarlomixMainForm::TransportOptionButton(int32_t tag) const {
  for (TQuickBtn* btn : OptionButtons)
    if (btn->Tag == tag) return btn;
  return nullptr;
}

void TTarlomixMainForm::ShowTransportOptions() {
  for (TQuickBtn* btn : OptionButtons) btn->SetDown(TransportOptionOn(int32_t(btn->Tag)));
}

}  // namespace kw
