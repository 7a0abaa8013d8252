// The editor frame's own undo history: a ring of 20 entries with a movable position. An
// entry stores exactly what its kind says its command will change; undoing swaps that with
// the current state, so the same entry then redoes itself. Audio goes to a temporary WAV file
// on disk instead of a second copy in memory; a command that names the frames it changes gets
// only those written.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "audio/CustomMEnvelope.h"
#include "audio/MMap.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "core/Stream.h"
#include "gui/base/QuickScroller.h"
#include "platform/TempFolder.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {

namespace {

const char* const kSuffix[2] = {"_U.wav", "_R.wav"};
const char* const kCaptionPrefix[2] = {"Undo ", "Redo "};
const char* const kHintPrefix[2] = {"Redone ", "Undone "};
// Sample copy parts: everything, or everything but the audio and its rate.
constexpr uint32_t kCopyAll = 1023, kCopyNoAudio = 507;
// A range file holds frames only: the sample copy beside it keeps the regions and texts.
constexpr uint8_t kRangeFileFlags = kWAVNoMetadata | kWAVNoLoop | kWAVNoRegions | kWAVNoSlices;

double SecondsOfDay() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
}

std::vector<uint8_t> StreamBytes(TMemoryStream& m) { return std::vector<uint8_t>(m.Memory(), m.Memory() + m.Size()); }

void WriteCurve(const TCustomMEnvelope& curve, std::vector<uint8_t>& out) {
  TMemoryStream m;
  curve.Write(m);
  out = StreamBytes(m);
}

void ReadCurve(TCustomMEnvelope& curve, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> copy(data);
  TMemoryStream m(std::move(copy));
  curve.Serialize(m, false);
}

// Undo files lie in the run's private folder and go with it: written straight, without the
// flush to disk and the rename a user's file gets.
bool WriteUndoFile(TWAVSample& sample, const std::string& name, int32_t first, int32_t last, uint8_t flags) {
  try {
    TFileStream file(name, fmCreate);
    SaveWAVToStream(sample, file, first, last, flags);
    return file.CloseFile();
  } catch (const std::exception&) {
    return false;
  }
}

bool LoadUndoFile(TWAVSample& into, const std::string& name) {
  try {
    return LoadWAVFile(into, name) == 0 && into.IsInMemory();
  } catch (const std::exception&) {
    return false;
  }
}

// Frames of one type in another. Processing turns 16-bit frames into floats at x / 32768; the
// way back multiplies by 32768 again, so the frames a command left alone come back bit for bit.
bool ConvertKeptFrames(const uint8_t* from, uint8_t fromType, uint8_t* to, uint8_t toType, size_t values) {
  if (values == 0) return true;
  if (fromType == toType) {
    std::memcpy(to, from, values * size_t(BytesPerSampleOf(toType)));
  } else if (fromType == kSampleFloat32 && toType == kSampleInt16) {
    const auto* f = reinterpret_cast<const float*>(from);
    auto* d = reinterpret_cast<int16_t*>(to);
    for (size_t i = 0; i < values; ++i)
      d[i] = int16_t(std::clamp<long>(std::lrint(double(f[i]) * 32768.0), -32768, 32767));
  } else if (fromType == kSampleInt16 && toType == kSampleFloat32) {
    const auto* v = reinterpret_cast<const int16_t*>(from);
    auto* d = reinterpret_cast<float*>(to);
    for (size_t i = 0; i < values; ++i) d[i] = float(v[i]) * (1.0f / 32768.0f);
  } else {
    return false;
  }
  return true;
}

