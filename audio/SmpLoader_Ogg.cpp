/*
 * Decodes Ogg Vorbis files into a sample, and encodes samples or caller-supplied blocks of frames,
 * through a library bound at run time. The handle and function pointers are shared by the code
 * below: loading, saving and OggWriterOpen bind them on demand through LoadOggio, and UnloadOggio
 * clears them. SaveOggFile encodes a whole sample by way of a temporary file, while OggWriterOpen,
 * OggWriterEncode and OggWriterFinish, called in that order, write straight to the named file. The
 * floating-point state is set again after decoding and encoding calls, so later code does not
 * depend on what the library left.
 */
#include "audio/SmpLoader_Ogg.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/DSP_IPP.h"
#include "audio/SmpLoader.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "core/AllTools.h"
#include "core/QmLibrary.h"
#include "core/SysTools.h"
#include "platform/CodePage.h"
#include "platform/FileReplace.h"
#include "platform/shared/oggio/OggioApi.h"

namespace kw {

namespace {

// Once LoadOggio has returned, a non-null handle means that all five entries below are bound, so
// testing the handle alone is enough.
TLibHandle gOggio = nullptr;
TOggioLoadFile pOggioLoadFile = nullptr;
TOggioFreeInfo pOggioFreeInfo = nullptr;
TOggioSaveInit pOggioSaveInit = nullptr;
TOggioSaveEncode pOggioSaveEncode = nullptr;
TOggioSaveFinish pOggioSaveFinish = nullptr;

template <class F>
bool Bind(F& entry, const char* name) {
  entry = reinterpret_cast<F>(DynLibSymbol(gOggio, name));
  return entry != nullptr;
}

// The library's progress goes to the calling thread's listener.
void ForwardProgress(int32_t position, int32_t total) { DoProgress(nullptr, position, total); }

void ResetFPUState() {
  ResetFPU();
  SetSSEFlushToZero();
}

}  // namespace

bool LoadOggio() {
  if (gOggio) return true;
  const std::string path = FindSharedDll("oggio.dll");
  // Anything but an absolute path counts as not found, so the system loader never gets a bare name
  // to search for.
  if (path.empty() || path[0] != '/') return false;
  gOggio = DynLibLoad(path);
  ResetFPUState();
  if (!gOggio) return false;
  // The &= does not short-circuit, so every entry is looked up. One missing entry makes the result
  // false, and the unload below drops the handle so that a later call starts afresh.
  bool all = Bind(pOggioLoadFile, "OggioLoadFile");
  all &= Bind(pOggioFreeInfo, "OggioFreeInfo");
  all &= Bind(pOggioSaveInit, "OggioSaveInit");
  all &= Bind(pOggioSaveEncode, "OggioSaveEncode");
  all &= Bind(pOggioSaveFinish, "OggioSaveFinish");
  if (!all) UnloadOggio();
  return all;
}

void UnloadOggio() {
  pOggioLoadFile = nullptr;
  pOggioFreeInfo = nullptr;
  pOggioSaveInit = nullptr;
  pOggioSaveEncode = nullptr;
  pOggioSaveFinish = nullptr;
  if (gOggio) DynLibFree(gOggio);
  gOggio = nullptr;
}

int LoadOggFile(const std::string& fileName, TWAVSample& sample) {
  if (!LoadOggio()) return kOggNoLibrary;
  // Cleared only once the library is bound: with kOggNoLibrary the sample keeps its content.
  sample.Clear(false);
  TOggLoadRecord record{};
  record.DecodeLimit = DecodeLimitSeconds;
  ResetFPUState();
  const int result = pOggioLoadFile(fileName.c_str(), &record, ForwardProgress);
  ResetFPUState();
  if (result != 0) return result;
  const int channels = record.Channels;
  const int32_t frames = std::max(record.Frames, 0);
  if (channels != 1 && channels != 2) {
    pOggioFreeInfo(&record);
    return kOggChannels;
  }
  // At least one byte is requested because malloc(0) may return null, which would pass for a lack
  // of memory on an empty file. 1000 stereo frames take 1000 * 2 * 4 = 8000 bytes.
  auto* data = static_cast<float*>(std::malloc(std::max<size_t>(size_t(frames) * channels * sizeof(float), 1)));
  if (!data || int64_t{frames} * channels * 4 > kMaxSampleBytes) {
    std::free(data);
    pOggioFreeInfo(&record);
    return kOggNoMemory;
  }
  // With no frames the channel pointers are not read. Stereo comes as one array per channel and is
  // interleaved: frame 3 lands in data[6] and data[7].
  if (frames > 0) {
    if (channels == 1)
      std::memcpy(data, record.ChannelData[0], size_t(frames) * sizeof(float));
    else if (ippsRealToCplx_32f)
      ippsRealToCplx_32f(record.ChannelData[0], record.ChannelData[1], reinterpret_cast<Ipp32fc*>(data), frames);
    else
      for (int32_t i = 0; i < frames; ++i) {
        data[2 * i] = record.ChannelData[0][i];
        data[2 * i + 1] = record.ChannelData[1][i];
      }
  }
  sample.SetFormatInfo(static_cast<uint8_t>(channels), kSampleFloat32);
  sample.SetSampleRate(0, record.SampleRate);
  // The sample takes over the malloc block here, so this function no longer frees it.
  sample.AttachData(data, frames);
  // The texts are converted before OggioFreeInfo gives up the record they belong to.
  if (record.Title) sample.Title = AnsiToUtf8(record.Title);
  if (record.Comment) sample.Comment = AnsiToUtf8(record.Comment);
  pOggioFreeInfo(&record);
  ResetFPUState();
  return kOggOk;
}

int SaveOggFile(TWAVSample* sample, const std::string& fileName, float quality) {
  if (!sample || fileName.empty() || sample->Channels > 2) return kOggSaveFailed;
  // The record below holds bare c_str() pointers, so these strings have to stay alive while the
  // library uses it.
  const std::string software = Utf8ToAnsi(WAVSoftwareText());
  const std::string title = Utf8ToAnsi(sample->GetTitle()), comment = Utf8ToAnsi(sample->Comment);
  TOggSaveRecord record{};
  record.SampleRate = static_cast<int32_t>(std::lround(sample->SampleRate));
  record.Channels = sample->Channels;
  // A negative quality is the editor's fraction of the top level (-0.5 is level 5).
  record.Quality = quality < 0 ? std::min(-quality, 1.0f) * 10.0f : quality;
  record.Software = software.c_str();
  record.Title = title.c_str();
  record.Comment = comment.c_str();
  record.Flags = 1;
  if (!LoadOggio()) return kOggSaveFailed;
  // Encoded beside the target and renamed over it once whole.
  const std::string temp = CreateFileBeside(fileName);
  if (temp.empty()) return kOggSaveFailed;
  void* encoder = nullptr;
  ResetFPUState();
  const int opened = pOggioSaveInit(temp.c_str(), &record, &encoder);
  ResetFPUState();
  if (opened != 0) {
    RemoveFile(temp);
    return kOggSaveFailed;
  }
  sample->LoadMappedData();
  std::vector<float> buffer(static_cast<size_t>(kOggEncodeBlock) * sample->Channels);
  int32_t done = 0;
  while (done < sample->Length) {
    // A sample of 40000 frames goes out as 16384, 16384 and 7232. GetFramesAs takes an inclusive
    // last frame, hence the - 1.
    const int32_t n = std::min(kOggEncodeBlock, sample->Length - done);
    sample->GetFramesAs(buffer.data(), done, done + n - 1, kSampleFloat32, sample->Channels);
    const int encoded = pOggioSaveEncode(encoder, buffer.data(), n);
    ResetFPUState();
    // Leaving here keeps done below Length, which the check after the loop treats as failure.
    if (encoded != 0) break;
    done += n;
    DoProgress(nullptr, done, sample->Length);
  }
  // Finishing also follows a failed block, so the encoder is ended before its file is removed.
  const bool finished = pOggioSaveFinish(encoder) == 0;
  ResetFPUState();
  if (done < sample->Length || !finished) {
    RemoveFile(temp);
    return kOggSaveFailed;
  }
  return ReplaceFileWith(temp, fileName) ? kOggOk : kOggSaveFailed;
}

void* OggWriterOpen(const std::string& fileName, int32_t rate, int32_t channels, float quality,
                    const TOggTexts& texts) {
  if (!LoadOggio()) return nullptr;
  const std::string software = Utf8ToAnsi(texts.Software), title = Utf8ToAnsi(texts.Title),
                    comment = Utf8ToAnsi(texts.Comment), genre = Utf8ToAnsi(texts.Genre),
                    artist = Utf8ToAnsi(texts.Artist), link = Utf8ToAnsi(texts.Link);
  TOggSaveRecord record{};
  record.SampleRate = rate;
  record.Channels = channels;
  // Passed on as given: the negative fractions that SaveOggFile converts are not handled here.
  record.Quality = quality;
  record.Software = software.c_str();
  record.Title = title.c_str();
  record.Comment = comment.c_str();
  record.Genre = genre.c_str();
  record.Artist = artist.c_str();
  record.Link = link.c_str();
  record.Flags = 1;
  void* encoder = nullptr;
  const int opened = pOggioSaveInit(fileName.c_str(), &record, &encoder);
  ResetFPUState();
  return opened == 0 ? encoder : nullptr;
}

bool OggWriterEncode(void* writer, const float* frames, int32_t count) {
  // The entry is null after UnloadOggio, so a writer kept beyond that gets false instead of a call
  // through null.
  if (!writer || !pOggioSaveEncode) return false;
  const bool written = pOggioSaveEncode(writer, frames, count) == 0;
  ResetFPUState();
  return written;
}

bool OggWriterFinish(void* writer) {
  if (!writer || !pOggioSaveFinish) return false;
  const bool finished = pOggioSaveFinish(writer) == 0;
  ResetFPUState();
  return finished;
}

}  // namespace kw
