// The plugin window's miscellaneous page: the root-note panel with its keyboard and fine tune,
// the echo delay / fat mode panel with its presets, and the cut groups. The echo wheels go
// through the event-ID dispatch; the other controls write the channel's fields directly.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/EngineLocks.h"
#include "core/HintBar.h"
#include "audio/SmpLoader.h"
#include "engine/ChanWAVSample.h"
#include "engine/PublicChannel.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickControl.h"
#include "gui/base/QuickFont.h"
#include "gui/base/TouchInput.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickTabSelector.h"
#include "gui/controls/QuickVectorMIDIKb.h"
#include "gui/controls/VectorPanel.h"
#include "gui/controls/VectorDigiWheel.h"
#include "gui/controls/VectorSheet.h"
#include "gui/controls/VectorWheel.h"
#include "song/EventIDs.h"
#include "song/ProjectSettings.h"
#include "song/Undo.h"
#include "song/ValueTexts.h"
#include "ui/rack/ChannelPageRules.h"
#include "gui/base/SysBtn.h"
#include "ui/rack/PluginForm.h"

namespace kw {

// Builds the controls and parents them to the psFunc sheet with default values; RefreshMiscPage
// loads the channel's own. The refresh and click methods use the members assigned here without
// null checks, so the page must exist before any of them runs.
void TPluginForm::CreateMiscPage() {
  TVectorSheet* page = Sheets[psFunc];
  auto box = [&](const char* name, const char* caption, const char* hint, int32_t x, int32_t y, TNotifyEvent click) {
    auto* b = new TVectorCheckBox(this);
    b->SetName(name);
    b->SetCaption(caption);
    b->SetHint(hint);
    PlaceScaled(this, b, x, y, 120, 16);
    b->OnClick = click;
    b->SetParent(page);
    return b;
  };
  auto caption = [&](const char* text, int32_t x, int32_t y, int32_t w) {
    auto* l = new TQuickLabel(this);
    l->SetCaption(text);
    PlaceScaled(this, l, x, y, w, 14);
    l->SetParent(page);
    return l;
  };

  KeybPanel = caption("Root note: C5", 6, 4, 300);
  KeybPanel->SetName("KeybPanel");
  PitchableBox = box("PitchableBox", "Enable main pitch", "|Affected by the main pitch?", 6, 20,
                     MakeNotify<&TPluginForm::PitchableBoxClick>(this));
  AddToKeyBox = box("AddToKeyBox", "Add to key", "|Add root note to triggered note (instead of pitch)", 130, 20,
                    MakeNotify<&TPluginForm::PitchableBoxClick>(this));
  DefNoteBtn = new TQuickBtn(this);
  DefNoteBtn->SetName("DefNoteBtn");
  DefNoteBtn->SetCaption("Reset");
  DefNoteBtn->SetHint("|Default layer properties");
  StyleChannelButton(this, DefNoteBtn, false);
  PlaceScaled(this, DefNoteBtn, 254, 20, 50, 16);
  DefNoteBtn->OnClick = MakeNotify<&TPluginForm::DefNoteBtnClick>(this);
  DefNoteBtn->SetParent(page);
  FineTuneWheel = new TVectorWheel(this);
  FineTuneWheel->SetName("FineTuneWheel");
  // Centred because the range runs from -100 to 100 around a default of 0.
  FineTuneWheel->SetOptions((FineTuneWheel->Options() & ~wwAutoSize) | wwCentered | wwSmoothing);
  FineTuneWheel->SetRange(0, -100);
  FineTuneWheel->SetRange(1, 100);
  FineTuneWheel->SetMoveSpeedForLength(1.f, kWheelSweep);
  FineTuneWheel->SetDefaultValue(0);
  FineTuneWheel->SetHint("|Fine tuning");
  PlaceScaled(this, FineTuneWheel, 320, 4, 30, 30);
  FineTuneWheel->OnChange = MakeNotify<&TPluginForm::FineTuneWheelChange>(this);
  FineTuneWheel->SetParent(page);
  caption("Fine tune", 352, 12, 60);
  TouchKbBox = box("TouchKbBox", "Touch", "|Multi-touch preview keyboard", 420, 4,
                   MakeNotify<&TPluginForm::TouchKbBoxClick>(this));
  TouchKbBox->SetWidth(PluginFormScaled(this, 70));
  MiddleNoteSelect = new TQuickTabSelector(this);
  MiddleNoteSelect->SetName("MiddleNoteSelect");
  MiddleNoteSelect->SetOptions(MiddleNoteSelect->Options() | tsStayDown);
  MiddleNoteSelect->SetHint("|Root note target");
  PlaceScaled(this, MiddleNoteSelect, 420, 20, 130, 16);
  MiddleNoteSelect->Tabs().Add("Sampler");
  MiddleNoteSelect->Tabs().Add("Drum synth");
  MiddleNoteSelect->SetTabIndex(0);
  MiddleNoteSelect->Tag = 2;
  // Hidden until UpdateRootNote finds a drum patch source. RootTargetIsSource tests this
  // visibility too, so it is more than cosmetic.
  MiddleNoteSelect->SetVisible(false);
  MiddleNoteSelect->OnChange = MakeNotify<&TPluginForm::MiddleNoteSelectChange>(this);
  MiddleNoteSelect->SetParent(page);
  KBInnerBox = new TVectorPanel(this);
  KBInnerBox->SetName("KBInnerBox");
  KBInnerBox->SetBorderStyle(bsNone);
  KBInnerBox->SetColor(page->Color());
  KBInnerBox->SetScrollOptions(KBInnerBox->ScrollOptions() | sbScrollChildren);
  PlaceScaled(this, KBInnerBox, 6, 40, 548, 56);
  KBInnerBox->SetParent(page);
  MIDIKb = new TQuickVectorMIDIKb(this);
  MIDIKb->SetName("MIDIKb");
  MIDIKb->SetHint("|Select range & offset");
  MIDIKb->SetMaxKey(131);
  MIDIKb->WhiteWidth = PluginFormScaled(this, 13);
  MIDIKb->BlackWidth = PluginFormScaled(this, 8);
  MIDIKb->GutterSize = PluginFormScaled(this, 14);
  // The keyboard leaves 15 scaled pixels free at the bottom of the box, the size given to the
  // scroller below. TouchKbBoxClick has to change both together.
  MIDIKb->SetBounds(0, 0, KBInnerBox->Width(), KBInnerBox->Height() - PluginFormScaled(this, 15));
  // Anchored across the box, the keyboard is the box's content: the box scrolls over it.
  MIDIKb->SetAnchors(akLeft | akTop | akRight);
  // This event covers the root note and the key zone alike: MIDIKbLayerChange reads both back from
  // the keyboard.
  MIDIKb->OnLayerChange = MakeEvent<&TPluginForm::MIDIKbLayerChange>(this);
  MIDIKb->OnNoteOn = MakeEvent<&TPluginForm::MIDIKeyboardNoteOn>(this);
  MIDIKb->OnNoteOff = MakeEvent<&TPluginForm::MIDIKeyboardNoteOff>(this);
  MIDIKb->SetParent(KBInnerBox);
  KBInnerBox->SetHMax(0);
  KBInnerBox->SetScrollerSize(1, PluginFormScaled(this, 15));
  MIDIKb->FitToRange();

  // Echo delay / fat mode: wheels bound by parameter offset.
  EchoPanel = caption("Echo delay / fat mode", 6, 98, 200);
  // Each row pairs the address of a member with a parameter offset, so that the loop can store the
  // wheel where handlers such as FatDelayBoxClick expect it.
  struct {
    TVectorWheel** Wheel;
    const char* Name;
    const char* Caption;
    int32_t Key;
  } const echo[] = {
      {&DelayFeedWheel, "DelayFeedWheel", "FEED", 512},   {&DelayPanWheel, "DelayPanWheel", "PAN", 513},
      {&DelayFCutWheel, "DelayFCutWheel", "MOD X", 518},  {&DelayFResWheel, "DelayFResWheel", "MOD Y", 517},
      {&DelayPitchWheel, "DelayPitchWheel", "PITCH", 514}, {&DelayTimeWheel, "DelayTimeWheel", "TIME", 516},
  };
  int32_t x = 6;
  for (const auto& e : echo) {
    // Range, default and hint come from the parameter's record. The pointer is dereferenced
    // untested, so a key added to the table must have a record.
    const TValueControl& r = *Values.Control(e.Key);
    auto* k = new TVectorWheel(this);
    k->SetName(e.Name);
    // Pan, pitch and the two MOD wheels are centred; feedback and time are not.
    k->SetOptions((k->Options() & ~wwAutoSize) | wwSmoothing |
                  (e.Key == 513 || e.Key == 514 || e.Key == 517 || e.Key == 518 ? wwCentered : 0));
    k->SetRange(0, r.Min);
    k->SetRange(1, r.Max);
    k->SetMoveSpeedForLength(1.f, kWheelSweep);
    k->SetDefaultValue(r.Default);
    k->SetValueProp(r.Default);
    k->Tag = e.Key;
    k->SetHint(r.Hint);
    PlaceScaled(this, k, x, 114, 30, 30);
    k->OnChange = MakeNotify<&TPluginForm::PitchWheelChange>(this);
    k->SetParent(page);
    Bind(k, e.Key);
    *e.Wheel = k;
    MakeKnobCaption(this, page, e.Caption, x - 6, 144, 42, 14);
    // Six wheels at 42 units each take x from 6 to 258, where EchoSelect goes. The two boxes and
    // the menu button then stand at x + 40, which is 298.
    x += 42;
  }
  DelayTimeWheel->SetPauses({48, 96, 144, 192, 240, 288, 336});
  const TValueControl& echoes = *Values.Control(515);
  EchoSelect = new TVectorDigiWheel(this);
  EchoSelect->SetName("EchoSelect");
  EchoSelect->SetOptions(EchoSelect->Options() & ~wwAutoSize);
  EchoSelect->SetRange(0, echoes.Min);
  EchoSelect->SetRange(1, echoes.Max);
  EchoSelect->SetDefaultValue(echoes.Default);
  EchoSelect->SetValueProp(echoes.Default);
  EchoSelect->Tag = 515;
  EchoSelect->SetHint(echoes.Hint);
  PlaceScaled(this, EchoSelect, x, 118, 30, 18);
  EchoSelect->OnChange = MakeNotify<&TPluginForm::PitchWheelChange>(this);
  EchoSelect->SetParent(page);
  Bind(EchoSelect, 515);
  MakeKnobCaption(this, page, "Echoes", x - 4, 144, 42, 14);
  PingPongDelayBox = box("PingPongDelayBox", "Ping pong", "|Ping pong", x + 40, 114,
                         MakeNotify<&TPluginForm::PingPongDelayBoxClick>(this));
  FatDelayBox = box("FatDelayBox", "Fat mode", "|Fat mode", x + 40, 130, MakeNotify<&TPluginForm::FatDelayBoxClick>(this));
  DelayMenuBtn = new TQuickBtn(this);
  DelayMenuBtn->SetName("DelayMenuBtn");
  DelayMenuBtn->SetCaption("Presets");
  DelayMenuBtn->SetHint("|Presets");
  StyleChannelButton(this, DelayMenuBtn, false);
  PlaceScaled(this, DelayMenuBtn, x + 40, 148, 60, 16);
  DelayMenuBtn->OnClick = MakeNotify<&TPluginForm::DelayMenuBtnClick>(this);
  DelayMenuBtn->SetParent(page);
  FatModeMenu = new TQuickPopupMenu(this);
  FatModeMenu->SetName("FatModeMenu");
  // The Tag of an item is its index in kEchoPresets. EchoPresetClick passes it on to
  // ApplyEchoPreset, so the lookup does not depend on the item's name.
  for (int32_t i = 0; i < int32_t(std::size(kEchoPresets)); ++i)
    AddQuickMenuItem(FatModeMenu->Items(), -1, kEchoPresets[i].Name, MakeNotify<&TPluginForm::EchoPresetClick>(this))
        ->Tag = i;

  // Cut groups.
  CutPanel = caption("Group", 6, 172, 100);
  // Both selectors report to CutSelectChange, which stores the pair whichever one moved. They are
  // not bound to a parameter, so RefreshMiscPage has to set them from the channel.
  auto group = [&](const char* name, const char* hint, int32_t gx) {
    auto* d = new TVectorDigiWheel(this);
    d->SetName(name);
    d->SetOptions(d->Options() & ~wwAutoSize);
    d->SetRange(0, 0);
    d->SetRange(1, 99);
    d->SetHint(hint);
    PlaceScaled(this, d, gx, 188, 30, 18);
    d->OnChange = MakeNotify<&TPluginForm::CutSelectChange>(this);
    d->SetParent(page);
    return d;
  };
  CutSelect = group("CutSelect", "|Cut which group?", 6);
  caption("Cut", 38, 190, 24);
  CutBySelect = group("CutBySelect", "|Cut by which group?", 66);
  caption("By", 98, 190, 20);
  CutItselfBtn = new TQuickBtn(this);
  CutItselfBtn->SetName("CutItselfBtn");
  CutItselfBtn->SetCaption("Cut self");
  CutItselfBtn->SetHint("|Cut itself when retriggered");
  StyleChannelButton(this, CutItselfBtn, true);
  PlaceScaled(this, CutItselfBtn, 122, 188, 60, 18);
  CutItselfBtn->OnClick = MakeNotify<&TPluginForm::CutItselfBtnClick>(this);
  CutItselfBtn->SetParent(page);
  // ApplyEchoPreset and the refresh also use controls made in there, such as MonophonicBox and
  // GlideBox, so both halves of the page must be built before they run.
  CreateMiscPanels();
}

// Plain channel fields are copied straight into the controls, while the echo parameters are
// reloaded through the event dispatch. The channel's kind then decides which groups are shown.
// Without a channel the page stays as it was.
void TPluginForm::RefreshMiscPage() {
  TPublicChannel* ch = Channel();
  if (!ch) return;
  const TChannelBlock& b = ch->Block;
  // In EchoFlags the value 2 stands for ping pong and 4 for fat mode; PingPongDelayBoxClick writes
  // the same two bits.
  PingPongDelayBox->SetDown(b.EchoFlags & 2);
  FatDelayBox->SetDown(b.EchoFlags & 4);
  CutSelect->SetValueProp(ch->CutGroup);
  CutBySelect->SetValueProp(ch->CutByGroup);
  PitchableBox->SetDown(b.MainPitchOn);
  AddToKeyBox->SetDown(b.AddToKey);
  // The wheel holds whole steps, so the stored fine tune is rounded to the nearest one: 12.6 shows
  // as 13. Without a sample the wheel keeps its last position.
  if (ch->Sample) FineTuneWheel->SetValueProp(int32_t(std::lround(ch->Sample->FineTune)));
  const int32_t id = ch->HolderID();
  // Covers the six wheels and the echo count, seven parameters in all. The event ID is the
  // holder's ID plus the offset, so feedback is at id + 512.
  for (int32_t L = 512; L <= 518; ++L) ProcessEventValue(id + L, 0, 26);
  const TChannelPanels panels = ChannelPanels(ch->Kind, IsClipSourceKind(ch->Kind));
  PitchableBox->SetVisible(panels.Pitchable);
  AddToKeyBox->SetVisible(panels.AddToKey);
  for (TControl* c : std::initializer_list<TControl*>{CutPanel, CutSelect, CutBySelect, CutItselfBtn})
    c->SetVisible(panels.Cut);
  for (TControl* c : std::initializer_list<TControl*>{EchoPanel, DelayFeedWheel, DelayPanWheel, DelayFCutWheel,
                                                     DelayFResWheel, DelayPitchWheel, DelayTimeWheel, EchoSelect,
                                                     PingPongDelayBox, FatDelayBox, DelayMenuBtn})
    c->SetVisible(panels.Echo);
  RefreshMiscPanels();
  UpdateRootNote();
}

// True when the root note being edited is the drum patch's own: the source is a drum patch, the
// selector is visible and its second tab is chosen. In all other cases the sample's root note is
// meant.
bool TPluginForm::RootTargetIsSource() const {
  const TPublicChannel* ch = Channel();
  return ch && ch->SourceKind == sftDrumPatch && MiddleNoteSelect->Visible() && MiddleNoteSelect->TabIndex() == 1;
}

// Without a channel or a sample the answer is 60, the same note that DefNoteBtnClick resets to.
int32_t TPluginForm::RootNoteTarget() const {
  const TPublicChannel* ch = Channel();
  if (!ch || !ch->Sample) return 60;
  return RootTargetIsSource() ? ch->Block.DrumP0 : ch->Sample->RootNote;
}

void TPluginForm::UpdateRootNote() {
  TPublicChannel* ch = Channel();
  if (!ch || !ch->Sample) return;
  // Only a drum-synth source has a root note of its own to pick.
  const bool source = ch->SourceKind == sftDrumPatch;
  // Must come before RootNoteTarget is asked, because that reads the selector's visibility and tab
  // through RootTargetIsSource.
  MiddleNoteSelect->SetVisible(source);
  // Puts the selector back on the sampler when it is hidden, so a drum patch loaded later does not
  // start on a tab left over from an earlier one.
  if (!source && MiddleNoteSelect->TabIndex() != 0) MiddleNoteSelect->SetTabIndex(0);
  const int32_t root = RootNoteTarget();
  MIDIKb->SetMiddleNote(root);
  KeybPanel->SetCaption(RootNoteCaption(root, ch->Block.KeyLow, ch->Block.KeyHigh));
  // The two ends of the zone are set one after the other. The flag makes MIDIKbLayerChange return
  // at once meanwhile; a change event between the two calls would otherwise store a half updated
  // zone in the channel.
  fSettingLayer = true;
  MIDIKb->SetLayerKey(0, ch->Block.KeyLow);
  MIDIKb->SetLayerKey(1, ch->Block.KeyHigh);
  fSettingLayer = false;
}

// Copies the keyboard's root note and zone to the channel. The root goes to DrumP0 or to the
// sample, as RootTargetIsSource decides, while the zone is kept in the channel's block in both
// cases.
void TPluginForm::MIDIKbLayerChange(TObject* sender) {
  TPublicChannel* ch = Channel();
  if (!ch || !ch->Sample || fSettingLayer) return;
  const bool zoneChanged = MIDIKb->LayerMinKey() != ch->Block.KeyLow || MIDIKb->LayerMaxKey() != ch->Block.KeyHigh;
  // The undo step is saved before any field changes, and only when the zone has moved.
  // DefNoteBtnClick passes a null sender, which saves none.
  if (zoneChanged && sender) SaveTweakUndo(MIDIKb);
  const bool source = RootTargetIsSource();
  // Read before the write, as it is compared with DrumP0 below to find out whether the root really
  // moved.
  const int32_t before = RootNoteTarget();
  {
    // Root, pitch and zone change under one lock, so that a thread holding the mixer lock does not
    // meet a new root with an old zone.
    TMixerLockScope lock;
    if (source) {
      ch->Block.DrumP0 = MIDIKb->MiddleNote();
    } else {
      ch->Sample->RootNote = MIDIKb->MiddleNote();
    }
    ch->UpdatePitch();
    ch->Block.KeyLow = MIDIKb->LayerMinKey();
    ch->Block.KeyHigh = MIDIKb->LayerMaxKey();
  }
  // Rebuilds the caption and keyboard from the values just stored. It runs after the lock is given
  // up, and so does the reload of the sample.
  UpdateRootNote();
  // The source renders its notes around its root: the sample is made again.
  if (source && before != ch->Block.DrumP0) ch->ReloadSample();
  SetProjectModified(true);
}

// Picking a tab changes no channel data, only which root note the keyboard shows and edits.
void TPluginForm::MiddleNoteSelectChange(TObject*) { UpdateRootNote(); }

void TPluginForm::ScrollKeyboardTo(int32_t note) {
  TRect key;
  // A note for which the keyboard gives no key rectangle leaves the scroll position alone.
  if (!MIDIKb->GetKeyRect(note, key)) return;
  // Key rectangles are the keyboard's own: its place in the box's content is its left plus
  // the box's scroll position.
  const int32_t centre = MIDIKb->Left() + KBInnerBox->HPos() + (key.Left + key.Right) / 2;
  // Half the view is taken off so that the key lands in the middle. With the keyboard at content
  // position 0, a key from 500 to 513 has its centre at 506, and a box 548 wide scrolls to 506 -
  // 274 = 232.
  KBInnerBox->SetScrollPos(0, centre - KBInnerBox->ClientWidth() / 2, 0);
}

// Switches the keyboard between its normal and its touch layout. The key widths change, so the
// note in the middle of the view is looked up first and scrolled back to at the end.
void TPluginForm::TouchKbBoxClick(TObject*) {
  int32_t velocity = 0;
  // Subtracting the keyboard's Left turns the middle of the box into keyboard coordinates: with a
  // box 548 wide and Left at -200 that is 274 + 200 = 474. It must be read before the widths below
  // change.
  const int32_t note = MIDIKb->KeyAtPos(KBInnerBox->ClientWidth() / 2 - MIDIKb->Left(), MIDIKb->Height() - 1, velocity);
  const bool touch = TouchKbBox->Down();
  const uint32_t options = kbNoVel | kbWhiteNoteLabel | kbSeparators;
  // This is bit 31, which the note on and note off handlers add to the note number. Both must see
  // the same flag for a release to match its note.
  TouchNoteFlag = touch ? 0x80000000u : 0;
  MIDIKb->Options = touch ? (MIDIKb->Options | options) : (MIDIKb->Options & ~options);
  MIDIKb->BlackWidth = PluginFormScaled(this, touch ? 30 : 8);
  MIDIKb->WhiteWidth = PluginFormScaled(this, touch ? 33 : 13);
  MIDIKb->BlackAspect = touch ? 400 : 690;
  MIDIKb->GutterSize = touch ? 0 : PluginFormScaled(this, 14);
  // Touch mode drops the scroller, and the height set further down gives its room to the keys.
  const int32_t scroller = touch ? 0 : PluginFormScaled(this, 15);
  KBInnerBox->SetScrollerSize(1, scroller);
  // Touch input for the box and the keyboard; on X11 no digitizer reports, so it stays off.
  if (TouchEngine)
    TouchEngine->EnableTouch(KBInnerBox, touch ? etOn | etNoPressAndHold | etForceTouchUI | etChildren : etChildren);
  MIDIKb->QuickFont().SetHeight(float(std::clamp(PluginFormScaled(this, touch ? 14 : 11), 1, 1000)));
  MIDIKb->QuickFont().SetAspect(touch ? 0.85f : 0.77f);
  MIDIKb->SetHeight(KBInnerBox->ClientHeight() - scroller);
  // Comes after the new widths and the new height, so that ScrollKeyboardTo measures the key in
  // the layout now on screen.
  MIDIKb->Refit();
  MIDIKb->Invalidate();
  ScrollKeyboardTo(note);
}

void TPluginForm::DefNoteBtnClick(TObject*) {
  TPublicChannel* ch = Channel();
  if (!ch) return;
  // The root note goes back first, so that clearing the zone reports both in one change.
  MIDIKb->SetMiddleNote(60);
  // A zone that already spans 0 to 256 leaves nothing to clear, so the handler is called directly
  // to store the root note.
  if (MIDIKb->LayerMinKey() > 0 || MIDIKb->LayerMaxKey() < 256) {
    MIDIKb->ClearLayer();
  } else {
    MIDIKbLayerChange(nullptr);
  }
}

void TPluginForm::MIDIKeyboardNoteOn(TObject*, int32_t note, int32_t velocity) {
  // The flag is combined as unsigned, since 0x80000000 is beyond the positive range of int32_t. In
  // touch mode the note therefore reaches LiveNote with its sign bit set.
  if (TPublicChannel* ch = Channel()) ch->LiveNote(int32_t(uint32_t(note) | TouchNoteFlag), velocity);
}

void TPluginForm::MIDIKeyboardNoteOff(TObject*, int32_t note, int32_t velocity) {
  // A negative velocity marks the release. At least 1 is taken, so a release velocity of 0 is
  // passed as -1; a plain 0 could not carry the sign.
  if (TPublicChannel* ch = Channel()) ch->LiveNote(int32_t(uint32_t(note) | TouchNoteFlag), -std::max(1, velocity));
}

// Serves both PitchableBox and AddToKeyBox, so a click on either stores the state of both. The
// sender matters only for the undo step.
void TPluginForm::PitchableBoxClick(TObject* sender) {
  TPublicChannel* ch = Channel();
  if (!ch) return;
  SaveTweakUndo(sender);
  ch->Block.MainPitchOn = PitchableBox->Down();
  ch->Block.AddToKey = AddToKeyBox->Down();
  ch->UpdatePitch();
  SetProjectModified(true);
}

void TPluginForm::FineTuneWheelChange(TObject*) {
  TPublicChannel* ch = Channel();
  if (!ch || !ch->Sample) return;
  {
    TMixerLockScope lock;
    // The settings are recalculated in the same lock as the write, so the mixer does not run with
    // a new fine tune and settings derived from the old one.
    ch->Sample->FineTune = FineTuneWheel->Value();
    ch->RecalcSettings();
  }
  // The fine tune is saved with the project: closing must not lose it unasked (still no undo step).
  SetProjectModified(true);
  ShowHintBarText(FormatCents(FineTuneWheel->Value()));
}

void TPluginForm::PingPongDelayBoxClick(TObject* sender) {
  TPublicChannel* ch = Channel();
  if (!ch) return;
  SaveTweakUndo(sender);
  // Clears the two bits and sets them again from the boxes, keeping the other bits: flags of 1
  // become 7 with both boxes down and 5 with fat mode alone.
  ch->Block.EchoFlags = uint8_t((ch->Block.EchoFlags & ~6) | (PingPongDelayBox->Down() ? 2 : 0) |
                                (FatDelayBox->Down() ? 4 : 0));
  SetProjectModified(true);
}

// Leaving fat mode puts feedback, pan, pitch and time back to their defaults; MOD X, MOD Y and the
// echo count stay. The flags themselves are stored by the ping pong handler, which reads both
// boxes.
void TPluginForm::FatDelayBoxClick(TObject* sender) {
  if (!FatDelayBox->Down())
    for (TVectorWheel* k : {DelayFeedWheel, DelayPanWheel, DelayPitchWheel, DelayTimeWheel})
      k->SetValue(k->DefaultValue(), true);
  PingPongDelayBoxClick(sender);
}

void TPluginForm::DelayMenuBtnClick(TObject*) {
  TPoint p{0, DelayMenuBtn->Height()};
  MenuButtonDropPoint(p);
  const TPoint at = DelayMenuBtn->ClientToScreen(p);
  FatModeMenu->Popup(at.X, at.Y);
}

// Moves the point down by the difference between the control's line width and the popup's, which
// counts as 1 when there are no popup metrics. Widths of 3 and 1 lower the menu by 2 pixels.
// LayerMenuBtnClick uses it as well.
void TPluginForm::MenuButtonDropPoint(TPoint& p) {
  const int32_t popupLine = PopupDispMetrics ? PopupDispMetrics->LineWidth : 1;
  p.Y += ControlDispMetrics(this).LineWidth - popupLine;
}

void TPluginForm::EchoPresetClick(TObject* sender) {
  // The cast yields null for a sender that is not a menu item, and the click is then ignored.
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item || !Channel()) return;
  ApplyEchoPreset(int32_t(item->Tag));
}

