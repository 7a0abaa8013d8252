/*
 * Builds and runs the menu of a plugin holder, which is a channel or a mixer effect slot. The
 * items are made once; each opening finds the holder from the opener's tag, stores it and sets the
 * items' visibility, enabling and checks for it. Most click handlers then act on the stored
 * holder, the channel items mostly on the active holder's channel. Tags of preset and favourite
 * items index lists kept beside the menus, so a list and its menu must be refilled together. The
 * last part lists the plugin database's files and loads the chosen one into a slot or channel.
 */
#include "ui/main/PluginMenu.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <random>

#include "audio/WAVFiles.h"
#include "core/EngineLocks.h"
#include "core/ExclusiveFile.h"
#include "core/FileNames.h"
#include "core/HintBar.h"
#include "core/MsgForm.h"
#include "core/HostGlobals.h"
#include "core/UserQuestions.h"
#include "core/GUIUpdate.h"
#include "engine/ChanList.h"
#include "engine/ChannelCommands.h"
#include "engine/ChannelLoad.h"
#include "engine/EngineServices.h"
#include "engine/FXTrack.h"
#include "engine/FileLocator.h"
#include "engine/HolderPresets.h"
#include "engine/HolderThumbnails.h"
#include "engine/MixVoice.h"
#include "engine/MixerTrackMoves.h"
#include "engine/MixerTrackStates.h"
#include "engine/PluginDatabase.h"
#include "engine/PluginHostHooks.h"
#include "engine/PluginRack.h"
#include "engine/PreviewChannel.h"
#include "engine/PublicChannel.h"
#include "gui/base/FileDropSource.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/vcl/StringList.h"
#include "platform/MessageBox.h"
#include "platform/WinTypes.h"
#include "song/EventIDs.h"
#include "song/ProjectFile.h"
#include "song/ProjectSettings.h"
#include "song/Undo.h"
#include "midi/LinkDialogPresenter.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/ChannelMenus.h"
#include "ui/main/Skin.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/mixer/FXForm.h"
#include "ui/rack/PluginForm.h"
#include "ui/sampleeditor/ArticulatorTools.h"

namespace kw {

namespace fs = std::filesystem;

// Static, so one choice between folders and a flat list serves the preset menus of all holders
// until TreeDisplayMenuClick flips it.
bool TPluginMenus::PresetFlatList = false;

namespace {

// Tell KwPSaveToFile what to write: the plugin's preset or the whole channel's state.
constexpr int32_t kPluginPreset = 48, kChannelState = 32;
// Marks the internal clipboard as holding an articulator state; pasting is refused for other
// contents.
constexpr int32_t kClipArticulatorState = 5;
// At most this many parameters, counted from the first, are randomized.
constexpr int32_t kRandomizeMax = 32768;
// The dispatch mode of a randomized value: applied with its hint, controls, undo and recording.
constexpr uint32_t kRandomizeMode = 1021;
constexpr const char* kStateFilter = "Tarlomix state file (*.tst)|*.tst";

// Appends at the end, so the order of the calls is the order of the menu.
TMenuItem* AddItem(TMenuItem* parent, const char* name, const std::string& caption, const TNotifyEvent& onClick,
                   int32_t tag = 0) {
  TMenuItem* item = AddQuickMenuItem(parent, -1, caption, onClick);
  item->SetName(name);
  item->Tag = tag;
  return item;
}

// Lines split at "/" into sub-menus while it lives; an empty separator lists them flat.
class TPathSeparatorScope {
 public:
  // The separator is a global, so the earlier value is kept and comes back on leaving the block,
  // also on an early return.
  explicit TPathSeparatorScope(const std::string& sep) : Kept(MenuPathSeparator) { MenuPathSeparator = sep; }
  ~TPathSeparatorScope() { MenuPathSeparator = Kept; }

