// The mixer window's inspector: the ten slot rows re-bound to the current track, the EQ
// controls bound to the model's inspector records, the input and output selectors with their
// mapping menu, and the strips' re-colouring when a track's parameters are published.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/ColorTools.h"
#include "core/MsgForm.h"
#include "audio/SoundProcs.h"
#include "engine/AudioOutput.h"
#include "engine/ControllerBroadcasts.h"
#include "engine/EngineServices.h"
#include "engine/FXFormControls.h"
#include "engine/MixerParams.h"
#include "engine/MixerSelection.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/VectorPanel.h"
#include "gui/controls/VectorSlider.h"
#include "gui/controls/VectorWheel.h"
#include "gui/vcl/Control.h"
#include "gui/vcl/Menus.h"
#include "platform/MessageBox.h"
#include "song/EventIDs.h"
#include "song/ProjectSettings.h"
#include "ui/mixer/EQBandDisplay.h"
#include "ui/mixer/FXForm.h"
#include "engine/PluginRack.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/PluginMenu.h"
#include "ui/mixer/MixerLayout.h"

namespace kw {

namespace {

constexpr uint32_t kReadBackMode = REC_ReadBack | REC_SetControl | REC_PassOn;  // 26
constexpr uint32_t kInspectorLabelColor = 0xA8A49E;
// The glyph font's options symbol (U+F55B) on a slot's options button.
constexpr const char* kSlotOptionsGlyph = "\xEF\x95\x9B";
constexpr TColor kInspectorSeparatorColor = 0x2B2722;
constexpr const char* kBandNames[kEQBands] = {"EQ band 1 (low shelf)", "EQ band 2 (peaking)",
                                              "EQ band 3 (high shelf)"};


// The width of one border line of the panel's look.
int32_t InspectorBorderUnit(TVectorPanel* panel) { return std::max(1, ControlDispMetrics(panel).ThinLineWidth); }

// The row of a selector value: the value's row when it is one of the selectable rows but the
// last (none), else the last.
int32_t SelectorRow(const TQuickCombo* c, int32_t value) {
  const int32_t n = const_cast<TQuickCombo*>(c)->GetValueCount();
  return value >= 0 && value < n - 1 ? value : std::max(0, n - 1);
}

// A value read back from the model (automation, controllers, undo) shows at once: a glide
// would trail what is heard. A glide the user's own turn started (the value already matches)
// goes on. True when the control took a new value.
bool FollowValue(TCustomWheel* w, int32_t value) {
  if (!w || w->Value() == value) return false;
  w->SetValueProp(value);  // no change notice: nothing goes back to the model
  w->FinishSmoothing();
  return true;
}

// A button the mouse holds keeps what its press showed until its click applies it: a refresh
// between the press and the release would otherwise undo the press.
void ShowDown(TQuickBtn* b, bool down) {
  if (b && GetCaptureControl() != b) b->SetDown(down);
}

}  // namespace

void TFXForm::CreateInspector() {
  const float s = MixerWindowScale(this);
  // The selectors, the delay row and the separators are placed by LayoutInspector.
  auto combo = [&](const char* name, const char* hint) {
    auto* c = new TQuickCombo(this);
    c->SetName(name);
    c->SetHint(hint);
    c->SetBounds(0, 0, SharedPanel->Width(), int32_t(20 * s));
    c->SetParent(SharedPanel);
    return c;
  };
  auto label = [&](const char* name, const char* caption, TAlignment alignment) {
    auto* l = new TQuickLabel(this);
    l->SetName(name);
    l->SetOptions(loVCenter | loTransparent);
    l->SetAlignment(alignment);
    l->QuickFont().SetColor(kInspectorLabelColor);
    l->SetCaption(caption);
    l->SetParent(SharedPanel);
    return l;
  };
  auto separator = [&](const char* name) {
    auto* p = new TVectorPanel(this);
    p->SetName(name);
    p->SetBorderStyle(bsNone);
    p->SetColor(kInspectorSeparatorColor);
    p->SetParent(SharedPanel);
    return p;
  };
  MixInSelect = combo("MixInSelect", "|Audio input source");
  MixInSelect->SetTop(MixerScaled(2.f, s));
  MixInSelect->OnChange = MakeNotify<&TFXForm::MixInSelectChange>(this);
  MixInSelect->OnMouseDown = MakeEvent<&TFXForm::MixInSelectMouseDown>(this);
  PluginsPanel = new TVectorPanel(this);
  PluginsPanel->SetName("PluginsPanel");
  PluginsPanel->SetBorderStyle(bsNone);
  PluginsPanel->SetColor(0x3F3A33);
  PluginsPanel->SetAlign(TAlign::alTop);
  PluginsPanel->SetAlignWithMargins(true);
  PluginsPanel->SetParent(SharedPanel);
  MixOutSelect = combo("MixOutSelect", "|Audio output target");
  MixOutSelect->OnChange = MakeNotify<&TFXForm::MixOutSelectChange>(this);
  MixOutSelect->OnGetItemFlags = MakeEvent<&TFXForm::MixOutSelectGetItemFlags>(this);
  DelayPostBtn = new TQuickBtn(this);
  DelayPostBtn->SetName("DelayPostBtn");
  DelayPostBtn->SetCaption("Post");
  DelayPostBtn->SetHint("|Latency compensation after the track's gain");
  DelayPostBtn->SetBounds(0, 0, MixerScaled(36.f, s), int32_t(18 * s));
  DelayPostBtn->SetParent(SharedPanel);
  DelayIconLabel = label("DelayIconLabel", "Delay", TAlignment::taLeftJustify);
  DelaySeparator = separator("DelaySeparator");
  EQSeparator = separator("EQSeparator");
  // The pieces keep the heights and margins the inspector layout stacks them by.
  const int32_t v = InspectorBorderUnit(PluginsPanel);
  const int32_t d = 2 * MixInSelect->Top() + MixInSelect->Height();
  PluginsPanel->Margins().SetBounds(0, v + d, 0, 0);
  for (TVectorPanel* p : {DelaySeparator, EQSeparator}) {
    p->Margins().SetBounds(0, 0, 0, d);
    p->SetHeight(v);
  }
  CreateDelayControls();
  // The EQ: three level sliders, each with its frequency and width knob below.
  for (int32_t b = 0; b < kEQBands; ++b) {
    const std::string band = kBandNames[b];
    auto* l = new TVectorSlider(this);
    l->SetName("MixEQLevel" + std::to_string(b + 1) + "Slider");
    l->SetOptions((l->Options() & ~wwAutoSize) | wwCentered);
    l->SetRange(0, -1800);
    l->SetRange(1, 1800);
    l->SetDefaultValue(0);
    l->Tag = kMixerBase + kEQCode + b;
    l->SetHint("|^b^a" + band + " level");
    l->OnChange = MakeNotify<&TFXForm::SlotControlChange>(this);
    l->SetParent(SharedPanel);
    EQLevelSliders[b] = l;
    auto knob = [&](const std::string& name, int32_t tag, int32_t def, const std::string& hint) {
      auto* k = new TVectorWheel(this);
      k->SetName(name);
      k->SetOptions((k->Options() & ~wwAutoSize) | wwSmoothing);
      k->SetRange(0, 0);
      k->SetRange(1, 65536);
      k->SetDefaultValue(def);
      k->SetValueProp(def);
      k->Tag = tag;
      k->SetHint(hint);
      k->OnChange = MakeNotify<&TFXForm::SlotControlChange>(this);
      k->SetParent(SharedPanel);
      return k;
    };
    EQFreqKnobs[b] = knob("MixEQFreq" + std::to_string(b + 1) + "Wheel", kMixerBase + kEQCode + 8 + b,
                          kDefaultBandFreq[b], "|^b^a" + band + " freq");
    EQWidthKnobs[b] = knob("MixEQBW" + std::to_string(b + 1) + "Wheel", kMixerBase + kEQCode + 16 + b,
                           kDefaultBandWidth, "|^b^a" + band + " width");
  }
  EQLabel = label("EQLabel", "Equalizer", TAlignment::taLeftJustify);
  EQFreqLabel = label("EQFreqLabel", "Freq", TAlignment::taRightJustify);
  EQWidthLabel = label("EQWidthLabel", "Width", TAlignment::taRightJustify);
  BandVisual = new TBandVisual(this);
  BandVisual->SetParent(SharedPanel);
  // The right-click menu of both selectors: map the tracks to the device's rows, or undo it.
  OutMenu = new TQuickPopupMenu(this);
  OutMenu->SetName("OutMenu");
  OutMenu->OnPopup = MakeNotify<&TFXForm::OutMenuPopup>(this);
  AutoMapMenu = AddQuickMenuItem(OutMenu->Items(), -1, "&Auto map", MakeNotify<&TFXForm::MapMenuClick>(this));
  AutoMapMenu->Tag = 1;
  AddQuickMenuItem(OutMenu->Items(), -1, "&Reset mapping", MakeNotify<&TFXForm::MapMenuClick>(this))->Tag = 0;
  MixInSelect->SetPopupMenu(OutMenu);
  MixOutSelect->SetPopupMenu(OutMenu);
  FillIOSelectors();
}

void TFXForm::OutMenuPopup(TObject*) {
  const bool inputs = OutMenu->PopupComponent == MixInSelect;
  const int32_t kind = OutputKind();
  AutoMapMenu->SetEnabled(inputs ? MixInSelect->Items().Count() > 1 : kind == okMultiChannel || kind == okHostDevice);
  AutoMapMenu->Hint = inputs ? "|Assign mixer tracks to available input sources"
                             : "|Assign mixer tracks to available output targets";
}

void TFXForm::MapMenuClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (item) MapIO(OutMenu->PopupComponent == MixInSelect, int32_t(item->Tag));
}

