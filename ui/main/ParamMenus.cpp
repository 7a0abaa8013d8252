// The parameter menu every automatable control shares (WheelMenu), the menu of the other
// selectors (NAWheelMenu), the last-tweaked submenus and multilink: the parameters the user
// tweaks in a row collected and then linked, automated, randomized or humanized together.
#include "ui/main/ParamMenus.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/HintBar.h"
#include "gui/controls/CommonDialog.h"
#include "core/EngineLocks.h"
#include "engine/ChanList.h"
#include "engine/ClipChannel.h"
#include "engine/FXTrack.h"
#include "engine/MixerParams.h"
#include "engine/PublicChannel.h"
#include "gui/base/GenericAnimForm.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickToolBar.h"
#include "gui/controls/SelectorValueMenu.h"
#include "gui/controls/VectorDigiWheel.h"
#include "midi/GenericMidiMapping.h"
#include "midi/LinkDialogPresenter.h"
#include "midi/RemoteControlServices.h"
#include "platform/WinInput.h"
#include "song/EventIDs.h"
#include "song/ModelSwitches.h"
#include "song/SongClock.h"
#include "song/Undo.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/ParamCtrlForm.h"
#include "ui/main/PluginWindowHooks.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {

namespace {

// Stands for "no parameter". It lies above kMixerSlotEnd, so the mixer range tests below reject it
// without a test of their own.
constexpr int32_t kNoParam = 0x7FFFFFFF;
// The last mixer ID itself, not one past it: the range tests compare with <=.
constexpr int32_t kMixerSlotEnd = 0x3FFFFFFF;
// Mixer parameters with a low word above this one belong to the selected track.
constexpr int32_t kLastSlotParam = 7935;
// The first low word above kLastSlotParam, so ResolveParamMenuTarget moves a solo tag to the
// selected track.
constexpr int32_t kTrackSoloParam = 7936;
// The channel parameters of the envelope and LFO times, the arpeggiator times and the solo.
constexpr int32_t kEnvTimeParams[] = {4098, 4099, 4100, 4101, 4103, 4105, 4106, 4108};
constexpr int32_t kArpTimeParams[] = {6, 9, 771};
constexpr int32_t kChannelSoloParam = 7;
// WheelMenu's parameter items 5..19 as the last-tweaked groups copy them.
constexpr int32_t kParamItemFirst = 5, kParamItemCount = 15;
// The last-tweaked group: heading, 15 items, separator, link item.
constexpr int32_t kLastTweakedGroupSize = kParamItemCount + 3;
// The pseudo IDs of the volatile links: the last and the next-to-last tweaked parameter.
constexpr int32_t kVolatileLastID = -32, kVolatilePreviousID = -31;
// The dispatch mode of the multilink value commands.
constexpr uint32_t kMultilinkValueMode = 1021;
// One eighth of the full range of 65536; humanizing moves a value by up to this much in either
// direction.
constexpr int32_t kHumanizeRange = 8192;
// The snap panel's buttons (96-dpi units).
constexpr int32_t kSnapBtnWidth = 40, kSnapBtnMargin = 3, kBigBtnWidth = 56;

// The pointer last is one past the end of the list, which is also what the search returns when
// nothing matches.
bool InList(int32_t value, const int32_t* first, const int32_t* last) { return std::find(first, last, value) != last; }

// In a full channel ID the high word is the channel index and the low word the local ID, so
// callers use id >> 16 for the channel. The upper bound is exclusive.
bool IsChannelParam(int32_t fullID) { return fullID >= 0 && fullID < kChannelIDEnd; }

// The last and the next-to-last tweaked ID (each only when there is one).
std::vector<int32_t> LastTweakedIDs() {
  // Holds zero to two IDs with the last one first; its size is the count the multilink menu shows
  // outside multilink mode.
  std::vector<int32_t> ids;
  for (int32_t id : {LastTouchedEvent.Last, LastTouchedEvent.Previous})
    if (id != kNoParam) ids.push_back(id);
  return ids;
}

}  // namespace

// Seeded once, at the first call. The reference lets a seed set by a caller last and the sequence
// run on from one command to the next.
std::mt19937& MultilinkRandom() {
  static std::mt19937 random{std::random_device{}()};
  return random;
}

