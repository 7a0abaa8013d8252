/*
 * Fills and runs the context menu of a playlist clip, and holds the related clip commands for
 * source selection, chopping and placing. OpenFor copies the clip under the pointer into Clip,
 * Prepare fits the captions and submenus to its kind, and the popup then calls one of the click
 * handlers. Because the menu works on a copy, the handlers that edit that clip find it again with
 * FindClip and do nothing when it is gone. Choices inside submenus travel in the Tag of the
 * clicked item. Where both locks are needed, the mixer lock is taken first and the song lock
 * inside it.
 */
#include "ui/playlist/ClipMenu.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "audio/WAVFiles.h"
#include "core/ColorTools.h"
#include "core/EngineLocks.h"
#include "core/GUIUpdate.h"
#include "core/FileNames.h"
#include "core/HintBar.h"
#include "core/MsgForm.h"
#include "core/UserQuestions.h"
#include "engine/AudioOutput.h"
#include "engine/ChanList.h"
#include "engine/Channel.h"
#include "engine/ChannelCommands.h"
#include "engine/ChannelLoad.h"
#include "engine/ClipChannel.h"
#include "engine/ClipChop.h"
#include "engine/FileLocator.h"
#include "engine/PlaylistClips.h"
#include "engine/PublicChannel.h"
#include "engine/SongTransport.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickMenuProp.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/controls/NoPaintSelector.h"
#include "midi/RemoteControlServices.h"
#include "song/EventIDs.h"
#include "song/ModelSwitches.h"
#include "song/PLTrackInfo.h"
#include "engine/PatternClips.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/Undo.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/SnapPanel.h"
#include "ui/main/WindowHooks.h"
#include "ui/playlist/ClipLanes.h"
#include "ui/playlist/PLTrackMenu.h"

