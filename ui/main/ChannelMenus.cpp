/*
 * Builds four popup menus, for a channel button, the channel rack, a layer's children and a
 * sampler's stretch length, and carries out their commands. An item's Tag holds the command's
 * parameter, such as a step count or a direction, so one handler can serve several items. Commands
 * from the first two menus act on the channel selection, and opening the button's menu first makes
 * that channel the only selected one; the other two menus act on the active holder's channel. Cut,
 * copy and paste go to a focused event editor if there is one, and otherwise to the rack's steps.
 */
#include "ui/main/ChannelMenus.h"

#include <cstdio>
#include <memory>

#include "core/MsgForm.h"
#include "core/QmLibrary.h"
#include "core/UserQuestions.h"
#include "engine/ChanList.h"
#include "engine/ChanWAVSample.h"
#include "engine/ChannelCommands.h"
#include "engine/PluginHostHooks.h"
#include "engine/SampleTempo.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/controls/NameEditForm.h"
#include "gui/controls/QuickColorDialog.h"
#include "gui/vcl/Screen.h"
#include "gui/vcl/StringList.h"
#include "platform/WinTypes.h"
#include "song/SongClock.h"
#include "song/Undo.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/main/WindowDocking.h"
#include "ui/rack/StepSeqForm.h"

namespace kw {

namespace {

// The name and the Tag are set here so that handlers can tell items apart by Tag alone. A shortCut
// of 0 means none and is not set.
TMenuItem* AddItem(TMenuItem* parent, const char* name, const std::string& caption, TShortCut shortCut, int32_t tag,
                   const TNotifyEvent& onClick) {
  TMenuItem* item = AddQuickMenuItem(parent, -1, caption, onClick);
  item->SetName(name);
  item->Tag = tag;
  if (shortCut) item->SetShortCut(shortCut);
  return item;
}

// The result is cut to whole pixels: 26 at a scale of 1.5 is 39, at 1.25 it is 32. Without display
// metrics the scale is 1.
int32_t DisplayScaled(int32_t pixels) {
  const double scale = MainDispMetrics ? double(MainDispMetrics->Scale) : 1.0;
  return static_cast<int32_t>(pixels * scale);
}

// The channel the commands of one channel act on.
TPublicChannel* CurrentChannel() { return GetSelectedChannel(0, 0); }

}  // namespace

// The menus are owned by this component. Items appear in the order they are added, so moving an
// AddItem call moves the item on screen.
TChannelMenus::TChannelMenus(TTarlomixMainForm* owner) : TComponent(owner), Form(owner) {
  // ---- The channel button's menu.
  ChannelMenu = new TQuickPopupMenu(this);
  ChannelMenu->SetName("ChannelMenu");
  ChannelMenu->OnPopup = MakeNotify<&TChannelMenus::ChannelMenuPopup>(this);
  TMenuItem* items = ChannelMenu->Items();
  LinePRMenu = AddItem(items, "LinePRMenu", "&Piano roll", 0, 0, MakeNotify<&TChannelMenus::LinePRMenuClick>(this));
  LineSetNameMenu = AddItem(items, "LineSetNameMenu", "&Rename / color...", 0, 0,
                            MakeNotify<&TChannelMenus::LineSetNameMenuClick>(this));
  LineWaveMenu =
      AddItem(items, "LineWaveMenu", "&Load sample...", 0, 0, MakeNotify<&TChannelMenus::LineWaveMenuClick>(this));
  LineCutItselfMenu = AddItem(items, "LineCutItselfMenu", "Cu&t itself", 0, 0,
                              MakeNotify<&TChannelMenus::LineCutItselfMenuClick>(this));
  AddQuickMenuItem(items, -1, "-", TNotifyEvent());
  // The submenus of Insert and Replace share their handlers, so the parent's Tag tells them apart:
  // 1 inserts, 2 replaces. ChanViewPlugPickerMenuClick reads it through the clicked item's parent.
  LineInsertMenu = AddItem(items, "LineInsertMenu", "&Insert", 0, 1, TNotifyEvent());
  FillPluginSubmenu(LineInsertMenu, false);
  LineReplaceMenu = AddItem(items, "LineReplaceMenu", "Replace", 0, 2, TNotifyEvent());
  FillPluginSubmenu(LineReplaceMenu, false);
  LineCloneMenu = AddItem(items, "LineCloneMenu", "&Clone", 0, 0, MakeNotify<&TChannelMenus::ChanCloneMenuClick>(this));
  LineDelMenu = AddItem(items, "LineDelMenu", "&Delete...", 0, 0, MakeNotify<&TChannelMenus::LineDelMenuClick>(this));
  LineCutMenu = AddItem(items, "LineCutMenu", "Cu&t", 0, 0, MakeNotify<&TChannelMenus::CutMenuClick>(this));
  // The bar break starts a second column at this item.
  LineCutMenu->SetBreak(TMenuBreak::mbBarBreak);
  LineCopyMenu = AddItem(items, "LineCopyMenu", "&Copy", 0, 0, MakeNotify<&TChannelMenus::CopyMenuClick>(this));
  LinePasteMenu = AddItem(items, "LinePasteMenu", "&Paste", 0, 0, MakeNotify<&TChannelMenus::PasteMenuClick>(this));
  AddQuickMenuItem(items, -1, "-", TNotifyEvent());
  const auto fill = MakeNotify<&TChannelMenus::LineFillMenuClick>(this);
  // The Tag is the distance in steps that LineFillMenuClick passes to FillChannelSteps.
  LineFill2Menu = AddItem(items, "LineFill2Menu", "Fill each &2 steps", 0, 2, fill);
  LineFill4Menu = AddItem(items, "LineFill4Menu", "Fill each &4 steps", 0, 4, fill);
  LineFill8Menu = AddItem(items, "LineFill8Menu", "Fill each &8 steps", 0, 8, fill);
  AddQuickMenuItem(items, -1, "-", TNotifyEvent());
  const auto rotate = MakeNotify<&TChannelMenus::SLMenuClick>(this);
  // The Tag is the shift handed to the editor, -1 for left and 1 for right.
  LineSLMenu = AddItem(items, "LineSLMenu", "Rotate left", ShortCut(VK_LEFT, ssCtrl | ssShift), -1, rotate);
  LineSRMenu = AddItem(items, "LineSRMenu", "Rotate right", ShortCut(VK_RIGHT, ssCtrl | ssShift), 1, rotate);

  // ---- The channel rack's menu.
  SSMenu = new TQuickPopupMenu(this);
  SSMenu->SetName("SSMenu");
  SSMenu->OnPopup = MakeNotify<&TChannelMenus::SSMenuPopup>(this);
  items = SSMenu->Items();
  AddItem(items, "Channels1", "-Channels", 0, 0, TNotifyEvent());
  // Tag 0 on this parent makes the plugin picker add a channel at the end. SSMenuPopup expects the
  // item at position 1, right below the heading.
  ChanAddMenu = AddItem(items, "ChanAddMenu", "&Add one", 0, 0, TNotifyEvent());
  FillPluginSubmenu(ChanAddMenu, true);
  // Clone and delete use the same handlers as the button's menu; they work on the whole selection,
  // which that menu has narrowed to one channel.
  ChanCloneMenu = AddItem(items, "ChanCloneMenu", "&Clone selected", ShortCut('C', ssAlt), 0,
                          MakeNotify<&TChannelMenus::ChanCloneMenuClick>(this));
  ChanDelMenu = AddItem(items, "ChanDelMenu", "Delete selected...", ShortCut(VK_DELETE, ssAlt), 0,
                        MakeNotify<&TChannelMenus::LineDelMenuClick>(this));
  const auto move = MakeNotify<&TChannelMenus::ChanUpMenuClick>(this);
  // ChanUpMenuClick moves down for a Tag above 0 and up otherwise.
  ChanUpMenu = AddItem(items, "ChanUpMenu", "Move selected &up", ShortCut(VK_UP, ssAlt), -1, move);
  ChanDownMenu = AddItem(items, "ChanDownMenu", "Move selected &down", ShortCut(VK_DOWN, ssAlt), 1, move);
  GroupSelectedMenu = AddItem(items, "GroupSelectedMenu", "&Group selected...", ShortCut('G', ssAlt), 0,
                              MakeNotify<&TChannelMenus::GroupSelectedMenuClick>(this));
  ColorSelectedMenu = AddItem(items, "ColorSelectedMenu", "C&olor selected", 0, 0, TNotifyEvent());
  ColorSelectedGMenu = AddItem(ColorSelectedMenu, "ColorSelectedGMenu", "&Gradient...", 0, 0,
                               MakeNotify<&TChannelMenus::ColorChanMenuClick>(this));
  ColorSelectedRMenu = AddItem(ColorSelectedMenu, "ColorSelectedRMenu", "&Random", 0, 0,
                               MakeNotify<&TChannelMenus::ColorSelectedRMenuClick>(this));
  ChanZipMenu = AddItem(items, "ChanZipMenu", "&Zip selected", ShortCut('Z', ssAlt), 0,
                        MakeNotify<&TChannelMenus::ChanZipMenuClick>(this));
  ChanUnzipMenu = AddItem(items, "ChanUnzipMenu", "&Unzip all", ShortCut('U', ssAlt), 0,
                          MakeNotify<&TChannelMenus::ChanUnzipMenuClick>(this));
  ChanRestretchMenu = AddItem(items, "ChanRestretchMenu", "&Restretch all", ShortCut('R', ssCtrl | ssAlt), 0,
                              MakeNotify<&TChannelMenus::ChanRestretchMenuClick>(this));
  AddQuickMenuItem(items, -1, "-", TNotifyEvent());
  SSDetachMenu =
      AddItem(items, "SSDetachMenu", "&Detached", 0, 0, MakeNotify<&TChannelMenus::SSDetachMenuClick>(this));

  // ---- The layer window's children menu.
  LayerMenu = new TQuickPopupMenu(this);
  LayerMenu->SetName("LayerMenu");
  LayerMenu->OnPopup = MakeNotify<&TChannelMenus::LayerMenuPopup>(this);
  items = LayerMenu->Items();
  SplitChildrenMenu = AddItem(items, "SplitChildrenMenu", "Split children", 0, 0,
                              MakeNotify<&TChannelMenus::SplitChildrenMenuClick>(this));
  SplitChildrenMenu->Hint = "Assign one layer per key (starts at root note)";
  GroupChildrenMenu = AddItem(items, "GroupChildrenMenu", "Group children...", 0, 0,
                              MakeNotify<&TChannelMenus::GroupChildrenMenuClick>(this));
  GroupChildrenMenu->Hint = "Send children to a group";
  DeleteChildrenMenu = AddItem(items, "DeleteChildrenMenu", "Delete children...", 0, 0,
                               MakeNotify<&TChannelMenus::DeleteChildrenMenuClick>(this));
  DeleteChildrenMenu->Hint = "Delete all children channels";

  // ---- The stretch-length menu of a sampler's window.
  StretchTimeMenu = new TQuickPopupMenu(this);
  StretchTimeMenu->SetName("StretchTimeMenu");
  items = StretchTimeMenu->Items();
  const auto length = MakeNotify<&TChannelMenus::StretchTimeMenuClick>(this);
  AddItem(items, "TSNoneMenu", "(none)", 0, 0, length);
  TSAutoMenu = AddItem(items, "TSAutoMenu", "Autodetect", 0, 0, MakeNotify<&TChannelMenus::TSAutoMenuClick>(this));
  TSAutoMenu->Hint = "Guess the length of this clip";
  AddQuickMenuItem(items, -1, "-", TNotifyEvent());
  // Tags below 100 count beats and those above it count bars, 100 plus the number: 2 is two beats,
  // 102 is two bars. StretchTagTicks turns them into a length, so a new entry has to follow this
  // scheme.
  AddItem(items, "TS1BeatMenu", "1 beat", 0, 1, length);
  AddItem(items, "TS2BeatsMenu", "2 beats", 0, 2, length);
  AddItem(items, "TS1BarMenu", "1 bar", 0, 101, length);
  AddItem(items, "TS2BarsMenu", "2 bars", 0, 102, length);
  AddItem(items, "TS3BarsMenu", "3 bars", 0, 103, length);
  AddItem(items, "TS4BarsMenu", "4 bars", 0, 104, length);
}

// Puts the picker first as the default item. The browse items are added for the rack's "&Add one"
// submenu but not for Insert and Replace. The closing separator has to stay last, since the
// favourites are placed after it.
void TChannelMenus::FillPluginSubmenu(TMenuItem* parent, bool browseItems) {
  TMenuItem* picker = AddQuickMenuItem(parent, -1, "Open plugin picker",
                                       MakeNotify<&TChannelMenus::ChanViewPlugPickerMenuClick>(this));
  picker->SetDefault(true);
  if (browseItems) {
    const auto browse = MakeNotify<&TChannelMenus::BrowsePluginDatabaseMenuClick>(this);
    // The Tags 1 and 5 are passed unchanged to RevealPluginDatabase as its flags.
    AddQuickMenuItem(parent, -1, "Browse plugin database", browse)->Tag = 1;
    AddQuickMenuItem(parent, -1, "Browse all installed plugins", browse)->Tag = 5;
    AddQuickMenuItem(parent, -1, "Browse presets", MakeNotify<&TChannelMenus::BrowsePresetsMenuClick>(this));
  }
  // The generator favourites follow the separator once the favourite lists fill them.
  AddQuickMenuItem(parent, -1, "-", TNotifyEvent());
}

bool TChannelMenus::MenuKey(uint16_t key, TShiftState shift, bool repeat) {
  // An auto-repeated key is refused, so holding Alt+Delete down does not start the command again
  // and again.
  if (repeat) return false;
  // Other bits of the shift state, such as mouse buttons, are masked out, as they would spoil the
  // comparison with a shortcut. The rack's menu is asked first and the button's menu only if that
  // one declines.
  shift &= ssShift | ssCtrl | ssAlt;
  return SSMenu->IsShortCut(key, shift) || ChannelMenu->IsShortCut(key, shift);
}

// ---- Opening ------------------------------------------------------------------------------

void TChannelMenus::ChannelMenuPopup(TObject* sender) {
  // Opened for a channel button: that channel becomes the only selected one.
  if (sender == ChannelMenu && ChannelMenu->PopupComponent)
    SelectOnlyChannel(static_cast<int32_t>(ChannelMenu->PopupComponent->Tag));
  // Read after the selection above, so the items describe the channel whose button was clicked.
  // With no channel they keep their earlier state.
  TPublicChannel* c = CurrentChannel();
  if (!c) return;
  LineCutItselfMenu->SetChecked(IsCutByItself(c));
  LineCutItselfMenu->SetVisible(c->Kind != ckVorn7 && c->Kind != ckLayer);
  // Loading a sample is offered only to a channel that accepts samples and is neither a layer nor
  // an automation channel.
  LineWaveMenu->SetVisible(c->Kind != ckLayer && c->Kind != ckAutomation && c->AcceptsSamples());
  LinePRMenu->SetChecked(c->IsPianoRollOpen());
  // Pasting needs channel steps on the internal clipboard; content of another kind leaves the item
  // grey.
  LinePasteMenu->SetEnabled(InternalClipboard.ContentKind == kClipChannelSteps);
}

void TChannelMenus::SSMenuPopup(TObject*) {
  // The main menu may have borrowed "&Add one"; it comes back first.
  TQuickMenuItem* add = dynamic_cast<TQuickMenuItem*>(ChanAddMenu);
  // Position 1 is right below the "-Channels" heading at 0. The caption is set again afterwards,
  // since it may differ while the item is in the other menu.
  if (add && ChanAddMenu->Parent() != SSMenu->Items()) add->MoveTo(SSMenu->Items(), 1);
  ChanAddMenu->SetCaption("&Add one");
  // The rack counts as detached when its form exists and has no parent.
  SSDetachMenu->SetChecked(StepSeqForm && !StepSeqForm->Parent());
}

void TChannelMenus::LayerMenuPopup(TObject*) {
  TPublicChannel* layer = ActiveHolderChannel();
  if (!layer) return;
  // The three commands need children, so they are greyed together for an empty layer.
  const bool children = !layer->LayerChildren.empty();
  for (TMenuItem* item : {SplitChildrenMenu, GroupChildrenMenu, DeleteChildrenMenu}) item->SetEnabled(children);
}

// ---- One channel --------------------------------------------------------------------------

void TChannelMenus::LinePRMenuClick(TObject* sender) {
  // The item is stored in the form before the call, so that the form's own handler can find it
  // while it runs.
  Form->ChannelMenuPRItem = LinePRMenu;
  Form->ViewPRMenuClick(sender);
}

void TChannelMenus::LineSetNameMenuClick(TObject*) {
  if (TPublicChannel* c = CurrentChannel()) c->RenameDialog(-1, -1);
}

void TChannelMenus::LineWaveMenuClick(TObject*) {
  if (TPublicChannel* c = CurrentChannel()) PluginHostHooks().BrowseSample(c);
}

void TChannelMenus::LineCutItselfMenuClick(TObject*) { ToggleCutItself(CurrentChannel()); }

void TChannelMenus::LineFillMenuClick(TObject* sender) {
  if (auto* item = dynamic_cast<TMenuItem*>(sender)) FillChannelSteps(CurrentChannel(), int32_t(item->Tag));
}

void TChannelMenus::SLMenuClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  TPublicChannel* c = CurrentChannel();
  if (!item || !c) return;
  // The shift is done by the editor and not on the channel, so the piano roll is opened first to
  // become the active editor. If there is still none, nothing is shifted.
  c->ShowPianoRoll();
  if (ActiveEditorForm) ActiveEditorForm->ShiftItems(int32_t(item->Tag), 0, 2, 0);
}

