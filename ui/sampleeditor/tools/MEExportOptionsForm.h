// The one-question dialogs the sample editor asks before it writes a compressed file: the Ogg
// Vorbis quality, the WavPack word size (the same dialog in its second mode) and the MP3 bit
// rate. Each only reads a slider; the caller reads the answer after "Accept".
#pragma once

#include <cstdint>

#include "ui/sampleeditor/tools/MEBaseModalForm.h"

namespace kw {

class TQuickLabel;

class TMEOggOptionsForm : public TMEBaseModalForm {
 public:
  explicit TMEOggOptionsForm(TComponent* owner);
  ~TMEOggOptionsForm() override;

  TQuickLabel *BitrateLabel2 = nullptr, *BitrateLabel = nullptr;
  TVectorSlider* BitrateWheel = nullptr;
  // 0 Ogg Vorbis, 1 WavPack; set before Init.
  int32_t Mode = 0;

  void Init(TMEnvEditor* frame) override;
  void Init(TMEnvEditor* frame, int32_t mode);
  // Ogg: -1..0 (minus the quality fraction); WavPack: 0 lossless, else minus the bits per sample.
  float GetQuality() const;
  void BitrateWheelChange(TObject* sender);
  void StoreControls(bool save, TQuickRegIniFile* file) override;
};

class TMEMP3OptionsForm : public TMEBaseModalForm {
 public:
  explicit TMEMP3OptionsForm(TComponent* owner);
  ~TMEMP3OptionsForm() override;

  TQuickLabel *BitrateLabel2 = nullptr, *BitrateLabel = nullptr;
  TVectorSlider* BitrateWheel = nullptr;

  void Init(TMEnvEditor* frame) override;
  // kbit/s.
  int32_t GetBitrate() const;
  void BitrateWheelChange(TObject* sender);
  void StoreControls(bool save, TQuickRegIniFile* file) override;
};

}  // namespace kw
