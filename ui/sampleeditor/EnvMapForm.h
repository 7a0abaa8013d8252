// The "Mapping" dialog: a mapping curve (a velocity curve, say) edited in the envelope editor
// frame. "Accept" keeps the edits; any other way out puts the curve back as it was.
#pragma once

#include <cstdint>
#include <string>

#include "core/Stream.h"
#include "gui/base/BaseVectorForm.h"

namespace kw {

class TCustomMEnvelope;
class TMEnvEditor;

class TEnvMapForm : public TKwBaseVectorForm {
 public:
  explicit TEnvMapForm(TComponent* owner);
  ~TEnvMapForm() override;

  TSysBtn *ResetBtn = nullptr, *OkBtn = nullptr;
  TMEnvEditor* MEnvEditor = nullptr;

  // The editor takes the envelope, and the envelope's state now is kept for a cancel.
  void AttachMapEnvelope(TCustomMEnvelope* envelope);
  void ResetBtnClick(TObject* sender);

 private:
  TMemoryStream fOpenState;
  TCustomMEnvelope* fEnvelope = nullptr;
  void FormCreate();
  void FormDestroy();
  void FormShow(TObject* sender);
};

// The dialog open now (null when none).
extern TEnvMapForm* MappingDialog;

// Shows the modal "Mapping" dialog (caption: the caller's, or "Mapping" when empty) on the
// envelope, which stays the caller's; true when it was accepted.
bool ShowMappingDialog(const std::string& caption, TCustomMEnvelope& envelope);

}  // namespace kw
