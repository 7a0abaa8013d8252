// Helpers of the sample loader tests: big-endian images, outside tools that make and decode
// files, and comparisons of a loaded sample with libsndfile's reading of a reference file.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <string>
#include <vector>

#include "WAVTestSupport.h"
#include "audio/WAVSample.h"
#include "support/ChildProcess.h"

namespace kw::test {

// Big-endian bytes appended field by field.
struct TBEBytes {
  std::vector<uint8_t> B;
  TBEBytes& U8(uint8_t v) { B.push_back(v); return *this; }
  TBEBytes& U16(uint16_t v) { return U8(v >> 8).U8(v & 0xFF); }
  TBEBytes& U32(uint32_t v) { return U16(v >> 16).U16(v & 0xFFFF); }
  TBEBytes& Id(const char* id) { B.insert(B.end(), id, id + 4); return *this; }
  TBEBytes& Raw(const std::vector<uint8_t>& v) { B.insert(B.end(), v.begin(), v.end()); return *this; }
  TBEBytes& Text(const std::string& s) { B.insert(B.end(), s.begin(), s.end()); return *this; }
};

// Skips the test when a program is not on PATH.
#define KW_REQUIRE_TOOL(name) \
  if (kw::test::FindProgram(name).empty()) GTEST_SKIP() << name " is not installed"

// The frames of a file as libsndfile reads them, as floats; empty when it cannot read it.
struct TReference {
  std::vector<float> Values;
  int Channels = 0;
  int Rate = 0;
  int64_t Frames() const { return Channels ? static_cast<int64_t>(Values.size()) / Channels : 0; }
};

inline TReference ReadReference(const std::string& name) {
  TReference r;
  SF_INFO info{};
  SNDFILE* f = sf_open(name.c_str(), SFM_READ, &info);
  if (!f) return r;
  r.Values.resize(static_cast<size_t>(info.frames) * info.channels);
  r.Values.resize(static_cast<size_t>(sf_readf_float(f, r.Values.data(), info.frames)) * info.channels);
  sf_close(f);
  r.Channels = info.channels;
  r.Rate = info.samplerate;
  return r;
}

// The sample holds the reference's frames, each within tolerance.
inline void ExpectFramesNear(TWAVSample& s, const TReference& ref, double tolerance) {
  ASSERT_GT(ref.Channels, 0);
  EXPECT_EQ(s.Channels, ref.Channels);
  EXPECT_EQ(s.SampleRate, ref.Rate);
  ASSERT_EQ(s.Length, ref.Frames());
  size_t bad = 0;
  double worst = 0;
  for (int32_t f = 0; f < s.Length; ++f)
    for (int c = 0; c < s.Channels; ++c) {
      const double d = std::fabs(s.GetValue(f, c) - ref.Values[static_cast<size_t>(f) * ref.Channels + c]);
      worst = std::max(worst, d);
      if (d > tolerance) ++bad;
    }
  EXPECT_EQ(bad, 0u) << "largest difference " << worst;
}

}  // namespace kw::test

#include "core/QmLibrary.h"

namespace kw::test {

// Points the shared-library folders at an empty folder, so that every codec library is
// missing; the unload routine forgets a library already bound, before and after.
class TScopedNoLibraries {
 public:
  explicit TScopedNoLibraries(void (*unload)()) : Unload(unload), Engine(EngineFolder), Shared(SharedDllFolder) {
    Unload();
    EngineFolder = SharedDllFolder = Empty.Path() + "/";
  }
  ~TScopedNoLibraries() {
    Unload();
    EngineFolder = Engine;
    SharedDllFolder = Shared;
  }

 private:
  void (*Unload)();
  TTempDir Empty;
  std::string Engine, Shared;
};

}  // namespace kw::test