// ---- Clipboard ----------------------------------------------------------------------------

bool TChannelMenus::ActivateFocusedEditor() {
  // The active form decides where a clipboard command goes. On true the callers use
  // ActiveEditorForm without testing it, so they rely on MakeCurrentEditor having set it to this
  // editor.
  auto* editor = Screen ? dynamic_cast<TEventEditForm*>(Screen->ActiveForm()) : nullptr;
  if (!editor) return false;
  MakeCurrentEditor(editor);
  return true;
}

void TChannelMenus::FocusChannelRack() {
  // Without a main form nothing is focused, yet the callers still go on with their command.
  if (MainForm) CreateChannelRack(MainForm->WorkPanel)->ShowAndActivate();
}

void TChannelMenus::CutMenuClick(TObject*) {
  // The first flag is what separates cut from copy, here and in CopyChannelSteps below: true for a
  // cut, false for a copy.
  if (ActivateFocusedEditor()) return ActiveEditorForm->CopyCutDelete(true, false);
  FocusChannelRack();
  CopyChannelSteps(true, false);
}

void TChannelMenus::CopyMenuClick(TObject*) {
  if (ActivateFocusedEditor()) return ActiveEditorForm->CopyCutDelete(false, false);
  FocusChannelRack();
  CopyChannelSteps(false, false);
}

