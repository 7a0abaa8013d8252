// Fuzz target of the project reader: any bytes read as each format kind into fresh
// targets; a project that reads is written again, and the written file read back.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/Stream.h"
#include "support/LayerUnits.h"
#include "engine/ChanList.h"
#include "engine/DSPPlugin.h"
#include "engine/FXTrack.h"
#include "song/NoteRecChannel.h"
#include "song/ProjectFile.h"
#include "song/SongContainers.h"
#include "support/ScriptedMsgBox.h"
#include "song/SongReset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kw;
  static const bool ready = [] {
    test::InitializeLayerUnits();
    CreateSongContainers();
    return true;
  }();
  (void)ready;
  static test::TScriptedMsgBox box;
  box.Default = IDYES;
  box.Shown.clear();
  // An exact-size copy, so that the sanitizer sees any read past the file.
  uint8_t* image = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(image, data, size);

  for (int32_t kind : {kwpProject, kwpScore, kwpAutomationClip, kwpChannelState, kwpPluginState,
                       kwpMixerTrackState}) {
    TReadOnlyMemoryStream stream(image, static_cast<int64_t>(size));
    TNoteRecChannel notes;
    TCtrlRecChannel events;
    int32_t track = 3;
    void* object = nullptr;
    if (kind == kwpScore) object = &notes;
    if (kind == kwpAutomationClip) object = &events;
    if (kind == kwpChannelState || kind == kwpPluginState) object = AddChannel(-1, 0);
    if (kind == kwpMixerTrackState) object = &track;
    const int32_t result = KwPLoadFromStream(stream, kind, object);
    if (kind == kwpProject && result == kKwPDone) {
      TMemoryStream written;
      KwPSaveToStream(written, kwpProject, nullptr);
      written.SetPosition(0);
      KwPLoadFromStream(written, kwpProject, nullptr);
    }
  }
  ClearProject();
  std::free(image);
  return 0;
}
