/*
 * Holds the behaviour shared by wrapped plugins: the shell sub-plugin list, the default editor,
 * and the plugin base with its timing, properties, pins and note messages. The timing setters
 * store their value and, where it affects tick length, end in RecomputeSamplesPerTick. Notes pass
 * through NoteKey and QueueNoteMessage to the virtual QueueMIDI while the host lock is held.
 * Requests to the program go through Host, which the constructor makes non-null. The plugin owns
 * its editors and frees them before its own members go.
 */
#include "engine/vst/BaseAudioPlugin.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace kw {

void SetLoadInfoTexts(TPluginLoadInfo& info, const std::string& name, const std::string& fileName) {
  // snprintf cuts a long text to the array size less one and still writes the terminator.
  std::snprintf(info.Name, sizeof info.Name, "%s", name.c_str());
  std::snprintf(info.FileName, sizeof info.FileName, "%s", fileName.c_str());
}

// ---- Shell list ---------------------------------------------------------------------------

TShellPluginInfoList::TShellPluginInfoList() { List.SetUpperCaseItems(true); }

TShellPluginInfoList::~TShellPluginInfoList() { Clear(); }

void TShellPluginInfoList::AddOrUpdate(const std::string& name, int32_t kind, int32_t shellID, const uint8_t* classID,
                                       int32_t inputs, int32_t outputs) {
  // An existing name is updated in place, so a pointer obtained earlier from GetItems stays valid.
  int index = List.FindSorted(name);
  TShellPluginInfo* item;
  if (index >= 0) {
    item = static_cast<TShellPluginInfo*>(List.Objects(index));
  } else {
    // The record stays in the unique_ptr until the list has accepted it, so the early return frees
    // it.
    auto owned = std::make_unique<TShellPluginInfo>();
    if (List.AddSortedObject(name, owned.get()) < 0) return;  // an empty name has no entry
    item = owned.release();
  }
  item->Name = name;
  item->Kind = kind;
  item->ShellID = shellID;
  if (classID) std::memcpy(item->ClassID, classID, 16);
  else std::memset(item->ClassID, 0, 16);
  item->Inputs = inputs;
  item->Outputs = outputs;
}

void TShellPluginInfoList::Assign(const TShellPluginInfoList& other) {
  // Clear would empty the source as well if a list were assigned to itself.
  if (&other == this) return;
  Clear();
  for (int i = 0; i < other.Count(); ++i) {
    const TShellPluginInfo* p = other.GetItems(i);
    AddOrUpdate(p->Name, p->Kind, p->ShellID, p->ClassID, p->Inputs, p->Outputs);
  }
}

void TShellPluginInfoList::Clear() {
  // The string list holds bare pointers, so the records are deleted here before their entries
  // disappear.
  for (int i = 0; i < List.Count(); ++i) delete static_cast<TShellPluginInfo*>(List.Objects(i));
  List.Clear();
}

TShellPluginInfo* TShellPluginInfoList::GetItems(int index) const {
  if (index < 0 || index >= List.Count()) return nullptr;
  return static_cast<TShellPluginInfo*>(List.Objects(index));
}

// ---- Editor base --------------------------------------------------------------------------

void TBaseAudioPluginEditor::Open(intptr_t parent, int32_t x, int32_t y) {
  // Close runs before Parent is stored because it resets Parent to 0. IsOpen is not set to true
  // here.
  if (IsOpen) Close();
  Parent = parent;
  X = x;
  Y = y;
}

void TBaseAudioPluginEditor::Close() {
  IsOpen = false;
  Parent = 0;
}

void TBaseAudioPluginEditor::SetBounds(int32_t x, int32_t y, int32_t width, int32_t height) {
  X = x;
  Y = y;
  Width = width;
  Height = height;
}

void TBaseAudioPluginEditor::GetSizeLimits(int32_t (&rect)[4], int32_t (&point)[2]) {
  // The limits from 0 to INT_MAX leave the editor size unrestricted.
  rect[0] = rect[1] = 0;
  rect[2] = rect[3] = INT_MAX;
  point[0] = point[1] = 0;
}

// ---- Plugin base --------------------------------------------------------------------------

int32_t NoteKey(double note) {
  // nearbyint rounds halves to even under the default rounding the program keeps loaded.
  double r = std::nearbyint(note);
  // Written as a negated comparison so that NaN also gives 0. Halves go to the even key: 60.5
  // gives 60 and 61.5 gives 62.
  if (!(r >= 0)) return 0;
  if (r > 127) return 127;
  return static_cast<int32_t>(r);
}

TBaseAudioPlugin::TBaseAudioPlugin(TAudioPluginHostIf* host, const TPluginTiming& timing,
                                   const TPluginLoadInfo* info)
    : Host(host) {
  if (!Host) {
    OwnHost = std::make_unique<TDummyHost>();
    Host = OwnHost.get();
  }
  // The values are copied without calling the setters, so SamplesPerTick and TicksPerStep keep
  // their initial 1.0 until a setter recomputes them.
  SampleRate = timing.SampleRate;
  BlockSize = timing.BlockSize;
  Tempo = timing.Tempo;
  StepsPerBar = timing.StepsPerBar;
  StepsPerBeat = timing.StepsPerBeat;
  PPQ = timing.PPQ;
  if (info) {
    Info = *info;
    // strnlen stops at the end of the array, so a name without a terminator is not read past its
    // 261 bytes.
    Name = InfoName = std::string(Info.Name, strnlen(Info.Name, sizeof Info.Name));
  }
  Properties[kPropCanAutomate] = Properties[kPropCycleInTime] = true;
  Properties[kPropEditorIdle] = Properties[kPropFollowPrograms] = true;
}