void TFXForm::CreateSlotRows() {
  for (int32_t i = 0; i < kMixerSlots; ++i) {
    TSlotRow& r = SlotRows[size_t(i)];
    r.NameBtn = new TPlugNameBtn(this);
    r.NameBtn->SetStyle(FS_SoberPlain);
    r.NameBtn->SetTextAlign(ttaLeft);
    r.NameBtn->SetSpacing(4);
    r.NameBtn->SetFXType(TFXType::FX_Blend);
    r.NameBtn->SetCursor(crHandPoint);
    r.NameBtn->SetStayDown(false);
    r.NameBtn->OnMouseDown = MakeEvent<&TFXForm::NameBtnMouseDown>(this);
    r.NameBtn->SetParent(PluginsPanel);
    r.OptionsBtn = new TQuickBtn(this);
    r.OptionsBtn->SetStyle(FS_VectorTransparent);
    r.OptionsBtn->SetColor(0x666553);
    r.OptionsBtn->QuickFont().SetColor(0xE6E5D3);
    // The options glyph of the glyph font: without a picture the button could not be seen.
    r.OptionsBtn->QuickFont().SetName("P_QmGlyphs");
    r.OptionsBtn->SetOptions(r.OptionsBtn->Options() & ~tbAutoSize);
    r.OptionsBtn->SetCaption(kSlotOptionsGlyph);
    r.OptionsBtn->SetStayDown(false);
    r.OptionsBtn->SetHint("|^dFX slot " + std::to_string(i + 1) + " options");
    r.OptionsBtn->OnClick = MakeNotify<&TFXForm::OptionsBtnClick>(this);
    r.OptionsBtn->SetParent(PluginsPanel);
    r.MixKnob = new TVectorWheel(this);
    r.MixKnob->SetOptions((r.MixKnob->Options() & ~wwAutoSize) | wwSmoothing);
    r.MixKnob->SetRange(0, 0);
    r.MixKnob->SetRange(1, 12800);
    r.MixKnob->SetDefaultValue(12800);
    r.MixKnob->SetValueProp(12800);
    r.MixKnob->SetColorByIndex(0, 0x40BCFF);
    r.MixKnob->SetHint("|^b^aMix level");
    r.MixKnob->Tag = kMixerBase + (i << 16) + kSlotMixCode;
    r.MixKnob->OnChange = MakeNotify<&TFXForm::SlotControlChange>(this);
    r.MixKnob->SetParent(PluginsPanel);
    r.OnBtn = new TQuickBtn(this);
    r.OnBtn->SetStyle(FS_SoberOutlineTransparent);
    r.OnBtn->SetStayDown(true);
    r.OnBtn->SetDown(true);
    r.OnBtn->SetCursor(crHandPoint);
    r.OnBtn->SetHint("|^b^a^^(ctrl+)0..9 ^Mute / solo");
    r.OnBtn->Tag = kMixerBase + (i << 16) + kSlotOnCode;
    r.OnBtn->OnClick = MakeNotify<&TFXForm::OnBtnClick>(this);
    r.OnBtn->SetParent(PluginsPanel);
  }
}

