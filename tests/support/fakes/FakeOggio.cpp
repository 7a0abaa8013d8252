// A stand-in for the Ogg Vorbis library that records the encoder's calls and can be told to
// fail one of them; the tests load it instead of oggio.so to watch the calling side.
#include <cstdio>
#include <cstring>

#include "platform/shared/oggio/OggioApi.h"

using namespace kw;

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
struct TFakeLog {
  int Calls = 0;
  int Frames[64] = {};
  int FailAt = -1;  // the encode call (from 0) that fails
  int Finished = 0;
};
TFakeLog gLog;
FILE* gFile = nullptr;
}  // namespace

FAKE_EXPORT void* FakeOggioLog() { return &gLog; }

FAKE_EXPORT int32_t OggioLoadFile(const char*, TOggLoadRecord*, TOggioProgress) { return 42; }
FAKE_EXPORT void OggioFreeInfo(TOggLoadRecord*) {}

FAKE_EXPORT int32_t OggioSaveInit(const char* fileName, const TOggSaveRecord*, void** encoder) {
  gFile = std::fopen(fileName, "wb");
  if (!gFile) return 1;
  std::fputs("OggS", gFile);
  *encoder = &gLog;
  return 0;
}

FAKE_EXPORT int32_t OggioSaveEncode(void*, const float*, int32_t count) {
  const int call = gLog.Calls++;
  if (call < 64) gLog.Frames[call] = count;
  if (call == gLog.FailAt) return 1;
  std::fputs("data", gFile);
  return 0;
}

FAKE_EXPORT int32_t OggioSaveFinish(void*) {
  ++gLog.Finished;
  std::fclose(gFile);
  gFile = nullptr;
  return 0;
}