// Turns a tag into IDs in steps, each of which may end the work: panel, mixer, selected track,
// then page and channel. With tag 4099 in a channel window with Page2 1 and Channel 3, the page
// gives 4099 + 256 = 4355 for both IDs, and the channel then makes the full ID 4355 + 196608 =
// 200963.
void ResolveParamMenuTarget(int32_t tag, const TParamMenuPlace& place, int32_t& localID, int32_t& fullID) {
  // Both results start as the tag, so a return at any later point leaves a defined pair; "none"
  // must leave before an offset is added to it.
  localID = fullID = tag;
  if (tag == kNoParam) return;
  // Tags here are full IDs already, so only the local ID is cut out: 0x00030007 gives local 7 and
  // keeps the full ID.
  if (place.OnChannelParamPanel) {
    localID = fullID & 0xFFFF;
    return;
  }
  // In the mixer window but outside its track panel the tag is used unchanged, without the
  // selected track's offset.
  if (place.InMixer && !place.InMixerTrackPanel) return;
  if (fullID >= kMixerIDBase && fullID <= kMixerSlotEnd && (fullID & 0xFFFF) > kLastSlotParam) {
    // Each track takes 1 << 22 IDs. Track 5 adds 20971520 to both IDs, which leaves the low word
    // as it was, so later tests for a parameter still work.
    const int32_t offset = place.SelectedTrack << 22;
    localID += offset;
    fullID += offset;
  }
  // IDs above this bound get neither a page nor a channel, and neither do controls outside a
  // channel window.
  if (fullID > 0x0FFFFFFF || !place.InChannelWindow) return;
  // Pages of 16 parameters: tag 1285 on page 2 becomes 1285 + 32 = 1317. The test reads the ID
  // before the offset is added.
  if (fullID >= 1280 && fullID <= 1535) {
    localID += place.Page1 << 4;
    fullID += place.Page1 << 4;
  } else if (fullID >= 4096 && fullID <= 6143) {
    // These pages hold 256 parameters each, hence the shift by 8 instead of 4.
    localID += place.Page2 << 8;
    fullID += place.Page2 << 8;
  }
  // Only the full ID gets the channel; the local ID stays comparable with the parameter lists
  // above.
  fullID += place.Channel << 16;
}

TParamMenuPlace ParamMenuPlaceOf(const TControl*) {
  // The main window's controls: only the mixer's selection counts. The channel rack, the mixer
  // and the channel windows tell where their controls sit once those windows exist.
  TParamMenuPlace place;
  // The other fields keep their defaults, so ResolveParamMenuTarget can add the track's offset but
  // no page or channel.
  place.SelectedTrack = SelectedTrack;
  return place;
}

// A logarithmic scale on which 0 ticks give 0 and 48 ticks give ln 27 / ln 27, so 1024. The ends
// of the menu, 12 and 192 ticks, give 626 and 1446. The factor 26.0 makes the division a
// floating-point one, so short times are not cut to 0.
int32_t ArpTimeValue(int32_t ticks) {
  return int32_t(std::lround(1024.0 * std::log(1.0 + 26.0 * ticks / 48.0) / std::log(27.0)));
}

// The sum is made in 64 bits so that it cannot overflow before it is limited. 60000 + 8192 gives
// 65536, and 3000 - 8192 gives 0.
int32_t HumanizedValue(int32_t value, int32_t offset) {
  const int64_t v = int64_t(value) + offset;
  return v <= 0 ? 0 : v > 65536 ? 65536 : int32_t(v);
}

// A count of 3 in multilink mode gives "-3 parameters selected", and 1 drops the "s". Outside the
// mode a count other than 1 reads as two, which holds because LastTweakedIDs gives no more than
// two.
std::string MultilinkCaption(int32_t count, bool multilinkMode) {
  if (count <= 0) return "-No parameter selected";
  if (multilinkMode) return "-" + std::to_string(count) + " parameter" + (count > 1 ? "s" : "") + " selected";
  return count == 1 ? "-Last tweaked parameter" : "-Last 2 tweaked parameters";
}

// ---- WheelMenu