// The sample with its `count` frames at `head` replaced by the part's frames, all in the part's
// type; the frames around the range are kept (converted when the type differs). False, and the
// sample unchanged, when the channels differ or memory runs out.
bool SpliceFrames(TWAVSample& s, int32_t head, int32_t count, TWAVSample* part, uint8_t partType) {
  if (!s.LoadMappedData()) return false;
  const int64_t tail = int64_t(s.Length) - head - count;
  const int32_t add = part ? part->Length : 0;
  if (head < 0 || count < 0 || tail < 0) return false;
  if (part && (part->Channels != s.Channels || part->SampleType != partType)) return false;
  const size_t channels = s.Channels, frame = channels * size_t(BytesPerSampleOf(partType));
  const int64_t frames = int64_t(head) + add + tail;
  if (frames > (kMaxSampleBytes >> SampleShiftOf(partType)) / int64_t(channels)) return false;
  if (partType == s.SampleType && add == count) {
    if (add > 0) std::memcpy(s.GetFramePtr(head), part->Data, size_t(add) * frame);
    s.InvalidateCache();
    s.UpdateTrimmedLength();
    return true;
  }
  auto* buffer = static_cast<uint8_t*>(frames > 0 ? std::malloc(size_t(frames) * frame) : nullptr);
  if (frames > 0 && !buffer) return false;
  bool ok = ConvertKeptFrames(s.Data, s.SampleType, buffer, partType, size_t(head) * channels) &&
            ConvertKeptFrames(s.Data ? s.GetFramePtr(head + count) : nullptr, s.SampleType,
                              buffer + size_t(head + add) * frame, partType, size_t(tail) * channels);
  if (!ok) {
    std::free(buffer);
    return false;
  }
  if (add > 0) std::memcpy(buffer + size_t(head) * frame, part->Data, size_t(add) * frame);
  const int32_t aux = s.AuxLength;
  s.FreeData(true);
  s.SetFormatInfo(s.Channels, partType);
  s.AttachData(buffer, int32_t(frames));
  s.AuxLength = aux;
  s.UpdateTrimmedLength();
  return true;
}

}  // namespace

// ---- entries ---------------------------------------------------------------------------------

TMEUndoItem::~TMEUndoItem() { Clear(Frame, std::string(), 0); }

void TMEUndoItem::TakeView() {
  SelStart = Frame->SelStart;
  SelEnd = Frame->SelEnd;
  TimeViewStart = Frame->TimeScroller->Position();
  TimeViewEnd = TimeViewStart + Frame->TimeScroller->SelLength();
  LevelViewTop = -Frame->LevelScroller->Position();
  LevelViewBottom = LevelViewTop - Frame->LevelScroller->SelLength();
}

std::string TMEUndoItem::AudioFile(int side) const { return BaseName + kSuffix[side & 1]; }

void TMEUndoItem::Clear(TMEnvEditor* frame, const std::string& text, uint32_t kind) {
  if (!BaseName.empty()) {
    // Errors while deleting are of no consequence: the run's folder goes at the end.
    unlink(AudioFile(0).c_str());
    unlink(AudioFile(1).c_str());
    BaseName.clear();
  }
  SampleCopy.reset();
  SampleCopyHasAudio = false;
  RangeHead = -1;
  RangeTail = RangeFrames = 0;
  CurveData.clear();
  HasCurveData = false;
  AmpData.clear();
  Frame = frame;
  Kind = kind;
  Description = text;
  State = 0;
  Time = SecondsOfDay();
}

void TMEUndoItem::Save(TMEnvEditor* frame, const std::string& text, uint32_t kind) {
  Clear(frame, text, kind);
  uint32_t k = kind;
  TWAVSample* sample = frame->fSample;
  if ((k & 0x0011) && sample) {
    for (auto& map : frame->VolMaps.Maps) {
      AmpData.emplace_back();
      WriteCurve(*map, AmpData.back());
    }
    k = (k & ~kUndoCurve) | kUndoAmpEnvelopes;
  }
  if ((k & kUndoCurve) && frame->fEnvelope) {
    WriteCurve(*frame->fEnvelope, CurveData);
    HasCurveData = true;
  }
  if ((k & (kUndoAudio | kUndoSampleCopy)) && sample) FileName = sample->FileName;
  if ((k & kUndoAudio) && sample && !frame->TempFolder.empty()) {
    // The file is made exclusively in the run's private folder; its partner name is kept
    // free by making it too.
    const std::string undoFile = CreateDiskTempFile("undo", kSuffix[0]);
    if (!undoFile.empty()) {
      BaseName = undoFile.substr(0, undoFile.size() - std::string(kSuffix[0]).size());
      const std::string redoFile = CreateDiskTempFileAt(AudioFile(1));
      bool written = !redoFile.empty();
      // A command that named its range: only those frames, in the type they have now.
      const bool ranged = frame->fUndoRangeFirst >= 0 && sample->IsInMemory() &&
                          (sample->SampleType == kSampleInt16 || sample->SampleType == kSampleFloat32);
      int32_t first = 0, last = sample->Length - 1;
      if (ranged) {
        first = std::min(frame->fUndoRangeFirst, sample->Length);
        last = std::clamp(frame->fUndoRangeLast, first - 1, sample->Length - 1);
      }
      if (written) written = WriteUndoFile(*sample, AudioFile(0), first, last, ranged ? kRangeFileFlags : 8);
      if (written) {
        k &= ~kUndoAudio;
        if (ranged) {
          RangeHead = first;
          RangeTail = sample->Length - 1 - last;
          RangeFrames = last - first + 1;
          RangeType = sample->SampleType;
          // The regions, loop and texts travel in the sample copy instead of the file.
          k |= kUndoSampleCopy;
        }
      } else {
        // A file that cannot be written keeps this step's audio in the sample copy below.
        unlink(AudioFile(0).c_str());
        unlink(AudioFile(1).c_str());
        BaseName.clear();
      }
    }
  }
  if ((k & (kUndoSampleCopy | kUndoAudio)) && sample) {
    SampleCopyHasAudio = (k & kUndoAudio) != 0;
    SampleCopy = std::make_unique<TWAVSample>();
    SampleCopy->CopyFrom(*sample, SampleCopyHasAudio ? kCopyAll : kCopyNoAudio);
  }
  if (k & kUndoView) {
    TakeView();
    SelectedAmp = frame->SelectedAmp;
  }
}

