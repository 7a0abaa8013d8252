// Files dropped on the frame: a sound replaces the sample, is appended to it (Shift) or, over
// a selection, goes to the drum stretcher; a curve state file loads into a curve. A dropped
// file is always taken as a copy: it stays where it was. The selection leaves the frame as a
// WAV file dragged onto other windows.
#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/CustomMEnvelope.h"
#include "audio/MEnvelope.h"
#include "audio/SmpLoader.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "core/FileNames.h"
#include "engine/TrackRecording.h"
#include "gui/base/FileDropSource.h"
#include "core/UserQuestions.h"
#include "gui/base/DroppedFiles.h"
#include "gui/controls/QuickPaintBox.h"
#include "platform/WinInput.h"
#include "platform/WinMessages.h"
#include "platform/WinWindows.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {

namespace {

// The folder and the last extension go: "/a/kick.01.wav" gives "kick.01". Without a slash,
// find_last_of returns npos and npos + 1 wraps to 0, so the whole name is kept.
std::string TitleOf(const std::string& name) {
  std::string t = name.substr(name.find_last_of('/') + 1);
  const size_t dot = t.find_last_of('.');
  return dot == std::string::npos ? t : t.substr(0, dot);
}

// The folder is cut off first, so a dot in a folder name is not taken for an extension. The result
// keeps its dot, "loop.mid" giving ".MID", and is empty when the name has none.
std::string UpperExtOf(const std::string& name) {
  const std::string file = name.substr(name.find_last_of('/') + 1);
  const size_t dot = file.find_last_of('.');
  std::string ext = dot == std::string::npos ? std::string() : file.substr(dot);
  // The cast matters: toupper is undefined for negative values, which bytes of non-ASCII names can
  // be where char is signed.
  for (char& c : ext) c = char(std::toupper(uint8_t(c)));
  return ext;
}

}  // namespace

// Besides answering whether the file is taken, this updates the hint, the selection and
// DropTargetRegion, where 0x7FFFFFFF means no region. DropFile calls it too and reads the target
// from that field.
int32_t TMEnvEditor::DropEffectFor(const std::string& name, TShiftState shift, TPoint at) {
  // The frame's own selection, dragged out, never drops back onto it.
  if (fDraggingWAV) return kDropNone;
  const std::string ext = UpperExtOf(name);
  const bool audio = GetSampleFileType(name) >= 0;
  // Without a sample, each accepted case implies a non-null fEnvelope; DropFile dereferences it on
  // the strength of this.
  const bool accepted =
      (IsEnvelopeStateFile(name) && fEnvelope && !fSample) ||
      (ext == ".MID" && !fSample && dynamic_cast<TMEnvelope*>(fEnvelope) && fEnvelope->Length == kFreeLength) ||
      (audio && (fSample || fEnvelope));
  if (!accepted) return kDropNone;
  // The point is relative to EnvVisual. Outside it an accepted file still gets kDropCopy, but the
  // hint and target stay as they were.
  if (fSample && audio && at.X >= 0 && at.Y >= 0 && at.X < EnvVisual->Width() && at.Y < EnvVisual->Height()) {
    if (shift & ssShift) {
      DoShowHint("Append " + TitleOf(name) + " to " + fSample->GetTitle());
      return kDropCopy;
    }
    int32_t region = 0x7FFFFFFF;
    // Ctrl picks the region by the time under the pointer alone; otherwise the pointer must hit a
    // region in both X and Y.
    if (shift & ssCtrl) {
      const int32_t frame = int32_t(TimeToFrames(XToTime(at.X)));
      const int found = fSample->FindRegionAt(frame, kAllButLoop);
      if (found >= 0) region = found;
    } else {
      const int32_t hit = HitTestRegions(at.X, at.Y);
      if (hit >= 0) region = hit;
    }
    if (region == 0x7FFFFFFF) {
      // The selection is cleared only if an earlier call had selected a region as target, so a
      // selection made by other means survives.
      if (DropTargetRegion != 0x7FFFFFFF) {
        BeginUpdate(MEUpdate_Selection);
        SetSelection(-1, -1);
        EndUpdate(true);
        DoShowHint("");
      }
      DropTargetRegion = 0x7FFFFFFF;
      DoShowHint("Replace " + fSample->GetTitle() + " by " + TitleOf(name));
    } else {
      SelectRegion(region);
      DoShowHint("Replace " + fSample->GetRegionName(region) + " by " + TitleOf(name));
      DropTargetRegion = region;
    }
  }
  return kDropCopy;
}

bool TMEnvEditor::DropFile(const std::string& name, TShiftState shift, TPoint at) {
  // Resetting first keeps a target left by earlier calls from clearing the selection inside
  // DropEffectFor, and makes the value read afterwards belong to this drop alone.
  DropTargetRegion = 0x7FFFFFFF;
  const int32_t effect = DropEffectFor(name, shift, at);
  const int32_t target = DropTargetRegion;
  DropTargetRegion = 0x7FFFFFFF;
  if (effect == kDropNone) return false;
  const std::string ext = UpperExtOf(name);
  if (!fSample) {
    if (IsEnvelopeStateFile(name)) {
      SaveEnvelopeUndo("load state", 0);
      BeginUpdate(MEUpdate_All);
      SaveLoadEnvelopeFile(*fEnvelope, name, false);
      ReattachAndEndUpdate();
      return true;
    }
    if (ext == ".MID") {
      SaveEnvelopeUndo("translate score", 0);
      return TranslateScore(name);
    }
    SaveEnvelopeUndo("analyze audio file", 0);
    return AnalyzeAudioFile(name);
  }
  // Shift outranks this branch. With a selection present, either Ctrl or a region under the
  // pointer sends the file to the drum stretcher; otherwise it replaces the sample.
  if (HasSelection() && !(shift & ssShift) && ((shift & ssCtrl) || target != 0x7FFFFFFF))
    return OpenDrumStretch(2, name);
  if (shift & ssShift) return AppendFile(name);
  return LoadFile(name);
}

