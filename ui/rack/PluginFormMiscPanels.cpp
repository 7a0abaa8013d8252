// The miscellaneous page's playing panels: arpeggiator, level offsets, polyphony, tracking,
// time, and for a layer channel its children, for an automation clip its articulator's LFO.
// Knobs bound by parameter offset go through the event-ID dispatch; boxes and buttons write
// the channel's fields, each an undo step that marks the project modified.
#include <algorithm>
#include <cmath>

#include "core/EngineLocks.h"
#include "core/HintBar.h"
#include "core/MsgForm.h"
#include "engine/ACArticulator.h"
#include "engine/ChanList.h"
#include "engine/ChannelCommands.h"
#include "engine/PublicChannel.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickTabSelector.h"
#include "gui/controls/QuickVectorMIDIKb.h"
#include "gui/controls/VectorDigiWheel.h"
#include "gui/controls/VectorSheet.h"
#include "gui/controls/VectorWheel.h"
#include "song/EventIDs.h"
#include "song/FilterGroups.h"
#include "song/NoteToolsShape.h"
#include "song/ProjectSettings.h"
#include "song/Undo.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/ChannelMenus.h"
#include "ui/playlist/ClipLanes.h"
#include "ui/main/PluginMenu.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/rack/ChannelPageRules.h"
#include "gui/base/SysBtn.h"
#include "ui/rack/PluginForm.h"
#include "ui/rack/StepSeqForm.h"

