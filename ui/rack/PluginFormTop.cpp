// The plugin window's top panel for a channel: volume, panning and pitch wheels, the pitch knob
// range and the target mixer track, bound to the channel's parameters through the event-ID
// dispatch; and the binding of the window's drawn controls to the channel's editor records.
#include <algorithm>
#include <cmath>

#include "core/GUIUpdate.h"
#include "engine/ChanList.h"
#include "engine/FXTrack.h"
#include "engine/MixerRouting.h"
#include "engine/PublicChannel.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/controls/QuickBorderedControl.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/VectorDigiWheel.h"
#include "gui/controls/VectorWheel.h"
#include "song/EventIDs.h"
#include "song/ProjectSettings.h"
#include "song/Undo.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/mixer/FXForm.h"
#include "ui/rack/ChannelPageRules.h"
#include "ui/rack/PluginForm.h"

namespace kw {

namespace {

// The modes the window's controls pass: a change that also sets the bound control, a change,
// and a reload (read back and set the control).
constexpr uint32_t kModeChangeShow = 989, kModeChange = 973, kModeReload = 26;

}  // namespace

// Null both when the window has no holder and when the holder is not a channel, so callers must
// test the result before use.
TPublicChannel* TPluginForm::Channel() const { return dynamic_cast<TPublicChannel*>(Holder); }

// The -1 is the last SetCount seen, so a record with any other count is treated as new at the
// first SyncBoundControls. The offset is added to the record's value for display: a record holding
// 5 with offset 1 shows 6.
void TPluginForm::Bind(TCustomSelector* drawn, int32_t key, int32_t offset) {
  fBound.push_back({drawn, key, -1, offset});
}

// Carries record values to the drawn controls. SetCount is compared, not the value, so a record
// set again to the same number still gets checked against its drawn control, which is written only
// when it differs.
void TPluginForm::SyncBoundControls() {
  for (TBound& b : fBound) {
    const TValueControl* r = Values.Control(b.Key);
    if (!r || r->SetCount == b.Seen) continue;
    b.Seen = r->SetCount;
    if (b.Drawn->Value() != r->Value + b.Offset) b.Drawn->SetValueProp(r->Value + b.Offset);
  }
}

void TPluginForm::CreateTopPanelControls() {
  auto wheel = [&](const char* name, int32_t key, int32_t x) {
    // The key must already have a record in Values, because the pointer is dereferenced at once;
    // range, default and hint all come from that record.
    const TValueControl& r = *Values.Control(key);
    auto* k = new TVectorWheel(this);
    k->SetName(name);
    k->SetOptions((k->Options() & ~wwAutoSize) | wwSmoothing);
    k->SetRange(0, r.Min);
    k->SetRange(1, r.Max);
    k->SetMoveSpeedForLength(1.f, kWheelSweep);
    k->SetDefaultValue(r.Default);
    k->SetValueProp(r.Default);
    k->SetColorByIndex(0, 0x40BCFF);
    k->SetKnobColor(0x4F4A41);
    // The change handlers add this tag to the holder's ID to form the event ID, so it must equal
    // the key given to Bind.
    k->Tag = key;
    k->SetHint(r.Hint);
    PlaceScaled(this, k, x, 2, 30, 30);
    k->SetParent(TopPanel);
    Bind(k, key);
    return k;
  };
  auto label = [&](const char* name, const char* text, int32_t x, int32_t width) {
    TQuickLabel* l = MakeKnobCaption(this, TopPanel, text, x, 32, width, 12);
    l->SetName(name);
    return l;
  };
  // Pan and volume share VolWheelChange, which tells them apart by their tags, 1 and 0.
  PanWheel = wheel("PanWheel", 1, 6);
  PanWheel->OnChange = MakeNotify<&TPluginForm::VolWheelChange>(this);
  PanLabel = label("PanLabel", "PAN", 2, 38);
  VolWheel = wheel("VolWheel", 0, 44);
  VolWheel->OnChange = MakeNotify<&TPluginForm::VolWheelChange>(this);
  VolLabel = label("VolLabel", "VOL", 40, 38);
  PitchWheel = wheel("PitchWheel", 4, 82);
  PitchWheel->SetOptions(PitchWheel->Options() | wwCentered);
  PitchWheel->OnChange = MakeNotify<&TPluginForm::PitchWheelChange>(this);
  PitchLabel = label("PitchLabel", "PITCH", 78, 38);

  auto digits = [&](const char* name, int32_t x, int32_t width) {
    auto* d = new TVectorDigiWheel(this);
    d->SetName(name);
    d->SetOptions(d->Options() & ~wwAutoSize);
    d->NumDigits = 3;
    PlaceScaled(this, d, x, 8, width, 20);
    d->SetParent(TopPanel);
    return d;
  };
  // This selector has no Bind call: its value lives in the channel's Block.PitchRange, copied in
  // by RefreshTopPanel and written back by ApplyPitchRange.
  PitchRangeSelect = digits("PitchRangeSelect", 122, 32);
  PitchRangeSelect->SetRange(0, 1);
  PitchRangeSelect->SetRange(1, 48);
  PitchRangeSelect->SetDefaultValue(2);
  PitchRangeSelect->SetValueProp(2);
  PitchRangeSelect->SetHint("|Pitch knob range (semitones)");
  PitchRangeSelect->OnChange = MakeNotify<&TPluginForm::PitchRangeSelectChange>(this);
  PitchRangeLabel = label("PitchRangeLabel", "RANGE", 118, 40);

  const TValueControl& route = *Values.Control(8);
  FXRouteSelect = digits("FXRouteSelect", 166, 40);
  FXRouteSelect->SetRange(0, route.Min);
  FXRouteSelect->SetRange(1, route.Max);
  FXRouteSelect->SetValueProp(0);
  FXRouteSelect->Tag = 8;
  FXRouteSelect->SetHint(route.Hint);
  FXRouteSelect->OnGetText = MakeEvent<&TPluginForm::FXRouteSelectGetText>(this);
  FXRouteSelect->OnChange = MakeNotify<&TPluginForm::FXRouteSelectChange>(this);
  FXRouteSelect->OnDblClick = MakeNotify<&TPluginForm::FXRouteSelectDblClick>(this);
  // Comes after OnGetText is set, so that the first text can already be the one from
  // FXRouteSelectGetText.
  FXRouteSelect->UpdateDigitText();
  Bind(FXRouteSelect, 8);

  FXRouteBtn = new TQuickBtn(this);
  FXRouteBtn->SetName("FXRouteBtn");
  FXRouteBtn->SetCaption("TRACK");
  FXRouteBtn->SetHint("|^^Ctrl+L^Assign free mixer track");
  StyleChannelButton(this, FXRouteBtn, false);
  PlaceScaled(this, FXRouteBtn, 164, 30, 44, 13);
  FXRouteBtn->OnClick = MakeNotify<&TPluginForm::FXRouteBtnClick>(this);
  FXRouteBtn->SetParent(TopPanel);
}

void TPluginForm::FXRouteSelectGetText(TObject*, int32_t value, std::string& text) { text = MixerTrackText(value); }

// Each option is switched on or off explicitly and the pauses are replaced by an empty list when
// not wanted, so nothing stays behind from an earlier kind. The wheels need their ranges first, as
// some defaults are taken from Min or Max.
void TPluginForm::ApplyTopWheelLook(int32_t kind) {
  const TTopWheelLook look = TopWheelLook(kind);
  PanWheel->SetHint(look.PanHint);
  VolWheel->SetHint(look.VolHint);
  PitchWheel->SetHint(look.PitchHint);
  PanLabel->SetCaption(look.PanLabel);
  VolLabel->SetCaption(look.VolLabel);
  PitchLabel->SetCaption(look.PitchLabel);
  PanWheel->SetPauses(look.PanSnapsAtDefault ? std::vector<int32_t>{look.PanDefault} : std::vector<int32_t>{});
  PanWheel->SetDefaultValue(look.PanDefaultIsMin ? PanWheel->Min() : look.PanDefault);
  PanWheel->SetOptions(look.PanCentred ? PanWheel->Options() | wwCentered : PanWheel->Options() & ~wwCentered);
  VolWheel->SetDefaultValue(look.VolDefaultIsMax ? VolWheel->Max() : look.VolDefault);
  VolWheel->SetOptions(look.VolFillsFromRight ? VolWheel->Options() | wwRight : VolWheel->Options() & ~wwRight);
}

// Without a channel the controls are hidden, the panel takes its lower height and nothing else is
// touched. With one, the parameters are reloaded first, then the look and pitch range are applied,
// and the bound controls are synchronised last.
void TPluginForm::RefreshTopPanel() {
  TPublicChannel* ch = Channel();
  const bool channel = ch != nullptr;
  for (TControl* c : std::initializer_list<TControl*>{PanWheel, PanLabel, VolWheel, VolLabel, PitchWheel, PitchLabel,
                                                     PitchRangeSelect, PitchRangeLabel, FXRouteSelect, FXRouteBtn})
    c->SetVisible(channel);
  TopPanel->SetHeight(PluginFormScaled(this, channel ? 45 : 34));
  if (!ch) return;
  // Attached before the reload loop, so that the values read back reach the records from which
  // SyncBoundControls fills the drawn controls.
  ch->Editor = &Values;
  Values.Visible = true;
  const int32_t id = ch->HolderID();
  // The numbers are offsets from the channel's base ID. Keys 0, 1, 4 and 8 are the volume,
  // panning, pitch and mixer track bound in this panel, and must stay in the list for the panel to
  // follow a new channel.
  for (int32_t L : {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 16, 17, 19, 20}) ProcessEventValue(id + L, 0, kModeReload);
  ApplyTopWheelLook(ch->Kind);
  // The wheel's range follows the channel's pitch knob range.
  if (PitchRangeSelect->Value() != ch->Block.PitchRange) PitchRangeSelect->SetValueProp(ch->Block.PitchRange);
  ApplyPitchRange();
  // Narrows the visibility set in the loop above: a channel without audio output has no use for a
  // mixer track.
  const bool routed = ch->OutputsAudio();
  FXRouteSelect->SetVisible(routed);
  FXRouteBtn->SetVisible(routed);
  SyncBoundControls();
  FXRouteSelect->UpdateDigitText();
}

// Serves any selector whose tag is a parameter key: the pan wheel's tag 1 becomes event HolderID()
// + 1. The sync afterwards lets the drawn controls show the value the record ended up with.
void TPluginForm::VolWheelChange(TObject* sender) {
  auto* c = dynamic_cast<TCustomSelector*>(sender);
  if (!c || !Holder) return;
  ProcessEventValue(Holder->HolderID() + int32_t(c->Tag), c->Value(), kModeChangeShow);
  SyncBoundControls();
}

// Differs from VolWheelChange only in the mode, which here does not ask for the bound control to
// be set as well.
void TPluginForm::PitchWheelChange(TObject* sender) {
  auto* c = dynamic_cast<TCustomSelector*>(sender);
  if (!c || !Holder) return;
  ProcessEventValue(Holder->HolderID() + int32_t(c->Tag), c->Value(), kModeChange);
  SyncBoundControls();
}

// The range is stored in the channel and its records before the wheel gets its new ends. Pitch is
// reloaded last, so that its value is set against the new range and not the old one.
void TPluginForm::ApplyPitchRange() {
  TPublicChannel* ch = Channel();
  if (!ch) return;
  const TPitchRange r = PitchWheelRange(PitchRangeSelect->Value());
  ch->Block.PitchRange = r.Notch;
  Values.SetPitchRange(r.Notch);
  PitchWheel->SetRange(0, r.Min);
  PitchWheel->SetRange(1, r.Max);
  PitchWheel->SetMoveSpeedForLength(1.f, kWheelSweep);
  ProcessEventValue(ch->HolderID() + 4, 0, kModeReload);
  SyncBoundControls();
  PitchWheel->Invalidate();
}

void TPluginForm::PitchRangeSelectChange(TObject* sender) {
  TPublicChannel* ch = Channel();
  if (!ch) return;
  // The undo step has to be taken before ApplyPitchRange overwrites the channel's range. A null
  // sender applies the range without one.
  if (sender) PluginControlTweakUndo(PitchRangeSelect->Hint(), ch);
  ApplyPitchRange();
  SetProjectModified(true);
}

void TPluginForm::FXRouteSelectChange(TObject*) {
  if (!Holder) return;
  // Read before the dispatch and the sync, which may write the selector, so that the mixer selects
  // the track the user chose.
  const int32_t track = FXRouteSelect->Value();
  ProcessEventValue(Holder->HolderID() + 8, track, kModeChangeShow);
  SyncBoundControls();
  FXRouteSelect->UpdateDigitText();
  if (FXForm) FXForm->SelectTrack(track, 1);
}

void TPluginForm::FXRouteSelectDblClick(TObject*) {
  if (!MainForm) return;
  // The call toggles, so it is made only when the mixer is absent or hidden; otherwise a
  // double-click would close it. FXForm is tested again below because it may have been null until
  // here.
  if (!FXForm || !FXForm->Visible()) ToggleMixerWindow(MainForm->WorkPanel);
  if (FXForm) FXForm->SelectTrack(FXRouteSelect->Value(), 1);
}

void TPluginForm::FXRouteBtnClick(TObject*) { AssignFreeMixerTrack(Channel()); }

// Works through the channel's plugin form, because the selector there carries out the assignment.
// Answers false, with nothing changed, when there is no channel, no form or no free track.
bool AssignFreeMixerTrack(TPublicChannel* channel) {
  TPluginForm* form = channel ? PluginFormOf(channel) : nullptr;
  if (!form) return false;
  // A track counts as taken when another channel plays into it, when it has a name, an icon or
  // effects, or when another track routes to it. The given channel's own use is left out.
  auto taken = [&](int32_t k) {
    for (int32_t i = 0; i < ChanList().Count(); ++i) {
      const TPublicChannel* other = ChanList().GetChannel(i);
      if (other && other != channel && other->MixerTrack == k) return true;
    }
    const TFXTrack& r = FXTracks[size_t(k)];
    if (!r.Name.empty() || r.Icon > 0 || r.HasEffects) return true;
    for (int32_t s = 1; s < kMixerTrackCount - 1; ++s)
      if (s != k && TrackRoutesTo(s, k)) return true;
    return false;
  };
  constexpr int32_t kFirst = 2, kLast = kMixerTrackCount - 2;
  int32_t track = -1;
  // A channel already alone on a suitable track keeps it, so repeating the command does not move
  // it. From track 1 it would go to the first free one from 2 up.
  if (channel->MixerTrack >= kFirst && channel->MixerTrack <= kLast && !taken(channel->MixerTrack))
    track = channel->MixerTrack;
  for (int32_t k = kFirst; track < 0 && k <= kLast; ++k)
    if (!taken(k)) track = k;
  if (track < 0) return false;
  LinkMixerTrackLook(channel, track);
  if (MainForm && (!FXForm || !FXForm->Visible())) ToggleMixerWindow(MainForm->WorkPanel);
  // The selector's change handler sends the routing event. The mixer is opened first, so that the
  // handler finds a form in which to select the track.
  form->FXRouteSelect->SetValue(track, true);
  return true;
}

}  // namespace kw
