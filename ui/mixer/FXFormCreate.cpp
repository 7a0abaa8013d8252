// The mixer window's creation, the strips' layout and the window's place (docked in the main
// window's work panel or floating).
#include <algorithm>
#include <cmath>

#include "core/ColorTools.h"
#include "engine/ChanList.h"
#include "engine/MixerParams.h"
#include "gui/base/AnimTimer.h"
#include "engine/MixerRouteCommands.h"
#include "engine/MixerSelection.h"
#include "engine/TransportHooks.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPaintList.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/VectorPanel.h"
#include "gui/controls/VectorSlider.h"
#include "gui/controls/VectorWheel.h"
#include "gui/vcl/Menus.h"
#include "song/ProjectSettings.h"
#include "ui/mixer/FXForm.h"
#include "ui/main/MainSettings.h"
#include "ui/main/WindowDocking.h"
#include "ui/mixer/MixerLayout.h"

namespace kw {

// Builds the mixer window, places its strips and moves it between docked and floating.
// CreateMixerWindow makes the single FXForm; the constructor creates the caption switches, panels,
// splitters, cable boxes and menus, and LayoutStrips then fills the panels. LayoutStrips writes
// the shared Geometry, and PlaceStrip reads it for each track and adds the row positions it finds.
// StripControls creates a track's controls the first time they are needed, and again when the
// track changes panel. Resizes, layout mode changes and docking changes all come back to
// LayoutStrips, so it has to give the right result from whatever state the controls are in.
TFXForm* FXForm = nullptr;

// A control with no display metrics counts as scale 1, so callers can multiply by the result
// without a check.
float MixerWindowScale(const TControl* control) {
  const TDispMetrics* m = GetControlDispMetrics(control);
  return m ? m->Scale : 1.f;
}

namespace {

// A TColor holds blue, green and red from the high byte down: 0x40BCFF is red FF, green BC, blue
// 40, an orange. PlaceStrip swaps the two ends with SwapRBOpaque when it hands a track's colour to
// its strip.
constexpr TColor kTracksPanelColor = 0x454037;
constexpr TColor kStripBtnColor = 0x40BCFF, kStripBtnFontColor = 0xB3AFA9;
constexpr int32_t kInspectorWidth = 214;  // at 96 dpi


// The form owns the panel and frees it; the parent only hosts it. The two differ when a panel
// stands inside another control.
TVectorPanel* MakePanel(TFXForm* form, TWinControl* parent, const char* name, TColor colour) {
  auto* p = new TVectorPanel(form);
  p->SetName(name);
  p->SetBorderStyle(bsNone);
  p->SetColor(colour);
  p->SetParent(parent);
  return p;
}

// The button latches by default, which suits on/off states such as mute. A caller that wants other
// behaviour turns it off afterwards, as StripControls does for the route button.
TQuickBtn* MakeStripButton(TFXForm* form, TWinControl* panel, const char* hint) {
  auto* b = new TQuickBtn(form);
  b->SetStyle(FS_SoberOutlineTransparent);
  b->SetColor(kStripBtnColor);
  b->QuickFont().SetColor(uint32_t(kStripBtnFontColor));
  b->SetStayDown(true);
  b->SetCursor(crHandPoint);
  b->SetHint(hint);
  b->SetParent(panel);
  return b;
}

// The range goes in before the value, and the value before OnChange is connected, so the starting
// value can't reach StripControlChange as if the user had turned the knob. The tag is the
// parameter's full number, base plus track plus code, since every strip knob made here shares that
// one handler.
TVectorWheel* MakeStripKnob(TFXForm* form, TWinControl* panel, int32_t min, int32_t max, int32_t def, int32_t tag,
                            const char* hint) {
  auto* k = new TVectorWheel(form);
  k->SetOptions((k->Options() & ~wwAutoSize) | wwCentered | wwSmoothing);
  k->SetRange(0, min);
  k->SetRange(1, max);
  k->SetDefaultValue(def);
  k->SetValueProp(def);
  k->SetColorByIndex(0, 0x40BCFF);
  k->SetKnobColor(0x4F4A41);
  k->Tag = tag;
  k->SetHint(hint);
  k->OnChange = MakeNotify<&TFXForm::StripControlChange>(form);
  k->SetParent(panel);
  return k;
}

}  // namespace

TFXForm::TFXForm(TComponent* owner) : TKwBaseVectorForm(owner) {
  SetName("FXForm");
  // The main window's display scale, before anything is sized by it.
  ApplyMainDispMetrics(this);
  SetColor(0x3B3731);
  KeyPreview = true;
  const float s = MixerWindowScale(this);
  // The starting size is 1000 by 560 at scale 1, so 1500 by 840 at scale 1.5. CreateMixerWindow
  // cuts it down to the parent's client area when docked.
  SetBounds(Left(), Top(), int32_t(1000 * s), int32_t(560 * s));
  MenuBtn->SetVisible(true);
  MenuBtn->OnClick = MakeNotify<&TFXForm::MenuBtnClick>(this);
  MaxBtn->SetVisible(true);

  // OnChange is connected only after the stored mode has been selected, so opening the window
  // doesn't run ViewModeChange, which writes the mode back to the settings and lays out the
  // strips.
  FXViewModeSelect = new TQuickCombo(this);
  FXViewModeSelect->SetName("FXViewModeSelect");
  for (const char* n : kMixerLayoutNames) FXViewModeSelect->Items().Add(n);
  // The stored layout mode; a value out of range is the nearest mode.
  FXViewModeSelect->SetItemIndex(std::clamp(MainSwitches.FXViewMode, 0, kMixerLayoutCount - 1));
  FXViewModeSelect->SetHint("|Mixer layout");
  FXViewModeSelect->SetAlign(TAlign::alLeft);
  FXViewModeSelect->SetWidth(int32_t(90 * s));
  FXViewModeSelect->SetParent(NewCaption);
  FXViewModeSelect->OnChange = MakeNotify<&TFXForm::ViewModeChange>(this);

  // The caption's view switches: buttons that stay down while their view is on.
  auto viewSwitch = [&](const char* name, const char* hint, const char* caption, bool down, TNotifyEvent click) {
    auto* b = new TQuickBtn(this);
    b->SetName(name);
    b->SetHint(hint);
    b->SetStayDown(true);
    b->SetDown(down);
    b->SetStyle(FS_SoberOutlineTransparent);
    b->SetCaption(caption);
    b->SetAlign(TAlign::alRight);
    b->SetWidth(int32_t(24 * s));
    b->OnClick = click;
    b->SetParent(NewCaption);
    return b;
  };
  // This switch starts down whatever the settings, while the three after it take their state from
  // the view flags.
  ViewPPanelBtn = viewSwitch("ViewPPanelBtn", "|^d^^Ctrl+Enter ^View / swap track inspector", "I", true,
                             MakeNotify<&TFXForm::ViewPPanelBtnClick>(this));
  ViewPPanelBtn->OnMouseDown = MakeEvent<&TFXForm::ViewPPanelBtnMouseDown>(this);
  ViewSSBtn = viewSwitch("ViewSSBtn", "|View extra volume / stereo properties", "S", ShowStereoControls,
                         MakeNotify<&TFXForm::ViewSSBtnClick>(this));
  ViewWaveBtn = viewSwitch("ViewWaveBtn", "|Waveforms", "W", ShowWaveforms, MakeNotify<&TFXForm::ViewWaveBtnClick>(this));
  MultiTouchBtn = viewSwitch("MultiTouchBtn", "|Multi-touch control", "T", MultiTouch,
                             MakeNotify<&TFXForm::MultiTouchBtnClick>(this));

  SharedPanel = MakePanel(this, this, "SharedPanel", 0x3F3A33);
  SharedPanel->SetAlign(TAlign::alRight);
  SharedPanel->SetWidth(int32_t(kInspectorWidth * s));
  TracksPanelL = MakePanel(this, this, "TracksPanelL", kTracksPanelColor);
  // Both side panels start with no width; LayoutStrips widens them to the strips docked there, so
  // a side without strips takes no room.
  TracksPanelL->SetAlign(TAlign::alLeft);
  TracksPanelL->SetWidth(0);
  TracksPanelR = MakePanel(this, this, "TracksPanelR", kTracksPanelColor);
  TracksPanelR->SetAlign(TAlign::alRight);
  TracksPanelR->SetWidth(0);
  // The width is made even and at least 2: a scaled width of 9 becomes 8, and 1 becomes 0 and then
  // 2. The middle panel's margins use the same number, so the splitters fill them exactly.
  const int32_t splitterWidth = std::max(2, MixerScaled(8.f, s) & ~1);
  for (int32_t side = 0; side < 2; ++side) {
    auto* b = new TMixerSplitter(this);
    b->SetName(side == 0 ? "SplitterBoxL" : "SplitterBoxR");
    b->Side = side;
    b->SetHint("|^^Shift+Enter^Hide panel / meters - controls aspect");
    b->SetWidth(splitterWidth);
    b->SetParent(this);
    (side == 0 ? SplitterBoxL : SplitterBoxR) = b;
  }
  TracksPanelM = MakePanel(this, this, "TracksPanelM", kTracksPanelColor);
  TracksPanelM->SetAlign(TAlign::alClient);
  // The splitters stand in the middle panel's side margins (placed by the strip layout).
  TracksPanelM->SetAlignWithMargins(true);
  TracksPanelM->Margins().SetBounds(splitterWidth, 0, splitterWidth, 0);
  TracksPanelM->SetScrollerSize(1, int32_t(12 * s));
  TracksPanelM->OnAdjustScroller = MakeEvent<&TFXForm::TracksPanelAdjustScroller>(this);

  // The order left, middle, right matches the track's Dock values 0, 1 and 2. LayoutStrips builds
  // the same array and indexes CablesBoxes with it, so the orders must stay alike.
  TVectorPanel* panels[3] = {TracksPanelL, TracksPanelM, TracksPanelR};
  for (int32_t i = 0; i < 3; ++i) {
    CablesBoxes[i] = new TCablesBox(this);
    CablesBoxes[i]->SetName(i == 0 ? "CablesPanelL" : i == 1 ? "CablesPanelM" : "CablesPanelR");
    CablesBoxes[i]->Tag = i;
    CablesBoxes[i]->SetParent(panels[i]);
  }
  ApplyPanelTouch();
  // The hook captures nothing and looks the window up through FXForm. CreateMixerWindow sets
  // FXForm only when this constructor has returned, so a routing change raised before then is
  // ignored by the null check.
  MixerRoutingChangedHook = [] {
    if (FXForm) FXForm->RoutingChanged();
  };

  CreateInspector();
  CreateSlotRows();
  CreateMenu();
  // The form's own events are connected after the inspector, slot rows and menu exist, so a resize
  // during construction doesn't run FormResize over controls that aren't there yet.
  OnResize = MakeNotify<&TFXForm::FormResize>(this);
  OnKeyDown = MakeEvent<&TFXForm::FormKeyDown>(this);
  OnKeyUp = MakeEvent<&TFXForm::FormKeyUp>(this);
  ApplyStyle(3);
  SetCaption("Mixer - " + GetMixerTrackName(SelectedTrack));
}

// The timer entry goes first, so no tick can reach a form being destroyed. The global pointer and
// the routing hook are cleared only by the window FXForm points to. The controls created with this
// form as owner are freed by the base class after that.
TFXForm::~TFXForm() {
  AnimTimerRemoveObject(this);
  if (FXForm == this) {
    FXForm = nullptr;
    MixerRoutingChangedHook = nullptr;
  }
}

// Builds the menu once; check marks and enabled states are left to EffectsMenuPopup. Items that
// share a click handler are told apart by their Tag, so a tag and its caption must change
// together.
void TFXForm::CreateMenu() {
  EffectsMenu = new TQuickPopupMenu(this);
  EffectsMenu->SetName("EffectsMenu");
  TMenuItem* items = EffectsMenu->Items();
  auto add = [&](const char* name, const std::string& caption, TNotifyEvent click) {
    TQuickMenuItem* i = AddQuickMenuItem(items, -1, caption, click);
    i->SetName(name);
    return i;
  };
  LinkMenu = add("LinkMenu", "Route selected channels to this track", MakeNotify<&TFXForm::LinkMenuClick>(this));
  LinkMenu->Tag = 0;
  LinkStartMenu =
      add("LinkStartMenu", "Route selected channels starting from this track", MakeNotify<&TFXForm::LinkMenuClick>(this));
  LinkStartMenu->Tag = 1;
  add("ViewSepMenu", "-", TNotifyEvent());
  NamesTopMenu = add("NamesTopMenu", "Names at top", MakeNotify<&TFXForm::LayoutOptionMenuClick>(this));
  // The item's name speaks of the tracks and its caption of the inspector. Its check mark follows
  // InspectorOnLeft.
  TracksRightMenu =
      add("TracksRightMenu", "Track inspector on left side", MakeNotify<&TFXForm::LayoutOptionMenuClick>(this));
  CompPlugListMenu = add("CompPlugListMenu", "Compact plugin list", MakeNotify<&TFXForm::CompPlugListMenuClick>(this));
  ViewWaveMenu = add("ViewWaveMenu", "Waveforms", MakeNotify<&TFXForm::ViewMenuClick>(this));
  ViewCablesMenu = add("ViewCablesMenu", "Routing cables", MakeNotify<&TFXForm::ViewMenuClick>(this));
  TrackRoutingMenu = add("TrackRoutingMenu", "&Track routing", TNotifyEvent());
  {
    // Tags 0 to 4 act on the selected tracks as sources, and 10 to 13 on this track as the source.
    // A negative tag marks the separator, which gets no click handler.
    static const struct {
      int32_t Tag;
      const char* Caption;
    } kRouting[] = {{0, "Route selected to this track"},
                    {1, "Route selected to this track only"},
                    {2, "Sidechain selected to this track"},
                    {3, "Sidechain selected to this track only"},
                    {4, "Create submix..."},
                    {-1, "-"},
                    {10, "Route this track to selected"},
                    {11, "Route this track to selected only"},
                    {12, "Sidechain this track to selected"},
                    {13, "Sidechain this track to selected only"}};
    for (const auto& r : kRouting) {
      TQuickMenuItem* i = AddQuickMenuItem(TrackRoutingMenu, -1, r.Caption,
                                           r.Tag < 0 ? TNotifyEvent() : MakeNotify<&TFXForm::TrackRoutingMenuClick>(this));
      i->Tag = r.Tag;
    }
  }
  // A popup of its own, not a submenu of EffectsMenu. A row's place in the caption array is also
  // its Tag, so reordering the captions changes what SendMenuClick receives.
  SendMenu = new TQuickPopupMenu(this);
  SendMenu->SetName("SendMenu");
  {
    const char* const kSend[] = {"Route to this track", "Route to this track only", "Sidechain to this track",
                                 "Sidechain to this track only"};
    for (int32_t tag = 0; tag < 4; ++tag)
      AddQuickMenuItem(SendMenu->Items(), -1, kSend[tag], MakeNotify<&TFXForm::SendMenuClick>(this))->Tag = tag;
  }
  FXDetachMenu = add("FXDetachMenu", "&Detached", MakeNotify<&TFXForm::DetachMenuClick>(this));
  CreateRecordingMenu(items);
  CreatePDCMenu(items);
  CreateGroupMenu(items);
  CreateStateMenu(items);
  EffectsMenu->OnPopup = MakeNotify<&TFXForm::EffectsMenuPopup>(this);
}

// Every state is read afresh each time the menu opens, so code that changes one of these flags
// elsewhere doesn't have to touch the menu item.
void TFXForm::EffectsMenuPopup(TObject*) {
  // From the caption's button and from a strip alike.
  LinkMenu->SetEnabled(SelectedTrack >= 0 && SelectedTrack <= kLastInsertTrack);
  // Routing "starting from" a track spreads several channels over the tracks from it on.
  LinkStartMenu->SetEnabled(CountSelectedChannels() > 1);
  FXDetachMenu->SetChecked(Detached());
  CompPlugListMenu->SetChecked(CompactPlugList);
  NamesTopMenu->SetChecked(NamesAtTop);
  TracksRightMenu->SetChecked(InspectorOnLeft);
  ViewWaveMenu->SetChecked(ShowWaveforms);
  ViewCablesMenu->SetChecked(ShowCables);
  {
    // Routing between tracks needs at least two selected: with one, the count is 1 and the submenu
    // is disabled.
    int32_t taking = 0;
    for (int32_t t = 0; t < kMixerTrackCount; ++t) taking += IsTrackSelected(t) ? 1 : 0;
    TrackRoutingMenu->SetEnabled(taking > 1);
  }
  SetupPDCMenu->SetEnabled(!ProjectSettings.AutoPDC);
  AutoPDCMenu->SetChecked(ProjectSettings.AutoPDC);
  UpdateRecordingMenu();
  UpdateGroupMenu();
}

// The clamp also covers an empty selection: an item index of -1 gives mode 0.
int32_t TFXForm::LayoutMode() const { return std::clamp(FXViewModeSelect->GetItemIndex(), 0, kMixerLayoutCount - 1); }

// Unlike ViewModeChange, this doesn't itself store the mode in MainSwitches.
void TFXForm::SetLayoutMode(int32_t mode) {
  FXViewModeSelect->SetItemIndex(std::clamp(mode, 0, kMixerLayoutCount - 1));
  LayoutStrips();
}

void TFXForm::ViewModeChange(TObject*) {
  // The user's choice is the one the next run opens with.
  MainSwitches.FXViewMode = LayoutMode();
  LayoutStrips();
}

void TFXForm::FormResize(TObject*) {
  LayoutStrips();
  LayoutSlotPanel();
}

// LayoutStrips reads this flag when it fills each track's StripSlots and works out the row count,
// so a new check mark alone would leave the lists as they were.
void TFXForm::CompPlugListMenuClick(TObject*) {
  CompactPlugList = !CompactPlugList;
  CompPlugListMenu->SetChecked(CompactPlugList);
  RebuildStrips();
}

// The menu opens at the button's lower left corner. Popup takes screen coordinates, hence the
// conversion.
void TFXForm::MenuBtnClick(TObject*) {
  const TPoint p = MenuBtn->ClientToScreen({0, MenuBtn->Height()});
  EffectsMenu->Popup(p.X, p.Y);
}

// Tag 1 spreads the channels from this track on, and tag 0 sends them all to it. A sender that
// isn't a menu item counts as tag 0.
void TFXForm::LinkMenuClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  RouteSelectedChannelsToTracks(item && item->Tag == 1);
}

