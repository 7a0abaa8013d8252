// The host's general message routine: a plugin's requests about its holder, its parameters,
// the song, the windows, files and the mixer routing. Each message is answered in one
// place; what the windows do goes through the plugin host hooks.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <shared_mutex>

#include "audio/WAVFiles.h"
#include "core/AllTools.h"
#include "core/DebugLog.h"
#include "core/EngineLocks.h"
#include "core/EngineState.h"
#include "core/GUIUpdate.h"
#include "core/HostGlobals.h"
#include "core/MsgForm.h"
#include "core/QmLibrary.h"
#include "engine/ChanList.h"
#include "engine/EngineServices.h"
#include "engine/ExPlugin.h"
#include "engine/FXTrack.h"
#include "engine/FileLocator.h"
#include "engine/NativePlugin.h"
#include "engine/PluginScanner.h"
#include "engine/PluginHostHooks.h"
#include "engine/TarloHost.h"
#include "engine/TarloHostInternal.h"
#include "midi/MIDIDevices.h"
#include "midi/MIDIOutDevice.h"
#include "midi/RemoteControlServices.h"
#include "online/OnlineServices.h"
#include "song/EventIDs.h"
#include "song/ModelHooks.h"
#include "song/NoteRecChannel.h"
#include "song/ProjectSettings.h"
#include "song/Undo.h"