// Works through the page's own controls and handlers, so a preset takes the same path as changes
// made by hand. An index outside the table does nothing.
void TPluginForm::ApplyEchoPreset(int32_t index) {
  if (index < 0 || index >= int32_t(std::size(kEchoPresets))) return;
  const TEchoPreset& p = kEchoPresets[index];
  FatDelayBox->SetDown(p.Fat);
  // Must run before the wheels are set: for a preset without fat mode it resets four of them,
  // which would wipe out the preset's own values.
  FatDelayBoxClick(FatDelayBox);
  DelayFeedWheel->SetValue(p.Feedback, true);
  DelayPanWheel->SetValue(p.Panning, true);
  DelayPitchWheel->SetValue(p.Pitch, true);
  DelayTimeWheel->SetValue(p.Time, true);
  EchoSelect->SetValue(p.Echoes, true);
  PingPongDelayBox->SetDown(p.PingPong);
  // Stores the flags a second time, because the ping pong box still had its old state when the fat
  // mode handler wrote them.
  PingPongDelayBoxClick(PingPongDelayBox);
  // Fat mode doubles the voices: a mono or gliding channel would cut them off.
  if (p.Fat) {
    // Both boxes are cleared before the one handler call, which reads them together.
    MonophonicBox->SetDown(false);
    GlideBox->SetDown(false);
    MonophonicBoxClick(MonophonicBox);
  }
}

void TPluginForm::CutSelectChange(TObject* sender) {
  TPublicChannel* ch = Channel();
  if (!ch) return;
  SaveTweakUndo(sender);
  {
    TMixerLockScope lock;
    ch->CutGroup = CutSelect->Value();
    ch->CutByGroup = CutBySelect->Value();
  }
  SetProjectModified(true);
}

// The button's own state is not read here. SetCutBySelf is given the channel, and RefreshControls
// then brings the window's controls into line with it.
void TPluginForm::CutItselfBtnClick(TObject*) {
  TPublicChannel* ch = Channel();
  if (!ch) return;
  SetCutBySelf(ch, true, true);
  RefreshControls();
  SetProjectModified(true);
}

}  // namespace kw