// ---- docking ---------------------------------------------------------------------------------

void TFXForm::ShowAndActivate() {
  // A docked window hidden while active stays active: showing it again is its activation.
  const bool wasActive = Active();
  Show();
  BringToFront();
  // Only a docked window has a parent and needs activating as a child form.
  if (Parent()) ActivateChildForm();
  if (wasActive) OfferStatesFolder();
}

bool TFXForm::Detached() const { return Parent() == nullptr; }

// Asking for the state the window is already in does nothing, so it isn't hidden and shown for
// nothing. Detaching remembers the parent, and docking goes back to that same one. A window that
// was created without a parent has none to return to: it is hidden, shown and laid out again, and
// stays floating. The layout runs last because the move can change the client area.
void TFXForm::SetDetached(bool detached) {
  if (detached == Detached()) return;
  Hide();
  if (detached) {
    fDockParent = Parent();
    MoveWindowKeepingPlace(this, nullptr);
  } else if (fDockParent) {
    MoveWindowKeepingPlace(this, fDockParent);
  }
  Show();
  LayoutStrips();
}

void TFXForm::DetachMenuClick(TObject*) { SetDetached(!Detached()); }

// ---- strips ------------------------------------------------------------------------------------

void TFXForm::FreeStripControls(int32_t track) {
  // Deleting a null pointer does nothing, so controls this track never had need no check.
  // Resetting the record afterwards matters: StripControls and PlaceStrip take a null pointer to
  // mean "not created", and a stale one would be used again.
  TFXTrackControls& c = Controls[size_t(track)];
  delete c.Fader;
  delete c.PanKnob;
  delete c.MuteBtn;
  delete c.FXBtn;
  delete c.DelayBtn;
  delete c.ArmBtn;
  delete c.RouteBtn;
  delete c.SendKnob;
  delete c.SepKnob;
  delete c.SwapBtn;
  delete c.PolarityBtn;
  delete c.Strip;
  c = TFXTrackControls();
}

