/*
 * Loads the WavPack library at run time, binds its entries by name and drives them for the decoder
 * and encoder classes. LoadWavPackLibrary has to succeed before either class is constructed, since
 * a required entry that is unbound makes the call throw. When decoding, the library pulls data
 * from a TStream through the gReader callbacks; when encoding, it pushes finished blocks to a
 * TStream through BlockOutput. The handle and entry pointers are shared by all decoders and
 * encoders.
 */
#include "audio/WavPackDLL.h"

#include <cstdio>

#include "core/QmLibrary.h"
#include "core/Stream.h"
#include "core/SysTools.h"

namespace kw {

namespace {

// The library's stream reader: eight callbacks over the stream given as the file's id.
struct TWavpackReader {
  // The library calls these slots by position, so their order and signatures are part of its
  // binary interface and must not change.
  int32_t (*ReadBytes)(void* id, void* data, int32_t count);
  uint32_t (*GetPos)(void* id);
  int (*SetPosAbs)(void* id, uint32_t pos);
  int (*SetPosRel)(void* id, int32_t delta, int mode);
  int (*PushBackByte)(void* id, int c);
  uint32_t (*GetLength)(void* id);
  int (*CanSeek)(void* id);
  int32_t (*WriteBytes)(void* id, void* data, int32_t count);
};

extern "C" {
using TOpenInputEx = void* (*)(TWavpackReader*, void*, void*, char*, int, int);
using TContextInt = int (*)(void*);
using TContextU32 = uint32_t (*)(void*);
using TContextVoid = void (*)(void*);
using TContextText = char* (*)(void*);
using TContextDouble = double (*)(void*, int);
using TUnpack = uint32_t (*)(void*, int32_t*, uint32_t);
using TWrapperData = uint8_t* (*)(void*);
using TCloseFile = void* (*)(void*);
using TBlockOutput = int (*)(void*, void*, int32_t);
using TOpenOutput = void* (*)(TBlockOutput, void*, void*);
using TSetConfiguration = int (*)(void*, TWavpackConfig*, uint32_t);
using TAddWrapper = int (*)(void*, const void*, uint32_t);
using TPack = int (*)(void*, int32_t*, uint32_t);
}

// Null means not loaded. Bind and Check both test it, so it has to be set or cleared before
// BindAll runs.
TLibHandle gLibrary = nullptr;
TOpenInputEx pOpenInputEx;
TContextInt pGetMode, pGetNumChannels, pGetReducedChannels, pGetBitsPerSample, pGetBytesPerSample, pPackInit,
    pFlushSamples;
TContextU32 pGetSampleRate, pGetNumSamples, pGetWrapperBytes;
TContextText pGetErrorMessage;
TContextDouble pGetAverageBitrate;
TUnpack pUnpackSamples;
TWrapperData pGetWrapperData;
TContextVoid pFreeWrapper, pSeekTrailingWrapper;
TCloseFile pCloseFile;
TOpenOutput pOpenFileOutput;
TSetConfiguration pSetConfiguration;
TAddWrapper pAddWrapper;
TPack pPackSamples;

// Without a loaded library this stores null, so the same BindAll call both fills and clears the
// entry pointers.
template <class F>
void Bind(F& entry, const char* name) {
  entry = gLibrary ? reinterpret_cast<F>(DynLibSymbol(gLibrary, name)) : nullptr;
}

void BindAll() {
  Bind(pOpenInputEx, "WavpackOpenFileInputEx");
  Bind(pGetMode, "WavpackGetMode");
  Bind(pGetNumChannels, "WavpackGetNumChannels");
  Bind(pGetReducedChannels, "WavpackGetReducedChannels");
  Bind(pGetBitsPerSample, "WavpackGetBitsPerSample");
  Bind(pGetBytesPerSample, "WavpackGetBytesPerSample");
  Bind(pGetSampleRate, "WavpackGetSampleRate");
  Bind(pGetNumSamples, "WavpackGetNumSamples");
  Bind(pGetErrorMessage, "WavpackGetErrorMessage");
  Bind(pGetAverageBitrate, "WavpackGetAverageBitrate");
  Bind(pUnpackSamples, "WavpackUnpackSamples");
  Bind(pGetWrapperBytes, "WavpackGetWrapperBytes");
  Bind(pGetWrapperData, "WavpackGetWrapperData");
  Bind(pFreeWrapper, "WavpackFreeWrapper");
  Bind(pSeekTrailingWrapper, "WavpackSeekTrailingWrapper");
  Bind(pCloseFile, "WavpackCloseFile");
  Bind(pOpenFileOutput, "WavpackOpenFileOutput");
  Bind(pSetConfiguration, "WavpackSetConfiguration");
  Bind(pAddWrapper, "WavpackAddWrapper");
  Bind(pPackInit, "WavpackPackInit");
  Bind(pPackSamples, "WavpackPackSamples");
  Bind(pFlushSamples, "WavpackFlushSamples");
}

// The library must be loaded and the entry there.
template <class F>
F Check(F entry, const char* name) {
  if (!gLibrary) throw EWavpackException("WavPack library \"WavpackDLL.dll\" not loaded!");
  if (!entry) throw EWavpackException(std::string("Function \"") + name + "\" not found in WavPack library!");
  return entry;
}

// The id is dereferenced without a test, so the reader callbacks need a non-null stream.
TStream& S(void* id) { return *static_cast<TStream*>(id); }

// Like the other callbacks, this one catches everything, because a C++ exception must not travel
// through the C library's frames. A failure becomes the return value -1.
int32_t ReadBytes(void* id, void* data, int32_t count) {
  try {
    return static_cast<int32_t>(S(id).Read(data, count));
  } catch (...) {
    return -1;
  }
}
uint32_t GetPos(void* id) {
  try {
    return static_cast<uint32_t>(S(id).Position());
  } catch (...) {
    return 0;
  }
}
// Follows the convention of fseek: 0 for success, -1 for failure.
int SetPosAbs(void* id, uint32_t pos) {
  try {
    return S(id).Seek(pos, soBeginning) < 0 ? -1 : 0;
  } catch (...) {
    return -1;
  }
}
int SetPosRel(void* id, int32_t delta, int mode) {
  try {
    // The mode uses the C constants. Any value other than SEEK_SET and SEEK_CUR counts from the
    // end.
    const TSeekOrigin origin = mode == SEEK_SET ? soBeginning : mode == SEEK_CUR ? soCurrent : soEnd;
    return S(id).Seek(delta, origin) < 0 ? -1 : 0;
  } catch (...) {
    return -1;
  }
}
// The library hands back the byte it read last; it is read again next.
int PushBackByte(void* id, int c) {
  try {
    // The byte c is not stored anywhere. Stepping back one position is enough, and c is returned
    // only to report success.
    return S(id).Seek(-1, soCurrent) < 0 ? EOF : c;
  } catch (...) {
    return EOF;
  }
}
uint32_t GetLength(void* id) {
  try {
    return static_cast<uint32_t>(S(id).Size());
  } catch (...) {
    return 0;
  }
}
int CanSeek(void* id) {
  try {
    TStream& s = S(id);
    const int64_t size = s.Size(), at = s.Position();
    if (size <= 0) return 0;
    // Probes by really seeking to the end, then goes back to the saved position so that the
    // library's next read is unaffected. A stream of size 0 has already been reported as not
    // seekable.
    const bool ok = s.Seek(0, soEnd) == size;
    s.Seek(at, soBeginning);
    return ok ? -1 : 0;
  } catch (...) {
    return 0;
  }
}
int32_t WriteBytes(void* id, void* data, int32_t count) {
  try {
    return static_cast<int32_t>(S(id).Write(data, count));
  } catch (...) {
    return -1;
  }
}
// Returns nonzero only when the whole block was written; a short write, a null id or an exception
// gives 0, which the library takes as failure.
int BlockOutput(void* id, void* data, int32_t count) {
  try {
    return id && S(id).Write(data, count) == count ? -1 : 0;
  } catch (...) {
    return 0;
  }
}

// One table serves all decoders, because the stream to work on arrives as the id of each call. The
// initializers follow the field order of TWavpackReader.
TWavpackReader gReader = {ReadBytes, GetPos, SetPosAbs, SetPosRel, PushBackByte, GetLength, CanSeek, WriteBytes};

}  // namespace

bool LoadWavPackLibrary() {
  if (gLibrary) return true;
  const std::string path = FindSharedDll("WavpackDLL.dll");
  // Only an absolute path is accepted, so the system's own library search is not used for a bare
  // name.
  if (path.empty() || path[0] != '/') return false;
  gLibrary = DynLibLoad(path);
  // Loading runs the library's initializers, which may change the floating-point control state, so
  // these two calls come after it.
  ResetFPU();
  SetSSEFlushToZero();
  // Runs after a failed load too, and then leaves the entries null.
  BindAll();
  return gLibrary != nullptr;
}

void UnloadWavPackLibrary() {
  TLibHandle library = gLibrary;
  // The handle is cleared first so that BindAll nulls the entries before the code behind them is
  // unmapped. The destructors test pCloseFile for this reason.
  gLibrary = nullptr;
  BindAll();
  if (library) DynLibFree(library);
}

// The streams are not owned and have to outlive the object, as the library calls back into them
// through Context. If opening fails the constructor throws, so a constructed decoder has a
// non-null Context.
TWavpackDecoder::TWavpackDecoder(TStream* stream, int32_t normOffset, int32_t openFlags, TStream* correction)
    : Stream(stream), Correction(correction) {
  auto open = Check(pOpenInputEx, "WavpackOpenFileInputEx");
  if (!stream) throw EWavpackException("AStream is nil!");
  char error[256] = {};
  Context = open(&gReader, stream, correction, error, openFlags, normOffset);
  if (!Context) throw EWavpackException(std::string("Unable to open WavPack-stream! Error: \"") + error + "\"");
}

TWavpackDecoder::~TWavpackDecoder() {
  if (Context && pCloseFile) pCloseFile(Context);
}

// Each getter asks the library again instead of caching, and throws EWavpackException when its
// entry is not bound.
int32_t TWavpackDecoder::GetMode() { return Check(pGetMode, "WavpackGetMode")(Context); }
int32_t TWavpackDecoder::GetNumChannels() { return Check(pGetNumChannels, "WavpackGetNumChannels")(Context); }
int32_t TWavpackDecoder::GetReducedChannels() {
  return Check(pGetReducedChannels, "WavpackGetReducedChannels")(Context);
}
uint32_t TWavpackDecoder::GetSampleRate() { return Check(pGetSampleRate, "WavpackGetSampleRate")(Context); }
int32_t TWavpackDecoder::GetBitsPerSample() { return Check(pGetBitsPerSample, "WavpackGetBitsPerSample")(Context); }
int32_t TWavpackDecoder::GetBytesPerSample() {
  return Check(pGetBytesPerSample, "WavpackGetBytesPerSample")(Context);
}
uint32_t TWavpackDecoder::GetNumSamples() { return Check(pGetNumSamples, "WavpackGetNumSamples")(Context); }
double TWavpackDecoder::GetAverageBitrate() {
  // The 0 tells the library to leave the correction file out of the average.
  return Check(pGetAverageBitrate, "WavpackGetAverageBitrate")(Context, 0);
}
uint32_t TWavpackDecoder::UnpackSamples(int32_t* buffer, uint32_t frames) {
  return Check(pUnpackSamples, "WavpackUnpackSamples")(Context, buffer, frames);
}

// The wrapper entries are optional here: a missing one gives null data and size 0 instead of an
// exception. Seeking comes first because it makes the trailing wrapper the one that is then
// returned. The data belongs to the library, so it has to be used before FreeWrapper.
void TWavpackDecoder::GetWrapper(bool seekTrailing, const uint8_t*& data, uint32_t& size) {
  data = nullptr;
  size = 0;
  if (seekTrailing && pSeekTrailingWrapper) pSeekTrailingWrapper(Context);
  if (pGetWrapperBytes) size = pGetWrapperBytes(Context);
  if (pGetWrapperData) data = pGetWrapperData(Context);
  if (!data) size = 0;
}

void TWavpackDecoder::FreeWrapper() {
  if (pFreeWrapper) pFreeWrapper(Context);
}

TWavpackEncoder::TWavpackEncoder(TStream* stream, TStream* correction) : Stream(stream), Correction(correction) {
  auto open = Check(pOpenFileOutput, "WavpackOpenFileOutput");
  if (!stream) throw EWavpackException("AStream is nil!");
  // The two stream pointers come back as the id of BlockOutput, which tells the main output from
  // the correction output.
  Context = open(BlockOutput, stream, correction);
  if (!Context) throw EWavpackException("Unable to allocate enought memory for WavPack context!");
}

TWavpackEncoder::~TWavpackEncoder() {
  if (Context && pCloseFile) pCloseFile(Context);
}

// The configuration has to be accepted before packing is initialized, and the second call is
// skipped if the first fails. Values given to the Set methods therefore have to be in place before
// this call.
bool TWavpackEncoder::Init(uint32_t totalFrames) {
  return Check(pSetConfiguration, "WavpackSetConfiguration")(Context, &Config, totalFrames) &&
         Check(pPackInit, "WavpackPackInit")(Context);
}

bool TWavpackEncoder::PackSamples(int32_t* buffer, uint32_t frames) {
  return Check(pPackSamples, "WavpackPackSamples")(Context, buffer, frames) != 0;
}

// Call it after the last PackSamples: the library still holds samples of an incomplete block and
// writes them through BlockOutput now.
bool TWavpackEncoder::Flush() { return Check(pFlushSamples, "WavpackFlushSamples")(Context) != 0; }

// Optional like the wrapper reading: without the entry it returns false and does not throw.
bool TWavpackEncoder::AddWrapper(const void* data, uint32_t size) {
  return pAddWrapper && pAddWrapper(Context, data, size) != 0;
}

}  // namespace kw