void TFXForm::OptionsBtnClick(TObject* sender) {
  auto* button = dynamic_cast<TQuickBtn*>(sender);
  if (!button || !MainForm || !MainForm->PluginMenus) return;
  int32_t slot = 0;
  while (slot < kMixerSlots && SlotRows[size_t(slot)].OptionsBtn != button) ++slot;
  TPluginRack* holder = MixerSlot(SelectedTrack, slot);
  if (!holder) return;
  // The button's tag names the slot's holder to the menu (the selected track changes).
  button->Tag = reinterpret_cast<intptr_t>(static_cast<TDSPPlugin*>(holder));
  const TPoint at = button->ClientToScreen({0, button->Height()});
  MainForm->PluginMenus->Open(button, at.X, at.Y);
}

void TFXForm::LayoutSlotPanel() {
  if (!PluginsPanel) return;
  const float s = MixerWindowScale(this);
  const TSlotPanelMetrics m = SlotPanelMetrics(SharedPanel->ClientHeight(), s);
  PluginsPanel->SetHeight(m.Height);
  const int32_t w = PluginsPanel->ClientWidth(), l = m.Knob;
  const int32_t onW = MixerScaled(20.f, s), margin = MixerScaled(3.f, s);
  for (int32_t i = 0; i < kMixerSlots; ++i) {
    TSlotRow& r = SlotRows[size_t(i)];
    const int32_t y = m.Gap + i * m.Pitch;
    r.OnBtn->SetBounds(w - onW, y + (l - MixerScaled(14.f, s)) / 2, onW - margin, MixerScaled(14.f, s));
    r.MixKnob->SetBounds(w - onW - l, y, l, l);
    r.NameBtn->SetBounds(margin, y, std::max(1, w - onW - l / 2 - margin), l);
    r.NameBtn->QuickFont().SetHeight(m.FontSize);
    r.OptionsBtn->SetBounds(margin + 1, y + 1, MixerScaled(16.f, s), std::max(1, l - 2));
    r.OptionsBtn->BringToFront();
  }
  UpdateAllSlotControls();
  LayoutInspector();
}