// Returns the track's controls, creating them on first use. A strip that sits in another panel,
// after its Dock changed, is freed and built anew. The reference stays valid through that, as the
// record is reset in place. The latency button and the stereo controls aren't made here:
// PlaceStrip adds and removes them as the room allows.
TFXTrackControls& TFXForm::StripControls(int32_t track, TVectorPanel* panel) {
  TFXTrackControls& c = Controls[size_t(track)];
  if (c.Strip && c.Strip->Parent() != panel) FreeStripControls(track);
  if (c.Strip) return c;
  // Each track has its own block of parameter numbers, 4194304 (1 << 22) apart, and the code added
  // to it picks the parameter. Track 3's volume is thus kMixerBase + 12582912 + kTrackVolumeCode.
  // A code must stay below 1 << 22 or it runs into the next track.
  const int32_t holder = kMixerBase + (track << 22);
  c.Strip = new TMixerTrackBtn(this);
  c.Strip->Tag = track;
  c.Strip->SetParent(panel);
  c.Fader = new TVectorSlider(this);
  c.Fader->SetOptions((c.Fader->Options() & ~wwAutoSize) | wwSmoothing);
  c.Fader->SetOrientation(TTrackBarOrientation::trVertical);
  // The default of 12800 is 80 % of the range, which leaves the top fifth for boost. The track's
  // volume is set before OnChange is connected, so creating a fader doesn't report a change.
  c.Fader->SetRange(0, 0);
  c.Fader->SetRange(1, 16000);
  c.Fader->SetDefaultValue(12800);
  c.Fader->SetValueProp(FXTracks[track].Volume);
  c.Fader->RailStyle = TVectorSliderRailStyle::VSR_None;
  c.Fader->RulerStyle = TVectorSliderRulerStyle::VSRU_None;
  c.Fader->Tag = holder + kTrackVolumeCode;
  c.Fader->SetHint("|^b^aVolume");
  c.Fader->OnChange = MakeNotify<&TFXForm::StripControlChange>(this);
  c.Fader->SetParent(panel);
  c.PanKnob = MakeStripKnob(this, panel, -6400, 6400, 0, holder + kTrackPanCode, "|^b^aPanning");
  c.PanKnob->SetValueProp(FXTracks[track].Pan);
  c.PanKnob->OnMouseDown = MakeEvent<&TFXForm::StripKnobMouseDown>(this);
  c.MuteBtn = MakeStripButton(this, panel, "|^dMute / solo");
  c.MuteBtn->Tag = track;
  c.MuteBtn->OnClick = MakeNotify<&TFXForm::MuteBtnClick>(this);
  c.MuteBtn->OnMouseDown = MakeEvent<&TFXForm::MuteBtnMouseDown>(this);
  c.MuteBtn->OnMouseUp = MakeEvent<&TFXForm::MuteBtnMouseUp>(this);
  c.FXBtn = MakeStripButton(this, panel, "|^dEnable effect slots / view editors");
  c.FXBtn->Tag = track;
  c.FXBtn->OnClick = MakeNotify<&TFXForm::FXBtnClick>(this);
  c.ArmBtn = MakeStripButton(this, panel, "|^dArm disk recording");
  c.ArmBtn->Tag = track;
  c.ArmBtn->SetCaption("\xEF\x82\x95");  // U+F095
  c.ArmBtn->OnClick = MakeNotify<&TFXForm::ArmBtnClick>(this);
  c.ArmBtn->OnMouseDown = MakeEvent<&TFXForm::ArmBtnMouseDown>(this);
  c.Fader->OnMouseDown = MakeEvent<&TFXForm::FaderMouseDown>(this);
  c.Fader->OnMouseUp = MakeEvent<&TFXForm::FaderMouseUp>(this);
  // Tracks after the last insert track keep a null RouteBtn, so code that uses it must check
  // first.
  if (track <= kLastInsertTrack) {
    c.RouteBtn = MakeStripButton(this, panel, "");
    // Its captions are symbols of the program's glyph font.
    c.RouteBtn->QuickFont().SetName("P_QmGlyphs");
    c.RouteBtn->QuickFont().SetColor(uint32_t(kStripBtnFontColor));
    c.RouteBtn->SetStayDown(false);
    // Down shows the route, set by the routing rebuild its press runs: the button's own press
    // and release would flip it back up.
    c.RouteBtn->SetPressHandling(false);
    c.RouteBtn->Tag = track;
    c.RouteBtn->OnMouseDown = MakeEvent<&TFXForm::RouteBtnMouseDown>(this);
  }
  return c;
}

