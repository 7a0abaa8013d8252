/*
 * Builds a popup menu for one playlist track and carries out its commands on that track. The menu
 * is built once; each opening through OpenAt stores the track number, refreshes checks, enabled
 * states and the clip source list from the track table and the song's clips, and only then pops
 * up. The click handlers find their target in that stored number, so it has to be set before any
 * of them runs. Where several items share a handler, the item's Tag tells it which choice was
 * clicked. Handlers finish by repainting or re-laying out the track panel where the change shows
 * there, and by reporting changed content to its window where clips or tracks were altered.
 */
#include "ui/playlist/PLTrackMenu.h"

#include <algorithm>

#include "core/EngineLocks.h"
#include "core/MsgForm.h"
#include "engine/ChanList.h"
#include "engine/PatternClips.h"
#include "engine/Channel.h"
#include "engine/PlaylistTracks.h"
#include "engine/PublicChannel.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "song/PLTrackInfo.h"
#include "song/Patterns.h"
#include "song/SongContainers.h"
#include "ui/editors/EventEditForm.h"
#include "ui/playlist/AUTracksPanel.h"
#include "ui/playlist/ClipLanes.h"

namespace kw {

int32_t PlaylistClipTemplate = -1;

namespace {

// Row i of the size submenu shows caption i and applies factor i, so the two tables must stay in
// step. The count 5 in the constructor's loop and the limit 4 in SizeClick follow their length.
constexpr float kSizeFactors[] = {1.0f / 3, 0.5f, 1.0f, 1.5f, 2.0f};
const char* const kSizeCaptions[] = {"33%", "50%", "100%", "150%", "200%"};
// The position of a caption in these tables is the value stored in the track's setting, so
// reordering them would change what existing settings mean. The doubled ampersand displays as a
// single one.
const char* const kPressCaptions[] = {"Retrigger", "Hold && stop", "Hold && motion", "Latch"};
const char* const kMotionCaptions[] = {"Stay", "One shot", "March && wrap", "March && stay",
                                       "March && stop", "Random", "Exclusive random"};
const char* const kSyncCaptions[] = {"Off", "1/4 beat", "1/2 beat", "1 beat", "2 beats", "4 beats", "Auto"};
// The settings of the performance radio groups, in group order.
int32_t TPLTrackInfo::*const kPerfFields[4] = {&TPLTrackInfo::Press, &TPLTrackInfo::Motion, &TPLTrackInfo::TriggerSync,
                                               &TPLTrackInfo::PositionSync};

// Guards the direct indexing of PlaylistTrackTable, also when Track still holds its initial -1.
bool ValidMenuTrack(int32_t t) { return t >= kFirstPlaylistTrack && t <= kLastPlaylistTrack; }

}  // namespace

TPLTrackMenu::TPLTrackMenu(TAUTracksPanel* panel) : TComponent(panel), Panel(panel) {
  Menu = new TQuickPopupMenu(this);
  Menu->SetName("PLTrackMenu");
  TMenuItem* root = Menu->Items();
  // The tag is the item's payload: a choice index, a move direction, or 0 where the handler does
  // not look at it.
  auto add = [](TMenuItem* parent, const std::string& caption, const TNotifyEvent& click, int32_t tag = 0) {
    TQuickMenuItem* item = AddQuickMenuItem(parent, -1, caption, click);
    item->Tag = tag;
    return item;
  };
  RenameItem = add(root, "&Rename / color...", MakeNotify<&TPLTrackMenu::RenameClick>(this));
  AutoNameItem = add(root, "&Auto name", MakeNotify<&TPLTrackMenu::AutoNameClick>(this));
  AutoNameClipsItem = add(root, "Auto name &clips", MakeNotify<&TPLTrackMenu::AutoNameClipsClick>(this));
  PerfItem = add(root, "&Performance settings", TNotifyEvent());
  const TNotifyEvent perf = MakeNotify<&TPLTrackMenu::PerfClick>(this);
  auto radios = [&](int32_t group, const char* heading, const char* const* captions, int32_t count, bool column) {
    // A dash followed by text makes a heading, while a dash alone is a separator.
    TQuickMenuItem* h = add(PerfItem, std::string("-") + heading, TNotifyEvent());
    if (column) h->SetBreak(TMenuBreak::mbBarBreak);
    for (int32_t i = 0; i < count; ++i) {
      TQuickMenuItem* item = add(PerfItem, captions[i], perf, i);
      item->SetRadioItem(true);
      // All four sets sit in the same submenu, so the group indexes 1 to 4 are what keeps a choice
      // in one set from clearing the check in another.
      item->SetGroupIndex(static_cast<uint8_t>(group + 1));
      PerfRadios[group].push_back(item);
    }
  };
  radios(0, "Press", kPressCaptions, 4, false);
  radios(1, "Motion", kMotionCaptions, 7, false);
  radios(2, "Trigger sync", kSyncCaptions, 7, true);
  // These two share the radio items' handler but are not in PerfRadios, so their tag of -1 never
  // reaches a setting.
  QueueItem = add(PerfItem, "Queue", perf, -1);
  TolerantItem = add(PerfItem, "Tolerant", perf, -1);
  // The check flips before the click handler runs, which lets PerfClick simply store the state it
  // finds.
  QueueItem->AutoCheck = TolerantItem->AutoCheck = true;
  radios(3, "Position sync", kSyncCaptions, 7, true);
  SizeItem = add(root, "&Size", TNotifyEvent());
  for (int32_t i = 0; i < 5; ++i) add(SizeItem, kSizeCaptions[i], MakeNotify<&TPLTrackMenu::SizeClick>(this), i);
  LockSizeItem = add(root, "&Lock to this size", MakeNotify<&TPLTrackMenu::LockSizeClick>(this));
  GroupItem = add(root, "&Group with above track", MakeNotify<&TPLTrackMenu::GroupClick>(this));
  GroupItem->AutoCheck = true;
  ColorGroupItem = add(root, "Auto color group", MakeNotify<&TPLTrackMenu::ColorGroupClick>(this));
  add(root, "-", TNotifyEvent());
  SourceItem = add(root, "Current clip source", TNotifyEvent());
  LockContentItem = add(root, "Lock to content", MakeNotify<&TPLTrackMenu::LockContentClick>(this));
  LockContentItem->AutoCheck = true;
  MergeItem = add(root, "Merge pattern clips", MakeNotify<&TPLTrackMenu::MergeClick>(this));
  InstancesItem = add(root, "Send pattern instances here", MakeNotify<&TPLTrackMenu::InstancesClick>(this));
  add(root, "-", TNotifyEvent());
  InsertItem = add(root, "&Insert one", MakeNotify<&TPLTrackMenu::InsertClick>(this));
  DeleteItem = add(root, "Delete", MakeNotify<&TPLTrackMenu::DeleteClick>(this));
  UpItem = add(root, "Move &up", MakeNotify<&TPLTrackMenu::MoveClick>(this), -1);
  DownItem = add(root, "Move &down", MakeNotify<&TPLTrackMenu::MoveClick>(this), 1);
}

void TPLTrackMenu::Prepare() {
  if (!ValidMenuTrack(Track)) return;
  const TPLTrackInfo& info = PlaylistTrackTable[Track];
  // Only a positive LockedHeight means locked; zero and negative values both show as unlocked.
  LockSizeItem->SetChecked(info.LockedHeight > 0);
  GroupItem->SetChecked(info.Grouped != 0);
  LockContentItem->SetChecked(info.LockToContent != 0);
  for (int32_t g = 0; g < 4; ++g)
    for (size_t i = 0; i < PerfRadios[g].size(); ++i)
      PerfRadios[g][i]->SetChecked(static_cast<int32_t>(i) == info.*kPerfFields[g]);
  QueueItem->SetChecked(info.Queue > 0);
  TolerantItem->SetChecked(info.Tolerant > 0);
  int32_t first, last;
  TrackGroupRange(Track, first, last, true);
  // With a single track in the range there is nothing to pass the colour on to.
  ColorGroupItem->SetEnabled(last > first);
  UpItem->SetEnabled(Track > kFirstPlaylistTrack);
  DownItem->SetEnabled(Track < kLastPlaylistTrack);
  // The sources used on the track: audio, then automation channels, then patterns.
  SourceItem->Clear();
  const TNotifyEvent click = MakeNotify<&TPLTrackMenu::SourceClick>(this);
  const char* const headings[3] = {"-Audio clip sources", "-Automation clip sources", "-Pattern clip sources"};
  for (int32_t pass = 0; pass < 3 && SongPlaylist; ++pass) {
    // Starts empty for each pass, so a source appears once per heading, in the order of its first
    // clip in the playlist.
    std::vector<int32_t> seen;
    for (int i = 0; i < SongPlaylist->Count; ++i) {
      const TPLEvent* item = SongPlaylist->Item(i);
      const uint32_t ref = item->Reference();
      // Clip keys run against track numbers: key 199 - 3 = 196 lies on track 3. MergeClick picks
      // its clips by the same two conditions.
      if (ref > 0x5FFFFFFFu || 199 - item->Key != Track) continue;
      const int32_t id = item->Id();
      if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
      TPublicChannel* channel = nullptr;
      int32_t pattern = -1;
      DecodeEditorKey(id, channel, pattern);
      std::string caption;
      if (channel) {
        // Pass 1 takes automation channels and pass 0 every other channel kind; no channel gets
        // through in pass 2, which is left to patterns.
        if ((channel->Kind == ckAutomation) != (pass == 1) || pass == 2) continue;
        caption = channel->GetName(0);
      } else if (pattern >= 0 && pass == 2) {
        GetPatternName(pattern, caption, true);
      } else {
        continue;
      }
      // The heading waits for the first row, so a category without sources leaves no empty
      // heading.
      if (seen.empty()) AddQuickMenuItem(SourceItem, -1, headings[pass], TNotifyEvent());
      seen.push_back(id);
      TQuickMenuItem* row = AddQuickMenuItem(SourceItem, -1, caption, click);
      // SourceClick hands this ID on as the new clip template.
      row->Tag = id;
      row->SetDefault(id == PlaylistClipTemplate);
    }
  }
  SourceItem->SetEnabled(SourceItem->Count() > 0);
}

// An invalid track is still stored but opens nothing. Prepare has to come before either popup
// call, or the menu would show the previous track's states.
void TPLTrackMenu::OpenAt(int32_t track, int32_t x, int32_t y, TMenuItem* item) {
  Track = track;
  if (!ValidMenuTrack(Track)) return;
  Prepare();
  if (item)
    Menu->PopupAt(x, y, item, nullptr);
  else
    Menu->Popup(x, y);
}

void TPLTrackMenu::RenameClick(TObject*) {
  if (!ValidMenuTrack(Track)) return;
  RenamePlaylistTrack(0, 0, Track, 0);
  Panel->Invalidate();
}

void TPLTrackMenu::AutoNameClick(TObject*) {
  AutoNamePlaylistTrack(Track);
  Panel->ApplyTrackHeight();
}

void TPLTrackMenu::AutoNameClipsClick(TObject*) {
  AutoNameTrackClips(Track);
  Panel->Invalidate();
}

// Any click rewrites both check settings, but a radio setting changes only in the group that holds
// the clicked item. Clicking "March && wrap" finds the item in group 1 with tag 2, so Motion
// becomes 2 and the other three settings stay.
void TPLTrackMenu::PerfClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item || !ValidMenuTrack(Track)) return;
  // Held until the handler returns, so the settings are changed together under the mixer lock.
  TMixerLockScope lock;
  TPLTrackInfo& info = PlaylistTrackTable[Track];
  info.Queue = QueueItem->Checked() ? 1 : 0;
  info.Tolerant = TolerantItem->Checked() ? 1 : 0;
  for (int32_t g = 0; g < 4; ++g)
    if (std::find(PerfRadios[g].begin(), PerfRadios[g].end(), item) != PerfRadios[g].end())
      info.*kPerfFields[g] = static_cast<int32_t>(item->Tag);
}

