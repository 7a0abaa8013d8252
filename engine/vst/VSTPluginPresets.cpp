// Program (fxp) and bank (fxb) files read into and written from a VST 2 plugin.
#include <algorithm>
#include <cstring>

#include "core/UserQuestions.h"
#include "engine/vst/VSTPlugin.h"
#include "engine/vst/VstPresetChunks.h"
#include "platform/MessageBox.h"

namespace kw {

// Moves programs and banks between a stream and the plugin as a list of chunks, either as opaque
// plugin data or as one float per parameter. Loading reads the whole list first, checks the first
// chunk's kind and plugin ID, applies it and then renews the snapshot, the information and the
// selected program. Saving builds the whole list before writing it. Parameters are read and set on
// the selected program, so both directions step through a bank with SelectProgram and go back to
// the starting program at the end.
void TVSTPlugin::LoadCubasePreset(TStream* stream) {
  if (!stream || !Effect) return;
  Log("LoadCubasePreset", false, 0, 1);
  // The plugin may report another ID than the one stored at loading; the file's ID is compared
  // with the current one.
  if (Effect->uniqueID != 0 && Effect->uniqueID != UniqueID) UniqueID = Effect->uniqueID;
  TVstPresetChunkList list;
  bool readable = true;
  try {
    ReadVstPresetChunks(*stream, list);
  } catch (const EStreamError&) {
    // A damaged file (cut short, or a count or size beyond its end) is refused as a whole.
    Log("EXCEPTION (read): " + ExceptionText());
    list.clear();
    readable = false;
  }
  if (!readable) {
    ShowHint("^eThis preset is not for this plugin", 0);
  } else if (!list.empty()) {
    const TVstPresetChunk& first = *list.front();
    Log("unique=" + IntToFourCC(UniqueID) + " magic=" + IntToFourCC(first.FxMagic));
    const int32_t magic = first.FxMagic;
    bool accepted = false;
    if (magic == kFxBk || magic == kFxCk || magic == kFPCh || magic == kFBCh) {
      Log("id=" + IntToFourCC(first.FxID));
      // An ID of 0 names no plugin, so the user decides; another ID has to match exactly.
      if (first.FxID == 0)
        accepted = HintMessageBox("This preset has an invalid ID. Do you want to try to load it anyway?",
                                  MB_ICONQUESTION | MB_YESNO) == IDYES;
      else
        accepted = first.FxID == UniqueID;
    }
    if (accepted && magic == kFxBk) {
      const int32_t remembered = GetProgram();
      int32_t program = 0;
      // The bank's own header is entry 0. A chunk of another kind is skipped without using up a
      // program number, and programs beyond the plugin's count are ignored.
      for (size_t k = 1; k < list.size(); ++k) {
        const TVstPresetChunk& c = *list[k];
        if (c.FxMagic != kFxCk) continue;
        if (program >= NumPrograms) break;
        SelectProgram(program);
        SetProgramName(program, FixedName(c.Name, sizeof c.Name), false);
        // With 40 values in the file and 32 parameters, 32 are set; with 20 values the last 12
        // parameters keep theirs.
        const int32_t n = std::min<int32_t>(NumParams, static_cast<int32_t>(c.Values.size()));
        for (int32_t i = 0; i < n; ++i) SetParameter(i, false, true, c.Values[static_cast<size_t>(i)]);
        ++program;
      }
      SelectProgram(remembered);
    } else if (accepted && magic == kFxCk) {
      SetProgramName(GetProgram(), FixedName(first.Name, sizeof first.Name), false);
      const int32_t n = std::min<int32_t>(Effect->numParams, static_cast<int32_t>(first.Values.size()));
      for (int32_t i = 0; i < n; ++i) SetParameter(i, true, true, first.Values[static_cast<size_t>(i)]);
    } else if (accepted && magic == kFPCh && UsesChunks) {
      SetProgramName(GetProgram(), FixedName(first.Name, sizeof first.Name), false);
      // Copied because the plugin takes a writable pointer. Index 1 below means the current
      // program, index 0 in the bank case the whole bank.
      std::vector<uint8_t> data = first.Chunk;
      Dispatch(effSetChunk, 1, static_cast<intptr_t>(data.size()), data.data());
    } else if (accepted && magic == kFBCh && UsesChunks) {
      std::vector<uint8_t> data = first.Chunk;
      Dispatch(effSetChunk, 0, static_cast<intptr_t>(data.size()), data.data());
    } else {
      ShowHint("^eThis preset is not for this plugin", 0);
    }
  }
  FreeVstPresetChunks(list);
  // The old snapshot no longer matches the plugin. This and the steps after it also run when the
  // file was refused.
  if (CurrentSnapshot.Valid) {
    ClearSnapshot(CurrentSnapshot);
    if (!Properties[kPropAllPrograms]) TakeSnapshot(CurrentSnapshot);
  }
  UpdateInfo();
  NotifyChanged(1, 0);
  SelectProgram(GetProgram());
  Log("Finished (LoadCubasePreset)", false, 0, -1);
}

void TVSTPlugin::SaveCubasePreset(TStream* stream, bool oneProgram) {
  if (!stream || !Effect) return;
  Log("SaveCubasePreset", false, 0, 1);
  if (Effect->uniqueID != 0 && Effect->uniqueID != UniqueID) UniqueID = Effect->uniqueID;
  Log("uniqueid=" + IntToFourCC(UniqueID));
  TVstPresetChunkList list;
  // The list holds pointers, so the returned reference stays valid when later chunks are added.
  auto add = [&](int32_t magic, int32_t count) -> TVstPresetChunk& {
    auto c = std::make_unique<TVstPresetChunk>();
    c->ChunkMagic = kCcnK;
    c->FxMagic = magic;
    c->Version = 1;
    c->FxID = UniqueID;
    c->FxVersion = Effect->version;
    c->Count = count;
    list.push_back(std::move(c));
    return *list.back();
  };
  auto takeChunk = [&](TVstPresetChunk& c, int32_t index) {
    void* data = nullptr;
    intptr_t size = Dispatch(effGetChunk, index, 0, &data);
    // A negative size or no data gives an empty chunk. The memory belongs to the plugin, so its
    // bytes are copied at once.
    if (size < 0 || !data) size = 0;
    c.Chunk.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  };
  auto addProgram = [&](int32_t program) {
    TVstPresetChunk& c = add(kFxCk, NumParams);
    SetFixedName(c.Name, sizeof c.Name, GetProgramName(program));
    // Reads whatever program is selected now; the caller must have selected the one it names.
    for (int32_t i = 0; i < NumParams; ++i) c.Values.push_back(Effect->getParameter(Effect, i));
    // ByteSize leaves out the first 8 bytes of a chunk: with 10 parameters it is 88, and the
    // program takes 96 in the file.
    c.ByteSize = 48 + 4 * NumParams;
  };
  if (oneProgram && UsesChunks) {
    TVstPresetChunk& c = add(kFPCh, 1);
    SetFixedName(c.Name, sizeof c.Name, GetProgramName(GetProgram()));
    takeChunk(c, 1);
    c.ByteSize = 52 + static_cast<int32_t>(c.Chunk.size());
  } else if (oneProgram) {
    addProgram(GetProgram());
  } else if (UsesChunks) {
    TVstPresetChunk& c = add(kFBCh, Effect->numPrograms);
    takeChunk(c, 0);
    c.ByteSize = 152 + static_cast<int32_t>(c.Chunk.size());
  } else {
    // Known before the programs are added: 2 programs of 10 parameters give 148 + 2 * 96 = 340.
    add(kFxBk, Effect->numPrograms).ByteSize = 148 + Effect->numPrograms * (56 + 4 * NumParams);
    const int32_t current = GetProgram();
    for (int32_t p = 0; p < Effect->numPrograms; ++p) {
      SelectProgram(p);
      addProgram(p);
    }
    SelectProgram(current);
  }
  WriteVstPresetChunks(*stream, list, true);
  Log("Finished (SaveCubasePreset)", false, 0, -1);
}

}  // namespace kw