void TTarlomixMainForm::MakeParamMenus() {
  // Without the wheel menu nothing below is made, the multilink and last-tweaked menus included,
  // as their groups are copied from its items.
  if (!WheelMenu) return;
  TMenuItem* items = WheelMenu->Items();
  // Inserts at a fixed index, so the calls must stay in ascending order. The five items put at 0
  // to 4 push the existing ones down to 5 to 8, and those from 9 to 19 then come before the tempo
  // wheel's own items. A change of this layout must be matched in kParamItemFirst and
  // kParamItemCount.
  auto add = [&](int32_t index, const char* caption, const char* name, TNotifyEvent onClick) {
    TMenuItem* item = AddQuickMenuItem(items, index, caption, onClick);
    // Separators and headings pass null and stay unnamed.
    if (name) item->SetName(name);
    return item;
  };
  // In front of the tempo wheel's items; the three edit items exist already at 1..3.
  ResetMenu = add(0, "&Reset", "ResetMenu", MakeNotify<&TTarlomixMainForm::ParamMenuClick>(this));
  TimeSetMenu = add(1, "&Set", "TimeSetMenu", TNotifyEvent());
  for (int32_t steps : {1, 2, 3, 4, 8, 16, 32, 64, 128}) {
    TMenuItem* sub = AddQuickMenuItem(TimeSetMenu, -1, std::to_string(steps) + (steps == 1 ? " step" : " steps"),
                                      MakeNotify<&TTarlomixMainForm::TimeSetMenuClick>(this));
    sub->Tag = steps;
  }
  ArpTimeSetMenu = add(2, "&Set", "ArpTimeSetMenu", TNotifyEvent());
  // The second value is in ticks, 48 to a step: a quarter step is 12 and four steps are 192.
  const std::pair<const char*, int32_t> arpTimes[] = {{"1/4 step", 12}, {"1/2 step", 24}, {"1 step", 48},
                                                      {"2 steps", 96},  {"3 steps", 144}, {"4 steps", 192}};
  for (const auto& [caption, ticks] : arpTimes) {
    TMenuItem* sub =
        AddQuickMenuItem(ArpTimeSetMenu, -1, caption, MakeNotify<&TTarlomixMainForm::ArpTimeSetMenuClick>(this));
    // ArpTimeSetMenuClick reads the ticks back from here and converts them with ArpTimeValue.
    sub->Tag = ticks;
  }
  LoadOscShapeMenu = add(3, "Load &oscillator shape...", "LoadOscShapeMenu", TNotifyEvent());
  LoadOscShapeMenu->SetVisible(false);
  SoloMenu = add(4, "&Solo", "SoloMenu", MakeNotify<&TTarlomixMainForm::ParamMenuClick>(this));
  // 5 "-Automation", 6..8 the edit items.
  Param_InitMenu = add(9, "&Init song with this position", "Param_InitMenu",
                       MakeNotify<&TTarlomixMainForm::ParamMenuClick>(this));
  add(10, "-", nullptr, TNotifyEvent());
  Param_CreateAutoClipMenu = add(11, "Create &automation clip", "Param_CreateAutoClipMenu",
                                 MakeNotify<&TTarlomixMainForm::ParamMenuClick>(this));
  add(12, "-Remote control", nullptr, TNotifyEvent());
  Param_LinkMenu =
      add(13, "&Link to controller...", "Param_LinkMenu", MakeNotify<&TTarlomixMainForm::ParamMenuClick>(this));
  Param_GenLinkMenu = add(14, "&Override generic link...", "Param_GenLinkMenu",
                          MakeNotify<&TTarlomixMainForm::ParamMenuClick>(this));
  add(15, "-Value", nullptr, TNotifyEvent());
  Param_CopyMenu = add(16, "&Copy value", "Param_CopyMenu", MakeNotify<&TTarlomixMainForm::ParamMenuClick>(this));
  Param_PasteMenu = add(17, "&Paste value", "Param_PasteMenu", MakeNotify<&TTarlomixMainForm::ParamMenuClick>(this));
  Param_TypeInMenu =
      add(18, "&Type in value...", "Param_TypeInMenu", MakeNotify<&TTarlomixMainForm::ParamMenuClick>(this));
  Param_TweakMenu = add(19, "&Set...", "Param_TweakMenu", MakeNotify<&TTarlomixMainForm::ParamMenuClick>(this));

  NAWheelMenu = new TQuickPopupMenu(this);
  NAWheelMenu->SetName("NAWheelMenu");
  NAWheelMenu->OnPopup = MakeNotify<&TTarlomixMainForm::NAWheelMenuPopup>(this);

  // The last-tweaked submenus, and the multilink button's menu starting with such a group. The
  // submenus stand in the Tools menu between the score logger and the plugins; without that menu
  // they are kept in LastTweakedMenu.
  LastTweakedMenu = new TQuickPopupMenu(this);
  LastTweakedMenu->SetName("LastTweakedMenu");
  TMenuItem* tweakedParent = LastTweakedMenu->Items();
  // Stays -1, which appends, unless the Tools menu has a plugins heading to insert before.
  int32_t at = -1;
  if (ToolsMenu)
    for (int32_t i = 0; i < ToolsMenu->Count(); ++i)
      if (ToolsMenu->Items(i)->Caption() == "-Plugins") {
        tweakedParent = ToolsMenu;
        at = i;
        break;
      }
  // Gives the insert position and steps on, so that the three items keep their order in front of
  // the heading. For appending it gives -1 each time.
  const auto next = [&at] { return at < 0 ? -1 : at++; };
  AddQuickMenuItem(tweakedParent, next(), "-Last tweaked parameters", TNotifyEvent());
  LastTweaked1Menu = AddQuickMenuItem(tweakedParent, next(), "Last tweaked",
                                      MakeNotify<&TTarlomixMainForm::LastTweakedMenuClick>(this));
  LastTweaked1Menu->SetName("LastTweaked1Menu");
  LastTweaked2Menu = AddQuickMenuItem(tweakedParent, next(), "Next to last tweaked",
                                      MakeNotify<&TTarlomixMainForm::LastTweakedMenuClick>(this));
  LastTweaked2Menu->SetName("LastTweaked2Menu");
  // LastTweakedMenuClick takes 0 for the last parameter and another value for the one before it;
  // the first submenu keeps its default tag of 0.
  LastTweaked2Menu->Tag = 1;
  // The groups copy WheelMenu's items 5 to 19, so they can be made only after those have been
  // added above.
  MakeLastTweakedGroup(LastTweaked1Menu, kVolatileLastID);
  MakeLastTweakedGroup(LastTweaked2Menu, kVolatilePreviousID);

  MLWheelMenu = new TQuickPopupMenu(this);
  MLWheelMenu->SetName("MLWheelMenu");
  MLWheelMenu->OnPopup = MakeNotify<&TTarlomixMainForm::MLWheelMenuPopup>(this);
  TMenuItem* ml = MLWheelMenu->Items();
  // The group must come first in this menu: MLWheelMenuPopup takes items 0 to 17 for it and
  // expects the multilink heading at 18.
  MakeLastTweakedGroup(ml, kVolatileLastID);
  MLCaptionMenu = AddQuickMenuItem(ml, -1, "-No parameter selected", TNotifyEvent());
  MLCaptionMenu->SetName("MLCaptionMenu");
  const std::pair<const char*, const char*> mlItems[] = {
      {"-Automation", nullptr},
      {"&Edit events", "MLParam_EditMenu"},
      {"&Init song with these positions", "MLParam_InitMenu"},
      {"&Init pattern with these positions", "MLParam_InitPatMenu"},
      {"-", nullptr},
      {"Create &automation clips", "MLParam_CreateAutoClipMenu"},
      {"-Remote control", nullptr},
      {"&Link to controllers...", "MLParam_LinkMenu"},
      {"&Override generic links...", "MLParam_GenLinkMenu"},
      {"-Value", nullptr},
      {"&Randomize", "MLParam_RandMenu"},
      {"&Humanize", "MLParam_HumanizeMenu"},
      {"-", nullptr},
      {"&Cancel", "MLParam_CancelMenu"}};
  // The names are the commands: MLParamMenuClick passes them to RunMultilinkCommand, which
  // compares them as text. A name changed here has to change there too. Entries without a name get
  // no handler.
  for (const auto& [caption, name] : mlItems) {
    TMenuItem* item =
        AddQuickMenuItem(ml, -1, caption, name ? MakeNotify<&TTarlomixMainForm::MLParamMenuClick>(this) : TNotifyEvent());
    if (name) item->SetName(name);
    if (name && std::string(name) == "MLParam_InitPatMenu") item->Tag = 1;
  }
  // Cancel must stay the last item with its separator just before it, because MLWheelMenuPopup
  // finds that separator by counting from the end.
  MLParam_CancelMenu = ml->Items(ml->Count() - 1);
  // The button gets its menu only if MakeParamButtons has run before this.
  if (MultiLinkBtn) MultiLinkBtn->SetPopupMenu(MLWheelMenu);
}