void TChannelMenus::PasteMenuClick(TObject*) {
  if (ActivateFocusedEditor()) return ActiveEditorForm->Paste(TEventEditForm::kDefaultPaste, true);
  FocusChannelRack();
  PasteChannelSteps(false);
}

// ---- The channel list ---------------------------------------------------------------------

void TChannelMenus::LineDelMenuClick(TObject*) {
  const int32_t n = CountSelectedChannels();
  // An empty selection ends the command before the rack is focused or a question is asked.
  if (n == 0) return;
  FocusChannelRack();
  // The wording follows the count: one channel gives "The selected channel is about to be
  // deleted", three give "The selected channels are about to be deleted". The deletion has no
  // undo, so an answer other than OK has to stop it.
  const std::string text =
      std::string("Confirm|The selected channel") + (n == 1 ? " is" : "s are") + " about to be deleted (no undo).";
  if (MsgBox(text, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) return;
  Form->SetHintBarTextNow("Deleting channels...");
  {
    // The wait cursor lasts for this block alone and is gone before the hint bar is cleared.
    TWaitCursorScope wait;
    DeleteSelectedChannels();
  }
  Form->SetHintBarTextNow("");
}

void TChannelMenus::ChanCloneMenuClick(TObject*) {
  FocusChannelRack();
  CloneSelectedChannels(DisplayScaled(26));
}

void TChannelMenus::ChanUpMenuClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  FocusChannelRack();
  // Without a menu item as sender the channels move up, just as for a Tag of -1.
  MoveSelectedChannels(item && item->Tag > 0 ? 1 : -1);
}