namespace kw {

namespace {

// The channel a clip plays. References above 0x5FFFFFFF are turned away before decoding, and the
// result starts as null, so callers have to test it.
TPublicChannel* ChannelOfClip(const TPLEvent& clip) {
  TPublicChannel* channel = nullptr;
  int32_t pattern = -1;
  if (clip.Reference() > 0x5FFFFFFFu) return nullptr;
  DecodeEditorKey(clip.Id(), channel, pattern);
  return channel;
}

// The number of the pattern the clip plays, or -1 when its source is something else; callers test
// for >= 0 to tell the two families apart.
int32_t PatternOfClip(const TPLEvent& clip) {
  return IsPatternItemRef(clip.Reference()) ? RefPattern(clip.Reference()) : -1;
}

bool IsAudioClip(const TPLEvent& clip) {
  const TPublicChannel* c = ChannelOfClip(clip);
  return c && c->Kind == ckAudioClip;
}

// The way back from ChannelOfClip: the id a clip needs to play this channel. The channel must not
// be null.
int32_t ChannelClipRef(const TPublicChannel* channel) { return channel->HolderID() + static_cast<int32_t>(kClipRefLow); }

// The envelope of an automation clip channel: two points, the second length ticks after the
// first.
void ShapeEnvelope(TPublicChannel* channel, float first, float second, int32_t length) {
  // A channel without an articulator, or an envelope with fewer than two points, is left as it is;
  // the code below writes points 0 and 1 without further checks.
  if (!channel || !channel->Articulator) return;
  TMEnvPoints& points = channel->Articulator->Envelope->Points;
  if (points.size() < 2) return;
  points[0].Value = first;
  points[1].Value = second;
  // Ticks become quarter notes here: 192 ticks at a SongPPQ of 96 give 2.0. The max keeps a
  // SongPPQ of 0 from dividing by zero.
  points[1].TimeOffset = static_cast<float>(double(length) / std::max(1, SongPPQ));
  channel->Articulator->Envelope->Recalculate();
}

// A clip of an automation channel where the menu's clip lies, added as a drawn clip is.
int32_t AddAutomationClipAt(const TPLEvent& from, TPublicChannel* channel, int32_t position) {
  // Starting from a copy keeps the track of the menu's clip. The new source has to be set before
  // the offsets and the length, since both are worked out for the source the clip names at that
  // moment.
  TPLEvent clip = from;
  clip.SetId(ChannelClipRef(channel));
  clip.Pos = position;
  // Bit 0x80 is the selection mark; the new clip must not inherit it from a selected original.
  clip.FlagsByte &= static_cast<uint8_t>(~0x80);
  InitPLEventOffsets(&clip);
  clip.Length = GetClipLength(&clip);
  // Only the insertion needs the song lock. Both callers already hold the mixer lock at this
  // point.
  TSongLockScope song;
  return SongPlaylist->AddEvent(&clip);
}

}  // namespace

// Builds the fixed part of the menu once. Items that change with the clip are kept in members so
// that Prepare can recaption, hide, check or refill them at each opening.
TEEAUMenu::TEEAUMenu(TEventPanel_AU* lanes) : TComponent(lanes), Lanes(lanes) {
  Menu = new TQuickPopupMenu(this);
  Menu->SetName("EEAUMenu");
  Menu->OnOpenWindow = MakeEvent<&TEEAUMenu::OpenWindow>(this);
  TMenuItem* root = Menu->Items();
  // The tag is how one handler serves several items: UniqueClick gets 0 or 1, RegionClick a region
  // index or -1, ChopClick the chop mode. The item is returned so that the caller can keep it or
  // make it the default.
  auto add = [](TMenuItem* parent, const std::string& caption, const TNotifyEvent& click, int32_t tag = 0) {
    TQuickMenuItem* item = AddQuickMenuItem(parent, -1, caption, click);
    item->Tag = tag;
    return item;
  };
  SourceHeading = add(root, "-Clip source", TNotifyEvent());
  PreviewItem = add(root, "&Preview", MakeNotify<&TEEAUMenu::PreviewClick>(this));
  SourceMenu = add(root, "&Select channel", TNotifyEvent());
  SettingsItem = add(root, "&Channel settings", MakeNotify<&TEEAUMenu::SettingsClick>(this));
  EnvelopeItem = add(root, "Edi&t envelope...", TNotifyEvent());
  BrowserItem = add(root, "&Open in project browser", TNotifyEvent());
  BrowserItem->SetVisible(false);
  RenameItem = add(root, "&Rename / color...", MakeNotify<&TEEAUMenu::RenameClick>(this));
  UniqueItem = add(root, "&Make unique", MakeNotify<&TEEAUMenu::UniqueClick>(this), 0);
  SimilarItem = add(root, "Select all similar clips", MakeNotify<&TEEAUMenu::SimilarClick>(this));
  DeleteItem = add(root, "Delete", MakeNotify<&TEEAUMenu::DeleteClick>(this));
  RegionHeading = add(root, "-Region", TNotifyEvent());
  RegionMenu = add(root, "Select region", TNotifyEvent());
  // Has to stay the first row of the region submenu: Prepare deletes the rows after it before it
  // lists the sample's regions.
  FullItem = add(RegionMenu, "Full", MakeNotify<&TEEAUMenu::RegionClick>(this), -1);
  FullItem->SetDefault(true);
  ChopMenu = add(root, "Chop", TNotifyEvent());
  const TNotifyEvent chop = MakeNotify<&TEEAUMenu::ChopClick>(this);
  ChopRegionsItem = add(ChopMenu, "Chop into regions", chop, cmRegions);
  add(ChopMenu, "&Dull auto-slicing", chop, cmDullSlices);
  add(ChopMenu, "&Medium auto-slicing", chop, cmMediumSlices);
  add(ChopMenu, "&Sharp auto-slicing", chop, cmSharpSlices);
  TrimItem = add(ChopMenu, "Trim outside selection", chop, cmTrim);
  add(ChopMenu, "Chop in beats", chop, cmBeats);
  add(ChopMenu, "Chop in bars", chop, cmBars);
  add(ChopMenu, "Beat shuffle", chop, cmBeatShuffle);
  add(ChopMenu, "Stutter 1", chop, cmStutter1);
  add(ChopMenu, "Stutter 2", chop, cmStutter2);
  add(ChopMenu, "Stutter 3", chop, cmStutter3);
  SampleHeading = add(root, "-Sample", TNotifyEvent());
  UniqueSampleItem = add(root, "Make &unique as sample", MakeNotify<&TEEAUMenu::UniqueClick>(this), 1);
  EditSampleItem = add(root, "&Edit sample", MakeNotify<&TEEAUMenu::EditSampleClick>(this));
  PitchItem = add(root, "&Pitch-correct sample", MakeNotify<&TEEAUMenu::PitchClick>(this));
  DetectItem = add(root, "&Detect tempo", MakeNotify<&TEEAUMenu::DetectClick>(this));
  FitItem = add(root, "&Fit to tempo", MakeNotify<&TEEAUMenu::FitClick>(this));
  FitItem->Hint = "Auto-stretch";
  AutomationHeading = add(root, "-Automation", TNotifyEvent());
  AutomateMenu = add(root, "&Automate", TNotifyEvent());
  add(AutomateMenu, "&Panning", MakeNotify<&TEEAUMenu::AutomateClick>(this), 0);
  add(AutomateMenu, "&Volume", MakeNotify<&TEEAUMenu::AutomateClick>(this), 1)->SetDefault(true);
  CrossfadeMenu = add(root, "Cross&fade with", TNotifyEvent());
  EnvelopeHeading = add(root, "-Envelope", TNotifyEvent());
}

TEventEditForm* TEEAUMenu::Window() const { return Lanes->Window; }

// Pattern is tested first, then the channel. A channel that is not an audio clip counts as
// automation, and -1 means that the clip has no usable source. Prepare uses the result as an index
// into its three headings.
int32_t TEEAUMenu::ClipKind() const {
  if (PatternOfClip(Clip) >= 0) return ckMenuPattern;
  const TPublicChannel* c = ChannelOfClip(Clip);
  if (!c) return -1;
  return c->Kind == ckAudioClip ? ckMenuAudio : ckMenuAutomation;
}

// Finds the menu's clip in the song as it is now, since the list may have changed after the menu
// opened. It gives -1 when there is no playlist or no match, so a handler that got an index may
// use SongPlaylist without a test of its own.
int32_t TEEAUMenu::FindClip() const {
  if (!SongPlaylist) return -1;
  // The same clip: its source, place and range (its length may have been recomputed since).
  auto same = [this](const TPLEvent* e) {
    return e->Id() == Clip.Id() && e->Pos == Clip.Pos && e->Key == Clip.Key && e->StartOffset == Clip.StartOffset &&
           e->EndOffset == Clip.EndOffset;
  };
  // The remembered index goes first. That is quick, and it picks the clicked clip when two clips
  // are equal in all the compared fields; the search below would return the first of them.
  if (ClipIndex >= 0 && ClipIndex < SongPlaylist->Count && same(SongPlaylist->Item(ClipIndex))) return ClipIndex;
  for (int i = 0; i < SongPlaylist->Count; ++i)
    if (same(SongPlaylist->Item(i))) return i;
  return -1;
}

// Opens the menu at the given point for the clip at index; an index outside the list does nothing.
// Clip has to be set before GetItemColor and Prepare, and ClipColor before Popup, because
// OpenWindow reads it while the window opens.
void TEEAUMenu::OpenFor(int32_t index, int32_t x, int32_t y) {
  if (!SongPlaylist || index < 0 || index >= SongPlaylist->Count) return;
  Clip = *SongPlaylist->Item(index);
  ClipIndex = index;
  ClipColor = Lanes->GetItemColor(Clip);
  Prepare();
  Menu->Popup(x, y);
}

void TEEAUMenu::OpenWindow(TObject*, TQuickPopupMenuWindow* window) {
  // The menu wears its clip's colour. Its look takes platform colours (red in the low byte),
  // as the clip's is: it turns them into pixels itself when it draws.
  if (window) window->Props().SetBaseColor(ClipColor & 0xFFFFFFu);
}

// Brings the reused menu into line with Clip. The submenus built from song data are emptied before
// they are filled, or rows of the clip shown before would remain.
void TEEAUMenu::Prepare() {
  const int32_t kind = ClipKind();
  const bool audio = kind == ckMenuAudio;
  TPublicChannel* channel = ChannelOfClip(Clip);
  const int32_t pattern = PatternOfClip(Clip);
  // 1. Only "Full" stays of the regions.
  while (RegionMenu->Count() > 1) RegionMenu->Delete(RegionMenu->Count() - 1);
  // 2. Captions and the audio clips' own items.
  static const char* const headings[3] = {"-Audio clip", "-Automation clip", "-Pattern clip"};
  // The kind is -1 for a clip without a source, which must not reach the array; such a clip gets
  // the neutral heading.
  SourceHeading->SetCaption(kind >= 0 ? headings[kind] : "-Clip source");
  SourceMenu->SetCaption(std::string("&Select source ") + (kind == ckMenuPattern ? "pattern" : "channel"));
  SettingsItem->SetCaption(kind == ckMenuPattern ? "&Edit pattern" : "&Channel settings");
  for (TMenuItem* item : {SampleHeading, UniqueSampleItem, EditSampleItem, PitchItem, DetectItem, FitItem,
                          AutomationHeading, AutomateMenu, ChopMenu, CrossfadeMenu})
    item->SetVisible(audio);
  EnvelopeItem->SetVisible(false);
  EnvelopeHeading->SetVisible(false);
  // 3. The regions of the sample, the one the clip plays checked.
  FullItem->SetChecked(Clip.StartOffset < 0 && !audio);
  // The channel needs no null test here: audio is true only if ClipKind found a channel for the
  // same clip.
  if (audio && channel->Sample) {
    const TChanWAVSample& sample = *channel->Sample;
    // The result is a region index, or -1 when the clip plays none of the regions, in which case
    // "Full" gets the check mark.
    const int32_t playing = FindClipRegion(channel, Clip);
    FullItem->SetChecked(playing == -1);
    const TNotifyEvent click = MakeNotify<&TEEAUMenu::RegionClick>(this);
    for (int i = 0; i < static_cast<int>(sample.Regions.size()); ++i) {
      TQuickMenuItem* item = AddQuickMenuItem(RegionMenu, -1, sample.GetRegionName(i), click);
      item->Tag = i;
      // An unnamed region is shown by its position counted from 1, so index 0 reads "Region 1".
      item->Hint = sample.Regions[i].RegionName.empty() ? "Region " + std::to_string(i + 1) : sample.Regions[i].RegionName;
      item->SetChecked(i == playing);
    }
    ChopRegionsItem->SetEnabled(!sample.Regions.empty());
  }
  int32_t selStart, selEnd;
  // The two variables have no value until GetSelectionRange succeeds, so its result must stay the
  // first operand. An empty selection leaves nothing to trim to and disables the item.
  TrimItem->SetEnabled(Window()->GetSelectionRange(selStart, selEnd, 0) && selEnd > selStart);
  // 4. The sources of the same family.
  SourceMenu->Clear();
  const TNotifyEvent source = MakeNotify<&TEEAUMenu::SourceClick>(this);
  if (channel) {
    for (int32_t i = 0; i < ChanList().Count(); ++i) {
      TPublicChannel* c = ChanList().GetChannel(i);
      // Lists clip channels of the same family only: audio clips for an audio clip, the other clip
      // channels for an automation clip.
      if (!c->ClipChannel || (c->Kind == ckAudioClip) != audio) continue;
      TQuickMenuItem* row = AddQuickMenuItem(SourceMenu, -1, c->GetName(0), source);
      row->Tag = i;
      row->SetChecked(c == channel);
    }
  } else if (pattern >= 0) {
    // Pattern numbers start at 1.
    for (int32_t p = 1; p < kPatternSlots; ++p) {
      // Empty patterns are left out, except the one the clip plays now, so that the list has a
      // checked row even for an empty pattern.
      if (p != pattern && IsPatternEmpty(p, true)) continue;
      std::string name;
      GetPatternName(p, name, false);
      TQuickMenuItem* row = AddQuickMenuItem(SourceMenu, -1, name, source);
      row->Tag = p;
      row->SetChecked(p == pattern);
    }
  }
  // 5. The other audio clips overlapping this one.
  CrossfadeMenu->Clear();
  // This vector and the submenu's rows are filled together: a row's tag is the index of its clip
  // here, so both have to be cleared together as well.
  CrossfadeClips.clear();
  if (audio && SongPlaylist) {
    const TNotifyEvent fade = MakeNotify<&TEEAUMenu::CrossfadeClick>(this);
    for (int i = 0; i < SongPlaylist->Count && int32_t(CrossfadeClips.size()) < kMaxCrossfadeRows; ++i) {
      const TPLEvent& other = *SongPlaylist->Item(i);
      // Clips of the same source are skipped, this clip among them. Ends are exclusive: a clip
      // from 0 to 96 and one starting at 96 touch but do not overlap, so the second gets no row.
      if (other.Id() == Clip.Id() || other.Pos >= Clip.Pos + Clip.Length || other.Pos + other.Length <= Clip.Pos ||
          !IsAudioClip(other))
        continue;
      TPublicChannel* c = ChannelOfClip(other);
      TQuickMenuItem* row = AddQuickMenuItem(CrossfadeMenu, -1, c->GetName(0), fade);
      row->Tag = static_cast<int32_t>(CrossfadeClips.size());
      row->SetImageIndex(c->IconIndex);
      // Stored as a copy, not as an index, because indices in the playlist may shift before the
      // row is clicked.
      CrossfadeClips.push_back(other);
    }
  }
  // With no candidates the entry is greyed out, so it does not open an empty submenu.
  CrossfadeMenu->SetEnabled(!CrossfadeClips.empty());
}

// Plays the clip's source. A pattern goes through the transport, with the clip's part as the time
// selection; a channel clip is started directly as a voice of its channel under the mixer lock.
void TEEAUMenu::PreviewClick(TObject*) {
  // Without an output there is nothing to hear.
  if (!AudioOutputOpen()) return;
  const int32_t pattern = PatternOfClip(Clip);
  if (pattern >= 0) {
    double start, end;
    GetClipSourceRange(&Clip, start, end);
    ModelHooks().SelectPattern(pattern);
    SetPlayMode(0, 0);
    SetAllTimeSelections(static_cast<int32_t>(start), static_cast<int32_t>(end), -1);
    // Played again from the start of the clip's part.
    SetTransportState(0, 0);
    // The state goes to 0 just before this, so a pattern that is already playing is restarted and
    // does not simply run on.
    SetTransportState(1, 0);
    return;
  }
  TPublicChannel* channel = ChannelOfClip(Clip);
  if (!channel) return;
  TMixerLockScope lock;
  PlayClipItem(channel, Clip, 0, true);
}

// Gives the clip another source of its family. When the clip is selected, the other selected clips
// of that family follow it.
void TEEAUMenu::SourceClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  const int32_t index = FindClip();
  if (!item || index < 0) return;
  const bool pattern = PatternOfClip(Clip) >= 0;
  // The tag is a pattern number or a channel index. For a channel, the index goes into the upper
  // 16 bits: index 3 gives 3 * 65536 = 196608, plus kClipRefLow.
  const int32_t id = pattern ? static_cast<int32_t>(PatternItemRef(static_cast<int32_t>(item->Tag)))
                             : static_cast<int32_t>(item->Tag) * 65536 + static_cast<int32_t>(kClipRefLow);
  // The undo step has to be saved before the first clip is changed.
  SaveUndo(pattern ? "clip source pattern selection" : "source channel selection", Window()->ItemUndoKind);
  {
    TSongLockScope song;
    auto repoint = [id](TPLEvent* clip) {
      // A clip that already plays this source is left alone, which keeps the range it was cut to.
      // For the others the old range belonged to another source, so the offsets are set anew.
      if (clip->Id() == id) return;
      clip->SetId(id);
      InitPLEventOffsets(clip);
    };
    TPLEvent* clip = SongPlaylist->Item(index);
    // Read before the change; it decides whether the selection is involved at all. An unselected
    // clip changes alone, even while other clips are selected.
    const bool selected = (clip->FlagsByte & 0x80) != 0;
    repoint(clip);
    if (selected)
      for (int i = 0; i < SongPlaylist->Count; ++i) {
        TPLEvent* other = SongPlaylist->Item(i);
        if ((other->FlagsByte & 0x80) && other->Reference() <= 0x5FFFFFFFu &&
            IsPatternItemRef(other->Reference()) == pattern)
          repoint(other);
      }
  }
  // The clip is what the next one drawn plays.
  SetPlaylistClipTemplate(id);
  // The clips may now play sources of another length, so the lengths are brought up to date before
  // the window hears of the change.
  UpdatePlaylistItemLengths(pattern ? 4 : 1);
  Window()->ContentChanged();
}