// Takes over captions and handlers, so a click in a copy lands in the same handler as in the wheel
// menu. FillLastTweakedGroup brings the copies up to date when they are shown.
void TTarlomixMainForm::MakeLastTweakedGroup(TMenuItem* parent, int32_t linkID) {
  TMenuItem* items = WheelMenu->Items();
  AddQuickMenuItem(parent, -1, "-No parameter", TNotifyEvent());
  for (int32_t i = 0; i < kParamItemCount; ++i) {
    TMenuItem* source = items->Items(kParamItemFirst + i);
    TMenuItem* copy = AddQuickMenuItem(parent, -1, source->Caption(), source->OnClick);
    copy->Tag = source->Tag;
  }
  AddQuickMenuItem(parent, -1, "-", TNotifyEvent());
  TMenuItem* link = AddQuickMenuItem(parent, -1, "Override volatile link...",
                                     MakeNotify<&TTarlomixMainForm::LastTweakedLinkMenuClick>(this));
  // Carries the pseudo ID that LastTweakedLinkMenuClick hands to the generic link dialog in place
  // of a real parameter's ID.
  link->Tag = linkID;
}

// Prepares the wheel menu for the control it opens on. It stores the target that later clicks act
// on, updates the shared items 5 to 19, then decides which of the special items before them and
// the tempo items after them appear. A sender that is no control gives no target, and the shared
// items are disabled.
void TTarlomixMainForm::UpdateParamMenuItems(TObject* sender) {
  auto* control = dynamic_cast<TControl*>(sender);
  const int32_t tag = control ? int32_t(control->Tag) : kNoParam;
  ResolveParamMenuTarget(tag, ParamMenuPlaceOf(control), MenuTargetLocalID, MenuTargetID);
  ShowParamItemStates(MenuTargetID, MenuTargetLocalID);

  // Only selectors return to a default; buttons and the tempo wheel do not.
  const bool isButton = dynamic_cast<TCustomQuickBtn*>(control) != nullptr;
  ResetMenu->SetVisible(dynamic_cast<TCustomSelector*>(control) && !isButton && control != TempoSelect);
  const bool channel = IsChannelParam(MenuTargetID);
  // The local ID is compared, since the full one also carries the channel index.
  TimeSetMenu->SetVisible(channel && InList(MenuTargetLocalID, std::begin(kEnvTimeParams), std::end(kEnvTimeParams)));
  ArpTimeSetMenu->SetVisible(channel &&
                             InList(MenuTargetLocalID, std::begin(kArpTimeParams), std::end(kArpTimeParams)));
  LoadOscShapeMenu->SetVisible(false);
  bool solo = false, soloChecked = false;
  if (channel && MenuTargetLocalID == kChannelSoloParam) {
    solo = true;
    // The high word is the channel: ID 0x00020007 is the solo of channel 2. An index beyond the
    // list leaves the item visible but unchecked.
    const int32_t index = MenuTargetID >> 16;
    if (index < ChanList().Count()) soloChecked = IsOnlyEnabled(ChanList().GetChannel(index), false);
  } else if (MenuTargetID >= kMixerIDBase && MenuTargetID <= kMixerSlotEnd &&
             (MenuTargetID & 0xFFFF) == kTrackSoloParam) {
    solo = true;
    // The parameter's low bits fall away in the shift: track 5's solo lies at the base + (5 << 22)
    // + 7936, which gives 5 again.
    soloChecked = IsSoloState((MenuTargetID - kMixerIDBase) >> 22, 0);
  }
  SoloMenu->SetVisible(solo);
  SoloMenu->SetChecked(soloChecked);

  // The tempo wheel's own items follow the parameter items.
  TMenuItem* items = WheelMenu->Items();
  // The null test matters: without it, a sender that is no control would equal a TempoSelect that
  // is null.
  const bool tempo = control && control == TempoSelect;
  for (int32_t i = kParamItemFirst + kParamItemCount; i < items->Count(); ++i) items->Items(i)->SetVisible(tempo);
}