void TFXForm::LayoutInspector() {
  if (!EQSeparator) return;
  const float s = MixerWindowScale(this);
  auto px = [s](double n) { return int32_t(std::lround(n * s)); };
  const int32_t A = SharedPanel->ClientHeight(), W = SharedPanel->ClientWidth();
  // From the bottom: the output selector in d, a separator, the delay row in d, a separator.
  const int32_t t0 = MixInSelect->Top(), hc = MixInSelect->Height(), d = 2 * t0 + hc;
  const int32_t v = EQSeparator->Height();
  MixInSelect->SetBounds(t0, t0, W - 2 * t0, hc);
  MixOutSelect->SetBounds(t0, A - d + t0, W - 2 * t0, hc);
  DelaySeparator->SetBounds(0, A - DelaySeparator->Margins().Bottom() - v, W, v);
  EQSeparator->SetBounds(0, DelaySeparator->Top() - EQSeparator->Margins().Bottom() - v, W, v);
  const int32_t row = A + t0 - 2 * d - v, postW = DelayPostBtn->Width();
  const int32_t iconW = std::max(hc, px(34));
  DelayIconLabel->SetBounds(t0, row, iconW, DelayLabel->Height());
  DelayPostBtn->SetBounds(W - t0 - postW, row, postW, DelayPostBtn->Height());
  // The latency button stands one pixel higher than the row.
  DelayLabel->SetBounds(t0 + iconW, row - 1, std::max(1, W - 3 * t0 - iconW - postW), DelayLabel->Height());

  // The EQ between the slot panel and the separators' bottom margins.
  const int32_t knob = MixerScaled(26.f, s), sliderW = MixerScaled(24.f, s), margin = px(3);
  const TEQAreaMetrics m =
      EQAreaMetrics(A, PluginsPanel->Top() + PluginsPanel->Height(), DelaySeparator->Margins().Bottom() +
                    EQSeparator->Margins().Bottom(), margin, knob, ControlDispMetrics(this).ThinLineWidth, s, LargeEQ);
  const bool shown = !LargeEQ;
  // A control the large EQ gave back blinks once as it comes.
  auto show = [shown](TQuickGraphicControl* c) {
    if (c->Visible() == shown) return;
    c->SetVisible(shown);
    if (shown) c->Blink();
  };
  int32_t firstKnob = W;
  for (int32_t b = 0; b < kEQBands; ++b) {
    const int32_t x = W - (kEQBands - b) * (sliderW + MixerScaled(16.f, s));
    TVectorSlider* l = EQLevelSliders[b];
    l->SetBounds(x, m.Top, sliderW, std::max(1, m.SliderHeight));
    if (l->RulerSmallSteps() != m.RulerSmall) l->SetRulerSteps(1, m.RulerSmall);
    l->MatchMoveSpeed(0.5f);
    show(l);
    const int32_t kx = x + int32_t(std::floor((sliderW - knob) / 2.0));
    firstKnob = std::min(firstKnob, kx);
    EQFreqKnobs[b]->SetBounds(kx, m.FreqRow, knob, knob);
    EQWidthKnobs[b]->SetBounds(kx, m.WidthRow, knob, knob);
    show(EQFreqKnobs[b]);
    show(EQWidthKnobs[b]);
  }
  // "Equalizer" from the left and the knobs' captions from the right share the row's width.
  const int32_t captionW = std::max(1, firstKnob - 2 * margin);
  EQLabel->SetBounds(margin, m.FreqRow, captionW, knob);
  EQFreqLabel->SetBounds(margin, m.FreqRow, captionW, knob);
  EQWidthLabel->SetBounds(margin, m.WidthRow, captionW, knob);
  for (TQuickGraphicControl* c : {static_cast<TQuickGraphicControl*>(EQLabel), static_cast<TQuickGraphicControl*>(EQFreqLabel),
                                  static_cast<TQuickGraphicControl*>(EQWidthLabel)})
    show(c);
  // The band display beside the sliders along the first slider's rail (the panel's width with
  // the large EQ); its frequency table follows its width.
  TRect rail;
  EQLevelSliders[0]->RailRect(rail);
  const int32_t right = LargeEQ ? W - margin : EQLevelSliders[0]->Left() - margin;
  // It ends above the knobs' row, whose captions stand under it otherwise (the rail may reach
  // past the knobs' top where the sliders are tall).
  const int32_t bandTop = m.Top + rail.Top;
  const int32_t bandBottom = LargeEQ ? m.Top + rail.Bottom : std::min(m.Top + rail.Bottom, m.FreqRow - margin);
  BandVisual->SetBounds(margin, bandTop, std::max(8, right - margin), std::max(8, bandBottom - bandTop));
  const int32_t font = InspectorFontSize(BandVisual->Height(), s);
  for (TQuickGraphicControl* c : {static_cast<TQuickGraphicControl*>(BandVisual), static_cast<TQuickGraphicControl*>(EQLabel),
                                  static_cast<TQuickGraphicControl*>(EQFreqLabel), static_cast<TQuickGraphicControl*>(EQWidthLabel),
                                  static_cast<TQuickGraphicControl*>(DelayIconLabel)})
    if (c->QuickFont().Height() != float(font)) c->QuickFont().SetHeight(float(font));
}