// A pattern clip opens the pattern editor on the part of the pattern that it plays. A channel clip
// makes its channel the only selected one and shows that channel's editor.
void TEEAUMenu::SettingsClick(TObject*) {
  const int32_t pattern = PatternOfClip(Clip);
  if (pattern >= 0) {
    double start, end;
    GetClipSourceRange(&Clip, start, end);
    OpenPatternEditorAt(pattern, static_cast<int32_t>(start), static_cast<int32_t>(end), static_cast<int32_t>(start));
    return;
  }
  if (TPublicChannel* channel = ChannelOfClip(Clip)) {
    SelectOnlyChannel(channel->Index);
    channel->SetEditorVisible(1);
  }
}

// The dialogs are placed from the lanes' top left corner in screen coordinates. The repaint
// follows because clips show the name and colour of their source.
void TEEAUMenu::RenameClick(TObject*) {
  const int32_t pattern = PatternOfClip(Clip);
  const TPoint at = Lanes->ClientToScreen({0, 0});
  if (pattern >= 0) RenamePatternsDialog(at.X, at.Y, pattern);
  else if (TPublicChannel* channel = ChannelOfClip(Clip)) channel->RenameDialog(at.X, at.Y);
  Lanes->Invalidate();
}

// Gives this clip a source of its own, for both "Make unique" (tag 0) and "Make unique as sample"
// (tag 1). A pattern clip is handled by MakePatternClipUnique. For a channel clip the channel is
// duplicated and only this clip is pointed at the copy.
void TEEAUMenu::UniqueClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  int32_t index = FindClip();
  if (!item || index < 0) return;
  bool shared = false;
  // Stops at the first other clip with the same source. The question below appears only when there
  // is none.
  for (int i = 0; i < SongPlaylist->Count && !shared; ++i) shared = i != index && SongPlaylist->Item(i)->Id() == Clip.Id();
  if (!shared && MsgBox("Confirm|This clip is not used anywhere else in the playlist, do you want to make it unique anyway?",
                        MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
    return;
  const int32_t pattern = PatternOfClip(Clip);
  if (pattern >= 0) {
    TMixerLockScope lock;
    MakePatternClipUnique(index);
    Window()->ContentChanged();
    return;
  }
  TPublicChannel* old = ChannelOfClip(Clip);
  if (!old) return;
  // Writing a sample needs an audio clip that plays a part of it. A negative start means that no
  // range is set; then the whole channel is duplicated, as with tag 0.
  const bool asSample = item->Tag == 1 && old->Kind == ckAudioClip && Clip.StartOffsetF() >= 0 && old->Sample;
  std::string written;
  if (asSample) {
    std::string path = LocateFile(old->Sample->FileName);
    if (path.empty()) path = old->Sample->FileName;
    const size_t dot = path.find_last_of('.');
    // Cuts the extension, but only when the last dot belongs to the file name: "/a/kick.wav"
    // becomes "/a/kick", while "/a.b/kick" keeps its dot because a slash follows it.
    if (dot != std::string::npos && path.find('/', dot) == std::string::npos) path.erase(dot);
    written = MakeUniqueFileName(path + " - Part_1.wav");
    int32_t filter = 1;
    // The dialog and the writing of the file come before any lock is taken, so audio is not held
    // up by them. Cancelling leaves the song unchanged.
    if (!FileDialog(true, "Save sample selection", "WAV file (*.wav)|*.wav", filter, written)) return;
    const int32_t first = static_cast<int32_t>(std::lround(old->Sample->MsToScaledSamples(Clip.StartOffsetF())));
    const int32_t end = static_cast<int32_t>(std::lround(old->Sample->MsToScaledSamples(Clip.EndOffsetF())));
    // The clip's end is exclusive and the function takes the last sample, hence the -1: a range
    // from 100 to 200 writes samples 100 to 199.
    if (!SaveWAVRangeToFile(*old->Sample, written, first, 0, end - 1)) {
      MsgBox("Error|Could not write " + written, MB_OK | MB_ICONHAND);
      return;
    }
  }
  TPublicChannel* copy = nullptr;
  int32_t drawn = -1;
  {
    TMixerLockScope lock;
    copy = AddChannel(old->Index + 1, 0);
    if (!copy) return;
    // The copy plays what the old one played, or the written part of its sample.
    CopyChannelState(old, copy);
    copy->SetName(UniqueChannelName(copy, old->GetName(1)));
    // Must come after CopyChannelState, which would otherwise put the old channel's state over the
    // newly loaded part.
    if (asSample) copy->LoadFile(written, 0);
    {
      TSongLockScope song;
      // Searched again, because the first index dates from before the question and the dialog. If
      // the clip has gone meanwhile, the new channel stays without a clip and drawn remains -1,
      // which leaves the template alone.
      index = FindClip();
      if (index >= 0) {
        TPLEvent* clip = SongPlaylist->Item(index);
        clip->SetId(ChannelClipRef(copy));
        // The written file holds just the clip's part, so the old offsets no longer fit it. A
        // plain copy has the same sample, and the clip keeps its range.
        if (asSample) InitPLEventOffsets(clip);
        drawn = clip->Id();
      }
    }
    if (old->Kind == ckAutomation) {
      // The copy drives what the old one drives.
      const size_t count = InternalLinks.size();
      for (size_t i = 0; i < count; ++i)
        if (InternalLinks[i]->ControllerKey == old->HolderID()) {
          auto twin = NewRemoteControl(InternalLinks[i]->Flags);
          CopyRemoteControl(*twin, *InternalLinks[i]);
          // Set after the copying, so that the twin is tied to the new channel and not to the one
          // its data came from.
          twin->ControllerKey = copy->HolderID();
          InternalLinks.push_back(std::move(twin));
        }
      // The twins were added at the end, so the list is put back in order once after the loop.
      SortRemoteControls(InternalLinks);
    }
  }
  RequestGUIUpdate(TRefresh::ChannelRack);
  if (drawn >= 0) SetPlaylistClipTemplate(drawn);
  UpdatePlaylistItemLengths(1);
  Window()->ContentChanged();
}

// Replaces the selection with the clips that share this clip's source; their position, track and
// range do not matter.
void TEEAUMenu::SimilarClick(TObject*) {
  if (!SongPlaylist) return;
  SongPlaylist->DeselectAll();
  for (int i = 0; i < SongPlaylist->Count; ++i) {
    TPLEvent* item = SongPlaylist->Item(i);
    if (item->Reference() <= 0x5FFFFFFFu && item->Id() == Clip.Id()) item->FlagsByte |= 0x80;
  }
  Window()->ContentChanged();
}

void TEEAUMenu::DeleteClick(TObject*) {
  const int32_t index = FindClip();
  if (index < 0) return;
  TEventEditForm* w = Window();
  SaveUndo(w->UndoPrefix + "delete " + w->ItemWord, w->ItemUndoKind);
  // What goes flashes out where it was.
  const uint16_t group = NoteGroupsEnabled ? SongPlaylist->Item(index)->Group : uint16_t(0);
  for (int i = 0; i < SongPlaylist->Count; ++i)
    if (i == index || (group != 0 && SongPlaylist->Item(i)->Group == group)) Lanes->FlashClip(*SongPlaylist->Item(i));
  {
    TSongLockScope song;
    if (group != 0) {
      // The group's clips are marked with id -1 first and removed in one go, because deleting
      // inside the loop would shift the items still to be visited.
      for (int i = 0; i < SongPlaylist->Count; ++i)
        if (SongPlaylist->Item(i)->Group == group) SongPlaylist->Item(i)->SetId(-1);
      SongPlaylist->DeleteMarked();
    } else {
      SongPlaylist->DeleteAt(index, 1);
    }
  }
  // Both indices may now stand for a different clip, or lie past the end of the list, so they are
  // dropped.
  ClipIndex = -1;
  Lanes->DragIndex = -1;
  w->ContentChanged();
}

// Sets the clip's range to a region of its sample, or back to the source's default range for
// "Full" (tag -1).
void TEEAUMenu::RegionClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  const int32_t index = FindClip();
  if (!item || index < 0) return;
  SaveUndo("clip region selection", Window()->ItemUndoKind);
  int32_t drawn;
  {
    TSongLockScope song;
    TPLEvent* clip = SongPlaylist->Item(index);
    TPublicChannel* channel = ChannelOfClip(*clip);
    const int32_t region = static_cast<int32_t>(item->Tag);
    if (region < 0) {
      InitPLEventOffsets(clip);
    } else if (channel && channel->Kind == ckAudioClip && channel->Sample && channel->Sample->IsRegionIndex(region)) {
      const TChanWAVSample& sample = *channel->Sample;
      clip->SetStartOffsetF(static_cast<float>(sample.ScaledSamplesToMs(sample.Regions[region].RegionStart)));
      // The region's end is its last sample, while a clip's end lies just behind what it plays,
      // hence the + 1: a region from 100 to 199 gives a clip range from 100 to 200, converted to
      // milliseconds.
      clip->SetEndOffsetF(static_cast<float>(sample.ScaledSamplesToMs(double(sample.GetRegionEnd(region)) + 1)));
    }
    drawn = clip->Id();
  }
  SetPlaylistClipTemplate(drawn);
  UpdatePlaylistItemLengths(1);
  Window()->ContentChanged();
}