 private:
  std::string Kept;
};

// The lines as items after the menu's items: built on their own first, so that their folders
// lead only their own part of the menu (sub-menus go before plain items).
void AppendStrings(TMenuItem* menu, const TStrings& lines, const TNotifyEvent& onClick, int32_t firstTag) {
  // A temporary parent without an owner. The items are moved out of it below, so they outlive it.
  TQuickMenuItem group(nullptr);
  group.AddStrings(lines, 0, nullptr, onClick, firstTag);
  // MoveTo takes the first item out of the group, so the count falls with each round. An item of
  // another class ends the loop, since the count would never reach 0.
  while (group.Count() > 0)
    if (auto* q = dynamic_cast<TQuickMenuItem*>(group.Items(0))) q->MoveTo(menu, -1);
    else break;
}

// The name with ".tst" added when it has no extension (the dialog's default extension).
std::string WithStateExtension(const std::string& file) {
  // "lead" becomes "lead.tst", while a name that already has an extension keeps it, whichever it
  // is.
  return fs::path(file).has_extension() ? file : file + ".tst";
}

std::string DataFolder(const std::string& relative) {
  std::string root = ProgramFolders.Program;
  // Adds the slash only where it is missing. With no program folder set, the relative path comes
  // back as it is.
  if (!root.empty() && root.back() != '/') root += '/';
  return root + relative;
}

}  // namespace

// Compares the tag as a number with the addresses of the holders that exist now and does not
// follow it, so a tag left by a deleted holder gives null. Tags must be made from a TDSPPlugin
// pointer, as here: the address of another base of the same object may differ.
TDSPPlugin* HolderFromTag(intptr_t tag) {
  if (tag == 0) return nullptr;
  for (int32_t i = 0; i < ChanList().Count(); ++i)
    if (reinterpret_cast<intptr_t>(static_cast<TDSPPlugin*>(ChanList().GetChannel(i))) == tag)
      return ChanList().GetChannel(i);
  // Slots are searched after the channels; a position without a rack object is skipped.
  for (int32_t t = 0; t < kMixerTrackCount; ++t)
    for (int32_t s = 0; s < kMixerSlots; ++s)
      if (TPluginRack* slot = MixerSlot(t, s); slot && reinterpret_cast<intptr_t>(static_cast<TDSPPlugin*>(slot)) == tag)
        return slot;
  return nullptr;
}

// Makes the items that stay for the menu's life. Their order carries meaning: PluginMenuPopup
// treats everything from ChanSepMenu on as belonging to channels only.
TPluginMenus::TPluginMenus(TTarlomixMainForm* owner) : TComponent(owner), Form(owner) {
  PluginMenu = new TQuickPopupMenu(this);
  PluginMenu->SetName("PluginMenu");
  PluginMenu->OnPopup = MakeNotify<&TPluginMenus::PluginMenuPopup>(this);
  TMenuItem* items = PluginMenu->Items();

  // Its first five entries, four commands and a separator, are fixed. RebuildPluginDatabaseMenus
  // keeps exactly five and replaces what follows, so an entry added here changes that number.
  FavPlugMenu = AddItem(items, "FavPlugMenu", "&Select", TNotifyEvent());
  TMenuItem* picker = AddItem(FavPlugMenu, "FXViewPlugPickerMenu", "Open plugin picker",
                              MakeNotify<&TPluginMenus::FXViewPlugPickerMenuClick>(this));
  picker->SetDefault(true);
  // The tag, 2 here and 6 for the next item, is what FXViewPBMoreMenuClick passes on when the
  // database is shown.
  AddItem(FavPlugMenu, "FXViewPBPlugDatabaseMenu", "Browse plugin database",
          MakeNotify<&TPluginMenus::FXViewPBMoreMenuClick>(this), 2);
  AddItem(FavPlugMenu, "FXViewPBMoreMenu", "Browse all installed plugins",
          MakeNotify<&TPluginMenus::FXViewPBMoreMenuClick>(this), 6);
  AddItem(FavPlugMenu, "BrowseFXPresetsMenu", "Browse presets",
          MakeNotify<&TPluginMenus::BrowseFXPresetsMenuClick>(this));
  // The effect favourites follow the separator once the favourite lists fill them.
  AddQuickMenuItem(FavPlugMenu, -1, "-", TNotifyEvent());

  PianoRollMenu = AddItem(items, "PianoRollMenu", "Piano roll", MakeNotify<&TPluginMenus::PianoRollMenuClick>(this));
  AddItem(items, "MenuItem4", "-Presets", TNotifyEvent());
  // Left empty here; each opening of the menu fills it for the current holder.
  ChooseStateMenu = AddItem(items, "ChooseStateMenu", "&Presets", TNotifyEvent());
  BrowsePresetsMenu =
      AddItem(items, "BrowsePresetsMenu", "Browse presets", MakeNotify<&TPluginMenus::BrowsePresetsMenuClick>(this));
  SaveStateMenu =
      AddItem(items, "SaveStateMenu", "Save preset &as...", MakeNotify<&TPluginMenus::SaveStateMenuClick>(this));
  // Dragged out of the menu, it writes the preset where it drops.
  if (auto* q = dynamic_cast<TQuickMenuItem*>(SaveStateMenu)) q->Flags |= qmfDraggable;
  AddToPDBMenu = AddItem(items, "AddToPDBMenu", "Add to plugin database (flag as favorite)",
                         MakeNotify<&TPluginMenus::AddToPDBMenuClick>(this));
  AddItem(items, "Sparestate1", "-Spare state", TNotifyEvent());
  PlugSpareToMenu =
      AddItem(items, "PlugSpareToMenu", "S&tore in spare state", MakeNotify<&TPluginMenus::PlugSpareToMenuClick>(this));
  PlugSpareFlipMenu = AddItem(items, "PlugSpareFlipMenu", "&Flip with spare state",
                              MakeNotify<&TPluginMenus::PlugSpareFlipMenuClick>(this));
  PlugSpareFlipMenu->Hint = "A/B compare";
  AddItem(items, "N51", "-Parameters", TNotifyEvent());
  LinkParamsMenu =
      AddItem(items, "LinkParamsMenu", "Link all parameters...", MakeNotify<&TPluginMenus::LinkParamsMenuClick>(this));
  BrowseParamsMenu =
      AddItem(items, "BrowseParamsMenu", "Browse parameters", MakeNotify<&TPluginMenus::BrowseParamsMenuClick>(this));
  AddItem(items, "MenuItem5", "-CPU", TNotifyEvent());
  WantTPMenu = AddItem(items, "WantTPMenu", "Allow threaded processing", MakeNotify<&TPluginMenus::WantTPMenuClick>(this));
  WantTPMenu->Hint = "Use this to spare CPU";
  WantTPMenu->SetChecked(true);
  SmartDisableMenu =
      AddItem(items, "SmartDisableMenu", "Smart disable", MakeNotify<&TPluginMenus::SmartDisableMenuClick>(this));
  SmartDisableMenu->Hint = "Use this to spare CPU";
  MoveSepMenu = AddQuickMenuItem(items, -1, "-", TNotifyEvent());
  // The tag is the step MoveMenuClick adds to the slot number: -1 for up, 1 for down.
  MoveUpMenu = AddItem(items, "MoveUpMenu", "Move &up", MakeNotify<&TPluginMenus::MoveMenuClick>(this), -1);
  MoveDownMenu = AddItem(items, "MoveDownMenu", "Move &down", MakeNotify<&TPluginMenus::MoveMenuClick>(this), 1);
  ViewEditorMenu =
      AddItem(items, "ViewEditorMenu", "&View editor", MakeNotify<&TPluginMenus::ViewEditorMenuClick>(this));
  MakeThumbnailMenu = AddItem(items, "MakeThumbnailMenu", "&Make editor thumbnail",
                              MakeNotify<&TPluginMenus::MakeThumbnailMenuClick>(this));
  MakeThumbnailMenu->Hint = "Make editor thumbnail for the project browser";
  SetPlugNameMenu =
      AddItem(items, "SetPlugNameMenu", "&Rename / color...", MakeNotify<&TPluginMenus::SetPlugNameMenuClick>(this));
  SetPlugNameMenu->SetShortCut(ShortCut(VK_F2, 0));
  PDetachMenu = AddItem(items, "PDetachMenu", "&Detached", MakeNotify<&TPluginMenus::PDetachMenuClick>(this));
  PHelpSepMenu = AddQuickMenuItem(items, -1, "-", TNotifyEvent());
  PHelpMenu = AddItem(items, "PHelpMenu", "&Help", MakeNotify<&TPluginMenus::PHelpMenuClick>(this));
  PTutMenu = AddItem(items, "PTutMenu", "&Online video tutorials", TNotifyEvent());
  PTutMenu->SetVisible(false);

  // From this header on the items show only for channels, so a new item for effects belongs above
  // it.
  ChanSepMenu = AddItem(items, "ChanSepMenu", "-Channel", TNotifyEvent());
  ChanSepMenu->SetBreak(TMenuBreak::mbBarBreak);
  SaveChanStateMenu = AddItem(items, "SaveChanStateMenu", "&Save channel state as...",
                              MakeNotify<&TPluginMenus::SaveChanStateMenuClick>(this));
  SaveChanStateMenu->Hint = "Save channel state as a preset";
  AssignFXMenu =
      AddItem(items, "AssignFXMenu", "&Assign free mixer track", MakeNotify<&TPluginMenus::AssignFXMenuClick>(this));
  AssignFXMenu->SetShortCut(ShortCut('L', ssCtrl));
  AssignFXMenu->Hint = "Route this channel to an empty mixer track";

  SampleMenu = AddItem(items, "SampleMenu", "Sa&mple", TNotifyEvent());
  ReloadSampleMenu =
      AddItem(SampleMenu, "ReloadSampleMenu", "&Reload", MakeNotify<&TPluginMenus::ReloadSampleMenuClick>(this));
  SaveSampleMenu =
      AddItem(SampleMenu, "SaveSampleMenu", "&Save as...", MakeNotify<&TPluginMenus::SaveSampleMenuClick>(this));
  EditSampleMenu = AddItem(SampleMenu, "EditSampleMenu", "&Edit", MakeNotify<&TPluginMenus::EditSampleMenuClick>(this));
  EditSampleMenu->SetShortCut(ShortCut('E', ssCtrl));
  SampleTempoDetectMenu = AddItem(SampleMenu, "SampleTempoDetectMenu", "&Detect tempo",
                                  MakeNotify<&TPluginMenus::SampleTempoDetectMenuClick>(this));
  GetSamplePropMenu = AddItem(SampleMenu, "GetSamplePropMenu", "&Get properties",
                              MakeNotify<&TPluginMenus::GetSamplePropMenuClick>(this));
  AddQuickMenuItem(SampleMenu, -1, "-", TNotifyEvent());
  ViewSpecMenu = AddItem(SampleMenu, "ViewSpecMenu", "Spectrum view", MakeNotify<&TPluginMenus::ViewSpecMenuClick>(this));
  // The click flips the check mark by itself, and ViewSpecMenuClick reads the marks of both view
  // items to store them.
  ViewSpecMenu->AutoCheck = true;
  ViewStereoMenu = AddItem(SampleMenu, "ViewStereoMenu", "Multichannel waveform view",
                           MakeNotify<&TPluginMenus::ViewSpecMenuClick>(this));
  ViewStereoMenu->AutoCheck = true;
  // The external tools with flag bit 2 follow once the tool settings list them here.
  PToolsSepMenu = AddItem(SampleMenu, "PToolsSepMenu", "-Tools", TNotifyEvent());
  PToolsSepMenu->SetVisible(false);

  ACMenu = AddItem(items, "ACMenu", "&Articulator", TNotifyEvent());
  ACCopyMenu = AddItem(ACMenu, "ACCopyMenu", "&Copy state", MakeNotify<&TPluginMenus::ACCopyMenuClick>(this));
  ACPasteMenu = AddItem(ACMenu, "ACPasteMenu", "&Paste state", MakeNotify<&TPluginMenus::ACPasteMenuClick>(this));
  // The curve editor's whole-curve tools, run on the channel's articulator curve.
  AddItem(ACMenu, "ACSepMenu", "-", TNotifyEvent());
  // The tag holds the tool's own index, which ACToolMenuClick hands to RunArticulatorTool.
  for (const TArticulatorToolItem& t : ArticulatorToolItems())
    AddItem(ACMenu, "", t.Caption, MakeNotify<&TPluginMenus::ACToolMenuClick>(this), t.Index);
}

// Null when no holder is set or when it is not a TExPlugin, so handlers test the result before
// they use it.
TExPlugin* TPluginMenus::Holder() const { return dynamic_cast<TExPlugin*>(PluginMenuHolder); }

// The opener becomes the menu's popup component. Its Tag names the holder, which PluginMenuPopup
// looks up.
void TPluginMenus::Open(TComponent* opener, int32_t x, int32_t y, TMenuItem* item) {
  PluginMenu->PopupAt(x, y, item, opener);
}

// ---- Opening ------------------------------------------------------------------------------

void TPluginMenus::PluginMenuPopup(TObject*) {
  // Settles which holder the menu is for, then updates the items. The holder stays stored after
  // the menu closes, since the click handlers read it later.
  TComponent* opener = PluginMenu->PopupComponent;
  PluginMenuHolder = opener ? HolderFromTag(opener->Tag) : nullptr;
  // An opener without a usable tag falls back to the active holder.
  if (!PluginMenuHolder) PluginMenuHolder = ActivePluginHolder;
  // Only the mixer form's own components count as a slot; this decides whether the move items
  // appear.
  OpenedFromMixerSlot = opener && FXForm && opener->Owner() == FXForm;
  TMenuItem* items = PluginMenu->Items();
  TExPlugin* h = Holder();
  // Without a holder the items are all disabled and the rest is skipped, so their captions and
  // checks stay from the last opening.
  items->SetEnabled(h != nullptr);
  for (int32_t i = 0; i < items->Count(); ++i) items->Items(i)->SetEnabled(h != nullptr);
  if (!h) return;

  // The main menu may have borrowed "&Select"; it comes back first.
  if (auto* fav = dynamic_cast<TQuickMenuItem*>(FavPlugMenu); fav && FavPlugMenu->Parent() != items)
    fav->MoveTo(items, 0);
  const bool loaded = h->IsLoaded(), effect = h->IsEffect();
  auto* channel = dynamic_cast<TPublicChannel*>(h);
  // An empty slot's main action is choosing a plugin, so the item is the default there and reads
  // "&Select"; with a plugin loaded it replaces it.
  FavPlugMenu->SetDefault(!loaded);
  FavPlugMenu->SetCaption(loaded ? "Replace" : "&Select");
  FavPlugMenu->SetVisible(effect);

  // Moving makes sense only from the slot itself; the same effect's menu opened elsewhere offers
  // thumbnail and detaching instead.
  const bool moves = effect && OpenedFromMixerSlot;
  for (TMenuItem* m : {MoveSepMenu, MoveUpMenu, MoveDownMenu, ViewEditorMenu}) m->SetVisible(moves);
  PianoRollMenu->SetVisible(channel != nullptr);
  PianoRollMenu->SetChecked(channel && channel->IsPianoRollOpen());

  // A check mark needs both the plugin's ability and the user's setting; the threading item below
  // follows the same rule.
  const bool smart = h->SmartDisableEligible();
  SmartDisableMenu->SetEnabled(smart);
  SmartDisableMenu->SetChecked(smart && h->SmartDisable);
  PlugSpareToMenu->SetEnabled(loaded);
  // Flipping needs a state stored earlier, or there would be nothing to swap with.
  PlugSpareFlipMenu->SetEnabled(loaded && HasSpareState(*h));
  const bool threads = h->CanRunThreaded();
  WantTPMenu->SetEnabled(threads);
  WantTPMenu->SetChecked(threads && h->Threaded);
  // A channel can be renamed even while no plugin is loaded in it.
  SetPlugNameMenu->SetEnabled(loaded || channel);
  ViewEditorMenu->SetEnabled(loaded);
  ViewEditorMenu->SetChecked(h->EditorVisible());
  MakeThumbnailMenu->SetVisible(!moves && h->PluginKind == pkNative);
  MakeThumbnailMenu->SetEnabled(loaded);
  PDetachMenu->SetVisible(!moves);
  TPluginForm* window = PluginFormOf(h);
  // A window without a parent is a detached one; a holder without a window shows no mark.
  PDetachMenu->SetChecked(window && !window->Parent());

  // Must come before the lines that count its entries.
  FillPresetMenu(ChooseStateMenu, true);
  // For a loaded holder Randomize, Hybridize and Tree display alone make three entries; without a
  // loaded plugin the list stays empty and the item is disabled.
  ChooseStateMenu->SetEnabled(ChooseStateMenu->Count() > 2);
  SaveStateMenu->SetEnabled(loaded);
  AddToPDBMenu->SetEnabled(loaded);
  BrowsePresetsMenu->SetEnabled(loaded && ChooseStateMenu->Count() > 2);
  BrowseParamsMenu->SetEnabled(h->NumParams > 0);
  LinkParamsMenu->SetEnabled(h->NumParams > 0);
  // The help item and its separator appear only when a page is found.
  const bool help = !GetHelpPage(*h, false).empty();
  PHelpSepMenu->SetVisible(help);
  PHelpMenu->SetVisible(help);

  // From the channel header on, the items are a channel's.
  bool past = false;
  for (int32_t i = 0; i < items->Count(); ++i) {
    TMenuItem* m = items->Items(i);
    // Once the header is met the flag stays set, so the header and all later items follow the same
    // rule.
    past = past || m == ChanSepMenu;
    if (past) m->SetVisible(channel != nullptr);
  }
  // Runs after the loop, which has just shown all the channel items, so that those not fitting
  // this channel can be hidden again.
  if (channel) {
    SampleMenu->SetVisible(channel->AcceptsSamples() && channel->Kind != ckLayer && channel->Kind != ckAutomation);
    // The submenu needs a sample that holds data; an empty one disables it.
    SampleMenu->SetEnabled(channel->Sample && channel->Sample->Length > 0);
    ViewSpecMenu->SetChecked(channel->Block.ViewMode != 0);
    ViewStereoMenu->SetChecked(channel->Block.ViewStereo != 0);
    ACMenu->SetVisible(channel->Articulator != nullptr);
    const bool routes = channel->OutputsAudio();
    AssignFXMenu->SetVisible(routes);
    AssignFXMenu->SetEnabled(routes);
    SaveChanStateMenu->SetCaption(channel->Kind == ckLayer ? "&Save layer state as..." : "&Save channel state as...");
  }
  // Depends on what was copied last: another kind of content in the clipboard disables pasting.
  ACPasteMenu->SetEnabled(InternalClipboard.ContentKind == kClipArticulatorState);
}

// ---- Presets ------------------------------------------------------------------------------

void TPluginMenus::FillPresetMenu(TMenuItem* item, bool randomize) {
  // Rebuilds the list from nothing. Tags run on from the plugin's own programs to the preset
  // files: with 3 programs and 2 files the items get 0 to 2 and then 3 and 4.
  item->Clear();
  TExPlugin* h = Holder();
  if (!h || !h->IsLoaded()) return;
  // Kept as a member because ProgramSelectItemClick uses the tags to index this very list.
  ExternalPresetList = GetPresetFiles(*h);
  // The headings are there to tell the two sources apart, so they are left out when only one has
  // entries.
  const bool both = !h->ProgramNames.empty() && !ExternalPresetList.empty();
  const auto click = MakeNotify<&TPluginMenus::ProgramSelectItemClick>(this);
  // Adds one source's names with tags counting up from firstTag. The separator is set for this
  // call alone.
  auto add = [&](const std::vector<std::string>& names, int32_t firstTag) {
    TStringList lines;
    for (const std::string& n : names) lines.Add(n);
    TPathSeparatorScope scope(PresetFlatList ? std::string() : std::string("/"));
    AppendStrings(item, lines, click, firstTag);
  };
  if (both) AddQuickMenuItem(item, -1, "-Internal", TNotifyEvent());
  add(h->ProgramNames, 0);
  if (both) AddQuickMenuItem(item, -1, "-External", TNotifyEvent());
  add(ExternalPresetList, int32_t(h->ProgramNames.size()));
  // Keeps a separator from standing at the top when there are no presets.
  if (item->Count() > 0) AddQuickMenuItem(item, -1, "-", TNotifyEvent());
  if (randomize) {
    TMenuItem* r = AddQuickMenuItem(item, -1, "Randomize", MakeNotify<&TPluginMenus::RandomizeMenuClick>(this));
    r->Hint = "Randomize all parameters";
  }
  auto* hybrid = AddQuickMenuItem(item, -1, "Hybridize", MakeNotify<&TPluginMenus::HybridizeMenuClick>(this));
  hybrid->Hint = "Randomize next preset with previous one";
  hybrid->SetChecked(h->HybridMode != 0);
  hybrid->Flags |= qmfNoClose;
  auto* tree = AddQuickMenuItem(item, -1, "Tree display", MakeNotify<&TPluginMenus::TreeDisplayMenuClick>(this));
  tree->Hint = "View presets in folders (if any)";
  // The item shows the opposite of the flag: checked means folders.
  tree->SetChecked(!PresetFlatList);
  tree->Flags |= qmfNoClose;
}

void TPluginMenus::ProgramSelectItemClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  TExPlugin* h = Holder();
  if (!item || !h) return;
  // Tags below the program count choose a program, the rest a file. With 3 programs, tag 4 is the
  // file at index 1. A tag beyond both lists leaves the file name empty.
  const int32_t t = int32_t(item->Tag), programs = int32_t(h->ProgramNames.size());
  std::string file;
  if (t >= programs && t - programs < int32_t(ExternalPresetList.size()))
    file = GetPresetFolder(*h) + ExternalPresetList[size_t(t - programs)] + ".TST";
  // A preset file's name found in its folder keeps its case; the extension as found too.
  if (!file.empty() && !fs::exists(file)) {
    // Cuts the four characters of ".TST" and tries the lower-case form, which is a different name
    // on a file system that minds case. If that is missing too, the first name is kept.
    const std::string lower = file.substr(0, file.size() - 4) + ".tst";
    if (fs::exists(lower)) file = lower;
  }
  // Either the program number or the file is given: with a file the number is -1.
  LoadPreset(*h, file.empty() ? t : -1, file, std::string());
}