// ---- publishing --------------------------------------------------------------------------------

void TFXForm::InvalidateStrip(int32_t track) {
  if (track >= 0 && track < kMixerTrackCount && Controls[size_t(track)].Strip) Controls[size_t(track)].Strip->Invalidate();
}

void TFXForm::ColourStrip(int32_t track) {
  TFXTrackControls& c = Controls[size_t(track)];
  if (!c.Strip) return;
  const TFXTrack& r = FXTracks[track];
  // The strip's background from its panel's colour: armed, fed by an input and current
  // tracks each shift it.
  uint32_t bg = c.Strip->Parent() ? SwapRBOpaque(uint32_t(c.Strip->Parent()->Color())) : 0xFF000000u;
  if (r.Armed) bg += 0x0006FBFC;
  if (r.InputSource >= 0) bg -= 0x000403FB;
  if (track == SelectedTrack) bg = ColorScale(bg, 284);
  c.Strip->SetColor(TColor(SwapRB(bg) & 0xFFFFFF));
  uint32_t working = SwapRB(bg);
  // The route button's outline styles paint around their frame in its second colour: the
  // strip's colour leaning a little towards the button's own.
  if (c.RouteBtn) {
    const uint32_t extra = ColorBlend(uint32_t(c.RouteBtn->Color()) & 0xFFFFFF, working & 0xFFFFFF, 24) & 0xFFFFFF;
    if (c.RouteBtn->ExtraColor != extra) {
      c.RouteBtn->ExtraColor = extra;
      c.RouteBtn->Invalidate();
    }
  }
  if (!r.Enabled) working = ColorAdd(working, 4);
  const bool selected = track == SelectedTrack;
  if (c.Fader) {
    c.Fader->HandleColor = selected ? 0x36B684 : (r.Enabled ? 0x8D8481 : 0x655F58);
    c.Fader->HandlePressedColor = c.Fader->HandleColor + 0x101010;
    if (selected) {
      // The current track's fader is lit: its fill leans a quarter towards the strip.
      c.Fader->FillPressedColor = TColor(SwapRB(0xFFA8E44Au) & 0xFFFFFF);
      c.Fader->FillColor = TColor(ColorBlend(working, uint32_t(c.Fader->FillPressedColor), 64) & 0xFFFFFF);
    }
    c.Fader->SetRailColor(TColor(working & 0xFFFFFF));
    c.Fader->Invalidate();
  }
  // The knobs' rails sit a shade darker than the strip.
  const TColor knobRail = TColor(ColorAdd(working, -4) & 0xFFFFFF);
  for (TVectorWheel* k : {c.PanKnob, c.SepKnob, c.SendKnob})
    if (k && k->RailColor() != knobRail) k->SetRailColor(knobRail);
  ShowDown(c.MuteBtn, r.Enabled);
  if (c.ArmBtn) {
    ShowDown(c.ArmBtn, r.Armed);
    c.ArmBtn->SetCaption(r.Armed ? "\xEF\x82\x96" : "\xEF\x82\x95");
    c.ArmBtn->SetHint(r.Armed ? "|^dRecord to: " + r.ArmedFileName.substr(r.ArmedFileName.find_last_of('/') + 1)
                              : std::string("|^dArm disk recording"));
  }
  int32_t loaded = 0;
  for (const TPluginRack& slot : r.Slots) loaded += slot.IsLoaded();
  if (c.FXBtn) {
    c.FXBtn->SetEnabled(loaded > 0);
    c.FXBtn->SetDown(r.EffectsEnabled && loaded > 0);
    std::string hint = "|";
    if (loaded) hint += "^^ " + std::to_string(loaded) + " effect" + (loaded > 1 ? "s" : "") + "^";
    c.FXBtn->SetHint(hint + "^dEnable effect slots / view editors");
  }
  if (c.DelayBtn) {
    c.DelayBtn->SetEnabled(!ProjectSettings.AutoPDC);
    c.DelayBtn->SetDown(r.DelayMs != 0);
    char ms[32] = "";
    if (r.DelayMs != 0) std::snprintf(ms, sizeof ms, "^^%gms^", std::round(r.DelayMs * 100) / 100);
    c.DelayBtn->SetHint(std::string("|") + ms + "Track latency compensation");
  }
  // The fader's and knob's values follow the model (automation, controllers, undo).
  FollowValue(c.Fader, r.Volume);
  FollowValue(c.PanKnob, r.Pan);
  if (c.Strip->PanLineValue != r.Pan && Geometry.Mode == mlExtraLarge) c.Strip->InvalidateRect(c.Strip->PanLineRect());
  FollowValue(c.SepKnob, r.StereoSep);
  ShowDown(c.SwapBtn, r.SwapLR != 0);
  ShowDown(c.PolarityBtn, r.Polarity != 0);
  // The level in dB under the meter; none at unity and at 0.
  std::string level;
  if (r.Volume != 12800 && r.Volume != 0) {
    char b[24];
    std::snprintf(b, sizeof b, "%.1f", 20 * std::log10(MixerVolumeToGain(r.Volume)));
    level = b;
  }
  c.Strip->LevelText = level;
  c.Strip->StripColor = SwapRBOpaque(uint32_t(r.Color));
  c.Strip->Invalidate();
}

