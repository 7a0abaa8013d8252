// The frame's tool dialogs: their items in the options menu, the pattern that runs one (stop
// playback, bind, show modally, apply with the dialog's answer, free), the properties
// dialog's write-back and the excerpt the preview tools audition.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "audio/WAVSample.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Menus.h"
#include "platform/WinTypes.h"
#include "ui/sampleeditor/MEnvEditor.h"
#include "ui/sampleeditor/tools/MEAmpToolForm.h"
#include "ui/sampleeditor/tools/MEArpToolForm.h"
#include "ui/sampleeditor/tools/MEBlurToolForm.h"
#include "ui/sampleeditor/tools/MEClawToolForm.h"
#include "ui/sampleeditor/tools/MEDecimateToolForm.h"
#include "ui/sampleeditor/tools/MEDrumStretchToolForm.h"
#include "ui/sampleeditor/tools/MEEQToolForm.h"
#include "ui/sampleeditor/tools/MEEnvFilterToolForm.h"
#include "ui/sampleeditor/tools/MELoopToolForm.h"
#include "ui/sampleeditor/tools/MEReverbToolForm.h"
#include "ui/sampleeditor/tools/MEScaleToolForm.h"
#include "ui/sampleeditor/tools/MESmoothToolForm.h"
#include "ui/sampleeditor/tools/MEStretchToolForm.h"
#include "ui/sampleeditor/tools/MEWAVPropForm.h"

