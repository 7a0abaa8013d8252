// The mixer window's meters on the GUI thread: the levels the audio thread stored are read
// once per GUI tick and only the meters whose rows changed are repainted.
#include <algorithm>

#include "audio/AudioMeter.h"
#include "core/EngineLocks.h"
#include "engine/EngineServices.h"
#include "engine/WAVMonitor.h"
#include "gui/base/DIB.h"
#include "gui/base/QuickFont.h"
#include "ui/mixer/FXForm.h"
#include "ui/mixer/MixerMeters.h"

namespace kw {

// Returns true when at least one of the four bars would be drawn differently at the meter's
// current height. A MeterRect whose Bottom lies above its Top counts as height 0.
bool TMixerTrackBtn::UpdateMeterPositions(const float levels[4], bool alternate) {
  const int32_t h = std::max(0, MeterRect.Bottom - MeterRect.Top);
  bool changed = false;
  for (int i = 0; i < 4; ++i) {
    const float p = MeterPositionOf(levels[i], h, alternate);
    // Only a change of the drawn rows or of the anti-aliased edge's opacity repaints.
    if (MeterLevelRow(p, h).Row != MeterLevelRow(MeterPos[i], h).Row ||
        MeterLevelRow(p, h).EdgeOpacity != MeterLevelRow(MeterPos[i], h).EdgeOpacity)
      changed = true;
    // Stored even when nothing visible changed, so the next call compares with the latest
    // position.
    MeterPos[i] = p;
  }
  return changed;
}

// The index must lie inside Wave, as nothing checks it here. The bar is updated only while
// WaveBars is as long as Wave; after ClearWave has emptied WaveBars, only the raw pair is written.
void TMixerTrackBtn::SetWaveEntry(int32_t index, float left, float right) {
  Wave[size_t(index)] = {left, right};
  if (WaveBars.size() == Wave.size()) WaveBars[size_t(index)] = WaveBarOf(left, right, WaveBarsWidth);
}

// Wave keeps its length and is only zeroed, while WaveBars is emptied and both read positions
// return to 0.
void TMixerTrackBtn::ClearWave() {
  std::fill(Wave.begin(), Wave.end(), std::pair<float, float>{0.f, 0.f});
  WaveBars.clear();
  WaveEngineRead = WaveIndex = 0;
}

void TFXForm::SetVisible(bool visible) {
  const bool was = Visible();
  TKwBaseVectorForm::SetVisible(visible);
  // The old state is read before the base call, so showing a window that is already visible does
  // not wipe its meters.
  if (visible == was) return;
  Shown = visible;
  SetMeterWindowShown(visible);
  if (visible) {
    // Zeroed levels and histories keep the meters from opening on what they showed before the
    // window was hidden.
    for (auto& levels : MeterLevels) std::fill(std::begin(levels), std::end(levels), 0.f);
    for (TFXTrackControls& c : Controls)
      if (c.Strip) c.Strip->ClearWave();
    InvalidateMeters();
  }
}

void TFXForm::RefreshView() {
  UpdateMeters();
  MarkTransportStateDirty();
}

void TFXForm::UpdateMeters() {
  // Levels are read for hidden windows too; only the repaint depends on Shown.
  for (int32_t t = 0; t < kMixerTrackCount; ++t) GetAudioMeterLevels(FXTracks[t].Meter, MeterLevels[t]);
  if (Shown) InvalidateMeters();
}

void TFXForm::InvalidateMeters() {
  for (int32_t t = 0; t < kMixerTrackCount; ++t) {
    TMixerTrackBtn* strip = Controls[size_t(t)].Strip;
    if (!strip) continue;
    const bool changed = strip->UpdateMeterPositions(MeterLevels[t], AlternateMeterScale);
    // With ShowWaveforms on, every strip repaints at each call, changed or not.
    if ((changed && !strip->WaveformShown()) || ShowWaveforms) strip->InvalidateRect(strip->MeterRect);
  }
}

TDIB& TFXForm::MeterPicture(bool master, int32_t width, int32_t height) {
  TMeterPictureKind kind;
  kind.Width = width, kind.Height = height, kind.Master = master;
  kind.Alternate = AlternateMeterScale;
  kind.Ticks = !ShowWaveforms;
  auto& picture = fMeterPictures[master ? 1 : 0];
  // Each of the two slots caches one picture, so a different size, scale or tick setting redraws
  // it in place, and a reference returned earlier then shows the new content.
  if (!picture || !(fMeterPictureKinds[master ? 1 : 0] == kind)) {
    if (!picture) picture = std::make_unique<TDIB>(1, 1, 32);
    TMixerTrackBtn* strip = Controls[size_t(master ? kCurrentTrack : 0)].Strip;
    RenderMeterPicture(*picture, kind, master && strip ? &strip->QuickFont() : nullptr);
    fMeterPictureKinds[master ? 1 : 0] = kind;
  }
  return *picture;
}

// Fills both cache slots ahead of use, at the size of each strip's meter; empty rectangles are
// skipped.
void TFXForm::RenderMeterBitmaps() {
  for (int32_t t : {0, kCurrentTrack}) {
    const TMixerTrackBtn* strip = Controls[size_t(t)].Strip;
    if (!strip) continue;
    const TRect& m = strip->MeterRect;
    if (m.Right > m.Left && m.Bottom > m.Top) MeterPicture(t == kCurrentTrack, m.Right - m.Left, m.Bottom - m.Top);
  }
}

void TFXForm::SizeWaveHistories() {
  for (int32_t t = 0; t < kMixerTrackCount; ++t) {
    TMixerTrackBtn* strip = Controls[size_t(t)].Strip;
    const int32_t rows = strip && ShowWaveforms ? std::max(0, strip->MeterRect.Bottom - strip->MeterRect.Top) : 0;
    TAudioMeter& meter = FXTracks[t].Meter;
    // With 200 rows and a WaveResolution of 2 the length is 401. It is 0 when waveforms are off or
    // the track has no strip.
    const int32_t engineLength = rows > 0 ? rows * std::max(1, strip->WaveResolution) + 1 : 0;
    if (meter.HistoryLength.load(std::memory_order_relaxed) != engineLength) {
      // The ring is replaced while the audio thread is out of the mixer.
      TMixerLockScope lock;
      SetAudioMeterHistory(meter, engineLength);
    }
    if (!strip) continue;
    if (int32_t(strip->Wave.size()) != rows) {
      strip->Wave.assign(size_t(rows), {0.f, 0.f});
      strip->ClearWave();
    }
  }
}

}  // namespace kw
