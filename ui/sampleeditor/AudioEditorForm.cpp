#include "ui/sampleeditor/AudioEditorForm.h"

#include <algorithm>
#include <cmath>

#include "audio/SmpLoader.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "core/MsgForm.h"
#include "core/QmLibrary.h"
#include "engine/PreviewChannel.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickControl.h"
#include "gui/vcl/Application.h"
#include "platform/MessageBox.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {

TAudioEditorForm* AudioEditor = nullptr;

namespace {

// Sizes at 96 dpi, scaled by the form's display metrics.
constexpr int32_t kAudioEditorWidth = 760, kAudioEditorHeight = 420, kAudioEditorCaption = 34, kAudioEditorMargin = 4;


float FormScale(const TControl* c) {
  const TDispMetrics* m = GetControlDispMetrics(c);
  return m ? m->Scale : 1.f;
}

}  // namespace

TAudioEditorForm::TAudioEditorForm(TComponent* owner) : TKwBaseVectorForm(owner) {
  SetName("AudioEditorForm");
  // The main window's density: the window and its editor are sized from it.
  ApplyMainDispMetrics(this);
  fSample = std::make_unique<TWAVSample>();
  fSample->SetFormatInfo(2, kSampleFloat32);
  const float s = FormScale(this);
  SetBounds(Left(), Top(), int32_t(kAudioEditorWidth * s), int32_t(kAudioEditorHeight * s));
  Editor = new TMEnvEditor(this);
  Editor->SetParent(this);
  // The editor is made after the window took its density: its bar, buttons and glyphs are
  // scaled to it now.
  if (TDispMetrics* m = GetControlDispMetrics(this)) {
    AttachDispMetrics(Editor, m);
    if (m->PPI != 96) {
      BeginControlScaling(Editor);
      Editor->ChangeScale(m->PPI, 96);
      EndControlScaling(Editor);
    }
  }
  // The frames of the whole program share the editor's data folder; this window sets it.
  Editor->SetEditorDataFolder(ProgramFolder() + "Data/System/Articulator/");
  Editor->SettingsSection = "Articulator";
  Editor->OnDispatcher = MakeEvent<&TAudioEditorForm::EditorDispatch>(this);
  Editor->OnShowHint = HintBarShowHint();
  OnCloseQuery = MakeEvent<&TAudioEditorForm::FormCloseQuery>(this);
  OnKeyDown = MakeEvent<&TAudioEditorForm::FormKeyDown>(this);
  OnResize = MakeNotify<&TAudioEditorForm::FormResize>(this);
  KeyPreview = true;
  ApplyStyle(3);
  FormResize(nullptr);
  Editor->SetSample(fSample.get());
  Editor->LoadViewSettings();
  fSettingsLoaded = true;
  UpdateCaption();
}

TAudioEditorForm::~TAudioEditorForm() {
  if (AudioEditor == this) AudioEditor = nullptr;
  if (fSettingsLoaded) Editor->SaveViewSettings();
  Editor->SetSample(nullptr);
}

void TAudioEditorForm::FormResize(TObject*) {
  if (!Editor) return;
  const float s = FormScale(this);
  const int32_t top = int32_t(kAudioEditorCaption * s), m = int32_t(kAudioEditorMargin * s);
  Editor->SetBounds(m, top, std::max(Width() - 2 * m, 8), std::max(Height() - top - m, 8));
}

void TAudioEditorForm::UpdateCaption() {
  const std::string title = fSample->GetTitle();
  SetCaption(title.empty() ? std::string("Audio editor") : "Audio editor - " + title);
}

bool TAudioEditorForm::OpenFile(const std::string& fileName) {
  const bool ok = Editor->LoadFile(fileName);
  if (ok) fSample->FileName = fileName;
  UpdateCaption();
  return ok;
}

bool TAudioEditorForm::LoadSampleDialog() {
  const bool ok = Editor->LoadSampleMenuClick();
  UpdateCaption();
  return ok;
}

void TAudioEditorForm::EditorDispatch(TObject*, int32_t id, int32_t index, intptr_t value, int32_t& answer) {
  answer = 0;
  TWAVSample& s = *fSample;
  switch (id) {
    case 0:
      if (value == 0) {
        ResetPreviewChannel();
      } else if (s.Length > 0) {
        int32_t first = 0, last = s.Length - 1;
        if (Editor->SelStart >= 0) {
          first = int32_t(std::llround(Editor->TimeToFrames(Editor->SelStart)));
          last = int32_t(std::llround(Editor->TimeToFrames(Editor->SelEnd))) - 1;
        }
        PlayPreviewSample(s, first, last, false);
      }
      break;
    case 8:
      if (const TWAVRegion* r = s.GetRegion(index))
        PlayPreviewSample(s, r->RegionStart, s.GetRegionEnd(index), false);
      break;
    case 1: SetPreviewLoop(value != 0); break;
    case 3: ResetPreviewChannel(); break;
    case 4:
      // Changes made while the window is built are the defaults, not the user's.
      if (fSettingsLoaded) Editor->SaveViewSettings();
      break;
    case 5: UpdateCaption(); break;
    case 9:
      // The preview is ours from now on: kept until the next one, played whole.
      fPreview.reset(reinterpret_cast<TWAVSample*>(value));
      if (fPreview) PlayPreviewSample(*fPreview, 0, fPreview->Length - 1, false);
      else ResetPreviewChannel();
      answer = 1;
      break;
    default: break;
  }
}

void TAudioEditorForm::FormCloseQuery(TObject*, bool& canClose) {
  if (!Editor->HasUnsavedChanges() || fSample->Length < 1) return;
  const std::string text = "Confirm|Save changes to " + (fSample->GetTitle().empty() ? std::string("the sample") : fSample->GetTitle()) + "?";
  const int32_t answer = MsgBox(text, MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDCANCEL) {
    canClose = false;
  } else if (answer == IDYES) {
    // A WAV file of its own is written over; anything else asks where through the save
    // dialog, and the window stays open unless it was saved.
    const bool wav = GetSampleFileType(fSample->FileName) == 0;
    if (wav) {
      // The file gets what is heard, as with Save as: the amp envelopes are mixed in first.
      Editor->MixdownAmpEnvelopes(true);
      canClose = Editor->SaveWAVAndRename(*fSample, fSample->FileName);
    } else {
      canClose = Editor->SaveSampleAs(1);
    }
    if (canClose) Editor->AudioModified = false;
  }
}

void TAudioEditorForm::FormKeyDown(TObject*, uint16_t& key, TShiftState shift) {
  // The editor's options menu holds the window's keys (load, undo, zoom, view, selection).
  if (Editor->OptionsMenuShortCut(key, shift)) key = 0;
}

TAudioEditorForm* ShowAudioEditor(TWinControl* parent, bool reuse) {
  if (!AudioEditor || !reuse) {
    if (AudioEditor && !reuse) {
      // One window at a time: the new one replaces it once it agrees to close.
      if (!AudioEditor->CloseQuery()) return nullptr;
      delete AudioEditor;
    }
    // Freed with the panel it sits in (the main window's), else with the application.
    AudioEditor = new TAudioEditorForm(parent ? static_cast<TComponent*>(parent) : Application);
    if (parent) AudioEditor->SetParent(parent);
  }
  AudioEditor->Show();
  // Opened by a command, the window takes the keyboard from where the command came from.
  if (AudioEditor->Parent()) AudioEditor->ActivateChildForm();
  return AudioEditor;
}

}  // namespace kw