// Hands the mode in the tag to ChopClip. No lock is taken here, since the cut takes the song lock
// itself; the undo step has to come first, while the clip is still whole.
void TEEAUMenu::ChopClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  const int32_t index = FindClip();
  if (!item || index < 0) return;
  SaveUndo("clip chopping", Window()->ItemUndoKind);
  Window()->ChopClip(index, static_cast<int32_t>(item->Tag));
  UpdatePlaylistItemLengths(1);
  Window()->ContentChanged();
}

void TEEAUMenu::EditSampleClick(TObject*) {
  if (TPublicChannel* channel = ChannelOfClip(Clip)) channel->EditSample();
}

void TEEAUMenu::PitchClick(TObject*) {
  // The pitch corrector is not part of this program: its slot reports the plugin missing.
  TPublicChannel* channel = ChannelOfClip(Clip);
  if (channel && channel->PitchCorrectSample() == 0) ShowHintBarText("^hThe pitch-correction editor is not available");
}

void TEEAUMenu::DetectClick(TObject*) {
  if (TPublicChannel* channel = ChannelOfClip(Clip)) channel->DetectTempo();
}

// Fitting needs a stretch mode: a channel with mode 0 is given mode 5 and recalculated, any other
// mode is kept. The mixer lock ends with that block and is not held during the tempo detection.
void TEEAUMenu::FitClick(TObject*) {
  TPublicChannel* channel = ChannelOfClip(Clip);
  if (!channel) return;
  if (channel->Block.StretchMode == 0) {
    TMixerLockScope lock;
    channel->Block.StretchMode = 5;
    channel->RecalcAll();
  }
  SaveUndo(channel->GetName(0) + " - detect tempo", 1);
  channel->DetectTempo();
}