void TPluginMenus::RandomizeMenuClick(TObject*) {
  TExPlugin* h = Holder();
  if (!h) return;
  // Seeded anew for each click, so this does not touch the generator of the multilink commands.
  std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int32_t> value(0, 65536);
  const int32_t n = std::min(h->NumParams, kRandomizeMax);
  // A plugin's parameters have consecutive event IDs from its base. Each gets its own value, with
  // 0 and 65536 both possible.
  for (int32_t i = 0; i < n; ++i) ProcessEventValue(h->ParamEventIDBase() + i, value(random), kRandomizeMode);
  ShowHintBarText("Parameters randomized");
}

void TPluginMenus::HybridizeMenuClick(TObject*) {
  if (TExPlugin* h = Holder()) h->HybridMode = h->HybridMode ? 0 : 1;
}

// Only flips the flag; the list takes the new form when FillPresetMenu next runs.
void TPluginMenus::TreeDisplayMenuClick(TObject*) { PresetFlatList = !PresetFlatList; }

void TPluginMenus::BrowsePresetsMenuClick(TObject*) {
  if (TExPlugin* h = Holder()) BrowsePresetFolder(*h);
}

std::string TPluginMenus::PresetDragFileName(const TExPlugin& holder) {
  std::string name = MakeValidFileName(holder.GetName(0));
  // Falls back to the plugin's own name when the holder's name gives no usable file name; the text
  // compared here is taken as that failure.
  if (name.empty() || name == "Forbidden filename") name = MakeValidFileName(holder.GetPluginName());
  // The name is made unique, so the drop does not write over an earlier preset.
  return MakeUniqueFileName(GetStateSavePath("Data/Patches/Sliced beats/") + name + ".tst");
}

