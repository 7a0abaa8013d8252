// The plugin records of a project or a state file: the holder a record is about, its plugin
// and the plugin's state, the holder's name, icon and colour.
#include <algorithm>
#include <cstring>

#include "core/EngineLocks.h"
#include "core/MsgForm.h"
#include "engine/ChanList.h"
#include "engine/EngineServices.h"
#include "engine/FXTrack.h"
#include "engine/PluginObject.h"
#include "song/EventIDs.h"
#include "song/FileTools.h"
#include "song/ProjectFile.h"
#include "song/ProjectReaderInternal.h"

namespace kw::kwp_read {

namespace {

void ShowPluginLoadError(const std::string& name) {
  MsgBox("Error|The |" + name +
             "| plugin has caused a critical error while loading its state."
             "\r\rIt is strongly advised to close the application and restart it, without trying to save your "
             "project.\rYou will find a backup history of your projects in the |Trash bin| folder.\r\r"
             "Please contact your plugin's manufacturer about this problem.",
         MB_ICONHAND, SetMsgTextHighlighted);
}

// Event 212: chooses the holder the plugin record is about and loads its plugin.
void HandlePluginRecord(TReadState& st, TEventsHandler_Read& r) {
  TKwPPluginRecord rec{};
  CopyPayload(rec, r);
  uint32_t flags = r.Len > 20 ? rec.Flags : 1;
  st.StateForm = rec.PluginKind;
  int32_t missingFlag = static_cast<int8_t>(rec.PluginKind & 0xFF);
  if (FileVersion < V(2, 5, 2)) missingFlag = (flags >> 16) & 1;
  const bool channelRecord = flags & kpfChannel;
  TDSPPlugin* target = nullptr;
  if (st.Kind == kwpPluginState) {
    target = static_cast<TDSPPlugin*>(st.Object);
  } else if (st.Kind == kwpChannelState) {
    if (channelRecord) {
      TPublicChannel* c = st.Channel ? st.Channel : st.GivenChannel;
      if (c && !st.PluginName.empty()) c->SetKind(ckPlugin, false);
      target = c;
    } else {
      st.Result = kKwPKindMismatch;
      LoadedFileFormat = kwpHoldsEffect;
    }
  } else if (channelRecord && st.Channel) {
    target = st.Channel;
  } else if (!channelRecord) {
    int32_t track = st.Kind == kwpMixerTrackState ? st.Track : rec.Track;
    if (st.Kind != kwpMixerTrackState) {
      if (FileVersion < V(3, 6, 4) && track >= 17) track += 48;
      if (FileVersion < V(8, 5, 0) && track >= 65) track += 35;
    }
    target = MixerSlot(track, rec.Slot);
  }
  st.Holder = target;
  st.PluginTarget = nullptr;
  st.SampleMissing = false;
  if (!target) return;
  if ((st.Kind == kwpChannelState || st.Kind == kwpPluginState) && target->PluginKind >= 0 &&
      target->PluginName == kPluginChainingName && st.PluginName != kPluginChainingName) {
    st.Result = kKwPKindMismatch;
    LoadedFileFormat = kwpHoldsOtherPlugin;
    return;
  }
  const bool isChannel = !target->IsEffect();
  if ((isChannel && !channelRecord) || (!isChannel && channelRecord)) {
    st.Result = kKwPKindMismatch;
    LoadedFileFormat = channelRecord ? kwpHoldsGenerator : kwpHoldsEffect;
    st.Holder = nullptr;
    return;
  }
  PauseOutputAndLock();
  bool missing = false;
  if (!st.PluginName.empty()) {
    TPluginID id;
    id.Name = st.PluginName;
    id.Kind = pidNativeEffect;
    if (target->LoadPlugin(id) >= 1 || !target->Plugin) {
      if (missingFlag != -1) {
        ReportMissingPlugin(st.PluginName);
        if (st.Kind == kwpPluginState) st.Result = kKwPPluginFailed;
      }
      // The holder stays empty but keeps the plugin's name and state, so that the next save
      // writes them back unchanged.
      target->KeepMissingPlugin(st.PluginName, st.StateForm);
      missing = true;
    }
  }
  // A state of the older forms (0 parameter values, 1 state of the first native form) keeps
  // its form, so the holder writes it back as it was read.
  if (target && !missing && (st.StateForm == 0 || st.StateForm == 1)) target->PluginKind = st.StateForm;
  if (target && st.Kind != kwpChannelState && st.Kind != kwpPluginState) {
    target->SmartDisable = (flags & kpfActivityWatch) ? 1 : 0;
    if (FileVersion < V(6, 1, 6)) flags |= kpfThreaded;
    target->ThreadingAllowed = (flags & kpfThreaded) ? 1 : 0;
    int32_t values[4] = {rec.EditorValues[0], rec.EditorValues[1], rec.EditorValues[2], rec.EditorValues[3]};
    if (FileVersion < V(2, 5, 2)) {
      int32_t words[13];
      std::memcpy(words, &rec, sizeof words);
      values[0] = words[2];
      values[1] = words[3];
      values[2] = (flags & (1u << 17)) ? words[9] : target->EditorWidth;
      values[3] = (flags & (1u << 17)) ? words[10] : target->EditorHeight;
    }
    target->EditorLeft = values[0];
    target->EditorTop = values[1];
    target->EditorWidth = values[2];
    target->EditorHeight = values[3];
    target->EditorFlags = static_cast<int32_t>(flags & kpfHolderFlagsMask);
    target->EditorTab = rec.EditorPage;
  } else if (target && target->Plugin && !missing) {
    target->SetEditorVisible(1);
  }
  ResumeOutputAndUnlock();
  st.PluginTarget = target;
}

// Hands a state payload to the plugin by its form; false when the plugin raised an error.
bool LoadPluginState(TNativePluginObject* plugin, int32_t form, TEventsHandler_Read& r) {
  try {
    if (form == 1 || form == 2) {
      TReadOnlyMemoryStream state(r.Payload(), r.Len);
      plugin->StateOperation(state, form == 1 ? psLoadKind1 : psLoad);
    } else if (form == 0) {
      if (auto* stored = dynamic_cast<TStoredPluginObject*>(plugin))
        stored->SetParamCount(static_cast<int32_t>(std::min<int64_t>(r.Len / 4, INT32_MAX)));
      const int64_t n = std::min<int64_t>(r.Len / 4, plugin->ParamCount());
      for (int64_t i = 0; i < n; ++i) {
        int32_t word;
        std::memcpy(&word, r.Payload() + i * 4, 4);
        plugin->ProcessParam(static_cast<int32_t>(i), word, REC_Apply | REC_SetControl);
      }
    }
  } catch (...) {
    return false;
  }
  return true;
}

// Event 213: the plugin's state.
void HandlePluginState(TReadState& st, TEventsHandler_Read& r) {
  TDSPPlugin* target = st.PluginTarget;
  TNativePluginObject* plugin = target ? target->StateObject() : nullptr;
  if (r.Len <= 0 || !plugin) return;
  bool loaded;
  {
    // The audio thread renders the same plugin: its state (a wrapper's may open the plugin
    // it hosts) changes between blocks only.
    TPauseOutputScope paused;
    target->BeginStateLoad();
    loaded = LoadPluginState(plugin, st.StateForm, r);
    target->EndStateLoad();
  }
  if (!loaded) {
    ShowPluginLoadError(st.PluginName);
    if (st.Kind == kwpPluginState) st.Result = kKwPPluginFailed;
  }
  if (FileVersion < V(11, 5, 12) && target->IsEffect()) target->ClearDefaultHolderName();
  target->RefreshEditor();
}

}  // namespace

bool HandlePluginEvent(TReadState& st, TEventsHandler_Read& r) {
  switch (r.ID) {
    case evPluginName:
      st.PluginName = r.GetText();
      return true;
    case evPluginRecord:
      HandlePluginRecord(st, r);
      return true;
    case evPluginState:
      HandlePluginState(st, r);
      return true;
    case evHolderNameOld:
    case evHolderName:
      if (st.Holder) st.Holder->SetName(r.GetText());
      return true;
    case evHolderIcon:
      if (st.Holder) st.Holder->IconIndex = Signed32(r.Value);
      return true;
    case evHolderColour:
      if (st.Holder) {
        if (st.SampleMissing) st.Holder->SetColor(0x4040B0);
        else if (FileVersion >= V(3, 5, 4)) st.Holder->SetColor(static_cast<uint32_t>(r.Value));
      }
      return true;
    default:
      return false;
  }
}

}  // namespace kw::kwp_read