namespace kw {

using namespace hostimpl;

namespace {

// Messages 8, 25 and 54 carry the last parameter of a range in Value. It is cut to this limit
// while still pointer-wide, so a large Value does not wrap when it becomes an int32_t.
constexpr int32_t kLastParam = 0x7FFF;
// The colour of a channel whose plugin is not installed.
constexpr uint32_t kMissingPluginColour = 0x4040B0;

// The parameter-menu action: 3 opens the remote-control dialog for plugins of interface
// version 0.
int32_t MenuAction(const TExPlugin* h, intptr_t action) {
  // Messages 0 and 1 both map their action through here, so the state shown for action 3 belongs
  // to the command that would run. Without a loaded plugin the action stays as it is.
  return action == 3 && h->Plugin && h->Plugin->InfoVersion() == 0 ? 8 : static_cast<int32_t>(action);
}

// The installed plugin file a stored name stands for (native effects, native generators, then
// the VST 2 folders); empty when none.
std::string LocateStoredPlugin(const std::string& name) {
  // The title of the stored file, without its folder, is what a find in the two native folders
  // must match, ignoring case. Any other file found there is passed over.
  const std::string title = PluginFileTitle(PluginRefFile(name));
  for (int32_t kind : {pidNativeEffect, pidNativeGenerator}) {
    const std::string found = LocatePluginFile(name, true, kind);
    // The folder's own loader stands in for a missing file when loading, not here.
    if (!found.empty() && UpperCaseAscii(PluginFileTitle(PluginRefFile(found))) == UpperCaseAscii(title)) return found;
  }
  // Reached only when neither native kind gave a match. This result is returned without the title
  // check.
  return LocatePluginFile(name, true, -1);
}

// The track must be a valid index into FXTracks; RoutingMessage checks it first. UserName gets the
// track's stored name as it is, DisplayName what GetMixerTrackName answers, each cut to its field.
void FillTrackInfo(TarloTrackInfo* info, int32_t track) {
  const TFXTrack& t = FXTracks[track];
  CopyText(info->UserName, sizeof info->UserName, t.Name);
  CopyText(info->DisplayName, sizeof info->DisplayName, GetMixerTrackName(track));
  info->Colour = static_cast<uint32_t>(t.Color);
  info->Index = track;
}

// A slot's feeds-from (inputs) or feeds-to list without the track's own first entry.
const std::vector<int32_t>* SlotRoutes(TExPlugin* h, bool outputs) {
  // The list comes back whole, so callers step over entry 0 themselves: message 50 takes one off
  // the size, and messages 51 and 52 read at Index + 1. Null means the sender is in no valid
  // effect slot, and the caller then tries it as a channel.
  TPluginRack* slot = SlotOf(h);
  if (!slot || slot->Track < 0 || slot->Track >= kMixerTrackCount) return nullptr;
  return outputs ? &FXTracks[slot->Track].Destinations : &FXTracks[slot->Track].Sources;
}

// After a plugin added or loaded audio files: the main window's refresh and the work time.
void FilesAddedRefresh() {
  RequestGUIUpdate(TRefresh::ProjectModified);
  UpdateWorkTime();
}

// Message 41: a SysEx block (16-bit length, bytes from offset 4) to the outputs of a port.
void SendSysEx(int32_t port, const uint8_t* block) {
  // The length is copied out with memcpy because the block need not be aligned for a 16-bit read.
  // A length of zero or below sends nothing. The shared lock keeps the device list from changing
  // during the walk.
  if (!block) return;
  int16_t length;
  std::memcpy(&length, block, 2);
  if (length <= 0) return;
  std::shared_lock<std::shared_mutex> devices(MIDIDeviceLock.Lock);
  for (const auto& device : MIDIOutDevices)
    if (device && device->Port == port) device->PutLongMsg(block + 4, static_cast<size_t>(length));
}

}  // namespace

// Picks the group routine for an ID and answers the small messages itself; an unknown ID gives 0.
// Text is read only for the IDs that carry a text pointer, because in other messages the same
// argument may be a plain number that must not be followed. ParamMessage is entered only with a
// holder, while the other group routines must cope with a null one.
intptr_t TTarloHost::Dispatch(intptr_t sender, int32_t id, intptr_t index, intptr_t value) {
  TExPlugin* h = HolderOf(sender);
  // Message 19 names its text in Index, the others in Value.
  const std::string text = id == 19 ? TextOf(index) : id == 22 || id == 35 || id == 45 || id == 10 ? TextOf(value) : std::string();
  switch (id) {
    case 0: case 1: case 8: case 18: case 25: case 54: case 57:
      return h ? ParamMessage(h, id, index, value) : 0;
    case 16: case 17: case 20: case 21: case 23: case 36: case 37: case 38: case 56: case 61:
      return SongMessage(h, id, index, value);
    case 2: case 3: case 4: case 11: case 12: case 15: case 31: case 40: case 46: case 53: case 58: case 59: case 60:
      return WindowMessage(h, id, index, value);
    case 7: case 14: case 28: case 32: case 42: case 43: case 44: case 47: case 48: case 49:
      return FileMessage(h, id, index, value);
    case 41: case 50: case 51: case 52:
      return RoutingMessage(h, id, index, value);
    case 5:
      if (h) h->SetWantsMidiInput(value == 1);
      return 0;
    case 6:
      if (h) h->MidiClockRequest = value == 1;
      return 0;
    case 9:
      if (h) h->ReadProgramNames(static_cast<int32_t>(value));
      return 0;
    case 10:
      // A channel's name is made unique first. Another holder takes the text as given, and a null
      // Value leaves its name alone.
      if (TPublicChannel* c = ChannelOf(h)) c->SetName(UniqueChannelName(c, text));
      else if (h && value) h->SetName(text);
      return 0;
    case 13:
      if (h) {
        // Only the low byte of Value is kept. The idle list is updated after the mode is stored,
        // so that it can go by the new mode.
        h->IdleMode = static_cast<uint8_t>(value);
        h->UpdateIdleList(true);
      }
      return 0;
    case 19: return MsgBoxEx(text, static_cast<uint32_t>(value), {}, -1);
    case 22:
      PluginHostHooks().SetHintBarTextNow(text);
      return 0;
    case 27:
      if (h) {
        // The count is held both by the holder and by its plugin object, so the two must be set
        // together.
        h->NumParams = static_cast<int32_t>(value);
        if (h->Plugin) h->Plugin->SetParamCount(h->NumParams);
        RequestGUIUpdate(TRefresh::ProjectBranch);
      }
      return 0;
    case 29: return TextAnswer(ProgramFolders.Program.empty() ? ProgramFolder() : ProgramFolders.Program);
    case 30:
      // A plugin that reports the same latency again causes no mixer routing refresh.
      if (h && h->Latency != static_cast<int32_t>(value)) {
        h->Latency = static_cast<int32_t>(value);
        RequestGUIUpdate(TRefresh::MixerRouting);
      }
      return 0;
    case 33:
      if (h) h->SetCanThread(value == 1);
      return 0;
    case 34:
      // With smart disable on, a nonzero Value puts the silence count straight at its limit and
      // zero starts it again. Otherwise the count is left alone.
      if (h && h->SmartDisableOn) h->SilenceCount = value != 0 ? SilenceLimit() : 0;
      return 0;
    case 35:
      if (h) h->SetReportedName(text);
      return 0;
    case 45:
      // A null Value adds no line, but an empty text still does.
      if (value) AddDebugLogLine(text);
      return 0;
    default:
      // Message 24 (the library's module handle) has no meaning here; the rest are not
      // offered.
      return 0;
  }
}

// Needs a non-null holder, since the event ID is worked out before anything else. That ID, the
// holder's base plus Index, names the one parameter that the menu actions work on.
intptr_t TTarloHost::ParamMessage(TExPlugin* h, int32_t id, intptr_t index, intptr_t value) {
  const int32_t e = h->ParamEventIDBase() + static_cast<int32_t>(index);
  TPluginHostHooks& hooks = PluginHostHooks();
  switch (id) {
    case 0: {
      const int32_t action = MenuAction(h, value);
      // Actions 1 to 3 reach OpenEventEdit as modes 0 to 2. For interface version 0, action 3 has
      // already become 8 and takes the remote-control branch below instead.
      if (action >= 1 && action <= 3) {
        (void)h->GetParamName(static_cast<int32_t>(index));
        // The parameter menu's three ways: reuse an event editor, a new one, the piano roll.
        ModelHooks().OpenEventEdit(e, 0, action - 1, 0);
      } else if (action == 4) {
        SetEventInitValue(e, -1);
      } else if (action == 6) {
        hooks.CreateAutomationClip(e);
      } else if (action == 8) {
        hooks.ShowRemoteControlDialog(e);
      } else if (action == 9) {
        hooks.ShowGenericLinkDialog(e);
      } else if (action == 11) {
        CopyEventValue(e);
      } else if (action == 12) {
        PasteEventValue(e);
      } else if (action == 13) {
        TypeInEventValue(e);
      } else if (action == 14) {
        hooks.ShowParamControl(e);
      }
      return 0;
    }
    case 1: return hooks.ParamMenuItemState(MenuAction(h, value), e);
    case 8:
      DeleteParamEvents(h, static_cast<int32_t>(index), static_cast<int32_t>(std::min<intptr_t>(value, kLastParam)));
      return 0;
    case 18: {
      // A Value above 14 answers 0, that is, no record; a plugin can count upwards until it gets
      // that. Captions are numbered five higher than states: Value 12 takes caption 17 but state
      // 12. Entry 12 is the paste action of message 0, so it also shows the clipboard's value, 0.5
      // as " (50%)".
      if (value > 14) return 0;
      std::string caption = hooks.ParamMenuItemCaption(static_cast<int32_t>(value) + 5);
      double clip;
      if (value == 12 && GetClipboardValue(clip))
        caption += " (" + std::to_string(std::lround(clip * 100)) + "%)";
      // The record points into HostTextBuffer and is itself shared, so a later text answer or menu
      // query overwrites what the plugin was given. The text must be in the buffer before the
      // record is returned.
      TextAnswer(caption);
      HostMenuRecord.Caption = HostTextBuffer;
      HostMenuRecord.State = hooks.ParamMenuItemState(static_cast<int32_t>(value), e);
      return reinterpret_cast<intptr_t>(&HostMenuRecord);
    }
    case 25:
      // Index is the first parameter of the range and Value the last. A first parameter past the
      // limit deletes nothing, and neither does a request made while a project loads, so links
      // being restored are kept.
      if (!LoadingProject && index <= kLastParam)
        DeleteRemoteControlsInRange(e, h->ParamEventIDBase() + static_cast<int32_t>(std::min<intptr_t>(value, kLastParam)));
      return 0;
    case 54:
      ConvertParamEventsToFloat(h, static_cast<int32_t>(index), static_cast<int32_t>(std::min<intptr_t>(value, kLastParam)));
      return 0;
    case 57:
      hooks.ShowPickerList(static_cast<int32_t>(index) | 0x80, static_cast<int32_t>(value), h->ParamEventIDBase());
      return 0;
    default: return 0;
  }
}

// The holder may be null or an effect slot. The note and colour messages then do nothing, while
// the position, range and project text messages need no channel.
intptr_t TTarloHost::SongMessage(TExPlugin* h, int32_t id, intptr_t index, intptr_t value) {
  TPublicChannel* c = ChannelOf(h);
  switch (id) {
    case 16: SplitTickPosition(static_cast<int32_t>(value), reinterpret_cast<int32_t*>(index)); return 0;
    case 17: DumpNoteList(h, reinterpret_cast<const TarloNoteList*>(value)); return 0;
    case 20:
      // Index packs two numbers: 0x0002003C passes 60 as the first argument of NoteOn and 2 as the
      // third. Value is held to 0..255 before the narrowing cast, so 300 becomes 255 and does not
      // wrap to 44.
      if (c)
        c->NoteOn(static_cast<int32_t>(index & 0xFFFF),
                  static_cast<int32_t>(DefaultNoteTail(static_cast<uint8_t>(std::clamp<intptr_t>(value, 0, 255)))),
                  static_cast<int32_t>((index >> 16) & 0xFFFF), -1);
      return 0;
    case 21:
      // Only the low 16 bits of Index count here, so the packed Index of message 20 can be passed
      // again unchanged.
      if (c) c->NoteOff(static_cast<int32_t>(index & 0xFFFF), 64, -1);
      return 0;
    case 23:
      if (c) c->SetColor(static_cast<uint32_t>(value));
      return 0;
    case 36: case 37: PositionInUnit(id == 37, static_cast<int32_t>(index), reinterpret_cast<double*>(value)); return 0;
    case 38: return PlayRangeInUnit(static_cast<int32_t>(index), reinterpret_cast<double*>(value));
    case 56:
      // Bit 31 is set before the cast, so the first argument always reaches LiveNote as a negative
      // number.
      if (c) c->LiveNote(static_cast<int32_t>(index | static_cast<intptr_t>(0x80000000u)), static_cast<int32_t>(value));
      return 0;
    case 61:
      switch (index) {
        case 1: return WideAnswer(ProjectSettings.Author);
        case 2: return WideAnswer(ProjectSettings.Comments);
        case 3: return WideAnswer(ProjectSettings.WebLink);
        // Index 0 and any number not listed above answer the title.
        default: return WideAnswer(ProjectSettings.Title);
      }
    default: return 0;
  }
}

// Requests from a null sender can arrive here, so each message that touches the holder or channel
// checks it first.
intptr_t TTarloHost::WindowMessage(TExPlugin* h, int32_t id, intptr_t index, intptr_t value) {
  TPluginHostHooks& hooks = PluginHostHooks();
  TPublicChannel* c = ChannelOf(h);
  switch (id) {
    case 2:
      if (h) {
        // The stored size is cleared before the hook runs, so the hook cannot pick up the old one.
        h->EditorWidth = h->EditorHeight = 0;
        hooks.EditorResized(h);
      }
      return 0;
    case 3: {
      // Value 0 refreshes the project branch for any sender. Value 2 refreshes the event editors
      // only if the sending channel's ID lies within the range they report. Other values do
      // nothing.
      int32_t low = 0, high = -1;
      if (value == 0) RequestGUIUpdate(TRefresh::ProjectBranch);
      else if (value == 2 && c && ModelHooks().EventEditorRange(low, high) && c->HolderID() >= low && c->HolderID() <= high)
        RequestGUIUpdate(TRefresh::EventEditors);
      return 0;
    }
    case 4:
      if (!MIDIOutputOn) hooks.EnableMIDIOutput();
      return 0;
    case 11: ModelHooks().ProcessMessageQueue(); return 0;
    case 12:
      if (c) {
        // Must enclose the whole browse, so that whatever loads during it sees LoadingForPlugin
        // set. The destructor ends the scope even if the hook throws.
        TPluginLoadScope loading;
        hooks.BrowseSample(c);
      }
      return 0;
    case 15: hooks.RevealPluginDatabase(index == 1 ? 2 : 1); return 0;
    case 31:
      if (h) FetchContent(h->GetPluginName());
      return 0;
    case 40:
      if (h && h->EditorVisible()) hooks.CollapseEditor(h, value > 0);
      return 0;
    case 46: return hooks.MainWindowHandle();
    case 53:
      if (!h) return 0;
      // The visibility call is made only when the present state differs from the wanted one.
      // Visibility is then read afresh, so a window that did not open is not brought forward.
      if (h->EditorVisible() != (value == 1)) h->SetEditorVisible(-1);
      if (h->EditorVisible()) hooks.BringEditorToFront(h);
      return 0;
    case 58: return hooks.AnimationTimerValue();
    case 59: hooks.ForceWorkPanelRefresh(); return 0;
    case 60: {
      // A null Value stands for the project's own title. An empty text is not replaced by that
      // title but goes straight to "Untitled".
      std::string name = TextOf(value);
      if (!value) name = hooks.ProjectFileTitle();
      hooks.OpenRenderDialog(name.empty() ? std::string("Untitled") : name);
      return 0;
    }
    default: return 0;
  }
}

// Value is read as text before the ID is looked at, so every message routed here must carry a null
// or a valid text pointer in it, even 48, which ignores it.
intptr_t TTarloHost::FileMessage(TExPlugin* h, int32_t id, intptr_t index, intptr_t value) {
  TPluginHostHooks& hooks = PluginHostHooks();
  const std::string file = TextOf(value);
  switch (id) {
    case 7: {
      const std::string found = LocateStoredPlugin(file);
      // Bit 0 of Index asks for a missing plugin to be reported. Only a holder outside the effect
      // slots is recoloured. The plugin still gets the empty text as its answer.
      if (found.empty() && (index & 1) && !file.empty()) {
        ReportMissingPlugin(PluginFileTitle(PluginRefFile(file)));
        if (h && !SlotOf(h)) {
          h->Color = kMissingPluginColour;
          RequestGUIUpdate(TRefresh::ChannelRack);
        }
      }
      return TextAnswer(found);
    }
    case 14: return LocateFileMessage(file, index == 1);
    case 28: return TextAnswer(UnexpandPath(file));
    case 32: return hooks.OpenInAudioEditor(index == 1, file) ? 1 : 0;
    case 42: {
      const int32_t made = hooks.AddAudioClip(file);
      TPluginRack* slot = SlotOf(h);
      // A clip added by an effect is routed to that effect's mixer track and takes on its look.
      // For any other sender, or when no channel has the returned index, the routing step is
      // skipped but the refresh still runs.
      if (TPublicChannel* clip = ChanList().GetChannel(made); clip && slot) {
        ProcessEventValue(clip->HolderID() + 8, slot->Track, 17);
        LinkMixerTrackLook(clip, slot->Track);
      }
      FilesAddedRefresh();
      return 0;
    }
    case 43:
      // The file goes into every selected channel, whoever the sender is.
      for (int32_t i = 0; i < ChanList().Count(); ++i)
        if (TPublicChannel* c = ChanList().GetChannel(i); c && c->Selected) c->LoadFile(file, 3);
      FilesAddedRefresh();
      return 0;
    case 44:
      if (!RenderingToFile && !LoadingProject && !ShuttingDown) hooks.BrowseToFile(file);
      return 0;
    case 47: return TextAnswer(hooks.StateSavePath("Data\\Patches\\Sliced beats\\"));
    case 48: FilesAddedRefresh(); return 0;
    case 49: hooks.AddRecentFile(file); return 0;
    default: return 0;
  }
}

intptr_t TTarloHost::RoutingMessage(TExPlugin* h, int32_t id, intptr_t index, intptr_t value) {
  TPublicChannel* c = ChannelOf(h);
  auto* info = reinterpret_cast<TarloTrackInfo*>(value);
  switch (id) {
    case 41: SendSysEx(static_cast<int32_t>(index), reinterpret_cast<const uint8_t*>(value)); return 0;
    case 50:
      // The track's own first entry is not counted: a list of four answers 3. A channel has no
      // inputs, and its outputs are counted as kLastInsertTrack.
      if (const std::vector<int32_t>* list = SlotRoutes(h, index != 0)) return static_cast<intptr_t>(list->size()) - 1;
      return c && index != 0 ? kLastInsertTrack : 0;
    case 51: case 52: {
      int32_t track = -1;
      if (const std::vector<int32_t>* list = SlotRoutes(h, id == 52)) {
        // Index starts after the own entry: in a list of 5, 0, 7, Index 1 gives track 7 and Index
        // 2 is past the end.
        if (index >= 0 && static_cast<size_t>(index) + 1 < list->size()) track = (*list)[static_cast<size_t>(index) + 1];
      } else if (c && id == 52) {
        // For a channel, Index is relative to its own mixer track: on track 3, Index 2 means track
        // 5 and -1 means track 2.
        const intptr_t t = c->MixerTrack + index;
        if (t >= 0 && t <= kLastInsertTrack) track = static_cast<int32_t>(t);
      }
      // On failure the plugin's record is left untouched, so the answer must be checked before it
      // is read.
      if (track < 0 || !info) return 0;
      FillTrackInfo(info, track);
      return 1;
    }
    default: return 0;
  }
}

}  // namespace kw