// The save item dragged out of the menu: the file is named now and written at the drop, before
// the window or program it lands on reads it; a drag that ends elsewhere writes nothing.
bool TPluginMenus::DragPresetOut() {
  TExPlugin* h = Holder();
  // Looks the holder up among the existing channels and slots by its address, without reading the
  // object itself.
  if (!h) return false;
  // The drag runs the message loop: the holder may be gone by the drop or after it.
  const auto alive = [h] { return HolderFromTag(reinterpret_cast<intptr_t>(static_cast<TDSPPlugin*>(h))) == h; };
  // Refers to alive by reference, so it must be called only while this method is running. It gives
  // false, without saving, when the holder has gone by the drop.
  const auto write = [h, &alive](const std::string& file) {
    return alive() && KwPSaveToFile(file, kPluginPreset, static_cast<TDSPPlugin*>(h), true) == kKwPDone;
  };
  // A plugin window the menu was opened from folds to its caption bar for the drag.
  TComponent* opener = PluginMenu->PopupComponent;
  // Found by walking up the owners of the opener; it stays null when the menu was not opened from
  // a plugin window.
  TPluginForm* window = nullptr;
  for (TComponent* c = opener; c && !window; c = c->Owner()) window = dynamic_cast<TPluginForm*>(c);
  // Remembered so that a window the user had folded before the drag stays folded after it.
  const bool collapsed = window && window->Captionized();
  if (window && !collapsed) window->SetCaptionized(true);
  const int32_t result = DragNewFileOut(*PluginMenu, PresetDragFileName(*h), write);
  // Tested before the holder is used again. When it is gone, its window is left alone as well.
  if (!alive()) return result != kDropEffectNone;
  if (result != kDropEffectNone) h->ProgramsChanged();
  // The window may have closed during the drag, so its pointer is compared with the holder's
  // current window before it is used.
  if (window && !collapsed && PluginFormOf(h) == window) window->SetCaptionized(false);
  return result != kDropEffectNone;
}