void TPLTrackMenu::SizeClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item || !ValidMenuTrack(Track)) return;
  TPLTrackInfo& info = PlaylistTrackTable[Track];
  info.Size = kSizeFactors[std::clamp<int32_t>(static_cast<int32_t>(item->Tag), 0, 4)];
  // Picking a size releases the height lock: a locked height of 40 becomes -40, which counts as
  // unlocked.
  if (info.LockedHeight > 0) info.LockedHeight = -info.LockedHeight;
  Panel->ApplyTrackHeight();
}

void TPLTrackMenu::LockSizeClick(TObject*) {
  if (!ValidMenuTrack(Track)) return;
  TPLTrackInfo& info = PlaylistTrackTable[Track];
  // Unlocking negates the stored height, while locking takes the current height afresh instead of
  // the negated one. The minimum of 1 matters because a stored 0 would read as unlocked.
  info.LockedHeight = info.LockedHeight > 0 ? -info.LockedHeight : std::max(1, info.Height);
  Panel->ApplyTrackHeight();
}

void TPLTrackMenu::GroupClick(TObject*) {
  if (!ValidMenuTrack(Track)) return;
  PlaylistTrackTable[Track].Grouped = GroupItem->Checked() ? 1 : 0;
  Panel->ApplyTrackHeight();
}

