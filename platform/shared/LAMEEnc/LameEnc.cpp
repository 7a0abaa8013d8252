// The MP3 encoder library: the program's encoder calls over libmp3lame.
#include <lame/lame.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/shared/LAMEEnc/LameEncApi.h"

using namespace kw;

namespace {

// The object behind the opaque stream handle. The channel count is kept beside LAME's own state
// because each chunk arrives as a count of values, which has to be divided back into frames.
struct TEncoder {
  lame_global_flags* Flags = nullptr;
  int Channels = 2;
};

// One MPEG-1 Layer III frame per channel, so a full stereo chunk is 2304 values.
constexpr uint32_t kChunkFrames = 1152;

// LAME's worst case of 1.25 bytes per frame plus 7200: 1152 + 288 + 7200 = 8640 bytes for a full
// chunk.
uint32_t OutputSize(uint32_t frames) { return frames + frames / 4 + 7200; }

}  // namespace

extern "C" {

// The three results are written only on success; from then on the caller owns the stream and must
// end it with beCloseStream.
__attribute__((visibility("default"))) uint32_t beInitStream(TLameConfig* config, uint32_t* chunkFrames,
                                                             uint32_t* outputBytes, TLameStream* stream) {
  if (!config || !chunkFrames || !outputBytes || !stream) return kLameInvalidParameters;
  if (config->Kind != kLameConfigKind || config->StructVersion < 1) return kLameInvalidFormat;
  auto* e = new (std::nothrow) TEncoder;
  if (!e) return kLameNoMoreHandles;
  e->Flags = lame_init();
  if (!e->Flags) {
    delete e;
    return kLameNoMoreHandles;
  }
  // Every mode except mono takes two interleaved channels; dual channel is encoded as plain
  // stereo.
  e->Channels = config->Mode == kLameMono ? 1 : 2;
  lame_global_flags* g = e->Flags;
  lame_set_in_samplerate(g, static_cast<int>(config->InputRate));
  lame_set_out_samplerate(g, static_cast<int>(config->OutputRate));
  lame_set_num_channels(g, e->Channels);
  lame_set_mode(g, config->Mode == kLameMono ? MONO : config->Mode == kLameJointStereo ? JOINT_STEREO : STEREO);
  lame_set_brate(g, static_cast<int>(config->Bitrate));
  if (config->EnableVBR) {
    lame_set_VBR(g, vbr_default);
    lame_set_VBR_min_bitrate_kbps(g, static_cast<int>(config->Bitrate));
    lame_set_VBR_max_bitrate_kbps(g, static_cast<int>(config->MaxBitrate));
  }
  if (config->Preset == kLamePresetHighQuality) lame_set_quality(g, 2);
  lame_set_error_protection(g, config->CRC != 0);
  lame_set_copyright(g, config->Copyright != 0);
  lame_set_original(g, config->Original != 0);
  lame_set_bWriteVbrTag(g, config->WriteVBRHeader != 0);
  // Has to follow all the setters, since LAME checks and fixes the settings here. On refusal the
  // caller has no handle yet, so both allocations are undone on the spot.
  if (lame_init_params(g) < 0) {
    lame_close(g);
    delete e;
    return kLameInvalidFormat;
  }
  *chunkFrames = kChunkFrames;
  *outputBytes = OutputSize(kChunkFrames);
  *stream = e;
  return kLameOk;
}

// The output size is not passed in: LAME is told it has the full 8640 bytes even for a short
// chunk, so the buffer must be as large as beInitStream reported. Zero bytes is a normal result
// while LAME is still gathering input.
__attribute__((visibility("default"))) uint32_t beEncodeChunk(TLameStream stream, uint32_t values,
                                                              const int16_t* samples, uint8_t* output,
                                                              uint32_t* outputBytes) {
  auto* e = static_cast<TEncoder*>(stream);
  if (!e || !outputBytes) return kLameInvalidHandle;
  const int frames = static_cast<int>(values / static_cast<uint32_t>(e->Channels));
  if (frames > static_cast<int>(kChunkFrames)) return kLameBufferTooSmall;
  int n;
  if (e->Channels == 2)
    n = lame_encode_buffer_interleaved(e->Flags, const_cast<short*>(samples), frames, output,
                                       static_cast<int>(OutputSize(kChunkFrames)));
  else
    n = lame_encode_buffer(e->Flags, samples, samples, frames, output, static_cast<int>(OutputSize(kChunkFrames)));
  if (n < 0) return kLameBufferTooSmall;
  *outputBytes = static_cast<uint32_t>(n);
  return kLameOk;
}

// Writes out what LAME still holds but frees nothing; beCloseStream must follow.
__attribute__((visibility("default"))) uint32_t beDeinitStream(TLameStream stream, uint8_t* output,
                                                               uint32_t* outputBytes) {
  auto* e = static_cast<TEncoder*>(stream);
  if (!e || !outputBytes) return kLameInvalidHandle;
  const int n = lame_encode_flush(e->Flags, output, static_cast<int>(OutputSize(kChunkFrames)));
  if (n < 0) return kLameBufferTooSmall;
  *outputBytes = static_cast<uint32_t>(n);
  return kLameOk;
}

// Does not flush, so the end of the audio is lost unless beDeinitStream ran first.
__attribute__((visibility("default"))) uint32_t beCloseStream(TLameStream stream) {
  auto* e = static_cast<TEncoder*>(stream);
  if (!e) return kLameInvalidHandle;
  lame_close(e->Flags);
  delete e;
  return kLameOk;
}

__attribute__((visibility("default"))) void beVersion(TLameVersion* version) {
  if (!version) return;
  // The zeroing also terminates EngineText, as the copy below stops one byte short of its end.
  std::memset(version, 0, sizeof(*version));
  version->DLLMajor = 1;
  version->DLLMinor = 0;
  const char* text = get_lame_short_version();
  std::strncpy(version->EngineText, text ? text : "", sizeof(version->EngineText) - 1);
  int major = 0, minor = 0;
  if (text && std::sscanf(text, "%d.%d", &major, &minor) >= 1) {
    version->EngineMajor = static_cast<uint8_t>(major);
    version->EngineMinor = static_cast<uint8_t>(minor);
  }
}

}  // extern "C"