void TFXForm::UpdateTrackControls(int32_t track) {
  if (track < 0 || track >= kMixerTrackCount) return;
  const bool was = fLayingOut;
  fLayingOut = true;  // the read-back shows values; it changes nothing
  kw::UpdateTrackControls(track, kReadBackMode);
  fLayingOut = was;
  ColourStrip(track);
}

void TFXForm::UpdateAllTrackControls() {
  for (int32_t t = 0; t < kMixerTrackCount; ++t) UpdateTrackControls(t);
}

void TFXForm::UpdateInspector() {
  if (BandVisual) BandVisual->Invalidate();
  const int32_t t = SelectedTrack;
  const TFXTrack& r = FXTracks[t];
  MixOutSelect->SetEnabled(t != kCurrentTrack);
  UpdateDelayControls();
  MixOutSelect->SetItemIndex(SelectorRow(MixOutSelect, r.OutputTarget));
  MixInSelect->SetItemIndex(SelectorRow(MixInSelect, r.InputSource));
  // The EQ controls show the model's inspector records (read back for this track).
  const TFXFormControls& v = MixerControls();
  for (int32_t b = 0; b < kEQBands; ++b) {
    EQLevelSliders[b]->SetValueProp(v.EQGain[b].Value);
    EQFreqKnobs[b]->SetValueProp(v.EQFreq[b].Value);
    EQWidthKnobs[b]->SetValueProp(v.EQWidth[b].Value);
  }
  UpdateAllSlotControls();
  MarkMixerSelectionDirty();
}