// Works out the shared items' state in WheelMenu itself, where the last-tweaked groups and the
// plugin hooks then read it. It also makes the given ID the menu target, so even a call made only
// to read states changes what ParamMenuClick acts on.
void TTarlomixMainForm::ShowParamItemStates(int32_t fullID, int32_t localID) {
  const bool valid = fullID != kNoParam;
  TMenuItem* items = WheelMenu->Items();
  for (int32_t i = kParamItemFirst; i < kParamItemFirst + kParamItemCount; ++i) items->Items(i)->SetEnabled(valid);
  // Set before the automation items are updated, as that call is not given the ID.
  MenuTargetID = fullID;
  MenuTargetLocalID = localID;
  UpdateAutomationMenuItems();
  TRemoteControlList links;
  if (valid) CollectRemoteControls(ControllerLinks, fullID, links, false);
  // Checked when at least one controller link for the parameter was collected.
  Param_LinkMenu->SetChecked(!links.empty());
  Param_GenLinkMenu->SetChecked(valid && HasGenericLink(fullID));
  bool found = false;
  // The call sets found as well as giving the caption, so it must come before the enabling that
  // reads found.
  Param_PasteMenu->SetCaption(PasteValueCaption(found));
  Param_PasteMenu->SetEnabled(valid && found);
}

// Serves the wheel menu and the last-tweaked copies. Reset and solo are not copied into the groups
// and are known by their pointers; the rest is compared by caption. Two shared items with the same
// caption would therefore both run the first match.
void TTarlomixMainForm::ParamMenuClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item) return;
  const std::string name = item->Name();
  const int32_t id = MenuTargetID;
  // The last-tweaked groups' copies carry no names: they are known by their captions.
  const std::string caption = item->Caption();
  if (item == ResetMenu) {
    // Works on the control the menu was opened from and needs no ID, so it is handled before the
    // test for a missing parameter.
    if (auto* control = dynamic_cast<TCustomSelector*>(WheelMenu->PopupComponent)) control->ResetToDefault();
    return;
  }
  if (item == SoloMenu) {
    if (IsChannelParam(id)) {
      // The index is tested again at the click and an ID beyond the channel list does nothing.
      if ((id >> 16) < ChanList().Count()) ChanList().GetChannel(id >> 16)->ToggleSolo(false);
    } else {
      SoloTrack((id - kMixerIDBase) >> 22, -1, 0);
    }
    return;
  }
  if (id == kNoParam) return;
  // The pattern -1 stands for the song, as in RunMultilinkCommand. The paste item further down is
  // matched by its start only, because its caption changes with what can be pasted.
  if (caption == Param_InitMenu->Caption()) SetEventInitValue(id, -1);
  else if (caption == Param_CreateAutoClipMenu->Caption()) CreateAutomationClip(id, std::string(), true);
  else if (caption == Param_LinkMenu->Caption()) ShowRemoteControlDialogFor(id);
  else if (caption == Param_GenLinkMenu->Caption()) ShowGenericLinkDialogFor(id);
  else if (caption == Param_CopyMenu->Caption()) CopyEventValue(id);
  else if (caption.rfind("&Paste value", 0) == 0) PasteEventValue(id);
  else if (caption == Param_TypeInMenu->Caption()) TypeInEventValue(id);
  else if (caption == Param_TweakMenu->Caption()) ShowParamCtrlForm({kParamCtrlAtCursor, 0}, id, false);
}