// Places one track's controls and the areas its strip paints. It works from both ends: y climbs
// from the bottom through the button rows to the pan knob, then top descends through header, slot
// list and icon, and the fader and meter get what lies between. LayoutStrips must have set scale,
// mode, widths and slot rows in Geometry before.
void TFXForm::PlaceStrip(int32_t track, TVectorPanel* panel, int32_t x, int32_t gap, int32_t h) {
  TFXTrackControls& c = StripControls(track, panel);
  const TStripGeometry& g = Geometry;
  const float s = g.Scale;
  const int32_t W = g.Width, mode = g.Mode;
  const bool wide = mode >= mlWide;
  TMixerTrackBtn& b = *c.Strip;
  b.GroupGap = gap;
  b.SetBounds(x, 0, W + gap, h);
  b.SetCaption(StripCaption(track, mode));
  b.StripColor = SwapRBOpaque(uint32_t(FXTracks[track].Color));
  // Two coordinate systems are in use from here. The controls are children of the panel and count
  // from left, while the strip's own rectangles count from the strip's edge and so start at gap.
  // Mixing them up shifts a part by x.
  const int32_t left = x + gap;

  // From the bottom up: the send row and cables, the arm button, latency and effects, mute,
  // the pan knob; the fader and meter take what is left under the header and slot list.
  const int32_t bh = MixerScaled(16.f, s), unit = std::max(1, MixerScaled(1.f, s));
  // Rounded up to an even number, so 25 becomes 26. At scale 1 the send row is 2 * (20 - 7) = 26
  // high in the wide layouts, 28 in "Extra large" and 18 in the narrow ones; with a narrow strip
  // 500 high it starts at 480.
  const int32_t b0 = MixerScaled(20.f, s) + (MixerScaled(20.f, s) & 1);
  const int32_t sendRow = wide ? 2 * (b0 - MixerScaled(mode == mlExtraLarge ? 6.f : 7.f, s))
                               : (MixerScaled(19.f, s) & ~1);
  int32_t y = h - MixerScaled(2.f, s) - sendRow;
  // These three depend only on the height, width, mode and scale that all strips of a layout
  // share, so each strip writes the same numbers.
  Geometry.SendRow = y;
  Geometry.SendKnob = std::max(4, std::min(W - 2 * std::max(1, MixerScaled(1.f, s)), sendRow - 2));
  Geometry.CableBottom = h - 1;
  // Controls a track doesn't have are skipped, and a size never falls below 1, however small the
  // window.
  auto place = [&](TControl* ctl, int32_t l, int32_t top, int32_t w, int32_t hh) {
    if (ctl) ctl->SetBounds(l, top, std::max(w, 1), std::max(hh, 1));
  };
  const int32_t inner = W - 2 * unit;
  y -= bh;
  place(c.ArmBtn, left + unit, y, inner, bh);
  const bool latency = StripHasLatencyButton(track, mode, h, s);
  // The button exists only while there is room and reason for it. Each layout creates or deletes
  // it to match, and the pointer is cleared so that the placing below skips it.
  if (latency && !c.DelayBtn) {
    c.DelayBtn = MakeStripButton(this, panel, "|Track latency compensation");
    c.DelayBtn->SetName("");
    c.DelayBtn->Tag = track;
    c.DelayBtn->OnClick = MakeNotify<&TFXForm::DelayBtnClick>(this);
  } else if (!latency && c.DelayBtn) {
    delete c.DelayBtn;
    c.DelayBtn = nullptr;
  }
  if (wide) {
    y -= bh + unit;
    // The two halves leave one unit between them. With inner 40 and unit 1, the effects button
    // covers 1 to 20 and the latency button starts at 21 and ends at 41, flush with the full-width
    // rows.
    place(c.FXBtn, left + unit, y, inner / 2 - unit, bh);
    if (c.DelayBtn) place(c.DelayBtn, left + unit + inner / 2, y, inner / 2, bh);
  } else {
    y -= bh + unit;
    place(c.FXBtn, left + unit, y, inner, bh);
    if (c.DelayBtn) {
      y -= bh + unit;
      place(c.DelayBtn, left + unit, y, inner, bh);
    }
  }
  y -= bh + unit;
  place(c.MuteBtn, left + unit, y, inner, bh);
  const int32_t knob = std::min(inner, MixerScaled(28.f, s));
  // The stereo controls: swap and polarity side by side (stacked in the narrow layouts), the
  // separation knob above them.
  const bool stereo = StripHasStereoControls(ShowStereoControls, mode, h, s);
  // The knob and the two buttons are created and deleted together, so the knob's pointer stands
  // for all three.
  if (stereo && !c.SepKnob) {
    const int32_t holder = kMixerBase + (track << 22);
    c.SepKnob = MakeStripKnob(this, panel, -64, 64, 0, holder + kTrackSepCode, "|^b^aStereo separation");
    c.SepKnob->OnMouseDown = MakeEvent<&TFXForm::StripKnobMouseDown>(this);
    c.SwapBtn = MakeStripButton(this, panel, "|Swap left & right channels");
    // Both buttons call RevSBtnClick, and the added 0x10000 tells them apart: for track 5 the swap
    // button's tag is 65541 and the polarity button's is 5.
    c.SwapBtn->Tag = track + 0x10000;
    c.SwapBtn->SetCaption("LR");
    c.SwapBtn->OnClick = MakeNotify<&TFXForm::RevSBtnClick>(this);
    c.PolarityBtn = MakeStripButton(this, panel, "|Reverse polarity");
    c.PolarityBtn->Tag = track;
    c.PolarityBtn->SetCaption("\xC3\x98");  // U+00D8
    c.PolarityBtn->OnClick = MakeNotify<&TFXForm::RevSBtnClick>(this);
  } else if (!stereo && c.SepKnob) {
    delete c.SepKnob;
    delete c.SwapBtn;
    delete c.PolarityBtn;
    c.SepKnob = nullptr, c.SwapBtn = nullptr, c.PolarityBtn = nullptr;
  }
  if (stereo) {
    if (wide) {
      y -= bh + unit;
      place(c.SwapBtn, left + unit, y, inner / 2 - unit, bh);
      place(c.PolarityBtn, left + unit + inner / 2, y, inner / 2, bh);
    } else {
      y -= bh + unit;
      place(c.PolarityBtn, left + unit, y, inner, bh);
      y -= bh + unit;
      place(c.SwapBtn, left + unit, y, inner, bh);
    }
    const int32_t sep = std::max(4, knob * 3 / 4);
    y -= sep + unit;
    place(c.SepKnob, left + (W - sep) / 2, y, sep, sep);
  }
  y -= knob + unit;
  place(c.PanKnob, left + (W - knob) / 2, y, knob, knob);
  const int32_t zoneLine = y + knob / 2 + unit;
  // Strips can differ in their rows, as the latency button depends on the track, so the shared
  // lines need a strip to follow. Track 1 decides the splitter grips and track 0 the zone line.
  // Until that strip is placed, the first one placed stands in, which is why LayoutStrips sets the
  // values to 0 beforehand.
  if (track == 1 || Geometry.GripBottom == 0) Geometry.GripBottom = y + knob;
  if (track == 0 || Geometry.ZoneLine == 0) Geometry.ZoneLine = zoneLine;
  // The marks' square just above the pan knob; the meter and its level text end above it.
  const int32_t mark = std::max(4, std::min(inner, MixerScaled(16.f, s)));
  b.GlyphRect = TRect{gap + (W - mark) / 2, y - unit - mark, gap + (W - mark) / 2 + mark, y - unit};
  // Keeps 12 scaled pixels free between meter and marks for the level text.
  const int32_t meterFloor = b.GlyphRect.Top - unit - MixerScaled(12.f, s);

  // The header, then the slot list (in "Extra large" only when it fits).
  b.NameRect = TRect{gap + unit, MixerScaled(20.f, s), gap + W - unit, g.HeaderHeight - MixerScaled(4.f, s)};
  int32_t top = g.HeaderHeight;
  const int32_t listHeight = g.SlotRows * g.SlotRowHeight;
  // The current track has no slot list. In "Extra large" the list must leave 300 scaled pixels: at
  // scale 1 and a height of 500, a list of 170 is shown and one of 204 is dropped. The empty
  // rectangle then clears what an earlier layout left.
  if (track != kCurrentTrack && (mode != mlExtraLarge || listHeight <= h - MixerScaled(300.f, s))) {
    b.SlotListRect = TRect{gap + unit, top, gap + W - unit, top + listHeight};
    top += listHeight;
  } else {
    b.SlotListRect = TRect{};
  }
  top += MixerScaled(5.f, s);
  // The icon row takes its height from the fader while the meter keeps 100 scaled pixels.
  const int32_t meterSpace = meterFloor - top;
  // With an icon row of 40 at scale 1, a space of 150 leaves the meter 110 and the icon is shown;
  // a space of 130 would leave 90, so it is dropped.
  if (g.IconRow > 0 && meterSpace - g.IconRow >= MixerScaled(100.f, s)) {
    b.IconRect = TRect{gap, top, gap + W, top + g.IconRow};
    top += g.IconRow;
  } else {
    b.IconRect = TRect{};
  }
  const int32_t meterW = track == kCurrentTrack ? g.MasterMeterWidth : g.MeterWidth;
  const int32_t meterLeft = gap + (W - meterW) / 2;
  // The splitters' aspect shortens the meters from the room the controls leave them.
  const int32_t meterBottom = std::max(top + 8, MeterBottomForAspect(top, meterFloor, MixerMetersAspect));
  b.MeterRect = TRect{meterLeft, top, meterLeft + meterW, meterBottom};
  if (track == 1 || Geometry.GripTop == 0) Geometry.GripTop = meterBottom;
  // The fader covers the strip's full width and reaches 4 scaled pixels past the meter at both
  // ends, so it lies over the meter.
  place(c.Fader, left, top - MixerScaled(4.f, s), W, meterBottom - top + MixerScaled(8.f, s));
  // A drag moves the handle with the mouse, whatever the strip's height.
  c.Fader->MatchMoveSpeed(1.f);
  // The level text under the meter, as wide as the strip.
  b.LevelTextRect[0] = gap, b.LevelTextRect[1] = meterBottom + 1;
  b.LevelTextRect[2] = gap + W, b.LevelTextRect[3] = meterBottom + MixerScaled(12.f, s);
  // This has to come before the header icon below, which tests for an empty name rectangle to
  // leave the current track out.
  if (track == kCurrentTrack) b.NameRect = TRect{};
  // Below "Extra large" the icon stands under the number when the name keeps 20 scaled pixels.
  b.HeaderIconRect = TRect{};
  // Records the icon this layout was made for.
  b.LaidOutIcon = FXTracks[track].Icon;
  if (FXTracks[track].Icon > 0 && mode != mlExtraLarge && !RectIsEmpty(b.NameRect)) {
    // At scale 1 the name area runs from 20 to 92. A 16 pixel icon stands from 18 to 34, which
    // leaves 92 - 35 = 57 for the name, enough for both, and the name then starts at 35.
    const int32_t size = std::min(W - 2 * unit, MixerScaled(16.f, s));
    const TRect icon{gap, MixerScaled(18.f, s), gap + W, MixerScaled(18.f, s) + size};
    if (b.NameRect.Bottom - (icon.Bottom + unit) >= MixerScaled(20.f, s)) {
      b.HeaderIconRect = icon;
      b.NameRect.Top = icon.Bottom + unit;
    }
  }
  ColourStrip(track);
}