void TChannelMenus::GroupSelectedMenuClick(TObject*) {
  FocusChannelRack();
  std::string name;
  // EditName fills name and returns false when the user backs out, which leaves the groups alone.
  if (!EditName(-1, -1, "Filter group name", 0, 0, name)) return;
  GroupSelectedChannels(name);
}

// Both parameters are starting colours on entry and the picked ones on return. They count only
// when the result is true: if the second dialog is cancelled, first may already have changed, so a
// caller has to ignore both on false.
bool TChannelMenus::PickTwoColors(uint32_t& first, uint32_t& last) {
  TStringList swatches;
  char line[24];
  // Swatches are lines of a label and eight hex digits: 0x00FF8040 gives "ColorA=00FF8040", 15
  // characters, which fits the buffer of 24 with its end mark.
  std::snprintf(line, sizeof line, "ColorA=%08X", unsigned(first));
  swatches.Add(line);
  // Two equal colours are listed as a single swatch.
  if (last != first) {
    std::snprintf(line, sizeof line, "ColorB=%08X", unsigned(last));
    swatches.Add(line);
  }
  auto pick = [&](uint32_t& colour) {
    std::unique_ptr<TQuickColorDialog> dialog(new TQuickColorDialog(nullptr));
    // Both dialogs show the starting colours as swatches, so the second one does not list the
    // colour just picked in the first.
    dialog->SetCustomColors(swatches);
    return dialog->Execute(colour);
  };
  // Cancelling the first dialog skips the second, because && stops at the first false.
  return pick(first) && pick(last);
}