// Creates an automation clip for the channel's panning (tag 0, event offset 16) or volume (tag 1,
// offset 17) and lays it where the menu's clip starts.
void TEEAUMenu::AutomateClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  TPublicChannel* channel = ChannelOfClip(Clip);
  if (!item || !channel) return;
  const bool volume = item->Tag == 1;
  {
    TMixerLockScope lock;
    TPublicChannel* a = CreateAutomationClip(channel->HolderID() + (volume ? 17 : 16));
    if (!a || !a->Articulator) return;
    float level = a->Articulator->Envelope->Points.empty() ? 0 : a->Articulator->Envelope->Points[0].Value;
    if (volume) {
      // Twice the level over half the range: room to fade above the clip's volume.
      level = std::max(1.0f, 2 * level);
      ProcessEventValue(a->HolderID(), 6400, REC_Apply | REC_SetControl);
    }
    // Both points get the same value, so the envelope begins as a flat line as long as the clip,
    // ready to be edited.
    ShapeEnvelope(a, level, level, Clip.Length);
    AddAutomationClipAt(Clip, a, Clip.Pos);
  }
  Window()->ContentChanged();
  FocusAutomationClips();
}

// Makes one automation clip that drives both volumes over the overlap: this clip's channel through
// the link made with the automation clip, the other channel through a second link with an inverted
// formula.
void TEEAUMenu::CrossfadeClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item || item->Tag < 0 || item->Tag >= static_cast<intptr_t>(CrossfadeClips.size())) return;
  const TPLEvent b = CrossfadeClips[static_cast<size_t>(item->Tag)];
  TPublicChannel* ca = ChannelOfClip(Clip);
  TPublicChannel* cb = ChannelOfClip(b);
  if (!ca || !cb) return;
  // The overlap runs from the later start to the earlier end: clips at 0 to 384 and 192 to 576
  // give 192 to 384, a fade of 192 ticks.
  const int32_t start = std::max(Clip.Pos, b.Pos);
  const int32_t end = std::min(Clip.Pos + Clip.Length, b.Pos + b.Length);
  {
    TMixerLockScope lock;
    TPublicChannel* a = CreateAutomationClip(ca->HolderID() + 17, "0.5*Tension(Input,10)");
    if (!a) return;
    a->SetName(ca->GetName(1) + " to " + cb->GetName(1) + " crossfade");
    // The earlier clip fades out, the later one in through the inverted link.
    const bool out = Clip.Pos < start;
    // Follows this clip's own direction. In the example above it starts at 0, before 192, so the
    // envelope falls from 1 to 0. When the other clip starts earlier, or both start together, it
    // rises from 0 to 1.
    ShapeEnvelope(a, out ? 1.0f : 0.0f, out ? 0.0f : 1.0f, end - start);
    const int32_t target = cb->HolderID() + 17;
    if (!DontInitControls) SetEventInitValue(target, -1);
    auto link = NewRemoteControl(lfInternal);
    link->ControllerKey = a->HolderID();
    link->EventID = target;
    link->Formula = AcquireFormula("0.5-0.5*Tension(Input,-10)");
    // The list takes ownership of the link, so link must not be used after this line. The sorting
    // follows the insertion, as it does in UniqueClick.
    InternalLinks.push_back(std::move(link));
    SortRemoteControls(InternalLinks);
    AddAutomationClipAt(Clip, a, start);
  }
  Window()->ContentChanged();
  FocusAutomationClips();
}