bool TMEUndoItem::Swap() {
  TMEnvEditor* f = Frame;
  TWAVSample* sample = f->fSample;
  // The audio first: when its file cannot be read, nothing of the entry is exchanged and the
  // frame keeps its current audio.
  std::unique_ptr<TWAVSample> loaded;
  if (!BaseName.empty() && sample && RangeHead >= 0) {
    // Only the range changes hands; the frames around it stay where they are.
    std::unique_ptr<TWAVSample> part;
    if (RangeFrames > 0) {
      part = std::make_unique<TWAVSample>();
      if (!LoadUndoFile(*part, AudioFile(State)) || part->Length != RangeFrames) return false;
    }
    const int32_t count = sample->Length - RangeHead - RangeTail;
    if (count < 0 || !sample->LoadMappedData()) return false;
    const uint8_t type = sample->SampleType;
    if (!WriteUndoFile(*sample, AudioFile(State ^ 1), RangeHead, RangeHead + count - 1, kRangeFileFlags)) return false;
    if (!SpliceFrames(*sample, RangeHead, count, part.get(), RangeType)) return false;
    RangeFrames = count;
    RangeType = type;
    f->RefreshMetrics();
  } else if (!BaseName.empty() && sample) {
    loaded = std::make_unique<TWAVSample>();
    bool ok = false;
    try {
      ok = LoadWAVFile(*loaded, AudioFile(State)) == 0 && (loaded->Length > 0 || sample->Length == 0);
    } catch (const std::exception&) {
      ok = false;
    }
    if (!ok) return false;
    if (!WriteUndoFile(*sample, AudioFile(State ^ 1), 0, sample->Length - 1, 8)) return false;
  }
  double sel[2] = {SelStart, SelEnd}, tv[2] = {TimeViewStart, TimeViewEnd}, lv[2] = {LevelViewTop, LevelViewBottom};
  if (Kind & kUndoView) TakeView();
  if (HasCurveData && f->fEnvelope) {
    std::vector<uint8_t> now;
    WriteCurve(*f->fEnvelope, now);
    f->BeginUpdate(MEUpdate_All);
    ReadCurve(*f->fEnvelope, CurveData);
    f->fEnvelope->Recalculate();
    f->ReattachAndEndUpdate();
    CurveData = std::move(now);
  }
  std::string name;
  const bool swapName = (Kind & (kUndoAudio | kUndoSampleCopy)) && sample;
  if (swapName) name = FileName, FileName = sample->FileName;
  std::unique_ptr<TWAVSample> aside;
  bool asideHasAudio = false;
  if (SampleCopy && sample) {
    aside = std::move(SampleCopy);
    asideHasAudio = SampleCopyHasAudio;
    SampleCopy = std::make_unique<TWAVSample>();
    SampleCopy->CopyFrom(*sample, asideHasAudio ? kCopyAll : kCopyNoAudio);
  }
  if (loaded) {
    sample->CopyFrom(*loaded, kCopyAll);
    f->RefreshMetrics();
  }
  if (aside) {
    sample->CopyFrom(*aside, asideHasAudio ? kCopyAll : kCopyNoAudio);
    f->RefreshMetrics();
  }
  if (swapName) sample->FileName = name;
  if (!AmpData.empty()) {
    f->BeginUpdate(MEUpdate_All);
    for (size_t i = 0; i < AmpData.size() && i < f->VolMaps.Maps.size(); ++i) {
      std::vector<uint8_t> now;
      WriteCurve(*f->VolMaps.Maps[i], now);
      ReadCurve(*f->VolMaps.Maps[i], AmpData[i]);
      f->VolMaps.Maps[i]->Recalculate();
      AmpData[i] = std::move(now);
    }
    f->ReattachAndEndUpdate();
  }
  if (Kind & kUndoView) {
    f->SetSelection(sel[0], sel[1]);
    if (tv[1] > tv[0]) f->ZoomTime(tv[0], tv[1]);
    if (lv[0] > lv[1]) f->ZoomLevel(lv[0], lv[1]);
    if (sample) {
      std::swap(SelectedAmp, f->SelectedAmp);
      f->SelectAmpEnvelope(f->SelectedAmp);
    }
  }
  State ^= 1;
  return true;
}

