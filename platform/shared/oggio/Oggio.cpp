// The Ogg Vorbis library: decoding through vorbisfile, encoding through vorbisenc into Ogg
// pages written to the file.
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/shared/oggio/OggioApi.h"

using namespace kw;

#define OGGIO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The copy comes from malloc because OggioFreeInfo releases it with std::free. A null text, as for
// a tag the stream lacks, stays null; a failed allocation gives null too, so the two look alike to
// the caller.
char* CopyText(const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text);
  char* copy = static_cast<char*>(std::malloc(n + 1));
  if (copy) std::memcpy(copy, text, n + 1);
  return copy;
}

// The state behind the opaque encoder handle: OggioSaveInit creates it, OggioSaveEncode feeds it
// and OggioSaveFinish deletes it. Block refers to Dsp and Dsp to Info, so they are cleared in that
// order.
struct TEncoder {
  FILE* File = nullptr;
  int Channels = 0;
  ogg_stream_state Stream;
  vorbis_info Info;
  vorbis_comment Comment;
  vorbis_dsp_state Dsp;
  vorbis_block Block;
  // Set by a short write and never reset, so a page lost early still makes OggioSaveFinish report
  // kOggioWriteError.
  bool Failed = false;
};

void WritePage(TEncoder& e, const ogg_page& page) {
  if (std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), e.File) != static_cast<size_t>(page.header_len) ||
      std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), e.File) != static_cast<size_t>(page.body_len))
    e.Failed = true;
}

// Takes every block the encoder has ready and writes the pages they fill.
void Drain(TEncoder& e, bool flush) {
  while (vorbis_analysis_blockout(&e.Dsp, &e.Block) == 1) {
    // The null packet leaves the output to the bitrate manager, which takes the block and hands
    // out finished packets in the loop below.
    vorbis_analysis(&e.Block, nullptr);
    vorbis_bitrate_addblock(&e.Block);
    ogg_packet packet;
    while (vorbis_bitrate_flushpacket(&e.Dsp, &packet)) {
      ogg_stream_packetin(&e.Stream, &packet);
      ogg_page page;
      while (ogg_stream_pageout(&e.Stream, &page)) WritePage(e, page);
    }
  }
  // ogg_stream_pageout normally holds packets back until a page is well filled, so the rest has to
  // be forced out at the end of the stream.
  ogg_page page;
  if (flush)
    while (ogg_stream_flush(&e.Stream, &page)) WritePage(e, page);
}

// Per-channel buffers that grow as decoded frames arrive: a stream's claimed length is never
// trusted for an allocation.
struct TChannelBuffers {
  int Channels = 0;
  float** Data = nullptr;
  // Frames that each channel has room for. It rises only after every channel has grown, so it
  // still holds when Reserve fails halfway.
  ogg_int64_t Capacity = 0;

  bool Init(int channels) {
    Channels = channels;
    // The zeroed pointers let the first realloc act as malloc, and let Free run over channels that
    // were not allocated yet.
    Data = static_cast<float**>(std::calloc(static_cast<size_t>(channels), sizeof(float*)));
    return Data != nullptr;
  }
  // Room for at least frames values per channel.
  bool Reserve(ogg_int64_t frames) {
    if (frames <= Capacity) return true;
    // Doubling keeps reallocations rare: a first request for 4096 frames gets 65536, and a later
    // one for 65537 gets 131072.
    const ogg_int64_t grown = std::max<ogg_int64_t>({frames, Capacity * 2, 65536});
    for (int c = 0; c < Channels; ++c) {
      auto* more = static_cast<float*>(std::realloc(Data[c], static_cast<size_t>(grown) * sizeof(float)));
      if (!more) return false;
      // Stored at once, since realloc has already released the old block.
      Data[c] = more;
    }
    Capacity = grown;
    return true;
  }
  void Free() {
    for (int c = 0; Data && c < Channels; ++c) std::free(Data[c]);
    std::free(Data);
    Data = nullptr;
  }
};

}  // namespace