void TTarlomixMainForm::TimeSetMenuClick(TObject*) {
  // The envelope times are set on the current channel's window, with its tempo-sync button;
  // until channel windows exist no such window is visible, and nothing is set.
}

void TTarlomixMainForm::ArpTimeSetMenuClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  auto* control = dynamic_cast<TCustomSelector*>(WheelMenu->PopupComponent);
  // The item gives the ticks, while the control to set is the one the wheel menu was opened on.
  if (item && control) control->SetValue(ArpTimeValue(int32_t(item->Tag)), true);
}

void TTarlomixMainForm::NAWheelMenuPopup(TObject*) {
  // If the menu was opened from something other than a selector, no value items are added.
  if (auto* control = dynamic_cast<TCustomSelector*>(NAWheelMenu->PopupComponent))
    AddValueMenuItems(control, NAWheelMenu, 0);
}

// ---- The last-tweaked groups

void TTarlomixMainForm::FillLastTweakedGroup(TMenuItem* parent, int32_t first, int32_t id) {
  // A menu too short to hold a full group from this position on is left as it is.
  if (!parent || parent->Count() < first + kLastTweakedGroupSize) return;
  // Makes WheelMenu's items show this ID's state, which is then copied below. It also moves the
  // menu target to this ID, so a click in the group acts on the group filled last.
  ShowParamItemStates(id, id);
  TMenuItem* heading = parent->Items(first);
  const std::string name = id != kNoParam ? GetEventName(id) : "No parameter";
  heading->SetCaption("-" + name);
  // A parameter without a name gets no heading; without a parameter the heading reads "No
  // parameter".
  heading->SetVisible(!name.empty());
  TMenuItem* items = WheelMenu->Items();
  for (int32_t i = 0; i < kParamItemCount; ++i) {
    TMenuItem* source = items->Items(kParamItemFirst + i);
    TMenuItem* copy = parent->Items(first + 1 + i);
    copy->SetCaption(source->Caption());
    copy->OnClick = source->OnClick;
    copy->Tag = source->Tag;
    copy->SetChecked(source->Checked());
    copy->SetEnabled(source->Enabled());
  }
}

void TTarlomixMainForm::LastTweakedMenuClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  // Filled each time the submenu opens, since the last two parameters change with each tweak.
  if (item) FillLastTweakedGroup(item, 0, item->Tag == 0 ? LastTouchedEvent.Last : LastTouchedEvent.Previous);
}

void TTarlomixMainForm::LastTweakedLinkMenuClick(TObject* sender) {
  if (auto* item = dynamic_cast<TMenuItem*>(sender)) ShowGenericLinkDialogFor(int32_t(item->Tag));
}

// ---- Multilink

void TTarlomixMainForm::MLWheelMenuPopup(TObject*) {
  // The menu has two forms. In multilink mode only the commands for the collected parameters show;
  // otherwise the last-tweaked group stands in front of them and they work on up to two
  // parameters.
  const bool mode = MultilinkToControllers;
  const int32_t count = mode ? MultilinkListCount() : int32_t(LastTweakedIDs().size());
  TMenuItem* items = MLWheelMenu->Items();
  FillLastTweakedGroup(items, 0, LastTouchedEvent.Last);
  for (int32_t i = 0; i < kLastTweakedGroupSize; ++i)
    if (!mode) {
      // The heading at 0 is left out: FillLastTweakedGroup has just decided whether it shows.
      if (i > 0) items->Items(i)->SetVisible(true);
    } else {
      items->Items(i)->SetVisible(false);
    }
  // The bar splits the group from the commands; with the group hidden there is nothing on its left
  // to split off.
  MLCaptionMenu->SetBreak(mode ? TMenuBreak::mbNone : TMenuBreak::mbBarBreak);
  MLCaptionMenu->SetCaption(MultilinkCaption(count, mode));
  // The size of the group is also the index of the heading that follows it.
  const int32_t caption = kLastTweakedGroupSize;
  for (int32_t i = caption; i < items->Count(); ++i) items->Items(i)->SetEnabled(count > 0);
  MLParam_CancelMenu->SetVisible(mode);
  items->Items(items->Count() - 2)->SetVisible(mode);
}

void TTarlomixMainForm::MLParamMenuClick(TObject* sender) {
  if (auto* item = dynamic_cast<TMenuItem*>(sender)) RunMultilinkCommand(item->Name());
}

// Ends multilink mode and releases its button. It empties the collected list and the hint bar, so
// callers copy the IDs before it and set a hint of their own after it.
void TTarlomixMainForm::ResetMultilink() {
  ClearMultilinkList();
  MultilinkToControllers = false;
  if (MultiLinkBtn) MultiLinkBtn->SetDown(false);
  SetHintBarText("");
}