void TPluginMenus::SaveStateMenuClick(TObject*) {
  TExPlugin* h = Holder();
  if (!h || !h->IsLoaded()) return;
  // The item's handler runs for a click and for a drag; only a click goes on to the dialog.
  if (PluginMenu->Dragging()) {
    DragPresetOut();
    return;
  }
  const std::string folder = GetPresetFolder(*h);
  // The folder may not exist yet. An error is not reported here, and the dialog opens either way.
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::string file = folder + "untitled.tst";
  int32_t filterIndex = 1;
  if (!FileDialog(true, "Save preset as", kStateFilter, filterIndex, file)) return;
  file = WithStateExtension(file);
  // The browser and the program list are refreshed only after the file was written in full.
  if (KwPSaveToFile(file, kPluginPreset, static_cast<TDSPPlugin*>(h), true) != kKwPDone) return;
  PluginHostHooks().RefreshBrowser();
  h->ProgramsChanged();
}

void TPluginMenus::AddToPDBMenuClick(TObject*) {
  if (TExPlugin* h = Holder(); h && h->IsLoaded()) AddToPluginDatabase(*h);
}

// ---- Spare state and options --------------------------------------------------------------

void TPluginMenus::PlugSpareToMenuClick(TObject*) {
  if (TExPlugin* h = Holder(); h && h->IsLoaded()) SaveSpareState(*h);
}

void TPluginMenus::PlugSpareFlipMenuClick(TObject*) {
  // Asks for a stored state again at the click, in addition to the item being disabled without
  // one.
  if (TExPlugin* h = Holder(); h && HasSpareState(*h)) SwapSpareState(*h);
}