bool TMEUndoItem::ApplyAudioTo(TWAVSample& target) {
  if (!BaseName.empty() && RangeHead >= 0) {
    std::unique_ptr<TWAVSample> part;
    if (RangeFrames > 0) {
      part = std::make_unique<TWAVSample>();
      if (!LoadUndoFile(*part, AudioFile(State)) || part->Length != RangeFrames) return false;
    }
    if (!SpliceFrames(target, RangeHead, target.Length - RangeHead - RangeTail, part.get(), RangeType)) return false;
  } else if (!BaseName.empty()) {
    try {
      if (LoadWAVFile(target, AudioFile(State)) != 0) return false;
    } catch (const std::exception&) {
      return false;
    }
  }
  if (SampleCopy) target.CopyFrom(*SampleCopy, SampleCopyHasAudio ? kCopyAll : kCopyNoAudio);
  return true;
}

// ---- the ring --------------------------------------------------------------------------------

void TMEnvEditor::SetUndoLevels(int32_t n) {
  fUndo.clear();
  for (int32_t i = 0; i < n; ++i) fUndo.push_back(std::make_unique<TMEUndoItem>());
  ResetUndo();
}

void TMEnvEditor::ResetUndo() {
  fUndoCount = fUndoHead = fUndoPosition = 0;
  if (!fUndo.empty()) NewUndoItem()->Clear(this, "Last reset", kUndoResetMarker);
}

TMEUndoItem* TMEnvEditor::NewUndoItem() {
  const int32_t n = int32_t(fUndo.size());
  if (n == 0) return nullptr;
  fUndoHead = (n + fUndoHead - fUndoPosition + 1) % n;
  fUndoCount = std::min(n, fUndoCount - fUndoPosition + 1);
  fUndoPosition = 0;
  return fUndo[size_t(fUndoHead)].get();
}

TMEUndoItem* TMEnvEditor::UndoItemAt(int32_t i) const {
  const int32_t n = int32_t(fUndo.size());
  if (i < 0 || i >= fUndoCount || n == 0) return nullptr;
  return fUndo[size_t(((fUndoHead - i) % n + n) % n)].get();
}

void TMEnvEditor::SaveUndo(const std::string& text, uint32_t kind) {
  if (!(kind & kUndoNoStop)) Dispatch(3, 0, 0);
  if (kind == kUndoView) {
    const TMEUndoItem* newest = UndoItemAt(0);
    if (newest && newest->Kind == kUndoView && newest->SelStart == SelStart && newest->SelEnd == SelEnd) return;
  }
  if (kind & kUndoAudio) {
    DoShowHint("Saving undo...");
    kind |= kUndoAmpEnvelopes;
    // Envelopes mixed down next change all the audio: the step keeps all of it then.
    if (!(kind & kUndoNoMixdown) && VolMaps.IsBound() && VolMaps.AllDefault(kAmpMixdownMaps) == 0)
      fUndoRangeFirst = -1;
  }
  if (NoAudioUndo && (kind & kUndoAudio) && fSample && fSample->GetDataSize() > kNoAudioUndoLimit) {
    ResetUndo();
  } else if (TMEUndoItem* item = NewUndoItem()) {
    item->Save(this, text, kind);
  }
  if (kind & kUndoAudio) {
    // The step kept the envelopes: the audio the command works on has them mixed in.
    if (!(kind & kUndoNoMixdown)) MixdownAmpEnvelopes(false);
    if (!(kind & kUndoNoScratchReset) && VolMaps.IsBound()) {
      BeginUpdate(MEUpdate_Points);
      VolMaps.Reset(kAmpScratchMap, ContentLength);
      EndUpdate(false);
    }
    DoShowHint(std::string());
  }
}

