// Programs of a VST 2 plugin and the snapshots that decide which edits survive a program change.
#include <algorithm>
#include <cstring>

#include "engine/vst/VSTPlugin.h"
#include "platform/CodePage.h"

namespace kw {

// Answers 0 when no effect is loaded, so a caller can't tell that case from program 0.
int32_t TVSTPlugin::GetProgram() { return Effect ? static_cast<int32_t>(Dispatch(effGetProgram)) : 0; }

// Asking for the program already selected is normally dropped. Once ProgramSnapshots is filled the
// request goes out even then. The index isn't range-checked here.
void TVSTPlugin::SelectProgram(int32_t index) {
  if (index != GetProgram() || !ProgramSnapshots.empty()) Dispatch(effSetProgram, 0, index);
}

void TVSTPlugin::SetProgramName(int32_t index, const std::string& name, bool notify) {
  if (!Effect) return;
  // effSetProgramName carries no program number and acts on the current program, so another
  // program must be selected first and the old one put back afterwards.
  const int32_t old = GetProgram();
  if (index != old) SelectProgram(index);
  char buffer[513] = {};
  // At most 63 bytes are copied into a zeroed buffer, so the name is always terminated.
  std::memcpy(buffer, name.data(), std::min<size_t>(name.size(), 63));
  Dispatch(effSetProgramName, 0, 0, buffer);
  Dispatch(effGetProgramName, 0, 0, buffer);
  if (index != old) SelectProgram(old);
  if (notify) NotifyChanged(1, 1);
}

std::string TVSTPlugin::ReadProgramName(int32_t index, bool force) {
  if (!Effect || index >= NumPrograms || index < 0) return std::string();
  // For a VST 1 plugin, names past program 0 come from the cache unless force is set, which avoids
  // switching programs just to read a name. An index beyond the cache gives an empty name.
  if (IsVST1 && index > 0 && !force)
    return static_cast<size_t>(index) < ProgramNameCache.size() ? ProgramNameCache[static_cast<size_t>(index)] : "";
  char buffer[513] = {};
  if (Dispatch(effGetProgramNameIndexed, index, -1, buffer) > 0) {
    buffer[512] = 0;
    return Utf8OrAnsiToUtf8(buffer);
  }
  const int32_t current = GetProgram();
  if (index == current) return DispatchText(effGetProgramName);
  // The plugin gave no indexed name, so the program is selected briefly to read it. The begin and
  // end requests enclose both switches, there and back.
  Dispatch(effBeginSetProgram);
  SelectProgram(index);
  std::string name = DispatchText(effGetProgramName);
  SelectProgram(current);
  Dispatch(effEndSetProgram);
  return name;
}

std::string TVSTPlugin::GetProgramName(int32_t index, bool) {
  if (!Opened) return std::string();
  // While only the current program is kept, its name comes from the snapshot without asking the
  // plugin.
  if (!Properties[kPropAllPrograms] && CurrentSnapshot.Valid && index == GetProgram()) return CurrentSnapshot.ProgramName;
  try {
    return ReadProgramName(index, false);
  } catch (...) {
    return std::string();
  }
}

void TVSTPlugin::RenameProgram(int32_t index, std::string& name, bool notify) {
  if (Properties[kPropAllPrograms]) SetProgramName(index, name, notify);
  else name = GetProgramName(index);  // only the whole-bank state keeps other names
}

// Captures the current program only, as a chunk or as raw floats in parameter order. An empty
// result leaves s cleared, so Valid implies that Data, Program and ProgramName belong together.
void TVSTPlugin::TakeSnapshot(TVSTSnapshot& s) {
  ClearSnapshot(s);
  if (!Effect) return;
  if (UsesChunks) {
    void* data = nullptr;
    intptr_t size = Dispatch(effGetChunk, 1, 0, &data);
    if (size < 0 || !data) size = 0;
    // The bytes are copied because the memory behind data belongs to the plugin.
    s.Data.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    s.Valid = size > 0;
  } else {
    s.Data.resize(sizeof(float) * static_cast<size_t>(NumParams));
    for (int32_t i = 0; i < NumParams; ++i) {
      const float v = GetParameter(i);
      std::memcpy(s.Data.data() + sizeof(float) * static_cast<size_t>(i), &v, sizeof v);
    }
    s.Valid = NumParams > 0;
  }
  if (s.Valid) {
    s.Program = GetProgram();
    s.ProgramName = ReadProgramName(s.Program, false);
  } else {
    ClearSnapshot(s);
  }
}

// Writes into whichever program is selected now; s.Program isn't consulted, so the caller selects
// the target first.
void TVSTPlugin::ApplySnapshot(const TVSTSnapshot& s) {
  if (!s.Valid || !Effect) return;
  if (UsesChunks) {
    std::vector<uint8_t> data = s.Data;  // the plugin may keep or change what it is given
    Dispatch(effSetChunk, 1, static_cast<intptr_t>(data.size()), data.data());
  } else {
    // The smaller count guards both sides: a snapshot of 8 floats sets 8 parameters even if the
    // plugin now has 10.
    const int32_t count = std::min<int32_t>(NumParams, static_cast<int32_t>(s.Data.size() / sizeof(float)));
    for (int32_t i = 0; i < count; ++i) {
      float v;
      std::memcpy(&v, s.Data.data() + sizeof(float) * static_cast<size_t>(i), sizeof v);
      SetParameter(i, true, false, v);
    }
  }
  SetProgramName(GetProgram(), s.ProgramName, true);
}

void TVSTPlugin::ClearSnapshot(TVSTSnapshot& s) { s = TVSTSnapshot(); }

void TVSTPlugin::SnapshotAllPrograms() {
  if (VSTVersion > 1 || UsesChunks || NumPrograms <= 0) return;
  // Filling the vector before the loop also makes SelectProgram send every request below,
  // including one for the program already current.
  ProgramSnapshots.assign(static_cast<size_t>(NumPrograms), TVSTSnapshot());
  const int32_t current = GetProgram();
  for (int32_t i = 0; i < NumPrograms; ++i) {
    SelectProgram(i);
    TakeSnapshot(ProgramSnapshots[static_cast<size_t>(i)]);
  }
  SelectProgram(current);
}

void TVSTPlugin::SetProgram(int32_t index) {
  if (!Effect) return;
  if (Properties[kPropAllPrograms] || !CurrentSnapshot.Valid) {
    if (index >= 0 && static_cast<size_t>(index) < ProgramSnapshots.size())
      ApplySnapshot(ProgramSnapshots[static_cast<size_t>(index)]);
  } else {
    // The edits made to the program being left are undone.
    if (GetProgram() != CurrentSnapshot.Program) SelectProgram(CurrentSnapshot.Program);
    ApplySnapshot(CurrentSnapshot);
  }
  SelectProgram(index);
  // The program just entered becomes the new baseline. Going from 3 to 5 restores 3 to its
  // snapshot, selects 5 and records 5, so leaving 5 later undoes its edits in turn.
  if (!Properties[kPropAllPrograms]) TakeSnapshot(CurrentSnapshot);
  RefreshEditors(true);
}

void TVSTPlugin::StoreSnapshot() {
  TakeSnapshot(StoredSnapshot);
  Properties[kPropSnapshotStored] = true;
}

void TVSTPlugin::RecallSnapshot() { ApplySnapshot(StoredSnapshot); }

void TVSTPlugin::SetProperties(int32_t index, bool value) {
  // The old value must be read before the base class overwrites it. Turning the property on clears
  // the snapshot only on a real change, while each call with false takes a fresh one.
  const bool old = GetProperties(index);
  TBaseAudioPlugin::SetProperties(index, value);
  if (index != kPropAllPrograms) return;
  if (!value) TakeSnapshot(CurrentSnapshot);
  else if (!old) ClearSnapshot(CurrentSnapshot);
}

void TVSTPlugin::TrackProgram() {
  // Taking a snapshot calls into the plugin, so a nested call arriving meanwhile returns at once
  // instead of starting another.
  if (ProgramTrackDepth > 0) return;
  ++ProgramTrackDepth;
  if (!Properties[kPropAllPrograms] && GetProgram() != CurrentSnapshot.Program) TakeSnapshot(CurrentSnapshot);
  --ProgramTrackDepth;
}

}  // namespace kw