void TPluginMenus::LinkParamsMenuClick(TObject*) {
  TExPlugin* h = Holder();
  if (!h || h->NumParams <= 0) return;
  // Collects the whole run of the plugin's IDs. The count was tested above, so the last index
  // passed to the dialog is at least 0.
  std::vector<int32_t> ids;
  ids.reserve(size_t(h->NumParams));
  for (int32_t i = 0; i < h->NumParams; ++i) ids.push_back(h->ParamEventIDBase() + i);
  ShowRemoteControlDialog(ids, int32_t(ids.size()) - 1);
}

void TPluginMenus::MakeThumbnailMenuClick(TObject*) {
  TExPlugin* h = Holder();
  if (!h || !h->IsLoaded()) return;
  const std::string sound = DataFolder("Data/System/MakingThumbnail.wav");
  // The sound is optional: without the file the thumbnail is made silently.
  if (fs::is_regular_file(sound)) PlayPreviewFile(sound);
  SaveThumbnail(*h);
  RequestGUIUpdate(TRefresh::ProjectBranch);
  // Shows the plugin's node in the browser after the branch was asked to refresh. The handler
  // ignores its sender, so null will do.
  BrowseParamsMenuClick(nullptr);
}

void TPluginMenus::PHelpMenuClick(TObject*) {
  if (TExPlugin* h = Holder()) GetHelpPage(*h, true);
}

void TPluginMenus::BrowseParamsMenuClick(TObject*) {
  TExPlugin* h = Holder();
  // A negative TweakedParam means no parameter has been tweaked yet, and the first one is taken.
  if (!h) return;
  // The browser's current-project branch selects the plugin's node (its first parameter).
  PluginHostHooks().SelectProjectBranchParam(h, h->ParamEventIDBase() + std::max(h->TweakedParam, 0));
}

void TPluginMenus::WantTPMenuClick(TObject*) {
  TExPlugin* h = Holder();
  if (!h) return;
  // Goes through the setter instead of writing the field, and marks the project as changed.
  h->SetThreaded(!h->Threaded);
  SetProjectModified(true);
}

void TPluginMenus::SmartDisableMenuClick(TObject*) {
  TExPlugin* h = Holder();
  if (!h) return;
  h->SetSmartDisable(!h->SmartDisable);
  SetProjectModified(true);
}

// ---- The effect slot ----------------------------------------------------------------------

int32_t TPluginMenus::MoveEffectToSlot(int32_t target) {
  // A channel is no rack slot, so the cast gives null and the answer is -1.
  auto* slot = dynamic_cast<TPluginRack*>(PluginMenuHolder);
  if (!slot) return -1;
  CloseAllEventEditors();
  // Named with its namespace because this method hides the free function. A negative result means
  // nothing was moved, and the mixer is then not redrawn.
  const int32_t used = kw::MoveEffectToSlot(slot->Track, slot->Slot, target);
  if (used >= 0 && FXForm) {
    FXForm->UpdateAllSlotControls();
    FXForm->InvalidateStrip(slot->Track);
  }
  return used;
}

void TPluginMenus::MoveMenuClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  auto* slot = dynamic_cast<TPluginRack*>(PluginMenuHolder);
  // The tag is the step: slot 3 with "Move up" asks for slot 2.
  if (item && slot) MoveEffectToSlot(slot->Slot + int32_t(item->Tag));
}

void TPluginMenus::ViewEditorMenuClick(TObject*) {
  if (TExPlugin* h = Holder()) h->SetEditorVisible(-1);
}

void TPluginMenus::SetPlugNameMenuClick(TObject*) {
  TExPlugin* h = Holder();
  if (!h) return;
  // A channel has its own form of the rename dialog; the other holders use the general one.
  if (auto* c = dynamic_cast<TPublicChannel*>(h)) c->RenameDialog(-1, -1);
  else h->RenameDialog(-1, -1, 0);
}

void TPluginMenus::PDetachMenuClick(TObject*) {
  TExPlugin* h = Holder();
  // Only an existing window can be detached; none is made here.
  TPluginForm* window = h ? PluginFormOf(h) : nullptr;
  if (!window) return;
  // Through the holder, so that its stored place and detached flag follow the window.
  h->SetDetached(!window->Detached());
  window->Show();
  window->BringToFront();
}

void TPluginMenus::FXViewPlugPickerMenuClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  // True while the main menu has borrowed the "&Select" submenu. The stored holder is then not
  // what the user means, so it is not used as the target.
  const bool inAddMenu = FavPlugMenu->Parent() != PluginMenu->Items();
  // The picker's channel rule is the target + 10, so -10 gives rule 0, a new channel at the end.
  const int32_t target = inAddMenu || !PluginMenuHolder ? -10 : PluginMenuHolder->HolderID();
  PluginHostHooks().ShowPickerList(item ? int32_t(item->Tag) : 0, 0, target);
}

void TPluginMenus::FXViewPBMoreMenuClick(TObject* sender) {
  if (auto* item = dynamic_cast<TMenuItem*>(sender)) PluginHostHooks().RevealPluginDatabase(int32_t(item->Tag));
}

void TPluginMenus::BrowseFXPresetsMenuClick(TObject*) {
  PluginHostHooks().BrowseToFile(DataFolder("Data/Patches/Plugin presets/Effects/"));
}

// ---- Channels -----------------------------------------------------------------------------

void TPluginMenus::PianoRollMenuClick(TObject*) {
  if (auto* c = dynamic_cast<TPublicChannel*>(PluginMenuHolder)) c->TogglePianoRoll();
}

void TPluginMenus::SaveChanStateMenuClick(TObject*) {
  TPublicChannel* c = ActiveHolderChannel();
  if (!c) return;
  // Two paths are remembered, one for ckVorn7 channels and one for the other kinds. The reference
  // makes the assignment below update the right one.
  std::string& remembered = c->Kind == ckVorn7 ? Vorn7StateFile : ChannelStateFile;
  // The first save starts from a default folder, later ones from the path of the last dialog.
  if (remembered.empty())
    remembered = DataFolder(c->Kind == ckVorn7 ? "Data/Patches/Channel presets/Vorn7/untitled"
                                               : "Data/Patches/Channel presets/untitled");
  std::string file = remembered;
  int32_t filterIndex = 1;
  const bool ok = FileDialog(true, "Save channel state as", kStateFilter, filterIndex, file);
  // Stored before the result is tested and before an extension is added, so the next dialog starts
  // from the name this one left, also after a cancel.
  remembered = file;
  if (!ok) return;
  file = WithStateExtension(file);
  std::error_code ec;
  // The chosen folder may be missing; a failure here shows up as a failed save below.
  fs::create_directories(fs::path(file).parent_path(), ec);
  if (KwPSaveToFile(file, kChannelState, static_cast<TDSPPlugin*>(c), true) == kKwPDone)
    PluginHostHooks().RefreshBrowser();
}