namespace kw {

namespace {

// Each menu item carries one of these numbers in its Tag, and ToolMenuItemClick passes it to
// RunTool, which builds the matching dialog or hands the job to EditProperties, OpenDrumStretch or
// PasteMixSpectral. Preconditions are tested before Dispatch(3, 0, 0), so a refused request
// returns without disturbing playback. RunCurveTool is a separate route with kinds of its own, for
// the envelope instead of the sample. CopySelection stands apart from the dialogs' launch: it cuts
// a bounded, independent piece of the selection.
enum TMETool : int32_t { kToolProperties = 0, kToolAmp = 1, kToolLoop = 2, kToolBlur = 3, kToolReverb = 4,
                       kToolStretch = 5, kToolPasteStretch = 6, kToolClaw = 7,
                       kToolDrum = 8, kToolPasteDrum = 9, kToolEQ = 10, kToolPasteSpectral = 11,
                       kToolDenoise = 12, kToolDenoisePrint = 13 };
// Length of the fade that ends an excerpt, since a cut at an arbitrary frame could click. At 44100
// Hz it is 1764 frames.
constexpr double kExcerptDeclickMs = 40;

}  // namespace

void TMEnvEditor::BuildToolMenus() {
  const auto add = [this](TMenuItem* parent, const std::string& caption, int32_t tool, TShortCut key) {
    return AddEditorMenuItem(WAVOptionsMenu, parent, caption, tool, key,
                             MakeNotify<&TMEnvEditor::ToolMenuItemClick>(this));
  };
  // Separators also pass 0, the number of the properties tool, but their empty event keeps them
  // from running it.
  AddEditorMenuItem(WAVOptionsMenu, FormatMenu, "-", 0, scNone, TNotifyEvent());
  WAVPropMenu = add(FormatMenu, "Edit properties...", kToolProperties, ShortCut(VK_F2, 0));
  WAVPropMenu->SetDefault(true);
  AddEditorMenuItem(WAVOptionsMenu, ToolsMenu, "-Effects", 0, scNone, TNotifyEvent());
  AmpMenu = add(ToolsMenu, "Amp...", kToolAmp, scNone);
  BlurMenu = add(ToolsMenu, "Blur...", kToolBlur, scNone);
  ReverbMenu = add(ToolsMenu, "Convolution reverb...", kToolReverb, ShortCut('R', ssCtrl));
  LoopToolMenu = add(ToolsMenu, "Tune loop...", kToolLoop, ShortCut('L', ssCtrl));
  // Cuts by the beat: only a sample with a tempo has one.
  ClawMachineMenu = add(ToolsMenu, "Claw machine", kToolClaw, ShortCut('W', ssAlt));
  ClawMachineMenu->Hint = "|Tempo-based period extractor";
  StretchMenu = add(ToolsMenu, "Time stretch / pitch shift...", kToolStretch, ShortCut('T', ssAlt));
  // Beside the other paste items, enabled with them when the clipboard holds audio.
  WSPasteMenu = add(EditMenu, "&Paste stretch...", kToolPasteStretch, ShortCut('T', ssCtrl | ssShift));
  // The item is moved from where it was added to just behind the last paste item.
  // PasteMenus.back() has to be read before the push below, or the item would be placed relative
  // to itself.
  if (!PasteMenus.empty()) {
    EditMenu->Remove(WSPasteMenu);
    EditMenu->Insert(PasteMenus.back()->MenuIndex() + 1, WSPasteMenu);
  }
  PasteMenus.push_back(WSPasteMenu);
  DrumStretchMenu = add(ToolsMenu, "Drum(loop) stretch...", kToolDrum, scNone);
  DrumPasteMenu = add(EditMenu, "&Paste replace (drum)...", kToolPasteDrum, ShortCut('T', ssShift));
  // WSPasteMenu is in EditMenu by now, so no test for an empty list is needed. The index is read
  // after the removal, when it counts only the items that remain.
  EditMenu->Remove(DrumPasteMenu);
  EditMenu->Insert(WSPasteMenu->MenuIndex() + 1, DrumPasteMenu);
  PasteMenus.push_back(DrumPasteMenu);
  EQMenu = add(ToolsMenu, "Equalize...", kToolEQ, scNone);
  WSMPasteMenu = add(EditMenu, "&Paste mix (spectral)...", kToolPasteSpectral, ShortCut('V', ssCtrl | ssAlt));
  EditMenu->Remove(WSMPasteMenu);
  EditMenu->Insert(DrumPasteMenu->MenuIndex() + 1, WSMPasteMenu);
  PasteMenus.push_back(WSMPasteMenu);
  // The clean-up tool runs an outside restoration plugin this program does not have: its
  // items stay hidden and do nothing, even by their keys.
  DenoiseMenu = add(ToolsMenu, "Clean up (denoise)...", kToolDenoise, ShortCut('U', ssCtrl));
  DenoisePrintMenu = add(ToolsMenu, "Acquire noise profile", kToolDenoisePrint, ShortCut('U', ssAlt));
  for (TMenuItem* m : {DenoiseMenu, DenoisePrintMenu}) {
    m->SetVisible(false);
    m->SetEnabled(false);
  }
  BuildScriptMenus();
}

void TMEnvEditor::ToolMenuItemClick(TObject* sender) { RunTool(int32_t(static_cast<TMenuItem*>(sender)->Tag)); }

// An empty sample refuses every tool here, even the drum paste that OpenDrumStretch itself would
// accept.
bool TMEnvEditor::RunTool(int32_t tool) {
  if (!fSample || fSample->IsEmpty()) return false;
  if (tool == kToolProperties) return EditProperties();
  std::unique_ptr<TMEBaseModalForm> form;
  switch (tool) {
    case kToolAmp: form = std::make_unique<TMEAmpToolForm>(Application); break;
    case kToolBlur: form = std::make_unique<TMEBlurToolForm>(Application); break;
    case kToolReverb: form = std::make_unique<TMEReverbToolForm>(Application); break;
    case kToolEQ: form = std::make_unique<TMEEQToolForm>(Application); break;
    // This path saves its own undo and repaints itself. True means only that it was called: an
    // empty clipboard or a cancelled mask dialog is not reported.
    case kToolPasteSpectral:
      PasteMixSpectral();
      return true;
    case kToolDrum: return OpenDrumStretch(0);
    case kToolPasteDrum: return OpenDrumStretch(1);
    case kToolClaw:
      if (fSample->Tempo <= 0) return false;
      form = std::make_unique<TMEClawToolForm>(Application);
      break;
    case kToolStretch:
    case kToolPasteStretch: {
      if (tool == kToolPasteStretch && !TWAVSample::ClipboardHasAudio()) return false;
      // SetVariant is called through the concrete type, before the form moves into the base
      // pointer.
      auto stretch = std::make_unique<TMEStretchToolForm>(Application);
      stretch->SetVariant(tool == kToolPasteStretch ? 1 : 0);
      form = std::move(stretch);
      break;
    }
    case kToolLoop: {
      // The tuner shows the loop it moves and its points.
      ViewSettings[1].Value = true;
      ShowLoop = true;
      ViewPointsBtn->SetDown(true);
      form = std::make_unique<TMELoopToolForm>(Application);
      break;
    }
    // The two noise tools have no case above and end here, before anything is dispatched.
    default: return false;
  }
  Dispatch(3, 0, 0);
  // The move hands the dialog over, so form is null from here on and the code below works from
  // tool and fSample alone.
  const bool ok = RunToolForm(this, std::move(form));
  if (tool == kToolLoop) {
    Dispatch(0, 0, 0);
    // A negative RegionStart means no loop. RegionEnd is the last frame inside the loop while a
    // selection ends after its last frame: a loop of frames 100 to 199 selects up to the time of
    // frame 200. Adding 1 as a double also avoids integer overflow. This happens even when the
    // dialog was cancelled.
    if (fSample->Loop.RegionStart >= 0)
      SetSelection(FramesToTime(fSample->Loop.RegionStart), FramesToTime(double(fSample->Loop.RegionEnd) + 1));
  }
  InvalidateViews();
  return ok;
}

bool TMEnvEditor::RunCurveTool(int32_t kind) {
  if (!fEnvelope) return false;
  std::unique_ptr<TMEBaseModalForm> form;
  switch (kind) {
    case kCurveToolScale: form = std::make_unique<TMEScaleToolForm>(Application); break;
    case kCurveToolDecimate: form = std::make_unique<TMEDecimateToolForm>(Application); break;
    case kCurveToolSmooth: form = std::make_unique<TMESmoothToolForm>(Application); break;
    case kCurveToolSequence: form = std::make_unique<TMEArpToolForm>(Application); break;
    case kCurveToolFilter: form = std::make_unique<TMEEnvFilterToolForm>(Application); break;
    default: return false;
  }
  return RunToolForm(this, std::move(form));
}

// Variant 0 needs audio in the sample, while other variants need only a sample object, which may
// be empty.
bool TMEnvEditor::OpenDrumStretch(int32_t variant, const std::string& fileName) {
  if (!fSample || (variant == 0 && fSample->IsEmpty())) return false;
  auto form = std::make_unique<TMEDrumStretchToolForm>(Application);
  // A variant without audio to put in has nothing to do.
  if (!form->SetVariant(variant, fileName)) return false;
  Dispatch(3, 0, 0);
  const bool ok = RunToolForm(this, std::move(form));
  InvalidateViews();
  return ok;
}

bool TMEnvEditor::EditProperties() {
  if (!fSample || fSample->IsEmpty()) return false;
  Dispatch(3, 0, 0);
  const bool ok = RunToolForm(this, std::make_unique<TMEWAVPropForm>(Application));
  InvalidateViews();
  // Sent only when the dialog was accepted, whereas the repaint above follows a cancel too.
  if (ok) Dispatch(5, 0, 0);
  return ok;
}

// The caller owns the returned copy. Null means there is no audio or it could not be loaded; a
// copy without excerpt audio is still possible when the range is empty or SetLength fails.
TWAVSample* TMEnvEditor::CopySelection(double seconds) {
  if (!fSample || fSample->IsEmpty()) return nullptr;
  TWAVSample& s = *fSample;
  int32_t first = 0, last = -1;
  GetSelectionFrames(first, last);
  if (!s.LoadMappedData()) return nullptr;
  // Caps the excerpt at the given seconds from the selection's start, in 64 bits so that a long
  // duration cannot overflow the sum. With first at 1000 and 2 seconds at 44100 Hz, last is at
  // most 89199.
  last = std::min<int64_t>(last, int64_t(first) + int64_t(std::floor(s.MsToSamples(seconds * 1000))) - 1);
  auto* copy = new TWAVSample(s, false);
  copy->Regions.clear();
  // The loop and regions hold positions in the whole sample, which would be wrong in an excerpt
  // that starts at frame 0.
  copy->Loop = TWAVRegion();
  copy->Loop.RegionStart = -1;
  const int32_t n = std::max(last - first + 1, 0);
  if (n > 0 && copy->SetLength(n, false)) {
    // The shift turns frames into bytes: with 4-byte frames it is 2, so 1000 frames copy 4000
    // bytes. Widening n first keeps a large count from overflowing.
    std::memcpy(copy->Data, s.GetFramePtr(first), size_t(n) << s.FrameShift);
    // An excerpt shorter than the fade is faded over its whole length: 1000 frames at 44100 Hz
    // give a tail of 1000, not 1764.
    const int32_t tail = std::min<int32_t>(n, int32_t(std::lround(copy->MsToSamples(kExcerptDeclickMs))));
    if (tail > 1) copy->Fade(n - tail, n - 1, 0, 4, 0, 1);
  }
  return copy;
}

}  // namespace kw