void TChannelMenus::ColorChanMenuClick(TObject*) {
  uint32_t first = 0, last = 0;
  // The dialogs start from colours derived from the present channels, so confirming both without a
  // change applies that same pair.
  GradientStartColors(first, last);
  if (PickTwoColors(first, last)) GradientSelectedChannels(first, last);
}

void TChannelMenus::ColorSelectedRMenuClick(TObject*) { RandomColorSelectedChannels(); }

void TChannelMenus::ChanZipMenuClick(TObject*) {
  FocusChannelRack();
  ZipSelectedChannels();
}

void TChannelMenus::ChanUnzipMenuClick(TObject*) {
  FocusChannelRack();
  UnzipAllChannels();
}

void TChannelMenus::ChanRestretchMenuClick(TObject*) { RestretchAllChannels(); }

void TChannelMenus::SSDetachMenuClick(TObject*) {
  if (StepSeqForm) ToggleWindowDocking(StepSeqForm);
}

// ---- Plugins ------------------------------------------------------------------------------

void TChannelMenus::ChanViewPlugPickerMenuClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  TMenuItem* parent = item ? item->Parent() : nullptr;
  // The parent's Tag selects the action, and an item without a parent counts as 0. Add one gives 0
  // - 10 = -10 and Insert gives 1 - 10 = -9.
  const int32_t tag = parent ? int32_t(parent->Tag) : 0;
  int32_t target = tag - 10;  // -10 adds a channel at the end, -9 inserts one at the selection
  if (tag == 2) {
    TPublicChannel* c = CurrentChannel();
    if (!c) return;
    // Replace passes the holder ID of the current channel instead of a negative code, and does
    // nothing when there is no such channel.
    target = c->HolderID();
  }
  PluginHostHooks().ShowPickerList(0, 0, target);
}