void TPluginMenus::AssignFXMenuClick(TObject*) { AssignFreeMixerTrack(ActiveHolderChannel()); }

// ---- "Sa&mple" ----------------------------------------------------------------------------

void TPluginMenus::ReloadSampleMenuClick(TObject*) {
  if (TPublicChannel* c = ActiveHolderChannel()) c->ReloadSample();
}

void TPluginMenus::SaveSampleMenuClick(TObject*) {
  ResetPreviewChannel();
  TPublicChannel* c = ActiveHolderChannel();
  if (!c || !c->Sample) return;
  std::string file = LocateFile(c->Sample->FileName);
  // A sample file that cannot be found still gives its stored name for the suggestion.
  if (file.empty()) file = c->Sample->FileName;
  // Suggests a name that is not in use: "kick.ogg" is offered as "kick.wav", or as a variant when
  // that exists.
  file = MakeUniqueFileName(fs::path(file).replace_extension(".wav").string());
  int32_t filterIndex = 1;
  if (!FileDialog(true, "Save modified sample", "WAV file (*.wav)|*.wav", filterIndex, file)) return;
  if (!fs::path(file).has_extension()) file += ".wav";
  SaveWAVToFile(*c->Sample, file);
}

void TPluginMenus::EditSampleMenuClick(TObject*) {
  if (TPublicChannel* c = ActiveHolderChannel()) c->EditSample();
}

void TPluginMenus::SampleTempoDetectMenuClick(TObject*) {
  if (TPublicChannel* c = ActiveHolderChannel()) c->DetectTempo();
}

void TPluginMenus::GetSamplePropMenuClick(TObject*) {
  // Uses the first selected channel, unlike the neighbouring sample items, which take the active
  // holder's.
  TPublicChannel* c = GetSelectedChannel(0, 0);
  if (!c || !c->Sample) return;
  const std::string file = LocateFile(c->Sample->FileName);
  struct stat st {};
  // No box appears for a file that is not found or cannot be read; the fields of st are used only
  // after stat has succeeded.
  if (file.empty() || ::stat(file.c_str(), &st) != 0) return;
  char date[32] = "";
  struct tm local {};
  // Turns the file's time into local time for the text below.
  localtime_r(&st.st_mtime, &local);
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
  MsgBox("Properties|" + file + "\nSize: " + std::to_string(int64_t(st.st_size)) + " bytes\nModified: " + date,
         MB_OK | MB_ICONASTERISK);
}

void TPluginMenus::ViewSpecMenuClick(TObject*) {
  TPublicChannel* c = ActiveHolderChannel();
  if (!c) return;
  // One handler serves both view items, so both marks are written whichever was clicked.
  c->Block.ViewMode = ViewSpecMenu->Checked() ? 1 : 0;
  c->Block.ViewStereo = ViewStereoMenu->Checked() ? 1 : 0;
  PluginHostHooks().RefreshEditor(c);
  SetProjectModified(true);
}

// ---- "&Articulator" -----------------------------------------------------------------------

void TPluginMenus::ACCopyMenuClick(TObject*) {
  ResetInternalClipboard(kClipArticulatorState);
  TPublicChannel* c = ActiveHolderChannel();
  if (!c || !c->Articulator) return;
  // Writing starts at the beginning of the stream. The -1 below writes the state, while
  // ACPasteMenuClick passes 0 to read it.
  InternalClipboard.Stream.SetPosition(0);
  c->Articulator->Stream(InternalClipboard.Stream, -1);
}

void TPluginMenus::ACToolMenuClick(TObject* sender) {
  // The cast is not checked, so this handler may be attached to menu items only.
  RunArticulatorTool(ActiveHolderChannel(), int32_t(static_cast<TMenuItem*>(sender)->Tag));
}

void TPluginMenus::ACPasteMenuClick(TObject*) {
  TPublicChannel* c = ActiveHolderChannel();
  // The kind is tested here too, because reading other clipboard contents as a state would give a
  // meaningless curve.
  if (InternalClipboard.ContentKind != kClipArticulatorState || !c || !c->Articulator) return;
  // The automation clip editor's edit bracket does this once it exists: the voices go, the
  // state is read under the mixer lock.
  KillChannelVoices(c);
  {
    // Covers both the reading and the recalculation, so the mixer does not run with a state that
    // is only half in place.
    TMixerLockScope lock;
    // Rewound for each paste, so the same copy can be pasted again and again.
    InternalClipboard.Stream.SetPosition(0);
    c->Articulator->Stream(InternalClipboard.Stream, 0);
    c->RecalcArticulator();
  }
  // Done outside the block, when the lock has been released.
  SetProjectModified(true);
  PluginHostHooks().RefreshEditor(c);
}

// ---- The plugin database's favourites ------------------------------------------------------

namespace {

// The index is the same as in PluginDatabaseLists and PluginDatabaseFiles: 0 for generators, 1 for
// effects.
constexpr const char* kDatabaseBranches[2] = {"Generators", "Effects"};

// The ".tst" files below the folder, as relative names without extension (names keep their
// case as found), sorted; with their paths.
void ReadDatabaseBranch(const std::string& folder, std::vector<std::string>& names, std::vector<std::string>& files) {
  // Name and path travel as a pair through the sort, which keeps the two result lists in step: an
  // index into one fits the other.
  std::vector<std::pair<std::string, std::string>> found;
  std::error_code ec;
  // Errors go into ec instead of being thrown. A missing folder gives empty lists, and an error on
  // the way ends the search with what was found so far.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string ext = it->path().extension().string();
    // Only the copy used for the comparison is lowered, so ".TST" is found too. The cast is needed
    // because tolower is undefined for negative char values.
    for (char& ch : ext) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    if (!it->is_regular_file(ec) || ext != ".tst") continue;
    // "Delay/Echo.tst" below the folder becomes "Delay/Echo"; the slash left in the name later
    // makes the sub-menu.
    fs::path rel = it->path().lexically_relative(folder);
    rel.replace_extension();
    found.emplace_back(rel.string(), it->path().string());
  }
  std::sort(found.begin(), found.end());
  names.clear();
  files.clear();
  for (auto& [name, file] : found) {
    names.push_back(name);
    files.push_back(file);
  }
}