namespace kw {

namespace {

// Modes for ProcessEventValue. The change modes accompany a value taken from a control; the reload
// mode is passed with a value of 0 when controls are refreshed from the channel.
constexpr uint32_t kPanelModeChange = 973, kPanelModeChangeShow = 989, kPanelModeReload = 26;
// The tracking amounts' parameters for the velocity source; the key source's are 16 further.
constexpr int32_t kTrackFirst = 1280, kTrackLast = 1282;

}  // namespace

// Controls made by knob, digits and combo take range, default and hint from a parameter record and
// are bound to it; the rest are filled from channel fields by RefreshMiscPanels. The layer and LFO
// panels share the echo panel's area, so visibility alone keeps them from overlapping.
void TPluginForm::CreateMiscPanels() {
  TVectorSheet* page = Sheets[psFunc];
  auto caption = [&](const char* text, int32_t x, int32_t y, int32_t w, bool centred) {
    auto* l = new TQuickLabel(this);
    l->SetCaption(text);
    if (centred) l->SetAlignment(TAlignment::taCenter);
    PlaceScaled(this, l, x, y, w, 14);
    l->SetParent(page);
    return l;
  };
  auto box = [&](const char* name, const char* text, const char* hint, int32_t x, int32_t y, TNotifyEvent click) {
    auto* b = new TVectorCheckBox(this);
    b->SetName(name);
    b->SetCaption(text);
    b->SetHint(hint);
    PlaceScaled(this, b, x, y, 70, 16);
    b->OnClick = click;
    b->SetParent(page);
    return b;
  };
  auto button = [&](const char* name, const char* text, const char* hint, int32_t x, int32_t y, int32_t w,
                    TNotifyEvent click) {
    auto* b = new TQuickBtn(this);
    b->SetName(name);
    b->SetCaption(text);
    b->SetHint(hint);
    PlaceScaled(this, b, x, y, w, 16);
    b->OnClick = click;
    b->SetParent(page);
    return b;
  };
  // A knob bound to a parameter's record (its Tag the offset), labelled below.
  auto knob = [&](const char* name, const char* text, int32_t key, int32_t x, int32_t y, bool centred,
                  TNotifyEvent change, TQuickLabel** label = nullptr) {
    // The record is dereferenced without a test, so a key passed to this helper must have one. The
    // same holds for digits and combo.
    const TValueControl& r = *Values.Control(key);
    auto* k = new TVectorWheel(this);
    k->SetName(name);
    k->SetOptions((k->Options() & ~wwAutoSize) | wwSmoothing | (centred ? wwCentered : 0));
    k->SetRange(0, r.Min);
    k->SetRange(1, r.Max);
    k->SetMoveSpeedForLength(1.f, kWheelSweep);
    k->SetDefaultValue(r.Default);
    k->SetValueProp(r.Default);
    k->Tag = key;
    k->SetHint(r.Hint);
    PlaceScaled(this, k, x, y, 30, 30);
    k->OnChange = change;
    k->SetParent(page);
    Bind(k, key);
    TQuickLabel* l = MakeKnobCaption(this, page, text, x - 6, y + 30, 42, 14);
    // Lets RefreshMiscPanels give the label its knob's visibility. A label missing from this list
    // would stay on screen after its control was hidden.
    fLabelOf.push_back({k, l});
    if (label) *label = l;
    return k;
  };
  // Unlike knob, this makes no label; a caller that wants one adds the pair to fLabelOf itself.
  auto digits = [&](const char* name, int32_t key, int32_t x, int32_t y, TNotifyEvent change) {
    const TValueControl& r = *Values.Control(key);
    auto* d = new TVectorDigiWheel(this);
    d->SetName(name);
    d->SetOptions(d->Options() & ~wwAutoSize);
    d->SetRange(0, r.Min);
    d->SetRange(1, r.Max);
    d->SetDefaultValue(r.Default);
    d->SetValueProp(r.Default);
    d->Tag = key;
    d->SetHint(r.Hint);
    PlaceScaled(this, d, x, y, 30, 18);
    d->OnChange = change;
    d->SetParent(page);
    Bind(d, key);
    return d;
  };
  auto combo = [&](const char* name, int32_t key, int32_t x, int32_t y, const std::vector<std::string>& hints) {
    const TValueControl& r = *Values.Control(key);
    auto* c = new TQuickCombo(this);
    c->SetName(name);
    for (size_t i = 0; i < r.Items.size(); ++i) {
      c->Items().Add(r.Items[i]);
      // Hints have to stay parallel to the items, so a row beyond the given hints gets an empty
      // one. The chord combo depends on this, as its list is longer than its four hints.
      c->Hints().Add(i < hints.size() ? hints[i] : std::string());
    }
    c->Tag = key;
    c->SetHint(r.Hint);
    c->SetValueProp(r.Default);
    PlaceScaled(this, c, x, y, 80, 18);
    c->OnChange = MakeNotify<&TPluginForm::PitchWheelChange>(this);
    c->SetParent(page);
    Bind(c, key);
    return c;
  };
  const TNotifyEvent change = MakeNotify<&TPluginForm::PitchWheelChange>(this);

  // Level offsets.
  OfsLevelsPanel = caption("Levels adjustment", 190, 172, 140, false);
  VolOfsWheel = knob("VolOfsWheel", "VOL", 17, 196, 188, false, change);
  PanOfsWheel = knob("PanOfsWheel", "PAN", 16, 232, 188, true, change);
  FCutOfsWheel = knob("FCutOfsWheel", "MOD X", 19, 268, 188, true, change);
  FResOfsWheel = knob("FResOfsWheel", "MOD Y", 20, 304, 188, true, change);

  // Polyphony.
  PolyPanel = caption("Polyphony", 346, 172, 120, false);
  // Built by hand and not with digits, because it is not tied to a parameter record:
  // MonophonicBoxClick stores its value as the channel's maximum polyphony, and RefreshMiscPanels
  // reads it back.
  MaxPolySelect = new TVectorDigiWheel(this);
  MaxPolySelect->SetName("MaxPolySelect");
  MaxPolySelect->SetOptions(MaxPolySelect->Options() & ~wwAutoSize);
  MaxPolySelect->SetRange(0, 0);
  MaxPolySelect->SetRange(1, 99);
  MaxPolySelect->SetHint("|Maximum polyphony");
  PlaceScaled(this, MaxPolySelect, 346, 190, 30, 18);
  MaxPolySelect->OnChange = MakeNotify<&TPluginForm::MonophonicBoxClick>(this);
  MaxPolySelect->SetParent(page);
  fLabelOf.push_back({MaxPolySelect, caption("Max", 378, 192, 30, false)});
  MonophonicBox = box("MonophonicBox", "Mono", "|Monophonic", 410, 188, MakeNotify<&TPluginForm::MonophonicBoxClick>(this));
  GlideBox = box("GlideBox", "Porta", "|Portamento", 410, 206, MakeNotify<&TPluginForm::MonophonicBoxClick>(this));
  // The label is kept in a member too, because UpdatePortamentoControls enables and disables it
  // together with the knob.
  PolySlideWheel = knob("PolySlideWheel", "SLIDE", 6, 490, 188, false, change, &PolySlideLabel);

  // Arpeggiator.
  ArpPanel = caption("Arpeggiator", 6, 234, 120, false);
  ArpDirSelect = combo("ArpDirSelect", 768, 6, 250, {"off", "up", "down", "up-down (bounce)", "up-down (sticky)", "random"});
  // The program's chords follow the automatic rows; the channel's chord is the row less 2.
  TValueControl& chords = *Values.Control(770);
  // The names are appended only while the record has just its four own rows, so a record already
  // extended is not extended twice. Max is the index of the last row: four rows and ten names
  // would give 13.
  if (chords.Items.size() == 4) {
    for (const std::string& name : ChordNames) chords.Items.push_back(name);
    chords.Max = int32_t(chords.Items.size()) - 1;
  }
  ArpChordSelect = combo("ArpChordSelect", 770, 6, 272,
                         {"", "Automatic chord detection", "Automatic chord detection (sustain if single note)",
                          "No chord (flat)"});
  // The combo does not count its heading row: its values are one below the parameter's.
  ArpChordSelect->OnChange = MakeNotify<&TPluginForm::ArpChordSelectChange>(this);
  // Acts on the binding that combo has just made, so no other Bind may come between the two. The
  // next line shifts the shown default in the same way, as combo had set it unshifted.
  fBound.back().Offset = -1;
  ArpChordSelect->SetValueProp(chords.Default - 1);
  ArpRangeSelect = digits("ArpRangeSelect", 769, 92, 250, change);
  fLabelOf.push_back({ArpRangeSelect, caption("Range", 124, 252, 40, false)});
  ArpRepeatSelect = digits("ArpRepeatSelect", 773, 92, 272, change);
  fLabelOf.push_back({ArpRepeatSelect, caption("Repeat", 124, 274, 40, false)});
  ArpTimeWheel = knob("ArpTimeWheel", "TIME", 771, 172, 250, false, change);
  ArpGateWheel = knob("ArpGateWheel", "GATE", 772, 208, 250, false, change);
  ArpSlideBox = box("ArpSlideBox", "Slide", "|Slide", 172, 294, MakeNotify<&TPluginForm::ArpSlideBoxClick>(this));

  // Tracking: the source's middle value and its amounts.
  TrackPanel = caption("Tracking", 262, 234, 120, false);
  TrackTargetSelect = new TQuickTabSelector(this);
  TrackTargetSelect->SetName("TrackTargetSelect");
  TrackTargetSelect->SetOptions(TrackTargetSelect->Options() | tsStayDown);
  TrackTargetSelect->SetHint("|Velocity / keyboard tracking target");
  PlaceScaled(this, TrackTargetSelect, 262, 250, 64, 16);
  TrackTargetSelect->SetParent(page);
  TrackTargetSelect->Tabs().Add("Vol");
  TrackTargetSelect->Tabs().Add("Key");
  // Starts on the key source. The tab is set before OnChange is attached, since the wheels that
  // the handler works on have not been created yet.
  TrackTargetSelect->SetTabIndex(1);
  TrackTargetSelect->OnChange = MakeNotify<&TPluginForm::TrackTargetSelectChange>(this);
  TrackMiddleWheel = new TVectorWheel(this);
  TrackMiddleWheel->SetName("TrackMiddleWheel");
  // No range or default is set here: both depend on the chosen source, so UpdateTrackingControls
  // supplies them.
  TrackMiddleWheel->SetOptions((TrackMiddleWheel->Options() & ~wwAutoSize) | wwSmoothing);
  TrackMiddleWheel->SetHint("|Middle value");
  PlaceScaled(this, TrackMiddleWheel, 268, 270, 30, 30);
  TrackMiddleWheel->OnChange = MakeNotify<&TPluginForm::TrackMiddleWheel2Change>(this);
  TrackMiddleWheel->SetParent(page);
  fLabelOf.push_back({TrackMiddleWheel, caption("Mid", 262, 300, 42, true)});
  // The amount knobs need a handler of their own because their Tag holds the velocity source's
  // offset, which must be shifted when the key source is chosen.
  const TNotifyEvent track = MakeNotify<&TPluginForm::TrackPanWheelChange>(this);
  TrackPanWheel = knob("TrackPanWheel", "PAN", 1280, 340, 250, true, track);
  TrackFCutWheel = knob("TrackFCutWheel", "MOD X", 1281, 376, 250, true, track);
  TrackFResWheel = knob("TrackFResWheel", "MOD Y", 1282, 412, 250, true, track);

  // Time.
  TimePanel = caption("Time", 456, 234, 100, false);
  GateWheel = knob("GateWheel", "GATE", 9, 456, 250, false, change);
  ShiftWheel = knob("ShiftWheel", "SHIFT", 11, 492, 250, false, change);
  SwingMixWheel = knob("SwingMixWheel", "SWING", 12, 528, 250, false, change);
  PortaNoGateBox = box("PortaNoGateBox", "Full porta", "|Bypass gate when portamento is on", 456, 294,
                       MakeNotify<&TPluginForm::PortaNoGateBoxClick>(this));

  // Layering (layer channels), in the echo panel's place, which a layer does not have.
  LayerPanel = caption("Layering", 6, 98, 120, false);
  Layer_FadeWheel = knob("Layer_FadeWheel", "FADE", 10, 12, 114, false, change);
  Layer_RandBox = box("Layer_RandBox", "Random", "|Trigger one of the children at random", 52, 114,
                      MakeNotify<&TPluginForm::Layer_RandBoxClick>(this));
  Layer_FadeBox = box("Layer_FadeBox", "Crossfade", "|Crossfade between children", 52, 132,
                      MakeNotify<&TPluginForm::Layer_RandBoxClick>(this));
  // The longer caption takes the room up to the buttons beside it.
  for (TQuickCheckBox* b : {Layer_RandBox, Layer_FadeBox}) PlaceScaled(this, b, 52, b == Layer_RandBox ? 114 : 132, 77, 16);
  LayerSetBtn = button("LayerSetBtn", "Set children", "|Layer with selected channels", 130, 114, 90,
                       MakeNotify<&TPluginForm::LayerSetBtnClick>(this));
  LayerGetBtn = button("LayerGetBtn", "Show children", "|Show (select) all layered channels", 130, 132, 90,
                       MakeNotify<&TPluginForm::LayerGetBtnClick>(this));
  LayerMenuBtn = button("LayerMenuBtn", "...", "|Extra layer functions", 224, 114, 24,
                        MakeNotify<&TPluginForm::LayerMenuBtnClick>(this));

  // The articulator's LFO (automation clips), also in the echo panel's place.
  ACLFOPanel = caption("LFO", 6, 98, 40, false);
  ACUseLFOBox = box("ACUseLFOBox", "", "|Enable / display LFO", 40, 96, MakeNotify<&TPluginForm::ACUseLFOBoxClick>(this));
  // The LFO knobs have a separate handler because turning one also switches the LFO on.
  const TNotifyEvent lfo = MakeNotify<&TPluginForm::ACLFOSpeedWheelChange>(this);
  ACLFOSpeedWheel = knob("ACLFOSpeedWheel", "SPEED", 1536, 12, 114, false, lfo);
  ACLFOTensionWheel = knob("ACLFOTensionWheel", "TNS", 1537, 48, 114, true, lfo);
  ACLFOSkewWheel = knob("ACLFOSkewWheel", "SKEW", 1538, 84, 114, true, lfo);
  ACLFOPWWheel = knob("ACLFOPWWheel", "PW", 1539, 120, 114, true, lfo);
  ACLFOVolWheel = knob("ACLFOVolWheel", "AMT", 1540, 156, 114, true, lfo);
  ACLFOMulBox = box("ACLFOMulBox", "Multiply", "|Multiply with envelope level", 196, 114,
                    MakeNotify<&TPluginForm::ACLFOMulBoxClick>(this));
  // Its tag stays 0: the menu finds the holder as the window's (ActivePluginHolder).
  ACToolsBtn = button("ACToolsBtn", "...", "|Articulator tools", 224, 132, 24,
                      MakeNotify<&TPluginForm::ACToolsBtnClick>(this));
  // Gives TrackMiddleWheel its first range and default, so it must follow the creation of the
  // tracking controls. The handler ignores its sender, hence the null.
  TrackTargetSelectChange(nullptr);
}

// Values are loaded first, then controls are enabled and shown according to the channel's kind.
// The labels come last, because each copies the visibility its control has just been given.
void TPluginForm::RefreshMiscPanels() {
  TPublicChannel* ch = Channel();
  if (!ch) return;
  const int32_t id = ch->HolderID();
  for (int32_t L : {768, 769, 770, 771, 772, 773}) ProcessEventValue(id + L, 0, kPanelModeReload);
  ArpSlideBox->SetDown(ch->Block.ArpSlide);
  MaxPolySelect->SetValueProp(ch->MaxPolyphony);
  // In PolyFlags 1 is mono and 2 is portamento; in LayerFlags 1 is random and 2 is crossfade. The
  // click handlers write the same values.
  MonophonicBox->SetDown(ch->PolyFlags & 1);
  GlideBox->SetDown(ch->PolyFlags & 2);
  PortaNoGateBox->SetDown(ch->Block.FullPorta);
  Layer_RandBox->SetDown(ch->LayerFlags & 1);
  Layer_FadeBox->SetDown(ch->LayerFlags & 2);
  // Without an articulator the LFO controls keep their old values, which does not show because
  // they are hidden further down.
  if (ch->Articulator) {
    ProcessEventValue(id + 1536, 0, kPanelModeReload);
    for (int32_t L = 1537; L <= 1540; ++L) ProcessEventValue(id + L, 0, kPanelModeReload);
    // The LFO can be null even when there is an articulator, hence the first test. Any nonzero
    // Enabled counts as on; ACUseLFOBoxClick stores -1.
    ACUseLFOBox->SetDown(ch->Articulator->LFO && ch->Articulator->LFO->Enabled != 0);
    ACLFOMulBox->SetDown(ch->Articulator->Mode == 0);
  }
  UpdatePortamentoControls();
  UpdateTrackingControls();

  const TChannelPanels panels = ChannelPanels(ch->Kind, IsClipSourceKind(ch->Kind));
  auto show = [](std::initializer_list<TControl*> controls, bool visible) {
    for (TControl* c : controls) c->SetVisible(visible);
  };
  show({ArpPanel, ArpDirSelect, ArpChordSelect, ArpRangeSelect, ArpRepeatSelect, ArpTimeWheel, ArpGateWheel,
        ArpSlideBox},
       panels.Arp);
  show({PolyPanel, MaxPolySelect, MonophonicBox, GlideBox, PolySlideWheel, PolySlideLabel}, panels.Poly);
  show({TrackPanel, TrackTargetSelect, TrackMiddleWheel, TrackPanWheel, TrackFCutWheel, TrackFResWheel}, panels.Track);
  show({TimePanel, GateWheel, ShiftWheel, SwingMixWheel, PortaNoGateBox}, panels.Time);
  show({LayerPanel, Layer_FadeWheel, Layer_RandBox, Layer_FadeBox, LayerSetBtn, LayerGetBtn, LayerMenuBtn},
       panels.Layer);
  // The kind alone is not enough: the LFO controls also need an articulator to act on.
  show({ACLFOPanel, ACUseLFOBox, ACLFOSpeedWheel, ACLFOTensionWheel, ACLFOSkewWheel, ACLFOPWWheel, ACLFOVolWheel,
        ACLFOMulBox},
       panels.ACLFO && ch->Articulator != nullptr);
  ACToolsBtn->SetVisible(panels.ACLFO && ch->Articulator != nullptr);
  show({OfsLevelsPanel, VolOfsWheel, PanOfsWheel, FCutOfsWheel, FResOfsWheel}, panels.OfsLevels);
  // Each label shows with its control.
  for (const auto& [control, label] : fLabelOf) label->SetVisible(control->Visible());
}

void TPluginForm::ArpChordSelectChange(TObject*) {
  TPublicChannel* ch = Channel();
  if (!ch) return;
  // Adds the heading row back that the combo does not count, so the combo's value 0 is sent as
  // parameter value 1. This is the reverse of the -1 offset given to the binding.
  ProcessEventValue(ch->HolderID() + 770, ArpChordSelect->Value() + 1, kPanelModeChange);
  SyncBoundControls();
}

void TPluginForm::ArpSlideBoxClick(TObject* sender) {
  TPublicChannel* ch = Channel();
  if (!ch) return;
  SaveTweakUndo(sender);
  ch->Block.ArpSlide = ArpSlideBox->Down() ? 1 : 0;
  SetProjectModified(true);
}

// Stores the polyphony limit and both flags whichever of the three controls was used. A null
// sender skips the undo step.
void TPluginForm::MonophonicBoxClick(TObject* sender) {
  TPublicChannel* ch = Channel();
  if (!ch) return;
  if (sender) SaveTweakUndo(sender);
  {
    TMixerLockScope lock;
    ch->SetMaxPolyphony(MaxPolySelect->Value());
    // Replaces PolyFlags as a whole, so the result is 0 to 3: mono alone gives 1, portamento alone
    // 2 and both 3.
    ch->PolyFlags = uint8_t((MonophonicBox->Down() ? 1 : 0) | (GlideBox->Down() ? 2 : 0));
  }
  UpdatePortamentoControls();
  SetProjectModified(true);
}

// The slide knob is enabled when mono or portamento is on, while the keyboard's mono option
// follows the mono bit alone. Without a channel both count as off.
void TPluginForm::UpdatePortamentoControls() {
  TPublicChannel* ch = Channel();
  const bool slide = ch && (ch->PolyFlags & 3) != 0;
  PolySlideWheel->SetEnabled(slide);
  PolySlideLabel->SetEnabled(slide);
  const bool mono = ch && (ch->PolyFlags & 1);
  MIDIKb->Options = mono ? (MIDIKb->Options | kbMono) : (MIDIKb->Options & ~kbMono);
}

// The result is used as an index into the channel's Tracking and as a factor for the parameter
// offset, so it is held to 0 or 1; a tab index of -1 would give 0.
int32_t TPluginForm::TrackTarget() const { return std::clamp(TrackTargetSelect->TabIndex(), 0, 1); }

void TPluginForm::TrackTargetSelectChange(TObject*) { UpdateTrackingControls(); }

// Refits the tracking controls to the chosen source. Range, default and marks depend on the source
// alone and are set even without a channel; the values below need one.
void TPluginForm::UpdateTrackingControls() {
  const int32_t target = TrackTarget();
  const TTrackingMiddle m = TrackingMiddle(target);
  TrackMiddleWheel->SetRange(0, 0);
  TrackMiddleWheel->SetRange(1, m.Max);
  TrackMiddleWheel->SetMoveSpeedForLength(1.f, kWheelSweep);
  TrackMiddleWheel->SetDefaultValue(m.Default);
  TrackMiddleWheel->NotchSixteenths = m.Notch * 16;
  // The ruler's marks are its snap values.
  std::vector<int32_t> marks;
  // The test also protects the loop, which would never end with a step of 0. A Ruler of 12 with a
  // Max of 60 gives the marks 12, 24, 36 and 48; the maximum itself is left out.
  if (m.Ruler > 0)
    for (int32_t v = m.Ruler; v < m.Max; v += m.Ruler) marks.push_back(v);
  TrackMiddleWheel->SetPauses(marks);
  TPublicChannel* ch = Channel();
  if (!ch) return;
  // Follows the new range, since the range of the source shown before may have been a different
  // one.
  TrackMiddleWheel->SetValueProp(ch->Tracking[target].Middle);
  // Reloads the three amounts of the chosen source: offsets 1280 to 1282 for velocity, 1296 to
  // 1298 for the key.
  for (int32_t L = kTrackFirst; L <= kTrackLast; ++L) ProcessEventValue(ch->HolderID() + L + 16 * target, 0, kPanelModeReload);
  SyncBoundControls();
}

void TPluginForm::TrackPanWheelChange(TObject* sender) {
  auto* k = dynamic_cast<TCustomSelector*>(sender);
  TPublicChannel* ch = Channel();
  if (!k || !ch) return;
  // The Tag is the velocity source's offset, so the key source adds 16: MOD X goes to 1281 + 16 =
  // 1297 above the holder's ID.
  ProcessEventValue(ch->HolderID() + TrackTarget() * 16 + int32_t(k->Tag), k->Value(), kPanelModeChange);
  SyncBoundControls();
}

void TPluginForm::TrackMiddleWheel2Change(TObject*) {
  TPublicChannel* ch = Channel();
  if (!ch) return;
  const int32_t target = TrackTarget(), value = TrackMiddleWheel->Value();
  {
    TMixerLockScope lock;
    ch->Tracking[target].Middle = value;
    // Runs in the same lock as the write, so that the mixer does not combine the new middle value
    // with tracking worked out from the old one.
    ch->RecalcTracking();
  }
  // The middle value is saved with the project: closing must not lose it unasked (no undo step).
  SetProjectModified(true);
  // The key source's middle value is a note number and is shown by name; the velocity source's
  // goes to the percent hint together with 128.
  if (target == 1) ShowHintBarText(NoteName(value));
  else if (MainForm) MainForm->ShowPercentHint(std::string(), value, 128);
}

void TPluginForm::PortaNoGateBoxClick(TObject* sender) {
  TPublicChannel* ch = Channel();
  if (!ch) return;
  SaveTweakUndo(sender);
  ch->Block.FullPorta = PortaNoGateBox->Down() ? 1 : 0;
  SetProjectModified(true);
}

void TPluginForm::Layer_RandBoxClick(TObject* sender) {
  TPublicChannel* ch = Channel();
  if (!ch) return;
  SaveTweakUndo(sender);
  {
    TMixerLockScope lock;
    ch->LayerFlags = uint8_t((Layer_RandBox->Down() ? 1 : 0) | (Layer_FadeBox->Down() ? 2 : 0));
    // The crossfade is updated after the flags it may depend on and inside the same lock, so the
    // mixer gets both changes at once.
    ch->UpdateLayerCrossfade();
  }
  SetProjectModified(true);
}

void TPluginForm::LayerSetBtnClick(TObject* sender) {
  TPublicChannel* ch = Channel();
  if (!ch) return;
  // The layer itself leaves the selection first, so it is not counted below and is not among the
  // selected channels when the children are set.
  ch->SetSelected(false);
  // The question is asked only for an empty selection. Any answer but OK returns before the undo
  // step is saved or the children are changed.
  if (CountSelectedChannels() == 0 &&
      MsgBox("Confirm|No channel is selected. This layer will then be linked to nothing.",
             MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
    return;
  SaveTweakUndo(sender);
  SetLayerChildren(ch);
  SetProjectModified(true);
}

// Turns the stored child indices into a selection in the rack. An index that no longer yields a
// channel is skipped.
void TPluginForm::LayerGetBtnClick(TObject*) {
  TPublicChannel* ch = Channel();
  if (!ch) return;
  std::vector<TPublicChannel*> children;
  for (int32_t index : ch->LayerChildren)
    if (TPublicChannel* c = ChanList().GetChannel(index)) children.push_back(c);
  // A child outside the shown group could not be selected: the rack shows them all.
  if (std::any_of(children.begin(), children.end(), [](TPublicChannel* c) { return !InShownGroup(c); }))
    SelectChannelFilterGroup(-1);
  // Clears the selection of the whole list first, so that just the layer's children end up
  // selected.
  for (int32_t i = 0; i < ChanList().Count(); ++i)
    if (TPublicChannel* c = ChanList().GetChannel(i)) c->SetSelected(false);
  for (TPublicChannel* c : children) {
    // These changes are all made before ArrangeRows, which then runs once for the whole set and
    // not once per child.
    c->CompactRow = 0;
    c->SetSelected(true);
  }
  if (StepSeqForm) StepSeqForm->ArrangeRows();
}

void TPluginForm::ACToolsBtnClick(TObject*) {
  if (!Holder || !MainForm || !MainForm->PluginMenus || !MainForm->PluginMenus->ACMenu) return;
  ActivePluginHolder = Holder;
  // Under the button, one pixel higher, with the articulator's sub-menu open.
  const TPoint at = ACToolsBtn->ClientToScreen({0, ACToolsBtn->Height() - 1});
  MainForm->PluginMenus->Open(ACToolsBtn, at.X, at.Y, MainForm->PluginMenus->ACMenu);
}

void TPluginForm::LayerMenuBtnClick(TObject*) {
  if (!MainForm || !MainForm->ChannelMenus || !MainForm->ChannelMenus->LayerMenu) return;
  // The menu belongs to the main form and not to this window, so the holder it is opened for has
  // to be set before it pops up.
  ActivePluginHolder = Holder;
  TPoint p{0, LayerMenuBtn->Height()};
  MenuButtonDropPoint(p);
  const TPoint at = LayerMenuBtn->ClientToScreen(p);
  MainForm->ChannelMenus->LayerMenu->Popup(at.X, at.Y);
}

void TPluginForm::ACUseLFOBoxClick(TObject* sender) {
  TPublicChannel* ch = Channel();
  // With no LFO to switch, nothing is stored and no undo step is saved.
  if (!ch || !ch->Articulator || !ch->Articulator->LFO) return;
  SaveTweakUndo(sender);
  {
    TMixerLockScope lock;
    ch->Articulator->LFO->Enabled = ACUseLFOBox->Down() ? -1 : 0;
  }
  // The playlist draws a clip's LFO instead of its envelope while the LFO runs.
  if (PlaylistForm && PlaylistForm->ClipLanes) PlaylistForm->ClipLanes->Invalidate();
  SetProjectModified(true);
}

void TPluginForm::ACLFOMulBoxClick(TObject* sender) {
  TPublicChannel* ch = Channel();
  if (!ch || !ch->Articulator) return;
  // Changing the multiply mode in either direction first turns the LFO on if it was off. That call
  // saves its own undo step ahead of the one below.
  if (!ACUseLFOBox->Down()) {
    ACUseLFOBox->SetDown(true);
    ACUseLFOBoxClick(ACUseLFOBox);
  }
  SaveTweakUndo(sender);
  {
    TMixerLockScope lock;
    // A box that is down means mode 0 and one that is up mode 1; RefreshMiscPanels reads the mode
    // back the same way.
    ch->Articulator->SetMode(ACLFOMulBox->Down() ? 0 : 1);
  }
  SetProjectModified(true);
}

// Serves all five LFO knobs, telling them apart by the parameter offset in their Tag. A sender
// that is not a selector is ignored.
void TPluginForm::ACLFOSpeedWheelChange(TObject* sender) {
  auto* k = dynamic_cast<TCustomSelector*>(sender);
  TPublicChannel* ch = Channel();
  if (!k || !ch) return;
  // Turning an LFO knob means the LFO is wanted.
  if (!ACUseLFOBox->Down()) {
    // The handler stores whatever the box shows, so the box has to be set before the call.
    ACUseLFOBox->SetDown(true);
    ACUseLFOBoxClick(ACUseLFOBox);
  }
  // Sent after the LFO has been switched on, so the new value already applies to an enabled LFO.
  // The speed knob, for example, addresses the holder's ID plus 1536.
  ProcessEventValue(ch->HolderID() + int32_t(k->Tag), k->Value(), kPanelModeChangeShow);
  SyncBoundControls();
}

}  // namespace kw