void TChannelMenus::BrowsePluginDatabaseMenuClick(TObject* sender) {
  if (auto* item = dynamic_cast<TMenuItem*>(sender)) PluginHostHooks().RevealPluginDatabase(int32_t(item->Tag));
}

void TChannelMenus::BrowsePresetsMenuClick(TObject*) {
  PluginHostHooks().BrowseToFile(ProgramFolder() + "Data/Patches/Plugin presets/Generators/");
}

// ---- The layer and sampler windows' menus -------------------------------------------------

void TChannelMenus::SplitChildrenMenuClick(TObject*) { SplitLayerChildren(ActiveHolderChannel()); }

namespace {
// The layer's children become the selection (the layer window's "Show children").
void SelectLayerChildren(TPublicChannel* layer) {
  // The whole selection is cleared first, because the group and delete commands take whatever is
  // selected; a channel left selected elsewhere would be grouped or deleted with the children.
  for (int32_t i = 0; i < ChanList().Count(); ++i) ChanList().GetChannel(i)->SetSelected(false);
  for (int32_t index : layer->LayerChildren)
    if (TPublicChannel* c = ChanList().GetChannel(index)) c->SetSelected(true);
}
}  // namespace

void TChannelMenus::GroupChildrenMenuClick(TObject* sender) {
  TPublicChannel* layer = ActiveHolderChannel();
  if (!layer) return;
  // The children are grouped by selecting them and running the ordinary group command. They stay
  // selected afterwards, even when the name dialog is cancelled.
  SelectLayerChildren(layer);
  GroupSelectedMenuClick(sender);
}