void TEEAUMenu::FocusAutomationClips() {
  // The new clip is an automation clip: the clip focus turns to that kind.
  TEventEditForm* w = Window();
  // Value 1 is the automation kind. It is set only when it differs, so a focus that is already
  // right is not set again.
  if (w && w->PLClipSelect && w->PLClipSelect->Value() != 1) w->PLClipSelect->SetValue(1, true);
}

// Selects the clips whose source is selected elsewhere: pattern clips by the current pattern,
// channel clips by their channel's selection. The old selection is dropped. The window may be
// null; the clips are still marked and only the notification is left out.
void SelectClipsBySelectedSource(TEventEditForm* playlist) {
  if (!SongPlaylist) return;
  SongPlaylist->DeselectAll();
  for (int i = 0; i < SongPlaylist->Count; ++i) {
    TPLEvent* item = SongPlaylist->Item(i);
    if (item->Reference() > 0x5FFFFFFFu) continue;
    const int32_t pattern = PatternOfClip(*item);
    const TPublicChannel* channel = pattern < 0 ? ChannelOfClip(*item) : nullptr;
    if (pattern >= 0 ? pattern == CurrentPattern : channel && channel->Selected) item->FlagsByte |= 0x80;
  }
  if (playlist) playlist->ContentChanged();
}