void TFXForm::FollowCurrentTrackValues() {
  // The send knobs show the sends of the track they were made for.
  bool sends = false;
  if (fSendCurrent >= 0 && fSendCurrent < kMixerTrackCount)
    for (int32_t t = 0; t <= kLastInsertTrack; ++t)
      sends |= FollowValue(Controls[size_t(t)].SendKnob, FXTracks[fSendCurrent].Sends[t].Level);
  if (sends) RepaintCables();  // a cable's opacity follows its send knob
  const TFXTrack& r = FXTracks[SelectedTrack];
  bool eq = false;
  for (int32_t b = 0; b < kEQBands; ++b) {
    eq |= FollowValue(EQLevelSliders[b], r.EQBands[b].Gain);
    eq |= FollowValue(EQFreqKnobs[b], r.EQBands[b].Freq);
    eq |= FollowValue(EQWidthKnobs[b], r.EQBands[b].Width);
  }
  if (eq && BandVisual) BandVisual->Invalidate();
  // Each slot row shows the slot it was bound to.
  for (TSlotRow& row : SlotRows) {
    const TPluginRack* p = row.NameBtn ? row.NameBtn->Holder : nullptr;
    if (!p) continue;
    if (row.OnBtn && row.OnBtn->Down() != (p->On != 0)) ShowDown(row.OnBtn, p->On != 0);
    FollowValue(row.MixKnob, p->MixLevel);
  }
}

void TFXForm::UpdateSlotControls(int32_t track, int32_t i) {
  TPluginRack* p = MixerSlot(track, i);
  if (p && track == SelectedTrack) {
    TSlotRow& row = SlotRows[size_t(i)];
    const bool loaded = p->IsLoaded();
    const uint32_t c = uint32_t(p->Color) & 0xFFFFFF;
    const uint32_t T = ClampColorLightness(ColorScale(c, 384), 0.85f, 0.8f);
    const uint32_t G = ColorizeHSL(0x808080, c, 1);
    uint32_t P = uint32_t(PluginsPanel->Color()) - 0x101010;
    if (loaded) P -= 0x060606;
    const uint32_t B = ColorBlend(P, G, 208) & 0xFFFFFF;
    // The button's look depends on its effect (its editor shown or not), not only on its colours.
    const bool rehomed = row.NameBtn->Holder != p;
    row.NameBtn->Holder = p;
    std::string hint;
    if (p->Latency > 0) {
      char b[96];
      std::snprintf(b, sizeof b, "^h%d samples / %.2fms latency", p->Latency, p->Latency * 1000.0 / MixingRate);
      hint = b;
    } else {
      hint = "Effect slot " + std::to_string(i + 1);
    }
    row.NameBtn->SetHint("|^d" + hint);
    // A selection change refreshes every row: only a row whose look changed repaints.
    // An empty slot's name is dimmed, yet still reads against its face.
    const uint32_t fontColour = loaded ? T : ColorBlend(T, B, 190);
    const bool recoloured = row.NameBtn->Color() != TColor(B) || row.NameBtn->QuickFont().Color() != fontColour;
    row.NameBtn->SetColor(TColor(B));
    row.NameBtn->SetCaption(loaded ? p->GetName(1) : "\xE2\x80\x8A" + p->GetDefaultName(0));  // a hair space first
    row.NameBtn->QuickFont().SetColor(fontColour);
    if (recoloured || rehomed) row.NameBtn->Invalidate();
    if (row.OptionsBtn->QuickFont().Color() != T) {
      row.OptionsBtn->QuickFont().SetColor(T);
      row.OptionsBtn->Invalidate();
    }
    row.OnBtn->SetDown(p->On);
    row.MixKnob->SetValueProp(p->MixLevel);
    if (row.MixKnob->RailColor() != TColor(B)) row.MixKnob->SetRailColor(TColor(B));
  }
  NotifyControllersMixerChanged();
}

void TFXForm::UpdateAllSlotControls() {
  for (int32_t i = 0; i < kMixerSlots; ++i) UpdateSlotControls(SelectedTrack, i);
}

void TFXForm::RepaintSlotName(const TPluginRack* holder) {
  for (TSlotRow& r : SlotRows)
    if (r.NameBtn->Holder == holder) r.NameBtn->Invalidate();
}

void TFXForm::NameBtnMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  auto* b = dynamic_cast<TPlugNameBtn*>(sender);
  if (!b || !b->Holder) return;
  TPluginRack* p = b->Holder;
  if (button == TMouseButton::mbMiddle || (shift & ssShift)) {
    const TPoint at = b->ClientToScreen({x, y});
    p->RenameDialog(at.X, at.Y, 0);
    UpdateSlotControls(p->Track, p->Slot);
  } else if (button == TMouseButton::mbLeft && p->IsLoaded()) {
    p->SetEditorVisible(p->EditorVisible() ? 0 : 1);
    b->Invalidate();
  }
}