void TMEnvEditor::SaveAudioUndoRange(const std::string& text, uint32_t kind, int32_t first, int32_t last) {
  fUndoRangeFirst = std::max(first, 0);
  fUndoRangeLast = last;
  SaveAudioUndo(text, kind);
  fUndoRangeFirst = fUndoRangeLast = -1;
}

void TMEnvEditor::Undo() {
  Dispatch(3, 0, 0);
  GoToUndoLevel(fUndoPosition > 0 ? fUndoPosition - 1 : 1);
}

void TMEnvEditor::GoToUndoLevel(int32_t level) {
  UndoText = "Nothing to undo";
  if (fUndoCount > 0) {
    BeginUpdate(MEUpdate_All);
    const bool held = fRedrawHeld;
    fRedrawHeld = true;
    level = std::clamp(level, 0, fUndoCount - 1);
    if (level != fUndoPosition) {
      const int32_t dir = level > fUndoPosition ? 1 : -1;
      if (dir < 0) {
        --fUndoPosition;
        --level;
      }
      bool swapped = false;
      for (TMEUndoItem* e = UndoItemAt(fUndoPosition); e && fUndoPosition != level; e = UndoItemAt(fUndoPosition)) {
        if (!e->Swap()) {
          // The stored audio could not be read back: the frame keeps its audio and the
          // history stays where it is.
          UndoText = "Could not restore " + e->Description;
          break;
        }
        swapped = true;
        UndoText = std::string(kHintPrefix[e->State]) + e->Description;
        fUndoPosition += dir;
      }
      if (dir < 0) ++fUndoPosition;
      if (swapped)
        UndoText = "^^Level " + std::to_string(fUndoPosition + 1) + "/" + std::to_string(fUndoCount) + "^" + UndoText;
    }
    fRedrawHeld = held;
    EndUpdate(true);
  }
  DoShowHint(UndoText);
}

void TMEnvEditor::GetUndoCaptions(std::string& undoCaption, std::string& backCaption) const {
  undoCaption.clear();
  backCaption.clear();
  const TMEUndoItem* e = UndoItemAt(std::max(fUndoPosition - 1, 0));
  if (!e) return;
  if (!(e->Kind & kUndoResetMarker)) undoCaption = std::string(kCaptionPrefix[e->State]) + e->Description;
  if ((fUndoPosition > 0 || e->State == 1) && fUndoPosition < fUndoCount - 1) {
    if (const TMEUndoItem* b = UndoItemAt(fUndoPosition))
      backCaption = std::string(kCaptionPrefix[b->State]) + b->Description;
  }
}

std::string TMEnvEditor::UndoMenuCaption(bool& enabled) const {
  std::string undo, back;
  GetUndoCaptions(undo, back);
  enabled = !undo.empty();
  return enabled ? "&" + undo : "&Undo";
}

bool TMEnvEditor::RestoreAudioAtLevel(int32_t level, TWAVSample& target) {
  if (!fSample) return false;
  target.CopyFrom(*fSample, kCopyAll);
  if (fUndoCount == 0) return true;
  level = std::clamp(level, 0, fUndoCount - 1);
  // The walk applies each entry's audio to the target only; no entry changes state.
  int32_t pos = fUndoPosition;
  if (level == pos) return true;
  const int32_t dir = level > pos ? 1 : -1;
  if (dir < 0) {
    --pos;
    --level;
  }
  for (TMEUndoItem* e = UndoItemAt(pos); e && pos != level; e = UndoItemAt(pos)) {
    if (!e->ApplyAudioTo(target)) return false;
    pos += dir;
  }
  return true;
}

}  // namespace kw