// Cuts the clip at index in the given mode. A time selection is passed on only if it is not empty;
// otherwise the options keep their defaults. The hint appears from two pieces up, as fewer means
// that nothing was divided.
void TEventEditForm::ChopClip(int32_t index, int32_t mode) {
  if (!SongPlaylist) return;
  TChopOptions options;
  options.ZeroCrossings = ClipZeroCrossings;
  int32_t start, end;
  if (GetSelectionRange(start, end, 0) && end > start) {
    options.SelStart = start;
    options.SelEnd = end;
  }
  // The cut takes the song lock itself, only to swap the finished pieces in.
  const int32_t pieces = ChopClipItem(*SongPlaylist, index, mode, options);
  if (pieces >= 2) ShowHintBarText("Chopped into " + std::to_string(pieces) + " pieces");
}

// ---- the window side of the model's placing of new clips

bool TWindowHooks::AutomationClipSpan(int32_t& start, int32_t& end) {
  // The time span for a new automation clip: the playlist's time selection if there is one, else
  // the whole song. False means that there is no playlist window to ask, and start and end are
  // then not to be used.
  if (!PlaylistForm) return false;
  if (PlaylistForm->GetSelectionRange(start, end, 0) && end > start) return true;
  start = std::max(0, PlaylistForm->View.SongStart);
  // At least one bar, so that an empty song still gives a usable span: with start 0, no content
  // and 384 ticks per bar it is 0 to 384.
  end = std::max(PlaylistForm->ContentLength, start + TicksPerBar);
  return true;
}