void TTarlomixMainForm::RunMultilinkCommand(const std::string& name) {
  // The mode is read once at the start, as ResetMultilink clears the flag on the way.
  const bool mode = MultilinkToControllers;
  // Outside multilink mode the commands work on the last two tweaked parameters.
  if (!mode) SetMultilinkList(LastTweakedIDs());
  // A copy, because ResetMultilink empties the list before the dialogs use the IDs.
  const std::vector<int32_t> ids = CopyMultilinkList();
  if (name == "MLParam_LinkMenu") {
    // Done before the dialog opens, so that collecting has stopped by then, and before the message
    // below, which it would wipe from the hint bar.
    ResetMultilink();
    if (ids.empty()) SetHintBarText("^hYou didn't tweak any control");
    else ShowRemoteControlDialog(ids, int32_t(ids.size()) - 1);
    return;
  }
  if (name == "MLParam_GenLinkMenu") {
    ResetMultilink();
    // The second argument is the index of the last ID. It would be -1 for an empty list, hence the
    // test.
    if (!ids.empty()) ShowGenericLinkDialog(ids, int32_t(ids.size()) - 1);
    return;
  }
  if (name == "MLParam_RandMenu" || name == "MLParam_HumanizeMenu") {
    const bool humanize = name == "MLParam_HumanizeMenu";
    // Both bounds are included, so the full range covers 0 to 65536, the same limits that
    // HumanizedValue keeps.
    std::uniform_int_distribution<int32_t> full(0, 65536), offset(-kHumanizeRange, kHumanizeRange);
    for (int32_t id : ids) {
      // Each parameter gets its own random number: 32768 with an offset of -5000 becomes 27768.
      const int32_t value = humanize ? HumanizedValue(GetEventValueNorm16(id, kNoEvent, false), offset(MultilinkRandom()))
                                     : full(MultilinkRandom());
      ProcessEventValue(id, value, kMultilinkValueMode);
    }
    // In multilink mode the collected parameters stay, so the command can be chosen again for
    // another result. Otherwise the list was only filled for this one run.
    if (!mode) ResetMultilink();
    return;
  }
  if (name == "MLParam_EditMenu") {
    for (int32_t id : ids) OpenEventEdit(id, kEventEditor, oeNewWindow, 0);
  } else if (name == "MLParam_InitMenu" || name == "MLParam_InitPatMenu") {
    const int32_t pattern = name == "MLParam_InitPatMenu" ? CurrentPattern : -1;
    for (int32_t id : ids) SetEventInitValue(id, pattern);
  } else if (name == "MLParam_CreateAutoClipMenu") {
    // Held around the whole loop, so the lock is not released between two clips.
    TMixerLockScope lock;
    for (int32_t id : ids) CreateAutomationClip(id, std::string(), true);
  }
  // The remaining commands all end the mode. Cancel has no branch of its own: its name matches
  // nothing above and it arrives here.
  ResetMultilink();
}

void TTarlomixMainForm::MultiLinkBtnClick(TObject*) {
  if (!MultiLinkBtn) return;
  // The button has changed its state before this runs: down starts collecting, up links what was
  // collected.
  if (MultiLinkBtn->Down()) {
    MultilinkToControllers = true;
    SetHintBarText("Please tweak the controls you want to link...");
  } else {
    // The mode flag is still set here, so the command takes the collected list instead of the last
    // two parameters.
    RunMultilinkCommand("MLParam_LinkMenu");
  }
}

bool TTarlomixMainForm::ParamMenuKey(uint16_t key, TShiftState shift, bool repeat) {
  // Needs Ctrl without Alt or Shift and ignores other bits of the shift state. Repeats are
  // refused, or a held key would switch the mode on and off.
  if (repeat || key != 'J' || (shift & (ssCtrl | ssAlt | ssShift)) != ssCtrl || !MultiLinkBtn) return false;
  // A key does not press the button, so its state is flipped first; the click handler reads it.
  MultiLinkBtn->SetDown(!MultiLinkBtn->Down());
  MultiLinkBtnClick(MultiLinkBtn);
  return true;
}

void TTarlomixMainForm::ShowMultilinkNotice(int32_t eventID, int32_t count) {
  const std::string name = GetEventName(eventID);
  if (name.empty()) return;
  // Count 2 gives "2: " and the parameter's name. The text is stored even if the button cannot
  // show it.
  MultilinkNotice = std::to_string(count) + ": " + name;
  // The text floats up from the button, which is lit for a moment.
  if (!MultiLinkBtn || !MultiLinkBtn->Visible() || !HandleAllocated()) return;
  MultiLinkBtn->Pulse();
  // The middle of the button's top edge.
  const TPoint p = MultiLinkBtn->ClientToScreen({MultiLinkBtn->Width() / 2, 0});
  ShowFloatingText(p, MultilinkNotice, nullptr, 0xFFFFFF, 0, -1);
}

// ---- The quick-tweak buttons