void TChannelMenus::DeleteChildrenMenuClick(TObject* sender) {
  TPublicChannel* layer = ActiveHolderChannel();
  if (!layer) return;
  SelectLayerChildren(layer);
  // The delete asks its own question and may be refused. The layer is looked up again afterwards
  // because the old pointer may no longer be valid; if a holder is still active, its channel
  // becomes the selection in place of the children.
  LineDelMenuClick(sender);
  // A deleted holder is no longer the active one (the delete clears it).
  if ((layer = ActiveHolderChannel())) SelectOnlyChannel(layer->Index);
}

void TChannelMenus::StretchTimeMenuClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  TPublicChannel* c = ActiveHolderChannel();
  // An item's Tag of 0, "(none)", goes through the same conversion as the real lengths. The test
  // is for a missing item or channel, not for a zero length.
  if (!item || !c) return;
  // The window's stretch wheel (1/48 step) applies it on release; without the window the
  // length goes to the channel directly.
  c->SetStretchTime(StretchWheelValue(StretchTagTicks(int32_t(item->Tag))), true);
}

void TChannelMenus::TSAutoMenuClick(TObject*) {
  // Detection works on the active window's channel and not on the rack's selection, which may be a
  // different one.
  if (TPublicChannel* c = ActiveHolderChannel()) DetectSampleTempo(*c, false);
}

}  // namespace kw
