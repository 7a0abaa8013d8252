// Fuzz target of the curve streams: any bytes as the stream of every curve class (also with
// the class ID taken from the bytes, so that damaged points and markers are read), and as the
// state of both articulators; every curve read is then played, rendered, cleaned and written.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "audio/Articulator.h"
#include "audio/MEnvelope.h"
#include "audio/MLFO.h"
#include "audio/MMap.h"
#include "core/Stream.h"
#include "engine/ACArticulator.h"

namespace {

using namespace kw;

void Exercise(TCustomMEnvelope& e) {
  TMEnvPlayState s;
  e.InitPlayState(s);
  s.ArpCount = 3;
  s.ArpTarget = 1;
  for (double dt : {0.01, 0.5, 7.0, 1e6}) e.Advance(s, dt);
  e.Release(s);
  for (double dt : {0.01, 3.0, 1e9}) e.Advance(s, dt);
  e.StartAt(s, 12.5);
  float out[16];
  e.RenderSingles(out, 16, 0);
  e.RenderSinglesFrom(out, 16, 8, 2.5);
  (void)e.GetValueAt(1.5);
  (void)e.GetTensionText(1);
  if (e.GetLength() < 10) e.FilterCurve(false, nullptr, 4, 0.5, 4, 0.5, 1, 1.0f / 512);
  e.Decimate(1.0f / 512, -1, -1);
  e.EaseSteepSteps();
  e.InsertPoint(0.5, 0.5f, 0.1f);
  e.DeletePoint(1);
  e.MakeAllLoop();
  TMemoryStream m;
  e.Write(m);
}

template <class T>
void ReadCurve(const uint8_t* data, size_t size, bool takeClassID) {
  auto e = std::make_unique<T>();
  if (takeClassID && size >= 4) std::memcpy(&e->ClassID, data, 4);
  if constexpr (std::is_same_v<T, TMMap>) e->TableSize = 64;
  TReadOnlyMemoryStream in(data, static_cast<int64_t>(size));
  e->Serialize(in, false);
  Exercise(*e);
}

void Articulate(TArticulator& a) {
  TArticulatorState s;
  a.Envelope->Enabled = a.LFO->Enabled = -1;
  a.InitState(s);
  for (double dt : {0.1, 2.0, 1e5}) a.Advance(s, dt);
  TMemoryStream m;
  a.Serialize(m, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that the sanitizer sees any read past the bytes.
  uint8_t* bytes = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(bytes, data, size);
  for (bool take : {false, true}) {
    ReadCurve<TMEnvelope>(bytes, size, take);
    ReadCurve<TMLFO>(bytes, size, take);
    ReadCurve<TMMap>(bytes, size, take);
  }
  ReadCurve<TCustomMEnvelope>(bytes, size, true);
  {
    TArticulator a;
    TReadOnlyMemoryStream in(bytes, static_cast<int64_t>(size));
    a.Serialize(in, false);
    Articulate(a);
  }
  {
    TACArticulator a;
    TReadOnlyMemoryStream in(bytes, static_cast<int64_t>(size));
    a.Stream(in, 0);
    Articulate(a);
  }
  std::free(bytes);
  return 0;
}