// The favourites menu an item sits in (its category sub-menus between).
TMenuItem* FavouriteRoot(TMenuItem* item, const std::vector<TMenuItem*>& roots) {
  // Climbs from the item itself, so an item in a category sub-menu at any depth still finds its
  // menu.
  for (TMenuItem* m = item; m; m = m->Parent())
    if (std::find(roots.begin(), roots.end(), m) != roots.end()) return m;
  return nullptr;
}

}  // namespace

void TPluginMenus::FillMenuFromList(const std::vector<std::string>& list, TMenuItem* menu, int32_t keep,
                                    const TNotifyEvent& onClick) {
  // The first keep items are the menu's fixed commands. Those after them are deleted from the end,
  // and each deletion lowers the count the loop tests.
  if (!menu) return;
  while (menu->Count() > keep) delete menu->Items(menu->Count() - 1);
  TStringList lines;
  for (const std::string& entry : list) lines.Add(entry);
  // Favourites are split into folders whatever the preset menus' flat setting says.
  TPathSeparatorScope scope("/");
  AppendStrings(menu, lines, onClick, 0);
}

void TPluginMenus::RebuildPluginDatabaseMenus() {
  // Reads the folders anew and refills the menus from them in one go, because the items' tags are
  // indexes into these lists.
  const std::string root = PluginDatabaseFolder();
  for (int32_t k = 0; k < 2; ++k)
    ReadDatabaseBranch(root + kDatabaseBranches[k] + "/", PluginDatabaseLists[k], PluginDatabaseFiles[k]);
  // Voice effects are not offered for slots.
  auto& effects = PluginDatabaseLists[1];
  auto& effectFiles = PluginDatabaseFiles[1];
  // Runs backwards, so an erased entry does not shift those still to be looked at. Name and file
  // go together to keep the indexes equal, and this happens before the menu gets its tags.
  for (size_t i = effects.size(); i-- > 0;)
    if (effects[i].rfind("Voice/", 0) == 0) {
      effects.erase(effects.begin() + std::ptrdiff_t(i));
      effectFiles.erase(effectFiles.begin() + std::ptrdiff_t(i));
    }
  // Keeps the four commands and the separator made in the constructor.
  FillMenuFromList(effects, FavPlugMenu, 5, MakeNotify<&TPluginMenus::PluginSelectItemClick>(this));
  if (TChannelMenus* cm = Form->ChannelMenus) {
    // Three menus share one list and one handler; GeneratorFavouriteClick finds out from which of
    // them the click came. The numbers are the fixed entries each menu keeps.
    const auto click = MakeNotify<&TPluginMenus::GeneratorFavouriteClick>(this);
    FillMenuFromList(PluginDatabaseLists[0], cm->ChanAddMenu, 5, click);
    FillMenuFromList(PluginDatabaseLists[0], cm->LineInsertMenu, 2, click);
    FillMenuFromList(PluginDatabaseLists[0], cm->LineReplaceMenu, 2, click);
  }
}

void TPluginMenus::PluginSelectItemClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item || item->Tag < 0 || item->Tag >= intptr_t(PluginDatabaseFiles[1].size())) return;
  // Copied, so the path stays valid even if the lists are rebuilt before the preset is loaded.
  const std::string file = PluginDatabaseFiles[1][size_t(item->Tag)];
  // Saves before the plugin in the slot is replaced.
  Form->AutoSaveProject(1);
  // The holder the menu was opened on, used unless the submenu is on loan to the main menu.
  TExPlugin* target = Holder();
  if (FavPlugMenu->Parent() != PluginMenu->Items()) {
    // Borrowed by the main menu's "Add": the current mixer track's first free slot.
    const int32_t slot = FindFreeEffectSlot(SelectedTrack);
    if (slot < 0) {
      // Ends here without changing anything, since no slot is chosen by force.
      HintMessageBox("Error|There is no empty effect slot available in the current mixer track, please switch to another.",
                     MB_ICONHAND);
      return;
    }
    target = MixerSlot(SelectedTrack, slot);
    // Opens the mixer if it is hidden, so that the new effect can be seen. It toggles, so it must
    // be called only in that case.
    if (!FXForm || !FXForm->Visible()) ToggleMixerWindow(Form->WorkPanel);
  }
  if (target) LoadPreset(*target, -3, file, std::string());
}

void TPluginMenus::GeneratorFavouriteClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  TChannelMenus* cm = Form->ChannelMenus;
  if (!item || !cm) return;
  // The three menus hold the same items with the same tags, so only the menu above the item tells
  // what to do with the choice.
  TMenuItem* root = FavouriteRoot(item, {cm->ChanAddMenu, cm->LineInsertMenu, cm->LineReplaceMenu});
  // 2 replaces the selected channel, 1 inserts at its place and 0 appends.
  const int32_t mode = root == cm->LineReplaceMenu ? 2 : root == cm->LineInsertMenu ? 1 : 0;
  LoadGeneratorFavourite(int32_t(item->Tag), mode);
}

void TPluginMenus::LoadGeneratorFavourite(int32_t index, int32_t mode) {
  // The index may come from a menu tag or another caller, so it is checked against the current
  // list.
  if (index < 0 || index >= int32_t(PluginDatabaseFiles[0].size())) return;
  const std::string file = PluginDatabaseFiles[0][size_t(index)];
  Form->AutoSaveProject(1);
  TPublicChannel* c = nullptr;
  if (mode == 2) {
    // Replacing needs a selected channel and resets its settings before the load. Its selection
    // stays, whereas a channel added below becomes the only selected one.
    c = GetSelectedChannel(0, 0);
    if (!c) return;
    c->ResetSettings();
  } else {
    // Without an insert position -1 is passed, which puts the channel at the end.
    const int32_t at = mode == 1 ? GetSelectedChannelNum(0, 0) : -1;
    c = AddChannel(at, 0);
    if (!c) return;
    SelectOnlyChannel(c->Index);
  }
  c->LoadFile(file, 1);
  if (c->Kind == ckSampler) c->SetName(std::string());
  // Follows the load, since it works on what was loaded; the editor and the rack are refreshed
  // last and so show the finished channel.
  c->RecalcAll();
  PluginHostHooks().RefreshEditor(c);
  RequestGUIUpdate(TRefresh::ChannelRack);
}

}  // namespace kw