// Lays out everything from the model: shared measures first, then each track's slot list, the
// strips panel by panel, and last the cable boxes and splitters, which need the panels' final
// bounds. It can be called at any time, since a window still being built returns at once.
void TFXForm::LayoutStrips() {
  if (fLayingOut || !TracksPanelM || !FXViewModeSelect) return;
  // A thousand controls move: one paint list rebuild afterwards, not one per move.
  const TPaintListHold hold(this);
  // Resizing the panels below can bring a resize event back here, and the flag stops that inner
  // call. An early return added before the flag is cleared would block every later layout.
  fLayingOut = true;
  TStripGeometry& g = Geometry;
  const float s = MixerWindowScale(this);
  g.Scale = s;
  g.Mode = LayoutMode();
  g.Width = StripWidth(g.Mode, s);
  g.GroupGap = StripGroupGap(g.Mode, s);
  g.MeterWidth = std::max(4, MixerScaled(g.Mode >= mlWide ? 12.f : 8.f, s));
  g.MasterMeterWidth = std::max(6, MixerScaled(g.Mode >= mlWide ? 16.f : 12.f, s));
  g.HeaderHeight = MixerScaled(g.Mode == mlExtraLarge ? 44.f : 96.f, s);
  g.IconFont = MixerScaled(g.Mode >= mlWide ? 32.f : 16.f, s);
  bool icons = false;
  for (const TFXTrack& r : FXTracks) icons = icons || r.Icon > 0;
  // One track with an icon reserves the row for all; its height is 20 for a font of 16 and 40 for
  // one of 32.
  g.IconRow = icons ? int32_t(std::ceil(1.25 * g.IconFont)) : 0;
  g.ZoneLine = 0;
  g.GripTop = g.GripBottom = 0;

  // The strips' slot lists: packed loaded slots, or every slot up to the last loaded one.
  int32_t largest = 0;
  for (int32_t t = 0; t < kMixerTrackCount; ++t) {
    TFXTrack& r = FXTracks[t];
    bool loaded[kMixerSlots];
    int32_t packed = 0;
    // In the compact list, loaded slots 0 and 3 become entries 0 and 1, and the rest stay null.
    // Clearing and filling can share the loop because packed never passes i: an entry already
    // filled isn't cleared later. The entries point into the track's own slots and aren't copies.
    for (int32_t i = 0; i < kMixerSlots; ++i) {
      loaded[i] = r.Slots[i].IsLoaded();
      r.StripSlots[i] = CompactPlugList ? nullptr : &r.Slots[i];
      if (CompactPlugList && loaded[i]) r.StripSlots[packed++] = &r.Slots[i];
    }
    largest = std::max(largest, StripSlotCount(loaded, CompactPlugList));
  }
  // The longest list sets the row count for all strips, so their meters line up. It must be at
  // least 1, as the row height is divided by it below.
  g.SlotRows = StripSlotRows(largest, CompactPlugList);
  const int32_t h = StripAreaHeight();
  // The lists get a quarter of the height beyond 200 scaled pixels, and a row is then held between
  // 14 and 17 at scale 1. A height of 600 gives 100: five rows would be 20 and become 17, ten
  // would be 10 and become 14. The inner min keeps the lower bound from passing the upper one,
  // which std::clamp doesn't allow.
  const int32_t total = std::max(0, (h - MixerScaled(200.f, s)) / 4);
  const int32_t lower = int32_t(std::ceil(1.1 * 12 * s)), upper = MixerScaled(17.f, s);
  g.SlotRowHeight = std::clamp(total / g.SlotRows, std::min(lower, upper), upper);

  // Panels in order; track 104 docked left comes first of the left panel.
  const bool leftFirst = FXTracks[kCurrentTrack].Dock == 0;
  TVectorPanel* panels[3] = {TracksPanelL, TracksPanelM, TracksPanelR};
  int32_t order[kMixerTrackCount];
  // With the current track first, the order is 104, 0, 1, 2 and so on; otherwise it is the plain
  // track order.
  for (int32_t i = 0; i < kMixerTrackCount; ++i) order[i] = leftFirst ? (i == 0 ? kCurrentTrack : i - 1) : i;
  for (int32_t p = 0; p < 3; ++p) {
    TVectorPanel* panel = panels[p];
    // The middle panel scrolls, so its strips start left of the edge by the scroll position.
    // Measuring from start takes that out again: scrolled by 300, strips that end at 4700 give a
    // scroll range of 5000.
    int32_t x = panel == TracksPanelM ? -TracksPanelM->HPos() : 0;
    const int32_t start = x;
    bool first = true;
    {
      // Each of the strips' thousand controls placed would lay out all of the panel's children
      // again: the panel lays them out once, after the last.
      const struct TAlignHold {
        TWinControl* Panel;
        explicit TAlignHold(TWinControl* panel) : Panel(panel) { Panel->DisableAlign(); }
        ~TAlignHold() { Panel->EnableAlign(); }
      } hold(panel);
      for (int32_t t : order) {
        // The clamp puts a Dock value out of range in the nearest panel, so each track lands in
        // exactly one.
        if (std::clamp<int32_t>(FXTracks[t].Dock, 0, 2) != p) continue;
        // The first strip of a panel gets no gap, even when it starts a group.
        const int32_t gap = !first && FXTracks[t].GroupStart ? g.GroupGap : 0;
        PlaceStrip(t, panel, x, gap, h);
        x += g.Width + gap;
        first = false;
      }
    }
    if (panel == TracksPanelM) {
      panel->SetHMax(x - start);
    } else {
      // A collapsed side panel keeps its strips out of sight.
      const bool collapsed = SidePanelCollapsed[p == 0 ? 0 : 1];
      // The strips of a collapsed panel have still been placed above; only the panel's width and
      // visibility differ.
      panel->SetWidth(collapsed ? 0 : x - start);
      panel->SetVisible(!collapsed);
    }
  }
  fLayingOut = false;
  for (int32_t p = 0; p < 3; ++p)
    if (CablesBoxes[p]) CablesBoxes[p]->SetBounds(0, 0, std::max(1, panels[p]->ClientWidth()), h);
  for (TMixerSplitter* b : {SplitterBoxL, SplitterBoxR}) {
    if (!b) continue;
    const int32_t w = b->Width();
    // Each splitter stands just outside the middle panel, in the margin reserved by the
    // constructor.
    const int32_t left = b->Side == 0 ? TracksPanelM->Left() - w : TracksPanelM->Left() + TracksPanelM->Width();
    // Only a change repaints: a layout that moved nothing leaves the window's paint alone.
    if (b->Left() != left || b->Top() != TracksPanelM->Top() || b->Height() != TracksPanelM->Height())
      b->SetBounds(left, TracksPanelM->Top(), w, TracksPanelM->Height());
    if (b->GripTop != g.GripTop || b->GripBottom != g.GripBottom) {
      b->GripTop = g.GripTop;
      b->GripBottom = g.GripBottom;
      b->Invalidate();
    }
  }
  SizeWaveHistories();
  RenderMeterBitmaps();
  RebuildSendControls();
  // The strips show the model; only the current track's inspector reads values back.
  for (int32_t t = 0; t < kMixerTrackCount; ++t) ColourStrip(t);
  UpdateTrackControls(SelectedTrack);
  // What the strips' controls leave of a gesture goes on to their panel (pan, two-finger tap).
  for (TVectorPanel* panel : panels)
    for (int32_t i = 0; i < panel->ControlCount(); ++i)
      panel->Controls(i)->Touch.InteractiveGestureOptions |= igoParentPassthrough;
}

