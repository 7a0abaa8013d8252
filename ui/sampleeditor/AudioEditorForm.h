// The audio editor window: a vector form in the main window's work panel that owns one sample
// and the editor frame over it. It answers the frame's requests (playback through the preview
// channel, the caption after a load) and asks before closing over unsaved audio.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gui/base/BaseVectorForm.h"

namespace kw {

class TMEnvEditor;
class TWAVSample;

class TAudioEditorForm : public TKwBaseVectorForm {
 public:
  explicit TAudioEditorForm(TComponent* owner);
  ~TAudioEditorForm() override;

  TMEnvEditor* Editor = nullptr;
  TWAVSample& Sample() const { return *fSample; }
  // "Audio editor", then " - " and the sample's title when it has one.
  void UpdateCaption();
  // Loads the file into the window's sample (an undo step of the editor); false when it did
  // not load.
  bool OpenFile(const std::string& fileName);
  // The "&Load sample..." dialog; true when a file was loaded.
  bool LoadSampleDialog();
  // The frame's requests: 0 / 8 play the selection or a region, 1 loops, 3 stops, 9 takes
  // a preview and plays it, 5 a file was loaded; others 0.
  void EditorDispatch(TObject* sender, int32_t id, int32_t index, intptr_t value, int32_t& answer);

 private:
  std::unique_ptr<TWAVSample> fSample;
  std::unique_ptr<TWAVSample> fPreview;
  bool fSettingsLoaded = false;
  void FormCloseQuery(TObject* sender, bool& canClose);
  void FormKeyDown(TObject* sender, uint16_t& key, TShiftState shift);
  void FormResize(TObject* sender);
};

// The window open now (null: none).
extern TAudioEditorForm* AudioEditor;
// Opens the window in the parent (a new one, or the one open now when reuse) and shows it with
// the keyboard.
TAudioEditorForm* ShowAudioEditor(TWinControl* parent, bool reuse);

}  // namespace kw