// A chained file is read as its first link gives channels and rate: decoding stops at the
// first later link that differs in either, keeping the frames read so far. Tags come from
// the first link.
OGGIO_EXPORT int32_t OggioLoadFile(const char* fileName, TOggLoadRecord* record, TOggioProgress progress) {
  if (!fileName || !record) return kOggioCannotOpen;
  OggVorbis_File vf;
  if (ov_fopen(fileName, &vf) != 0) return kOggioCannotOpen;
  // Opening a chained file leaves the decoder in its last link: start again at the first.
  if (ov_seekable(&vf) && ov_raw_seek(&vf, 0) != 0) {
    ov_clear(&vf);
    return kOggioDamaged;
  }
  const vorbis_info* info = ov_info(&vf, 0);
  const int channels = info ? info->channels : 0;
  const long rate = info ? info->rate : 0;
  if (channels < 1 || rate < 1) {
    ov_clear(&vf);
    return kOggioDamaged;
  }
  // The record counts frames in 32 bits, which bounds decoding even without a DecodeLimit. A limit
  // of 1.5 seconds at 44100 Hz gives 66150 frames.
  ogg_int64_t limit = INT32_MAX;
  if (record->DecodeLimit > 0) limit = std::min<ogg_int64_t>(limit, std::llround(double{record->DecodeLimit} * rate));
  // What the stream claims is only the progress's measure.
  const ogg_int64_t claimed = std::clamp<ogg_int64_t>(ov_pcm_total(&vf, -1), 0, limit);
  TChannelBuffers buffers;
  bool ok = buffers.Init(channels);
  ogg_int64_t done = 0;
  while (ok && done < limit) {
    float** pcm = nullptr;
    int link = 0;
    const long n = ov_read_float(&vf, &pcm, static_cast<int>(std::min<ogg_int64_t>(limit - done, 4096)), &link);
    if (n == OV_HOLE) continue;  // a gap in the stream: decoding goes on after it
    // Both the end of the stream (0) and a decoding error stop here; the frames read so far are
    // kept and ok stays true.
    if (n <= 0) break;
    const vorbis_info* now = ov_info(&vf, link);
    // Checked before the copy, because the buffers have only the first link's number of channels.
    if (!now || now->channels != channels || now->rate != rate) break;
    const ogg_int64_t take = std::min<ogg_int64_t>(n, limit - done);
    ok = buffers.Reserve(done + take);
    if (!ok) break;
    for (int c = 0; c < channels; ++c) std::memcpy(buffers.Data[c] + done, pcm[c], sizeof(float) * static_cast<size_t>(take));
    done += take;
    // The total is never below the position: a stream that claims 1000 frames but has yielded 4096
    // reports 4096 of 4096.
    if (progress) progress(static_cast<int32_t>(done), static_cast<int32_t>(std::max(claimed, done)));
  }
  // Asking for at least one frame gives each channel a non-null buffer even when nothing was
  // decoded.
  if (ok) ok = buffers.Reserve(std::max<ogg_int64_t>(done, 1));
  record->SampleRate = static_cast<int32_t>(rate);
  record->Channels = channels;
  record->Frames = static_cast<int32_t>(done);
  record->ChannelData = buffers.Data;
  if (vorbis_comment* vc = ov_comment(&vf, 0)) {
    record->Title = CopyText(vorbis_comment_query(vc, "TITLE", 0));
    const char* comment = vorbis_comment_query(vc, "COMMENT", 0);
    record->Comment = CopyText(comment ? comment : vorbis_comment_query(vc, "DESCRIPTION", 0));
  }
  // The tags had to be copied before this call, which frees the comments they were read from.
  ov_clear(&vf);
  if (!ok) {
    buffers.Free();
    std::free(record->Title);
    std::free(record->Comment);
    // Clears the fields before DecodeLimit, so that no freed pointer stays in the record and a
    // later OggioFreeInfo finds nulls.
    std::memset(record, 0, offsetof(TOggLoadRecord, DecodeLimit));
    return kOggioNoMemory;
  }
  return 0;
}

// Accepts a record cleared by a failed load, and may be called again because the pointers are
// nulled. SampleRate, Channels and Frames keep their values.
OGGIO_EXPORT void OggioFreeInfo(TOggLoadRecord* record) {
  if (!record) return;
  for (int c = 0; record->ChannelData && c < record->Channels; ++c) std::free(record->ChannelData[c]);
  std::free(record->ChannelData);
  std::free(record->Title);
  std::free(record->Comment);
  record->ChannelData = nullptr;
  record->Title = record->Comment = nullptr;
}