void TTarlomixMainForm::MakeParamButtons() {
  // Makes one button and widens the bar when the button would not fit, but never narrows it. A
  // button at x 10 with width 40 needs a bar of at least 53.
  auto make = [&](TQuickToolBar* bar, const char* name, const char* caption, int32_t x, int32_t width) {
    auto* btn = new TQuickBtn(this);
    btn->SetName(name);
    StyleDialogButton(btn);
    btn->SetCaption(caption);
    // The caption may change the width asked for, so the bounds and the bar use the fitted one.
    width = CaptionFitWidth(btn, width);
    btn->SetBounds(x, kSnapBtnMargin, width, bar->Height() - 2 * kSnapBtnMargin);
    btn->SetParent(bar);
    if (bar->Width() < x + width + kSnapBtnMargin) bar->SetWidth(x + width + kSnapBtnMargin);
    return btn;
  };
  TQuickToolBar* snap = RecordToolBar;
  const int32_t x = snap->HandleSize + kSnapBtnMargin;
  MultiLinkBtn = make(snap, "MultiLinkBtn", "Link", x, kSnapBtnWidth);
  // Read from the finished button, because the first caption may have changed its width.
  const int32_t tweakLeft = MultiLinkBtn->Left() + MultiLinkBtn->Width();
  // The down state is the mode as the user sees it, and MultiLinkBtnClick depends on it staying
  // after the click.
  MultiLinkBtn->SetStayDown(true);
  MultiLinkBtn->SetHint("|^^Ctrl+J^Multilink to controllers");
  MultiLinkBtn->OnClick = MakeNotify<&TTarlomixMainForm::MultiLinkBtnClick>(this);
  ParamCtrlBtn = make(snap, "ParamCtrlBtn", "Tweak", tweakLeft, kSnapBtnWidth);
  ParamCtrlBigBtn = make(ShortcutToolBar3, "ParamCtrlBigBtn", "Tweak", ShortcutToolBar3->HandleSize + kSnapBtnMargin,
                         kBigBtnWidth);
  for (TQuickBtn* b : {ParamCtrlBtn, ParamCtrlBigBtn}) {
    b->SetHint("Quick tweak last tweaked parameter");
    b->OnMouseDown = MakeEvent<&TTarlomixMainForm::ParamCtrlBtnMouseDown>(this);
    b->OnMouseEnter = MakeNotify<&TTarlomixMainForm::ParamCtrlBtnMouseEnter>(this);
  }
}

void TTarlomixMainForm::ParamCtrlBtnMouseEnter(TObject* sender) {
  auto* btn = dynamic_cast<TControl*>(sender);
  // Names the main volume in the hint while no parameter has been tweaked yet.
  const int32_t id = LastTouchedEvent.Last != kNoParam ? LastTouchedEvent.Last : kMainVolumeID;
  if (btn) btn->SetHint("|^dQuick tweak " + GetEventName(id));
}

void TTarlomixMainForm::ParamCtrlBtnMouseDown(TObject* sender, TMouseButton button, TShiftState, int32_t, int32_t) {
  auto* btn = dynamic_cast<TControl*>(sender);
  if (!btn || (button != TMouseButton::mbLeft && button != TMouseButton::mbRight)) return;
  // The middle of the button's right edge. The left button opens the quick form that ends with the
  // mouse release, the right one the window that stays.
  const TPoint p = btn->ClientToScreen({btn->Width(), btn->Height() / 2});
  ShowParamCtrlForm(p, LastTouchedEvent.Last, button == TMouseButton::mbLeft);
}

// ---- A plugin's own parameter menu

int32_t TPluginWindowHooks::ParamMenuItemState(int32_t item, int32_t id) {
  // The item counts from the first shared entry, so 0 is the wheel menu's item 5.
  // ParamMenuItemCaption counts from the top of the whole menu instead.
  if (!MainForm || !MainForm->WheelMenu || item < 0 || item >= kParamItemCount) return 0;
  // Also makes this parameter the wheel menu's target.
  MainForm->ShowParamItemStates(id, id);
  const TMenuItem* entry = MainForm->WheelMenu->Items()->Items(kParamItemFirst + item);
  // Both bits can be set at once; 0 means enabled and unchecked, and is also the answer when there
  // is no menu or no such item.
  return (entry->Checked() ? kParamMenuChecked : 0) | (entry->Enabled() ? 0 : kParamMenuDisabled);
}

std::string TPluginWindowHooks::ParamMenuItemCaption(int32_t item) {
  if (!MainForm || !MainForm->WheelMenu || item < 0 || item >= MainForm->WheelMenu->Items()->Count()) return {};
  const TMenuItem* entry = MainForm->WheelMenu->Items()->Items(item);
  // The plugin's menu adds the clipboard's percentage itself.
  return entry == MainForm->Param_PasteMenu ? "&Paste value" : entry->Caption();
}

void TPluginWindowHooks::ShowParamControl(int32_t id) { ShowParamCtrlForm({kParamCtrlAtCursor, 0}, id, false); }

// The namespace is needed because this method hides the free function of the same name.
void TPluginWindowHooks::CreateAutomationClip(int32_t id) { kw::CreateAutomationClip(id, std::string(), true); }

}  // namespace kw