void TPLTrackMenu::ColorGroupClick(TObject*) {
  if (!ValidMenuTrack(Track)) return;
  int32_t first, last;
  TrackGroupRange(Track, first, last, true);
  const int32_t colour = PlaylistTrackTable[Track].Colour;
  // Each track is given its own name back, so only the colour spreads through the group.
  for (int32_t t = first; t <= last; ++t) SetPLTrackNameAndColor(t, PlaylistTrackTable[t].Name, colour);
  Panel->Invalidate();
}

void TPLTrackMenu::SourceClick(TObject* sender) {
  if (auto* item = dynamic_cast<TMenuItem*>(sender)) SetPlaylistClipTemplate(static_cast<int32_t>(item->Tag));
}

void TPLTrackMenu::LockContentClick(TObject*) {
  SetTrackLockToContent(Track, LockContentItem->Checked());
  Panel->Invalidate();
}

void TPLTrackMenu::MergeClick(TObject*) {
  if (!ValidMenuTrack(Track) || !SongPlaylist) return;
  // The track's clips are the selection the merge takes, groups or not.
  SongPlaylist->DeselectAll();
  for (int i = 0; i < SongPlaylist->Count; ++i) {
    TPLEvent* item = SongPlaylist->Item(i);
    // Bit 0x80 marks a clip as selected. Every clip on the track that passes the reference limit
    // gets it, not just pattern clips, and the user's earlier selection is gone afterwards.
    if (item->Reference() <= 0x5FFFFFFFu && 199 - item->Key == Track) item->FlagsByte |= 0x80;
  }
  MergePatternClips(false);
  Panel->Window->ContentChanged();
}