// The handle is stored only at the end, so an early error leaves nothing to finish. If just the
// header pages failed to write, the handle is stored along with kOggioWriteError and still needs
// OggioSaveFinish to release it.
OGGIO_EXPORT int32_t OggioSaveInit(const char* fileName, const TOggSaveRecord* record, void** encoder) {
  if (!fileName || !record || !encoder || record->Channels < 1 || record->SampleRate < 1) return kOggioRefused;
  auto* e = new (std::nothrow) TEncoder;
  if (!e) return kOggioNoMemory;
  vorbis_info_init(&e->Info);
  // Quality 5 becomes 0.5 on libvorbis's scale, and anything below -1 is held at -0.1. Above 10 it
  // is a nominal bitrate: 128 becomes 128000 bit/s, with the maximum and minimum left unset by -1.
  const int set = record->Quality <= 10
                      ? vorbis_encode_init_vbr(&e->Info, record->Channels, record->SampleRate,
                                               std::fmax(-0.1f, record->Quality / 10.0f))
                      : vorbis_encode_init(&e->Info, record->Channels, record->SampleRate, -1,
                                           std::lround(double{record->Quality} * 1000), -1);
  if (set != 0) {
    vorbis_info_clear(&e->Info);
    delete e;
    return kOggioRefused;
  }
  // Opened only after the encoder has accepted the settings, so refused settings do not empty an
  // existing file.
  e->File = std::fopen(fileName, "wb");
  if (!e->File) {
    vorbis_info_clear(&e->Info);
    delete e;
    return kOggioWriteError;
  }
  e->Channels = record->Channels;
  vorbis_comment_init(&e->Comment);
  if (record->Software && *record->Software) vorbis_comment_add_tag(&e->Comment, "ENCODER", record->Software);
  if (record->Title && *record->Title) vorbis_comment_add_tag(&e->Comment, "TITLE", record->Title);
  if (record->Comment && *record->Comment) vorbis_comment_add_tag(&e->Comment, "COMMENT", record->Comment);
  if (record->Genre && *record->Genre) vorbis_comment_add_tag(&e->Comment, "GENRE", record->Genre);
  if (record->Artist && *record->Artist) vorbis_comment_add_tag(&e->Comment, "ARTIST", record->Artist);
  if (record->Link && *record->Link) vorbis_comment_add_tag(&e->Comment, "CONTACT", record->Link);
  vorbis_analysis_init(&e->Dsp, &e->Info);
  vorbis_block_init(&e->Dsp, &e->Block);
  ogg_stream_init(&e->Stream, std::rand());
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&e->Dsp, &e->Comment, &header, &comments, &codebooks);
  ogg_stream_packetin(&e->Stream, &header);
  ogg_stream_packetin(&e->Stream, &comments);
  ogg_stream_packetin(&e->Stream, &codebooks);
  // Flushing here makes the audio begin on a fresh page, as Vorbis in Ogg requires.
  ogg_page page;
  while (ogg_stream_flush(&e->Stream, &page)) WritePage(*e, page);
  *encoder = e;
  return e->Failed ? kOggioWriteError : 0;
}

OGGIO_EXPORT int32_t OggioSaveEncode(void* encoder, const float* frames, int32_t count) {
  auto* e = static_cast<TEncoder*>(encoder);
  if (!e || count < 0 || (count > 0 && !frames)) return kOggioRefused;
  // A count of 0 must not reach vorbis_analysis_wrote, which takes it as the end of the stream;
  // OggioSaveFinish sends it for that purpose.
  if (count > 0) {
    float** buffer = vorbis_analysis_buffer(&e->Dsp, count);
    // libvorbis wants one array per channel: with two channels, frame 3 of channel 1 comes from
    // index 3 * 2 + 1 = 7.
    for (int32_t i = 0; i < count; ++i)
      for (int c = 0; c < e->Channels; ++c) buffer[c][i] = frames[static_cast<size_t>(i) * e->Channels + c];
    vorbis_analysis_wrote(&e->Dsp, count);
    Drain(*e, false);
  }
  return e->Failed ? kOggioWriteError : 0;
}

// Releases the encoder even when it reports a write error, so the handle must not be used
// afterwards.
OGGIO_EXPORT int32_t OggioSaveFinish(void* encoder) {
  auto* e = static_cast<TEncoder*>(encoder);
  if (!e) return kOggioRefused;
  vorbis_analysis_wrote(&e->Dsp, 0);
  Drain(*e, true);
  ogg_stream_clear(&e->Stream);
  vorbis_block_clear(&e->Block);
  vorbis_dsp_clear(&e->Dsp);
  vorbis_comment_clear(&e->Comment);
  vorbis_info_clear(&e->Info);
  // fclose writes out what stdio still buffers, so its failure counts as a write error too.
  const bool closed = std::fclose(e->File) == 0;
  const bool failed = e->Failed || !closed;
  delete e;
  return failed ? kOggioWriteError : 0;
}