// ---- opening -----------------------------------------------------------------------------------

TFXForm* CreateMixerWindow(TWinControl* parent) {
  // There is one mixer window: a later call returns it and ignores the parent passed. The parent
  // also becomes the owner, so destroying it destroys the window, whose destructor then clears
  // FXForm.
  if (FXForm) return FXForm;
  FXForm = new TFXForm(parent ? static_cast<TComponent*>(parent) : nullptr);
  if (parent) {
    FXForm->SetParent(parent);
    // In a parent of 800 by 600, a window of 1000 by 560 opens at 800 by 560.
    FXForm->SetBounds(0, 0, std::min(FXForm->Width(), parent->ClientWidth()),
                      std::min(FXForm->Height(), parent->ClientHeight()));
  }
  // Laid out after the parent and bounds are set, as both decide the space; the track is selected
  // once its strip exists.
  FXForm->LayoutStrips();
  FXForm->LayoutSlotPanel();
  FXForm->SelectTrack(SelectedTrack, kSelectKeep);
  return FXForm;
}

// Only a window in front is hidden. One that is open but covered comes forward instead.
void ToggleMixerWindow(TWinControl* parent) {
  TFXForm* f = CreateMixerWindow(parent);
  if (f->InFront()) {
    f->Hide();
    return;
  }
  f->ShowAndActivate();
}

// With no window open this does nothing; it doesn't create one.
void RefreshMixerWindow(TRefresh kind) {
  if (FXForm) FXForm->Refresh(kind);
}

}  // namespace kw