void TPLTrackMenu::InstancesClick(TObject*) {
  if (!ValidMenuTrack(Track)) return;
  PatternInstancesIntoClips(-2, true, -1, true, Track, 0);
  // A name the track already has is kept; only an unnamed track gets an automatic one.
  if (PlaylistTrackTable[Track].Name.empty()) AutoNamePlaylistTrack(Track);
  Panel->Window->ContentChanged();
  Panel->ApplyTrackHeight();
}

void TPLTrackMenu::InsertClick(TObject*) {
  InsertPlaylistTrack(Track);
  Panel->Window->ContentChanged();
  Panel->ApplyTrackHeight();
}

void TPLTrackMenu::DeleteClick(TObject*) {
  if (!ValidMenuTrack(Track)) return;
  if (MsgBox("Confirm|The selected track is about to be deleted (no undo).", MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
    return;
  DeletePlaylistTrack(Track);
  Panel->Window->ContentChanged();
  Panel->ApplyTrackHeight();
}

void TPLTrackMenu::MoveClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item) return;
  // The tag is -1 for up and 1 for down. Track itself keeps its old number until the menu is
  // opened again.
  MovePlaylistTrack(Track, static_cast<int32_t>(item->Tag));
  Panel->Window->ContentChanged();
  Panel->ApplyTrackHeight();
}

}  // namespace kw
