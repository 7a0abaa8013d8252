#include "ui/editors/LaneBackdrop.h"

#include <exception>
#include <memory>

#include "engine/Channel.h"
#include "gui/base/DIB.h"
#include "ui/editors/EventEditForm.h"

namespace kw {

bool BackgroundWaveform = false;

namespace {

// Freed by hiding or by FreeLaneBackdrops, never by static destruction: the channel's
// teardown needs the engine, which may be gone by then (as with the preview channel).
TChannel* BackdropChannel = nullptr;
std::string BackdropSampleFile;
std::unique_ptr<TDIB> BackdropPicture;
std::string BackdropPictureFile;

void RefreshLanesBehind() {
  RefreshAllEventEditors();
  if (PlaylistForm) PlaylistForm->RepaintPanels(true);
}

}  // namespace

void ShowReferenceSample(bool on) {
  BackgroundWaveform = on;
  if (!on) {
    delete BackdropChannel;
    BackdropChannel = nullptr;
  } else {
    if (!BackdropChannel) BackdropChannel = new TChannel();
    // The channel reads the file again even when it held it before.
    const std::string name = BackdropSampleFile;
    BackdropSampleFile.clear();
    BackdropChannel->LoadFile(std::string(), 0);
    BackdropSampleFile = name;
    if (!name.empty()) BackdropChannel->LoadFile(name, 0);
  }
  RefreshAllEventEditors();
}

void SetReferenceSampleFile(const std::string& fileName) {
  if (fileName == BackdropSampleFile) return;
  BackdropSampleFile = fileName;
  if (BackdropChannel) ShowReferenceSample(BackgroundWaveform);
}

const std::string& ReferenceSampleFile() { return BackdropSampleFile; }

TChannel* ReferenceSampleChannel() { return BackdropChannel; }

bool SetBackgroundPicture(const std::string& fileName) {
  if (fileName == BackdropPictureFile) return BackdropPicture || fileName.empty();
  BackdropPictureFile = fileName;
  BackdropPicture.reset();
  bool loaded = fileName.empty();
  if (!fileName.empty()) {
    auto dib = std::make_unique<TDIB>();
    try {
      dib->LoadFromFile(fileName);
      if (dib->GetWidth() > 0 && dib->GetHeight() > 0) {
        dib->SetBitCount(32);
        BackdropPicture = std::move(dib);
        loaded = true;
      }
    } catch (...) {
      // Not a picture we can read: no picture is shown.
    }
  }
  RefreshLanesBehind();
  return loaded;
}

const std::string& BackgroundPictureFile() { return BackdropPictureFile; }

const TDIB* BackgroundPicture() { return BackdropPicture.get(); }

TRect BackgroundPictureRect(int32_t laneWidth, int32_t laneHeight) {
  const TDIB* pic = BackdropPicture.get();
  if (!pic) return {};
  const int32_t x = (laneWidth - pic->GetWidth()) / 2, y = (laneHeight - pic->GetHeight()) / 2;
  return {x, y, x + pic->GetWidth(), y + pic->GetHeight()};
}

void FreeLaneBackdrops() {
  delete BackdropChannel;
  BackdropChannel = nullptr;
  BackdropPicture.reset();
  BackdropSampleFile.clear();
  BackdropPictureFile.clear();
  BackgroundWaveform = false;
}

}  // namespace kw
