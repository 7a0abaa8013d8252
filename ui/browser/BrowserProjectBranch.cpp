// The browser's "Current project" branch: the song in memory as rows (the undo history, the
// patterns with their piano-roll and automation content, the plugins in use with their
// parameters, the remote-control links and the project's data folder). It is built only while
// open and rebuilt, whole or one pattern row, when the song tells it of a change.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

#include "core/AllTools.h"
#include "core/ColorTools.h"
#include "core/EngineLocks.h"
#include "core/QuickList.h"
#include "engine/ChanList.h"
#include "engine/DSPPlugin.h"
#include "engine/ExPlugin.h"
#include "engine/FXTrack.h"
#include "engine/HolderThumbnails.h"
#include "engine/PluginHostHooks.h"
#include "engine/PublicChannel.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/controls/QuickTree.h"
#include "midi/RemoteControlServices.h"
#include "song/EventIDs.h"
#include "song/ModelHooks.h"
#include "song/Patterns.h"
#include "song/ProjectSettings.h"
#include "song/RecChannel.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/Undo.h"
#include "ui/browser/SampleListForm.h"

namespace kw {

namespace {

// SelectNodePattern returns this when the row's pattern is already the current one. It lies above
// every slot number, so tests for a positive result still accept it.
constexpr int32_t kCurrentPatternMark = 2147483647;
constexpr uint32_t kEmptyPatternShade = 0x231E15;

std::string Plural(int32_t n, const char* word) { return std::to_string(n) + " " + word + (n > 1 ? "s" : ""); }

// Only the fraction of the stamp counts: 0.75 gives 64800 seconds, shown as 18:00:00. The
// remainder by 86400 turns a time rounded up to midnight into 0:00:00 instead of 24:00:00.
std::string TimeOfDay(double stamp) {
  double day = stamp - std::floor(stamp);
  int32_t seconds = int32_t(std::lround(day * 86400.0)) % 86400;
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

// Walks up the parents; the root itself counts as inside, so callers that want only the rows below
// it test for it separately.
bool InsideProject(TVirtualNode* node, TVirtualNode* root) {
  for (TVirtualNode* p = node; p; p = p->Parent)
    if (p == root) return true;
  return false;
}

}  // namespace

// ---- entry points ------------------------------------------------------------------------------

void TSampleListForm::ForgetProjectBranch() {
  // These pointers refer to rows the tree owns, so they must be cleared whenever the root's
  // children are deleted. A null group also tells AddPluginNode to make a new category.
  fPatternsNode = fHistoryNode = fEffectsNode = fGeneratorsNode = nullptr;
}

// Rebuilds an open branch at once. For a closed one the call below only throws away rows left from
// an earlier opening.
void TSampleListForm::RefreshProjectBranch() {
  TVirtualNode* root = fModel->ProjectRoot();
  TSBNodeInfo* info = fModel->Info(root);
  if (!info || fBranchSuspended > 0) return;
  if (root->Expanded) {
    BuildProjectBranch();
    return;
  }
  ProjectBranchExpanded(false);
}

// Tells whether the branch is open and may be updated. It also has a side effect: a closed branch
// loses its rows and the pointers to them, so callers must not use those pointers after a false
// result.
bool TSampleListForm::ProjectBranchExpanded(bool checkVisible) {
  TVirtualNode* root = fModel->ProjectRoot();
  TSBNodeInfo* info = fModel->Info(root);
  if (fBranchSuspended > 0 || !info) return false;
  // This leaves before the clean-up below, so a hidden browser keeps its rows for now.
  if (checkVisible && !Showing()) return false;
  if (root->Expanded) return true;
  // A closed branch keeps nothing of a song that goes on changing: it builds when opened.
  if (info->Flags & kSBChildrenRead) {
    SBTree->BeginUpdate();
    SBTree->DeleteChildren(root);
    SBTree->EndUpdate();
    ForgetProjectBranch();
    // Clearing both marks makes the next opening build the rows afresh, and the children flag set
    // below lets the empty root still be opened.
    info->Flags &= uint8_t(~kSBChildrenRead);
    root->ChildrenInitialized = false;
    SBTree->SetHasChildren(root, true);
  }
  return false;
}

// Calls nest: refreshing resumes only when each suspension has been lifted, and then one refresh
// catches up with all changes in between. A surplus call to resume is ignored.
void TSampleListForm::SuspendProjectBranch(bool on) {
  if (on) {
    ++fBranchSuspended;
    return;
  }
  if (fBranchSuspended == 0) return;
  if (--fBranchSuspended == 0) RefreshProjectBranch();
}

void TSampleListForm::RefreshCurrentPatternNode() { RefreshPatternNode(CurrentPattern); }

// Updates one pattern's row without rebuilding the branch: the row is found or inserted, then
// AddPatternNode fills it or removes it. Nothing happens while the branch is closed or suspended.
void TSampleListForm::RefreshPatternNode(int32_t pattern) {
  if (pattern < 0 || pattern >= kPatternSlots || !ProjectBranchExpanded(false) || !fPatternsNode) return;
  TVirtualNode* at = nullptr;
  // The rows stand in rising pattern order, so the first ID not below the wanted one is either the
  // row itself or the place to insert before. With rows 1, 3 and 7, pattern 4 goes before 7,
  // pattern 7 is reused and pattern 9 goes last.
  for (auto& child : fPatternsNode->Children) {
    const TSBNodeInfo* info = fModel->Info(child.get());
    if (!info || info->Kind != kSBKindPattern || info->ID >= pattern) {
      at = child.get();
      break;
    }
  }
  SBTree->BeginUpdate();
  const TSBNodeInfo* atInfo = fModel->Info(at);
  TVirtualNode* node = nullptr;
  if (at && atInfo && atInfo->Kind == kSBKindPattern && atInfo->ID == pattern) {
    // AddPatternNode only adds children, so the old ones must go first or they would appear twice.
    SBTree->DeleteChildren(at);
    node = at;
  } else {
    TSBNodeInfo info;
    info.Kind = kSBKindPattern;
    info.ID = pattern;
    node = at ? fModel->InsertNodeBefore(at, std::move(info)) : fModel->AddNode(fPatternsNode, std::move(info));
  }
  // A pattern the options hide has its row deleted again here, even if it was inserted just above.
  AddPatternNode(pattern, node);
  SBTree->EndUpdate();
}

void TSampleListForm::RefreshHistoryNode() {
  // The pointer may be cleared by ProjectBranchExpanded, but that call then returns false, so
  // FillHistoryNode is not reached with a null row.
  if (!fHistoryNode || !ProjectBranchExpanded(false)) return;
  FillHistoryNode();
}

// Opens the branch and leaves the tree inside BeginUpdate, counted in fBranchUpdates. Each call
// must be followed by FocusProjectNode, whatever the result, or the tree stays locked for updates.
// The result tells whether the tree has any row.
bool TSampleListForm::OpenProjectBranch(bool collapse) {
  if (OnEnsureShown) OnEnsureShown();
  if (!TreeBuilt) Reread();
  // A pane showing only opened folders that holds the branch is taken; one without it is left.
  ShowBrowserPaneFor(kBrowserPaneForProject);
  if (!fModel->ProjectRoot()) LeaveOpenedOnlyPane();
  // The root is fetched only now, because the pane switches and re-reads above can replace the
  // tree's rows.
  TVirtualNode* root = fModel->ProjectRoot();
  SBTree->BeginUpdate();
  ++fBranchUpdates;
  if (root) {
    // With collapse, the rows below the root close while the root itself stays open.
    if (collapse && root->Expanded)
      for (auto& child : root->Children) ExpandAll(child.get(), false);
    SBTree->SetExpanded(root, true);
  }
  return SBTree->GetFirst() != nullptr;
}

// Ends the update begun by OpenProjectBranch, then focuses the row and scrolls to it. The update
// ends before the null test, so passing no row still releases the tree.
void TSampleListForm::FocusProjectNode(TVirtualNode* node, bool giveFocus) {
  if (fBranchUpdates > 0) {
    --fBranchUpdates;
    SBTree->EndUpdate();
  }
  if (!node) return;
  FocusQuietly(node);
  MakeRowVisible(node);
  SBTree->Invalidate();
  if (giveFocus && SBTree->CanFocus()) SBTree->SetFocus();
}

// Shows the category whose row kind equals code, or the current pattern's row when code is -1 or
// the patterns kind. True means the branch was opened, even if no row matched.
bool TSampleListForm::ShowProjectCategory(int32_t code) {
  // Following the current pattern never opens the branch, nor takes the keys.
  const bool follow = code == -1;
  // Leaving here is before OpenProjectBranch, so there is no update to end.
  if (follow && (!ProjectBranchExpanded(true) || !fPatternsNode || !fPatternsNode->Expanded)) return false;
  if (!OpenProjectBranch(false)) {
    FocusProjectNode(nullptr);
    return false;
  }
  TVirtualNode* root = fModel->ProjectRoot();
  TVirtualNode* show = nullptr;
  if (code == -1 || code == kSBKindPatterns) {
    if (fPatternsNode) {
      SBTree->SetExpanded(fPatternsNode, true);
      for (auto& child : fPatternsNode->Children) {
        const TSBNodeInfo* info = fModel->Info(child.get());
        if (info && info->Kind == kSBKindPattern && info->ID == CurrentPattern) {
          show = child.get();
          break;
        }
      }
      // The current pattern may have no row when the options hide it; the category row is shown
      // instead.
      if (!show) show = fPatternsNode;
    }
  } else if (root) {
    for (auto& child : root->Children) {
      const TSBNodeInfo* info = fModel->Info(child.get());
      if (info && info->Kind == code) {
        SBTree->SetExpanded(child.get(), true);
        show = child.get();
        break;
      }
    }
  }
  FocusProjectNode(show, !follow);
  return true;
}

// Finds a parameter's row only among plugins already opened and opens nothing itself. The plugin
// row's ID is the holder's event base, and the parameter row's ID is the full event ID.
bool TSampleListForm::SelectProjectParam(int32_t holderEventBase, int32_t eventID) {
  if (!ProjectBranchExpanded(false)) return false;
  for (TVirtualNode* group : {fGeneratorsNode, fEffectsNode}) {
    if (!group || !group->Expanded) continue;
    for (auto& child : group->Children) {
      const TSBNodeInfo* info = fModel->Info(child.get());
      if (!info || info->ID != holderEventBase || !child->Expanded) continue;
      for (auto& param : child->Children)
        if (const TSBNodeInfo* p = fModel->Info(param.get()); p && p->ID == eventID) {
          FocusQuietly(param.get());
          MakeRowVisible(param.get());
          SBTree->Invalidate();
          return true;
        }
      // The plugin was found but lists no such parameter, so searching the other group is
      // pointless.
      return false;
    }
  }
  return false;
}

// ---- building ----------------------------------------------------------------------------------

void TSampleListForm::InitProjectNode(TVirtualNode* node) {
  const TSBNodeInfo* info = fModel->Info(node);
  if (!info) return;
  // The root and the plugin rows are filled on demand here; pattern and history rows get their
  // children when they are made.
  if (info->Kind == kSBKindProject) BuildProjectBranch();
  else if (info->Kind == kSBKindPlugin) AddParameterNodes(node);
}

// Rebuilds the whole branch under one tree update. The old rows are deleted and their pointers
// cleared before new ones are added, and the order of the calls below is the order of the
// categories on screen.
void TSampleListForm::BuildProjectBranch() {
  TVirtualNode* root = fModel->ProjectRoot();
  TSBNodeInfo* rootInfo = fModel->Info(root);
  if (!rootInfo) return;
  SBTree->BeginUpdate();
  SBTree->DeleteChildren(root);
  ForgetProjectBranch();
  AddHistoryNode();
  AddPatternsNode();
  // Going up from slot 0 gives the rising order RefreshPatternNode searches by. Rows the options
  // hide are left out by AddPatternNode.
  for (int32_t p = 0; p < kPatternSlots; ++p) AddPatternNode(p, nullptr);
  AddPluginsInUse();
  AddRemoteControlNodes();
  AddProjectDataNode();
  // This mark tells ProjectBranchExpanded that there are rows to throw away once the branch is
  // closed.
  rootInfo->Flags |= kSBChildrenRead;
  root->ChildrenInitialized = true;
  SBTree->EndUpdate();
}

void TSampleListForm::AddHistoryNode() {
  TSBNodeInfo info;
  info.Kind = kSBKindHistory;
  info.Name = "History";
  info.Tip = "^^Max set to " + std::to_string(UndoLevels()) + " levels^Undo history";
  info.Color = SBColor(4);
  info.Icon = 36;
  fHistoryNode = fModel->AddNode(fModel->ProjectRoot(), std::move(info));
  fModel->UpdateNodeHeight(fHistoryNode);
  FillHistoryNode();
}

// Replaces the rows under the existing History row, so it serves both the first build and later
// refreshes.
void TSampleListForm::FillHistoryNode() {
  TSBNodeInfo* historyInfo = fModel->Info(fHistoryNode);
  if (!historyInfo) return;
  SBTree->BeginUpdate();
  SBTree->DeleteChildren(fHistoryNode);
  const int32_t level = UndoLevel();
  // The highest index comes first. With 5 items and level 2, items 4, 3 and 2 look normal while 1
  // and 0 are drawn as undone.
  for (int32_t i = UndoCount() - 1; i >= 0; --i) {
    const TUndoItem* item = UndoItemAt(i);
    if (!item || item->Kinds == 0) continue;
    TSBNodeInfo info;
    info.Kind = kSBKindUndoItem;
    info.Name = GetUndoItemName(item);
    if (!info.Name.empty() && info.Name[0] >= 'a' && info.Name[0] <= 'z') info.Name[0] = char(info.Name[0] - 'a' + 'A');
    // The undo index is kept because skipped items make a row's position differ from it;
    // ProjectRowPress hands this ID to UndoStep.
    info.ID = i;
    info.Tip = "^^" + TimeOfDay(item->TimeStamp) + "^" + info.Name;
    const bool undone = i < level;
    info.Color = SBColor(undone ? 9 : 1);
    info.Icon = undone ? 32 : 14;
    fModel->UpdateNodeHeight(fModel->AddNode(fHistoryNode, std::move(info)));
  }
  historyInfo->Flags |= kSBChildrenRead;
  fHistoryNode->ChildrenInitialized = true;
  SBTree->SetHasChildren(fHistoryNode, !fHistoryNode->Children.empty());
  SBTree->EndUpdate();
}

TVirtualNode* TSampleListForm::AddCategoryNode(int8_t kind, const char* name, const char* tip, uint16_t icon) {
  // A category's rows are made by the branch itself, never read from a folder.
  TSBNodeInfo info;
  info.Kind = kind;
  info.Name = name;
  info.Tip = tip;
  info.Color = SBColor(4);
  info.Icon = icon;
  TVirtualNode* node = fModel->AddNode(fModel->ProjectRoot(), std::move(info));
  node->ChildrenInitialized = true;
  // The flag is set on the model's own record, since the local one was moved into it.
  fModel->Info(node)->Flags |= kSBChildrenRead;
  fModel->UpdateNodeHeight(node);
  return node;
}

void TSampleListForm::AddPatternsNode() {
  fPatternsNode = AddCategoryNode(kSBKindPatterns, "Patterns", "Automation / scores", 31);
}

// Fills the given row, which must have no children yet, or appends a new one when node is null.
// Slot 0 is not a pattern but the song's initial control values.
void TSampleListForm::AddPatternNode(int32_t p, TVirtualNode* node) {
  if (!fPatternsNode) return;
  const TPatInfo& pattern = PatternTable[p];
  const bool empty = p >= 1 && IsPatternEmpty(p, false) && (!pattern.Notes || pattern.Notes->Count == 0);
  bool drop = false;
  // Hiding applies only while empty patterns are not shown. With automation only set as well, a
  // pattern with 12 notes and no events is hidden too.
  if (p >= 1 && !ShowEmptyPatterns)
    drop = empty || (ShowAutomationOnly && (!pattern.Ctrl || pattern.Ctrl->Count == 0));
  // Slot 0 gets a row only when it has events, which also guarantees that InitialEventValues is
  // not null further down.
  if (p == 0) drop = !InitialEventValues || InitialEventValues->Count == 0;
  if (drop) {
    // This is how a pattern that has just become empty loses its row on a refresh.
    if (node) SBTree->DeleteNode(node);
    return;
  }
  if (!node) {
    TSBNodeInfo fresh;
    fresh.Kind = kSBKindPattern;
    node = fModel->AddNode(fPatternsNode, std::move(fresh));
  }
  TSBNodeInfo* info = fModel->Info(node);
  info->ID = p;
  info->Path.clear();
  std::string base;
  int32_t events = 0;
  if (p == 0) {
    info->Name = "Initialized controls";
    base = "To be reset when the song starts";
    AddEventNodes(node, InitialEventValues);
    events = InitialEventValues->Count;
    info->Color = SBColor(4);
  } else {
    GetPatternName(p, info->Name, true);
    base = "Pattern " + std::to_string(p);
    // Piano rolls are left out under automation only even when empty patterns are shown, so such a
    // row can end up with no children.
    if (pattern.Notes && !ShowAutomationOnly) AddPianoRollNodes(node, p);
    if (pattern.Ctrl) {
      AddEventNodes(node, pattern.Ctrl.get());
      events = pattern.Ctrl->Count;
    }
    // The pattern's own colour (stored blue first), lifted for the dark rows.
    uint32_t colour = SwapRB(ColorAdd(uint32_t(pattern.Colour) & 0xFFFFFFu, 84)) & 0xFFFFFFu;
    if (empty) colour = ColorBlend(colour, kEmptyPatternShade, 128) & 0xFFFFFFu;
    info->Color = 0xFF000000u | colour;
  }
  info->Tip = (events > 0 ? "^^" + Plural(events, "event") : std::string("^^no automation")) + "^" + base;
  info->Kind = kSBKindPattern;
  info->Icon = 31;
  info->Flags |= kSBChildrenRead;
  node->ChildrenInitialized = true;
  SBTree->SetHasChildren(node, !node->Children.empty());
  // A refresh can remove the last child of an open row, which must then not remain marked as open.
  if (node->Children.empty()) node->Expanded = false;
  fModel->UpdateNodeHeight(node);
  SBTree->Invalidate();
}

// Counts the notes per channel in one pass, then adds a row for each channel that has any, in
// channel order.
void TSampleListForm::AddPianoRollNodes(TVirtualNode* node, int32_t p) {
  const TNoteRecChannel* notes = PatternTable[p].Notes.get();
  if (!notes) return;
  const int32_t channels = ChanList().Count();
  std::vector<int32_t> counts(size_t(std::max(channels, 0)), 0);
  for (int32_t k = 0; k < notes->Count; ++k) {
    const TNoteEvent* n = notes->Note(k);
    // Notes on a channel number past the end of the list are skipped, as they would index outside
    // counts.
    if (n->Channel < channels) ++counts[n->Channel];
  }
  for (int32_t c = 0; c < channels; ++c) {
    if (counts[size_t(c)] == 0) continue;
    TPublicChannel* channel = ChanList().GetChannel(c);
    TSBNodeInfo info;
    info.Kind = kSBKindPianoRoll;
    info.Name = (channel ? channel->GetName(0) : std::string()) + " - Piano roll";
    info.ID = c;
    info.Tip = "^^" + Plural(counts[size_t(c)], "note") + "^" + info.Name;
    info.Color = SBColor(1);
    fModel->UpdateNodeHeight(fModel->AddNode(node, std::move(info)));
  }
}

void TSampleListForm::AddEventNodes(TVirtualNode* node, const TRecChannel* container) {
  if (!container) return;
  TQuickList ids(true), counts(true);
  // The two lists run in parallel: the count at position i belongs to the event ID at position i.
  CountEventIds(container, &ids, &counts);
  for (int i = 0; i < ids.Count(); ++i) {
    TSBNodeInfo info;
    info.Kind = kSBKindAutomation;
    info.ID = ids.GetI(i);
    info.Name = GetEventName(info.ID);
    info.Tip = "^^" + Plural(counts.GetI(i), "event") + "^" + info.Name;
    info.Color = SBColor(1);
    fModel->UpdateNodeHeight(fModel->AddNode(node, std::move(info)));
  }
}

// Adds one plugin under its category, making the category when its first plugin arrives. A holder
// with no caption gets no row, so a category without plugins does not appear.
void TSampleListForm::AddPluginNode(TDSPPlugin* holder, bool effect) {
  if (!holder) return;
  const std::string caption = holder->GetCaption(2);
  if (caption.empty()) return;
  // The reference is to the member itself, so a category made below is remembered for the next
  // plugin.
  TVirtualNode*& group = effect ? fEffectsNode : fGeneratorsNode;
  if (!group)
    group = AddCategoryNode(effect ? kSBKindEffects : kSBKindGenerators, effect ? "Effects" : "Generators", "",
                            effect ? 35 : 34);
  TSBNodeInfo info;
  info.Kind = kSBKindPlugin;
  info.Name = caption;
  // The event base identifies the plugin: PluginHolderFromID finds the holder by it, and each
  // parameter's event ID is this base plus its index.
  info.ID = holder->ParamEventIDBase();
  info.Tip = "^^" + std::to_string(holder->NumParams) + (holder->NumParams < 2 ? " parameter" : " parameters") + "^" +
             holder->GetCaption(0);
  info.Color = SBColor(4);
  // A plugin with IconIndex 5 gets icon 773; one without an icon of its own takes its category's.
  info.Icon = holder->IconIndex > 0 ? uint16_t(768 + holder->IconIndex) : fModel->Info(group)->Icon;
  if (fModel->Options.SizeLevel > 0)
    if (auto* ex = dynamic_cast<TExPlugin*>(holder)) {
      // With an error code the existence test does not throw on an unreadable path; the row then
      // simply has no picture.
      std::error_code ec;
      const std::string thumbnail = ThumbnailFile(*ex);
      if (std::filesystem::exists(thumbnail, ec)) info.PictureFile = thumbnail;
    }
  TVirtualNode* node = fModel->AddNode(group, std::move(info));
  // The row can be opened although it has no children yet; InitProjectNode adds the parameters at
  // that moment.
  SBTree->SetHasChildren(node, true);
  fModel->UpdateNodeHeight(node);
}

// Effects come from the mixer slots and generators from the channel list. The mixer is scanned
// first, so Effects stands above Generators.
void TSampleListForm::AddPluginsInUse() {
  for (int32_t track = 0; track < kMixerTrackCount; ++track)
    for (int32_t slot = 0; slot < kMixerSlots; ++slot)
      if (TPluginRack* holder = MixerSlot(track, slot); holder && holder->IsLoaded()) AddPluginNode(holder, true);
  for (int32_t c = 0; c < ChanList().Count(); ++c) AddPluginNode(ChanList().GetChannel(c), false);
  // The tips wait until both groups are filled because they state the counts. A group that was
  // never made has no info and is passed over.
  for (TVirtualNode* group : {fEffectsNode, fGeneratorsNode})
    if (TSBNodeInfo* info = fModel->Info(group))
      info->Tip = "^^" + std::to_string(group->ChildCount()) + " plugins^" +
                  (group == fEffectsNode ? "Effect" : "Generator") + " plugins in use";
}

void TSampleListForm::AddParameterNodes(TVirtualNode* node) {
  TSBNodeInfo* pluginInfo = fModel->Info(node);
  if (!pluginInfo) return;
  SBTree->BeginUpdate();
  // If the holder is no longer found, no rows are added, yet the row is still marked as read
  // below.
  if (TDSPPlugin* holder = PluginHolderFromID(pluginInfo->ID))
    for (const auto& [name, index] : holder->GetParamNames(holder->NumParams)) {
      TSBNodeInfo info;
      info.Kind = kSBKindParam;
      info.Name = name;
      info.ID = pluginInfo->ID + index;
      info.Color = SBColor(1);
      // The plugin's MIDI mapping parameters past its own ones stand back.
      if (index > 4095 && name.starts_with("MIDI ")) info.Color = 0xFF000000u | ColorAdd(SBColor(1), -48);
      // Parameters have nothing beneath them, so they are marked as read from the start.
      info.Flags |= kSBChildrenRead;
      fModel->UpdateNodeHeight(fModel->AddNode(node, std::move(info)));
    }
  pluginInfo->Flags |= kSBChildrenRead;
  SBTree->EndUpdate();
}

// Both lists of links share one category, made at the first link found, so a song without links
// shows none. The list a link comes from decides its tip and icon.
void TSampleListForm::AddRemoteControlNodes() {
  TVirtualNode* group = nullptr;
  for (const TRemoteControlList* list : {&ControllerLinks, &InternalLinks}) {
    const bool midi = list == &ControllerLinks;
    for (const auto& link : *list) {
      if (!link) continue;
      if (!group) group = AddCategoryNode(kSBKindRemoteControl, "Remote control", "Mapping of remote controllers", 37);
      TSBNodeInfo info;
      info.Kind = kSBKindRemoteLink;
      info.ID = link->EventID;
      info.Name = GetEventName(link->EventID);
      info.Tip = midi ? "MIDI controller" : "Internal controller";
      info.Color = SBColor(1);
      info.Icon = midi ? 37 : 2;
      fModel->UpdateNodeHeight(fModel->AddNode(group, std::move(info)));
    }
  }
}

void TSampleListForm::AddProjectDataNode() {
  // Slashes at the end are cut, so /songs/demo// becomes /songs/demo, while a lone / is kept. An
  // empty setting gives no row.
  std::string folder = ProjectSettings.DataFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) return;
  TSBNodeInfo info;
  // This is an ordinary folder row, so unlike the categories it is not marked as read and its
  // contents are left for later.
  info.Kind = kSBKindFolder;
  info.Name = "Project data";
  info.Path = folder;
  info.Color = SBColor(4);
  info.Icon = 33;
  info.SortBy = fModel->Options.SortMode;
  info.Root = std::make_shared<const std::string>(folder);
  // Its side file may hide it like any folder's.
  if (!ReadNodeInfoFile(info, fModel->Options)) return;
  info.Tip = folder;
  TVirtualNode* node = fModel->AddNode(fModel->ProjectRoot(), std::move(info));
  SBTree->SetHasChildren(node, true);
  fModel->UpdateNodeHeight(node);
}

// ---- row actions -------------------------------------------------------------------------------

int32_t TSampleListForm::SelectNodePattern(TVirtualNode* node) {
  const TSBNodeInfo* info = fModel->Info(node);
  if (!info) return 0;
  const int32_t p = info->ID;
  // Tested first so that callers can tell a pattern that was already current from one just picked.
  if (p == CurrentPattern) return kCurrentPatternMark;
  // Slot 0 cannot be selected as a pattern; its 0 is returned and callers see that nothing was
  // picked.
  if (p > 0 && p < kPatternSlots) ModelHooks().SelectPattern(p);
  return p;
}

// Handles a mouse press on a row below the project root. True means the press is used up, false
// leaves it to the caller, as for the root itself and for rows outside the branch.
bool TSampleListForm::ProjectRowPress(TVirtualNode* node, TMouseButton button) {
  const TSBNodeInfo* info = fModel->Info(node);
  TVirtualNode* root = fModel->ProjectRoot();
  if (!info || !root || node == root || !InsideProject(node, root)) return false;
  const bool left = button == TMouseButton::mbLeft, right = button == TMouseButton::mbRight;
  switch (info->Kind) {
    case kSBKindPattern:
      if (left) {
        SBTree->SetExpanded(node, !node->Expanded);
        SelectNodePattern(node);
      } else if (right) {
        FocusQuietly(node);
        SelectNodePattern(node);
        OpenItemMenu(node, true);
      }
      return true;
    case kSBKindPianoRoll:
      if (left) {
        const int32_t picked = SelectNodePattern(node->Parent);
        TPublicChannel* channel = ChanList().GetChannel(info->ID);
        // A piano roll already open on the pattern just picked stays open.
        const bool switched = picked > 0 && picked != kCurrentPatternMark;
        if (channel && !(switched && channel->IsPianoRollOpen())) channel->TogglePianoRoll();
      }
      return true;
    case kSBKindAutomation:
      if (left) {
        const int32_t id = info->ID;
        const int32_t picked = SelectNodePattern(node->Parent);
        const bool switched = picked > 0 && picked != kCurrentPatternMark;
        // Rows under the initial controls belong to slot 0, so picked is 0 and no editor opens. An
        // editor already showing this event after a pattern switch is left alone.
        if (picked > 0 && !(switched && ModelHooks().EditorShowsKey(id))) ModelHooks().OpenEventEdit(id, 0, 0, 0);
      }
      return true;
    case kSBKindRemoteLink:
      if (left) PluginHostHooks().ShowRemoteControlDialog(info->ID);
      return true;
    case kSBKindParam:
      if (left || right) {
        FocusQuietly(node);
        if (left) PluginHostHooks().ShowParamControl(info->ID);
      }
      return true;
    case kSBKindUndoItem:
      // Any press moves the history to that step.
      if (left || right) {
        UndoStep(info->ID);
        // The undo level decides each row's colour and icon, so all are made anew. That deletes
        // the pressed row, and neither node nor info may be used afterwards.
        RefreshHistoryNode();
      }
      return true;
    case kSBKindPlugin:
    case kSBKindPatterns:
    case kSBKindRemoteControl:
    case kSBKindHistory:
      // Only the right button is handled here; a left press returns false and stays with the
      // caller.
      if (right) {
        SBTree->SetFocusedNode(node);
        OpenItemMenu(node, true);
        return true;
      }
      return false;
    default: return false;
  }
}

// Runs when a row is opened rather than just pressed. True means nothing more is to be done; false
// leaves the row to open or close.
bool TSampleListForm::OpenProjectRow(TVirtualNode* node) {
  const TSBNodeInfo* info = fModel->Info(node);
  TVirtualNode* root = fModel->ProjectRoot();
  if (!info || !root || node == root || !InsideProject(node, root)) return false;
  switch (info->Kind) {
    case kSBKindPattern: {
      SelectNodePattern(node);
      // Slot 0 has a fixed name, so there is nothing to rename.
      if (info->ID <= 0) return true;
      // The rename dialog stands beside the row's right end.
      const TRect r = SBTree->GetDisplayRect(node);
      const float scale = MainDispMetrics ? MainDispMetrics->Scale : 1.0f;
      // The point is 8 scaled pixels left of the row's right edge, at half its height: with a
      // right edge of 400 and a scale of 1.5 that is 388.
      const TPoint at = SBTree->ClientToScreen({r.Right - int32_t(8 * scale), (r.Top + r.Bottom) / 2});
      RenamePatternsDialog(at.X, at.Y, info->ID);
      return true;
    }
    case kSBKindPlugin:
      if (TDSPPlugin* holder = PluginHolderFromID(info->ID)) holder->SetEditorVisible(-1);
      return true;
    // The press has already done the work for these rows, so opening them is reported as handled
    // and does nothing more.
    case kSBKindPianoRoll:
    case kSBKindAutomation:
    case kSBKindRemoteLink:
    case kSBKindParam:
    case kSBKindUndoItem:
      return true;
    default: return false;  // the folder-like rows open and close
  }
}

// One handler serves both option items: it flips the item's check, stores it in the matching
// option and refreshes. An open branch is rebuilt; a closed one picks the option up at its next
// opening.
void TSampleListForm::PBOptionMenuClick(TObject* sender) {
  auto* item = static_cast<TMenuItem*>(sender);
  if (!item) return;
  const bool checked = !item->Checked();
  item->SetChecked(checked);
  if (item == PBShowEmptyMenu) ShowEmptyPatterns = checked;
  else ShowAutomationOnly = checked;
  RefreshProjectBranch();
}

void TSampleListForm::PBResetHistoryMenuClick(TObject*) {
  ResetUndoHistory();
  // The old rows hold indexes into the history that was just reset, so they are replaced at once
  // if the branch is open.
  RefreshHistoryNode();
}

void TSampleListForm::PBViewEditorMenuClick(TObject*) {
  if (const TSBNodeInfo* info = fModel->Info(MenuNode))
    if (TDSPPlugin* holder = PluginHolderFromID(info->ID)) holder->SetEditorVisible(-1);
}

}  // namespace kw