bool TMEnvEditor::AppendFile(const std::string& name) {
  if (!fSample) return false;
  // The file is loaded into a separate sample, so a failed or empty load returns before the undo
  // step and leaves the current audio untouched.
  auto added = std::make_unique<TWAVSample>();
  bool ok = false;
  try {
    ok = LoadSampleFile(*added, name) == 0 && added->Length > 0;
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) {
    DoShowHint("Error while loading the file.");
    return false;
  }
  const std::string title = TitleOf(name);
  SaveAudioUndo("Append " + title, 0);
  BeginUpdate(MEUpdate_Waveform | MEUpdate_Format | MEUpdate_Selection | MEUpdate_Regions);
  int32_t first = 0, last = 0;
  {
    TWaitCursorScope wait;
    fSample->LoadMappedData();
    added->LoadMappedData();
    // The old length is the first frame after the existing audio, so it serves as both the paste
    // position and the start of the new region.
    first = fSample->Length;
    last = -1;
    fSample->PasteFrom(*added, 0, false, 0, first, last);
    fSample->AddRegion(title, first, kRegionNoEnd);
    fSample->SortRegions();
  }
  AudioModified = true;
  RefreshMetrics();
  EndUpdate(false);
  DoShowHint("");
  BeginUpdate(MEUpdate_Selection);
  // The last frame is inclusive, hence the added one: frames 1000 to 1499 are selected up to the
  // time of frame 1500.
  SetSelection(FramesToTime(first), FramesToTime(double(last) + 1));
  EndUpdate(true);
  ZoomTime(SelStart, SelEnd);
  return true;
}

int32_t TMEnvEditor::DragWAV() {
  if (!fSample || fSample->Length < 1 || fDraggingWAV) return kDropNone;
  // A lasting folder (the project's, else the recordings'): a window of the program that
  // takes the file may keep referring to it after this run.
  std::string folder = RecordingsFolder();
  std::error_code ec;
  // create_directories also returns false for a folder that already exists, so only false together
  // with an error code counts as failure. A relative path is turned down as well.
  if (folder.empty() || folder[0] != '/' || (!std::filesystem::create_directories(folder, ec) && ec))
    folder = TempFolder;
  if (folder.empty()) return kDropNone;
  std::string title = MakeValidFileName(fSample->GetTitle());
  if (title.empty() || title == "Forbidden filename") title = "Sample";
  // Folder and title are joined without a separator, so the folder must already end in one.
  DragWAVFileName = MakeUniqueFileName(folder + title + ".wav");
  TFileDropSource source;
  source.Files = {DragWAVFileName};
  // The audio is written only when a drop is asked for, through DragWAVDrop; until then
  // DragWAVFileName is just a reserved name.
  source.OnDrop = [this](TPoint screen) {
    // The frame refuses its own selection.
    const HWND at = WindowFromPoint(screen);
    if (at && (at == Handle() || IsChild(Handle(), at))) return false;
    return DragWAVDrop();
  };
  fDraggingWAV = true;
  int32_t effect = kDropNone;
  // Every exception is caught so that the lines below always run. If fDraggingWAV stayed set, the
  // frame would refuse all later drops and drags.
  try {
    effect = source.Execute();
  } catch (...) {
    effect = kDropNone;
  }
  fDraggingWAV = false;
  DragWAVFileName.clear();
  return effect;
}

bool TMEnvEditor::DragWAVDrop() {
  // The name is cleared after the write attempt, so a second call during the same drag returns
  // false instead of writing again.
  if (DragWAVFileName.empty() || !fSample) return false;
  // The file gets what is heard; a drag that lands nowhere leaves the audio and envelopes alone.
  MixdownAmpEnvelopes(true);
  int32_t first = 0, last = 0;
  GetSelectionFrames(first, last);
  bool ok = false;
  {
    TWaitCursorScope wait;
    ok = fSample->LoadMappedData() && SaveWAVRangeToFile(*fSample, DragWAVFileName, first, 0, last);
  }
  DragWAVFileName.clear();
  return ok;
}

void TMEnvEditor::CreateWnd() {
  TWPFrame::CreateWnd();
  // Acceptance of dropped files belongs to the window handle, so it has to be requested again
  // whenever the window is recreated.
  DragAcceptFiles(Handle(), true);
}

void TMEnvEditor::Dispatch(TMessage& m) {
  if (m.Msg == WM_DROPFILES) {
    const TDroppedFiles dropped = TakeDroppedFiles(HDROP(m.WParam));
    if (!dropped.Names.empty()) {
      TShiftState shift = 0;
      // GetKeyState returns a negative value while the key is down, because the high bit is set.
      if (GetKeyState(VK_SHIFT) < 0) shift |= ssShift;
      if (GetKeyState(VK_CONTROL) < 0) shift |= ssCtrl;
      // The drop point is shifted into EnvVisual's coordinates, as DropEffectFor expects: X 150
      // with Left 40 becomes 110.
      const TPoint at{dropped.Point.X - EnvVisual->Left(), dropped.Point.Y - EnvVisual->Top()};
      // Only the first of several dropped files is used.
      m.Result = DropFile(dropped.Names.front(), shift, at) ? 1 : 0;  // 1: taken
    }
    return;
  }
  TWPFrame::Dispatch(m);
}

}  // namespace kw