// Adds a clip of the given source at a position, leaving the choice of track to the model's
// function of the same name. It returns the new index, or a negative value when there is no
// playlist or no place was found.
int32_t TWindowHooks::PlaceClipOnMatchingTrack(int32_t reference, int32_t position) {
  if (!PlaylistForm || !SongPlaylist) return -1;
  TPLEvent clip{};
  clip.SetId(reference);
  // A position before the song's start is moved to 0. As in AddAutomationClipAt, the id is set
  // before the offsets and the length that depend on it.
  clip.Pos = std::max(0, position);
  clip.Key = 198;
  InitPLEventOffsets(&clip);
  clip.Length = GetClipLength(&clip);
  SetPlaylistClipTemplate(reference);
  int32_t index;
  {
    TSongLockScope song;
    // The kw:: is needed: inside this method the plain name would find the method itself, which
    // takes other arguments, and not the namespace's function.
    index = kw::PlaceClipOnMatchingTrack(*SongPlaylist, clip, 198);
  }
  // Scrolls only when a clip was really added; the new source has become the template in either
  // case.
  if (index >= 0) PlaylistForm->ScrollToShow(clip.Pos, clip.Pos + clip.Length, 0.1);
  PlaylistForm->ContentChanged();
  return index;
}

}  // namespace kw