TBaseAudioPlugin::~TBaseAudioPlugin() {
  FreeEditors();
  // During destruction a virtual call reaches this class's version, not an override in a derived
  // class.
  UnfenceModule(nullptr);
}

void TBaseAudioPlugin::AddEditor(TBaseAudioPluginEditor* editor) {
  // Two owners of one pointer would delete it twice, hence the search before taking it over.
  for (auto& e : Editors)
    if (e.get() == editor) return;
  Editors.emplace_back(editor);
}

void TBaseAudioPlugin::FreeEditors() {
  // Each editor leaves the list before it is freed, so its destructor never finds itself there.
  while (!Editors.empty()) {
    std::unique_ptr<TBaseAudioPluginEditor> e = std::move(Editors.back());
    Editors.pop_back();
  }
}

void TBaseAudioPlugin::RefreshEditors(bool force) {
  for (auto& e : Editors)
    if (force || !e->RefreshOnlyWhenForced) e->Idle();
}

void TBaseAudioPlugin::InitPinStates(int32_t firstInput, int32_t firstOutput) {
  // resize keeps existing entries, and only states from the first index on are reset. With four
  // pins and firstInput 2, states 0 and 1 keep their values while 2 and 3 start again from the
  // pin's Active.
  InputPinStates.resize(InputPins.size());
  OutputPinStates.resize(OutputPins.size());
  for (size_t i = std::max<int32_t>(firstInput, 0); i < InputPins.size(); ++i)
    InputPinStates[i] = {0, InputPins[i].Active};
  for (size_t i = std::max<int32_t>(firstOutput, 0); i < OutputPins.size(); ++i)
    OutputPinStates[i] = {0, OutputPins[i].Active};
}

void TBaseAudioPlugin::ReportCrash(const std::string& text) {
  Host->MessageBox(text + "\r\nYou are advised to restart Veldane.\r\nDon't save your song now, or make sure you have a backup!",
                   48);
}

bool TBaseAudioPlugin::GetProperties(int32_t index) const {
  return index >= 0 && index < kPropertyCount && Properties[index];
}

void TBaseAudioPlugin::SetProperties(int32_t index, bool value) {
  if (index >= 0 && index < kPropertyCount) Properties[index] = value;
}

void TBaseAudioPlugin::QueueNoteMessage(int32_t status, int32_t channel, double note, int32_t velocity,
                                        int32_t offset) {
  // Channel 0, key 60 and velocity 100 with status 0x90 give 144 + 15360 + 6553600 = 0x643C90.
  int32_t message = (channel | status) + NoteKey(note) * 256 + velocity * 65536;
  LockHost(true);
  QueueMIDI(0, message, offset);
  LockHost(false);
}

void TBaseAudioPlugin::NoteOn(int32_t channel, double note, int32_t velocity, int32_t offset, bool) {
  QueueNoteMessage(0x90, channel, note, velocity, offset);
}

void TBaseAudioPlugin::NoteOff(int32_t channel, double note, int32_t velocity, int32_t offset, bool) {
  QueueNoteMessage(0x80, channel, note, velocity, offset);
}

void TBaseAudioPlugin::RecomputeSamplesPerTick() {
  // 15 / Tempo is a quarter of a beat in seconds. At 44100 Hz, tempo 120 and 24 ticks per step
  // this gives 661500 / 2880 = 229.6875 samples. A zero or negative tempo keeps the previous
  // value.
  if (Tempo > 0 && TicksPerStep > 0) SamplesPerTick = SampleRate * 15.0 / (Tempo * TicksPerStep);
}

void TBaseAudioPlugin::SetSampleRate(int32_t rate) {
  SampleRate = rate;
  RecomputeSamplesPerTick();
}

void TBaseAudioPlugin::SetTempo(double tempo) {
  Tempo = tempo;
  RecomputeSamplesPerTick();
}

void TBaseAudioPlugin::SetTimeSignature(int32_t stepsPerBar, int32_t stepsPerBeat, int32_t ppq) {
  StepsPerBar = stepsPerBar;
  StepsPerBeat = stepsPerBeat;
  PPQ = ppq;
  // A zero steps-per-beat would divide by zero: the old ratio stays.
  if (stepsPerBeat > 0) TicksPerStep = ppq / stepsPerBeat;
  RecomputeSamplesPerTick();
}

void TBaseAudioPlugin::SetSongPos(int32_t samples, bool jumped) {
  SongPos = samples;
  // A jump is latched: a later call with jumped false does not erase one that has not been
  // consumed yet.
  if (!PositionJumped.load()) PositionJumped.store(jumped);
}

void TBaseAudioPlugin::GetPropertyBits(int32_t& mask, int32_t& bits) const {
  mask = -1;
  bits = 0;
  // The four switches set by the constructor, 1, 2, 8 and 9, give 2 + 4 + 256 + 512 = 774.
  for (int i = 0; i < kPropertyCount; ++i)
    if (GetProperties(i)) bits |= 1 << i;
}

void TBaseAudioPlugin::SetPropertyBits(int32_t mask, int32_t bits) {
  // Only switches selected in mask change: mask 2 with bits 0 turns off kPropCanAutomate and
  // leaves the rest.
  for (int i = 0; i < kPropertyCount; ++i)
    if (mask & (1 << i)) SetProperties(i, (bits >> i) & 1);
}

void TBaseAudioPlugin::SetPinEnabled(bool isInput, int32_t index, bool value) {
  auto& states = isInput ? InputPinStates : OutputPinStates;
  // The state vectors are empty until InitPinStates sizes them, so earlier calls have no effect.
  if (index >= 0 && static_cast<size_t>(index) < states.size()) states[static_cast<size_t>(index)].Enabled = value;
}

}  // namespace kw