void TFXForm::Refresh(TRefresh kind) {
  switch (kind) {
    case TRefresh::MixerRouting:
      FillIOSelectors();
      LayoutStrips();
      UpdateInspector();
      break;
    case TRefresh::MixerNames:
      SetCaption("Mixer - " + GetMixerTrackName(SelectedTrack));
      for (int32_t t = 0; t < kMixerTrackCount; ++t) InvalidateStrip(t);
      // A changed icon can add or remove the icon row and moves the names.
      for (int32_t t = 0; t < kMixerTrackCount; ++t)
        if (Controls[size_t(t)].Strip && Controls[size_t(t)].Strip->LaidOutIcon != FXTracks[t].Icon) {
          LayoutStrips();
          break;
        }
      break;
    case TRefresh::MixerView:
      for (int32_t t = 0; t < kMixerTrackCount; ++t) ColourStrip(t);
      FollowCurrentTrackValues();
      UpdateDelayControls();
      break;
    default: break;
  }
}

// ---- input and output ------------------------------------------------------------------------

void TFXForm::FillIOSelectors() {
  auto fill = [](TQuickCombo* c, const std::vector<TSelectorItem>& items) {
    c->Items().Clear();
    c->Hints().Clear();
    for (const TSelectorItem& i : items) {
      c->Items().Add(i.Text);
      c->Hints().Add(i.Hint);
    }
    if (items.empty()) c->Items().Add("(none)");
  };
  fill(MixOutSelect, MixOutItems);
  fill(MixInSelect, MixInItems);
}

void TFXForm::MixOutSelectChange(TObject*) {
  const int32_t n = MixOutSelect->GetValueCount();
  const int32_t v = MixOutSelect->Value();
  FXTracks[SelectedTrack].OutputTarget = v >= n - 1 ? -1 : v;
  ApplyTrackIORouting();
  SetProjectModified(true);
}

void TFXForm::MixInSelectChange(TObject*) {
  TFXTrack& r = FXTracks[SelectedTrack];
  const int32_t n = MixInSelect->GetValueCount();
  const int32_t v = MixInSelect->Value();
  if (v >= n - 1) {
    r.InputSource = -1;
    r.Armed = 0;
  } else {
    r.InputSource = v;
    // The audio editor plugin records by itself: a track holding it is not armed.
    bool editor = false;
    for (const TPluginRack& s : r.Slots) editor = editor || (s.IsLoaded() && s.GetPluginName() == "Sondrel");
    if (!editor) r.Armed = 1;
  }
  ApplyTrackIORouting();
  SetProjectModified(true);
  ColourStrip(SelectedTrack);
}

void TFXForm::MixOutSelectGetItemFlags(TObject*, int32_t index, uint8_t& flags) {
  const int32_t kind = OutputKind();
  const int32_t last = int32_t(MixOutSelect->Items().Count()) - 1;
  if (index < last && SelectedTrack != 0 && (kind == okClosed || kind == okOwnDevice)) flags |= 1;
}

bool TFXForm::MapIO(bool inputs, int32_t tag) {
  if (MsgBox("Confirm|Your mixer configuration is about to be modified (no undo).", 49) != IDOK) return false;
  TQuickCombo* c = inputs ? MixInSelect : MixOutSelect;
  if (tag == 1) {
    const int32_t n = c->GetValueCount() - 1;
    for (int32_t t = SelectedTrack; t <= kLastInsertTrack; ++t) {
      const int32_t v = t - SelectedTrack;
      if (v >= n) break;
      const int32_t row = c->ValueToItemIndex(v);
      TFXTrack& r = FXTracks[t];
      if (inputs) r.InputSource = v;
      else r.OutputTarget = v;
      r.Name = c->Items()[size_t(row)];
      r.Color = inputs ? 0x665861 : 0x586166;
      r.Icon = inputs ? 33 : 34;
      for (int32_t k = 0; k <= kLastInsertTrack; ++k) r.Sends[k].On = 0;
      // A device's group of inputs ends where the next row starts a new heading.
      if (inputs && v + 1 < n && c->Items()[size_t(c->ValueToItemIndex(v + 1))].rfind('-', 0) == 0) break;
    }
  } else {
    for (int32_t t = 0; t < kMixerTrackCount; ++t) {
      TFXTrack& r = FXTracks[t];
      if (inputs) {
        r.InputSource = -1;
      } else {
        r.OutputTarget = t == 0 ? 0 : -1;
        if (t != 0 && t <= kLastInsertTrack) r.Sends[0].On = 1;
      }
      r.Name.clear();
      r.Color = kDefaultTrackColour;
    }
  }
  ApplyTrackIORouting();
  SetProjectModified(true);
  LayoutStrips();
  return true;
}

}  // namespace kw
